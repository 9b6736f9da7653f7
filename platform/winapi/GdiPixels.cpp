// Pixel access, colour matching, raster operations and brushes, shared by every drawing call.

#include <algorithm>
#include <cstring>

#include "platform/winapi/GdiInternal.h"

namespace gdi {

// Turns bitmaps, frame buffers and packed DIBs into one kind of pixel view, and reads, writes,
// matches and combines pixels through it. Drawing code first obtains a Surface, then maps
// positions with ToSurface, limits them with ClipRects, and works on raw values: ReadRaw and
// WriteRaw move them, RgbOfRaw and RawOfRgb convert them to and from colours, and the two raster
// functions combine them bit by bit. BrushPainter prepares a brush's raw values for one surface
// and then answers per position. A Surface only borrows its pixels and colour table, so their
// owners must outlive it.
bool SurfaceOf(Bitmap& b, Surface& s) {
  if (b.width <= 0 || b.height <= 0 || b.pixels.empty()) return false;
  s = Surface{};
  s.width = b.width;
  s.height = b.height;
  s.bpp = b.bpp;
  s.mono = b.mono;
  s.colors = b.colors.empty() ? nullptr : b.colors.data();
  s.colorCount = int(b.colors.size());
  // Without bit fields the surface keeps the default 5-5-5 or 8-8-8 layout.
  if (b.compression == BI_BITFIELDS) s.SetMasks(b.masks);
  if (b.bottomUp) {
    // The top picture row is the last one in memory. With 3 rows of 8 bytes, top is at byte 16 and
    // the pitch is -8, so row 2 lands at byte 0.
    s.top = b.pixels.data() + b.stride * (b.height - 1);
    s.pitch = -b.stride;
  } else {
    s.top = b.pixels.data();
    s.pitch = b.stride;
  }
  return true;
}

// Frame buffer memory takes precedence over the selected bitmap. False means there is nothing to
// draw on.
bool SurfaceOf(DC& dc, Surface& s) {
  if (dc.surfacePixels) {
    s = Surface{};
    s.top = reinterpret_cast<uint8_t*>(dc.surfacePixels);
    s.pitch = dc.surfaceStride;
    s.width = dc.surfaceWidth;
    s.height = dc.surfaceHeight;
    s.bpp = 32;
    return s.width > 0 && s.height > 0;
  }
  Bitmap* b = FindBitmap(dc.state.bitmap);
  return b && SurfaceOf(*b, s);
}

void PaletteColors(DC* dc, const WORD* indices, int count, std::vector<RGBQUAD>& out) {
  Palette* p = dc ? FindPalette(dc->state.palette) : nullptr;
  // Without a DC, or when its palette handle finds nothing, the indices refer to the default
  // palette.
  if (!p) p = FindPalette(GetStockObject(DEFAULT_PALETTE));
  out.resize(size_t(count));
  for (int i = 0; i < count; ++i) {
    size_t k = indices[i];
    // Stays black when the index lies beyond the palette.
    out[size_t(i)] = RGBQUAD{0, 0, 0, 0};
    if (p && k < p->entries.size()) {
      const PALETTEENTRY& e = p->entries[k];
      out[size_t(i)] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
  }
}

bool DibFitsBudget(const BITMAPINFOHEADER& h) {
  // Widened before the sign changes, since the most negative 32-bit height has no positive
  // counterpart in 32 bits.
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  int64_t stride = 0, bytes = 0;
  return h.biBitCount > 0 && DibStride(h.biWidth, h.biBitCount, stride) &&
         ImageBytes(stride, height, bytes);
}

void CopyDibInfo(const BITMAPINFO* in, UINT usage, BITMAPINFO& out) {
  out = BITMAPINFO{};
  out.bmiHeader = in->bmiHeader;
  const BITMAPINFOHEADER& h = in->bmiHeader;
  size_t bytes = 0;
  if (h.biBitCount >= 1 && h.biBitCount <= 8) {
    // At 4 bits per pixel, biClrUsed of 0 means all 16 colours, and a claim of 300 is cut to 16.
    DWORD max = DWORD(1) << h.biBitCount;
    DWORD count = h.biClrUsed == 0 ? max : std::min(h.biClrUsed, max);
    // With DIB_PAL_COLORS the table holds 16-bit palette indices, half the size of a quad.
    bytes = count * (usage == DIB_PAL_COLORS ? sizeof(WORD) : sizeof(RGBQUAD));
  } else if (h.biCompression == BI_BITFIELDS) {
    bytes = 3 * sizeof(DWORD);
  }
  // The largest case is 256 quads, 1024 bytes, which the destination array must hold. Deep formats
  // without masks copy nothing.
  std::memcpy(out.bmiColors, in->bmiColors, bytes);
}

// The surface points into both bits and table for indexed formats, so neither may be freed or
// resized while it is in use.
bool SurfaceOfDib(const void* bits, const BITMAPINFO* info, UINT usage, DC* dc,
                  std::vector<RGBQUAD>& table, Surface& s, int64_t bytes) {
  if (!bits || !info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Compressed pictures are refused; bit fields are accepted only for the two depths that can
  // carry masks.
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return false;
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  int64_t stride = 0, size = 0;
  if (!DibStride(h.biWidth, bpp, stride) || !ImageBytes(stride, height, size)) return false;
  // A negative byte count means the caller does not know the size, and the check is skipped.
  if (bytes >= 0 && bytes < size) return false;
  s = Surface{};
  s.width = h.biWidth;
  s.height = int(height);
  s.bpp = bpp;
  // Surface serves reading and writing alike, so const is cast away; callers with read-only bits
  // must not write through the view.
  uint8_t* base = static_cast<uint8_t*>(const_cast<void*>(bits));
  // A positive height means the rows are stored bottom first.
  if (h.biHeight > 0) {
    s.top = base + stride * (height - 1);
    s.pitch = -stride;
  } else {
    s.top = base;
    s.pitch = stride;
  }
  if (bpp <= 8) {
    int max = 1 << bpp;
    int count = h.biClrUsed == 0 ? max : int(std::min<DWORD>(h.biClrUsed, DWORD(max)));
    if (usage == DIB_PAL_COLORS) {
      PaletteColors(dc, reinterpret_cast<const WORD*>(info->bmiColors), count, table);
    } else {
      table.assign(info->bmiColors, info->bmiColors + count);
    }
    s.colors = table.data();
    s.colorCount = count;
  } else if (h.biCompression == BI_BITFIELDS) {
    // The three masks follow the header where a colour table would start.
    uint32_t masks[3];
    std::memcpy(masks, info->bmiColors, sizeof masks);
    s.SetMasks(masks);
  }
  return true;
}

uint32_t RawMask(const Surface& s) {
  // 32 bits are handled apart because shifting a 32-bit one by 32 is undefined. For 4 bits the
  // result is 0xF.
  return s.bpp >= 32 ? 0xFFFFFFFFu : s.bpp == 24 ? 0xFFFFFFu : (1u << s.bpp) - 1;
}

// Does no bounds check: x and y must lie inside the surface.
uint32_t ReadRaw(const Surface& s, int x, int y) {
  const uint8_t* row = s.Row(y);
  switch (s.bpp) {
    // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even columns are in the high half of the byte.
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 16: return uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
    case 24: {
      const uint8_t* p = row + 3 * x;
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
}

// Takes the same layout as ReadRaw and also trusts its coordinates. Below 8 bits the byte is read
// and merged, so that neighbouring pixels survive; surplus high bits of raw are dropped.
void WriteRaw(const Surface& s, int x, int y, uint32_t raw) {
  uint8_t* row = s.Row(y);
  switch (s.bpp) {
    case 1: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (raw & 1)
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= uint8_t(~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      if (x & 1)
        b = uint8_t((b & 0xF0) | (raw & 0xF));
      else
        b = uint8_t((b & 0x0F) | ((raw & 0xF) << 4));
      break;
    }
    case 8: row[x] = uint8_t(raw); break;
    case 16:
      row[2 * x] = uint8_t(raw);
      row[2 * x + 1] = uint8_t(raw >> 8);
      break;
    case 24: {
      uint8_t* p = row + 3 * x;
      p[0] = uint8_t(raw);
      p[1] = uint8_t(raw >> 8);
      p[2] = uint8_t(raw >> 16);
      break;
    }
    default: std::memcpy(row + 4 * x, &raw, 4); break;
  }
}

namespace {

int Shift(uint32_t mask) {
  // An empty mask has no lowest set bit, and the loop would never end.
  if (!mask) return 0;
  int n = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++n;
  }
  return n;
}
// Counts the run of ones from the lowest set bit: 0xF800 gives 5. An empty mask gives 0.
int Bits(uint32_t mask) {
  mask >>= Shift(mask);
  int n = 0;
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return n;
}
// A field of `bits` bits widened to 8 by repeating its high bits.
uint32_t Widen(uint32_t v, int bits) {
  if (bits <= 0) return 0;
  // Wider fields keep only their top 8 bits.
  if (bits >= 8) return v >> (bits - 8);
  // For 5 bits, 16 (10000) is repeated to 1000010000 and cut to 10000100, which is 132; 31 becomes
  // 255, so full intensity stays full.
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return out >> (have - 8);
}
// Extracts one channel as 8 bits; an absent channel reads as 0.
uint32_t Field(uint32_t raw, uint32_t mask) {
  return Widen((raw & mask) >> Shift(mask), Bits(mask));
}
// The reverse of Field: keeps the high bits of an 8-bit channel, so 255 under mask 0xF800 becomes
// 31 and then 0xF800.
uint32_t Pack(uint32_t v8, uint32_t mask) {
  int bits = Bits(mask);
  uint32_t v = bits >= 8 ? v8 << (bits - 8) : v8 >> (8 - bits);
  return (v << Shift(mask)) & mask;
}

}  // namespace

uint32_t RgbOfRaw(const Surface& s, uint32_t raw) {
  // Tested before the depth, because a monochrome bitmap has no colour table and would otherwise
  // read as black throughout.
  if (s.mono) return raw & 1 ? 0xFFFFFF : 0;
  switch (s.bpp) {
    case 1:
    case 4:
    case 8:
      return int(raw) < s.colorCount ? RgbFromQuad(s.colors[raw]) : 0;
    case 16:
      if (s.hasMasks)
        return (Field(raw, s.masks[0]) << 16) | (Field(raw, s.masks[1]) << 8) |
               Field(raw, s.masks[2]);
      return (Widen((raw >> 10) & 31, 5) << 16) | (Widen((raw >> 5) & 31, 5) << 8) |
             Widen(raw & 31, 5);
    case 24: return raw & 0xFFFFFF;
    default:
      if (s.hasMasks)
        return (Field(raw, s.masks[0]) << 16) | (Field(raw, s.masks[1]) << 8) |
               Field(raw, s.masks[2]);
      return raw & 0xFFFFFF;
  }
}

// Ties go to the lowest index, and an exact match ends the search. An empty table also yields 0,
// so RawOfRgb checks the count first.
int NearestIndex(const RGBQUAD* colors, int count, uint32_t rgb) {
  int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    int dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

uint32_t RawOfRgb(const Surface& s, uint32_t rgb) {
  if (s.mono) {
    int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    // White when the channels average at least 128: grey (128, 128, 128) sums to 384 and becomes
    // 1, pure red sums to 255 and becomes 0.
    return r + g + b >= 384 ? 1 : 0;
  }
  switch (s.bpp) {
    case 1:
    case 4:
    case 8: return s.colorCount > 0 ? uint32_t(NearestIndex(s.colors, s.colorCount, rgb)) : 0;
    case 16:
      if (s.hasMasks)
        return Pack((rgb >> 16) & 0xFF, s.masks[0]) | Pack((rgb >> 8) & 0xFF, s.masks[1]) |
               Pack(rgb & 0xFF, s.masks[2]);
      // Each channel loses its low three bits: 0xFF8040 gives 31, 16 and 8, packed as 0x7E08.
      return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31);
    case 24: return rgb & 0xFFFFFF;
    default:
      if (s.hasMasks)
        return Pack((rgb >> 16) & 0xFF, s.masks[0]) | Pack((rgb >> 8) & 0xFF, s.masks[1]) |
               Pack(rgb & 0xFF, s.masks[2]);
      return rgb & 0xFFFFFF;
  }
}

// A high byte of 1 marks a palette index, and an index the palette lacks is black. Other high
// bytes are dropped and the rest is taken as a plain colour.
uint32_t ResolveColor(DC& dc, COLORREF color) {
  if ((color >> 24) == 0x01) {  // an index into the DC's logical palette
    Palette* p = FindPalette(dc.state.palette);
    size_t i = color & 0xFFFF;
    if (p && i < p->entries.size()) {
      const PALETTEENTRY& e = p->entries[i];
      return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    }
    return 0;
  }
  return RgbFromColorRef(color & 0xFFFFFF);
}

POINT ToSurface(DC& dc, int x, int y) {
  // Held to ±2^30, where sums of coordinates and extents stay inside 32 bits.
  auto map = [](int64_t v) { return LONG(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
  // The sums are made in 64 bits, so that extreme origins cannot wrap before the clamp.
  return POINT{map(int64_t(x) - dc.state.windowOrg.x + dc.state.viewportOrg.x + dc.origin.x),
               map(int64_t(y) - dc.state.windowOrg.y + dc.state.viewportOrg.y + dc.origin.y)};
}

// An empty result means that nothing may be drawn.
std::vector<RECT> ClipRects(DC& dc, const Surface& s) {
  RECT bounds{0, 0, s.width, s.height};
  // A frame buffer DC is confined to its own part of the surface as well.
  if (dc.surfacePixels) IntersectRect(&bounds, &bounds, &dc.baseClip);
  std::vector<RECT> out;
  if (!dc.state.hasClip) {
    if (!IsRectEmpty(&bounds)) out.push_back(bounds);
    return out;
  }
  // Works on copies, moved from DC to surface coordinates, so the stored clip stays as it was. A
  // clip with no rectangles blocks all drawing.
  for (RECT r : dc.state.clip) {
    OffsetRect(&r, dc.origin.x, dc.origin.y);
    if (IntersectRect(&r, &r, &bounds)) out.push_back(r);
  }
  return out;
}

// Works on whole words, so inverted results also set bits above the surface's depth; RawMask gives
// the bits that count.
uint32_t ApplyRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xC0: return p & s;
    case 0xBB: return ~s | d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x55: return ~d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xAA: return d;
    case 0xFB: return p | ~s | d;
    case 0xB8: return (p & ~s) | (s & d);  // the usual "paint through a mask" code
    case 0xE2: return (d & ~s) | (p & s);
    default: break;
  }
  // Each bit of the code is the result for one combination of pattern, source and
  // destination bits: bit index = P × 4 + S × 2 + D.
  uint32_t out = 0;
  // Code 0xA0 has bits 5 and 7 set: P and D without S, or P and D with S, which together make p &
  // d.
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    out |= term;
  }
  return out;
}

uint32_t ApplyRop2(int mode, uint32_t pen, uint32_t d) {
  switch (mode) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(pen | d);
    case R2_MASKNOTPEN: return ~pen & d;
    case R2_NOTCOPYPEN: return ~pen;
    case R2_MASKPENNOT: return pen & ~d;
    case R2_NOT: return ~d;
    case R2_XORPEN: return pen ^ d;
    case R2_NOTMASKPEN: return ~(pen & d);
    case R2_MASKPEN: return pen & d;
    case R2_NOTXORPEN: return ~(pen ^ d);
    case R2_NOP: return d;
    case R2_MERGENOTPEN: return ~pen | d;
    case R2_MERGEPENNOT: return pen | ~d;
    case R2_MERGEPEN: return pen | d;
    case R2_WHITE: return 0xFFFFFFFFu;
    // An unknown mode acts like R2_COPYPEN.
    default: return pen;
  }
}

namespace {

// Rows of the 8 × 8 hatch patterns, most significant bit leftmost; a set bit is a line.
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

}  // namespace

// Converts the brush's colours for this surface once, so later colour changes in the DC are not
// seen. It keeps a pointer to the brush, which must therefore outlive the painter.
BrushPainter::BrushPainter(DC& dc, const Surface& s, HBRUSH brush) {
  brush_ = FindBrush(brush);
  if (!brush_) return;
  valid = true;
  org_ = dc.state.brushOrg;
  // The brush origin is relative to the DC, while At receives surface positions.
  org_.x += dc.origin.x;
  org_.y += dc.origin.y;
  opaque_ = dc.state.bkMode != TRANSPARENT;
  switch (brush_->log.lbStyle) {
    case BS_NULL: null = true; break;
    case BS_SOLID: solid_ = RawOfRgb(s, ResolveColor(dc, brush_->log.lbColor)); break;
    case BS_HATCHED:
      solid_ = RawOfRgb(s, ResolveColor(dc, brush_->log.lbColor));
      back_ = RawOfRgb(s, ResolveColor(dc, dc.state.bkColor));
      break;
    default: {
      // A monochrome pattern takes the DC's text colour for 0 and background for 1.
      uint32_t fore = RawOfRgb(s, ResolveColor(dc, dc.state.textColor));
      uint32_t back = RawOfRgb(s, ResolveColor(dc, dc.state.bkColor));
      pattern_.resize(brush_->pattern.size());
      for (size_t i = 0; i < pattern_.size(); ++i) {
        uint32_t v = brush_->pattern[i];
        // On a monochrome surface the pattern bits pass straight through; elsewhere they choose
        // between the DC's two colours. Coloured patterns are matched to the surface.
        pattern_[i] = brush_->patternMono ? (s.mono ? v : (v ? back : fore)) : RawOfRgb(s, v);
      }
      // Without tiles At would divide by a zero width, so the brush counts as null.
      if (pattern_.empty()) null = true;
      break;
    }
  }
}

// Lets a caller fill with one value instead of asking At for each pixel.
bool BrushPainter::Solid(uint32_t& raw) const {
  if (!valid || null || brush_->log.lbStyle != BS_SOLID) return false;
  raw = solid_;
  return true;
}

bool BrushPainter::At(int x, int y, uint32_t& raw) const {
  if (!valid || null) return false;
  switch (brush_->log.lbStyle) {
    case BS_SOLID: raw = solid_; return true;
    case BS_HATCHED: {
      // The remainder is negative left of or above the origin, so 8 is added: x = 2 with origin 5
      // gives -3, then column 5.
      int px = ((x - org_.x) % 8 + 8) % 8, py = ((y - org_.y) % 8 + 8) % 8;
      bool line = (kHatch[brush_->log.lbHatch][py] >> (7 - px)) & 1;
      if (line) {
        raw = solid_;
        return true;
      }
      // Gaps between the lines show the destination when the background mode is transparent.
      if (!opaque_) return false;
      raw = back_;
      return true;
    }
    default: {
      int w = brush_->patternWidth, h = brush_->patternHeight;
      // Tiles repeat in both directions from the origin, with the same correction for negative
      // remainders as for hatches.
      int px = ((x - org_.x) % w + w) % w, py = ((y - org_.y) % h + h) % h;
      raw = pattern_[size_t(py) * size_t(w) + size_t(px)];
      return true;
    }
  }
}

}  // namespace gdi
