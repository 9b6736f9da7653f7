// Activation, focus, capture, key state, and the routing of input from the screen.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/winapi/WindowCore.h"

namespace wincore {

// Turns screen events into posted window messages and keeps the active, focused and capturing
// windows, the key table and the current drag in the shared Core. The mouse goes to a running
// drag, then to the capture window, then to whatever a hit test finds; keys, characters and the
// wheel go to the focus window or, without one, the active window. A button press may activate its
// top-level window before it is posted. Activation, focus and capture changes call window
// procedures directly, and these may destroy windows, so handles are looked up again after many
// such calls.
void ForgetWindowInput(HWND hwnd) {
  Core& c = State();
  // The fields are cleared directly rather than through ReleaseCapture or ChangeFocus, so the
  // window gets no messages while it is being forgotten.
  if (c.capture == hwnd) c.capture = 0;
  if (c.focus == hwnd) c.focus = 0;
  if (c.active == hwnd) c.active = 0;
  if (c.drag.hwnd == hwnd) c.drag = Drag{};
  if (c.lastClick.hwnd == hwnd) c.lastClick = LastClick{};
}

void ChangeFocus(HWND hwnd) {
  Core& c = State();
  HWND old = c.focus;
  if (old == hwnd) return;
  // The old window hears of the loss while State().focus still names it. Its handler may destroy
  // the new window, hence the second check of hwnd below.
  if (old && IsWindow(old)) CallProc(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd && !IsWindow(hwnd)) hwnd = 0;
  c.focus = hwnd;
  if (hwnd) CallProc(hwnd, WM_SETFOCUS, old, 0);
}

// Works on the top-level window, so a child handle activates its root. The old window is told
// first, then the new one is recorded, raised and told. A null or unknown handle leaves nothing
// active and clears the focus as well.
void ActivateWindow(HWND hwnd, UINT how) {
  Core& c = State();
  Window* w = Find(hwnd);
  if (w) w = Root(w);
  hwnd = w ? w->handle : 0;
  HWND old = c.active;
  if (old == hwnd) {
    if (w) BringWindowToTop(hwnd);
    return;
  }
  if (old && IsWindow(old)) {
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd));
    if (Window* o = Find(old)) {
      o->frameDirty = true;
      NotifyChanged(o);
    }
  }
  // The deactivation handlers above may have destroyed the window that was to become active.
  if (!hwnd || !IsWindow(hwnd)) {
    c.active = 0;
    if (c.focus) ChangeFocus(0);
    c.appActive = false;
    return;
  }
  c.active = hwnd;
  BringWindowToTop(hwnd);
  // Sent when activation returns after no window was active, not on a switch between two windows.
  if (!c.appActive) {
    c.appActive = true;
    CallProc(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  }
  if (!IsWindow(hwnd)) return;
  CallProc(hwnd, WM_NCACTIVATE, TRUE, 0);
  CallProc(hwnd, WM_ACTIVATE, how, static_cast<LPARAM>(old));
  if (Window* n = Find(hwnd)) {
    n->frameDirty = true;
    NotifyChanged(n);
  }
}

// Prefers a usable owner, then searches the top-level list from its end. If no window qualifies,
// next stays 0 and ActivateWindow clears activation and focus.
void ActivateAnotherThan(HWND leaving) {
  Window* w = Find(leaving);
  HWND next = 0;
  auto usable = [&](Window* x) {
    return x && x->handle != leaving && (x->style & WS_VISIBLE) && !x->minimized &&
           !(x->style & WS_DISABLED) && !(x->exStyle & WS_EX_NOACTIVATE) && !x->destroying;
  };
  if (w && w->owner && usable(Find(w->owner))) next = w->owner;
  if (!next) {
    std::vector<HWND> order = ZOrderedTopLevels();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (usable(Find(*it))) {
        next = *it;
        break;
      }
  }
  ActivateWindow(next, WA_ACTIVE);
}

