// Shapes: rectangles, lines, polygons and ellipses with the DC's pen, brush and ROP2.

#include <algorithm>
#include <cmath>

#include "platform/winapi/GdiInternal.h"

using namespace gdi;

namespace {

// What one drawing call needs: the surface, its clip, and the raw pen colour.
struct Canvas {
  DC* dc = nullptr;
  Surface s;
  std::vector<RECT> clip;
  uint32_t mask = 0;
  bool Open(HDC h) {
    dc = FindDC(h);
    if (!dc || !SurfaceOf(*dc, s)) return false;
    clip = ClipRects(*dc, s);
    mask = RawMask(s);
    return true;
  }
  void Plot(int x, int y, uint32_t raw, int rop2) {
    for (const RECT& r : clip)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        WriteRaw(s, x, y, ApplyRop2(rop2, raw, ReadRaw(s, x, y)) & mask);
        return;
      }
  }
  // Surface-coordinate span [x0, x1) of row y with a brush.
  void BrushSpan(const BrushPainter& brush, int y, int x0, int x1, int rop2) {
    if (y < 0 || y >= s.height) return;
    ForEachSpan(clip, y, x0, x1, [&](int l, int r) {
      for (int x = l; x < r; ++x) {
        uint32_t raw;
        if (!brush.At(x, y, raw)) continue;
        WriteRaw(s, x, y, ApplyRop2(rop2, raw, ReadRaw(s, x, y)) & mask);
      }
    });
  }
  void PenSpan(uint32_t raw, int y, int x0, int x1, int rop2) {
    if (y < 0 || y >= s.height) return;
    ForEachSpan(clip, y, x0, x1, [&](int l, int r) {
      for (int x = l; x < r; ++x) WriteRaw(s, x, y, ApplyRop2(rop2, raw, ReadRaw(s, x, y)) & mask);
    });
  }
};

struct PenInfo {
  bool null = true;
  uint32_t raw = 0;
  int width = 1;
  UINT style = PS_SOLID;
};

PenInfo PenOf(Canvas& c) {
  PenInfo p;
  Pen* pen = FindPen(c.dc->state.pen);
  if (!pen || pen->log.lopnStyle == PS_NULL) return p;
  p.null = false;
  p.raw = RawOfRgb(c.s, ResolveColor(*c.dc, pen->log.lopnColor));
  p.width = std::max<int>(1, pen->log.lopnWidth.x);
  p.style = pen->log.lopnStyle;
  return p;
}

// On/off run lengths of the styled cosmetic pens.
const std::vector<int>& DashPattern(UINT style) {
  static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
      dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
  }
}

// A line in surface coordinates, the last point left out; `step` carries the dash phase.
void DrawLine(Canvas& c, const PenInfo& pen, POINT a, POINT b, int& step) {
  if (pen.null) return;
  const std::vector<int>& dashes = pen.width == 1 ? DashPattern(pen.style) : DashPattern(PS_SOLID);
  int period = 0;
  for (int d : dashes) period += d;
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  int64_t guard = int64_t(dx) - dy + 1;  // the number of points on the line
  int rop2 = c.dc->state.rop2;
  while (guard-- > 0 && !(x == b.x && y == b.y)) {
    bool on = true;
    if (period) {
      int phase = step % period, k = 0;
      while (phase >= dashes[size_t(k)]) phase -= dashes[size_t(k++)];
      on = (k % 2) == 0;
    }
    ++step;
    if (on) {
      if (pen.width == 1) {
        c.Plot(x, y, pen.raw, rop2);
      } else {
        int half = (pen.width - 1) / 2;
        for (int yy = y - half; yy < y - half + pen.width; ++yy)
          c.PenSpan(pen.raw, yy, x - half, x - half + pen.width, rop2);
      }
    }
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

RECT Ordered(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom)};
}

