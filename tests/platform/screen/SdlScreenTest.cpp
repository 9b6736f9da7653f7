// The SDL screen on a real X server: the test's own DISPLAY, else an Xvfb it starts itself.

#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/SdlScreen.h"
#include "tests/support/TestXvfb.h"
#include "platform/winapi/WinUser.h"

namespace {

// An Xvfb started for this test binary, stopped at exit.
class XServer {
 public:
  static bool Ensure(std::string& why) {
    static XServer server;
    why = server.why_;
    return server.ok_;
  }

 private:
  XServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      ok_ = true;
      return;
    }
    own_ = std::make_unique<TestXvfb>();
    if (own_->display.empty()) {
      why_ = "no DISPLAY, and " + own_->why;
      return;
    }
    setenv("DISPLAY", own_->display.c_str(), 1);
    ok_ = true;
  }
  bool ok_ = false;
  std::string why_;
  std::unique_ptr<TestXvfb> own_;
};

void Pump(SdlScreen& screen, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    screen.Present();
    SDL_PumpEvents();
  }
}

struct Input {
  UINT message;
  WPARAM wParam;
  int x, y;
};
std::vector<Input> gInput;

LRESULT Recording(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN || message == WM_CHAR)
    gInput.push_back(Input{message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Failed checks of the scenario, one per line; "SKIP: ..." when SDL cannot start.
#define CHECK(cond) \
  if (!(cond)) errors += std::string(#cond) + " (line " + std::to_string(__LINE__) + ")\n"

std::string Scenario() {
  std::string errors;
  std::unique_ptr<SdlScreen> screen;
  try {
    screen = std::make_unique<SdlScreen>();
  } catch (const std::exception& e) {
    return std::string("SKIP: ") + e.what();
  }
  CHECK(GetSystemMetrics(SM_CXSCREEN) > 0);
  CHECK(GetSystemMetrics(SM_CYSCREEN) > 0);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "SdlTestWindow";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "SdlTestWindow", "Corvatel", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           10, 20, 240, 120, 0, 0, 0, nullptr);
  CHECK(w != 0);
  CHECK(screen->NativeWindow(w) == nullptr);  // hidden windows have no SDL window
  ShowWindow(w, SW_SHOW);
  Pump(*screen, 3);
  SDL_Window* native = screen->NativeWindow(w);
  if (!native) return errors + "no SDL window for a shown window\n";
  int width = 0, height = 0;
  SDL_GetWindowSize(native, &width, &height);
  CHECK(width == 240);
  CHECK(height == 120);
  CHECK(SDL_GetWindowFlags(native) & SDL_WINDOW_BORDERLESS);  // the core draws the frame

  // Real time drives the timers: the loop waits on SDL until the tick is due.
  SetTimer(w, 5, 20, nullptr);
  uint64_t start = screen->NowMs();
  MSG m;
  CHECK(GetMessageA(&m, 0, WM_TIMER, WM_TIMER));
  CHECK(m.wParam == 5u);
  CHECK(screen->NowMs() - start >= 20u);
  KillTimer(w, 5);

  // Moving and resizing follow; a layered window with no attributes is taken off.
  MoveWindow(w, 30, 40, 300, 150, TRUE);
  Pump(*screen, 3);
  SDL_GetWindowSize(native, &width, &height);
  CHECK(width == 300);
  CHECK(height == 150);
  // SDL input arrives as the core's messages: a click at the pointer, a key, typed text.
  SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording));
  gInput.clear();
  POINT client{40, 30};
  POINT at = client;
  ClientToScreen(w, &at);
  SDL_WarpMouseGlobal(at.x, at.y);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(native);
  e.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&e);
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(native);
  e.key.keysym.sym = SDLK_F1;
  SDL_PushEvent(&e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = SDL_GetWindowID(native);
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "\xC3\xA9");
  SDL_PushEvent(&t);
  for (int i = 0; i < 50 && gInput.size() < 3; ++i) {
    screen->Wait(screen->NowMs() + 20);
    Pump(*screen, 1);
  }
  CHECK(gInput.size() == 3u);
  if (gInput.size() == 3u) {
    CHECK(gInput[0].message == WM_LBUTTONDOWN);
    CHECK(gInput[0].x == client.x && gInput[0].y == client.y);
    CHECK(gInput[1].message == WM_KEYDOWN && gInput[1].wParam == VK_F1);
    CHECK(gInput[2].message == WM_CHAR && gInput[2].wParam == 0xE9u);
  }
  SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));

  SetWindowLongA(w, GWL_EXSTYLE, WS_EX_LAYERED);
  Pump(*screen, 1);
  CHECK(screen->NativeWindow(w) == nullptr);
  SetLayeredWindowAttributes(w, 0, 200, LWA_ALPHA);
  Pump(*screen, 1);
  CHECK(screen->NativeWindow(w) != nullptr);

  // Topmost over the whole screen: full screen.
  SetWindowPos(w, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0);
  Pump(*screen, 3);
  CHECK(screen->NativeWindow(w) &&
        (SDL_GetWindowFlags(screen->NativeWindow(w)) & SDL_WINDOW_FULLSCREEN_DESKTOP));

  DestroyWindow(w);
  Pump(*screen, 1);
  CHECK(screen->NativeWindow(w) == nullptr);
  return errors;
}

// SDL and the X libraries keep some allocations until the process ends, so the scenario runs
// in a child that leaves with _exit: the leak check stays meaningful for everything else.
TEST(SdlScreenTest, ShowsAWindowRunsTheLoopAndReadsItsSizeBack) {
  std::string why;
  if (!XServer::Ensure(why)) GTEST_SKIP() << "no X server: " << why;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::string result = Scenario();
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
  if (result.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << result;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the scenario crashed";
  EXPECT_EQ(result, "");
}

}  // namespace
