// Shapes: rectangles, lines, polygons and ellipses with the DC's pen, brush and ROP2.

#include <algorithm>
#include <cmath>

#include "platform/winapi/GdiInternal.h"

using namespace gdi;

namespace {

// What one drawing call needs: the surface, its clip, and the raw pen colour.
struct Canvas {
  // This and the members below are ready for drawing only once Open has returned true.
  DC* dc = nullptr;
  Surface s;
  std::vector<RECT> clip;
  // Applied to each ROP2 result, so bits that an inverting mode sets outside the pixel format are
  // dropped.
  uint32_t mask = 0;
  // Fails for a dead handle and also for a live DC without a surface. LineTo, Polyline and Polygon
  // look the handle up again to tell the two apart.
  bool Open(HDC h) {
    dc = FindDC(h);
    if (!dc || !SurfaceOf(*dc, s)) return false;
    clip = ClipRects(*dc, s);
    mask = RawMask(s);
    return true;
  }
  // Stops at the first rectangle holding the point, so overlapping clip rectangles cannot apply an
  // XOR twice. There is no separate surface check, so the clip must lie within the surface.
  void Plot(int x, int y, uint32_t raw, int rop2) {
    for (const RECT& r : clip)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        WriteRaw(s, x, y, ApplyRop2(rop2, raw, ReadRaw(s, x, y)) & mask);
        return;
      }
  }
  // Surface-coordinate span [x0, x1) of row y with a brush.
  void BrushSpan(const BrushPainter& brush, int y, int x0, int x1, int rop2) {
    // Rows off the surface are dropped before s.Row turns y into an address.
    if (y < 0 || y >= s.height) return;
    uint32_t solid;
    // Plain stores fit only a copying mode with a single colour; the other modes need the old
    // pixel, and a patterned brush has to be asked for each one.
    if (rop2 == R2_COPYPEN && s.bpp == 32 && brush.Solid(solid)) {
      // Backgrounds of every control come this way: plain stores.
      uint32_t* row = reinterpret_cast<uint32_t*>(s.Row(y));
      ForEachSpan(clip, y, x0, x1, [&](int l, int r) { std::fill(row + l, row + r, solid); });
      return;
    }
    ForEachSpan(clip, y, x0, x1, [&](int l, int r) {
      for (int x = l; x < r; ++x) {
        uint32_t raw;
        // A false result means that the brush leaves this pixel as it is.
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
  // Stays true unless PenOf finds a live pen with a style other than PS_NULL, so a missing pen
  // draws no outline instead of failing the call.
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
  // Past 2^24 pixels every pen covers any surface; the cap keeps the geometry in range.
  p.width = std::clamp<int>(pen->log.lopnWidth.x, 1, 1 << 24);
  p.style = pen->log.lopnStyle;
  return p;
}

// On/off run lengths of the styled cosmetic pens.
const std::vector<int>& DashPattern(UINT style) {
  // Runs alternate on and off, beginning with on. Each dashed list has an even length, so repeats
  // keep that order; 9, 6, 3, 6 repeats every 24 pixels. The empty list gives a period of 0, which
  // DrawLine takes as unbroken.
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

// Coordinates far outside any surface are held where arithmetic on them stays exact.
int ClampCoord(double v) { return int(std::clamp(v, -1073741824.0, 1073741824.0)); }

// Merges [x0, x1) intervals and paints them with the pen, each pixel once.
void PaintIntervals(Canvas& c, uint32_t raw, int y, std::vector<std::pair<int, int>>& spans,
                    int rop2) {
  // Sorted by left edge, the intervals merge in one pass: (2, 5), (4, 9) and (12, 14) become 2 to
  // 9 and 12 to 14. Without the merge, an XOR mode would undo itself wherever two intervals
  // overlap.
  std::sort(spans.begin(), spans.end());
  int start = 0, end = 0;
  bool open = false;
  for (auto [l, r] : spans) {
    if (l >= r) continue;
    if (open && l <= end) {
      end = std::max(end, r);
      continue;
    }
    if (open) c.PenSpan(raw, y, start, end, rop2);
    start = l;
    end = r;
    open = true;
  }
  if (open) c.PenSpan(raw, y, start, end, rop2);
}

// A pen wider than one pixel: the segment's band of that width with round ends, filled
// row by row over pixel centres.
void DrawWideLine(Canvas& c, const PenInfo& pen, POINT a, POINT b) {
  // A zero length would be a divisor of zero when the normal is scaled below.
  if (a.x == b.x && a.y == b.y) return;
  double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
  double len = std::hypot(bx - ax, by - ay), r = pen.width / 2.0;
  // The normal has half the pen's width as its length. A line from (0, 0) to (10, 0) with width 4
  // gets the normal (0, 2), so its band runs from y -1.5 to 2.5.
  double nx = -(by - ay) / len * r, ny = (bx - ax) / len * r;
  const double quad[4][2] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny},
                             {ax - nx, ay - ny}};
  double top = std::min(ay, by) - r, bottom = std::max(ay, by) + r;
  int y0 = std::max(0, ClampCoord(std::floor(top))), y1 = std::min(c.s.height, ClampCoord(std::ceil(bottom)));
  std::vector<std::pair<int, int>> spans;
  int rop2 = c.dc->state.rop2;
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    spans.clear();
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 4; ++i) {
      const double* p = quad[i];
      const double* q = quad[(i + 1) % 4];
      // Only edges whose ends lie on different sides of the row centre count. This also skips
      // horizontal edges, whose height would be a zero divisor in the next step.
      if ((p[1] <= yc) == (q[1] <= yc)) continue;
      double x = p[0] + (yc - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    // A column is covered when its centre lies between the edges, hence the ceiling of the edge
    // minus 0.5: edges at 2.3 and 5.7 give columns 2 to 5. With no crossing, lo stays above hi and
    // nothing is added.
    if (lo <= hi) spans.emplace_back(ClampCoord(std::ceil(lo - 0.5)), ClampCoord(std::ceil(hi - 0.5)));
    // Adds a disc of radius r around each end. The loop runs over the addresses of the x values,
    // and the address picks the matching y. Discs and band overlap, which PaintIntervals resolves.
    for (const double* e : {&ax, &bx}) {
      double cy = e == &ax ? ay : by, dy = yc - cy;
      if (std::abs(dy) >= r) continue;
      double hw = std::sqrt(r * r - dy * dy);
      spans.emplace_back(ClampCoord(std::ceil(*e - hw - 0.5)), ClampCoord(std::ceil(*e + hw - 0.5)));
    }
    PaintIntervals(c, pen.raw, y, spans, rop2);
  }
}

// Cuts a segment to a box around the surface, so a line a hostile caller makes huge costs
// only its visible length; `skipped` receives the pixels cut from its start.
bool ClipSegment(const Surface& s, POINT& a, POINT& b, int64_t& skipped) {
  // The margin of two pixels keeps the rounded cut points off the surface.
  const double minX = -2, minY = -2, maxX = s.width + 2, maxY = s.height + 2;
  // A segment wholly inside keeps its exact ends, and `skipped` is not written, so callers must
  // start it at zero.
  if (a.x >= minX && a.x <= maxX && a.y >= minY && a.y <= maxY && b.x >= minX && b.x <= maxX &&
      b.y >= minY && b.y <= maxY)
    return true;
  double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  double t0 = 0, t1 = 1;
  // For each side, the point at t is inside while t * p <= q. A negative p means entering and
  // raises t0; a positive one means leaving and lowers t1. On a 100 by 100 surface, a line from
  // (-50, 10) to (50, 10) has p = -100 and q = -48 on the left, so t0 is 0.48 and the start moves
  // to x = -2, skipping 48 pixels.
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - minX, maxX - x0, y0 - minY, maxY - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      // Parallel to this side and beyond it, so no part can be visible.
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  POINT na{LONG(std::lround(x0 + t0 * dx)), LONG(std::lround(y0 + t0 * dy))};
  POINT nb{LONG(std::lround(x0 + t1 * dx)), LONG(std::lround(y0 + t1 * dy))};
  // DrawLine takes one step per pixel along the longer axis, so the larger distance is the number
  // of steps cut.
  skipped = std::max(std::abs(int64_t(na.x) - a.x), std::abs(int64_t(na.y) - a.y));
  if (t1 < 1) {
    // The end was cut: step once past the box so the visible part keeps its last pixel.
    nb.x += b.x > na.x ? 1 : b.x < na.x ? -1 : 0;
    nb.y += b.y > na.y ? 1 : b.y < na.y ? -1 : 0;
  }
  a = na;
  b = nb;
  return true;
}

// A line in surface coordinates, the last point left out; `step` carries the dash phase.
void DrawLine(Canvas& c, const PenInfo& pen, POINT a, POINT b, int64_t& step) {
  if (pen.null) return;
  // A wide pen draws unbroken whatever its style and leaves `step` alone.
  if (pen.width > 1) {
    // Wider than the surface is as wide as it gets.
    PenInfo capped = pen;
    capped.width = std::min(pen.width, 2 * (c.s.width + c.s.height) + 4);
    int64_t unused = 0;
    POINT ca = a, cb = b;
    // Ends within 2^28 are passed on uncut and keep their exact slope; the row limits in
    // DrawWideLine bound the work for them.
    if (std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)}) > (1 << 28) &&
        !ClipSegment(c.s, ca, cb, unused))
      return;
    DrawWideLine(c, capped, ca, cb);
    return;
  }
  int64_t skipped = 0;
  int64_t fullLength = std::max(std::abs(int64_t(b.x) - a.x), std::abs(int64_t(b.y) - a.y));
  if (!ClipSegment(c.s, a, b, skipped)) {
    // An invisible line still advances the dash phase by its full length, so the next segment of
    // an outline continues the pattern. The length is taken before the cut can change the ends.
    step += fullLength;
    return;
  }
  step += skipped;
  const std::vector<int>& dashes = DashPattern(pen.style);
  int period = 0;
  for (int d : dashes) period += d;
  // Bresenham's method with dy held negative, so one error term serves both axes. It is 64-bit
  // because differences and their doubles can exceed int.
  int64_t dx = std::abs(int64_t(b.x) - a.x), dy = -std::abs(int64_t(b.y) - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int64_t err = dx + dy;
  int x = a.x, y = a.y;
  int rop2 = c.dc->state.rop2;
  // Stops before b is plotted, so a joint shared by two segments is drawn once, by the later one.
  // Equal ends draw nothing.
  while (!(x == b.x && y == b.y)) {
    bool on = true;
    if (period) {
      // Finds the run in which the step falls. With dash 18, 6, step 20 passes the first run and
      // leaves phase 2 in run 1; odd runs are gaps, so the pixel is skipped.
      int phase = int(step % period), k = 0;
      while (phase >= dashes[size_t(k)]) phase -= dashes[size_t(k++)];
      on = (k % 2) == 0;
    }
    ++step;
    if (on) c.Plot(x, y, pen.raw, rop2);
    // Fixed before either test, so both can pass on the same error value and give a diagonal step.
    int64_t e2 = 2 * err;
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
    // The pen straddles the edge: width 3 puts one pixel before and one after, width 4 one before
    // and two after. Inside-frame and one-pixel pens keep the band within r.
    int before = (pen.width - 1) / 2, after = pen.width / 2;
    outer = RECT{r.left - before, r.top - before, r.right + after, r.bottom + after};
  }
  inner = outer;
  // A pen too wide for the shape leaves an inverted rectangle here; FillBand and EllipseSpan treat
  // that as having no interior.
  InflateRect(&inner, -pen.width, -pen.width);
}

void FillBand(Canvas& c, uint32_t raw, const RECT& outer, const RECT& inner, int rop2) {
  for (int y = std::max<int>(outer.top, 0); y < std::min<int>(outer.bottom, c.s.height); ++y) {
    // Rows above, below or without an interior are painted across; the rest get two side pieces,
    // so ROP2 meets each pixel once.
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
  // The corners are not reordered, so a bottom above the top gives no rows and still counts as
  // success. The DC's own ROP2 plays no part in this fill.
  RECT r = ToSurfaceRect(*c.dc, *rect);
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, c.s.height); ++y)
    c.BrushSpan(painter, y, r.left, r.right, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Canvas c;
  if (!rect || !c.Open(dc)) return 0;
  BrushPainter painter(*c.dc, c.s, brush);
  if (!painter.valid) return 0;
  RECT r = ToSurfaceRect(*c.dc, *rect);
  if (IsRectEmpty(&r)) return 1;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, c.s.height); ++y) {
    // The first and last rows take the full width, the others one pixel at each side. In a
    // one-pixel-wide rectangle both sides are the same column, which a copying mode allows.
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
  // The parity of x + y in surface coordinates picks the dots, so the same rectangle inverts the
  // same pixels the second time.
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) c.Plot(x, y, all, R2_XORPEN);
  };
  // The corners belong to the horizontal sides. The tests for a single row or column keep a pixel
  // from being inverted twice, which would erase its dot.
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
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom - 1, c.s.height); ++y)
      c.BrushSpan(brush, y, r.left, r.right - 1, rop2);
    return TRUE;
  }
  RECT outer, inner;
  FrameBounds(r, pen, outer, inner);
  // The interior stops where the pen's band starts, so a mode such as XOR does not combine brush
  // and pen on one pixel.
  for (int y = std::max<int>(inner.top, 0); y < std::min<int>(inner.bottom, c.s.height); ++y)
    c.BrushSpan(brush, y, inner.left, inner.right, rop2);
  // A dashed one-pixel pen walks the outline clockwise with one `step`, so the dashes run on
  // around the corners. Each side omits its last point, which the next side draws.
  if (pen.style == PS_SOLID || pen.style == PS_INSIDEFRAME || pen.width > 1) {
    FillBand(c, pen.raw, outer, inner, rop2);
  } else {
    int64_t step = 0;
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
    // With a live DC but no surface, the position still moves, so a later GDI call starts from the
    // right point.
    d->state.position = POINT{x, y};
    return TRUE;
  }
  POINT from = ToSurface(*c.dc, c.dc->state.position.x, c.dc->state.position.y);
  POINT to = ToSurface(*c.dc, x, y);
  // Each call starts its dashes afresh, whereas Polyline carries one phase through its segments.
  int64_t step = 0;
  DrawLine(c, PenOf(c), from, to, step);
  c.dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  Canvas c;
  if (!points || count < 2) return FALSE;
  // A live DC without a surface has nothing to draw on and reports success. The current position
  // is neither used nor moved.
  if (!c.Open(dc)) return FindDC(dc) ? TRUE : FALSE;
  PenInfo pen = PenOf(c);
  int64_t step = 0;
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
    // Mapped once and kept, because the fill and the outline both use these points.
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
      // Vertices are whole numbers and yc ends in .5, so no row centre meets a vertex and a closed
      // outline is crossed an even number of times. Horizontal edges drop out before they could
      // divide by zero.
      if ((a.y <= yc) == (b.y <= yc)) continue;
      xs.push_back(a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // Crossings are filled in pairs: 2, 5, 8 and 11 fill columns 2 to 4 and 8 to 10, leaving a
    // hole between.
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      c.BrushSpan(brush, y, ClampCoord(std::ceil(xs[k] - 0.5)), ClampCoord(std::ceil(xs[k + 1] - 0.5)),
                  rop2);
  }
  PenInfo pen = PenOf(c);
  int64_t step = 0;
  // The modulus joins the last vertex to the first. The outline comes after the fill, so the pen's
  // pixels end up on top.
  for (int i = 0; i < count; ++i) DrawLine(c, pen, p[size_t(i)], p[size_t((i + 1) % count)], step);
  // The closing pixel of the last edge.
  if (!pen.null && pen.width == 1) c.Plot(p[0].x, p[0].y, pen.raw, rop2);
  return TRUE;
}

