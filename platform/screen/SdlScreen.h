#pragma once
// The desktop screen: one borderless SDL window for each shown top-level window (the core
// draws the frames), at the window's screen position, with the layered opacity as the SDL
// window's opacity; a topmost window covering the whole screen goes full screen. The
// taskbar is a window of class "Shell_TrayWnd" over the strip between the display's bounds
// and its usable bounds (none when the desktop reports no such strip). SDL input becomes
// the core's input, mouse positions taken from the events themselves; real time drives the
// timers. The keyboard focus follows the core's active window, also without a window
// manager: a window with the no-activate style never takes activation, and the window that
// becomes active (after a modal window or a popup closes) gets the input focus. Everything
// runs on the calling thread.

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>

#include "platform/screen/DesktopPrograms.h"
#include "platform/winapi/ScreenDevice.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

class SdlScreen : public ScreenDevice {
 public:
  // Starts SDL's video; throws std::runtime_error with SDL's reason when it cannot.
  SdlScreen();
  ~SdlScreen() override;
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  HWND Taskbar() const { return taskbar_; }
  // The SDL window showing a top-level window, null when it is not shown.
  SDL_Window* NativeWindow(HWND topLevel) const;

  SIZE ScreenSize() const override { return size_; }
  uint64_t NowMs() override;
  void Wait(std::optional<uint64_t> deadlineMs) override;
  void WindowChanged(HWND topLevel) override;
  void WindowPainted(HWND topLevel, const RECT& dirty) override;
  void Beep(UINT type) override;
  void CursorChanged(HCURSOR cursor) override;
  // The help file opens in a viewer of the desktop; closing ends only those started here.
  void HtmlHelp(UINT command, const std::string& file, DWORD_PTR data) override;

  // Shows what changed since the last call: windows placed, pixels uploaded. Wait does this
  // before it sleeps.
  void Present();

 private:
  struct Shown {
    SDL_Window* window = nullptr;
    RECT bounds;
    int alpha = -1;
    bool fullscreen = false;
    bool topmost = false;
    std::string title;
    uint32_t iconSerial = 0;
    bool dirty = true;
    std::deque<POINT> requested;  // positions asked of SDL, the last one last, not yet all seen
    uint64_t requestTime = 0;
    POINT origin;                // where the display has the window now
  };
  // An event taken from SDL with the origin its window had then (defined in the .cpp).
  struct Pending;

  void Translate(const SDL_Event& event, POINT origin);
  HWND FromSdlWindow(uint32_t windowId) const;
  // Takes every event SDL holds, in order, into pending_.
  void Drain();
  void Take(const SDL_Event& event);
  // Moves a shown window on the display; events taken before keep the old origin.
  void Place(Shown& s, int x, int y);
  void Destroy(Shown& s);

  SIZE size_{0, 0};
  HWND taskbar_ = 0;
  std::map<HWND, Shown> shown_;
  std::map<HCURSOR, SDL_Cursor*> cursors_;
  bool changed_ = true;
  HWND raised_ = 0;
  bool capturing_ = false;
  bool captureLapsed_ = false;  // SDL may have dropped its grab (a button went up, the focus moved)
  // The input focus should be on the active window's SDL window at the next Present.
  bool focusWanted_ = false;
  // ... asked of the server even when SDL believes that window has it already.
  bool focusForced_ = false;
  std::list<Pending> pending_;
  HelpViewers help_;
};
