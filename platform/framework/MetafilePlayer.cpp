/*
 * Plays metafile drawing calls onto a GDI device context. A call changes state_ or turns logical
 * coordinates into figures in device pixels, passing them through the world, page and fit
 * transforms in that order. Emit then either collects the figures in path_, while a path is open,
 * or fills and strokes them with GDI objects built on the spot from state_. Bitmaps are checked
 * and decoded to 32-bit rows before GDI sees them. With a null device context the state is still
 * tracked and bitmaps are still checked, but nothing is drawn. The save levels of the context must
 * stay in step with saved_.
 */
#include "platform/framework/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/Math.h"

namespace metafile {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Coordinates past this are refused rather than turned into pixel numbers that overflow.
constexpr double kMaxCoordinate = 1 << 24;
// A file names at most this many object slots.
constexpr size_t kMaxObjects = 65536;
constexpr size_t kMaxSaveDepth = 1024;

// Rounds to the nearest pixel, halves away from zero. NaN and infinity become 0, and the clamp to
// 16777216 either way leaves room for later sums and differences of pixel numbers within a LONG.
LONG Pixel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<LONG>(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

POINT ToPoint(PointF p) { return {Pixel(p.x), Pixel(p.y)}; }

// One decoded DIB as 32-bit BGRX rows, top row first.
struct Pixels {
  int width = 0, height = 0;
  bool bottomUp = true;
  std::vector<uint32_t> data;
};

// Counts the zero bits below the lowest set bit, so 0xF800 gives 11. A zero mask gives 0 instead
// of looping forever.
int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}
// Length of the run of ones that starts at the lowest set bit, so 0x07E0 gives 6; bits above a gap
// in the mask are not counted.
int MaskBits(uint32_t mask) {
  int bits = 0;
  for (mask >>= MaskShift(mask); mask & 1; mask >>= 1) ++bits;
  return bits;
}
// Extracts one colour channel and scales it to 0..255. Wide channels drop their low bits; narrow
// ones are scaled with rounding, so a 5-bit 16 gives (16 * 255 + 15) / 31 = 132 and 31 gives 255.
// The zero-mask test also keeps the division from dividing by zero.
uint32_t Channel(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  const int bits = MaskBits(mask);
  const uint32_t v = (value & mask) >> MaskShift(mask);
  return bits >= 8 ? v >> (bits - 8) : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// Checks the DIB against the record and, when `out` is given, decodes it. false when the
// DIB is of a kind not drawn (compressed rows, palette indices).
bool DecodeDib(const Reader& info, const Reader& bits, UINT usage, Pixels* decoded) {
  // Malformed headers go to Invalid(), while well-formed kinds that are not drawn return false.
  // The tests run in that order, so a bad size is refused even in a kind that would be skipped.
  const uint32_t headerSize = info.U32(0);
  int64_t width, height;
  int bpp;
  uint32_t compression = BI_RGB, used = 0;
  size_t tableAt, entrySize = 4;
  if (headerSize == 12) {  // the old core header
    width = info.U16(4);
    height = info.S16(6);
    bpp = info.U16(10);
    tableAt = 12;
    entrySize = 3;
  } else if (headerSize >= 40) {
    width = info.S32(4);
    height = info.S32(8);
    bpp = info.U16(14);
    compression = info.U32(16);
    used = info.U32(32);
    tableAt = headerSize;
  } else {
    Invalid();
  }
  // A negative height means rows stored top first. The lowest 32-bit value is refused because its
  // positive counterpart, 2147483648, would not fit the int height in Pixels.
  if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) Invalid();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
  if (usage != DIB_RGB_COLORS) return false;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return false;
  const int64_t rows = height < 0 ? -height : height;
  int64_t stride = 0, imageBytes = 0, outRow = 0, outBytes = 0;
  // Both the stored image and its 32-bit decoded form are sized with overflow checks before
  // anything is allocated.
  if (!CheckedStrideBytes(width, bpp, stride) || !CheckedImageBytes(stride, rows, imageBytes) ||
      !CheckedStrideBytes(width, 32, outRow) || !CheckedImageBytes(outRow, rows, outBytes))
    Invalid();
  // The decoding loop reads through a raw pointer with no further checks, so this comparison is
  // what keeps it inside the data.
  if (static_cast<uint64_t>(imageBytes) > bits.Size()) Invalid();

  std::vector<uint32_t> table;
  if (bpp <= 8) {
    const uint32_t full = 1u << bpp;
    // A count of zero, or one too large for the depth, means a full table. The table still gets
    // its full size, filled with black, so that a pixel index past the stored entries stays in
    // range: an 8-bit image with 16 colours has 240 black entries after them.
    const uint32_t count = used && used < full ? used : full;
    info.NeedItems(tableAt, count, entrySize);
    table.assign(full, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = tableAt + i * entrySize;
      // Entries are stored blue, green, red, which gives 0x00RRGGBB in the value. The step between
      // them is 3 bytes after the core header and 4 otherwise.
      table[i] = uint32_t(info.U8(at)) | uint32_t(info.U8(at + 1)) << 8 | uint32_t(info.U8(at + 2)) << 16;
    }
  }
  // Masks are kept in the order red, green, blue. Without BI_BITFIELDS, 16-bit pixels hold 5 bits
  // for each channel and 32-bit pixels 8 bits.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == BI_BITFIELDS) {
    info.Need(tableAt, 12);
    for (int i = 0; i < 3; ++i) masks[i] = info.U32(tableAt + 4 * i);
  }
  // A caller that draws nothing passes null and gets the checks above without the cost of
  // decoding.
  if (!decoded) return true;

