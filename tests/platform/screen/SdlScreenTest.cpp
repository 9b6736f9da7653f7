// The SDL screen on a real X server: the test's own DISPLAY, else an Xvfb it starts itself.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen/SdlScreen.h"
#include "platform/winapi/WinUser.h"
#include "tests/support/SdlScenario.h"

namespace {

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
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_KEYDOWN || message == WM_CHAR)
    gInput.push_back(Input{message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

#define CHECK(cond) SCENARIO_CHECK(errors, cond)

std::string Scenario(SdlScreen& screen) {
  std::string errors;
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
  CHECK(screen.NativeWindow(w) == nullptr);  // hidden windows have no SDL window
  ShowWindow(w, SW_SHOW);
  Pump(screen, 3);
  SDL_Window* native = screen.NativeWindow(w);
  if (!native) return errors + "no SDL window for a shown window\n";
  int width = 0, height = 0;
  SDL_GetWindowSize(native, &width, &height);
  CHECK(width == 240);
  CHECK(height == 120);
  CHECK(SDL_GetWindowFlags(native) & SDL_WINDOW_BORDERLESS);  // the core draws the frame

  // Real time drives the timers: the loop waits on SDL until the tick is due.
  SetTimer(w, 5, 20, nullptr);
  uint64_t start = screen.NowMs();
  MSG m;
  CHECK(GetMessageA(&m, 0, WM_TIMER, WM_TIMER));
  CHECK(m.wParam == 5u);
  CHECK(screen.NowMs() - start >= 20u);
  KillTimer(w, 5);

  // Moving and resizing follow; a layered window with no attributes is taken off.
  MoveWindow(w, 30, 40, 300, 150, TRUE);
  Pump(screen, 3);
  SDL_GetWindowSize(native, &width, &height);
  CHECK(width == 300);
  CHECK(height == 150);
  // SDL input arrives as the core's messages, each mouse message at the point of its own
  // event: three warps in a row, taken only after the last, then a click, a key, typed text.
  SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording));
  Pump(screen, 3);
  gInput.clear();
  RECT frame;
  GetWindowRect(w, &frame);
  POINT clientOrigin{0, 0};
  ClientToScreen(w, &clientOrigin);
  const POINT moves[] = {{40, 30}, {90, 60}, {150, 100}};  // from the window's corner
  for (POINT p : moves) SDL_WarpMouseGlobal(frame.left + p.x, frame.top + p.y);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(native);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 60;
  e.button.y = 50;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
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
  sdl_scenario::PumpUntil(screen, [] { return gInput.size() >= 6u; });
  std::vector<Input> seen;
  for (const Input& i : gInput)
    if (i.message == WM_MOUSEMOVE) seen.push_back(i);
  CHECK(seen.size() == 3u);
  for (size_t i = 0; i < seen.size() && i < 3; ++i)
    CHECK(seen[i].x == frame.left + moves[i].x - clientOrigin.x && seen[i].y == frame.top + moves[i].y - clientOrigin.y);
  std::vector<Input> rest;
  for (const Input& i : gInput)
    if (i.message != WM_MOUSEMOVE) rest.push_back(i);
  CHECK(rest.size() == 3u);
  if (rest.size() == 3u) {
    CHECK(rest[0].message == WM_LBUTTONDOWN);
    CHECK(rest[0].x == frame.left + 60 - clientOrigin.x && rest[0].y == frame.top + 50 - clientOrigin.y);
    CHECK(rest[1].message == WM_KEYDOWN && rest[1].wParam == VK_F1);
    CHECK(rest[2].message == WM_CHAR && rest[2].wParam == 0xE9u);
  }
  SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));

  // A drag of the caption: the window follows the pointer exactly, though each move of the
  // window changes what the next events are relative to.
  Pump(screen, 3);
  GetWindowRect(w, &frame);
  // The warps come back through the server and the pushed buttons do not: each step waits
  // for the one before it to arrive.
  const POINT grip{frame.left + 60, frame.top + GetSystemMetrics(SM_CYCAPTION) / 2};
  auto cursorAt = [](POINT at) {
    POINT p;
    return GetCursorPos(&p) && p.x == at.x && p.y == at.y;
  };
  auto leftDown = [] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; };
  SDL_WarpMouseGlobal(grip.x, grip.y);
  CHECK(sdl_scenario::PumpUntil(screen, [&] { return cursorAt(grip); }));
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.windowID = SDL_GetWindowID(native);
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = grip.x - frame.left;
  press.button.y = grip.y - frame.top;
  SDL_PushEvent(&press);
  CHECK(sdl_scenario::PumpUntil(screen, leftDown));
  for (int i = 1; i <= 8; ++i) {
    SDL_WarpMouseGlobal(grip.x + 10 * i, grip.y + 5 * i);
    if (i % 3 == 0) sdl_scenario::PumpFor(screen, 5);
  }
  RECT dragged;
  auto draggedTo = [&](int left, int top) {
    GetWindowRect(w, &dragged);
    return dragged.left == left && dragged.top == top;
  };
  CHECK(sdl_scenario::PumpUntil(screen, [&] { return draggedTo(frame.left + 80, frame.top + 40); }));
  press.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&press);
  CHECK(sdl_scenario::PumpUntil(screen, [&] { return !leftDown(); }));
  sdl_scenario::PumpFor(screen, 50);
  CHECK(draggedTo(frame.left + 80, frame.top + 40));

  // A move of ours that the display reports late, when a later one has been asked for and a
  // window manager's own placement would long have come, leaves the window where it went last.
  MoveWindow(w, 70, 60, 300, 150, TRUE);
  Pump(screen, 1);
  MoveWindow(w, 90, 80, 300, 150, TRUE);
  Pump(screen, 1);
  SDL_Delay(600);
  SDL_Event late{};
  late.type = SDL_WINDOWEVENT;
  late.window.windowID = SDL_GetWindowID(native);
  late.window.event = SDL_WINDOWEVENT_MOVED;
  late.window.data1 = 70;
  late.window.data2 = 60;
  SDL_PushEvent(&late);
  sdl_scenario::PumpFor(screen, 100);
  CHECK(draggedTo(90, 80));

  SetWindowLongA(w, GWL_EXSTYLE, WS_EX_LAYERED);
  Pump(screen, 1);
  CHECK(screen.NativeWindow(w) == nullptr);
  SetLayeredWindowAttributes(w, 0, 200, LWA_ALPHA);
  Pump(screen, 1);
  CHECK(screen.NativeWindow(w) != nullptr);

  // Topmost over the whole screen: full screen.
  SetWindowPos(w, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0);
  Pump(screen, 3);
  CHECK(screen.NativeWindow(w) &&
        (SDL_GetWindowFlags(screen.NativeWindow(w)) & SDL_WINDOW_FULLSCREEN_DESKTOP));

  DestroyWindow(w);
  Pump(screen, 1);
  CHECK(screen.NativeWindow(w) == nullptr);
  return errors;
}

