// Enhanced metafiles: the header and the records.

#include <cmath>

#include "platform/framework/MetafilePlayer.h"

namespace metafile {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// The smallest header accepted; ReadEmfHeader also takes longer ones and skips what it does not
// read.
constexpr size_t kEmfHeaderSize = 88;

// These numbers are the record types as stored in the file, so they must not be renumbered.
enum : uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14,
  EMR_SETPIXELV = 15, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46,
  EMR_PIE = 47, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_SETARCDIRECTION = 57, EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64, EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91,
  EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95,
};
constexpr uint32_t RGN_AND = 1, RGN_COPY = 5;
constexpr UINT ETO_PDY = 0x2000;

PointF Point32(const Reader& r, size_t at) { return {double(r.S32(at)), double(r.S32(at + 4))}; }

// Reads `count` points from offset `at`: 4 bytes each when the coordinates are 16-bit, 8 when they
// are 32-bit. The count comes from the file, so it is checked against the record before memory is
// reserved for it.
std::vector<PointF> Points(const Reader& r, size_t at, uint64_t count, bool sixteen) {
  r.NeedItems(at, count, sixteen ? 4 : 8);
  std::vector<PointF> pts;
  pts.reserve(count);
  for (uint64_t i = 0; i < count; ++i)
    pts.push_back(sixteen ? PointF{double(r.S16(at + 4 * i)), double(r.S16(at + 4 * i + 2))}
                          : Point32(r, at + 8 * i));
  return pts;
}

// The count at 24, the points at 28.
std::vector<PointF> PolyPoints(const Reader& r, bool sixteen) {
  return Points(r, 28, r.U32(24), sixteen);
}

// The number of figures is at 24, the total of points at 28, then one count per figure from 32,
// then all points in one run. For two figures of 3 and 4 points the counts are at 32 and 36 and
// the points start at 40; with 16-bit points the second figure starts at 40 + 3 * 4 = 52.
std::vector<std::vector<PointF>> PolyPolyPoints(const Reader& r, bool sixteen) {
  const uint32_t polys = r.U32(24), total = r.U32(28);
  r.NeedItems(32, polys, 4);
  const size_t pointsAt = 32 + size_t(polys) * 4;
  r.NeedItems(pointsAt, total, sixteen ? 4 : 8);
  std::vector<std::vector<PointF>> out;
  size_t at = pointsAt;
  uint64_t used = 0;
  for (uint32_t i = 0; i < polys; ++i) {
    const uint32_t n = r.U32(32 + 4 * i);
    used += n;
    // The sum is kept in 64 bits so that large counts cannot wrap round and pass this test. Counts
    // adding up to less than the total are accepted, and the spare points are ignored.
    if (used > total) Invalid();
    out.push_back(Points(r, at, n, sixteen));
    at += size_t(n) * (sixteen ? 4 : 8);
  }
  return out;
}