  Pixels& out = *decoded;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(rows);
  out.bottomUp = height > 0;
  out.data.assign(size_t(width) * rows, 0);
  const uint8_t* src = bits.Data();
  for (int64_t r = 0; r < rows; ++r) {
    // Output rows always run from the top, so a bottom-up image is read from its end: with 3 rows,
    // output row 0 comes from stored row 2.
    const uint8_t* row = src + (out.bottomUp ? rows - 1 - r : r) * stride;
    uint32_t* dst = out.data.data() + r * width;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t c = 0;
      switch (bpp) {
        // The leftmost pixel sits in the highest bit of its byte; in the 4-bit case below, the
        // even pixel sits in the high half.
        case 1: c = table[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: c = table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: c = table[row[x]]; break;
        case 24: c = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16; break;
        case 16:
        case 32: {
          uint32_t v = bpp == 16 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8)
                                 : uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 |
                                       uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 3]) << 24;
          c = Channel(v, masks[2]) | Channel(v, masks[1]) << 8 | Channel(v, masks[0]) << 16;
          break;
        }
      }
      dst[x] = c;
    }
  }
  return true;
}

}  // namespace

// Splits a DIB held in one block into header with colour table, and pixel bits. The table length
// has to be worked out from the header, because the bits start right after it; the results are
// views made by Sub.
void SplitPackedDib(const Reader& dib, Reader& info, Reader& bits) {
  const uint32_t headerSize = dib.U32(0);
  size_t tableBytes = 0;
  if (headerSize == 12) {
    const int bpp = dib.U16(10);
    if (bpp <= 8) tableBytes = size_t(3) << bpp;
  } else if (headerSize >= 40 && headerSize <= dib.Size()) {
    const int bpp = dib.U16(14);
    // Up to 8 bits per pixel a table must exist, and a count of zero means the full one, so 4 bits
    // with none given takes 16 entries or 64 bytes. Above that, bit-field images carry three
    // 4-byte masks after a 40-byte header; otherwise a table is optional and is skipped over only
    // if its count fits the block.
    const uint32_t used = dib.U32(32);
    if (bpp <= 8) tableBytes = 4 * size_t(used && used < (1u << bpp) ? used : 1u << bpp);
    else if (dib.U32(16) == BI_BITFIELDS && headerSize == 40) tableBytes = 12;
    else if (used <= (dib.Size() - headerSize) / 4) tableBytes = 4 * size_t(used);
  } else {
    Invalid();
  }
  // The min keeps the unsigned subtraction from wrapping when the block is shorter than its
  // header.
  if (tableBytes > dib.Size() - std::min<size_t>(headerSize, dib.Size())) Invalid();
  info = dib.Sub(0, headerSize + tableBytes);
  bits = dib.Sub(headerSize + tableBytes, dib.Size() - headerSize - tableBytes);
}

namespace {

// The negative height tells GDI that the rows run top first, the order in which Pixels and the
// cropped copies hold them.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

}  // namespace

// The result applies f first and t second, and the order matters: a shift of 10 followed by a
// scale of 2 gives dx = 10 * 2 + 0 = 20, the reverse order gives 10.
Xform Xform::Compose(const Xform& f, const Xform& t) {
  Xform r;
  r.m11 = f.m11 * t.m11 + f.m12 * t.m21;
  r.m12 = f.m11 * t.m12 + f.m12 * t.m22;
  r.m21 = f.m21 * t.m11 + f.m22 * t.m21;
  r.m22 = f.m21 * t.m12 + f.m22 * t.m22;
  r.dx = f.dx * t.m11 + f.dy * t.m21 + t.dx;
  r.dy = f.dx * t.m12 + f.dy * t.m22 + t.dy;
  return r;
}

Player::Player(HDC dc, const RECT& dest, const Xform& fit, PointF pixelsPerMm, size_t objectCount)
    : dc_(dc), dest_(dest), fit_(fit), pixelsPerMm_(pixelsPerMm) {
  // The count from the file is only a starting size, capped before allocation; Store grows the
  // table when a higher index is used.
  objects_.resize(std::min(objectCount, kMaxObjects));
  if (dc_) {
    // The first save keeps the caller's state for the destructor, which restores level baseSave_ -
    // 1. The second is taken after clipping to dest, so that ClipPageRect can return to exactly
    // this clip.
    SaveDC(dc_);
    IntersectClipRect(dc_, dest.left, dest.top, dest.right, dest.bottom);
    baseSave_ = SaveDC(dc_);
    SetBkMode(OPAQUE);
  }
}

Player::~Player() {
  for (Object& o : objects_) ReleaseObject(o);
  if (dc_) RestoreDC(dc_, baseSave_ - 1);
}

// A slot owns the pattern bitmap of its brush and frees it here. Pens and fonts are held as plain
// descriptions, and their GDI objects live only for the length of one drawing call.
void Player::ReleaseObject(Object& o) {
  if (o.kind == Object::kBrush && o.brush.pattern) DeleteObject(o.brush.pattern);
  o = Object{};
}

