// Blits: BitBlt, StretchBlt, StretchDIBits, SetDIBitsToDevice, PatBlt and AlphaBlend.
// Every blit runs through one engine: map each destination pixel to a source box, take the
// source in the destination's pixel format (with the monochrome conversions), combine with
// the brush and the destination by the raster operation.

#include <algorithm>
#include <cstring>

#include "platform/winapi/GdiInternal.h"

using namespace gdi;

namespace {

// The code is a truth table: bit number = pattern × 4 + source × 2 + destination. An input matters
// if flipping it alone changes some entry, found here by comparing entries two apart. For 0xCC,
// (0x33 ^ 0xCC) & 0x33 is 0x33, so the source is used; for 0xF0, (0x3C ^ 0xF0) & 0x33 is 0, so it
// is not.
bool UsesSource(uint8_t code) { return ((code >> 2) ^ code) & 0x33; }
// Pattern set and pattern clear are the two halves of the table, so the nibbles are compared. 0xCC
// has equal nibbles and needs no brush.
bool UsesPattern(uint8_t code) { return ((code >> 4) ^ code) & 0x0F; }
// Neighbouring bits differ in the destination alone. 0x55 gives (0x2A ^ 0x55) & 0x55 = 0x55, so it
// reads the destination; 0xCC gives 0 and can skip that read.
bool UsesDest(uint8_t code) { return ((code >> 1) ^ code) & 0x55; }

enum class Conversion { Same, MonoToColor, ColorToMono, ViaRgb };

// Turns source raw values into destination raw values.
struct Converter {
  Conversion kind = Conversion::ViaRgb;
  const Surface* from = nullptr;
  const Surface* to = nullptr;
  uint32_t fore = 0, back = 0;  // mono to colour: the destination's text and background
  uint32_t key = 0;             // colour to mono: the source's background colour, raw
  // Drops the unused top byte of 32-bit pixels from the comparison, so whatever it holds cannot
  // stop a background pixel from matching.
  uint32_t keyMask = 0xFFFFFFFF;
  // Direct-mapped cache of colour matches for paletted destinations.
  mutable std::vector<uint64_t> cache;

  // Picks the conversion once per blit; call it before any other member. Both surfaces are kept by
  // pointer and must outlive the converter. The order of the tests matters: two mono surfaces copy
  // their bits unchanged, whatever the DC colours are, before the one-sided mono cases are
  // considered.
  void Init(const Surface& src, DC* srcDC, const Surface& dst, DC& dstDC) {
    from = &src;
    to = &dst;
    // Indexes can be copied raw only if they mean the same colours on both sides. The counts are
    // compared first, so memcmp runs over tables of equal length.
    bool sameTable = src.bpp > 8 || (src.colorCount == dst.colorCount &&
                                     (src.colorCount == 0 ||
                                      std::memcmp(src.colors, dst.colors,
                                                  size_t(src.colorCount) * sizeof(RGBQUAD)) == 0));
    bool sameMasks = (!src.hasMasks && !dst.hasMasks) ||
                     (src.hasMasks && dst.hasMasks && std::memcmp(src.masks, dst.masks, 12) == 0);
    if (src.mono && dst.mono) {
      kind = Conversion::Same;
    } else if (src.mono) {
      kind = Conversion::MonoToColor;
      fore = RawOfRgb(dst, ResolveColor(dstDC, dstDC.state.textColor));
      // Both colours come from the destination DC and are stored as destination raw values, so
      // converting a pixel is just a choice between two numbers.
      back = RawOfRgb(dst, ResolveColor(dstDC, dstDC.state.bkColor));
    } else if (dst.mono && srcDC) {
      // Needs a source DC for its background colour. DIB sources have none, so they fall through
      // to the later cases and are matched by colour instead.
      kind = Conversion::ColorToMono;
      uint32_t bk = ResolveColor(*srcDC, srcDC->state.bkColor);
      if (src.bpp <= 8) {
        // A paletted source may not contain the background colour exactly, so its nearest entry
        // stands for it; pixels with another index become 0 even if their colour is the same.
        key = src.colorCount > 0 ? uint32_t(NearestIndex(src.colors, src.colorCount, bk)) : 0;
      } else {
        key = RawOfRgb(src, bk);
        if (src.bpp == 32) keyMask = 0xFFFFFF;
      }
    } else if (src.bpp == dst.bpp && sameTable && sameMasks) {
      kind = Conversion::Same;
    } else {
      kind = Conversion::ViaRgb;
    }
    // All ones marks a slot as empty. Slots keep colour + 1 in their upper half, at most 0x1000000
    // for a 24-bit colour, so an empty slot cannot pass for a cached one.
    if (dst.bpp <= 8 && !dst.mono) cache.assign(4096, ~uint64_t(0));
  }

