// The default window procedure: hit testing on the frame the core draws, text, background,
// closing, activation, and the caption and border drags.

#include <algorithm>
#include <cstring>

#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WindowCore.h"

using namespace wincore;

namespace {

// Screen points become window coordinates, then go through the areas from the inside out: client,
// close button, caption, sizing border. Frame points that none of these claim, such as those
// between the border band and the client area, end as HTBORDER.
LRESULT HitTest(Window* w, POINT screen) {
  RECT wr;
  GetWindowRect(w->handle, &wr);
  if (!Contains(wr, screen)) return HTNOWHERE;
  POINT p{screen.x - wr.left, screen.y - wr.top};  // window coordinates
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  const Insets& in = w->insets;
  RECT client{in.left, in.top, width - in.right, height - in.bottom};
  if (Contains(client, p)) return HTCLIENT;
  int b = in.border;
  RECT inner{b, b, width - b, height - b};
  // The caption strip starts below the top border, so points on that border stay available for
  // sizing. The close button lies within the strip and has to be tested first.
  if (in.caption && Contains(RECT{inner.left, inner.top, inner.right, inner.top + in.caption}, p)) {
    if (Contains(CloseButtonRect(w), p)) return HTCLOSE;
    return HTCAPTION;
  }
  // Without a sizing frame the rest is HTBORDER, a code on which WM_NCLBUTTONDOWN starts no drag.
  if (!(w->style & WS_THICKFRAME)) return HTBORDER;
  // Sizing border: corners reach along each edge as far as a caption is high.
  int corner = std::max(b, GetSystemMetrics(SM_CYCAPTION));
  bool left = p.x < b, right = p.x >= width - b, top = p.y < b, bottom = p.y >= height - b;
  bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
  bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
  // Corners come before plain edges because a corner point also satisfies an edge test. With b = 4
  // and corner = 19, the point (0, 10) is HTTOPLEFT, while (0, 60) in a tall window falls through
  // to HTLEFT.
  if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
  if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
  if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
  if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTBORDER;
}

void EraseBackground(Window* w, HDC dc) {
  HBRUSH brush = w->cls->wc.hbrBackground;
  // A class brush may be a system colour index plus one instead of a real handle: COLOR_WINDOW (5)
  // is stored as 6 and becomes GetSysColorBrush(5).
  if (brush > 0 && brush <= static_cast<HBRUSH>(kSysColorCount)) brush = GetSysColorBrush(static_cast<int>(brush) - 1);
  RECT r;
  GetClientRect(w->handle, &r);
  FillRect(dc, &r, brush);
}

// The class cursor counts only in the client area, with the arrow as its fallback. Caption, close
// button and plain border get the arrow too.
HCURSOR CursorForHit(LRESULT hit, HCURSOR classCursor) {
  switch (hit) {
    case HTCLIENT: return classCursor ? classCursor : IDC_ARROW;
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

}  // namespace

// Many cases answer by sending a further message, so the window's own procedure sees each step.
// Such a call can destroy the window: `w` must be looked up again before it is used afterwards.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCHITTEST:
      // The macros sign-extend each half, which keeps points left of or above the origin negative:
      // 0xFFFB is -5.
      return HitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
      DrawNonClient(w);
      return 0;
    case WM_NCACTIVATE:
      w->frameDirty = true;
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair validates the update region; without it WM_PAINT would be generated again
      // and again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Returning 0 reports that the background was not erased, here for want of a brush or a
      // device context.
      if (!w->cls->wc.hbrBackground || !wParam) return 0;
      EraseBackground(w, static_cast<HDC>(wParam));
      return 1;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text ? text : "";
      // Only a caption displays the text, so other windows need no frame redraw.
      if (w->insets.caption) {
        w->frameDirty = true;
        if (IsTopLevel(w)) NotifyChanged(w);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      // wParam counts the terminator as well. A size of 5 for "Details" copies "Deta" and returns
      // 4; a size of 0 must leave here, or wParam - 1 would wrap round.
      if (!buffer || wParam == 0) return 0;
      size_t n = std::min<size_t>(wParam - 1, w->text.size());
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so 0xF063 still means
      // SC_CLOSE (0xF060).
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      switch (wParam) {
        case HTCLOSE:
          // The close button takes the same route as other close commands: WM_SYSCOMMAND, then
          // WM_CLOSE, then DestroyWindow. A procedure can refuse at either message.
          SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
          return 0;
        case HTCAPTION: case HTLEFT: case HTRIGHT: case HTTOP: case HTBOTTOM:
        case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
          // The default hit test gives border codes only on a sizing frame; a procedure that
          // answers them itself (a borderless window with a resize band) gets the resize too.
          if (IsTopLevel(w))
            StartDrag(hwnd, static_cast<LRESULT>(wParam),
                      POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          return 0;
        default:
          return 0;
      }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        ShowWindow(hwnd, w->maximized ? SW_RESTORE : SW_MAXIMIZE);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOMOVE)) {
        POINT origin{0, 0};
        if (w->parent) {
          // A child's client origin is its rectangle's corner plus the insets: a corner at (8, 8)
          // with insets of 2 gives (10, 10). A top-level window reports screen coordinates.
          origin = POINT{w->rect.left + w->insets.left, w->rect.top + w->insets.top};
        } else {
          ClientToScreen(hwnd, &origin);
        }
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      }
      // A changed frame can alter the client area while the outer size stays the same, so it sends
      // WM_SIZE as well.
      if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)) {
        // The WM_MOVE handler may have destroyed the window.
        if (!(w = Find(hwnd))) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        WPARAM kind = w->maximized ? SIZE_MAXIMIZED : w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED;
        SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(r.right, r.bottom));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) {
        HWND focus = GetFocus();
        // Focus already on the window or one of its children is left alone, so activation does not
        // take it from a control.
        if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SETCURSOR: {
      // The parent is asked first, and TRUE from it ends the matter.
      if (w->parent && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (!(w = Find(hwnd))) return FALSE;
      // The cast to int16_t keeps negative hit codes such as HTERROR negative; they get the arrow.
      SetCursor(CursorForHit(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                             w->cls->wc.hCursor));
      // FALSE lets a child that asked its parent go on and replace the cursor the parent has just
      // set.
      return FALSE;
    }
    case WM_MOUSEWHEEL:
      if (w->parent) return SendMessageA(w->parent, message, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_RBUTTONUP carries client coordinates, WM_CONTEXTMENU screen coordinates.
      ClientToScreen(hwnd, &p);
      SendMessageA(hwnd, WM_CONTEXTMENU, hwnd, MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      if (w->parent) return SendMessageA(w->parent, message, wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
        // The key may arrive at a focused control, but it is the whole top-level window that has
        // to close.
        HWND root = GetAncestor(hwnd, GA_ROOT);
        SendMessageA(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_KEYUP:
      // A position of -1 marks a menu asked for by keyboard, with no mouse point.
      if (wParam == VK_APPS) SendMessageA(hwnd, WM_CONTEXTMENU, hwnd, -1);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return 0;
  }
}