// Builds the logical-to-page step from the map mode. The metric, English and twips modes have y
// pointing up, hence the negative sy; a twip is 1/1440 inch of 25.4 mm. Modes not listed map one
// unit to one pixel.
Xform Player::PageTransform() const {
  double sx = 1, sy = 1;
  const double mmX = pixelsPerMm_.x, mmY = pixelsPerMm_.y;
  switch (state_.mapMode) {
    case MM_LOMETRIC: sx = 0.1 * mmX, sy = -0.1 * mmY; break;
    case MM_HIMETRIC: sx = 0.01 * mmX, sy = -0.01 * mmY; break;
    case MM_LOENGLISH: sx = 0.254 * mmX, sy = -0.254 * mmY; break;
    case MM_HIENGLISH: sx = 0.0254 * mmX, sy = -0.0254 * mmY; break;
    case MM_TWIPS: sx = 25.4 / 1440 * mmX, sy = -25.4 / 1440 * mmY; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: {
      const PointF w = state_.windowExt, v = state_.viewportExt;
      // A zero window extent would divide by zero, so that axis falls back to a scale of 1.
      sx = w.x != 0 ? v.x / w.x : 1;
      sy = w.y != 0 ? v.y / w.y : 1;
      if (state_.mapMode == MM_ISOTROPIC) {
        // Isotropic mode uses the smaller scale for both axes and keeps each sign: a window of 100
        // by 100 on a viewport of 200 by -50 gives 2 and -0.5, which become 0.5 and -0.5.
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    }
    default: break;
  }
  Xform page;
  page.m11 = sx;
  page.m22 = sy;
  // Makes the window origin land on the viewport origin: with origins 10 and 5 and a scale of 2,
  // dx is -15, and 10 * 2 - 15 = 5.
  page.dx = state_.viewportOrg.x - state_.windowOrg.x * sx;
  page.dy = state_.viewportOrg.y - state_.windowOrg.y * sy;
  return page;
}

PointF Player::ToDevice(PointF p) const {
  return fit_.Apply(PageTransform().Apply(state_.world.Apply(p)));
}

namespace {
Xform Full(const Xform& world, const Xform& page, const Xform& fit) {
  return Xform::Compose(Xform::Compose(world, page), fit);
}
}  // namespace

// Length in device pixels of one logical unit along x, taken from the whole transform so that it
// holds under rotation. It is never negative, so mirroring does not show in it.
double Player::ScaleX() const {
  const Xform m = Full(state_.world, PageTransform(), fit_);
  return std::hypot(m.m11, m.m12);
}
double Player::ScaleY() const {
  const Xform m = Full(state_.world, PageTransform(), fit_);
  return std::hypot(m.m21, m.m22);
}
// Square root of the area scale, a single factor for lengths without a direction such as pen
// widths and radii. Scales of 2 and 8 give 4.
double Player::ScaleLength() const {
  const Xform m = Full(state_.world, PageTransform(), fit_);
  return std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
}

std::vector<PointF> Player::MapAll(const std::vector<PointF>& logical) const {
  // The three transforms are composed once for the whole list rather than rebuilt for each point
  // as ToDevice does.
  const Xform m = Full(state_.world, PageTransform(), fit_);
  std::vector<PointF> out;
  out.reserve(logical.size());
  for (PointF p : logical) out.push_back(m.Apply(p));
  return out;
}

// --- Objects -----------------------------------------------------------------------------

void Player::Store(size_t index, Object object) {
  // The limit is tested before the resize, so an index from the file cannot force a huge table. An
  // object already in the slot is released first, or its pattern bitmap would leak.
  if (index >= kMaxObjects) Invalid();
  if (index >= objects_.size()) objects_.resize(index + 1);
  ReleaseObject(objects_[index]);
  objects_[index] = std::move(object);
}

// No slot below the hint is free, so each slot is passed over once between deletions: a
// file of many creations costs linear time, not quadratic.
size_t Player::FirstFreeSlot() {
  while (freeHint_ < objects_.size() && objects_[freeHint_].kind != Object::kNone) ++freeHint_;
  // When no slot is free this is one past the last, an index that Store accepts by growing the
  // table, up to kMaxObjects.
  return freeHint_;
}

void Player::Select(size_t index) {
  if (index >= objects_.size()) return;  // GDI ignores a selection of nothing
  // An empty slot matches none of the kinds and leaves the current pen, brush and font as they
  // are.
  const Object& o = objects_[index];
  if (o.kind == Object::kPen) state_.pen = o.pen;
  else if (o.kind == Object::kBrush) state_.brush = o.brush;
  else if (o.kind == Object::kFont) state_.font = o.font;
}

void Player::SelectStock(uint32_t stock) {
  static const COLORREF greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  // Numbers 0 to 4 are solid brushes from white to black, 5 is the null brush, 6 and 7 the white
  // and black pens, 8 the null pen. The accepted font numbers all select the same default font,
  // and other numbers change nothing.
  if (stock <= 4) state_.brush = LogBrush{BS_SOLID, greys[stock], 0, 0};
  else if (stock == 5) state_.brush = LogBrush{BS_NULL, 0, 0, 0};
  else if (stock == 6 || stock == 7) state_.pen = LogPen{PS_SOLID, 0, true, stock == 6 ? 0xFFFFFFu : 0u};
  else if (stock == 8) state_.pen = LogPen{PS_NULL, 0, true, 0};
  else if (stock >= 10 && stock <= 17 && stock != 15) state_.font = LogFont{};
}

void Player::Delete(size_t index) {
  if (index >= objects_.size()) return;
  ReleaseObject(objects_[index]);
  // Lowering the hint keeps the rule that no slot below it is free; without this a deleted slot
  // would not be found again.
  freeHint_ = std::min(freeHint_, index);
}

// state_ and the device context are saved together, so entry k of saved_ matches save level
// baseSave_ + k + 1. Past the depth limit both are skipped, which keeps the two stacks in step.
void Player::SaveState() {
  if (saved_.size() >= kMaxSaveDepth) return;  // deeper saves than any drawing needs
  saved_.push_back(state_);
  if (dc_) SaveDC(dc_);
}

// Negative numbers count back from the latest save, positive ones name a save from the first. With
// three saves, -1 pops one and 1 pops three. The negation is done in 64 bits because the lowest
// int has no positive counterpart.
void Player::RestoreState(int which) {
  size_t pops = 0;
  if (which < 0) pops = size_t(-int64_t(which));
  else if (which > 0 && size_t(which) <= saved_.size()) pops = saved_.size() - size_t(which) + 1;
  if (pops == 0 || pops > saved_.size()) return;  // GDI refuses such a restore
  state_ = saved_[saved_.size() - pops];
  saved_.resize(saved_.size() - pops);
  // saved_ is already shortened, so its size is the index of the entry just restored. With three
  // saves and one popped, this restores level baseSave_ + 3, the one made by the third save.
  if (dc_) RestoreDC(dc_, baseSave_ + static_cast<int>(saved_.size()) + 1);
}

// --- Paths and emission ---------------------------------------------------------------

void Player::BeginPath() {
  path_.clear();
  pathOpen_ = true;
}

void Player::AbortPath() {
  path_.clear();
  pathOpen_ = false;
}

void Player::CloseFigure() {
  // A closed figure takes no more points: the next line or curve from the current position sees
  // the flag and starts a new figure.
  if (pathOpen_ && !path_.empty()) path_.back().closed = true;
}

// Draws the collected path and uses it up. pathOpen_ has to be cleared before Emit, which would
// otherwise put the figures straight back into path_. Filling closes the figures, so a stroke done
// in the same call also draws their closing sides.
void Player::FillPath(bool fill, bool stroke) {
  pathOpen_ = false;
  std::vector<Figure> figures;
  figures.swap(path_);
  if (fill)
    for (Figure& f : figures) f.closed = true;
  Emit(std::move(figures), fill, stroke);
}

void Player::Emit(std::vector<Figure> figures, bool fill, bool stroke) {
  // While a path is open the figures are only gathered, and the fill and stroke flags are dropped;
  // FillPath decides those later.
  if (pathOpen_) {
    for (Figure& f : figures) path_.push_back(std::move(f));
    return;
  }
  if (!dc_) return;
  // The fill comes first so that the outline lies on top of it. Only the low four bits of the pen
  // style hold the line pattern, so the mask removes the other flags before the comparison.
  if (fill && state_.brush.style != BS_NULL) Fill(figures);
  if (stroke && (state_.pen.style & 0xF) != PS_NULL) Stroke(figures);
}

// Fills by scanlines: for each pixel row it finds where the edges cross the line through the pixel
// centres, sorts the crossings and paints the spans between them. The figures share one edge list,
// so overlapping ones interact through the fill mode and can cut holes.
void Player::Fill(const std::vector<Figure>& figures) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double minY = 1e300, maxY = -1e300;
  for (const Figure& f : figures) {
    const size_t n = f.points.size();
    if (n < 3) continue;
    for (size_t i = 0; i < n; ++i) {
      // The modulo joins the last point to the first, so open figures are filled as if closed. One
      // non-finite coordinate abandons the whole fill.
      const PointF a = f.points[i], b = f.points[(i + 1) % n];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
      // Horizontal edges cross no scanline and would divide by zero below. The others are stored
      // top to bottom, with dir keeping the original direction for the winding count.
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      minY = std::min(minY, std::min(a.y, b.y));
      maxY = std::max(maxY, std::max(a.y, b.y));
    }
  }
  if (edges.empty()) return;
  RECT clip{};
  if (GetClipBox(dc_, &clip) == ERROR_REGION) return;
  // A row belongs to the shape if its centre y + 0.5 does: from 2.3 to 4.5 this gives rows 2 and
  // 3, because bottom is exclusive. Limiting to the clip box keeps a huge shape from looping over
  // rows that cannot be seen.
  const LONG top = std::max<LONG>(clip.top, Pixel(std::ceil(minY - 0.5)));
  const LONG bottom = std::min<LONG>(clip.bottom, Pixel(std::ceil(maxY - 0.5)));
  if (top >= bottom) return;

  HBRUSH brush = 0;
  const LogBrush& b = state_.brush;
  if (b.style == BS_HATCHED) brush = CreateHatchBrush(b.hatch, b.color);
  else if (b.pattern) brush = CreatePatternBrush(b.pattern);
  // Covers solid brushes and also a hatch or pattern brush that could not be created.
  if (!brush) brush = CreateSolidBrush(b.color);

  // Edges enter the active list in order of their top and leave it below their bottom.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  size_t nextEdge = 0;
  // Holds pointers into edges, so that vector must not be resized or sorted again from here on.
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> crossings;
  for (LONG y = top; y < bottom; ++y) {
    const double yc = y + 0.5;
    while (nextEdge < edges.size() && edges[nextEdge].y0 <= yc) active.push_back(&edges[nextEdge++]);
    // An edge counts from its top up to but not including its bottom, so a vertex shared by an
    // upper and a lower edge gives one crossing and not two.
    std::erase_if(active, [yc](const Edge* e) { return e->y1 <= yc; });
    crossings.clear();
    for (const Edge* e : active)
      crossings.push_back({e->x0 + (yc - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->dir});
    std::sort(crossings.begin(), crossings.end());
    auto span = [&](double from, double to) {
      // The same centre rule applies across: from 1.2 to 4.0 paints pixels 1, 2 and 3. Shapes that
      // share an edge therefore neither overlap nor leave a gap.
      const LONG x0 = std::max<LONG>(clip.left, Pixel(std::ceil(from - 0.5)));
      const LONG x1 = std::min<LONG>(clip.right, Pixel(std::ceil(to - 0.5)));
      if (x0 < x1) {
        RECT r{x0, y, x1, y + 1};
        FillRect(dc_, &r, brush);
      }
    };
    // Winding mode paints from where the count leaves zero to where it returns. Two nested squares
    // drawn in the same direction count 1, 2, 1, 0 and give one solid span; the alternate rule in
    // the other branch pairs the crossings and leaves the inner square empty.
    if (state_.fillMode == WINDING) {
      int winding = 0;
      double start = 0;
      for (const auto& [x, dir] : crossings) {
        const int before = winding;
        winding += dir;
        if (before == 0 && winding != 0) start = x;
        else if (before != 0 && winding == 0) span(start, x);
      }
    } else {
      for (size_t i = 0; i + 1 < crossings.size(); i += 2) span(crossings[i].first, crossings[i + 1].first);
    }
  }
  DeleteObject(brush);
}

void Player::Stroke(const std::vector<Figure>& figures) {
  const LogPen& p = state_.pen;
  // Cosmetic pens and pens of width 0 stay one pixel wide at any scale. Others are scaled and held
  // to at least 1, so thin lines do not vanish in a reduced drawing.
  int width = 1;
  if (!p.cosmetic && p.width > 0)
    width = static_cast<int>(std::clamp(std::lround(p.width * ScaleLength()), 1L, 4096L));
  UINT style = p.style & 0xF;
  if (style > PS_INSIDEFRAME) style = style == 8 ? PS_DOT : PS_SOLID;  // alternate, user styles
  if (style == PS_INSIDEFRAME) style = PS_SOLID;
  HPEN pen = CreatePen(static_cast<int>(style), width, p.color);
  HGDIOBJ old = SelectObject(dc_, pen);
  for (const Figure& f : figures) {
    if (f.points.empty()) continue;
    std::vector<POINT> pts;
    pts.reserve(f.points.size() + 1);
    for (PointF q : f.points) pts.push_back(ToPoint(q));
    // GDI's polyline does not close itself, so the first point is repeated at the end.
    if (f.closed && f.points.size() > 1) pts.push_back(pts.front());
    // A polyline needs two points, so a lone one is given a neighbour one pixel to the right.
    if (pts.size() == 1) pts.push_back({pts[0].x + 1, pts[0].y});
    ::Polyline(dc_, pts.data(), static_cast<int>(pts.size()));
  }
  // The pen has to be out of the device context before it is deleted.
  SelectObject(dc_, old);
  DeleteObject(pen);
}

// --- Shapes ---------------------------------------------------------------------------

namespace {
// Fills cover pixel centres inside the outline; the outline of a box shape runs on its
// last pixels inside, as GDI draws rectangles and ellipses.
Figure InsetForStroke(Figure f) {
  if (f.points.empty()) return f;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (PointF p : f.points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const double w = x1 - x0, h = y1 - y0;
  for (PointF& p : f.points) {
    if (w > 1) p.x = x0 + (p.x - x0) * (w - 1) / w;
    if (h > 1) p.y = y0 + (p.y - y0) * (h - 1) / h;
  }
  return f;
}
}  // namespace

// An open path takes the outline once and unchanged. Drawn directly, the shape is emitted twice,
// because only the stroke uses the inset outline.
void Player::EmitBox(Figure f) {
  if (pathOpen_) return Emit({std::move(f)}, true, true);
  Emit({f}, true, false);
  Emit({InsetForStroke(std::move(f))}, false, true);
}

void Player::MoveTo(PointF p) {
  // The position is kept in logical units, so it is mapped with whatever transform is in force
  // when it is next used. Inside a path the move starts a new figure, which later lines extend.
  state_.position = p;
  if (pathOpen_) path_.push_back(Figure{{ToDevice(p)}, false});
}

void Player::LineTo(PointF p) { Polyline({p}, true, true); }

void Player::Polyline(const std::vector<PointF>& points, bool fromCurrent, bool updateCurrent) {
  if (points.empty()) return;
  std::vector<PointF> all;
  if (fromCurrent) all.push_back(state_.position);
  all.insert(all.end(), points.begin(), points.end());
  if (updateCurrent) state_.position = points.back();
  std::vector<PointF> mapped = MapAll(all);
  // Continues the last open figure of the path. mapped[0] is the current position, which that
  // figure already ends with, so it is left out; after a closed figure, or with an empty path, a
  // new figure starts from that position instead.
  if (pathOpen_ && fromCurrent && !path_.empty() && !path_.back().closed) {
    path_.back().points.insert(path_.back().points.end(), mapped.begin() + 1, mapped.end());
    return;
  }
  Emit({Figure{std::move(mapped), false}}, false, true);
}

// Flattens the curves into lines after mapping to device pixels, so the number of steps follows
// the size on screen. Consecutive curves share an end point, so each one after the first needs
// three more points.
void Player::PolyBezier(const std::vector<PointF>& points, bool fromCurrent) {
  std::vector<PointF> control;
  if (fromCurrent) control.push_back(state_.position);
  control.insert(control.end(), points.begin(), points.end());
  if (control.size() < 4) return;
  std::vector<PointF> dev = MapAll(control);
  std::vector<PointF> flat{dev[0]};
  for (size_t i = 0; i + 3 < dev.size(); i += 3) {
    const PointF p0 = dev[i], p1 = dev[i + 1], p2 = dev[i + 2], p3 = dev[i + 3];
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                          std::hypot(p3.x - p2.x, p3.y - p2.y);
    // One step for about 3 pixels of the control polygon: 90 pixels give 30 steps, within the
    // limits of 4 and 128.
    const int steps = static_cast<int>(std::clamp(length / 3, 4.0, 128.0));
    for (int s = 1; s <= steps; ++s) {
      const double t = double(s) / steps, u = 1 - t;
      flat.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                      u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
  }
  // The end of the last complete curve. With 9 control points this is index 6, and the two left
  // over are neither drawn nor counted.
  if (fromCurrent) state_.position = control[(control.size() - 1) / 3 * 3];
  if (pathOpen_ && fromCurrent && !path_.empty() && !path_.back().closed) {
    path_.back().points.insert(path_.back().points.end(), flat.begin() + 1, flat.end());
    return;
  }
  Emit({Figure{std::move(flat), false}}, false, true);
}

void Player::PolyPolygon(const std::vector<std::vector<PointF>>& polygons) {
  std::vector<Figure> figures;
  // The polygons go out in a single Emit, so that one lying inside another can become a hole under
  // the fill mode.
  for (const auto& poly : polygons) figures.push_back(Figure{MapAll(poly), true});
  Emit(std::move(figures), true, true);
}

void Player::PolyPolyline(const std::vector<std::vector<PointF>>& lines) {
  std::vector<Figure> figures;
  for (const auto& line : lines) figures.push_back(Figure{MapAll(line), false});
  Emit(std::move(figures), false, true);
}

void Player::Rectangle(double l, double t, double r, double b) {
  // The four corners are mapped one by one, so a rotating transform gives a turned box and not its
  // bounding rectangle.
  EmitBox(Figure{MapAll({{l, t}, {r, t}, {r, b}, {l, b}}), true});
}

// Returns logical points, which the caller still has to map. Their number follows the larger
// radius in pixels: a radius of 100 gives 200 points. Subtracting the sine makes angles run
// counterclockwise where y points down.
std::vector<PointF> Player::EllipsePoints(double l, double t, double r, double b) const {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  const double size = std::max(rx * ScaleX(), ry * ScaleY());
  const int n = static_cast<int>(std::clamp(size * 2, 16.0, 1024.0));
  std::vector<PointF> pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    pts.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return pts;
}

void Player::Ellipse(double l, double t, double r, double b) {
  EmitBox(Figure{MapAll(EllipsePoints(l, t, r, b)), true});
}

void Player::RoundRect(double l, double t, double r, double b, double w, double h) {
  // The corner centres below assume left < right and top < bottom. The radii are capped at half
  // the sides, so large corners meet in the middle and do not cross.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
  std::vector<PointF> pts;
  const int quarter = static_cast<int>(std::clamp(std::max(rx * ScaleX(), ry * ScaleY()), 4.0, 256.0));
  // The centres follow the angles: the first quarter turn belongs to the top right corner, then
  // top left, bottom left and bottom right. The straight sides appear by themselves, as the last
  // point of one corner joins the first of the next.
  const PointF centres[4] = {{r - rx, t + ry}, {l + rx, t + ry}, {l + rx, b - ry}, {r - rx, b - ry}};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= quarter; ++i) {
      const double a = kPi / 2 * (c + double(i) / quarter);
      pts.push_back({centres[c].x + rx * std::cos(a), centres[c].y - ry * std::sin(a)});
    }
  EmitBox(Figure{MapAll(pts), true});
}

std::vector<PointF> Player::ArcPoints(double l, double t, double r, double b, PointF start,
                                      PointF end) const {
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  // The floor keeps a flat box from dividing by zero in the angle formulas.
  const double rx = std::max(std::fabs(r - l) / 2, 1e-9), ry = std::max(std::fabs(b - t) / 2, 1e-9);
  // The start and end points only give directions from the centre and need not lie on the ellipse.
  // Dividing by the radii turns the direction into the angle used by the ellipse formula.
  double a0 = std::atan2(-(start.y - cy) / ry, (start.x - cx) / rx);
  double a1 = std::atan2(-(end.y - cy) / ry, (end.x - cx) / rx);
  // Full turns are added or taken away until the end angle lies on the drawing side of the start.
  // From 90 to 0 degrees, counterclockwise becomes 90 to 360, while clockwise stays a quarter
  // turn. Equal angles give the whole ellipse.
  if (!state_.clockwise) {
    while (a1 <= a0) a1 += 2 * kPi;
  } else {
    while (a1 >= a0) a1 -= 2 * kPi;
  }
  const double size = std::max(rx * ScaleX(), ry * ScaleY());
  const int n = static_cast<int>(std::clamp(size * std::fabs(a1 - a0), 4.0, 1024.0));
  std::vector<PointF> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    pts.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return pts;
}

void Player::Arc(ArcKind kind, double l, double t, double r, double b, PointF start, PointF end) {
  std::vector<PointF> pts = ArcPoints(l, t, r, b, start, end);
  // This kind first draws a line from the current position to the start of the arc, and leaves the
  // position at its end.
  if (kind == kArcTo) {
    Polyline(pts, true, true);
    return;
  }
  if (kind == kArc) return Emit({Figure{MapAll(pts), false}}, false, true);
  // A pie goes through the centre before it closes; the kind that remains is closed straight from
  // end to start.
  if (kind == kPie) pts.push_back({(l + r) / 2, (t + b) / 2});
  Emit({Figure{MapAll(pts), true}}, true, true);
}

void Player::AngleArc(PointF c, double radius, double startDeg, double sweepDeg) {
  // A NaN would pass through the clamps and reach the conversion to int, so it is refused first.
  // The sweep is limited to ten turns, and a positive one runs counterclockwise.
  if (!std::isfinite(startDeg) || !std::isfinite(sweepDeg)) Invalid();
  sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
  const double a0 = startDeg * kPi / 180, sweep = sweepDeg * kPi / 180;
  const int n = static_cast<int>(std::clamp(radius * ScaleLength() * std::fabs(sweep), 4.0, 1024.0));
  std::vector<PointF> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * i / n;
    pts.push_back({c.x + radius * std::cos(a), c.y - radius * std::sin(a)});
  }
  Polyline(pts, true, true);
}

void Player::SetPixel(PointF p, COLORREF color) {
  if (!dc_ || pathOpen_) return;
  const POINT q = ToPoint(ToDevice(p));
  ::SetPixel(dc_, q.x, q.y, color);
}

// --- Text -----------------------------------------------------------------------------

namespace {
// Counts characters by skipping UTF-8 continuation bytes, and appends the offset where each one
// starts. The result is the size of starts, so the vector must be empty on entry.
size_t Utf8Length(const std::string& s, std::vector<size_t>& starts) {
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts.size();
}
}  // namespace

void Player::Text(PointF reference, const std::string& text, UINT options, const RECT* logicalRect,
                  const std::vector<double>& advances) {
  // Inside an open path text is skipped altogether, and the current position does not move either.
  if (!dc_ || pathOpen_) return;
  const bool updateCp = state_.textAlign & TA_UPDATECP;
  const PointF origin = ToDevice(updateCp ? state_.position : reference);

  RECT box{};
  if (logicalRect) {
    const PointF a = ToDevice({double(logicalRect->left), double(logicalRect->top)});
    const PointF b = ToDevice({double(logicalRect->right), double(logicalRect->bottom)});
    box = {Pixel(std::min(a.x, b.x)), Pixel(std::min(a.y, b.y)), Pixel(std::max(a.x, b.x)),
           Pixel(std::max(a.y, b.y))};
  }
  const bool clipped = logicalRect && (options & ETO_CLIPPED);
  if (clipped) {
    // This extra save level is popped at the end of the method; left open, it would put the
    // context out of step with saved_.
    SaveDC(dc_);
    IntersectClipRect(dc_, box.left, box.top, box.right, box.bottom);
  }
  if (logicalRect && (options & ETO_OPAQUE)) {
    HBRUSH bk = CreateSolidBrush(state_.bkColor);
    FillRect(dc_, &box, bk);
    DeleteObject(bk);
  }

  const LogFont& f = state_.font;
  LOGFONTA lf{};
  // ScaleY is never negative, so the sign of the height survives; GDI reads a positive one as cell
  // height and a negative one as character height.
  const double height = f.height != 0 ? f.height * ScaleY() : -12;
  lf.lfHeight = static_cast<LONG>(std::clamp(std::lround(height), -4096L, 4096L));
  // A height of 0 would ask GDI for its default size, so tiny text is held at one pixel.
  if (lf.lfHeight == 0) lf.lfHeight = f.height < 0 ? -1 : 1;
  lf.lfWidth = static_cast<LONG>(std::clamp(std::lround(std::fabs(f.width * ScaleX())), 0L, 4096L));
  lf.lfEscapement = f.escapement;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline;
  lf.lfStrikeOut = f.strikeOut;
  lf.lfCharSet = f.charset;
  // lf starts out zeroed and the last byte is not written, so a long name is cut but stays
  // terminated.
  strncpy(lf.lfFaceName, f.face.c_str(), sizeof(lf.lfFaceName) - 1);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc_, font);
  ::SetTextColor(dc_, state_.textColor);
  ::SetBkColor(dc_, state_.bkColor);
  ::SetBkMode(dc_, state_.bkMode);

  std::vector<size_t> starts;
  const size_t chars = Utf8Length(text, starts);
  // Advances are used only if there is one for each character. Otherwise GDI measures the string,
  // which requires the font to be selected already.
  const bool perChar = !advances.empty() && advances.size() >= chars;
  double width = 0;
  if (perChar) {
    for (size_t i = 0; i < chars; ++i) width += advances[i] * ScaleX();
  } else {
    SIZE extent{};
    GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &extent);
    width = extent.cx;
  }
  TEXTMETRICA tm{};
  GetTextMetricsA(dc_, &tm);
  double x = origin.x, y = origin.y;
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The wider value is
  // therefore compared in full first, or centred text would be taken as right-aligned.
  if ((state_.textAlign & TA_CENTER) == TA_CENTER) x -= width / 2;
  else if (state_.textAlign & TA_RIGHT) x -= width;
  if ((state_.textAlign & TA_BASELINE) == TA_BASELINE) y -= tm.tmAscent;
  else if (state_.textAlign & TA_BOTTOM) y -= tm.tmHeight;

  if (perChar) {
    double pen = x;
    for (size_t i = 0; i < chars; ++i) {
      const size_t from = starts[i], to = i + 1 < chars ? starts[i + 1] : text.size();
      TextOutA(dc_, Pixel(pen), Pixel(y), text.data() + from, static_cast<int>(to - from));
      // The pen keeps its fraction, so rounding errors do not add up: advances of 7.4 from 0 land
      // on 0, 7, 15 and 22.
      pen += advances[i] * ScaleX();
    }
  } else if (!text.empty()) {
    TextOutA(dc_, Pixel(x), Pixel(y), text.data(), static_cast<int>(text.size()));
  }
  SelectObject(dc_, oldFont);
  DeleteObject(font);
  if (clipped) RestoreDC(dc_, -1);
  if (updateCp) {
    const double scale = ScaleX();
    // The width is in pixels and the position in logical units, hence the division, which is left
    // out when the scale is 0.
    if (scale > 0) state_.position.x += ((state_.textAlign & TA_RIGHT) ? -width : width) / scale;
  }
}

