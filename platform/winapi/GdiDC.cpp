// Device contexts: creation, selection, saved states, attributes and clipping.

#include <algorithm>

#include "platform/winapi/GdiInternal.h"

using namespace gdi;

namespace {

// Keeps the drawing state of device contexts behind handles: each call looks its handle up first,
// and a dead handle gives that call's failure value. The attributes sit in one DCState value, so a
// save pushes a copy and a restore moves one back. A context either draws on caller-supplied
// pixels, with a base clip and an origin, or holds a selected bitmap. Clip rectangles are stored
// in device coordinates, so logical coordinates are shifted by viewport minus window origin before
// they meet the clip. The screen size kept here feeds GetDeviceCaps alone.
int g_screenWidth = 1024, g_screenHeight = 768;

// Overwrites the whole state, so anything specific to one kind of DC, such as the stock bitmap in
// CreateCompatibleDC, has to be set after this call.
void InitState(DCState& s) {
  s = DCState{};
  s.pen = GetStockObject(BLACK_PEN);
  s.brush = GetStockObject(WHITE_BRUSH);
  s.font = GetStockObject(SYSTEM_FONT);
  s.palette = GetStockObject(DEFAULT_PALETTE);
}

// Region complexity of a clip.
int ClipKind(DC& dc) {
  // Counts what ClipRects yields for the surface rather than the stored clip, and a DC without a
  // surface reports NULLREGION. Two rectangles count as complex even where they would join into
  // one.
  Surface s;
  if (!SurfaceOf(dc, s)) return NULLREGION;
  auto rects = ClipRects(dc, s);
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Current clip in device coordinates; without one, the whole drawable area.
std::vector<RECT> CurrentClip(DC& dc) {
  // An explicit clip is returned as it is, even with no rectangles, which means that nothing may
  // be drawn. The flag, not the emptiness of the list, tells "no clip" from "everything clipped
  // away".
  if (dc.state.hasClip) return dc.state.clip;
  Surface s;
  RECT all{0, 0, 0, 0};
  if (SurfaceOf(dc, s)) {
    all = RECT{0, 0, s.width, s.height};
    // The base clip is in surface pixels, so it is applied before the shift by the origin. A 100
    // by 50 surface fully covered by its base clip, with origin (10, 20), yields (-10, -20, 90,
    // 30).
    if (dc.surfacePixels) IntersectRect(&all, &all, &dc.baseClip);
    OffsetRect(&all, -dc.origin.x, -dc.origin.y);
  }
  std::vector<RECT> out;
  if (!IsRectEmpty(&all)) out.push_back(all);
  return out;
}

// Maps by translation only and orders the corners, so they may be given either way round. With
// viewport origin x 5 and window origin x 2, x from 10 to 4 becomes 7 to 13.
RECT DeviceRect(DC& dc, int left, int top, int right, int bottom) {
  int dx = dc.state.viewportOrg.x - dc.state.windowOrg.x;
  int dy = dc.state.viewportOrg.y - dc.state.windowOrg.y;
  RECT r{std::min(left, right) + dx, std::min(top, bottom) + dy, std::max(left, right) + dx,
         std::max(top, bottom) + dy};
  return r;
}

}  // namespace

void SetScreenDeviceSize(int width, int height) {
  if (width > 0 && height > 0) {
    g_screenWidth = width;
    g_screenHeight = height;
  }
}

HDC CreateCompatibleDC(HDC dc) {
  // Null is accepted; any other handle must name a live DC, although none of its state is copied.
  if (dc != 0 && !FindDC(dc)) return 0;
  auto d = std::make_unique<DC>();
  InitState(d->state);
  d->state.bitmap = StockBitmap();
  return AddObject(std::move(d));
}

HDC CreateSurfaceDC(uint32_t* pixels, int width, int height, int strideBytes, const RECT& clip,
                    POINT origin) {
  // Pixels are four bytes wide, so a row must hold at least width * 4 bytes. The DC keeps the bare
  // pointer, so the pixel memory has to outlive it.
  if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 4) return 0;
  auto d = std::make_unique<DC>();
  d->memory = false;
  d->surfacePixels = pixels;
  d->surfaceWidth = width;
  d->surfaceHeight = height;
  d->surfaceStride = strideBytes;
  d->baseClip = clip;
  d->origin = origin;
  InitState(d->state);
  return AddObject(std::move(d));
}

HDC GetScreenDC() {
  // Every call registers a new DC over this one static pixel; attributes are per handle, but
  // drawing lands in the same place.
  static uint32_t pixel = 0;
  return CreateSurfaceDC(&pixel, 1, 1, 4, RECT{0, 0, 1, 1}, POINT{0, 0});
}

BOOL DeleteDC(HDC dc) {
  if (!FindDC(dc)) return FALSE;
  RemoveObject(dc);
  return TRUE;
}

