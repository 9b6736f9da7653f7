/*
 * Drives the window core from memory: scripted mouse, key and character input is delivered, then
 * the messages it causes are dispatched until none wait. Time is a counter that Advance moves from
 * timer to timer and that Wait jumps to a deadline, so waiting takes no real time. Pixels come
 * from the frame buffers of top-level windows, read singly or blended into one image. While the
 * idle hook runs, inHook_ makes input calls leave dispatching to the loop that called Wait.
 */
#include "platform/screen/HeadlessScreen.h"

#include <algorithm>
#include <stdexcept>

#include "platform/screen/PngFile.h"
#include "platform/screen/ScreenCommon.h"
#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WinUser.h"

namespace {

// A loop that keeps waiting with nothing happening would hang the test.
constexpr int kIdleLimit = 10000;
// Stops a handler that posts a new message for each one it gets, which would keep ProcessMessages
// from returning.
constexpr int kDispatchLimit = 1000000;

// A COLORREF holds red in its low byte, a frame buffer pixel holds blue there: RGB(1, 2, 3) is
// 0x030201 and becomes 0xFF010203.
uint32_t Pixel(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
         GetBValue(c);
}

COLORREF ColorOf(uint32_t p) { return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)); }

}  // namespace

HeadlessScreen::HeadlessScreen(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  ResetWindowCore();
  InstallScreen(this);
  taskbar_ = CreateTaskbarWindow(RECT{0, height_ - kTaskbarHeight, width_, height_});
  ProcessMessages();
}

HeadlessScreen::~HeadlessScreen() {
  ResetWindowCore();
  // Another screen may have been installed since, and that one must stay.
  if (CurrentScreen() == this) InstallScreen(nullptr);
}

// A hook that leaves messages pending ends the wait with the clock unmoved; failing that, the
// clock jumps to the deadline. With neither, the call throws at once when there is no hook, or on
// the 10001st such round in a row when there is one.
void HeadlessScreen::Wait(std::optional<uint64_t> deadlineMs) {
  if (idleHook_ && !inHook_) {
    // Keeps a loop started by the hook from calling the hook again. It is cleared on a throw too,
    // or the hook and the dispatch in AfterInput would stay off.
    inHook_ = true;
    try {
      idleHook_();
    } catch (...) {
      inHook_ = false;
      throw;
    }
    inHook_ = false;
    if (HasPendingMessages()) {
      idleWithoutProgress_ = 0;
      return;
    }
  }
  if (deadlineMs) {
    // A deadline already past must not turn the clock back.
    now_ = std::max(now_, *deadlineMs);
    idleWithoutProgress_ = 0;
    return;
  }
  if (!idleHook_ || ++idleWithoutProgress_ > kIdleLimit)
    throw std::runtime_error("HeadlessScreen: a loop waits for input that will never come");
}