// --- Bitmaps --------------------------------------------------------------------------

void Player::StretchBits(double x, double y, double w, double h, int sx, int sy, int sw, int sh,
                         const Reader& info, const Reader& bits, UINT usage, DWORD rop) {
  Pixels px;
  // The bitmap is decoded only if it will be drawn, yet a malformed one is refused in either case.
  if (!DecodeDib(info, bits, usage, dc_ && !pathOpen_ ? &px : nullptr) || !dc_ || pathOpen_) return;
  if (sw <= 0 || sh <= 0) return;
  // Source rows counted from the top; a bottom-up DIB counts them from the bottom.
  const int64_t srcX0 = sx, srcY0 = px.bottomUp ? int64_t(px.height) - sy - sh : sy;
  // Only the part of the source inside the bitmap is drawn, onto its share of the target.
  const int64_t cx0 = std::max<int64_t>(srcX0, 0), cx1 = std::min<int64_t>(srcX0 + sw, px.width);
  const int64_t cy0 = std::max<int64_t>(srcY0, 0), cy1 = std::min<int64_t>(srcY0 + sh, px.height);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  const PointF a = ToDevice({x, y}), b = ToDevice({x + w, y + h});
  // Gives the cropped source its proportional part of the target. With 10 columns asked from -2
  // onto 0 to 100, the first real column is 0, so drawing starts at 20.
  const double l = a.x + (cx0 - srcX0) * (b.x - a.x) / sw, r = a.x + (cx1 - srcX0) * (b.x - a.x) / sw;
  const double t = a.y + (cy0 - srcY0) * (b.y - a.y) / sh, btm = a.y + (cy1 - srcY0) * (b.y - a.y) / sh;
  LONG left = Pixel(l), right = Pixel(r), upper = Pixel(t), lower = Pixel(btm);
  // Mirrored targets are mirrored in the pixels, so GDI sees positive extents.
  const bool flipX = right < left, flipY = lower < upper;
  if (flipX) std::swap(left, right);
  if (flipY) std::swap(upper, lower);
  if (left == right || upper == lower) return;
  const int cw = int(cx1 - cx0), ch = int(cy1 - cy0);
  // The visible part is copied out, mirrored where needed, so that GDI gets a whole image starting
  // at 0, 0.
  std::vector<uint32_t> crop(size_t(cw) * ch);
  for (int row = 0; row < ch; ++row) {
    const uint32_t* from = px.data.data() + size_t(cy0 + (flipY ? ch - 1 - row : row)) * px.width + cx0;
    uint32_t* to = crop.data() + size_t(row) * cw;
    for (int col = 0; col < cw; ++col) to[col] = from[flipX ? cw - 1 - col : col];
  }
  BITMAPINFO bi = TopDown32(cw, ch);
  ::StretchDIBits(dc_, left, upper, right - left, lower - upper, 0, 0, cw, ch, crop.data(), &bi, DIB_RGB_COLORS,
                  rop);
}