  uint32_t operator()(uint32_t raw) const {
    switch (kind) {
      case Conversion::Same: return raw;
      // A set bit takes the background colour and a clear bit the text colour, the inverse of
      // ColorToMono, where background pixels become 1.
      case Conversion::MonoToColor: return raw & 1 ? back : fore;
      case Conversion::ColorToMono: return (raw & keyMask) == (key & keyMask) ? 1 : 0;
      case Conversion::ViaRgb: break;
    }
    return Match(RgbOfRaw(*from, raw));
  }

  // A colour as the destination's nearest raw value.
  uint32_t Match(uint32_t rgb) const {
    if (cache.empty()) return RawOfRgb(*to, rgb);
    // Folds the colour to 12 bits, which must agree with the 4096 entries made in Init. Different
    // colours can share a slot: 0x000000 and 0x001001 both land in slot 0. The full colour in the
    // upper half tells them apart, and a miss simply overwrites the slot. Since this const method
    // writes the cache, one converter must not be used by two threads at once.
    uint64_t& slot = cache[(rgb ^ (rgb >> 12) ^ (rgb >> 20)) & 4095];
    if ((slot >> 32) == rgb + 1ull) return uint32_t(slot);
    uint32_t v = RawOfRgb(*to, rgb);
    slot = (uint64_t(rgb + 1ull) << 32) | v;
    return v;
  }

