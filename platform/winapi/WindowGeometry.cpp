// The frame a style gives, window positions and sizes, showing and hiding, z-order, hit
// testing from a point, system metrics and colours.

#include <algorithm>

#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WindowCore.h"

namespace wincore {

namespace {

// ComputeInsets and GetSystemMetrics both read these four sizes, so a program that works out its
// own frame from the metrics gets the same numbers as the window core draws with. Change them
// here, not in one of the two.
constexpr int kCaptionHeight = 19;
constexpr int kSmallCaptionHeight = 15;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;

}  // namespace

// Turns style bits into frame thickness on each side. The caption counts in top only. A WS_CAPTION
// window without WS_THICKFRAME gets border 3 and top 3 + 19 = 22; with WS_THICKFRAME it gets
// border 4 and top 23, and WS_EX_CLIENTEDGE then raises these to 6 and 25.
Insets ComputeInsets(DWORD style, DWORD exStyle, bool topLevel) {
  Insets in;
  int border = 0;
  // The thickest frame wins, so the order of these tests matters: WS_CAPTION contains WS_BORDER
  // and would otherwise end up with a border of 1. DS_MODALFRAME counts for top-level windows
  // only, because the low style bits of a child mean something else for each control class.
  if (style & WS_THICKFRAME) {
    border = kSizingFrame;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME) ||
             (topLevel && (style & DS_MODALFRAME))) {
    border = kDialogFrame;
  } else if (style & WS_BORDER) {
    border = 1;
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    border += 2;
  } else if (exStyle & WS_EX_STATICEDGE) {
    border += 1;
  }
  in.border = border;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask is compared. A
  // plain non-zero test would give a caption to a window that has only WS_BORDER.
  if ((style & WS_CAPTION) == WS_CAPTION)
    in.caption = (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaptionHeight : kCaptionHeight;
  in.left = in.right = in.bottom = border;
  in.top = border + in.caption;
  return in;
}

namespace {

// Offset of a window's top-left corner inside its top-level frame buffer.
POINT FrameOffset(const Window* w) {
  POINT p{0, 0};
  // Stops at the window without a parent and leaves its rect out, since that one holds a screen
  // position and the frame buffer starts at the window's own corner. A top-level window therefore
  // yields (0, 0).
  while (w && w->parent) {
    const Window* parent = Find(w->parent);
    if (!parent) break;
    // A child's rect is relative to the parent's client area, so the parent's insets are added to
    // reach its window corner. A child at (10, 20) in a top-level window with insets left 4 and
    // top 23 lands at (14, 43).
    p.x += w->rect.left + parent->insets.left;
    p.y += w->rect.top + parent->insets.top;
    w = parent;
  }
  return p;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

RECT WindowFrameRect(const Window* w) {
  POINT p = FrameOffset(w);
  return RECT{p.x, p.y, p.x + Width(w->rect), p.y + Height(w->rect)};
}

RECT ClientFrameRect(const Window* w) {
  RECT r = WindowFrameRect(w);
  RECT c{r.left + w->insets.left, r.top + w->insets.top, r.right - w->insets.right,
         r.bottom - w->insets.bottom};
  // A window smaller than its own frame gets an empty client area, not an inverted one. At width 5
  // with insets of 4 on both sides, left is 4 and right is 1, so right is pulled up to 4.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

RECT VisibleClientClip(const Window* w) {
  RECT clip = ClientFrameRect(w);
  // Walks up to the top-level window and narrows the clip at each step. Once an intersection is
  // empty it becomes RECT{} and stays empty through the remaining steps.
  for (const Window* p = w->parent ? Find(w->parent) : nullptr; p;
       p = p->parent ? Find(p->parent) : nullptr)
    clip = Intersect(clip, ClientFrameRect(p));
  return clip;
}

RECT VisibleWindowClip(const Window* w) {
  // Begins with the full window, frame included, but still cuts by the client area of each
  // ancestor, because a child may not paint over its parent's frame.
  RECT clip = WindowFrameRect(w);
  for (const Window* p = w->parent ? Find(w->parent) : nullptr; p;
       p = p->parent ? Find(p->parent) : nullptr)
    clip = Intersect(clip, ClientFrameRect(p));
  return clip;
}

POINT ScreenOriginOfFrame(const Window* root) { return POINT{root->rect.left, root->rect.top}; }

}  // namespace wincore

using namespace wincore;

// --- Positions -----------------------------------------------------------------------------

namespace {

// Moves w within its own sibling list, or among the top-level windows. The parent must still be
// found here, since its list is used directly. Topmost state is kept as a style bit only; the list
// is not split, and ZOrderedTopLevels puts topmost windows above the others.
void PlaceInZOrder(Window* w, HWND insertAfter) {
  Core& c = State();
  std::vector<HWND>& list = w->parent ? Find(w->parent)->children : c.topLevels;
  HWND h = w->handle;
  if (insertAfter == HWND_TOPMOST) {
    w->exStyle |= WS_EX_TOPMOST;
    insertAfter = HWND_TOP;
  } else if (insertAfter == HWND_NOTOPMOST) {
    w->exStyle &= ~WS_EX_TOPMOST;
    insertAfter = HWND_TOP;
  }
  // The handle comes out first so that it can't appear twice and the position found below is valid
  // for the shortened list.
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
  if (insertAfter == HWND_TOP) {
    list.push_back(h);
  } else if (insertAfter == HWND_BOTTOM) {
    list.insert(list.begin(), h);
  } else {
    // The list runs from bottom to top, so inserting before insertAfter places w right under it:
    // with [A, B, C], putting C after B gives [A, C, B]. An insertAfter that isn't in the list, or
    // is w itself, puts w on top.
    auto it = std::find(list.begin(), list.end(), insertAfter);
    list.insert(it == list.end() ? list.end() : it, h);  // just below insertAfter
  }
}

// Takes pos by value, so whatever the procedure writes through the pointer stays in this copy and
// doesn't reach SetWindowPos.
void SendPosChanged(HWND hwnd, WINDOWPOS pos) {
  CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

}  // namespace

// Shared path for changes of position, size, z-order and frame; ShowWindow, MoveWindow and
// BringWindowToTop come through here. The order is: ask the window, apply, tell it what happened,
// then show or activate. Window procedures run in between and may destroy the window, so w is
// looked up again after such calls. Destruction before the change returns FALSE, after it TRUE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = Width(w->rect);
    pos.cy = Height(w->rect);
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = Find(hwnd))) return FALSE;
  }
  // The procedure may have edited pos during WM_WINDOWPOSCHANGING, so flags, position, size and
  // z-order are taken from pos from here on.
  flags = pos.flags;
  bool topLevel = IsTopLevel(w);
  int newW = std::max(pos.cx, 0), newH = std::max(pos.cy, 0);
  if (topLevel) {
    newW = std::min(newW, MaxTopLevelExtent(true));
    newH = std::min(newH, MaxTopLevelExtent(false));
  }
  RECT old = w->rect;
  RECT now{pos.x, pos.y, pos.x + newW, pos.y + newH};
  bool moved = now.left != old.left || now.top != old.top;
  bool sized = Width(now) != Width(old) || Height(now) != Height(old);
  bool frame = (flags & SWP_FRAMECHANGED) != 0;
  bool visible = IsVisibleChain(w);