// The object's kind picks the slot, and the old handle is returned so that the caller can put it
// back. A region is different: the result is the complexity code of SelectClipRgn cast to a
// handle. Kinds without a case change nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DC* d = FindDC(dc);
  Object* o = Find(object);
  if (!d || !o) return 0;
  DCState& s = d->state;
  HGDIOBJ previous = 0;
  switch (o->kind) {
    case Kind::Bitmap: {
      if (d->surfacePixels) return 0;
      auto* b = static_cast<Bitmap*>(o);
      // Has to precede the IsSelected test, which would refuse a bitmap for being selected in this
      // very DC.
      if (object == s.bitmap) return object;
      // A bitmap lives in one DC at a time (the shared stock bitmap excepted).
      if (!b->stock && IsSelected(object)) return 0;
      previous = s.bitmap;
      s.bitmap = object;  // the clip stays; drawing is limited to the new bitmap anyway
      return previous;
    }
    case Kind::Pen: previous = s.pen; s.pen = object; return previous;
    case Kind::Brush: previous = s.brush; s.brush = object; return previous;
    case Kind::Font: previous = s.font; s.font = object; return previous;
    case Kind::Region: return HGDIOBJ(SelectClipRgn(dc, object));
    default: return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  DC* d = FindDC(dc);
  if (!d) return 0;
  switch (type) {
    case OBJ_PEN: return d->state.pen;
    case OBJ_BRUSH: return d->state.brush;
    case OBJ_FONT: return d->state.font;
    case OBJ_PAL: return d->state.palette;
    case OBJ_BITMAP: return d->state.bitmap;
    default: return 0;
  }
}

int SaveDC(HDC dc) {
  DC* d = FindDC(dc);
  if (!d) return 0;
  // The copy includes the clip rectangles. Levels count from 1, so the result is the new stack
  // depth.
  d->saved.push_back(d->state);
  return int(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  DC* d = FindDC(dc);
  if (!d) return FALSE;
  // A negative value counts back from the top: with three levels saved, -1 gives 3 and -3 gives 1.
  // Zero and levels beyond the stack are refused before anything changes.
  int level = saved < 0 ? int(d->saved.size()) + 1 + saved : saved;
  if (level <= 0 || level > int(d->saved.size())) return FALSE;
  DCState s = d->saved[size_t(level - 1)];
  // Drops the restored level and those above it, so restoring level 1 of 3 empties the stack. The
  // copy must be taken first.
  d->saved.resize(size_t(level - 1));
  // Objects deleted since the save fall back to the defaults.
  if (!FindPen(s.pen)) s.pen = GetStockObject(BLACK_PEN);
  if (!FindBrush(s.brush)) s.brush = GetStockObject(WHITE_BRUSH);
  if (!FindFont(s.font)) s.font = GetStockObject(SYSTEM_FONT);
  if (!FindPalette(s.palette)) s.palette = GetStockObject(DEFAULT_PALETTE);
  // The saved bitmap is given up if it was deleted or has since been selected into another DC.
  // Comparing with the current bitmap first keeps this DC's own selection from counting as
  // another's.
  if (!d->surfacePixels && (!FindBitmap(s.bitmap) ||
                            (s.bitmap != d->state.bitmap && IsSelected(s.bitmap) &&
                             !FindBitmap(s.bitmap)->stock)))
    s.bitmap = StockBitmap();
  d->state = std::move(s);
  return TRUE;
}

namespace {

// Sets one field of a DC's state and returns the old value; `failure` for a dead handle
// or a value the field does not take.
template <typename T>
T SwapState(HDC dc, T DCState::*field, T value, bool valid, T failure) {
  DC* d = FindDC(dc);
  if (!d || !valid) return failure;
  T old = d->state.*field;
  d->state.*field = value;
  return old;
}

template <typename T>
T ReadState(HDC dc, T DCState::*field, T failure) {
  DC* d = FindDC(dc);
  return d ? d->state.*field : failure;
}

}  // namespace

COLORREF SetBkColor(HDC dc, COLORREF color) {
  // Any colour is taken unchecked. Failure is CLR_INVALID rather than 0, because 0 is black.
  return SwapState(dc, &DCState::bkColor, color, true, COLORREF(CLR_INVALID));
}

COLORREF GetBkColor(HDC dc) { return ReadState(dc, &DCState::bkColor, COLORREF(CLR_INVALID)); }

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return SwapState(dc, &DCState::textColor, color, true, COLORREF(CLR_INVALID));
}

COLORREF GetTextColor(HDC dc) { return ReadState(dc, &DCState::textColor, COLORREF(CLR_INVALID)); }

int SetBkMode(HDC dc, int mode) {
  return SwapState(dc, &DCState::bkMode, mode, mode == TRANSPARENT || mode == OPAQUE, 0);
}

int GetBkMode(HDC dc) { return ReadState(dc, &DCState::bkMode, 0); }

int SetStretchBltMode(HDC dc, int mode) {
  return SwapState(dc, &DCState::stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE, 0);
}

int GetStretchBltMode(HDC dc) { return ReadState(dc, &DCState::stretchMode, 0); }