namespace {

// Inclusive column span of the ellipse filling [l, r) × [t, b) on row y; false outside it.
bool EllipseSpan(double l, double t, double r, double b, int y, int& x0, int& x1) {
  double a = (r - l) / 2, bb = (b - t) / 2;
  // The interior of a shape swallowed by its pen has no size and gives no span.
  if (a <= 0 || bb <= 0) return false;
  double cx = l + a, cy = t + bb;
  // The distance from the centre as a fraction of the vertical radius. In a box from 0 to 10 both
  // ways, row 0 has dy = -0.9 and half width 2.18, so the rounded edges 3 and 7 give columns 3 to
  // 6.
  double dy = (y + 0.5 - cy) / bb;
  if (dy <= -1 || dy >= 1) return false;
  double hw = a * std::sqrt(1 - dy * dy);
  x0 = ClampCoord(std::round(cx - hw));
  x1 = ClampCoord(std::round(cx + hw)) - 1;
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
    // Without a pen the last row and column are left out, as in Rectangle, and the brush takes the
    // whole shape.
    outer = RECT{r.left, r.top, r.right - 1, r.bottom - 1};
    inner = outer;
  } else {
    FrameBounds(r, pen, outer, inner);
  }
  for (int y = std::max<int>(outer.top, 0); y < std::min<int>(outer.bottom, c.s.height); ++y) {
    int o0, o1, i0, i1;
    if (!EllipseSpan(outer.left, outer.top, outer.right, outer.bottom, y, o0, o1)) continue;
    bool hasInner =
        !pen.null ? EllipseSpan(inner.left, inner.top, inner.right, inner.bottom, y, i0, i1)
                  : (i0 = o0, i1 = o1, true);
    if (hasInner) c.BrushSpan(brush, y, i0, i1 + 1, rop2);
    if (pen.null) continue;
    // Near the top and bottom a row cuts the ring alone, so the pen takes the full span; i0 and i1
    // hold nothing usable then.
    if (!hasInner) {
      c.PenSpan(pen.raw, y, o0, o1 + 1, rop2);
    } else {
      // Spans are half-open while i1 and o1 are inclusive, hence the added ones; pen and brush
      // meet without overlapping.
      c.PenSpan(pen.raw, y, o0, i0, rop2);
      c.PenSpan(pen.raw, y, i1 + 1, o1 + 1, rop2);
    }
  }
  return TRUE;
}