  if (!(flags & SWP_NOZORDER)) PlaceInZOrder(w, pos.hwndInsertAfter);
  if (moved || sized || frame) {
    // The area a child leaves belongs to its parent, and the old rect is already in the parent's
    // client coordinates. It has to be invalidated from the saved copy, as w->rect is overwritten
    // next.
    if (!topLevel && visible) InvalidateRect(w->parent, &old, TRUE);
    w->rect = now;
    w->insets = ComputeInsets(w->style, w->exStyle, topLevel);
    // normalRect follows the window only while it is neither maximized nor minimized. ShowWindow
    // relies on this: it sets maximized before resizing, so the size to restore survives.
    if (!w->maximized && !w->minimized) w->normalRect = now;
    if (topLevel && (sized || frame)) EnsureFrameBuffer(w);
    // A top-level window that only moves keeps its pixels, since frame coordinates don't depend on
    // the screen position. A moved child lands on other pixels of the shared frame buffer and must
    // be painted again.
    if (sized || frame || !topLevel) InvalidateWhole(w);
  } else if (!(flags & SWP_NOZORDER) && !topLevel && visible) {
    // Siblings share one frame buffer, so a new order among them exposes pixels that were covered.
    // Top-level windows each own a buffer and need no repaint for this.
    InvalidateWhole(w);
  }
  // The message reports what really changed, not what was asked: a call that names the current
  // position is reported with SWP_NOMOVE, and the size given is the one after clamping.
  if (!moved) pos.flags |= SWP_NOMOVE;
  if (!sized) pos.flags |= SWP_NOSIZE;
  pos.x = now.left;
  pos.y = now.top;
  pos.cx = newW;
  pos.cy = newH;
  SendPosChanged(hwnd, pos);
  if (!(w = Find(hwnd))) return TRUE;
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // Without SWP_NOACTIVATE a shown top-level window is activated, as Windows does.
  if ((w = Find(hwnd)) && topLevel && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) &&
      (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE))
    ActivateWindow(hwnd, WA_ACTIVE);
  if ((w = Find(hwnd)) && topLevel) NotifyChanged(w);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, 0, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  // Frame coordinates plus the root's screen corner work for children and top-level windows alike.
  // With the root at (100, 50), a child at (14, 43) in the frame gives (114, 93).
  Window* root = Root(w);
  POINT o = ScreenOriginOfFrame(root);
  *rect = Offset(WindowFrameRect(w), o.x, o.y);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = ClientFrameRect(w);
  *rect = RECT{0, 0, Width(c), Height(c)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ClientFrameRect(w);
  POINT o = ScreenOriginOfFrame(Root(w));
  point->x += c.left + o.x;
  point->y += c.top + o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  RECT c = ClientFrameRect(w);
  POINT o = ScreenOriginOfFrame(Root(w));
  point->x -= c.left + o.x;
  point->y -= c.top + o.y;
  return TRUE;
}