// The keyboard follows the core's active window on a server without a window manager, where
// SDL gives the input focus to every window it maps and nobody gives it back.
std::string FocusScenario(SdlScreen& screen) {
  std::string errors;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "SdlFocusWindow";
  RegisterClassA(&wc);
  auto make = [](DWORD exStyle, int x, int y, int w, int h) {
    return CreateWindowExA(exStyle, "SdlFocusWindow", "", WS_POPUP, x, y, w, h, 0, 0, 0, nullptr);
  };
  auto keyboardOn = [&](HWND hwnd) {
    return sdl_scenario::PumpUntil(screen, [&] {
      return screen.NativeWindow(hwnd) && SDL_GetKeyboardFocus() == screen.NativeWindow(hwnd);
    });
  };
  HWND main = make(0, 50, 50, 300, 200);
  ShowWindow(main, SW_SHOW);
  CHECK(keyboardOn(main));

  // A drop-down that never activates: shown and gone, the main window keeps both.
  HWND list = make(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 60, 100, 120, 80);
  ShowWindow(list, SW_SHOWNA);
  sdl_scenario::PumpFor(screen, 200);
  CHECK(screen.NativeWindow(list) != nullptr);
  CHECK(GetActiveWindow() == main);
  CHECK(keyboardOn(main));
  DestroyWindow(list);
  sdl_scenario::PumpFor(screen, 100);
  CHECK(keyboardOn(main));
  // Shown and closed before SDL has heard of the focus it gave the list on the server.
  list = make(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 60, 100, 120, 80);
  ShowWindow(list, SW_SHOWNA);
  screen.Present();
  fprintf(stderr, "after show: focus %p list %p main %p\n", (void*)SDL_GetKeyboardFocus(), (void*)screen.NativeWindow(list), (void*)screen.NativeWindow(main));
  DestroyWindow(list);
  screen.Present();
  CHECK(keyboardOn(main));

  // A modal window and a full-screen one: when they close, the main window has the keys.
  struct Case {
    const char* what;
    bool full;
  } cases[] = {{"modal", false}, {"full screen", true}};
  for (const Case& c : cases) {
    HWND over = c.full ? make(WS_EX_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))
                       : make(0, 100, 80, 200, 120);
    EnableWindow(main, FALSE);
    ShowWindow(over, SW_SHOW);
    if (!keyboardOn(over)) errors += std::string(c.what) + ": not focused when shown\n";
    EnableWindow(main, TRUE);
    ShowWindow(over, SW_HIDE);
    SetActiveWindow(main);
    if (!keyboardOn(main)) errors += std::string(c.what) + ": the keys are lost when it closes\n";
    DestroyWindow(over);
  }

  // Another program's window took the focus and went: a click brings the keys back.
  SDL_Window* foreign = SDL_CreateWindow("foreign", 400, 400, 50, 50, SDL_WINDOW_BORDERLESS);
  sdl_scenario::PumpUntil(screen, [&] { return SDL_GetKeyboardFocus() == foreign; });
  SDL_DestroyWindow(foreign);
  sdl_scenario::PumpFor(screen, 100);
  CHECK(SDL_GetKeyboardFocus() == nullptr);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(screen.NativeWindow(main));
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = e.button.y = 10;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  CHECK(keyboardOn(main));
  DestroyWindow(main);
  return errors;
}

TEST(SdlScreenTest, ShowsAWindowRunsTheLoopAndReadsItsSizeBack) { RUN_SDL_SCENARIO(Scenario); }

TEST(SdlScreenTest, KeyboardFollowsTheActiveWindowWithoutAWindowManager) { RUN_SDL_SCENARIO(FocusScenario); }

}  // namespace
