// The real program on an X server: it draws its main window and ends cleanly when the
// desktop asks it to quit.

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/support/TestXvfb.h"

namespace fs = std::filesystem;

namespace {

// Distinct colours of the X server's root window, read through libX11 loaded at run time
// (the tests link no X library); -1 when it cannot be read.
int RootColourCount(const std::string& display) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return -1;
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using RootWindow = unsigned long (*)(void*);
  using DisplayDim = int (*)(void*, int);
  using GetImage = void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
  using GetPixel = unsigned long (*)(void*, int, int);
  using DestroyImage = int (*)(void*);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  auto root = reinterpret_cast<RootWindow>(dlsym(x11, "XDefaultRootWindow"));
  auto width = reinterpret_cast<DisplayDim>(dlsym(x11, "XDisplayWidth"));
  auto height = reinterpret_cast<DisplayDim>(dlsym(x11, "XDisplayHeight"));
  auto getImage = reinterpret_cast<GetImage>(dlsym(x11, "XGetImage"));
  auto getPixel = reinterpret_cast<GetPixel>(dlsym(x11, "XGetPixel"));
  auto destroy = reinterpret_cast<DestroyImage>(dlsym(x11, "XDestroyImage"));
  int count = -1;
  if (open && close && root && width && height && getImage && getPixel && destroy) {
    if (void* d = open(display.c_str())) {
      const int w = width(d, 0), h = height(d, 0);
      constexpr int kZPixmap = 2;
      if (void* image = getImage(d, root(d), 0, 0, w, h, ~0ul, kZPixmap)) {
        std::set<unsigned long> colours;
        for (int y = 0; y < h; y += 2)
          for (int x = 0; x < w; x += 2) colours.insert(getPixel(image, x, y));
        count = static_cast<int>(colours.size());
        destroy(image);
      }
      close(d);
    }
  }
  dlclose(x11);
  return count;
}

TEST(ExecutableTest, DrawsTheMainWindowOnXAndQuitsCleanly) {
  const fs::path exe = fs::path(CORVATEL_TEST_OUTPUT).parent_path() / "corvatel";
  if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "the program is not built: " << exe;
  TestXvfb server;
  if (server.display.empty()) GTEST_SKIP() << server.why;
  ASSERT_EQ(RootColourCount(server.display) <= 2, true) << "the bare server shows more than its background";

  const fs::path folder = fs::temp_directory_path() / ("corvatel-exe-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(fs::path(CORVATEL_SOURCE_DIR) / "samples"))
    if (entry.path().extension() != ".py") fs::copy_file(entry.path(), folder / entry.path().filename());

  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("DISPLAY", server.display.c_str(), 1);
    // SDL's X and D-Bus libraries keep allocations to the end; the program's own start and
    // end run under the leak checker in the other tests of this folder.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(exe.c_str(), "corvatel", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);

  // The window shows the lists, the banner and the preview: many colours at once.
  int colours = 0;
  for (int i = 0; i < 100 && colours < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    colours = RootColourCount(server.display);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program ended early, status " << status;
  }
  EXPECT_GE(colours, 50);

  // The desktop's quit request closes the main window, which ends the program.
  kill(child, SIGTERM);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = waitpid(child, &status, WNOHANG);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the program did not end when asked to quit";
  }
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::remove_all(folder);
}

}  // namespace