// Reads six floats. Infinity or NaN is refused here because it would spread into each coordinate
// computed with the matrix.
Xform ReadXform(const Reader& r, size_t at) {
  Xform x{r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
  for (double v : {x.m11, x.m12, x.m21, x.m22, x.dx, x.dy})
    if (!std::isfinite(v)) Invalid();
  return x;
}

RECT Rect32(const Reader& r, size_t at) { return {r.S32(at), r.S32(at + 4), r.S32(at + 8), r.S32(at + 12)}; }

// A DIB that a bitmap record carries at offsets of its own.
void DibAt(const Reader& r, size_t offInfo, size_t offBits, Reader& info, Reader& bits) {
  // Each part is an offset followed by a size, and the offsets count from the start of the record,
  // which is where `r` begins.
  info = r.Sub(r.U32(offInfo), r.U32(offInfo + 4));
  bits = r.Sub(r.U32(offBits), r.U32(offBits + 4));
}

// Carries out one record. `r` covers just that record, with its type at 0 and size at 4, so the
// fields start at 8, or at 24 where a bounding rectangle comes first. Plain settings are written
// straight into the player's current state; drawing, objects and the settings that need more work
// go through the player's methods.
void Play(Player& p, uint32_t type, const Reader& r) {
  DeviceState& s = p.State();
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYBEZIER16: p.PolyBezier(PolyPoints(r, type == EMR_POLYBEZIER16), false); break;
    case EMR_POLYGON: case EMR_POLYGON16: p.PolyPolygon({PolyPoints(r, type == EMR_POLYGON16)}); break;
    case EMR_POLYLINE: case EMR_POLYLINE16: p.Polyline(PolyPoints(r, type == EMR_POLYLINE16), false, false); break;
    case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: p.PolyBezier(PolyPoints(r, type == EMR_POLYBEZIERTO16), true); break;
    case EMR_POLYLINETO: case EMR_POLYLINETO16: p.Polyline(PolyPoints(r, type == EMR_POLYLINETO16), true, true); break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16: p.PolyPolyline(PolyPolyPoints(r, type == EMR_POLYPOLYLINE16)); break;
    case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16: p.PolyPolygon(PolyPolyPoints(r, type == EMR_POLYPOLYGON16)); break;
    case EMR_SETWINDOWEXTEX: s.windowExt = Point32(r, 8); break;
    case EMR_SETWINDOWORGEX: s.windowOrg = Point32(r, 8); break;
    case EMR_SETVIEWPORTEXTEX: s.viewportExt = Point32(r, 8); break;
    case EMR_SETVIEWPORTORGEX: s.viewportOrg = Point32(r, 8); break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
      // The extent is a double, so the product cannot overflow before the division: 1000 scaled by
      // 3/2 gives 1500. A zero denominator on either axis leaves both axes as they were.
      PointF& ext = type == EMR_SCALEWINDOWEXTEX ? s.windowExt : s.viewportExt;
      const int32_t xNum = r.S32(8), xDen = r.S32(12), yNum = r.S32(16), yDen = r.S32(20);
      if (xDen != 0 && yDen != 0) ext = {ext.x * xNum / xDen, ext.y * yNum / yDen};
      break;
    }
    case EMR_SETPIXELV: p.SetPixel(Point32(r, 8), r.U32(16)); break;
    case EMR_SETMAPMODE: {
      const uint32_t mode = r.U32(8);
      // An unknown mode is ignored and the previous one stays in force.
      if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) s.mapMode = static_cast<int>(mode);
      break;
    }
    case EMR_SETBKMODE: p.SetBkMode(static_cast<int>(r.U32(8))); break;
    case EMR_SETPOLYFILLMODE: s.fillMode = r.U32(8) == WINDING ? WINDING : ALTERNATE; break;
    case EMR_SETROP2: p.SetRop2(static_cast<int>(r.U32(8))); break;
    case EMR_SETTEXTALIGN: s.textAlign = r.U32(8); break;
    case EMR_SETTEXTCOLOR: p.SetTextColor(r.U32(8)); break;
    case EMR_SETBKCOLOR: p.SetBkColor(r.U32(8)); break;
    case EMR_MOVETOEX: p.MoveTo(Point32(r, 8)); break;
    case EMR_LINETO: p.LineTo(Point32(r, 8)); break;
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT: {
      const RECT c = Rect32(r, 8);
      if (type == EMR_INTERSECTCLIPRECT) p.IntersectClip(c.left, c.top, c.right, c.bottom);
      else p.ExcludeClip(c.left, c.top, c.right, c.bottom);
      break;
    }
    case EMR_SAVEDC: p.SaveState(); break;
    case EMR_RESTOREDC: p.RestoreState(r.S32(8)); break;
    case EMR_SETWORLDTRANSFORM: s.world = ReadXform(r, 8); break;
    case EMR_MODIFYWORLDTRANSFORM: {
      const Xform x = ReadXform(r, 8);
      // The mode follows the six floats: 8 + 6 * 4 = 32. Modes 2 and 3 differ only in the order of
      // the two matrices, which matters because scaling and then moving is not the same as moving
      // and then scaling.
      switch (r.U32(32)) {
        case 1: s.world = Xform{}; break;
        case 2: s.world = Xform::Compose(x, s.world); break;
        case 3: s.world = Xform::Compose(s.world, x); break;
        case 4: s.world = x; break;
        default: break;
      }
      break;
    }
    case EMR_SELECTOBJECT: {
      const uint32_t index = r.U32(8);
      // The high bit marks a stock object: 0x80000005 selects stock object 5, while a plain 5
      // selects the object that the file itself stored under that index.
      if (index & 0x80000000u) p.SelectStock(index & 0x7FFFFFFFu);
      else p.Select(index);
      break;
    }
    case EMR_CREATEPEN: {
      Object o;
      o.kind = Object::kPen;
      // The width is the x part of a point; its y part at 20 is not used. The mask keeps the three
      // colour bytes and drops the top one.
      o.pen = LogPen{r.U32(12), double(r.S32(16)), false, r.U32(24) & 0xFFFFFF};
      p.Store(r.U32(8), o);
      break;
    }
    case EMR_EXTCREATEPEN: {
      Object o;
      o.kind = Object::kPen;
      const uint32_t style = r.U32(28);
      // A geometric pen has its width in logical units and grows with the drawing, while a
      // cosmetic one is measured in device units; the flag in LogPen carries that difference.
      const bool geometric = (style & 0x000F0000u) != 0;
      o.pen = LogPen{style & 0xF, double(r.U32(32)), !geometric, r.U32(40) & 0xFFFFFF};
      // A pen whose brush is null draws nothing, whatever its line style says.
      if (r.U32(36) == BS_NULL) o.pen.style = PS_NULL;
      p.Store(r.U32(8), o);
      break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      Object o;
      o.kind = Object::kBrush;
      const uint32_t style = r.U32(12);
      // Null and hatched brushes keep their style, and any other becomes a solid brush of the
      // stored colour. The remainder keeps the hatch within the six GDI patterns, 0 to 5, so 7
      // becomes 1.
      o.brush = LogBrush{style == BS_NULL || style == BS_HATCHED ? style : BS_SOLID, r.U32(16) & 0xFFFFFF,
                         static_cast<int>(r.U32(20) % 6), 0};
      p.Store(r.U32(8), o);
      break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      Reader info, bits;
      DibAt(r, 16, 24, info, bits);
      Object o;
      o.kind = Object::kBrush;
      o.brush = LogBrush{BS_SOLID, 0x808080, 0, p.MakePattern(info, bits, r.U32(12))};
      p.Store(r.U32(8), o);
      break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      Object o;
      o.kind = Object::kFont;
      LogFont& f = o.font;
      // The font description starts at 12 and follows LOGFONTW; the orientation at 24 and the
      // precision and quality bytes at 36 to 39 are passed over.
      f.height = r.S32(12);
      f.width = r.S32(16);
      f.escapement = r.S32(20);
      f.weight = r.S32(28);
      f.italic = r.U8(32) != 0;
      f.underline = r.U8(33) != 0;
      f.strikeOut = r.U8(34) != 0;
      f.charset = r.U8(35);
      // The face name has room for 32 UTF-16 units and ends at the first zero; a name that fills
      // the field needs no zero.
      size_t n = 0;
      while (n < 32 && r.U16(40 + 2 * n) != 0) ++n;
      f.face = Utf16ToUtf8(r, 40, n);
      p.Store(r.U32(8), o);
      break;
    }
    case EMR_DELETEOBJECT: p.Delete(r.U32(8)); break;
    case EMR_ANGLEARC: p.AngleArc(Point32(r, 8), r.U32(16), r.F32(20), r.F32(24)); break;
    case EMR_ELLIPSE:
    case EMR_RECTANGLE: {
      const RECT b = Rect32(r, 8);
      if (type == EMR_ELLIPSE) p.Ellipse(b.left, b.top, b.right, b.bottom);
      else p.Rectangle(b.left, b.top, b.right, b.bottom);
      break;
    }
    case EMR_ROUNDRECT: {
      const RECT b = Rect32(r, 8);
      p.RoundRect(b.left, b.top, b.right, b.bottom, r.S32(24), r.S32(28));
      break;
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
      const RECT b = Rect32(r, 8);
      // The four forms share one layout, with the box at 8 and the two radial points at 24 and 32,
      // so only the kind differs.
      const Player::ArcKind kind = type == EMR_ARC ? Player::kArc : type == EMR_CHORD ? Player::kChord
                                   : type == EMR_PIE ? Player::kPie : Player::kArcTo;
      p.Arc(kind, b.left, b.top, b.right, b.bottom, Point32(r, 24), Point32(r, 32));
      break;
    }
    case EMR_SETARCDIRECTION: s.clockwise = r.U32(8) == 2; break;
    case EMR_BEGINPATH: p.BeginPath(); break;
    case EMR_ENDPATH: p.EndPath(); break;
    case EMR_CLOSEFIGURE: p.CloseFigure(); break;
    case EMR_FILLPATH: p.FillPath(true, false); break;
    case EMR_STROKEANDFILLPATH: p.FillPath(true, true); break;
    case EMR_STROKEPATH: p.FillPath(false, true); break;
    case EMR_SELECTCLIPPATH:
    case EMR_ABORTPATH: p.AbortPath(); break;
    case EMR_EXTSELECTCLIPRGN: {
      const uint32_t bytes = r.U32(8), mode = r.U32(12);
      // Copying an empty region is how a file removes its clipping, so no rectangle is passed.
      if (mode == RGN_COPY && bytes == 0) {
        p.ClipPageRect(nullptr, true);
      } else if ((mode == RGN_COPY || mode == RGN_AND) && bytes >= 32) {
        // The region data starts with a 32-byte header whose last 16 bytes are the bounding box,
        // hence the minimum of 32 above. Clipping uses this box, not the region's single
        // rectangles.
        const Reader region = r.Sub(16, bytes);
        const RECT bound = Rect32(region, 16);
        p.ClipPageRect(&bound, mode == RGN_COPY);
      }
      break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
      const int32_t x = r.S32(24), y = r.S32(28), w = r.S32(32), h = r.S32(36);
      const DWORD rop = r.U32(40);
      // The size of the bitmap header decides: 0 means that the record carries no bitmap and only
      // the brush and the raster operation count.
      if (r.U32(88) == 0) {  // no source: a pattern blit
        p.PatBlt(x, y, w, h, rop);
        break;
      }
      Reader info, bits;
      DibAt(r, 84, 92, info, bits);
      // A BITBLT record has no source size because it copies one to one, so the fields at 100 and
      // 104 are read only for the stretching form.
      const int32_t sw = type == EMR_STRETCHBLT ? r.S32(100) : w;
      const int32_t sh = type == EMR_STRETCHBLT ? r.S32(104) : h;
      p.StretchBits(x, y, w, h, r.S32(44), r.S32(48), sw, sh, info, bits, r.U32(80), rop);
      break;
    }
    case EMR_STRETCHDIBITS: {
      const int32_t x = r.S32(24), y = r.S32(28), w = r.S32(72), h = r.S32(76);
      const DWORD rop = r.U32(68);
      if (r.U32(52) == 0) {
        p.PatBlt(x, y, w, h, rop);
        break;
      }
      Reader info, bits;
      DibAt(r, 48, 56, info, bits);
      p.StretchBits(x, y, w, h, r.S32(32), r.S32(36), r.S32(40), r.S32(44), info, bits, r.U32(64), rop);
      break;
    }
    case EMR_SETDIBITSTODEVICE: {
      if (r.U32(52) == 0) break;
      Reader info, bits;
      DibAt(r, 48, 56, info, bits);
      // A negative height marks rows stored from the top down, so its size is the number of rows.
      // A height of -200 means 200 rows, and a record that brings only 100 of them, or does not
      // start at row 0, is passed over.
      const int32_t rows = info.S32(8) < 0 ? -info.S32(8) : info.S32(8);
      // Bands of a taller picture are not drawn; a whole picture is.
      if (info.U32(0) < 40 || r.U32(68) != 0 || int64_t(r.U32(72)) < rows) break;
      const int32_t w = r.S32(40), h = r.S32(44);
      // Source and destination share `w` and `h`, as this record never stretches in logical units.
      p.StretchBits(r.S32(24), r.S32(28), w, h, r.S32(32), r.S32(36), w, h, info, bits, r.U32(64), SRCCOPY);
      break;
    }
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: {
      const PointF ref = Point32(r, 36);
      const uint32_t chars = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
      const RECT box = Rect32(r, 56);
      const std::string text = type == EMR_EXTTEXTOUTW ? Utf16ToUtf8(r, offString, chars)
                                                       : AnsiToUtf8(r, offString, chars);
      std::vector<double> advances;
      if (offDx != 0 && chars > 0) {
        // With ETO_PDY each character has a pair of distances, across and down, and only the first
        // is used: the third character's is then at offDx + 16 instead of offDx + 8.
        const size_t step = (options & ETO_PDY) ? 8 : 4;
        r.NeedItems(offDx, chars, step);
        for (uint32_t i = 0; i < chars; ++i) advances.push_back(r.S32(offDx + step * i));
      }
      // The rectangle means something only when it is to be filled or clipped to; otherwise its
      // fields are left out of account.
      const bool useBox = options & (ETO_OPAQUE | ETO_CLIPPED);
      p.Text(ref, text, options, useBox ? &box : nullptr, advances);
      break;
    }
    default: break;  // palettes, comments and the rest: skipped by their size
  }
}

}  // namespace