  // The source pixel as a colour for averaging.
  uint32_t Rgb(uint32_t raw) const {
    // A mono source has to be averaged in the colours it will be drawn with, so the bit is first
    // turned into text or background colour.
    if (kind == Conversion::MonoToColor) return RgbOfRaw(*to, raw & 1 ? back : fore);
    return RgbOfRaw(*from, raw);
  }
};

// One request, filled by Prepare and PrepareSource or by the DIB functions, then carried out by
// Run. The source surface belongs to the caller and must live until Run returns. Run may redirect
// src to a local copy, so src must not be used afterwards.
struct Blit {
  DC* dest = nullptr;
  Surface dst;
  int x = 0, y = 0, w = 0, h = 0;  // surface coordinates; negative extents mirror
  const Surface* src = nullptr;
  DC* srcDC = nullptr;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  uint8_t code = 0xCC;
  int mode = BLACKONWHITE;
};

// For destination positions first..last-1 of an extent of n pixels starting at d0, the
// source boxes [begin, end) over m source pixels from s0, cut to the source's 0..limit.
// Only the visible positions get a box, so huge extents cost nothing.
struct Axis {
  int first = 0;
  std::vector<int> begin, end;
  // Needs n above zero, since it divides by it; callers return early on empty extents. Positions
  // are relative to the whole extent rather than the visible part, so clipping does not change
  // which source pixel a destination pixel gets.
  void Build(int from, int to, int64_t d0, int64_t n, int64_t s0, int64_t m, bool mirror,
             bool nearest, int limit) {
    first = from;
    begin.resize(size_t(to - from));
    end.resize(size_t(to - from));
    for (int k = from; k < to; ++k) {
      int64_t i = k - d0;
      int64_t j = mirror ? n - 1 - i : i;  // all below 2^32, so the products fit
      int64_t a, b;
      if (nearest || m <= n) {
        // Samples at the centre of the destination pixel. Enlarging 2 to 4 gives source pixels 0,
        // 0, 1, 1; shrinking 4 to 2 gives 1 and 3; equal extents give j itself.
        a = (2 * j + 1) * m / (2 * n);
        b = a + 1;
      } else {
        // One box ends where the next begins, so no source pixel is skipped or counted twice.
        // Shrinking 5 to 2 gives boxes 0..2 and 2..5.
        a = j * m / n;
        b = (j + 1) * m / n;
        if (b <= a) b = a + 1;
      }
      // A box wholly outside the source collapses to an empty one: with limit 10, box 12..13
      // becomes 10..10. Users of the boxes skip empty ones, which leaves those destination pixels
      // untouched.
      begin[size_t(k - from)] = int(std::clamp<int64_t>(s0 + a, 0, limit));
      end[size_t(k - from)] = int(std::clamp<int64_t>(s0 + b, 0, limit));
    }
  }
  int Begin(int k) const { return begin[size_t(k - first)]; }
  int End(int k) const { return end[size_t(k - first)]; }
};

// Area averaging (HALFTONE shrinking), the preview's hot path. The rows of a box are first
// summed column by column (plain loops the compiler vectorises), then each box's columns
// are added up. Sources that are not 24 or 32 bits are converted a row at a time.
template <class Sum>
void AddRow(Sum* __restrict sum, const uint8_t* __restrict row, size_t n) {
  // __restrict promises that the sums and the row do not overlap; passing overlapping buffers
  // would break that promise. The cast is needed because the addition is done in a wider type than
  // uint16_t.
  for (size_t k = 0; k < n; ++k) sum[k] = Sum(sum[k] + row[k]);
}
// Four rows at once: a quarter of the traffic through the sums.
template <class Sum>
void AddRows(Sum* __restrict sum, const uint8_t* __restrict r0, const uint8_t* __restrict r1,
             const uint8_t* __restrict r2, const uint8_t* __restrict r3, size_t n) {
  for (size_t k = 0; k < n; ++k) sum[k] = Sum(sum[k] + r0[k] + r1[k] + r2[k] + r3[k]);
}

// For a destination row, the source rows of its box are summed into one total per byte column; the
// boxes along the row then only add up neighbouring totals. Sum must hold the tallest box times
// 255, which Halftone ensures by its choice of type.
template <class Sum>
void AverageRows(const Blit& b, const Converter& convert, const std::vector<RECT>& clip,
                 const RECT& area, const Axis& xs, const Axis& ys) {
  const Surface& s = *b.src;
  // Only these layouts already have blue, green and red as the first bytes of a pixel and can be
  // summed in place. Others are expanded to three bytes a pixel.
  const bool direct = !s.hasMasks && !s.mono && (s.bpp == 24 || s.bpp == 32);
  const int bpp = direct ? s.bpp / 8 : 3;
  const bool directOut = b.dst.bpp == 32 && !b.dst.hasMasks;
  const size_t rowBytes = size_t(s.width) * size_t(bpp);
  std::vector<Sum> columns(rowBytes);
  // Four row buffers, because AddRows reads four converted rows at the same time. The slot number
  // keeps one conversion from overwriting another.
  std::vector<uint8_t> converted(direct ? 0 : size_t(4) * rowBytes);
  // Row y as bytes blue, green, red (and a fourth byte for 32-bit sources).
  auto row = [&](int y, int slot) -> const uint8_t* {
    if (direct) return s.Row(y);
    uint8_t* out = converted.data() + size_t(slot) * rowBytes;
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = convert.Rgb(ReadRaw(s, x, y));
      out[3 * x] = uint8_t(c);
      out[3 * x + 1] = uint8_t(c >> 8);
      out[3 * x + 2] = uint8_t(c >> 16);
    }
    return out;
  };
  for (int dy = area.top; dy < area.bottom; ++dy) {
    int a = ys.Begin(dy), e = ys.End(dy);
    if (a >= e) continue;
    // Summing costs the full source width however little is shown, so rows without a visible span
    // are dropped before it starts.
    bool visible = false;
    ForEachSpan(clip, dy, area.left, area.right, [&](int, int) { visible = true; });
    if (!visible) continue;
    std::fill(columns.begin(), columns.end(), Sum(0));
    Sum* sum = columns.data();
    int sy = a;
    for (; sy + 4 <= e; sy += 4)
      AddRows(sum, row(sy, 0), row(sy + 1, 1), row(sy + 2, 2), row(sy + 3, 3), rowBytes);
    for (; sy < e; ++sy) AddRow(sum, row(sy, 0), rowBytes);
    ForEachSpan(clip, dy, area.left, area.right, [&](int l, int r) {
      for (int dx = l; dx < r; ++dx) {
        int xa = xs.Begin(dx), xz = xs.End(dx);
        if (xa >= xz) continue;
        uint64_t sb = 0, sg = 0, sr = 0;
        // Steps by whole pixels, so the fourth byte of 32-bit sources is summed with the rest but
        // not used in the average.
        for (const Sum* p = sum + size_t(xa) * size_t(bpp); p < sum + size_t(xz) * size_t(bpp);
             p += bpp) {
          sb += p[0];
          sg += p[1];
          sr += p[2];
        }
        // Adding half the pixel count rounds to nearest: four pixels with a sum of 43 give (43 +
        // 2) / 4 = 11, not 10.
        uint64_t n = uint64_t(xz - xa) * uint64_t(e - a), half = n / 2;
        uint32_t rgb = uint32_t(((sr + half) / n) << 16) | uint32_t(((sg + half) / n) << 8) |
                       uint32_t((sb + half) / n);
        if (directOut)
          reinterpret_cast<uint32_t*>(b.dst.Row(dy))[dx] = rgb;
        else
          WriteRaw(b.dst, dx, dy, convert.Match(rgb));
      }
    });
  }
}