RECT ToSurfaceRect(DC& dc, const RECT& r) {
  POINT a = ToSurface(dc, r.left, r.top), b = ToSurface(dc, r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

// Outer and inner rectangles of a frame drawn with a pen of width w around r.
void FrameBounds(const RECT& r, const PenInfo& pen, RECT& outer, RECT& inner) {
  outer = r;
  if (pen.style != PS_INSIDEFRAME && pen.width > 1) {
    int before = (pen.width - 1) / 2, after = pen.width / 2;
    outer = RECT{r.left - before, r.top - before, r.right + after, r.bottom + after};
  }
  inner = outer;
  InflateRect(&inner, -pen.width, -pen.width);
}

void FillBand(Canvas& c, uint32_t raw, const RECT& outer, const RECT& inner, int rop2) {
  for (int y = outer.top; y < outer.bottom; ++y) {
    if (y < inner.top || y >= inner.bottom || inner.left >= inner.right) {
      c.PenSpan(raw, y, outer.left, outer.right, rop2);
    } else {
      c.PenSpan(raw, y, outer.left, std::min(inner.left, outer.right), rop2);
      c.PenSpan(raw, y, std::max(inner.right, outer.left), outer.right, rop2);
    }
  }
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Canvas c;
  if (!rect || !c.Open(dc)) return 0;
  BrushPainter painter(*c.dc, c.s, brush);
  if (!painter.valid) return 0;
  RECT r = ToSurfaceRect(*c.dc, *rect);
  for (int y = r.top; y < r.bottom; ++y) c.BrushSpan(painter, y, r.left, r.right, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Canvas c;
  if (!rect || !c.Open(dc)) return 0;
  BrushPainter painter(*c.dc, c.s, brush);
  if (!painter.valid) return 0;
  RECT r = ToSurfaceRect(*c.dc, *rect);
  if (IsRectEmpty(&r)) return 1;
  for (int y = r.top; y < r.bottom; ++y) {
    if (y == r.top || y == r.bottom - 1) {
      c.BrushSpan(painter, y, r.left, r.right, R2_COPYPEN);
    } else {
      c.BrushSpan(painter, y, r.left, r.left + 1, R2_COPYPEN);
      c.BrushSpan(painter, y, r.right - 1, r.right, R2_COPYPEN);
    }
  }
  return 1;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  Canvas c;
  if (!rect || !c.Open(dc)) return FALSE;
  RECT r = ToSurfaceRect(*c.dc, *rect);
  if (IsRectEmpty(&r)) return TRUE;
  // A dotted frame inverted pixel by pixel: drawing it twice removes it.
  uint32_t all = c.mask;
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) c.Plot(x, y, all, R2_XORPEN);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Canvas c;
  if (!c.Open(dc)) return FALSE;
  RECT r = ToSurfaceRect(*c.dc, Ordered(left, top, right, bottom));
  PenInfo pen = PenOf(c);
  BrushPainter brush(*c.dc, c.s, c.dc->state.brush);
  int rop2 = c.dc->state.rop2;
  if (pen.null) {
    // Without a pen the filled area is one pixel smaller each way.
    for (int y = r.top; y < r.bottom - 1; ++y) c.BrushSpan(brush, y, r.left, r.right - 1, rop2);
    return TRUE;
  }
  RECT outer, inner;
  FrameBounds(r, pen, outer, inner);
  for (int y = inner.top; y < inner.bottom; ++y) c.BrushSpan(brush, y, inner.left, inner.right, rop2);
  if (pen.style == PS_SOLID || pen.style == PS_INSIDEFRAME || pen.width > 1) {
    FillBand(c, pen.raw, outer, inner, rop2);
  } else {
    int step = 0;
    POINT p[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                  {r.left, r.bottom - 1}, {r.left, r.top}};
    for (int i = 0; i < 4; ++i) DrawLine(c, pen, p[i], p[i + 1], step);
  }
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Canvas c;
  if (!c.Open(dc)) {
    DC* d = FindDC(dc);
    if (!d) return FALSE;
    d->state.position = POINT{x, y};
    return TRUE;
  }
  POINT from = ToSurface(*c.dc, c.dc->state.position.x, c.dc->state.position.y);
  POINT to = ToSurface(*c.dc, x, y);
  int step = 0;
  DrawLine(c, PenOf(c), from, to, step);
  c.dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  Canvas c;
  if (!points || count < 2) return FALSE;
  if (!c.Open(dc)) return FindDC(dc) ? TRUE : FALSE;
  PenInfo pen = PenOf(c);
  int step = 0;
  for (int i = 0; i + 1 < count; ++i)
    DrawLine(c, pen, ToSurface(*c.dc, points[i].x, points[i].y),
             ToSurface(*c.dc, points[i + 1].x, points[i + 1].y), step);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  Canvas c;
  if (!points || count < 2) return FALSE;
  if (!c.Open(dc)) return FindDC(dc) ? TRUE : FALSE;
  std::vector<POINT> p(static_cast<size_t>(count));
  int top = INT32_MAX, bottom = INT32_MIN;
  for (int i = 0; i < count; ++i) {
    p[size_t(i)] = ToSurface(*c.dc, points[i].x, points[i].y);
    top = std::min<int>(top, p[size_t(i)].y);
    bottom = std::max<int>(bottom, p[size_t(i)].y);
  }
  top = std::max(top, 0);
  bottom = std::min(bottom, c.s.height);
  BrushPainter brush(*c.dc, c.s, c.dc->state.brush);
  int rop2 = c.dc->state.rop2;
  // Even-odd fill sampled at pixel centres.
  std::vector<double> xs;
  for (int y = top; y < bottom; ++y) {
    double yc = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      POINT a = p[size_t(i)], b = p[size_t((i + 1) % count)];
      if ((a.y <= yc) == (b.y <= yc)) continue;
      xs.push_back(a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      c.BrushSpan(brush, y, int(std::ceil(xs[k] - 0.5)), int(std::ceil(xs[k + 1] - 0.5)), rop2);
  }
  PenInfo pen = PenOf(c);
  int step = 0;
  for (int i = 0; i < count; ++i) DrawLine(c, pen, p[size_t(i)], p[size_t((i + 1) % count)], step);
  // The closing pixel of the last edge.
  if (!pen.null && pen.width == 1) c.Plot(p[0].x, p[0].y, pen.raw, rop2);
  return TRUE;
}

namespace {

// Inclusive column span of the ellipse filling [l, r) × [t, b) on row y; false outside it.
bool EllipseSpan(double l, double t, double r, double b, int y, int& x0, int& x1) {
  double a = (r - l) / 2, bb = (b - t) / 2;
  if (a <= 0 || bb <= 0) return false;
  double cx = l + a, cy = t + bb;
  double dy = (y + 0.5 - cy) / bb;
  if (dy <= -1 || dy >= 1) return false;
  double hw = a * std::sqrt(1 - dy * dy);
  x0 = int(std::lround(cx - hw));
  x1 = int(std::lround(cx + hw)) - 1;
  return x0 <= x1;
}

}  // namespace

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  Canvas c;
  if (!c.Open(dc)) return FALSE;
  RECT r = ToSurfaceRect(*c.dc, Ordered(left, top, right, bottom));
  PenInfo pen = PenOf(c);
  BrushPainter brush(*c.dc, c.s, c.dc->state.brush);
  int rop2 = c.dc->state.rop2;
  RECT outer = r, inner = r;
  if (pen.null) {
    outer = RECT{r.left, r.top, r.right - 1, r.bottom - 1};
    inner = outer;
  } else {
    FrameBounds(r, pen, outer, inner);
  }
  for (int y = outer.top; y < outer.bottom; ++y) {
    int o0, o1, i0, i1;
    if (!EllipseSpan(outer.left, outer.top, outer.right, outer.bottom, y, o0, o1)) continue;
    bool hasInner =
        !pen.null ? EllipseSpan(inner.left, inner.top, inner.right, inner.bottom, y, i0, i1)
                  : (i0 = o0, i1 = o1, true);
    if (hasInner) c.BrushSpan(brush, y, i0, i1 + 1, rop2);
    if (pen.null) continue;
    if (!hasInner) {
      c.PenSpan(pen.raw, y, o0, o1 + 1, rop2);
    } else {
      c.PenSpan(pen.raw, y, o0, i0, rop2);
      c.PenSpan(pen.raw, y, i1 + 1, o1 + 1, rop2);
    }
  }
  return TRUE;
}
