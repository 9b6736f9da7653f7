// Frame buffers, invalid areas, device contexts over them, and the frame the core draws.

#include <algorithm>

#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WindowCore.h"

namespace wincore {

namespace {

// Paints windows into one 32-bit pixel buffer per top-level window, shared with its children, and
// tells the screen which parts changed. Invalidation records a bounding rectangle in client
// coordinates on the affected windows and marks their frames dirty; FindPaintTarget picks such a
// window and PaintNow sends it WM_PAINT. BeginPaint takes over the recorded area, has a dirty
// frame drawn and returns a clipped DC, whose release reports the area to the screen. Clips are in
// coordinates of the shared buffer, so the code shifts by the corner of ClientFrameRect to
// convert.
RECT Union(const RECT& a, const RECT& b) {
  // An empty rectangle must not stretch the result: RECT{} joined with {10,10,20,20} gives
  // {10,10,20,20}, not {0,0,20,20}.
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// COLORREF keeps red in the low byte while the buffer wants it above green and blue, with opaque
// alpha: 0x00563412 becomes 0xFF123456.
uint32_t Pixel(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
         GetBValue(c);
}

// Keeps one bounding rectangle, so {0,0,10,10} and {50,50,60,60} become {0,0,60,60}. The old
// rectangle counts only while invalid is set, and a requested erase stays requested until painting
// or validation clears it.
void AddInvalid(Window* w, const RECT& clientArea, bool erase) {
  if (Empty(clientArea)) return;
  w->invalidRect = w->invalid ? Union(w->invalidRect, clientArea) : clientArea;
  w->invalid = true;
  if (erase) w->erase = true;
}

}  // namespace

// Sizes are at least 1 by 1, so the buffer is never empty afterwards. A change of size discards
// the old pixels, and pointers taken from frame.data() before it may no longer be valid.
void EnsureFrameBuffer(Window* root) {
  int w = std::max<int>(1, root->rect.right - root->rect.left);
  int h = std::max<int>(1, root->rect.bottom - root->rect.top);
  if (w == root->frameWidth && h == root->frameHeight && !root->frame.empty()) return;
  root->frameWidth = w;
  root->frameHeight = h;
  root->frame.assign(static_cast<size_t>(w) * static_cast<size_t>(h), Pixel(GetSysColor(COLOR_BTNFACE)));
  root->frame.shrink_to_fit();
}

// Takes an area in buffer coordinates and spreads it over from and the windows after it in paint
// order, since they share the same pixels. Windows before from are left alone.
void InvalidateFrameArea(Window* root, const RECT& frameArea, Window* from, bool erase) {
  if (Empty(frameArea)) return;
  std::vector<Window*> order;
  PaintOrder(root, order);
  bool reached = false;
  for (Window* w : order) {
    if (w == from) reached = true;
    if (!reached || !IsVisibleChain(w)) continue;
    RECT clip = VisibleWindowClip(w);
    RECT hit = Intersect(clip, frameArea);
    if (Empty(hit)) continue;
    RECT client = Intersect(hit, VisibleClientClip(w));
    RECT c = ClientFrameRect(w);
    // The caller's erase choice holds for from itself; later windows are always erased, because
    // their background may be painted over.
    AddInvalid(w, Offset(client, -c.left, -c.top), w == from ? erase : true);
    // Part of the frame lies in the area: the frame must be drawn again.
    if (w->insets.top || w->insets.left || w->insets.right || w->insets.bottom) {
      if (client.left != hit.left || client.top != hit.top || client.right != hit.right ||
          client.bottom != hit.bottom)
        w->frameDirty = true;
    }
  }
}

void InvalidateWhole(Window* w) {
  Window* root = Root(w);
  if (!root) return;
  w->frameDirty = true;
  // Going through the shared area also marks the windows that are painted after this one.
  InvalidateFrameArea(root, VisibleWindowClip(w), w, true);
  // Hidden windows keep the need to paint for when they show.
  if (!IsVisibleChain(w)) {
    RECT c = ClientFrameRect(w);
    AddInvalid(w, RECT{0, 0, c.right - c.left, c.bottom - c.top}, true);
  }
}

void NotifyPainted(Window* root, const RECT& frameArea) {
  if (Empty(frameArea)) return;
  Screen().WindowPainted(root->handle, frameArea);
}

void NotifyChanged(Window* root) { Screen().WindowChanged(root->handle); }

// Non-client drawing ---------------------------------------------------------------------------

namespace {

void FillFrame(Window* root, RECT r, COLORREF color) {
  // Clipping to the buffer first keeps the row writes below inside it. Rows are counted in pixels
  // here, not in bytes.
  r = Intersect(r, RECT{0, 0, root->frameWidth, root->frameHeight});
  uint32_t p = Pixel(color);
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = root->frame.data() + static_cast<size_t>(y) * root->frameWidth;
    std::fill(row + r.left, row + r.right, p);
  }
}

// A positive d shrinks the rectangle: {0,0,100,50} with 1 gives {1,1,99,49}.
RECT Inflate(RECT r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

HFONT CaptionFont() {
  static HFONT font = 0;
  // The font is kept between calls and made anew if the handle no longer names a GDI object.
  if (!font || !GetObjectType(font)) {
    LOGFONTA lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    std::string face = "Tahoma";
    // The zeroed structure supplies the terminator after the copied name.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font = CreateFontIndirectA(&lf);
  }
  return font;
}

}  // namespace

// The result is relative to the window's outer corner, and empty without a caption or WS_SYSMENU.
// Width 200, border 3 and caption 19 give size 15 and {178,5,195,20}.
RECT CloseButtonRect(const Window* w) {
  if (!w->insets.caption || !(w->style & WS_SYSMENU)) return RECT{};
  int width = w->rect.right - w->rect.left;
  int size = w->insets.caption - 4;
  int right = width - w->insets.border - 2;
  int top = w->insets.border + 2;
  return RECT{right - size - 2, top, right, top + size};
}

// Draws from the outside in: r starts as the outer rectangle and shrinks past each ring and the
// caption. It needs an existing buffer; without one it returns with frameDirty still set.
void DrawNonClient(Window* w) {
  Window* root = Root(w);
  if (!root || root->frame.empty()) return;
  // Cleared before the insets are checked, so a window without a frame does not stay dirty and get
  // picked for painting again and again.
  w->frameDirty = false;
  const Insets& in = w->insets;
  if (!in.left && !in.top && !in.right && !in.bottom) return;
  RECT outer = WindowFrameRect(w);
  RECT clip = VisibleWindowClip(w);
  bool topLevel = IsTopLevel(w);
  // Keep the client area: draw only the frame band, clipped by the parents.
  auto fill = [&](RECT r, COLORREF c) { FillFrame(root, Intersect(r, clip), c); };
  // Draws a ring one pixel wide, with a on the top and left and b on the bottom and right. The b
  // sides come last and so own the top right and bottom left corners.
  auto edge = [&](RECT r, COLORREF a, COLORREF b) {
    if (Empty(Intersect(r, clip))) return;
    RECT t{r.left, r.top, r.right, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom};
    RECT bo{r.left, r.bottom - 1, r.right, r.bottom}, ri{r.right - 1, r.top, r.right, r.bottom};
    fill(t, a);
    fill(l, a);
    fill(bo, b);
    fill(ri, b);
  };
  RECT r = outer;
  int frameWidth = in.border;
  bool clientEdge = (w->exStyle & WS_EX_CLIENTEDGE) != 0;
  bool staticEdge = !clientEdge && (w->exStyle & WS_EX_STATICEDGE);
  // The border includes the inner edge, which is drawn after the caption. A border of 5 with a
  // client edge leaves 3: two shaded rings and one plain ring from the loop.
  int outerWidth = frameWidth - (clientEdge ? 2 : staticEdge ? 1 : 0);
  if (outerWidth == 1) {
    edge(r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
    r = Inflate(r, 1);
  } else if (outerWidth >= 2) {
    edge(r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    r = Inflate(r, 1);
    edge(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    r = Inflate(r, 1);
    for (int i = 2; i < outerWidth; ++i) {
      edge(r, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
      r = Inflate(r, 1);
    }
  }
  if (in.caption) {
    // Only a top-level window can show the active colours; a child with a caption is drawn as
    // inactive.
    bool active = topLevel ? State().active == w->handle : false;
    // The last caption row is a separator in the face colour: a caption of 19 has 18 coloured rows
    // and 1 plain one.
    RECT bar{r.left, r.top, r.right, r.top + in.caption - 1};
    fill(bar, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    fill(RECT{r.left, bar.bottom, r.right, bar.bottom + 1}, GetSysColor(COLOR_BTNFACE));
    RECT close = CloseButtonRect(w);
    RECT textArea{bar.left + 4, bar.top, bar.right - 4, bar.bottom};
    if (!Empty(close)) {
      RECT cb = Offset(close, outer.left, outer.top);
      fill(cb, GetSysColor(COLOR_BTNFACE));
      edge(cb, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
      // The cross, two diagonals in the middle of the button.
      int size = std::min(cb.right - cb.left, cb.bottom - cb.top) - 8;
      int x0 = cb.left + (cb.right - cb.left - size) / 2, y0 = cb.top + (cb.bottom - cb.top - size) / 2;
      // Each row gets two pieces 2 pixels wide, one moving right and one moving left. A button too
      // small for a positive size gets no cross.
      for (int i = 0; i < size; ++i) {
        fill(RECT{x0 + i, y0 + i, x0 + i + 2, y0 + i + 1}, GetSysColor(COLOR_BTNTEXT));
        fill(RECT{x0 + size - 2 - i, y0 + i, x0 + size - i, y0 + i + 1}, GetSysColor(COLOR_BTNTEXT));
      }
      textArea.right = cb.left - 2;
    }
    if (!w->text.empty() && !Empty(Intersect(textArea, clip))) {
      RECT dcClip = Intersect(textArea, clip);
      // The origin is the buffer's corner, so textArea can be used unchanged, while dcClip keeps
      // the text inside the parents.
      HDC dc = CreateSurfaceDC(root->frame.data(), root->frameWidth, root->frameHeight,
                               root->frameWidth * 4, dcClip, POINT{0, 0});
      if (dc) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        HGDIOBJ old = SelectObject(dc, CaptionFont());
        DrawTextA(dc, w->text.c_str(), -1, &textArea,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The shared font is taken out of the DC before the DC is deleted.
        if (old) SelectObject(dc, old);
        DeleteDC(dc);
      }
    }
    r.top += in.caption;
  }
  if (clientEdge) {
    edge(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    r = Inflate(r, 1);
    edge(r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  } else if (staticEdge) {
    edge(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  }
  NotifyPainted(root, Intersect(outer, clip));
}

// Returns the first visible window with an invalid area or a dirty frame, or null when nothing
// needs painting. A filter limits the search to that window and its descendants; 0 accepts any
// window.
Window* FindPaintTarget(HWND filter) {
  for (HWND h : ZOrderedTopLevels()) {
    Window* root = Find(h);
    if (!root || !(root->style & WS_VISIBLE) || root->minimized) continue;
    std::vector<Window*> order;
    PaintOrder(root, order);
    for (Window* w : order) {
      if (!(w->invalid || w->frameDirty) || !IsVisibleChain(w)) continue;
      if (filter && w->handle != filter && !IsChild(filter, w->handle)) continue;
      return w;
    }
  }
  return nullptr;
}

void PaintNow(Window* w) {
  if (!w || !(w->invalid || w->frameDirty) || !IsVisibleChain(w)) return;
  // The procedure may destroy the window, so only the handle is kept across the call and settle
  // looks it up again.
  HWND h = w->handle;
  // A procedure that ignores WM_PAINT, or fails in it, must not make the loop spin on it.
  auto settle = [h] {
    if (Window* x = Find(h)) {
      if (x->frameDirty) DrawNonClient(x);
      x->invalid = false;
      x->erase = false;
    }
  };
  try {
    CallProc(h, WM_PAINT, 0, 0);
  } catch (...) {
    settle();
    throw;
  }
  settle();
}

}  // namespace wincore

using namespace wincore;

// --- Device contexts ------------------------------------------------------------------------

namespace {

// A window with nothing visible still gets a working DC, with nothing to draw on.
HDC SurfaceDC(Window* w, const RECT& clip, POINT origin) {
  Window* root = Root(w);
  // Must run before frame.data() is read, since it may allocate or replace the buffer.
  EnsureFrameBuffer(root);
  return CreateSurfaceDC(root->frame.data(), root->frameWidth, root->frameHeight,
                         root->frameWidth * 4, Empty(clip) ? RECT{} : clip, origin);
}

}  // namespace

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    HDC dc = GetScreenDC();
    // Recorded with no owner and an empty area, so ReleaseDC deletes the DC without reporting any
    // painting.
    if (dc) State().dcs[dc] = {0, RECT{}};
    return dc;
  }
  Window* w = Find(hwnd);
  if (!w) return 0;
  RECT clip = VisibleClientClip(w);
  RECT c = ClientFrameRect(w);
  // Placing the origin at the client corner makes client point 0,0 land on the right pixel of the
  // shared buffer.
  HDC dc = SurfaceDC(w, clip, POINT{c.left, c.top});
  // The clip is remembered because ReleaseDC reports it as painted.
  if (dc) State().dcs[dc] = {hwnd, clip};
  return dc;
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(0);
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Unlike GetDC, this uses the clip and origin of the whole window, so the frame can be drawn on
  // too.
  RECT clip = VisibleWindowClip(w);
  RECT r = WindowFrameRect(w);
  HDC dc = SurfaceDC(w, clip, POINT{r.left, r.top});
  if (dc) State().dcs[dc] = {hwnd, clip};
  return dc;
}

// The owner comes from the table, not from the window argument. A DC that is not recorded, such as
// one released twice, returns 0.
int ReleaseDC(HWND, HDC dc) {
  Core& c = State();
  auto it = c.dcs.find(dc);
  if (it == c.dcs.end()) return 0;
  auto [owner, clip] = it->second;
  c.dcs.erase(it);
  DeleteDC(dc);
  // What was actually drawn is not tracked, so the whole clip is reported; a window destroyed in
  // the meantime is skipped.
  if (Window* w = Find(owner)) NotifyPainted(Root(w), clip);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* w = Find(hwnd);
  if (!w || !paint) return 0;
  if (w->frameDirty) {
    // The procedure gets the first chance to draw the frame. It may also destroy the window, so w
    // is looked up again, and a frame still dirty is drawn here.
    CallProc(hwnd, WM_NCPAINT, 1, 0);
    if (!(w = Find(hwnd))) return 0;
    if (w->frameDirty) DrawNonClient(w);
  }
  RECT area = w->invalid ? w->invalidRect : RECT{};
  bool erase = w->erase;
  w->invalid = false;
  w->erase = false;
  RECT c = ClientFrameRect(w);
  // With the client corner at 4,23, the invalid area {0,0,50,20} becomes {4,23,54,43} in the
  // buffer; rcPaint shifts it back to client coordinates.
  RECT clip = Intersect(Offset(area, c.left, c.top), VisibleClientClip(w));
  HDC dc = SurfaceDC(w, clip, POINT{c.left, c.top});
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = Empty(clip) ? RECT{} : Offset(clip, -c.left, -c.top);
  if (dc) State().dcs[dc] = {hwnd, clip};
  paint->fErase = FALSE;
  // fErase is TRUE when the procedure returned 0 for WM_ERASEBKGND, which leaves the background to
  // the caller.
  if (erase && dc) paint->fErase = CallProc(hwnd, WM_ERASEBKGND, dc, 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

// A null window marks all top-level windows, frames included. Otherwise rect is in client
// coordinates, and a null rect means the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (HWND h : ZOrderedTopLevels())
      if (Window* w = Find(h)) InvalidateWhole(w);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  RECT c = ClientFrameRect(w);
  RECT area = rect ? Offset(*rect, c.left, c.top) : c;
  area = Intersect(area, VisibleClientClip(w));
  // A visible window also marks those painted after it in the area; a hidden one records only its
  // own area for later.
  if (IsVisibleChain(w)) {
    InvalidateFrameArea(Root(w), area, w, erase != FALSE);
  } else if (!Empty(area)) {
    RECT client = Offset(area, -c.left, -c.top);
    w->invalidRect = w->invalid ? Union(w->invalidRect, client) : client;
    w->invalid = true;
    if (erase) w->erase = true;
  }
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    w->invalid = false;
    w->erase = false;
    return TRUE;
  }
  // One bounding rectangle: validating all of it clears it, a part leaves it.
  RECT r = *rect;
  // With {0,0,60,60} invalid, validating {0,0,80,80} clears it, while {0,0,30,60} leaves the whole
  // rectangle invalid.
  if (r.left <= w->invalidRect.left && r.top <= w->invalidRect.top &&
      r.right >= w->invalidRect.right && r.bottom >= w->invalidRect.bottom) {
    w->invalid = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->invalidRect : RECT{};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Handles are collected first because painting one window may destroy others, which would leave
  // pointers in order dangling. PaintNow ignores a null result.
  std::vector<HWND> handles;
  std::vector<Window*> order;
  PaintOrder(w, order);
  for (Window* each : order) handles.push_back(each->handle);
  for (HWND h : handles) PaintNow(Find(h));
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Marks are set before the update step at the end, so one call can invalidate and paint.
  // Validation clears the invalid area but not a frame marked by RDW_FRAME.
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_FRAME) w->frameDirty = true;
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

// --- What screens read -----------------------------------------------------------------------

WindowPresentation GetWindowPresentation(HWND topLevel) {
  WindowPresentation p;
  Window* w = Find(topLevel);
  if (!w || !IsTopLevel(w)) return p;
  p.bounds = w->rect;
  p.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  p.caption = w->insets.caption != 0;
  p.title = w->text;
  // Points into the window's own icon storage, so it must not be used after the window is gone.
  p.icon = &w->icon;
  p.iconWidth = w->iconWidth;
  p.iconHeight = w->iconHeight;
  p.iconSerial = w->iconSerial;
  bool layered = (w->exStyle & WS_EX_LAYERED) != 0;
  if (layered && w->layeredSet && (w->layeredFlags & LWA_ALPHA)) p.alpha = w->layeredAlpha;
  // A layered window counts as shown only after its attributes have been set.
  p.shown = (w->style & WS_VISIBLE) && !w->minimized && !w->destroying &&
            (!layered || w->layeredSet);
  return p;
}

// The pointer refers to the live buffer and may become invalid when EnsureFrameBuffer resizes it.
// A window with an empty rectangle gives null, even though its buffer holds at least one pixel.
const uint32_t* GetWindowFrameBuffer(HWND topLevel, int* width, int* height, int* strideBytes) {
  Window* w = Find(topLevel);
  if (!w || !IsTopLevel(w) || w->frame.empty() || w->rect.right <= w->rect.left ||
      w->rect.bottom <= w->rect.top)
    return nullptr;
  if (width) *width = w->frameWidth;
  if (height) *height = w->frameHeight;
  if (strideBytes) *strideBytes = w->frameWidth * 4;
  return w->frame.data();
}

// Returns the full count even when the buffer is smaller: three windows with capacity 2 write two
// handles and return 3. A null buffer just counts.
int GetTopLevelWindows(HWND* buffer, int capacity) {
  std::vector<HWND> order = ZOrderedTopLevels();
  int n = 0;
  for (HWND h : order) {
    if (buffer && n < capacity) buffer[n] = h;
    ++n;
  }
  return n;
}

// --- Layered windows ---------------------------------------------------------------------------

BOOL SetWindowIconPixels(HWND hwnd, const uint32_t* pixels, int width, int height) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!pixels) {
    w->icon.clear();
    w->iconWidth = w->iconHeight = 0;
  } else {
    // A rejected size leaves the old icon and its serial unchanged. Accepted pixels are read as
    // width times height values without row padding.
    if (width < 1 || height < 1 || width > 256 || height > 256) return FALSE;
    w->icon.assign(pixels, pixels + size_t(width) * size_t(height));
    w->iconWidth = width;
    w->iconHeight = height;
  }
  ++w->iconSerial;
  return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  Window* w = Find(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
  // Besides storing the values, this lets GetWindowPresentation report the window as shown and
  // GetLayeredWindowAttributes succeed.
  w->layeredSet = true;
  w->layeredKey = key;
  w->layeredAlpha = alpha;
  w->layeredFlags = flags;
  if (IsTopLevel(w)) NotifyChanged(w);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  Window* w = Find(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED) || !w->layeredSet) return FALSE;
  if (key) *key = w->layeredKey;
  if (alpha) *alpha = w->layeredAlpha;
  if (flags) *flags = w->layeredFlags;
  return TRUE;
}