// Returns a bitmap that the caller owns, or 0 if the kind is not drawn or there is no device
// context; the data is checked even then. Rows of 32-bit pixels have no padding, so one copy fills
// the whole section.
HBITMAP Player::MakePattern(const Reader& info, const Reader& bits, UINT usage) {
  Pixels px;
  if (!DecodeDib(info, bits, usage, dc_ ? &px : nullptr) || !dc_) return 0;
  BITMAPINFO bi = TopDown32(px.width, px.height);
  void* memory = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &bi, DIB_RGB_COLORS, &memory, 0, 0);
  if (bitmap && memory) memcpy(memory, px.data.data(), px.data.size() * 4);
  return bitmap;
}

void Player::PatBlt(double x, double y, double w, double h, DWORD rop) {
  if (!dc_ || pathOpen_) return;
  const PointF a = ToDevice({x, y}), b = ToDevice({x + w, y + h});
  const LONG l = Pixel(std::min(a.x, b.x)), t = Pixel(std::min(a.y, b.y));
  const LONG r = Pixel(std::max(a.x, b.x)), btm = Pixel(std::max(a.y, b.y));
  const LogBrush& lb = state_.brush;
  HBRUSH brush = lb.style == BS_NULL ? 0
                 : lb.style == BS_HATCHED ? CreateHatchBrush(lb.hatch, lb.color)
                 : lb.pattern ? CreatePatternBrush(lb.pattern)
                              : CreateSolidBrush(lb.color);
  // Without a brush the stock null brush stands in, so the raster operation does not pick up one
  // left in the context. Stock objects are not ours to delete, hence the test on brush at the end.
  HGDIOBJ old = brush ? SelectObject(dc_, brush) : SelectObject(dc_, GetStockObject(NULL_BRUSH));
  ::PatBlt(dc_, l, t, r - l, btm - t, rop);
  SelectObject(dc_, old);
  if (brush) DeleteObject(brush);
}