// Shifts points by the distance between two client origins; a handle of 0 stands for the screen.
// With origins at (100, 50) and (30, 80) the shift is (70, -30), so (5, 5) becomes (75, -25). A
// return of 0 can mean failure or simply no shift.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && !ClientToScreen(from, &a)) return 0;
  if (to && !ClientToScreen(to, &b)) return 0;
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Packs the shift as two 16-bit halves, dx low and dy high. The casts to uint16_t keep a
  // negative dx from spilling into the upper half: (70, -30) gives 0xFFE20046.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(dx)) |
                          (static_cast<uint32_t>(static_cast<uint16_t>(dy)) << 16));
}

namespace {

// Deepest visible, enabled child of w under a point in frame coordinates.
Window* DeepestChildAt(Window* w, POINT framePoint) {
  // A point on the frame belongs to w itself, even if a child's rect extends under it.
  if (!Contains(ClientFrameRect(w), framePoint)) return w;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* child = Find(*it);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    if (!Contains(WindowFrameRect(child), framePoint)) continue;
    // A disabled child ends the search and the point goes to its parent, not to a sibling
    // underneath. A WS_EX_TRANSPARENT child is passed over instead, so lower siblings get their
    // turn. The disabled test comes first and wins when both apply.
    if (child->style & WS_DISABLED) return w;
    if (child->exStyle & WS_EX_TRANSPARENT) continue;
    return DeepestChildAt(child, framePoint);
  }
  return w;
}

}  // namespace

namespace wincore {

Window* TopLevelAt(POINT screenPoint) {
  std::vector<HWND> order = ZOrderedTopLevels();
  // The order is bottom first, so it is read backwards to meet the window in front before those it
  // covers.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || !GetWindowPresentation(w->handle).shown) continue;
    if (Contains(w->rect, screenPoint)) return w;
  }
  return nullptr;
}

}  // namespace wincore

