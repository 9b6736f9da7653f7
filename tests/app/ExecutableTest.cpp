// The real program on an X server without a window manager: it draws its main window, which
// has no caption bar, follows a drag of its background without leaving the screen, and
// ends cleanly when the desktop asks it to quit.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/screen/PngFile.h"
#include "tests/support/TestX11.h"
#include "tests/support/TestXvfb.h"

namespace fs = std::filesystem;

namespace {

// Distinct colours of the server's root window, every other pixel; -1 when unreadable.
int RootColourCount(const TestX11& x) {
  if (!x.Ready()) return -1;
  const std::vector<uint32_t> pixels = x.RootPixels(2);
  if (pixels.empty()) return -1;
  return static_cast<int>(std::set<uint32_t>(pixels.begin(), pixels.end()).size());
}

// The program started on its own server in a copy of the sample folder.
class RunningProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path exe = fs::path(CORVATEL_TEST_OUTPUT).parent_path() / "corvatel";
    if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "the program is not built: " << exe;
    server = std::make_unique<TestXvfb>();
    if (server->display.empty()) GTEST_SKIP() << server->why;
    x = std::make_unique<TestX11>(server->display);
    if (!x->Ready()) GTEST_SKIP() << "libX11 cannot reach the server";
    ASSERT_LE(RootColourCount(*x), 2) << "the bare server shows more than its background";

    folder = fs::temp_directory_path() / ("corvatel-exe-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(fs::path(CORVATEL_SOURCE_DIR) / "samples"))
      if (entry.path().extension() != ".py") fs::copy_file(entry.path(), folder / entry.path().filename());

    const pid_t test = getpid();
    child = fork();
    if (child == 0) {
      EndWithTheTest(test);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("DISPLAY", server->display.c_str(), 1);
      // SDL's X and D-Bus libraries keep allocations to the end; the program's own start and
      // end run under the leak checker in the other tests of this folder.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(exe.c_str(), "corvatel", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
  }

  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    x.reset();
    server.reset();
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Polls every 50 ms while the program runs, for up to 30 s: a loaded machine (the sanitizer
  // build, other builds beside it) may take many times the usual second to start it.
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
      if (done()) return true;
      int status = 0;
      EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program ended early, status " << status;
      if (HasFailure()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // The largest window the server shows.
  std::optional<TestX11::Window> MainWindow() const {
    std::optional<TestX11::Window> main;
    for (const TestX11::Window& w : x->MappedTopLevels())
      if (!main || w.width * w.height > main->width * main->height) main = w;
    return main;
  }

  // The desktop's quit request closes the main window, which ends the program.
  void QuitAndExpectACleanEnd() {
    kill(child, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = waitpid(child, &status, WNOHANG);
    }
    ASSERT_NE(done, 0) << "the program did not end when asked to quit";
    child = -1;
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  std::unique_ptr<TestXvfb> server;
  std::unique_ptr<TestX11> x;
  fs::path folder;
  pid_t child = -1;
};

TEST_F(RunningProgram, DrawsTheMainWindowOnXAndQuitsCleanly) {
  // The window shows the lists, the banner and the preview: many colours at once.
  EXPECT_TRUE(WaitFor([&] { return RootColourCount(*x) >= 50; }));
  const std::vector<uint32_t> root = x->RootPixels();
  std::vector<uint32_t> bgra(root.size());
  for (size_t i = 0; i < root.size(); ++i) bgra[i] = root[i] | 0xFF000000u;
  fs::create_directories(CORVATEL_TEST_OUTPUT);
  WritePngFile((fs::path(CORVATEL_TEST_OUTPUT) / "desktop-main-window.png").string(), bgra.data(), x->Width(),
               x->Height(), x->Width() * 4);
  QuitAndExpectACleanEnd();
}

TEST_F(RunningProgram, MainWindowHasNoCaptionAndFollowsADragOfItsBackgroundWithinTheScreen) {
  if (!x->CanFakeInput()) GTEST_SKIP() << "no libXtst for pointer input";
  // The dialog frame around the 632 × 472 client area and nothing more, centred.
  ASSERT_TRUE(WaitFor([&] { return MainWindow() && RootColourCount(*x) >= 50; }));
  TestX11::Window w = *MainWindow();
  const int frame = (w.width - 632) / 2;
  EXPECT_EQ(w.width, 632 + 2 * frame);
  EXPECT_EQ(w.height, 472 + 2 * frame) << "no caption bar above the client area";
  EXPECT_EQ(w.x, (x->Width() - w.width) / 2);
  EXPECT_EQ(w.y, (x->Height() - w.height) / 2);

  // A drag between the banner strip and the preview, the window's own background.
  auto drag = [&](int fromX, int fromY, int dx, int dy) {
    x->MovePointer(fromX, fromY);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x->LeftButton(true);
    for (int step = 1; step <= 10; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      x->MovePointer(fromX + dx * step / 10, fromY + dy * step / 10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x->LeftButton(false);
  };
  const int gripX = frame + 134, gripY = frame + 200;
  drag(w.x + gripX, w.y + gripY, 100, 50);
  const int movedX = w.x + 100, movedY = w.y + 50;
  EXPECT_TRUE(WaitFor([&] { return MainWindow() && MainWindow()->x == movedX && MainWindow()->y == movedY; }))
      << "at " << MainWindow()->x << ", " << MainWindow()->y;

  // Dragged as far as the pointer goes, up-left and then down-right, it stops at the edges.
  w = *MainWindow();
  drag(w.x + gripX, w.y + gripY, -w.x - gripX, -w.y - gripY);
  EXPECT_TRUE(WaitFor([&] { return MainWindow() && MainWindow()->x == 0 && MainWindow()->y == 0; }))
      << "at " << MainWindow()->x << ", " << MainWindow()->y;
  drag(gripX, gripY, x->Width() - 1 - gripX, x->Height() - 1 - gripY);
  const int right = x->Width() - w.width, bottom = x->Height() - w.height;
  EXPECT_TRUE(WaitFor([&] { return MainWindow() && MainWindow()->x == right && MainWindow()->y == bottom; }))
      << "at " << MainWindow()->x << ", " << MainWindow()->y;
  QuitAndExpectACleanEnd();
}

}  // namespace
