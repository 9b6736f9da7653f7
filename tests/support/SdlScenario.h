#pragma once
// Runs a scenario on the SDL screen of a real X server: the test's own DISPLAY, else an Xvfb
// started once for the test binary. SDL and the X libraries keep some allocations until the
// process ends, so the scenario runs in a child that leaves with _exit: the leak check stays
// meaningful for everything else. The scenario gets the screen and returns its failed checks,
// one per line; the test is skipped when SDL cannot start.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/screen/SdlScreen.h"
#include "platform/winapi/WinUser.h"
#include "tests/support/TestXvfb.h"

// One failed check of a scenario, with its line.
#define SCENARIO_CHECK(errors, cond) \
  if (!(cond)) (errors) += std::string(#cond) + " (line " + std::to_string(__LINE__) + ")\n"

namespace sdl_scenario {

inline bool EnsureXServer(std::string& why) {
  struct Server {
    Server() {
      if (const char* d = std::getenv("DISPLAY"); d && *d) {
        ok = true;
        return;
      }
      own = std::make_unique<TestXvfb>();
      if (own->display.empty()) {
        why = "no DISPLAY, and " + own->why;
        return;
      }
      setenv("DISPLAY", own->display.c_str(), 1);
      ok = true;
    }
    bool ok = false;
    std::string why;
    std::unique_ptr<TestXvfb> own;
  };
  static Server server;
  why = server.why;
  return server.ok;
}

// The scenario's result as the child wrote it; `crashed` when the child did not end normally.
inline std::string RunInChild(const std::function<std::string(SdlScreen&)>& scenario, bool& crashed) {
  int fds[2];
  crashed = true;
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    EndWithTheTest(test);
    close(fds[0]);
    std::string result;
    try {
      SdlScreen screen;
      result = scenario(screen);
    } catch (const std::exception& e) {
      result = std::string("SKIP: ") + e.what();
    }
    ssize_t ignored = write(fds[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  crashed = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return result;
}

// Runs the loop on real time until `done` holds or `ms` have passed; true when it holds. The
// time is generous: on a loaded machine the server and the program may both wait for a core.
inline bool PumpUntil(SdlScreen& screen, const std::function<bool()>& done, uint64_t ms = 15000) {
  const uint64_t end = screen.NowMs() + ms;
  while (true) {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    if (screen.NowMs() >= end) return false;
    screen.Wait(screen.NowMs() + 10);
  }
}

// Runs the loop for `ms` of real time.
inline void PumpFor(SdlScreen& screen, uint64_t ms) {
  PumpUntil(screen, [] { return false; }, ms);
}

}  // namespace sdl_scenario

// Inside a TEST: skips without an X server, else runs the scenario and expects no failure.
#define RUN_SDL_SCENARIO(scenario)                                                \
  do {                                                                            \
    std::string why_;                                                             \
    if (!sdl_scenario::EnsureXServer(why_)) GTEST_SKIP() << "no X server: " << why_; \
    bool crashed_ = false;                                                        \
    std::string result_ = sdl_scenario::RunInChild(scenario, crashed_);           \
    if (result_.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result_;                 \
    EXPECT_FALSE(crashed_) << "the scenario crashed";                             \
    EXPECT_EQ(result_, "");                                                       \
  } while (false)