int SetROP2(HDC dc, int mode) { return SwapState(dc, &DCState::rop2, mode, mode >= R2_BLACK && mode <= R2_WHITE, 0); }

int GetDeviceCaps(HDC dc, int index) {
  if (!FindDC(dc)) return 0;
  // Every DC answers for the 32-bit screen it is compatible with.
  switch (index) {
    case HORZRES: return g_screenWidth;
    case VERTRES: return g_screenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0080 | 0x0200 | 0x0800 | 0x2000;
    default: return 0;
  }
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  DC* d = FindDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.brushOrg;
  d->state.brushOrg = POINT{x, y};
  return TRUE;
}

// The window origin is subtracted and the viewport origin added, so moving both equally leaves the
// mapping unchanged. A clip already set stays put, being in device coordinates.
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  DC* d = FindDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.windowOrg;
  d->state.windowOrg = POINT{x, y};
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  DC* d = FindDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.viewportOrg;
  d->state.viewportOrg = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  DC* d = FindDC(dc);
  if (!d || !origin) return FALSE;
  *origin = d->state.viewportOrg;
  return TRUE;
}

// The position is kept in logical coordinates and mapped when LineTo draws, so an origin changed
// in between moves the start of the line.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  DC* d = FindDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.position;
  d->state.position = POINT{x, y};
  return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  DC* d = FindDC(dc);
  if (!d) return ERROR_REGION;
  RECT r = DeviceRect(*d, left, top, right, bottom);
  std::vector<RECT> out;
  if (!d->state.hasClip) {
    // Without a clip the rectangle itself becomes one: a bitmap selected later is not cut
    // to the extent of the one selected now.
    if (!IsRectEmpty(&r)) out.push_back(r);
  } else {
    for (RECT c : d->state.clip)
      if (IntersectRect(&c, &c, &r)) out.push_back(c);
  }
  d->state.clip = std::move(out);
  d->state.hasClip = true;
  return ClipKind(*d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  DC* d = FindDC(dc);
  if (!d) return ERROR_REGION;
  RECT x = DeviceRect(*d, left, top, right, bottom);
  std::vector<RECT> out;
  // A hole needs an area to be cut from, so without a clip the whole drawable area is used, which
  // ties the new clip to the present surface's extent.
  for (const RECT& c : CurrentClip(*d)) {
    RECT i;
    if (!IntersectRect(&i, &c, &x)) {
      out.push_back(c);
      continue;
    }
    // What remains of c around i: a band above, a band below, and the two sides.
    if (c.top < i.top) out.push_back(RECT{c.left, c.top, c.right, i.top});
    // Bands take the full width of c and sides only the height of i, so the pieces do not overlap.
    // Cutting (4, 4, 6, 6) from (0, 0, 10, 10) leaves bands (0, 0, 10, 4) and (0, 6, 10, 10), then
    // sides (0, 4, 4, 6) and (6, 4, 10, 6).
    if (i.bottom < c.bottom) out.push_back(RECT{c.left, i.bottom, c.right, c.bottom});
    if (c.left < i.left) out.push_back(RECT{c.left, i.top, i.left, i.bottom});
    if (i.right < c.right) out.push_back(RECT{i.right, i.top, c.right, i.bottom});
  }
  d->state.clip = std::move(out);
  d->state.hasClip = true;
  return ClipKind(*d);
}

int SelectClipRgn(HDC dc, HRGN region) {
  DC* d = FindDC(dc);
  if (!d) return ERROR_REGION;
  // Null removes the clip, unlike a region without rectangles, which clips everything away.
  if (region == 0) {
    d->state.hasClip = false;
    d->state.clip.clear();
    return ClipKind(*d);
  }
  Region* r = FindRegion(region);
  if (!r) return ERROR_REGION;
  d->state.clip = r->rects;  // a copy: the region stays the caller's
  d->state.hasClip = true;
  return ClipKind(*d);
}

int GetClipBox(HDC dc, RECT* rect) {
  DC* d = FindDC(dc);
  if (!d || !rect) return ERROR_REGION;
  RECT box{};
  // UnionRect passes over an empty operand, so starting from a zero box does not pull in the point
  // (0, 0).
  for (const RECT& c : CurrentClip(*d)) UnionRect(&box, &box, &c);
  int dx = d->state.viewportOrg.x - d->state.windowOrg.x;
  int dy = d->state.viewportOrg.y - d->state.windowOrg.y;
  // Back to logical coordinates, the reverse of the shift in DeviceRect.
  OffsetRect(&box, -dx, -dy);
  *rect = box;
  return ClipKind(*d);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  DC* d = FindDC(dc);
  if (!d || !FindPalette(palette)) return 0;
  HPALETTE old = d->state.palette;
  d->state.palette = palette;
  return old;
}

UINT RealizePalette(HDC dc) {
  // A 32-bit screen has no system palette to map into.
  return FindDC(dc) ? 0 : GDI_ERROR;
}