// --- Clipping and attributes ----------------------------------------------------------

void Player::IntersectClip(double l, double t, double r, double b) {
  if (!dc_) return;
  // The corners are sorted after mapping, because a mirrored transform can swap them. Only two
  // corners are mapped, so the clip stays parallel to the pixel axes.
  const PointF a = ToDevice({l, t}), c = ToDevice({r, b});
  IntersectClipRect(dc_, Pixel(std::min(a.x, c.x)), Pixel(std::min(a.y, c.y)), Pixel(std::max(a.x, c.x)),
                    Pixel(std::max(a.y, c.y)));
}

void Player::ExcludeClip(double l, double t, double r, double b) {
  if (!dc_) return;
  const PointF a = ToDevice({l, t}), c = ToDevice({r, b});
  ExcludeClipRect(dc_, Pixel(std::min(a.x, c.x)), Pixel(std::min(a.y, c.y)), Pixel(std::max(a.x, c.x)),
                  Pixel(std::max(a.y, c.y)));
}

void Player::ClipPageRect(const RECT* pageRect, bool reset) {
  if (!dc_) return;
  if (reset) {
    // Back to the clip the drawing started with, keeping the file's save levels.
    RestoreDC(dc_, baseSave_);
    // Restoring popped this level and those above it, so they are made anew: the base first, then
    // one for each entry in saved_, or later restores would aim at levels that do not exist. The
    // remade levels carry the starting clip.
    baseSave_ = SaveDC(dc_);
    for (size_t i = 0; i < saved_.size(); ++i) SaveDC(dc_);
  }
  if (pageRect) {
    // Page rectangles pass through fit_ alone, so the world transform and map mode do not affect
    // them.
    const PointF a = fit_.Apply({double(pageRect->left), double(pageRect->top)});
    const PointF c = fit_.Apply({double(pageRect->right), double(pageRect->bottom)});
    IntersectClipRect(dc_, Pixel(std::min(a.x, c.x)), Pixel(std::min(a.y, c.y)), Pixel(std::max(a.x, c.x)),
                      Pixel(std::max(a.y, c.y)));
  }
}

