#pragma once
// A screen in memory for tests: a set size with a taskbar window of class "Shell_TrayWnd"
// along the bottom, a virtual clock that moves only when told to (or when a loop waits
// with nothing to do: then it jumps to the next timer), scripted input through the same
// path as real input, an idle hook for acting inside modal loops, and pixel read-back.
//
// Creating one resets the window core and installs it; destroying it resets the core again.
// Input calls dispatch what they cause at once, unless they are made from the idle hook,
// where the running loop dispatches it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/winapi/ScreenDevice.h"

enum class MouseButton { Left, Right, Middle };

class HeadlessScreen : public ScreenDevice {
 public:
  static constexpr int kTaskbarHeight = 30;

  explicit HeadlessScreen(int width = 1024, int height = 768);
  ~HeadlessScreen() override;
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  HWND Taskbar() const { return taskbar_; }

  // ScreenDevice
  SIZE ScreenSize() const override { return SIZE{width_, height_}; }
  uint64_t NowMs() override { return now_; }
  void Wait(std::optional<uint64_t> deadlineMs) override;
  void Beep(UINT type) override { beeps_.push_back(type); }
  // Links and help requests are recorded, never opened.
  bool OpenLink(const std::string& url) override {
    links_.push_back(url);
    return true;
  }
  struct HelpRequest {
    UINT command = 0;
    std::string file;
    DWORD_PTR data = 0;
    bool operator==(const HelpRequest&) const = default;
  };
  void HtmlHelp(UINT command, const std::string& file, DWORD_PTR data) override {
    help_.push_back(HelpRequest{command, file, data});
  }

  // --- Time -------------------------------------------------------------------------------
  // Moves the clock by `ms`, stopping at every timer due on the way to dispatch its tick
  // and whatever follows from it.
  void Advance(uint64_t ms);
  // Dispatches everything waiting (messages, paints, due ticks) without moving the clock.
  void ProcessMessages();

  // --- Modal loops ------------------------------------------------------------------------
  // Called whenever a loop waits; may post input, close windows, advance nothing. A loop that
  // waits with no hook, no timer and nothing to do is an error (the test would hang).
  void SetIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }

  // --- Input (screen coordinates) ---------------------------------------------------------
  void MouseMove(int x, int y);
  void MouseDown(int x, int y, MouseButton button = MouseButton::Left);
  void MouseUp(int x, int y, MouseButton button = MouseButton::Left);
  void Click(int x, int y, MouseButton button = MouseButton::Left);
  void DoubleClick(int x, int y);
  void Wheel(int x, int y, int delta);
  // A point of a window's client area on the screen.
  static POINT ClientPoint(HWND hwnd, int x, int y);
  void KeyDown(UINT vk);
  void KeyUp(UINT vk);
  // Down and up. Like a real screen, keys carry no character: only Enter, Escape,
  // Backspace, Tab and Ctrl+letter get one, from TranslateMessage.
  void KeyPress(UINT vk);
  // Each character as its key going down, the character (WM_CHAR), and the key going up.
  void TypeText(const std::string& utf8);

  // --- Pixels -----------------------------------------------------------------------------
  // A pixel of a top-level window's frame buffer (window coordinates), CLR_INVALID outside.
  COLORREF WindowPixel(HWND topLevel, int x, int y) const;
  // A pixel of any window's client area, read from its top-level window's frame buffer.
  COLORREF ClientPixel(HWND hwnd, int x, int y) const;
  // The screen as shown: the desktop colour under every shown window in z-order, with
  // layered opacity blended. BGRA, width × height.
  std::vector<uint32_t> Compose() const;
  // PNG files for a person to look at.
  bool SaveWindowImage(HWND topLevel, const std::string& path) const;
  bool SaveScreenImage(const std::string& path) const;

  const std::vector<UINT>& Beeps() const { return beeps_; }
  const std::vector<std::string>& OpenedLinks() const { return links_; }
  const std::vector<HelpRequest>& HelpRequests() const { return help_; }

 private:
  void AfterInput();
  void Mouse(UINT message, int x, int y);

  int width_;
  int height_;
  uint64_t now_ = 0;
  HWND taskbar_ = 0;
  std::function<void()> idleHook_;
  bool inHook_ = false;
  int idleWithoutProgress_ = 0;
  std::vector<UINT> beeps_;
  std::vector<std::string> links_;
  std::vector<HelpRequest> help_;
};
