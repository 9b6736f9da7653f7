#pragma once
// Private state of the window core, shared by platform/winapi/Window*.cpp, Message.cpp and
// Modules.cpp. Nothing outside those files includes it (the core's tests excepted).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/winapi/ScreenDevice.h"
#include "platform/winapi/WinUser.h"

namespace wincore {

struct WindowClass {
  std::string name;
  WNDCLASSA wc{};
};

struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;  // top includes the caption
  int border = 0;
  int caption = 0;
};

struct Window {
  HWND handle = 0;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = 0;  // child windows only
  HWND owner = 0;   // top-level windows only
  std::vector<HWND> children;  // bottom of the z-order first
  RECT rect;                   // in the parent's client coordinates (screen for top-level)
  Insets insets;               // from the style at the last change of bounds
  RECT normalRect;
  bool maximized = false;
  bool minimized = false;
  std::string text;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = 0;
  // Painting: the invalid part of the client area, in client coordinates.
  bool invalid = false;
  RECT invalidRect;
  bool erase = false;
  bool frameDirty = false;
  // Layered attributes.
  bool layeredSet = false;
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 255;
  DWORD layeredFlags = 0;
  // The picture screens show for the window (taskbar entry, window list), BGRA with alpha.
  std::vector<uint32_t> icon;
  int iconWidth = 0;
  int iconHeight = 0;
  uint32_t iconSerial = 0;
  // Top-level windows: the frame buffer, BGRA, window-sized.
  std::vector<uint32_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  bool destroying = false;
  bool ncDestroyed = false;
};

struct Timer {
  HWND hwnd = 0;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
  uint64_t serial = 0;  // creation order, to break ties
};

struct Drag {
  bool active = false;
  HWND hwnd = 0;
  LRESULT hit = HTNOWHERE;
  POINT start;
  RECT startRect;
};

struct LastClick {
  HWND hwnd = 0;
  UINT message = 0;
  uint64_t time = 0;
  POINT pt;
  bool valid = false;
};

struct Core {
  std::map<std::string, std::unique_ptr<WindowClass>> classes;  // key: lower-case name
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevels;  // bottom of the z-order first
  HWND nextHandle = 0x10000;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uint64_t timerSerial = 0;
  UINT_PTR nextThreadTimerId = 0x7FFF0000;
  HWND focus = 0;
  HWND capture = 0;
  HWND active = 0;
  bool appActive = false;
  BYTE keys[256] = {};
  POINT cursor;
  HCURSOR cursorHandle = IDC_ARROW;
  int cursorShowCount = 0;
  Drag drag;
  LastClick lastClick;
  LONG lastMessageTime = 0;
  DWORD lastMessagePos = 0;
  std::unordered_map<HDC, std::pair<HWND, RECT>> dcs;  // DCs from GetDC/BeginPaint
  ScreenDevice* screen = nullptr;
  int beepCount = 0;
  UINT lastBeep = 0;
};

Core& State();
ScreenDevice& Screen();
uint64_t Now();

Window* Find(HWND hwnd);  // null for 0, unknown and fully destroyed windows
Window* Root(Window* w);  // the top-level window that holds w
bool IsTopLevel(const Window* w);
bool IsVisibleChain(const Window* w);

Insets ComputeInsets(DWORD style, DWORD exStyle, bool topLevel);
// Window and client rectangles in the coordinates of the top-level frame buffer.
RECT WindowFrameRect(const Window* w);
RECT ClientFrameRect(const Window* w);
// The client area in frame coordinates, clipped by every parent's client area.
RECT VisibleClientClip(const Window* w);
RECT VisibleWindowClip(const Window* w);
POINT ScreenOriginOfFrame(const Window* root);
// The top-level window under a screen point, as the screen shows them.
Window* TopLevelAt(POINT screenPoint);
// The caption's close button, in window coordinates; empty without WS_SYSMENU.
RECT CloseButtonRect(const Window* w);

// Calls a window's procedure (null-safe); the window may die inside.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Top-level windows in z-order, bottom first, topmost ones above the others.
std::vector<HWND> ZOrderedTopLevels();
// Pre-order of a top-level window's tree: parents before children, lower siblings first.
void PaintOrder(Window* root, std::vector<Window*>& out);

// Painting.
void InvalidateFrameArea(Window* root, const RECT& frameArea, Window* from, bool erase);
void InvalidateWhole(Window* w);  // client and frame, with its children
void DrawNonClient(Window* w);
void EnsureFrameBuffer(Window* root);
void NotifyPainted(Window* root, const RECT& frameArea);
void NotifyChanged(Window* root);
Window* FindPaintTarget(HWND filter);
void PaintNow(Window* w);  // WM_PAINT now when invalid

// Activation and focus.
void ActivateWindow(HWND hwnd, UINT how);
void ActivateAnotherThan(HWND leaving);
void ChangeFocus(HWND hwnd);
void ForgetWindowInput(HWND hwnd);

// Timers and queue of a dying window.
void DropTimersOf(HWND hwnd);
void DropMessagesOf(HWND hwnd);

// Drag of a caption or sizing border, started by DefWindowProc.
void StartDrag(HWND hwnd, LRESULT hit, POINT screenPoint);

// Rectangles: empty when either side is not positive; an empty intersection is RECT{}.
inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return Empty(r) ? RECT{} : r;
}
inline RECT Offset(RECT r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
inline bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Top-level windows are never larger than this a side, since each owns a frame buffer.
int MaxTopLevelExtent(bool horizontal);

bool SameTextCI(const char* a, const char* b);
std::string LowerAscii(const char* s);

}  // namespace wincore
