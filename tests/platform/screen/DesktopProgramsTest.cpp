// The programs started on the desktop's behalf, with stand-ins for the viewers on a PATH of
// the test's own: each records its arguments, one per line, and waits to be ended.

#include "platform/screen/DesktopPrograms.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class DesktopProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("corvatel-desktop-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const char* path = std::getenv("PATH");
    previousPath = path ? path : "";
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", previousPath.c_str(), 1);
    fs::remove_all(folder);
  }
  // A stand-in named `name` that writes its arguments to `name`.args and sleeps.
  void StandIn(const std::string& name) {
    const fs::path script = folder / name;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (folder / name).string()
                          << ".args\"\nexec /bin/sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // The arguments a stand-in recorded, once it has written them.
  std::string Arguments(const std::string& name) {
    const fs::path file = folder / (name + ".args");
    for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Ends(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
      if (!DesktopProgramRunning(pid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path folder;
  std::string previousPath;
};

TEST_F(DesktopProgramsTest, ArgumentsReachTheProgramAsTheyAreAndOnlyOurOwnAreEnded) {
  StandIn("viewer");
  // Characters a shell would act on reach the program untouched.
  const std::string hostile = "/tmp/a b;touch " + (folder / "shell-ran").string() + " $(id) `id` | &";
  const pid_t pid = StartDesktopProgram({"viewer", hostile, "--"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Arguments("viewer"), hostile + "\n--\n");
  EXPECT_FALSE(fs::exists(folder / "shell-ran"));
  EXPECT_TRUE(DesktopProgramRunning(pid));
  EXPECT_EQ(StartDesktopProgram({"no-such-program"}), 0);
  EXPECT_EQ(StartDesktopProgram({}), 0);

  // A child the process started otherwise is not ours to end.
  const pid_t stranger = fork();
  if (stranger == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  EndDesktopProgram(stranger);
  EndDesktopProgram(pid);
  EXPECT_TRUE(Ends(pid));
  EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger still runs";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

TEST_F(DesktopProgramsTest, HelpOpensInTheChmViewerElseTheDesktopsOpenerAndClosesWithIt) {
  StandIn("xchm");
  HelpViewers help;
  help.Open("/opt/Corvatel/Corvatel.chm");
  EXPECT_EQ(Arguments("xchm"), "/opt/Corvatel/Corvatel.chm\n");
  fs::remove(folder / "xchm.args");
  help.Open("/opt/Corvatel/Corvatel.chm");  // shown already
  help.Open("-x.chm");                       // would read as an option
  help.Open("");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(folder / "xchm.args"));
  help.Open("/opt/Corvatel/Corvatel.chm", 12);
  EXPECT_EQ(Arguments("xchm"), "--contextid=12\n/opt/Corvatel/Corvatel.chm\n");
  help.CloseAll();

  fs::remove(folder / "xchm");
  StandIn("xdg-open");
  help.Open("/opt/Corvatel/Corvatel.chm", 12);
  EXPECT_EQ(Arguments("xdg-open"), "/opt/Corvatel/Corvatel.chm\n");
  help.CloseAll();
}

}  // namespace