bool LooksLikeEmf(const uint8_t* data, size_t size) {
  // The signature at 40 ends at byte 44, so shorter data is turned down before anything is read
  // from it.
  const Reader r(data, size);
  return r.Has(0, 44) && r.U32(0) == EMR_HEADER && r.U32(40) == kEmfSignature;
}

EmfHeader ReadEmfHeader(const Reader& file) {
  if (!LooksLikeEmf(file.Data(), file.Size())) Invalid();
  const uint32_t headerSize = file.U32(4);
  // The header is itself the first record, so its size obeys the same multiple of 4, and PlayEmf
  // uses it to find the second record.
  if (headerSize < kEmfHeaderSize || headerSize % 4 != 0 || headerSize > file.Size()) Invalid();
  EmfHeader h;
  h.bounds = Rect32(file, 8);
  h.frame = Rect32(file, 24);
  h.bytes = file.U32(48);
  // This length, not the file's, bounds the walk over the records, so bytes after the metafile are
  // tolerated.
  if (h.bytes < headerSize || h.bytes > file.Size()) Invalid();
  h.handles = file.U16(56);
  h.device = {file.S32(72), file.S32(76)};
  h.millimeters = {file.S32(80), file.S32(84)};
  return h;
}

// Plays the records after the header until the end record or the stated length. Loading calls it
// with a zero `dc` just to check the records, and drawing calls it with a real one, so both take
// the same path through the data.
void PlayEmf(const Reader& file, const EmfHeader& header, HDC dc, const RECT& dest) {
  // Pixels per millimetre of the reference device, with 96 dpi (about 3.78) for an axis whose
  // header sizes are not positive.
  PointF perMm{96 / 25.4, 96 / 25.4};
  if (header.device.cx > 0 && header.millimeters.cx > 0) perMm.x = double(header.device.cx) / header.millimeters.cx;
  if (header.device.cy > 0 && header.millimeters.cy > 0) perMm.y = double(header.device.cy) / header.millimeters.cy;
  // The frame, in the reference device's pixels, fills the destination.
  const double fl = header.frame.left / 100.0 * perMm.x, fr = header.frame.right / 100.0 * perMm.x;
  const double ft = header.frame.top / 100.0 * perMm.y, fb = header.frame.bottom / 100.0 * perMm.y;
  Xform fit;
  // A frame from 0 to 2540 is 25.4 mm, or 96 pixels at 96 dpi; a destination 192 wide then gives a
  // scale of 2. A frame without extent gets scale 1, which avoids a division by zero.
  fit.m11 = fr != fl ? (dest.right - dest.left) / (fr - fl) : 1;
  fit.m22 = fb != ft ? (dest.bottom - dest.top) / (fb - ft) : 1;
  // The shift makes the frame's left edge land on the destination's left edge once it is scaled.
  fit.dx = dest.left - fl * fit.m11;
  fit.dy = dest.top - ft * fit.m22;

  Player player(dc, dest, fit, perMm, header.handles);
  size_t at = file.U32(4);
  while (at < header.bytes) {
    if (header.bytes - at < 8) Invalid();
    const uint32_t type = file.U32(at), size = file.U32(at + 4);
    // A size of at least 8 guarantees that the loop moves on. Comparing with what is left, instead
    // of adding to `at`, keeps a huge size from overflowing.
    if (size < 8 || size % 4 != 0 || size > header.bytes - at) Invalid();
    if (type == EMR_EOF) break;
    // The record is cut out, so that offsets inside it cannot reach into its neighbours.
    Play(player, type, file.Sub(at, size));
    at += size;
  }
}

}  // namespace metafile