// Stores the starting point and rectangle, from which MoveDragged computes each later position.
// Maximized windows are not dragged. The drag ends in ReleaseCapture, so capture is taken here.
void StartDrag(HWND hwnd, LRESULT hit, POINT screenPoint) {
  Core& c = State();
  Window* w = Find(hwnd);
  if (!w || w->maximized) return;
  c.drag.active = true;
  c.drag.hwnd = hwnd;
  c.drag.hit = hit;
  c.drag.start = screenPoint;
  GetWindowRect(hwnd, &c.drag.startRect);
  SetCapture(hwnd);
  CallProc(hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

}  // namespace wincore

using namespace wincore;

HWND SetFocus(HWND hwnd) {
  Core& c = State();
  HWND old = c.focus;
  if (!hwnd) {
    ChangeFocus(0);
    return old;
  }
  Window* w = Find(hwnd);
  if (!w) return 0;
  Window* root = Root(w);
  // Activation comes before the focus change because its handlers may move the focus or destroy
  // hwnd; ChangeFocus then has the last word. The returned handle is the focus from before both
  // steps.
  if (root->handle != c.active) ActivateWindow(root->handle, WA_ACTIVE);
  if (!IsWindow(hwnd)) return old;
  ChangeFocus(hwnd);
  return old;
}

HWND GetFocus() { return State().focus; }

HWND SetCapture(HWND hwnd) {
  Core& c = State();
  HWND old = c.capture;
  if (!IsWindow(hwnd) || old == hwnd) return old;
  // Stored before the old holder is told, so a GetCapture call in its handler already sees the new
  // window.
  c.capture = hwnd;
  if (old && IsWindow(old)) CallProc(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  Core& c = State();
  HWND old = c.capture;
  // Capture and drag are reset before any message goes out, so handlers that query or release
  // capture again find it already gone.
  c.capture = 0;
  if (c.drag.active && c.drag.hwnd == old) {
    c.drag = Drag{};
    CallProc(old, WM_EXITSIZEMOVE, 0, 0);
  }
  if (old && IsWindow(old)) CallProc(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return State().capture; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = State().active;
  Window* w = Find(hwnd);
  if (!w) return 0;
  ActivateWindow(hwnd, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return State().active; }
// SetActiveWindow returns the previously active window, which is 0 when there was none, so
// IsWindow decides success in that case.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || IsWindow(hwnd); }
HWND GetForegroundWindow() { return State().active; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = State().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  State().cursor = POINT{x, y};
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

HCURSOR LoadCursorA(HINSTANCE, uintptr_t name) {
  // The resource number itself serves as the handle; numbers outside the range from IDC_ARROW to
  // IDC_HELP give 0.
  return (name >= IDC_ARROW && name <= IDC_HELP) ? static_cast<HCURSOR>(name) : 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Core& c = State();
  HCURSOR old = c.cursorHandle;
  if (cursor != old) {
    c.cursorHandle = cursor;
    Screen().CursorChanged(cursor);
  }
  return old;
}

HCURSOR GetCursor() { return State().cursorHandle; }

int ShowCursor(BOOL show) { return show ? ++State().cursorShowCount : --State().cursorShowCount; }

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (State().keys[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE k = State().keys[vk];
  // Bit 0 is the toggle state and the high bits mean held down, so a held key with its toggle on
  // gives 0xFF81, negative as a SHORT.
  return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

BOOL GetKeyboardState(BYTE* state256) {
  if (!state256) return FALSE;
  std::memcpy(state256, State().keys, 256);
  return TRUE;
}

// --- Input from the screen --------------------------------------------------------------------

namespace {

// Bit 0x80 is "down" and bit 1 the toggle. From 0, a press gives 0x81, a repeat keeps 0x81, the
// release leaves 0x01 and the next press gives 0x80.
void SetKey(int vk, bool down) {
  BYTE& k = State().keys[vk & 0xFF];
  if (down && !(k & 0x80)) k ^= 1;  // toggled on each press
  k = static_cast<BYTE>((k & 1) | (down ? 0x80 : 0));
}

WPARAM MouseKeys() {
  Core& c = State();
  WPARAM k = 0;
  if (c.keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (c.keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (c.keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (c.keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (c.keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

bool IsDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

int ButtonKey(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: return VK_MBUTTON;
    default: return 0;
  }
}

// Works from the starting rectangle and the total movement, not from the last position, so clamped
// steps do not add up to an offset.
void MoveDragged(POINT pt) {
  Core& c = State();
  Drag d = c.drag;
  int dx = pt.x - d.start.x, dy = pt.y - d.start.y;
  RECT r = d.startRect;
  int minW = GetSystemMetrics(SM_CXMINTRACK), minH = GetSystemMetrics(SM_CYMINTRACK);
  switch (d.hit) {
    case HTCAPTION: r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; break;
    default: {
      bool left = d.hit == HTLEFT || d.hit == HTTOPLEFT || d.hit == HTBOTTOMLEFT;
      bool right = d.hit == HTRIGHT || d.hit == HTTOPRIGHT || d.hit == HTBOTTOMRIGHT;
      bool top = d.hit == HTTOP || d.hit == HTTOPLEFT || d.hit == HTTOPRIGHT;
      bool bottom = d.hit == HTBOTTOM || d.hit == HTBOTTOMLEFT || d.hit == HTBOTTOMRIGHT;
      // Only the dragged edge moves and it stops at the minimum size. With left 100, right 300, a
      // minimum of 112 and dx 150, left becomes min(250, 188) = 188.
      if (left) r.left = std::min(r.left + dx, r.right - minW);
      if (right) r.right = std::max(r.right + dx, r.left + minW);
      if (top) r.top = std::min(r.top + dy, r.bottom - minH);
      if (bottom) r.bottom = std::max(r.bottom + dy, r.top + minH);
    }
  }
  SetWindowPos(d.hwnd, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void DeliverMouseInput(UINT message, POINT pt) {
  Core& c = State();
  c.cursor = pt;
  // Updated before MouseKeys is read, so a press carries its own button flag and a release does
  // not. Moves map to key 0 and are skipped.
  if (int vk = ButtonKey(message)) SetKey(vk, IsDown(message));
  if (c.drag.active) {
    if (message == WM_MOUSEMOVE) {
      MoveDragged(pt);
    } else if (message == WM_LBUTTONUP) {
      ReleaseCapture();
    }
    return;
  }
  // A capture window that is gone, or whose top-level window is disabled, loses the capture, and
  // the event goes on to the hit test below.
  if (c.capture) {
    Window* root = Root(Find(c.capture));
    if (!root || (root->style & WS_DISABLED)) ReleaseCapture();
  }
  HWND target = c.capture;
  // With capture the hit stays HTCLIENT: no WM_NCHITTEST or WM_SETCURSOR is sent, and the point is
  // posted in client coordinates even when it lies outside the window.
  LRESULT hit = HTCLIENT;
  if (!target) {
    Window* top = TopLevelAt(pt);
    if (!top) return;
    // A disabled window (behind a modal one) takes no input, and nothing behind it does.
    if (top->style & WS_DISABLED) return;
    target = WindowFromPoint(pt);
    hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    // A transparent window passes the hit to its parent; if there is no parent left, the event is
    // dropped.
    while (hit == HTTRANSPARENT) {
      Window* w = Find(target);
      if (!w || !w->parent) return;
      target = w->parent;
      hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
    if (!IsWindow(target)) return;
    SendMessageA(target, WM_SETCURSOR, target, MAKELPARAM(static_cast<int>(hit), message));
    if (!IsWindow(target)) return;
  }
  Window* w = Find(target);
  if (!w) return;
  if (IsDown(message)) {
    Window* root = Root(w);
    if (root->handle != c.active && !(root->exStyle & WS_EX_NOACTIVATE))
      ActivateWindow(root->handle, WA_CLICKACTIVE);
    if (!IsWindow(target)) return;
  }
  UINT msg = message;
  if (IsDown(message)) {
    LastClick& last = c.lastClick;
    uint64_t now = Now();
    // Both clicks must hit the same window with the same button, at most 500 ms apart, and within
    // half the metric on either side of the first point.
    bool doubled = last.valid && last.hwnd == target && last.message == message &&
                   now - last.time <= GetDoubleClickTime() &&
                   std::abs(pt.x - last.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(pt.y - last.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
                   // The frame always knows double clicks; the client area by its class.
                   (hit != HTCLIENT || (Find(target)->cls->wc.style & CS_DBLCLKS));
    if (doubled) {
      msg = message + 2;  // ...BUTTONDBLCLK follows ...BUTTONUP
      // Forgetting the pair makes a third quick click a single one that starts a new pair.
      last = LastClick{};
    } else {
      last = LastClick{target, message, now, pt, true};
    }
  }
  if (hit == HTCLIENT) {
    POINT cp = pt;
    ScreenToClient(target, &cp);
    PostMessageA(target, msg, MouseKeys(), MAKELPARAM(cp.x, cp.y));
  } else {
    // Non-client messages lie a fixed distance below the client ones: WM_LBUTTONDOWN 0x201 becomes
    // WM_NCLBUTTONDOWN 0xA1. They carry the hit code and screen coordinates instead of key flags
    // and client coordinates.
    PostMessageA(target, msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE), static_cast<WPARAM>(hit),
                 MAKELPARAM(pt.x, pt.y));
  }
}

void DeliverMouseWheel(POINT pt, int delta) {
  Core& c = State();
  c.cursor = pt;
  HWND target = c.focus ? c.focus : c.active;
  if (!target) return;
  if (Window* root = Root(Find(target)); root && (root->style & WS_DISABLED)) return;
  // The cast to 16 bits keeps the sign bits of a negative delta out of the rest of the value: -120
  // becomes 0xFF88 in the high word, above the key flags.
  WPARAM w = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | MouseKeys();
  PostMessageA(target, WM_MOUSEWHEEL, w, MAKELPARAM(pt.x, pt.y));
}

void DeliverKeyInput(UINT vk, bool down, bool repeat) {
  Core& c = State();
  vk &= 0xFF;
  // Must be read before SetKey overwrites it, as bit 30 of lParam reports the earlier state.
  bool wasDown = c.keys[vk] & 0x80;
  SetKey(static_cast<int>(vk), down);
  // The generic key is down while either side is. With both Shift keys held, releasing the left
  // one leaves VK_SHIFT down. This needs the sided code, so vk is folded to the generic one only
  // later.
  auto both = [&](int generic, int l, int r) {
    if (static_cast<int>(vk) == l || static_cast<int>(vk) == r) {
      bool any = (c.keys[l] & 0x80) || (c.keys[r] & 0x80);
      SetKey(generic, any);
    }
  };
  both(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  both(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  both(VK_MENU, VK_LMENU, VK_RMENU);
  HWND target = c.focus ? c.focus : c.active;
  if (!target) return;
  Window* root = Root(Find(target));
  if (!root || (root->style & WS_DISABLED)) return;
  bool alt = c.keys[VK_MENU] & 0x80;
  bool ctrl = c.keys[VK_CONTROL] & 0x80;
  // Alt with Ctrl counts as ordinary input. The Alt keys are listed by themselves because alt is
  // already false when the last one is released.
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU) || vk == VK_LMENU ||
             vk == VK_RMENU;
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1;
  if (alt) lp |= 1 << 29;
  // A release always reports the key as previously down. Releasing a letter while Alt is held
  // gives 0xE0000001 in the low 32 bits.
  if (down ? (repeat || wasDown) : true) lp |= 1 << 30;
  if (!down) lp |= static_cast<LPARAM>(1u << 31);
  PostMessageA(target, msg, vk, lp);
}

void DeliverCharInput(uint32_t codePoint) {
  Core& c = State();
  HWND target = c.focus ? c.focus : c.active;
  if (!target) return;
  Window* root = Root(Find(target));
  if (!root || (root->style & WS_DISABLED)) return;
  bool alt = (c.keys[VK_MENU] & 0x80) && !(c.keys[VK_CONTROL] & 0x80);
  // The code point is posted whole in wParam, with a repeat count of 1.
  PostMessageA(target, alt ? WM_SYSCHAR : WM_CHAR, codePoint, 1);
}

void ReleaseAllInput() {
  Core& c = State();
  // Keeps the toggle bits and drops the down bits; no key-up messages are posted.
  for (BYTE& k : c.keys) k &= 1;
  if (c.drag.active) ReleaseCapture();
}
