// Windows metafiles, with or without the placeable header: the header and the records.
// Parameters of a record are 16-bit words, stored last argument first.

#include <cstring>

#include "platform/framework/MetafilePlayer.h"

namespace metafile {

namespace {

// Compared with the first four bytes read little-endian, so a placeable file begins with the bytes
// D7 CD C6 9A.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Byte sizes. The placeable header, when there is one, comes before the standard header, so
// records begin at byte 40 with it and at byte 18 without.
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;

// Function codes as stored at byte 4 of a record. A code listed here need not have a case in Play:
// META_REALIZEPALETTE, for one, falls to the default and does nothing.
enum : uint16_t {
  META_EOF = 0x0000, META_SAVEDC = 0x001E, META_REALIZEPALETTE = 0x0035, META_SETPALENTRIES = 0x0037,
  META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106, META_RESTOREDC = 0x0127,
  META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_OFFSETWINDOWORG = 0x020F,
  META_LINETO = 0x0213, META_MOVETO = 0x0214, META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325, META_SCALEWINDOWEXT = 0x0410, META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F, META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_CREATEREGION = 0x06FF, META_ARC = 0x0817,
  META_PIE = 0x081A, META_CHORD = 0x0830, META_BITBLT = 0x0922, META_STRETCHBLT = 0x0B23, META_DIBBITBLT = 0x0940, META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43,
};

// One record: its parameter words start at byte 6.
struct Record {
  Reader r;
  size_t words;  // parameter words
  // The index is a word position, not an argument number: P(0) is the last argument. The result is
  // signed, so callers that want a count, slot or flag set cast it to uint16_t; otherwise 40000
  // would arrive as -25536.
  int16_t P(size_t i) const {
    if (i >= words) Invalid();
    return r.S16(6 + 2 * i);
  }
  // Takes words i and i + 1, low word first, so both must lie inside the record. Colours and
  // raster operations are stored this way.
  uint32_t U32(size_t i) const {
    if (i + 1 >= words) Invalid();
    return r.U32(6 + 2 * i);
  }
};

// Points are stored x first, unlike scalar arguments, where y comes before x. The count is checked
// against the bytes present before reserve, so a damaged count raises an error instead of asking
// for a huge allocation.
std::vector<PointF> Points16(const Reader& r, size_t at, uint64_t count) {
  r.NeedItems(at, count, 4);
  std::vector<PointF> pts;
  pts.reserve(count);
  for (uint64_t i = 0; i < count; ++i) pts.push_back({double(r.S16(at + 4 * i)), double(r.S16(at + 4 * i + 2))});
  return pts;
}

// Tells a blit with a bitmap from one without by the DIB header size: 12 for the core header, 40
// to 124 for the info headers. A DIBBITBLT without a bitmap is 24 bytes long, so four bytes at
// offset 22 do not fit and the answer is false.
bool HasDib(const Record& rec, size_t at) {
  if (!rec.r.Has(at, 4)) return false;
  const uint32_t headerSize = rec.r.U32(at);
  return headerSize == 12 || (headerSize >= 40 && headerSize <= 124);
}

// A create record does not name its slot; later records refer to it by the number it got here.
// Each create record must therefore store exactly one object, in file order.
void StoreNew(Player& p, const Object& o) { p.Store(p.FirstFreeSlot(), o); }

void Blit(Player& p, const Record& rec, size_t dibAt, double x, double y, double w, double h, int sx, int sy,
          int sw, int sh, UINT usage, DWORD rop) {
  Reader info, bits;
  // The DIB takes up the rest of the record. If the record were shorter than dibAt the subtraction
  // would wrap, but Sub tests the offset first and raises the error.
  SplitPackedDib(rec.r.Sub(dibAt, rec.r.Size() - dibAt), info, bits);
  p.StretchBits(x, y, w, h, sx, sy, sw, sh, info, bits, usage, rop);
}

// The old device-dependent bitmap of BITBLT and STRETCHBLT: monochrome (0 takes the text
// colour, 1 the background colour, as GDI blits it) or 24/32-bit rows, top row first, each
// row padded to 16 bits. It is repacked into a DIB for the shared bitmap path.
void BlitBitmap16(Player& p, const Record& rec, size_t at, double x, double y, double w, double h, int sx,
                  int sy, int sw, int sh, DWORD rop) {
  const Reader& r = rec.r;
  // The bitmap header is 10 bytes: a type word that is not read, width, height, bytes per row,
  // then planes and bits per pixel as single bytes. The rows follow at `at` + 10.
  const int width = r.S16(at + 2), height = r.S16(at + 4), widthBytes = r.S16(at + 6);
  const int planes = r.U8(at + 8), bpp = r.U8(at + 9);
  // Positive sizes are relied on below, where height is negated for the DIB header and both values
  // are converted to unsigned types.
  if (width <= 0 || height <= 0 || planes != 1) Invalid();
  if (bpp != 1 && bpp != 24 && bpp != 32) return;  // palette formats of a device not known here
  // rowBytes is the pixel data of a row, stride the same rounded up to the 4 bytes a DIB row
  // needs. A monochrome row of 10 pixels has 2 bytes and a stride of 4; a 24-bit row of 3 pixels
  // has 9 and 12.
  const int64_t rowBytes = (int64_t(width) * bpp + 7) / 8, stride = (rowBytes + 3) & ~int64_t(3);
  // Source rows may be longer than their pixels need, never shorter. As rowBytes is at least 1,
  // this also refuses a zero or negative row size before NeedItems divides by it.
  if (widthBytes < rowBytes) Invalid();
  r.NeedItems(at + 10, uint64_t(height), size_t(widthBytes));
  std::vector<uint8_t> dib;
  auto put32 = [&dib](uint32_t v) {
    for (int i = 0; i < 4; ++i) dib.push_back(uint8_t(v >> (8 * i)));
  };
  // The ten fields of a 40-byte BITMAPINFOHEADER. The negative height marks the rows as top-down,
  // and the fourth value packs planes (low word) and bit count (high word). A colour count of 0
  // means the full table, two entries for monochrome.
  for (uint32_t v : {40u, uint32_t(width), uint32_t(-height), 1u | uint32_t(bpp) << 16, 0u, 0u, 0u, 0u, 0u, 0u})
    put32(v);
  if (bpp == 1) {
    const DeviceState& s = p.State();
    // COLORREF keeps red in the low byte while a DIB colour entry starts with blue, so the two are
    // swapped: 0x0000FF (red) is written as the bytes 00 00 FF 00. The colours are those in force
    // when the blit is played.
    for (COLORREF c : {s.textColor, s.bkColor}) put32(GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16);
  }
  // 40, or 48 with the two monochrome colour entries.
  const size_t headerBytes = dib.size();
  // Zero fill supplies the padding at the end of each row, since only rowBytes are copied. This is
  // the last change of size, so the pointers taken from `dib` below stay valid.
  dib.resize(headerBytes + size_t(stride) * height, 0);
  for (int row = 0; row < height; ++row)
    memcpy(dib.data() + headerBytes + size_t(row) * stride, r.Data() + at + 10 + size_t(row) * widthBytes,
           size_t(rowBytes));
  // Both readers only point into `dib`, which has to outlive the StretchBits call.
  const Reader info(dib.data(), headerBytes), bits(dib.data() + headerBytes, dib.size() - headerBytes);
  // Rows counted from the top, as the top-down DIB counts them.
  p.StretchBits(x, y, w, h, sx, sy, sw, sh, info, bits, DIB_RGB_COLORS, rop);
}

// A blit record without a bitmap ends with height, width, y, x.
void PatBltFromTail(Player& p, const Record& rec, DWORD rop) {
  // Counting from the end lets records with different leading words share this code. A DIBBITBLT
  // of 9 words gives x = P(8), y = P(7), width = P(6), height = P(5). Six words is the least that
  // holds the raster operation and the four values.
  const size_t n = rec.words;
  if (n < 6) Invalid();
  p.PatBlt(rec.P(n - 1), rec.P(n - 2), rec.P(n - 3), rec.P(n - 4), rop);
}

// Carries out one record on the player. Arguments are read through `rec`, which raises
// EInvalidGraphic when a word is not there, so a record that is too short stops playback instead
// of drawing with stray values.
void Play(Player& p, uint16_t function, const Record& rec) {
  DeviceState& s = p.State();
  const Reader& r = rec.r;
  switch (function) {
    case META_SETBKCOLOR: p.SetBkColor(rec.U32(0)); break;
    case META_SETTEXTCOLOR: p.SetTextColor(rec.U32(0)); break;
    case META_SETBKMODE: p.SetBkMode(rec.P(0)); break;
    // Played into a rectangle, the window always maps onto it; only the kind of scaling
    // can change.
    case META_SETMAPMODE:
      if (rec.P(0) == MM_ISOTROPIC || rec.P(0) == MM_ANISOTROPIC) s.mapMode = rec.P(0);
      break;
    case META_SETROP2: p.SetRop2(rec.P(0)); break;
    case META_SETPOLYFILLMODE: s.fillMode = rec.P(0) == WINDING ? WINDING : ALTERNATE; break;
    case META_SETTEXTALIGN: s.textAlign = static_cast<uint16_t>(rec.P(0)); break;
    case META_SETWINDOWORG: s.windowOrg = {double(rec.P(1)), double(rec.P(0))}; break;
    case META_SETWINDOWEXT: s.windowExt = {double(rec.P(1)), double(rec.P(0))}; break;
    case META_OFFSETWINDOWORG: s.windowOrg = {s.windowOrg.x + rec.P(1), s.windowOrg.y + rec.P(0)}; break;
    case META_SCALEWINDOWEXT:
      // The words are y divisor, y multiplier, x divisor, x multiplier. A zero in either divisor
      // leaves both axes as they were. The arithmetic is in double, so an extent of 5 scaled by
      // 1/2 becomes 2.5.
      if (rec.P(0) != 0 && rec.P(2) != 0)
        s.windowExt = {s.windowExt.x * rec.P(3) / rec.P(2), s.windowExt.y * rec.P(1) / rec.P(0)};
      break;
    case META_LINETO: p.LineTo({double(rec.P(1)), double(rec.P(0))}); break;
    case META_MOVETO: p.MoveTo({double(rec.P(1)), double(rec.P(0))}); break;
    case META_EXCLUDECLIPRECT:
      p.ExcludeClip(rec.P(3), rec.P(2), rec.P(1), rec.P(0));
      break;
    case META_INTERSECTCLIPRECT:
      p.IntersectClip(rec.P(3), rec.P(2), rec.P(1), rec.P(0));
      break;
    case META_SELECTCLIPREGION:
      // Slot 0 means no region and brings back the destination's clip. Other values change
      // nothing, because CREATEREGION stores a placeholder without the region's shape.
      if (rec.P(0) == 0) p.ClipPageRect(nullptr, true);
      break;
    case META_ARC: case META_PIE: case META_CHORD: {
      const Player::ArcKind kind = function == META_ARC ? Player::kArc : function == META_PIE ? Player::kPie
                                                                                              : Player::kChord;
      // Words 7 to 4 are the bounding box as left, top, right, bottom; then come the start point
      // and the end point, each with x in the higher word.
      p.Arc(kind, rec.P(7), rec.P(6), rec.P(5), rec.P(4), {double(rec.P(3)), double(rec.P(2))},
            {double(rec.P(1)), double(rec.P(0))});
      break;
    }
    case META_ELLIPSE: p.Ellipse(rec.P(3), rec.P(2), rec.P(1), rec.P(0)); break;
    case META_RECTANGLE: p.Rectangle(rec.P(3), rec.P(2), rec.P(1), rec.P(0)); break;
    case META_ROUNDRECT: p.RoundRect(rec.P(5), rec.P(4), rec.P(3), rec.P(2), rec.P(1), rec.P(0)); break;
    // The raster operation fills words 0 and 1, so the rectangle starts at word 2.
    case META_PATBLT: p.PatBlt(rec.P(5), rec.P(4), rec.P(3), rec.P(2), rec.U32(0)); break;
    case META_SAVEDC: p.SaveState(); break;
    case META_RESTOREDC: p.RestoreState(rec.P(0)); break;
    case META_SETPIXEL: p.SetPixel({double(rec.P(3)), double(rec.P(2))}, rec.U32(0)); break;
    case META_TEXTOUT: {
      const size_t count = static_cast<uint16_t>(rec.P(0));
      const std::string text = AnsiToUtf8(r, 8, count);
      // The string is padded to an even length and y and x come after it, so their place depends
      // on the count: 5 characters from byte 8 end at 13 and y is at 14; with 4 characters it is
      // at 12.
      const size_t after = (8 + count + 1) & ~size_t(1);
      p.Text({double(r.S16(after + 2)), double(r.S16(after))}, text, 0, nullptr, {});
      break;
    }
    case META_EXTTEXTOUT: {
      const PointF ref{double(rec.P(1)), double(rec.P(0))};
      const size_t count = static_cast<uint16_t>(rec.P(2));
      const UINT options = static_cast<uint16_t>(rec.P(3));
      size_t at = 14;
      RECT box{};
      // The rectangle is stored only when one of these options is set. Without it the string
      // starts at byte 14, with it at byte 22.
      const bool hasBox = options & (ETO_OPAQUE | ETO_CLIPPED);
      if (hasBox) {
        box = {r.S16(14), r.S16(16), r.S16(18), r.S16(20)};
        at = 22;
      }
      const std::string text = AnsiToUtf8(r, at, count);
      at = (at + count + 1) & ~size_t(1);
      std::vector<double> advances;
      // Character advances are optional. They are taken only if there is one for each byte of the
      // string; otherwise the list stays empty.
      if (r.Has(at, count * 2) && count > 0)
        for (size_t i = 0; i < count; ++i) advances.push_back(r.S16(at + 2 * i));
      p.Text(ref, text, options, hasBox ? &box : nullptr, advances);
      break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
      std::vector<PointF> pts = Points16(r, 8, static_cast<uint16_t>(rec.P(0)));
      if (function == META_POLYGON) p.PolyPolygon({pts});
      else p.Polyline(pts, false, false);
      break;
    }
    case META_POLYPOLYGON: {
      const size_t polys = static_cast<uint16_t>(rec.P(0));
      // All the point counts come first, then the points of all polygons in one run. With two
      // polygons of 3 and 4 points, the points start at byte 12 and the second polygon at byte 24.
      r.NeedItems(8, polys, 2);
      size_t at = 8 + polys * 2;
      std::vector<std::vector<PointF>> all;
      for (size_t i = 0; i < polys; ++i) {
        const size_t n = r.U16(8 + 2 * i);
        all.push_back(Points16(r, at, n));
        at += n * 4;
      }
      p.PolyPolygon(all);
      break;
    }
    case META_SELECTOBJECT: p.Select(static_cast<uint16_t>(rec.P(0))); break;
    case META_DELETEOBJECT: p.Delete(static_cast<uint16_t>(rec.P(0))); break;
    case META_CREATEPENINDIRECT: {
      Object o;
      o.kind = Object::kPen;
      // The width is a point of which only x is used; its y, word 2, is passed over, which puts
      // the colour at byte 12. The mask drops the top byte of the colour.
      o.pen = LogPen{static_cast<uint16_t>(rec.P(0)), double(rec.P(1)), false, r.U32(12) & 0xFFFFFF};
      StoreNew(p, o);
      break;
    }
    case META_CREATEBRUSHINDIRECT: {
      Object o;
      o.kind = Object::kBrush;
      const uint16_t style = static_cast<uint16_t>(rec.P(0));
      // Styles other than null and hatched become solid in the record's colour. The remainder
      // keeps the hatch within the six GDI patterns, 0 to 5.
      o.brush = LogBrush{style == BS_NULL || style == BS_HATCHED ? UINT(style) : BS_SOLID, r.U32(8) & 0xFFFFFF,
                         static_cast<uint16_t>(r.S16(12)) % 6, 0};
      StoreNew(p, o);
      break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
      Reader dibInfo, bits;
      SplitPackedDib(r.Sub(10, r.Size() - 10), dibInfo, bits);
      Object o;
      o.kind = Object::kBrush;
      // MakePattern returns 0 when it cannot build the bitmap; the object is stored all the same,
      // as a mid-grey solid brush, and keeps its slot. The bitmap belongs to the table entry once
      // stored.
      o.brush = LogBrush{BS_SOLID, 0x808080, 0, p.MakePattern(dibInfo, bits, static_cast<uint16_t>(rec.P(1)))};
      StoreNew(p, o);
      break;
    }
    case META_CREATEFONTINDIRECT: {
      Object o;
      o.kind = Object::kFont;
      LogFont& f = o.font;
      f.height = rec.P(0);
      f.width = rec.P(1);
      f.escapement = rec.P(2);
      // Word 3, the orientation, is skipped. The single-byte fields start at byte 16 and the face
      // name at byte 24.
      f.weight = rec.P(4);
      f.italic = r.U8(16) != 0;
      f.underline = r.U8(17) != 0;
      f.strikeOut = r.U8(18) != 0;
      f.charset = r.U8(19);
      // The face name ends at a zero byte, after 32 characters or at the end of the record,
      // whichever comes first, so it need not be terminated.
      size_t n = 0;
      while (n < 32 && r.Has(24 + n, 1) && r.U8(24 + n) != 0) ++n;
      f.face = AnsiToUtf8(r, 24, n);
      StoreNew(p, o);
      break;
    }
    // Objects that are not drawn still take their slot, so later indices stay right.
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    case META_CREATEREGION: {
      Object o;
      o.kind = Object::kOther;
      StoreNew(p, o);
      break;
    }
    case META_BITBLT: {
      const DWORD rop = rec.U32(0);
      // A source bitmap needs at least its 10-byte header at byte 22. Without one the record is a
      // plain brush fill.
      if (!r.Has(22, 10)) return PatBltFromTail(p, rec, rop);
      // This record has a single size, used for both source and destination, so nothing is scaled
      // in logical units.
      const int w = rec.P(5), h = rec.P(4);
      BlitBitmap16(p, rec, 22, rec.P(7), rec.P(6), w, h, rec.P(3), rec.P(2), w, h, rop);
      break;
    }
    case META_STRETCHBLT: {
      const DWORD rop = rec.U32(0);
      if (!r.Has(26, 10)) return PatBltFromTail(p, rec, rop);
      BlitBitmap16(p, rec, 26, rec.P(9), rec.P(8), rec.P(7), rec.P(6), rec.P(5), rec.P(4), rec.P(3), rec.P(2), rop);
      break;
    }
    case META_DIBBITBLT: {
      const DWORD rop = rec.U32(0);
      if (!HasDib(rec, 22)) return PatBltFromTail(p, rec, rop);
      const int w = rec.P(5), h = rec.P(4);
      Blit(p, rec, 22, rec.P(7), rec.P(6), w, h, rec.P(3), rec.P(2), w, h, DIB_RGB_COLORS, rop);
      break;
    }
    case META_DIBSTRETCHBLT: {
      const DWORD rop = rec.U32(0);
      if (!HasDib(rec, 26)) return PatBltFromTail(p, rec, rop);
      Blit(p, rec, 26, rec.P(9), rec.P(8), rec.P(7), rec.P(6), rec.P(5), rec.P(4), rec.P(3), rec.P(2),
           DIB_RGB_COLORS, rop);
      break;
    }
    case META_STRETCHDIB:
      // Word 2 holds the colour usage, which moves the remaining arguments up by one compared with
      // DIBSTRETCHBLT and the DIB to byte 28. There is no form without a bitmap here.
      Blit(p, rec, 28, rec.P(10), rec.P(9), rec.P(8), rec.P(7), rec.P(6), rec.P(5), rec.P(4), rec.P(3),
           static_cast<uint16_t>(rec.P(2)), rec.U32(0));
      break;
    default: break;  // skipped by its size
  }
}

// Walks the records, handing each to `visit`; the walk itself refuses sizes that lie.
template <typename Visit>
void Walk(const Reader& file, size_t at, Visit visit) {
  while (at < file.Size()) {
    if (file.Size() - at < 6) Invalid();
    // The size counts 16-bit words and includes the 6-byte head: 4 means 8 bytes and one parameter
    // word. Doubling in 64 bits keeps a large value from wrapping to a small one.
    const uint64_t bytes = uint64_t(file.U32(at)) * 2;
    const uint16_t function = file.U16(at + 4);
    // A size under 6 bytes is refused also because a size of 0 would keep the loop on the same
    // record for ever.
    if (bytes < 6 || bytes > file.Size() - at) Invalid();
    // Anything after the end record is ignored. A file without one is accepted if its last record
    // ends exactly at the end of the data.
    if (function == META_EOF) return;
    visit(function, Record{file.Sub(at, bytes), size_t((bytes - 6) / 2)});
    at += bytes;
  }
}

}  // namespace

// The placeable key is enough by itself. Otherwise the standard header must fit: type 1 or 2, a
// header size of 9 words and version 0x0100 or 0x0300. Records are not looked at.
bool LooksLikeWmf(const uint8_t* data, size_t size) {
  const Reader r(data, size);
  if (r.Has(0, 4) && r.U32(0) == kPlaceableKey) return true;
  return r.Has(0, kHeaderSize) && (r.U16(0) == 1 || r.U16(0) == 2) && r.U16(2) == 9 &&
         (r.U16(4) == 0x0100 || r.U16(4) == 0x0300);
}

WmfInfo ReadWmfInfo(const Reader& file) {
  if (!LooksLikeWmf(file.Data(), file.Size())) Invalid();
  WmfInfo info;
  if (file.U32(0) == kPlaceableKey) {
    file.Need(0, kPlaceableSize);
    info.placeable = true;
    // The box follows the 4-byte key and a 2-byte handle, as signed left, top, right, bottom.
    info.box = {file.S16(6), file.S16(8), file.S16(10), file.S16(12)};
    info.unitsPerInch = file.U16(14);
    info.recordsAt = kPlaceableSize;
  }
  const size_t h = info.recordsAt;
  file.Need(h, kHeaderSize);
  // Needed for placeable files, where LooksLikeWmf stopped at the key and never saw this header.
  if ((file.U16(h) != 1 && file.U16(h) != 2) || file.U16(h + 2) != 9) Invalid();
  info.objects = file.U16(h + 10);
  bool orgSeen = false;
  // Finds the first window origin and the first extent, independently of each other. Since it
  // walks to the end record, it also refuses a file with a bad record size before anything is
  // played.
  Walk(file, h + kHeaderSize, [&](uint16_t function, const Record& rec) {
    if (function == META_SETWINDOWEXT && !info.hasWindowExt) {
      info.hasWindowExt = true;
      info.windowExt = {double(rec.P(1)), double(rec.P(0))};
    } else if (function == META_SETWINDOWORG && !orgSeen) {
      orgSeen = true;
      info.windowOrg = {double(rec.P(1)), double(rec.P(0))};
    }
  });
  return info;
}

// `info` must come from ReadWmfInfo on the same file, as it gives the object table size and the
// start of the records. The fit transform is the identity because the viewport below is already
// the destination in pixels; 96 / 25.4 is 96 dpi in pixels per millimetre.
void PlayWmf(const Reader& file, const WmfInfo& info, HDC dc, const RECT& dest) {
  Player player(dc, dest, Xform{}, PointF{96 / 25.4, 96 / 25.4}, info.objects);
  DeviceState& s = player.State();
  s.mapMode = MM_ANISOTROPIC;
  // The starting window: the placeable box goes first, then the extent and origin found in the
  // records. With neither, the default 1 by 1 window holds until a record sets one. Window records
  // still take effect during play.
  if (info.placeable) {
    s.windowOrg = {double(info.box.left), double(info.box.top)};
    s.windowExt = {double(info.box.right - info.box.left), double(info.box.bottom - info.box.top)};
  } else if (info.hasWindowExt) {
    s.windowOrg = info.windowOrg;
    s.windowExt = info.windowExt;
  }
  s.viewportOrg = {double(dest.left), double(dest.top)};
  s.viewportExt = {double(dest.right - dest.left), double(dest.bottom - dest.top)};
  Walk(file, info.recordsAt + kHeaderSize,
       [&](uint16_t function, const Record& rec) { Play(player, function, rec); });
}

}  // namespace metafile
