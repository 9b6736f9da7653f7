#pragma once
// The seam between the window core and the outside world. The core keeps every window,
// frame buffer and message; a screen only shows the top-level windows, reports its size,
// runs the clock and feeds input back through the Deliver... calls below. platform/screen
// holds the two screens (HeadlessScreen for tests, SdlScreen for a desktop); nothing above
// it knows which one runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"
#include "platform/winapi/WinUser.h"

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // Size of the primary screen in pixels.
  virtual SIZE ScreenSize() const = 0;
  // Milliseconds since some fixed start; never goes back.
  virtual uint64_t NowMs() = 0;
  // Called by a message loop with nothing to do. Returns when input may have arrived, or
  // once the clock has reached `deadlineMs` (the next timer) when one is given.
  virtual void Wait(std::optional<uint64_t> deadlineMs) = 0;
  // A top-level window changed in a way the screen may show: shown, hidden, moved, resized,
  // restyled, opacity or z-order. Also called once for a window being destroyed, before it
  // goes (IsWindow is still true, IsWindowVisible false).
  virtual void WindowChanged(HWND /*topLevel*/) {}
  // Pixels of a top-level window changed inside `dirty` (window coordinates).
  virtual void WindowPainted(HWND /*topLevel*/, const RECT& /*dirty*/) {}
  virtual void Beep(UINT /*type*/) {}
  virtual void CursorChanged(HCURSOR) {}
  // A link to open through the desktop. False leaves it to the caller's own opener.
  virtual bool OpenLink(const std::string& /*url*/) { return false; }
  // A request of HtmlHelpA: HH_DISPLAY_INDEX and HH_HELP_CONTEXT (`data`: the context) open
  // the compiled help file `file`; HH_CLOSE_ALL closes the help viewers the process opened.
  virtual void HtmlHelp(UINT /*command*/, const std::string& /*file*/, DWORD_PTR /*data*/) {}
};

// The screen in use. Until one is installed the core runs on a built-in 1024 × 768 screen
// with a clock that stands still. Installing resets nothing; ResetWindowCore does.
void InstallScreen(ScreenDevice* screen);
ScreenDevice* CurrentScreen();
// Destroys every window, empties the queue, the timers and the input state (window
// classes stay registered). Tests and screens call it to start clean.
void ResetWindowCore();

// --- What a screen needs to show a top-level window ----------------------------------------
struct WindowPresentation {
  bool shown = false;       // visible, not minimised, and opaque enough to exist (see below)
  RECT bounds;              // screen coordinates
  BYTE alpha = 255;         // from the layered attributes (LWA_ALPHA), else 255
  bool topmost = false;
  bool caption = false;     // the core draws a caption bar
  std::string title;
  // The icon: BGRA with alpha, row 0 at the top; empty when none. The serial changes with it.
  const std::vector<uint32_t>* icon = nullptr;
  int iconWidth = 0;
  int iconHeight = 0;
  uint32_t iconSerial = 0;
};
// A layered window without attributes yet is not shown.
WindowPresentation GetWindowPresentation(HWND topLevel);
// The 32-bit BGRA frame buffer of a top-level window (row 0 at the top), valid until the
// window is resized or destroyed. Null for a child window or a window of size 0.
const uint32_t* GetWindowFrameBuffer(HWND topLevel, int* width, int* height, int* strideBytes);
// Top-level windows from the bottom of the z-order to the top.
int GetTopLevelWindows(HWND* buffer, int capacity);

// --- Input, as the screen receives it -----------------------------------------------------
// Mouse input at a screen point: routed through capture, WindowFromPoint and WM_NCHITTEST,
// to client or non-client messages with the right coordinates; a press activates the
// window's top-level window; two presses close in time and place make a double click for
// classes with CS_DBLCLKS. `message` is one of WM_MOUSEMOVE, WM_LBUTTONDOWN/UP,
// WM_RBUTTONDOWN/UP, WM_MBUTTONDOWN/UP.
void DeliverMouseInput(UINT message, POINT screenPoint);
// A wheel turn of `delta` (WHEEL_DELTA per notch), to the focused window.
void DeliverMouseWheel(POINT screenPoint, int delta);
// A key going down (repeat true for auto-repeat) or up, to the focused window, else the
// active one; WM_SYSKEYDOWN/UP while Alt is down or for F10.
void DeliverKeyInput(UINT vk, bool down, bool repeat = false);
// A typed character (Unicode code point) as WM_CHAR to the focused window.
void DeliverCharInput(uint32_t codePoint);
// Forget which buttons and keys are down (the screen lost the input focus).
void ReleaseAllInput();

// --- Time for loops ------------------------------------------------------------------------
// When the next timer is due, on the screen's clock; none without timers.
std::optional<uint64_t> NextTimerDue();
// True while messages, paints or due timers are waiting to be retrieved.
bool HasPendingMessages();