void Halftone(const Blit& b, const Converter& convert, const std::vector<RECT>& clip,
              const RECT& area, const Axis& xs, const Axis& ys) {
  int tallest = 0;
  // Only the height of a box counts here, as the column totals grow with the rows alone; the sums
  // across a box are 64 bits wide. Narrow totals let more columns fit in one vector operation.
  for (int y = area.top; y < area.bottom; ++y) tallest = std::max(tallest, ys.End(y) - ys.Begin(y));
  if (tallest <= 257)  // 257 × 255 still fits in 16 bits
    AverageRows<uint16_t>(b, convert, clip, area, xs, ys);
  else
    AverageRows<uint32_t>(b, convert, clip, area, xs, ys);
}

// Plain sampling (SRCCOPY, one source pixel a destination pixel) into a 32-bit surface:
// how pictures reach the screen. One loop per source depth; palettes through a table.
template <int Bpp>
void SampleRows(const Blit& b, const Converter& convert, const std::vector<RECT>& clip,
                const RECT& area, const Axis& xs, const Axis& ys) {
  const Surface& s = *b.src;
  uint32_t lut[256] = {};
  // Converts each possible index once, so the pixel loop is a plain lookup. Mono sources also pass
  // through here, their two entries being the text and background colours.
  if (Bpp <= 8)
    for (uint32_t i = 0; i < (1u << Bpp); ++i) lut[i] = convert(i);
  // A same-format copy keeps all four bytes of a 32-bit pixel, including the top one.
  const bool keepAlpha = convert.kind == Conversion::Same;
  for (int dy = area.top; dy < area.bottom; ++dy) {
    int sy = ys.Begin(dy);
    if (sy >= ys.End(dy)) continue;
    const uint8_t* row = s.Row(sy);
    uint32_t* out = reinterpret_cast<uint32_t*>(b.dst.Row(dy));
    ForEachSpan(clip, dy, area.left, area.right, [&](int l, int r) {
      for (int dx = l; dx < r; ++dx) {
        int sx = xs.Begin(dx);
        if (sx >= xs.End(dx)) continue;
        if constexpr (Bpp == 1) {
          // The leftmost pixel is the highest bit of its byte: sx = 0 shifts by 7 and sx = 7 by 0.
          out[dx] = lut[(row[sx >> 3] >> (7 - (sx & 7))) & 1];
        } else if constexpr (Bpp == 4) {
          // Even pixels sit in the high half of the byte, odd ones in the low half.
          out[dx] = lut[(row[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 0xF];
        } else if constexpr (Bpp == 8) {
          out[dx] = lut[row[sx]];
        } else if constexpr (Bpp == 24) {
          const uint8_t* p = row + 3 * sx;
          out[dx] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        } else if constexpr (Bpp == 32) {
          uint32_t v;
          std::memcpy(&v, row + 4 * sx, 4);
          out[dx] = keepAlpha ? v : v & 0xFFFFFF;
        } else {
          out[dx] = convert(ReadRaw(s, sx, sy));
        }
      }
    });
  }
}

// Returns false before writing anything, so Run can go on to its general loop. Valid only with
// nearest boxes, as SampleRows reads just the first pixel of a box. Surfaces with masks are turned
// away because the loops assume the plain channel order.
bool FastSample(const Blit& b, const Converter& convert, const std::vector<RECT>& clip,
                const RECT& area, const Axis& xs, const Axis& ys) {
  const Surface& s = *b.src;
  if (b.code != 0xCC || b.dst.bpp != 32 || b.dst.hasMasks || b.dst.mono || s.hasMasks ||
      convert.kind == Conversion::ColorToMono)
    return false;
  switch (s.bpp) {
    case 1: SampleRows<1>(b, convert, clip, area, xs, ys); return true;
    case 4: SampleRows<4>(b, convert, clip, area, xs, ys); return true;
    case 8: SampleRows<8>(b, convert, clip, area, xs, ys); return true;
    case 16: SampleRows<16>(b, convert, clip, area, xs, ys); return true;
    case 24: SampleRows<24>(b, convert, clip, area, xs, ys); return true;
    case 32: SampleRows<32>(b, convert, clip, area, xs, ys); return true;
    default: return false;
  }
}

// Handles the empty cases first, then goes from the most specialised path to the general one: no
// source, averaging, row copy, sampling, and finally the loop that covers the rest. A blit that is
// empty or fully clipped counts as success; a missing or empty source that the operation needs is
// a failure.
BOOL Run(Blit& b) {
  if (b.w == 0 || b.h == 0) return TRUE;
  bool needSource = UsesSource(b.code);
  if (needSource && !b.src) return FALSE;
  if (needSource && (b.sw == 0 || b.sh == 0)) return FALSE;
  std::vector<RECT> clip = ClipRects(*b.dest, b.dst);
  // Normalises negative extents: x = 10 with w = -4 covers 6 to 9, so x0 = 6 and dw = 4. The
  // 64-bit sums keep extreme coordinates from overflowing.
  const int64_t x0 = std::min<int64_t>(b.x, int64_t(b.x) + b.w), dw = std::abs(int64_t(b.w));
  const int64_t y0 = std::min<int64_t>(b.y, int64_t(b.y) + b.h), dh = std::abs(int64_t(b.h));
  // Rows and columns outside every clip rectangle need no work.
  RECT bound{};
  for (const RECT& r : clip) UnionRect(&bound, &bound, &r);
  if (IsRectEmpty(&bound)) return TRUE;
  RECT area{LONG(std::max<int64_t>(x0, bound.left)), LONG(std::max<int64_t>(y0, bound.top)),
            LONG(std::min<int64_t>(x0 + dw, bound.right)),
            LONG(std::min<int64_t>(y0 + dh, bound.bottom))};
  if (IsRectEmpty(&area)) return TRUE;

  BrushPainter brush(*b.dest, b.dst, b.dest->state.brush);
  bool needPattern = UsesPattern(b.code);
  bool needDest = UsesDest(b.code);
  // Operations that invert can set bits beyond the pixel's depth; the mask cuts them off before
  // the write.
  uint32_t mask = RawMask(b.dst);

  if (!needSource) {
    for (int dy = area.top; dy < area.bottom; ++dy)
      ForEachSpan(clip, dy, area.left, area.right, [&](int l, int r) {
        for (int dx = l; dx < r; ++dx) {
          uint32_t p = 0;
          // When the brush gives no value for this position, the destination pixel stays as it is.
          if (needPattern && !brush.At(dx, dy, p)) continue;
          uint32_t d = needDest ? ReadRaw(b.dst, dx, dy) : 0;
          WriteRaw(b.dst, dx, dy, ApplyRop3(b.code, p, 0, d) & mask);
        }
      });
    return TRUE;
  }

  // A blit within one surface (scrolling) reads from a copy, so no pixel is read after it
  // has been written.
  Surface own;
  std::vector<uint8_t> snapshot;
  // Equal first-row addresses identify a shared surface. The copy is stored with a positive pitch,
  // first row first, whatever the direction of the original, so top and pitch must be replaced
  // together.
  if (b.src->top == b.dst.top) {
    const Surface& from = *b.src;
    int64_t rowBytes = std::abs(from.pitch);
    snapshot.resize(size_t(rowBytes) * size_t(from.height));
    for (int y = 0; y < from.height; ++y)
      std::memcpy(snapshot.data() + size_t(rowBytes) * size_t(y), from.Row(y), size_t(rowBytes));
    own = from;
    own.top = snapshot.data();
    own.pitch = rowBytes;
    b.src = &own;
  }
  // Bound after the possible switch to the snapshot; taken earlier, it would still read the
  // surface being written.
  const Surface& s = *b.src;
  const int64_t sx0 = std::min<int64_t>(b.sx, int64_t(b.sx) + b.sw), sw = std::abs(int64_t(b.sw));
  const int64_t sy0 = std::min<int64_t>(b.sy, int64_t(b.sy) + b.sh), sh = std::abs(int64_t(b.sh));
  // Two negative extents on the same axis cancel out; only differing signs mirror the picture.
  bool mirrorX = (b.w < 0) != (b.sw < 0), mirrorY = (b.h < 0) != (b.sh < 0);
  bool shrinking = sw > dw || sh > dh;
  // Stretch modes matter only if at least one axis shrinks. An axis that does not shrink still
  // gets one-pixel boxes from Build. HALFTONE onto a mono surface samples too, since averages have
  // no place in two values.
  bool nearest = !shrinking || b.mode == COLORONCOLOR ||
                 (b.mode == HALFTONE && b.dst.mono);
  Axis xs, ys;
  xs.Build(area.left, area.right, x0, dw, sx0, sw, mirrorX, nearest, s.width);
  ys.Build(area.top, area.bottom, y0, dh, sy0, sh, mirrorY, nearest, s.height);

  Converter convert;
  convert.Init(s, b.srcDC, b.dst, *b.dest);

  if (b.mode == HALFTONE && !nearest && b.code == 0xCC) {
    Halftone(b, convert, clip, area, xs, ys);
    return TRUE;
  }

  // Unstretched copies in one format are row copies.
  if (b.code == 0xCC && sw == dw && sh == dh && !mirrorX && !mirrorY &&
      convert.kind == Conversion::Same && b.dst.bpp >= 8) {
    // With sx0 = 2 and x0 = 10 the shift is -8, so destination column 8 would be source column 0.
    // Depths below 8 are kept out because their pixels do not start on byte borders.
    const int64_t bytes = b.dst.bpp / 8, shift = sx0 - x0;  // source x = destination x + shift
    for (int dy = area.top; dy < area.bottom; ++dy) {
      int64_t syy = sy0 + (dy - y0);
      if (syy < 0 || syy >= s.height) continue;
      ForEachSpan(clip, dy, area.left, area.right, [&](int l, int r) {
        // Trims the span to columns that exist in the source; the rest of the destination keeps
        // its pixels, as with the empty boxes on the other paths.
        int64_t a = std::max<int64_t>(l, -shift), e = std::min<int64_t>(r, s.width - shift);
        if (a < e)
          std::memmove(b.dst.Row(dy) + a * bytes, s.Row(int(syy)) + (a + shift) * bytes,
                       size_t((e - a) * bytes));
      });
    }
    return TRUE;
  }

  if (nearest && FastSample(b, convert, clip, area, xs, ys)) return TRUE;

  bool average = !nearest && b.mode == HALFTONE;
  bool orScans = !nearest && b.mode == WHITEONBLACK;
  for (int dy = area.top; dy < area.bottom; ++dy) {
    int ya = ys.Begin(dy), yz = ys.End(dy);
    if (ya >= yz) continue;
    ForEachSpan(clip, dy, area.left, area.right, [&](int l, int r) {
      for (int dx = l; dx < r; ++dx) {
        int xa = xs.Begin(dx), xz = xs.End(dx);
        if (xa >= xz) continue;
        uint32_t sv;
        if (nearest) {
          sv = convert(ReadRaw(s, xa, ya));
        } else if (average) {  // with a raster operation other than SRCCOPY
          uint32_t sr = 0, sg = 0, sb = 0, n = 0;
          for (int yy = ya; yy < yz; ++yy)
            for (int xx = xa; xx < xz; ++xx) {
              // Averages colours, not raw values, since the mean of two palette indexes means
              // nothing. The result is matched back to a raw value before the raster operation.
              uint32_t c = convert.Rgb(ReadRaw(s, xx, yy));
              sr += (c >> 16) & 0xFF;
              sg += (c >> 8) & 0xFF;
              sb += c & 0xFF;
              ++n;
            }
          uint32_t rgb = (((sr + n / 2) / n) << 16) | (((sg + n / 2) / n) << 8) | ((sb + n / 2) / n);
          sv = convert.Match(rgb);
        } else {
          // BLACKONWHITE keeps dark pixels (AND), WHITEONBLACK light ones (OR).
          sv = orScans ? 0 : 0xFFFFFFFFu;
          for (int yy = ya; yy < yz; ++yy)
            for (int xx = xa; xx < xz; ++xx) {
              uint32_t v = convert(ReadRaw(s, xx, yy));
              sv = orScans ? (sv | v) : (sv & v);
            }
        }
        uint32_t p = 0;
        if (needPattern && !brush.At(dx, dy, p)) continue;
        uint32_t d = needDest ? ReadRaw(b.dst, dx, dy) : 0;
        uint32_t out = b.code == 0xCC ? sv : ApplyRop3(b.code, p, sv, d);
        WriteRaw(b.dst, dx, dy, out & mask);
      }
    });
  }
  return TRUE;
}

// Fills the destination half of the request. Only the origin is mapped to surface coordinates; the
// extents are taken over as given, sign included.
bool Prepare(HDC dest, int x, int y, int w, int h, DWORD rop, Blit& b) {
  b.dest = FindDC(dest);
  if (!b.dest || !SurfaceOf(*b.dest, b.dst)) return false;
  POINT p = ToSurface(*b.dest, x, y);
  b.x = p.x;
  b.y = p.y;
  b.w = w;
  b.h = h;
  // The truth table is bits 16 to 23 of the operation: SRCCOPY, 0x00CC0020, gives 0xCC. Flags in
  // the top byte are dropped.
  b.code = uint8_t(rop >> 16);
  b.mode = b.dest->state.stretchMode;
  return true;
}

// Fills the source half and makes the request point at the caller's surface, which therefore has
// to outlive it.
bool PrepareSource(HDC source, int sx, int sy, int sw, int sh, Surface& surface, Blit& b) {
  b.srcDC = FindDC(source);
  if (!b.srcDC || !SurfaceOf(*b.srcDC, surface)) return false;
  POINT p = ToSurface(*b.srcDC, sx, sy);
  b.src = &surface;
  b.sx = p.x;
  b.sy = p.y;
  b.sw = sw;
  b.sh = sh;
  return true;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sw, int sh, DWORD rop) {
  Blit b;
  if (!Prepare(dest, x, y, width, height, rop, b)) return FALSE;
  Surface src;
  // The source DC is looked up only when the operation reads it, so BLACKNESS or PATCOPY work with
  // a null source.
  if (UsesSource(b.code) && !PrepareSource(source, sx, sy, sw, sh, src, b)) return FALSE;
  return Run(b);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  Blit b;
  if (!Prepare(dc, x, y, width, height, rop, b)) return FALSE;
  // There is no source to read here, so an operation such as SRCCOPY is refused, while PATCOPY,
  // PATINVERT and DSTINVERT pass.
  if (UsesSource(b.code)) return FALSE;
  return Run(b);
}

int StretchDIBits(HDC dest, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  Blit b;
  if (!Prepare(dest, x, y, width, height, rop, b)) return 0;
  std::vector<RGBQUAD> table;
  Surface src;
  if (!SurfaceOfDib(bits, info, usage, b.dest, table, src)) return 0;
  b.src = &src;
  b.sx = sx;
  // The source rectangle of a bottom-up DIB is measured from its bottom-left corner.
  b.sy = info->bmiHeader.biHeight > 0 ? src.height - sy - sh : sy;
  b.sw = sw;
  b.sh = sh;
  if (!Run(b)) return 0;
  // Success reports the height of the whole DIB, not the number of rows drawn, even if everything
  // was clipped away.
  return src.height;
}

int SetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sx, int sy,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
  if (!info || lines == 0 || !DibFitsBudget(info->bmiHeader)) return 0;
  // The bits hold `lines` scan lines from `startScan`: describe just those rows.
  BITMAPINFO part;
  // Works on a copy of the header, because the height is changed below and the caller's structure
  // is const.
  CopyDibInfo(info, usage, part);
  bool bottomUp = info->bmiHeader.biHeight > 0;
  // Widened before negating, since the lowest LONG has no positive counterpart. A height of zero
  // gives full = 0 and is refused by the next test.
  int64_t full = bottomUp ? info->bmiHeader.biHeight : -int64_t(info->bmiHeader.biHeight);
  if (startScan >= full) return 0;
  // Cuts a band that runs past the picture: height 100, startScan 90 and 20 lines leave 10 rows.
  // The sign put on the height next keeps the row direction.
  int64_t rows = std::min<int64_t>(lines, full - startScan);
  part.bmiHeader.biHeight = bottomUp ? LONG(rows) : -LONG(rows);
  Blit b;
  if (!Prepare(dest, x, y, int(width), int(height), SRCCOPY, b)) return 0;
  std::vector<RGBQUAD> table;
  Surface src;
  if (!SurfaceOfDib(bits, &part, usage, b.dest, table, src)) return 0;
  b.src = &src;
  b.sw = int(width);
  b.sh = int(height);
  b.sx = sx;
  if (bottomUp) {
    // Rows counted from the bottom of the full picture; the part starts at startScan.
    b.sy = int(rows - (int64_t(sy) - startScan) - int64_t(height));
  } else {
    b.sy = int(int64_t(sy) - startScan);
  }
  if (!Run(b)) return 0;
  return int(rows);
}

// Has its own pixel loop instead of Run, but shares the clipping and the Axis mapping. It samples
// one source pixel per destination pixel whatever the stretch mode.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sw, int sh, BLENDFUNCTION blend) {
  if (width < 0 || height < 0 || sw < 0 || sh < 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
  Blit b;
  if (!Prepare(dest, x, y, width, height, SRCCOPY, b)) return FALSE;
  Surface src;
  if (!PrepareSource(source, sx, sy, sw, sh, src, b)) return FALSE;
  // The source rectangle must lie entirely within the surface, stricter than Run, which just skips
  // what is missing. The 64-bit sums keep the check from wrapping.
  if (b.sx < 0 || b.sy < 0 || int64_t(b.sx) + sw > src.width || int64_t(b.sy) + sh > src.height)
    return FALSE;
  if (width == 0 || height == 0) return TRUE;
  std::vector<RECT> clip = ClipRects(*b.dest, b.dst);
  RECT bound{};
  for (const RECT& r : clip) UnionRect(&bound, &bound, &r);
  RECT area{LONG(std::max<int64_t>(b.x, bound.left)), LONG(std::max<int64_t>(b.y, bound.top)),
            LONG(std::min<int64_t>(int64_t(b.x) + width, bound.right)),
            LONG(std::min<int64_t>(int64_t(b.y) + height, bound.bottom))};
  if (IsRectEmpty(&area)) return TRUE;
  Axis xs, ys;
  xs.Build(area.left, area.right, b.x, width, b.sx, sw, false, true, src.width);
  ys.Build(area.top, area.bottom, b.y, height, b.sy, sh, false, true, src.height);
  // Only 32-bit pixels have a byte for alpha; with other depths the flag is ignored and the
  // constant alone decides.
  bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && src.bpp == 32;
  uint32_t constant = blend.SourceConstantAlpha;
  for (int dy = area.top; dy < area.bottom; ++dy) {
    if (ys.Begin(dy) >= ys.End(dy)) continue;
    ForEachSpan(clip, dy, area.left, area.right, [&](int l, int r) {
      for (int dx = l; dx < r; ++dx) {
        if (xs.Begin(dx) >= xs.End(dx)) continue;
        uint32_t raw = ReadRaw(src, xs.Begin(dx), ys.Begin(dy));
        uint32_t s = RgbOfRaw(src, raw);
        uint32_t d = RgbOfRaw(b.dst, ReadRaw(b.dst, dx, dy));
        uint32_t out = 0;
        // Premultiplied source: d = s × ca + d × (1 − sa × ca).
        uint32_t sa = perPixel ? (raw >> 24) * constant / 255 : constant;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
          // Premultiplied colours are scaled by the constant alone, because their own alpha is
          // already in them. Source 100, alpha 128, constant 255 over 200 gives 100 + 100 = 200.
          // Without pixel alpha, a constant of 128 mixes 100 and 200 to 150.
          uint32_t v = perPixel ? (sc * constant + 127) / 255 + (dc * (255 - sa) + 127) / 255
                                : (sc * sa + dc * (255 - sa) + 127) / 255;
          // A source whose colour exceeds its alpha can add up to more than 255; without the limit
          // it would spill into the next channel.
          out |= std::min<uint32_t>(v, 255) << shift;
        }
        uint32_t outRaw = RawOfRgb(b.dst, out);
        if (b.dst.bpp == 32 && perPixel) {
          uint32_t da = ReadRaw(b.dst, dx, dy) >> 24;
          // Alpha is combined by the same rule as the colours, so an opaque destination stays
          // opaque: sa = 128 over 255 gives 128 + 127 = 255.
          outRaw |= std::min<uint32_t>(sa + (da * (255 - sa) + 127) / 255, 255) << 24;
        }
        WriteRaw(b.dst, dx, dy, outRaw);
      }
    });
  }
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DC* d = FindDC(dc);
  Surface s;
  if (!d || !SurfaceOf(*d, s)) return COLORREF(CLR_INVALID);
  POINT p = ToSurface(*d, x, y);
  // The clip test comes before the read, so a point outside all the rectangles yields CLR_INVALID
  // without touching the pixels.
  for (const RECT& r : ClipRects(*d, s))
    if (PtInRect(&r, p)) return ColorRefFromRgb(RgbOfRaw(s, ReadRaw(s, p.x, p.y)));
  return COLORREF(CLR_INVALID);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DC* d = FindDC(dc);
  Surface s;
  if (!d || !SurfaceOf(*d, s)) return COLORREF(CLR_INVALID);
  POINT p = ToSurface(*d, x, y);
  for (const RECT& r : ClipRects(*d, s))
    if (PtInRect(&r, p)) {
      uint32_t raw = RawOfRgb(s, ResolveColor(*d, color));
      WriteRaw(s, p.x, p.y, raw);
      // Returns the colour as stored, read back from the raw value, which on a paletted surface
      // may differ from the one asked for. Returning at the first matching rectangle means a
      // single write.
      return ColorRefFromRgb(RgbOfRaw(s, raw));
    }
  return COLORREF(CLR_INVALID);
}