void HeadlessScreen::ProcessMessages() {
  MSG msg;
  for (int n = 0; PeekMessageA(&msg, 0, 0, 0, PM_REMOVE); ++n) {
    if (n > kDispatchLimit) throw std::runtime_error("HeadlessScreen: messages never stop");
    if (msg.message == WM_QUIT) {
      // Not ours to take: leave it for the loop that waits for it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// From 100 with ms = 50 and a timer due at 120, then 160: the clock stops at 120, dispatches the
// tick, and ends at 150 with the next tick still to come.
void HeadlessScreen::Advance(uint64_t ms) {
  uint64_t target = now_ + ms;
  // Handlers of messages already waiting may set timers that fall inside the span, so they run
  // before the first due time is read.
  ProcessMessages();
  for (;;) {
    std::optional<uint64_t> next = NextTimerDue();
    if (!next || *next > target) break;
    now_ = std::max(now_, *next);
    ProcessMessages();
  }
  now_ = target;
  ProcessMessages();
}

void HeadlessScreen::AfterInput() {
  if (!inHook_) ProcessMessages();
}

void HeadlessScreen::Mouse(UINT message, int x, int y) {
  DeliverMouseInput(message, POINT{x, y});
  AfterInput();
}

void HeadlessScreen::MouseMove(int x, int y) { Mouse(WM_MOUSEMOVE, x, y); }

void HeadlessScreen::MouseDown(int x, int y, MouseButton button) {
  Mouse(button == MouseButton::Left    ? WM_LBUTTONDOWN
        : button == MouseButton::Right ? WM_RBUTTONDOWN
                                       : WM_MBUTTONDOWN,
        x, y);
}

void HeadlessScreen::MouseUp(int x, int y, MouseButton button) {
  Mouse(button == MouseButton::Left    ? WM_LBUTTONUP
        : button == MouseButton::Right ? WM_RBUTTONUP
                                       : WM_MBUTTONUP,
        x, y);
}

void HeadlessScreen::Click(int x, int y, MouseButton button) {
  MouseMove(x, y);
  MouseDown(x, y, button);
  MouseUp(x, y, button);
}

// No double-click message is made here. The clock does not move between the two clicks unless a
// handler waits, so they normally share one time.
void HeadlessScreen::DoubleClick(int x, int y) {
  Click(x, y);
  Click(x, y);
}

void HeadlessScreen::Wheel(int x, int y, int delta) {
  DeliverMouseWheel(POINT{x, y}, delta);
  AfterInput();
}

POINT HeadlessScreen::ClientPoint(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

void HeadlessScreen::KeyDown(UINT vk) {
  DeliverKeyInput(vk, true);
  AfterInput();
}

void HeadlessScreen::KeyUp(UINT vk) {
  DeliverKeyInput(vk, false);
  AfterInput();
}

void HeadlessScreen::KeyPress(UINT vk) {
  KeyDown(vk);
  KeyUp(vk);
}

// ASCII letters, digits and the space come with a key; others, such as é, arrive as a character
// alone. Enter and Tab go through KeyPress instead, because delivering their character here as
// well would type it twice.
void HeadlessScreen::TypeText(const std::string& utf8) {
  for (uint32_t cp : DecodeUtf8(utf8)) {
    UINT vk = 0;
    bool shift = false;
    // Letter keys use the capital's code: 'a' gives 97 - 97 + 65 = 65, and 'A' gives the same 65
    // with shift held.
    if (cp >= 'a' && cp <= 'z') vk = cp - 'a' + 'A';
    else if (cp >= 'A' && cp <= 'Z') vk = cp, shift = true;
    else if (cp >= '0' && cp <= '9') vk = cp;
    else if (cp == ' ') vk = VK_SPACE;
    if (cp == '\r' || cp == '\n') {
      KeyPress(VK_RETURN);  // TranslateMessage makes its character
      continue;
    }
    if (cp == '\t') {
      KeyPress(VK_TAB);
      continue;
    }
    if (shift) KeyDown(VK_SHIFT);
    // Unlike KeyDown, this does not dispatch, so key, character and release are all delivered
    // before the single AfterInput below.
    if (vk) DeliverKeyInput(vk, true);
    DeliverCharInput(cp);
    if (vk) DeliverKeyInput(vk, false);
    if (shift) DeliverKeyInput(VK_SHIFT, false);
    AfterInput();
  }
}

COLORREF HeadlessScreen::WindowPixel(HWND topLevel, int x, int y) const {
  int w = 0, h = 0, stride = 0;
  const uint32_t* pixels = GetWindowFrameBuffer(topLevel, &w, &h, &stride);
  if (!pixels || x < 0 || y < 0 || x >= w || y >= h) return static_cast<COLORREF>(CLR_INVALID);
  // The stride counts bytes and a pixel takes four, so stride / 4 is the step between rows in
  // pixels.
  return ColorOf(pixels[static_cast<size_t>(y) * (stride / 4) + x]);
}

COLORREF HeadlessScreen::ClientPixel(HWND hwnd, int x, int y) const {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  RECT r;
  if (!GetWindowRect(root, &r)) return static_cast<COLORREF>(CLR_INVALID);
  // Both positions are on the screen, so their difference is a place in the frame buffer: a point
  // at (130, 90) in a window at (100, 50) reads pixel (30, 40).
  return WindowPixel(root, p.x - r.left, p.y - r.top);
}

std::vector<uint32_t> HeadlessScreen::Compose() const {
  std::vector<uint32_t> out(static_cast<size_t>(width_) * height_, Pixel(GetSysColor(COLOR_BACKGROUND)));
  HWND order[1024];
  // The count is cut to the array's size, so the loop stays inside it whatever number comes back.
  int n = std::min(GetTopLevelWindows(order, 1024), 1024);
  for (int i = 0; i < n; ++i) {
    WindowPresentation p = GetWindowPresentation(order[i]);
    int w = 0, h = 0, stride = 0;
    const uint32_t* pixels = GetWindowFrameBuffer(order[i], &w, &h, &stride);
    if (!p.shown || !pixels) continue;
    // Windows are painted in list order, later ones over earlier ones. Both loops are clipped to
    // the screen, so a window partly off an edge adds just its visible part.
    for (int y = std::max<LONG>(0, p.bounds.top); y < std::min<LONG>(height_, p.bounds.top + h); ++y) {
      for (int x = std::max<LONG>(0, p.bounds.left); x < std::min<LONG>(width_, p.bounds.left + w);
           ++x) {
        uint32_t src = pixels[static_cast<size_t>(y - p.bounds.top) * (stride / 4) + (x - p.bounds.left)];
        uint32_t& dst = out[static_cast<size_t>(y) * width_ + x];
        if (p.alpha == 255) {
          dst = src | 0xFF000000u;
          continue;
        }
        uint32_t mixed = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
          // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 is (25600 + 12700 +
          // 127) / 255 = 150.
          mixed |= ((s * p.alpha + d * (255 - p.alpha) + 127) / 255) << shift;
        }
        dst = mixed;
      }
    }
  }
  return out;
}

bool HeadlessScreen::SaveWindowImage(HWND topLevel, const std::string& path) const {
  int w = 0, h = 0, stride = 0;
  const uint32_t* pixels = GetWindowFrameBuffer(topLevel, &w, &h, &stride);
  // A window without a frame buffer gives false, and no file is written.
  return pixels && WritePngFile(path, pixels, w, h, stride);
}

bool HeadlessScreen::SaveScreenImage(const std::string& path) const {
  std::vector<uint32_t> image = Compose();
  return WritePngFile(path, image.data(), width_, height_, width_ * 4);
}
