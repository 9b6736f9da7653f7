#include "platform/screen/SdlScreen.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/screen/ScreenCommon.h"
#include "platform/winapi/WinUser.h"

namespace {

UINT VirtualKey(const SDL_Keysym& k) {
  SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return static_cast<UINT>('A' + (c - SDLK_a));
  if (c >= SDLK_0 && c <= SDLK_9) return static_cast<UINT>('0' + (c - SDLK_0));
  if (c >= SDLK_F1 && c <= SDLK_F12) return static_cast<UINT>(VK_F1 + (c - SDLK_F1));
  if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return static_cast<UINT>(VK_NUMPAD1 + (c - SDLK_KP_1));
  switch (c) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    default: return 0;
  }
}

SDL_SystemCursor SystemCursor(HCURSOR c) {
  switch (c) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    default: return 0;
  }
}

}  // namespace

struct SdlScreen::Pending {
  SDL_Event event;
  POINT origin;
};

SdlScreen::SdlScreen() {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // A click that brings a window the focus is a click all the same; the core decides what
  // it activates. SDL would drop one that comes right after the focus (as ours gives it).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("SDL video cannot start: ") + SDL_GetError());
  SDL_Rect bounds{0, 0, 1024, 768}, usable{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
  size_ = SIZE{bounds.w, bounds.h};
  ResetWindowCore();
  InstallScreen(this);
  SDL_StartTextInput();

  // The desktop's own taskbar: the strip of the display outside its usable bounds.
  RECT strip{0, 0, 0, 0};
  int ux = usable.x - bounds.x, uy = usable.y - bounds.y;
  if (uy + usable.h < bounds.h && usable.w == bounds.w) strip = RECT{0, uy + usable.h, bounds.w, bounds.h};
  else if (uy > 0 && usable.w == bounds.w) strip = RECT{0, 0, bounds.w, uy};
  else if (ux > 0 && usable.h == bounds.h) strip = RECT{0, 0, ux, bounds.h};
  else if (ux + usable.w < bounds.w && usable.h == bounds.h) strip = RECT{ux + usable.w, 0, bounds.w, bounds.h};
  if (strip.right > strip.left && strip.bottom > strip.top) taskbar_ = CreateTaskbarWindow(strip);
}

SdlScreen::~SdlScreen() {
  for (auto& [hwnd, s] : shown_)
    if (s.window) SDL_DestroyWindow(s.window);
  shown_.clear();
  for (auto& [h, c] : cursors_) SDL_FreeCursor(c);
  cursors_.clear();
  if (CurrentScreen() == this) {
    if (taskbar_) DestroyWindow(taskbar_);
    InstallScreen(nullptr);
  }
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

SDL_Window* SdlScreen::NativeWindow(HWND topLevel) const {
  auto it = shown_.find(topLevel);
  return it == shown_.end() ? nullptr : it->second.window;
}

uint64_t SdlScreen::NowMs() { return SDL_GetTicks64(); }

void SdlScreen::WindowChanged(HWND) { changed_ = true; }

void SdlScreen::WindowPainted(HWND topLevel, const RECT&) {
  auto it = shown_.find(topLevel);
  if (it != shown_.end()) it->second.dirty = true;
}

void SdlScreen::Beep(UINT) {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

void SdlScreen::CursorChanged(HCURSOR cursor) {
  SDL_Cursor*& c = cursors_[cursor];
  if (!c) c = SDL_CreateSystemCursor(SystemCursor(cursor));
  if (c) SDL_SetCursor(c);
}

void SdlScreen::HtmlHelp(UINT command, const std::string& file, DWORD_PTR data) {
  if (command == HH_DISPLAY_INDEX) help_.Open(file);
  else if (command == HH_HELP_CONTEXT) help_.Open(file, static_cast<unsigned long>(data));
  else if (command == HH_CLOSE_ALL) help_.CloseAll();
}

void SdlScreen::Present() {
  if (changed_) {
    changed_ = false;
    std::vector<HWND> order(static_cast<size_t>(GetTopLevelWindows(nullptr, 0)));
    GetTopLevelWindows(order.data(), static_cast<int>(order.size()));
    // Windows no longer shown lose their SDL window.
    for (auto it = shown_.begin(); it != shown_.end();) {
      bool keep = IsWindow(it->first) && GetWindowPresentation(it->first).shown;
      if (!keep) {
        Destroy(it->second);
        it = shown_.erase(it);
      } else {
        ++it;
      }
    }
    for (HWND hwnd : order) {
      if (hwnd == taskbar_) continue;  // the desktop shows its own taskbar there
      WindowPresentation p = GetWindowPresentation(hwnd);
      if (!p.shown) continue;
      int w = std::max<LONG>(1, p.bounds.right - p.bounds.left);
      int h = std::max<LONG>(1, p.bounds.bottom - p.bounds.top);
      Shown& s = shown_[hwnd];
      if (!s.window) {
        Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
        const LONG exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
        if (exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
        // Left alone by a window manager, so it never receives the focus from one.
        const bool noActivate = (exStyle & WS_EX_NOACTIVATE) != 0;
        if (noActivate) flags |= SDL_WINDOW_POPUP_MENU;
        s.window = SDL_CreateWindow(p.title.c_str(), p.bounds.left, p.bounds.top, w, h, flags);
        if (!s.window) {
          shown_.erase(hwnd);
          continue;
        }
        s.bounds = p.bounds;
        s.requested.assign(1, POINT{p.bounds.left, p.bounds.top});
        s.requestTime = SDL_GetTicks64();
        s.origin = s.requested.back();
        SDL_ShowWindow(s.window);
        // Without a window manager SDL hands it the input focus on the server; the active
        // window asks for it back at the end of this presentation, before the focus events
        // have come in, so that a list closed at once cannot take the keys with it.
        if (noActivate) focusForced_ = true;
        s.dirty = true;
      }
      bool full = p.topmost && p.bounds.left <= 0 && p.bounds.top <= 0 &&
                  p.bounds.right >= size_.cx && p.bounds.bottom >= size_.cy;
      if (full != s.fullscreen) {
        Drain();
        SDL_SetWindowFullscreen(s.window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_GetWindowPosition(s.window, &s.origin.x, &s.origin.y);
        s.fullscreen = full;
        s.dirty = true;
      }
      if (!full && (s.bounds.left != p.bounds.left || s.bounds.top != p.bounds.top)) Place(s, p.bounds.left, p.bounds.top);
      if (!full && (s.bounds.right - s.bounds.left != w || s.bounds.bottom - s.bounds.top != h)) {
        SDL_SetWindowSize(s.window, w, h);
        s.dirty = true;
      }
      s.bounds = p.bounds;
      if (s.alpha != p.alpha) {
        SDL_SetWindowOpacity(s.window, static_cast<float>(p.alpha) / 255.0f);
        s.alpha = p.alpha;
      }
      if (s.topmost != p.topmost) {
        SDL_SetWindowAlwaysOnTop(s.window, p.topmost ? SDL_TRUE : SDL_FALSE);
        s.topmost = p.topmost;
      }
      if (s.title != p.title) {
        SDL_SetWindowTitle(s.window, p.title.c_str());
        s.title = p.title;
      }
      if (s.iconSerial != p.iconSerial && p.icon && !p.icon->empty()) {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(p.icon->data()), p.iconWidth, p.iconHeight, 32, p.iconWidth * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (icon) {
          SDL_SetWindowIcon(s.window, icon);
          SDL_FreeSurface(icon);
        }
        s.iconSerial = p.iconSerial;
      }
    }
  }
  for (auto& [hwnd, s] : shown_) {
    if (!s.dirty) continue;
    s.dirty = false;
    int w = 0, h = 0, stride = 0;
    const uint32_t* pixels = GetWindowFrameBuffer(hwnd, &w, &h, &stride);
    SDL_Surface* target = SDL_GetWindowSurface(s.window);
    if (!pixels || !target) continue;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pixels), w, h, 32, stride, SDL_PIXELFORMAT_ARGB8888);
    if (!source) continue;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (target->w == w && target->h == h) {
      SDL_BlitSurface(source, nullptr, target, nullptr);
    } else {
      SDL_BlitScaled(source, nullptr, target, nullptr);
    }
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(s.window);
  }
  // The window that becomes active comes to the front with the keyboard: without a window
  // manager nobody else gives it the input focus when a modal window or a popup closes.
  // This comes last: showing a window and giving it its first frame may move the focus.
  HWND active = GetActiveWindow();
  SDL_Window* activeWindow = NativeWindow(active);
  if (active != raised_ && (activeWindow || !active)) {
    raised_ = active;
    if (activeWindow) {
      SDL_RaiseWindow(activeWindow);
      focusForced_ = true;
    }
  }
  if ((focusWanted_ || focusForced_) && activeWindow) {
    // SDL learns of focus changes from events, which may lag behind the server: after a
    // window was shown or closed a moment ago, the server is asked whatever SDL believes.
    // Asking for the focus a window already has changes nothing there.
    if (focusForced_ || SDL_GetKeyboardFocus() != activeWindow) SDL_SetWindowInputFocus(activeWindow);
    focusWanted_ = focusForced_ = false;
  }
}

void SdlScreen::Wait(std::optional<uint64_t> deadlineMs) {
  Present();
  // While a button is held or a window holds the capture, moves outside our windows count.
  bool held = GetCapture() || (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ||
              (GetAsyncKeyState(VK_RBUTTON) & 0x8000);
  // SDL lets its grab go when a button is released or the keyboard focus moves; a capture
  // that outlives the click (an open drop-down list) asks for it again, so that a click
  // elsewhere still reaches it.
  if (held != capturing_ || (held && captureLapsed_)) {
    capturing_ = held;
    SDL_CaptureMouse(held ? SDL_TRUE : SDL_FALSE);
  }
  captureLapsed_ = false;
  if (pending_.empty()) {
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
      Take(event);
    } else {
      int timeout = -1;
      if (deadlineMs) {
        uint64_t now = NowMs();
        timeout = *deadlineMs <= now ? 0 : static_cast<int>(std::min<uint64_t>(*deadlineMs - now, 1000000));
      }
      bool got = timeout < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
      if (got) Take(event);
    }
  }
  if (pending_.empty()) return;
  const Pending next = pending_.front();
  pending_.pop_front();
  Translate(next.event, next.origin);
}

void SdlScreen::Take(const SDL_Event& e) {
  POINT origin{0, 0};
  if (HWND hwnd = FromSdlWindow(EventWindowId(e))) {
    Shown& s = shown_[hwnd];
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MOVED)
      s.origin = POINT{e.window.data1, e.window.data2};
    origin = s.origin;
  }
  pending_.push_back(Pending{e, origin});
}

void SdlScreen::Drain() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Take(e);
}

void SdlScreen::Place(Shown& s, int x, int y) {
  // Event coordinates are relative to where the display had the window when it made the
  // event: what has come in so far keeps the old origin, or a drag of the window would feed
  // its own moves back into the pointer's path.
  Drain();
  SDL_SetWindowPosition(s.window, x, y);
  SDL_GetWindowPosition(s.window, &s.origin.x, &s.origin.y);
  s.requested.push_back(POINT{x, y});
  // A move the display never reports must not keep the list growing.
  if (s.requested.size() > 64) s.requested.pop_front();
  s.requestTime = SDL_GetTicks64();
}

void SdlScreen::Destroy(Shown& s) {
  // Keys would go nowhere once the window holding them is gone.
  if (SDL_GetKeyboardFocus() == s.window) focusWanted_ = true;
  SDL_DestroyWindow(s.window);
  s.window = nullptr;
}

HWND SdlScreen::FromSdlWindow(uint32_t windowId) const {
  for (const auto& [hwnd, s] : shown_)
    if (s.window && SDL_GetWindowID(s.window) == windowId) return hwnd;
  return 0;
}

void SdlScreen::Translate(const SDL_Event& e, POINT origin) {
  // Every mouse message is at its own event's point. SDL's polled pointer position is the
  // last one it has heard of, so quick moves would all arrive at one point.
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      HWND hwnd = FromSdlWindow(e.motion.windowID);
      if (hwnd) DeliverMouseInput(WM_MOUSEMOVE, POINT{origin.x + e.motion.x, origin.y + e.motion.y});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND hwnd = FromSdlWindow(e.button.windowID);
      if (!hwnd) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT message = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: break;
      }
      if (message) DeliverMouseInput(message, POINT{origin.x + e.button.x, origin.y + e.button.y});
      if (!down) captureLapsed_ = true;
      // Without a window manager a click gives no window the keyboard; the active one takes it.
      if (down) focusWanted_ = true;
      break;
    }
    case SDL_MOUSEWHEEL: {
      POINT p;
      GetCursorPos(&p);
      int delta = e.wheel.y * WHEEL_DELTA;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      if (delta) DeliverMouseWheel(p, delta);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (UINT vk = VirtualKey(e.key.keysym))
        DeliverKeyInput(vk, e.type == SDL_KEYDOWN, e.key.repeat != 0);
      break;
    case SDL_TEXTINPUT:
      for (uint32_t cp : DecodeUtf8(e.text.text)) DeliverCharInput(cp);
      break;
    case SDL_WINDOWEVENT: {
      HWND hwnd = FromSdlWindow(e.window.windowID);
      if (!hwnd) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: shown_[hwnd].dirty = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseAllInput();
          captureLapsed_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          captureLapsed_ = true;
          // The desktop switched to one of our windows; one behind a modal window gives the
          // activation back to the active one. SDL also gives the focus to each window it
          // shows when no window manager runs: one that never activates (a drop-down list)
          // hands the keyboard back to the active window and leaves the activation alone.
          if (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) {
            focusWanted_ = true;
          } else if (IsWindowEnabled(hwnd)) {
            if (GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
          } else if (SDL_Window* active = NativeWindow(GetActiveWindow())) {
            SDL_RaiseWindow(active);
            focusWanted_ = true;
          }
          break;
        case SDL_WINDOWEVENT_MOVED: {
          // A window manager that places the window elsewhere than asked has the last word:
          // the core takes the position, so client coordinates match what is shown.
          Shown& s = shown_[hwnd];
          int x = e.window.data1, y = e.window.data2;
          if (s.fullscreen) break;
          // One of our own moves, reported late (a drag asks for many): it and those before
          // it are done, and the window stays where it was asked to go last.
          auto ours = std::find_if(s.requested.begin(), s.requested.end(),
                                   [&](POINT r) { return r.x == x && r.y == y; });
          if (ours != s.requested.end()) {
            s.requested.erase(s.requested.begin(), ours);
            break;
          }
          if (SDL_GetTicks64() < s.requestTime + 500) break;  // our own move, still settling
          s.bounds = RECT{x, y, x + (s.bounds.right - s.bounds.left), y + (s.bounds.bottom - s.bounds.top)};
          s.requested.assign(1, POINT{x, y});
          SetWindowPos(hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          break;
        }
        default: break;
      }
      break;
    }
    case SDL_QUIT: {
      HWND target = GetActiveWindow();
      if (!target && !shown_.empty()) target = shown_.begin()->first;
      if (target) PostMessageA(target, WM_SYSCOMMAND, SC_CLOSE, 0);
      else PostQuitMessage(0);
      break;
    }
    default:
      break;
  }
}