HWND WindowFromPoint(POINT point) {
  Window* top = TopLevelAt(point);
  if (!top) return 0;
  POINT fp{point.x - top->rect.left, point.y - top->rect.top};
  return DeepestChildAt(top, fp)->handle;
}

// Looks at direct children only and, unlike WindowFromPoint, also returns hidden, disabled and
// transparent ones. A point outside the parent's window gives 0; one that hits no child gives the
// parent.
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  Window* p = Find(parent);
  if (!p) return 0;
  RECT c = ClientFrameRect(p);
  POINT fp{clientPoint.x + c.left, clientPoint.y + c.top};
  if (!Contains(WindowFrameRect(p), fp)) return 0;
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* child = Find(*it);
    if (child && Contains(WindowFrameRect(child), fp)) return child->handle;
  }
  return parent;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  // The rect goes in as a client area and comes out as the window around it. For a WS_CAPTION
  // window without a sizing border, (0, 0, 200, 100) becomes (-3, -22, 203, 103). The menu
  // argument has no effect, as the insets hold no menu height.
  Insets in = ComputeInsets(style, exStyle, !(style & WS_CHILD));
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

// --- Showing -------------------------------------------------------------------------------

namespace {

RECT WorkArea() {
  RECT r;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

void SetVisible(Window* w, bool visible) {
  HWND hwnd = w->handle;
  bool was = (w->style & WS_VISIBLE) != 0;
  if (was == visible) return;
  // Sent before WS_VISIBLE changes, so the procedure still sees the old state. No message goes out
  // when the visibility is already as wanted.
  CallProc(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  if (!(w = Find(hwnd))) return;
  Core& c = State();
  if (visible) {
    w->style |= WS_VISIBLE;
    InvalidateWhole(w);
  } else {
    if (!IsTopLevel(w)) {
      // The rect is copied and the style bit cleared before the parent is invalidated, so the
      // child already counts as hidden when its area is handed back for painting.
      RECT r = w->rect;
      w->style &= ~WS_VISIBLE;
      InvalidateRect(w->parent, &r, TRUE);
    } else {
      w->style &= ~WS_VISIBLE;
    }
    // A hidden window must not go on receiving the mouse, and neither may a descendant that went
    // out of sight with it.
    if (c.capture && (c.capture == hwnd || IsChild(hwnd, c.capture))) ReleaseCapture();
    if (IsTopLevel(w) && c.active == hwnd) ActivateAnotherThan(hwnd);
  }
  if ((w = Find(hwnd)) && IsTopLevel(w)) NotifyChanged(w);
}

}  // namespace

// Returns whether the window was visible before the call, not whether the command worked. Commands
// that resize first update the state flags and bounds, then fall through to the common part, which
// makes the window visible and activates it last.
BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool topLevel = IsTopLevel(w);
  bool activate = false;
  switch (command) {
    case SW_HIDE:
      SetVisible(w, false);
      return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimizing leaves rect and the maximized flag alone, so nothing has to be saved. The
      // window keeps WS_VISIBLE, or gains it below, and gives up activation if it had it.
      if (!w->minimized) {
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        if (!(w = Find(hwnd))) return wasVisible;
      }
      SetVisible(w, true);
      if ((w = Find(hwnd)) && topLevel && State().active == hwnd) ActivateAnotherThan(hwnd);
      if ((w = Find(hwnd)) && topLevel) NotifyChanged(w);
      return wasVisible;
    case SW_MAXIMIZE: {
      if (w->minimized) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
      }
      if (!w->maximized) {
        // Must be saved before SetWindowPos replaces rect. A window that is already maximized
        // skips this block, otherwise the maximized bounds would overwrite the ones to restore.
        w->normalRect = w->rect;
        w->maximized = true;
        w->style |= WS_MAXIMIZE;
        RECT area = WorkArea();
        // A child fills its parent's client area, which starts at (0, 0) and so matches the
        // coordinates of its rect.
        if (!topLevel) GetClientRect(w->parent, &area);
        SetWindowPos(hwnd, 0, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (!(w = Find(hwnd))) return wasVisible;
      }
      activate = true;
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // Undoes one state per call: a window minimized while maximized comes back maximized, and a
      // second restore returns it to normalRect.
      if (w->minimized) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        InvalidateWhole(w);
      } else if (w->maximized) {
        w->maximized = false;
        w->style &= ~WS_MAXIMIZE;
        RECT n = w->normalRect;
        SetWindowPos(hwnd, 0, n.left, n.top, n.right - n.left, n.bottom - n.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (!(w = Find(hwnd))) return wasVisible;
      }
      activate = true;
      break;
    case SW_SHOW:
      activate = true;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      break;
    default:
      return wasVisible;
  }
  SetVisible(w, true);
  if (!(w = Find(hwnd))) return wasVisible;
  if (topLevel) {
    // Windows that are disabled or marked WS_EX_NOACTIVATE are shown without taking activation,
    // even for SW_SHOW.
    if (activate && !(w->exStyle & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED)) {
      ActivateWindow(hwnd, WA_ACTIVE);
    } else if ((w = Find(hwnd))) {
      NotifyChanged(w);
    }
  }
  return wasVisible;
}

// --- Metrics and colours -------------------------------------------------------------------

int GetSystemMetrics(int index) {
  SIZE s = Screen().ScreenSize();
  switch (index) {
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: return s.cx;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return s.cy;
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CYSMCAPTION: return kSmallCaptionHeight;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME: case SM_CYFRAME: return kSizingFrame;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    // Only these depend on the taskbar, so only they look it up.
    case SM_CXFULLSCREEN: return Width(WorkArea());
    // Height left for the client area under a caption: a work area 768 high gives 768 - 19 = 749.
    case SM_CYFULLSCREEN: return Height(WorkArea()) - kCaptionHeight;
    // A sizing frame on both sides is added to the work area, so a width of 1024 gives 1024 + 2 *
    // 4 = 1032.
    case SM_CXMAXIMIZED: return Width(WorkArea()) + 2 * kSizingFrame;
    case SM_CYMAXIMIZED: return Height(WorkArea()) + 2 * kSizingFrame;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_MOUSEPRESENT: case SM_CMONITORS: return 1;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || !pvParam) return FALSE;
  SIZE s = Screen().ScreenSize();
  RECT work{0, 0, s.cx, s.cy};
  // The work area leaves out a visible taskbar along an edge of the screen.
  if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr); tray && IsWindowVisible(tray)) {
    RECT t;
    GetWindowRect(tray, &t);
    // A bar along the bottom also touches the left edge, so full width is checked first to tell it
    // from a vertical one. On a 1024 by 768 screen a bar at (0, 738, 1024, 768) is wide and
    // reaches the bottom, so the work area ends at 738.
    bool wide = t.right - t.left >= s.cx;
    if (wide && t.top <= 0) work.top = std::max(work.top, t.bottom);
    else if (wide && t.bottom >= s.cy) work.bottom = std::min(work.bottom, t.top);
    else if (t.left <= 0) work.left = std::max(work.left, t.right);
    else if (t.right >= s.cx) work.right = std::min(work.right, t.left);
  }
  *static_cast<RECT*>(pvParam) = work;
  return TRUE;
}

namespace {

// GetSysColor and GetSysColorBrush index this table directly with the COLOR_ constants, so the
// order of the entries is fixed and the unused slot has to stay.
constexpr COLORREF kClassicColors[kSysColorCount] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // (unused)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

}  // namespace

COLORREF GetSysColor(int index) {
  // An index out of range gives 0, which is also plain black, so callers can't tell the two apart.
  if (index < 0 || index >= kSysColorCount) return 0;
  return kClassicColors[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  // Brushes are made on first use and the same handle is given to each later caller of that index.
  static HBRUSH brushes[kSysColorCount] = {};
  // GetObjectType returns 0 for a handle that is no longer a GDI object. A brush that some caller
  // deleted is therefore made anew, and the dead handle isn't handed out again.
  if (!brushes[index] || !GetObjectType(brushes[index]))
    brushes[index] = CreateSolidBrush(kClassicColors[index]);
  return brushes[index];
}