void Player::SetTextColor(COLORREF c) { state_.textColor = c & 0xFFFFFF; }
// The background colour and mode reach the context at once, because GDI also uses them for the
// gaps in hatched brushes and dashed pens. The text colour can wait until Text sets it.
void Player::SetBkColor(COLORREF c) {
  state_.bkColor = c & 0xFFFFFF;
  if (dc_) ::SetBkColor(dc_, state_.bkColor);
}
void Player::SetBkMode(int mode) {
  state_.bkMode = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
  if (dc_) ::SetBkMode(dc_, state_.bkMode);
}
void Player::SetRop2(int rop) {
  // The mode is held only by the context, not in state_, so it is saved and restored through the
  // save levels. Values out of range are ignored.
  if (dc_ && rop >= R2_BLACK && rop <= R2_WHITE) ::SetROP2(dc_, rop);
}

// --- Text encodings -------------------------------------------------------------------

std::string Utf16ToUtf8(const Reader& r, size_t offset, size_t chars) {
  // The whole range is checked once, before the loop reads from it.
  r.NeedItems(offset, chars, 2);
  std::string out;
  for (size_t i = 0; i < chars; ++i) {
    uint32_t c = r.U16(offset + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
      const uint32_t low = r.U16(offset + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
        // second unit is used up with the first; a surrogate without its partner becomes the
        // replacement character below.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

// The Windows ANSI code page (1252) of the French system.
std::string AnsiToUtf8(const Reader& r, size_t offset, size_t chars) {
  static const uint16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  r.Need(offset, chars);
  std::string out;
  for (size_t i = 0; i < chars; ++i) {
    const uint8_t b = r.U8(offset + i);
    // Only 0x80 to 0x9F need the table. Elsewhere the byte equals its code point, so 0xE9 becomes
    // U+00E9.
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
  }
  return out;
}

}  // namespace metafile
