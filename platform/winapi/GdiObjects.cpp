// The GDI handle table and the simple objects: pens, brushes, fonts, palettes, regions.

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/Math.h"
#include "platform/winapi/GdiInternal.h"

namespace gdi {
namespace {

// Keeps GDI objects in one process-wide table keyed by handle, and creates, queries and deletes
// the simple kinds. A creation call checks its input, fills an object and hands ownership to
// AddObject, which returns the handle; later calls turn the handle back into a pointer through
// Find or a typed finder and answer 0 or FALSE when it leads nowhere. Stock objects are built on
// first request and shared from then on. DeleteObject leaves stock objects alone and refuses
// objects that a DC's current state still names. The rectangle helpers use no shared state and
// treat right and bottom as exclusive.
struct Table {
  // The map owns the objects through pointers, so growth of the table does not move an object and
  // a pointer from Find holds until RemoveObject.
  std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;
  std::unordered_set<uintptr_t> dcs;  // so that selection checks need not scan every object
  // Handles are never reused; the low bits stay clear so a stray small integer is no handle.
  uintptr_t next = 0x10000;
  // Indexed by the stock object number; 0 means that GetStockObject has not built the entry yet.
  HGDIOBJ stock[DEFAULT_PALETTE + 1] = {};
  HBITMAP stockBitmap = 0;
};

Table& table() {
  static Table* t = new Table;  // lives for the process: DCs may outlive static teardown
  return *t;
}

}  // namespace

// Takes ownership and returns the new handle. Handles run 0x10000, 0x10004, 0x10008 and so on.
uintptr_t AddObject(std::unique_ptr<Object> object) {
  Table& t = table();
  uintptr_t h = t.next;
  t.next += 4;
  // The kind has to be read here, before the move below empties the pointer.
  if (object->kind == Kind::DC) t.dcs.insert(h);
  t.objects.emplace(h, std::move(object));
  return h;
}

// Returns a borrowed pointer, or null for 0 and for handles that were removed or never given out.
Object* Find(uintptr_t handle) {
  if (handle == 0) return nullptr;
  auto& objects = table().objects;
  auto it = objects.find(handle);
  return it == objects.end() ? nullptr : it->second.get();
}

// Destroys the object, so pointers obtained from Find dangle afterwards. It checks neither the
// stock flag nor selection; DeleteObject does that first. For objects other than DCs the first
// erase finds nothing and does no harm.
void RemoveObject(uintptr_t handle) {
  table().dcs.erase(handle);
  table().objects.erase(handle);
}

// Compares the handle with the five selections in the current state of each DC, so the cost grows
// with the number of DCs and not with the number of objects.
bool IsSelected(uintptr_t handle) {
  for (uintptr_t h : table().dcs) {
    // Find cannot return null here, because AddObject and RemoveObject keep the DC set and the
    // object map in step.
    const DCState& s = static_cast<DC*>(Find(h))->state;
    if (s.bitmap == handle || s.pen == handle || s.brush == handle || s.font == handle ||
        s.palette == handle)
      return true;
  }
  return false;
}

bool DibStride(int64_t width, int bpp, int64_t& stride) {
  return bpp <= 32 && CheckedStrideBytes(width, bpp, stride);
}

bool ImageBytes(int64_t stride, int64_t height, int64_t& bytes) {
  return CheckedImageBytes(stride, height, bytes);
}

namespace {

// The stock flag makes DeleteObject keep the object and report success.
HGDIOBJ MakeStockPen(UINT style, COLORREF color) {
  auto p = std::make_unique<Pen>();
  // The width is the x member of the point; y plays no part.
  p->log = LOGPEN{style, POINT{1, 0}, color};
  p->stock = true;
  return AddObject(std::move(p));
}
HGDIOBJ MakeStockBrush(UINT style, COLORREF color) {
  auto b = std::make_unique<Brush>();
  b->log = LOGBRUSH{style, color, 0};
  b->stock = true;
  return AddObject(std::move(b));
}

// The twenty static colours of a palette device: the first ten and the last ten entries of
// the system palette.
const PALETTEENTRY kStaticColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

}  // namespace

// Builds the bitmap once and returns the same handle from then on.
HBITMAP StockBitmap() {
  Table& t = table();
  if (t.stockBitmap == 0) {
    auto b = std::make_unique<Bitmap>();
    b->width = b->height = 1;
    b->bpp = 1;
    b->mono = true;
    // One pixel needs one bit, but a row of this bitmap takes two bytes, unlike the four-byte rows
    // of a DIB. The zeroed buffer makes the pixel black.
    b->stride = 2;
    b->pixels = TZeroedBuffer(2);
    b->stock = true;
    t.stockBitmap = AddObject(std::move(b));
  }
  return t.stockBitmap;
}

}  // namespace gdi

using namespace gdi;

// Builds the object on the first request and caches its handle, so repeated calls with one index
// give equal handles.
HGDIOBJ GetStockObject(int index) {
  // This check also keeps the index inside the stock array.
  if (index < 0 || index > DEFAULT_PALETTE) return 0;
  Table& t = table();
  if (t.stock[index]) return t.stock[index];
  HGDIOBJ h = 0;
  switch (index) {
    case WHITE_BRUSH: h = MakeStockBrush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: h = MakeStockBrush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: h = MakeStockBrush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: h = MakeStockBrush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: h = MakeStockBrush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: h = MakeStockBrush(BS_NULL, 0); break;
    case WHITE_PEN: h = MakeStockPen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: h = MakeStockPen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: h = MakeStockPen(PS_NULL, 0); break;
    case SYSTEM_FONT: {
      auto f = std::make_unique<Font>();
      // A negative height asks for the size of the characters themselves, not of the line cell,
      // here 11 pixels.
      f->log.lfHeight = -11;
      f->log.lfWeight = FW_NORMAL;
      std::strcpy(f->log.lfFaceName, "MS Sans Serif");
      f->stock = true;
      h = AddObject(std::move(f));
      break;
    }
    case DEFAULT_PALETTE: {
      auto p = std::make_unique<Palette>();
      p->entries.assign(std::begin(kStaticColors), std::end(kStaticColors));
      p->stock = true;
      h = AddObject(std::move(p));
      break;
    }
    // Numbers inside the range but without a case give 0, and nothing is cached for them.
    default: return 0;
  }
  t.stock[index] = h;
  return h;
}

// A DC is refused here whatever its state. The stock test comes before the selection test, so
// deleting a selected stock object still reports success.
BOOL DeleteObject(HGDIOBJ object) {
  Object* o = Find(object);
  if (!o || o->kind == Kind::DC) return FALSE;
  if (o->stock) return TRUE;  // stock objects outlive every request to delete them
  if (IsSelected(object)) return FALSE;
  RemoveObject(object);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  Object* o = Find(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Region: return OBJ_REGION;
    // The only kind with two answers: the DC's memory flag decides between them.
    case Kind::DC: return static_cast<DC*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

namespace {

// Shared ending of GetObjectA. Without a buffer it reports the full size; otherwise it copies as
// much as fits and returns that count, so a 2-byte record with room for 1 byte gives 1.
int CopyOut(const void* data, int size, int wanted, void* buffer) {
  if (!buffer) return size;
  if (wanted <= 0) return 0;
  int n = std::min(size, wanted);
  std::memcpy(buffer, data, size_t(n));
  return n;
}

}  // namespace

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
  Object* o = Find(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = LONG(b->stride);
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bpp);
      // Only DIB sections expose their pixels. The pointer refers to memory the bitmap owns and
      // ends with it.
      ds.dsBm.bmBits = b->dib ? b->pixels.data() : nullptr;
      if (b->dib) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // The header height keeps the sign the creator gave, while bmHeight above is always
        // positive.
        ds.dsBmih.biHeight = b->headerHeight;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = WORD(b->bpp);
        ds.dsBmih.biCompression = b->compression;
        ds.dsBmih.biSizeImage = DWORD(b->stride * b->height);
        ds.dsBmih.biClrUsed = DWORD(b->colors.size());
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b->masks[i];
        if (!buffer) return int(sizeof(DIBSECTION));
        // A DIB section with a buffer too small for the long record falls through and is answered
        // with the plain BITMAP.
        if (size >= int(sizeof(DIBSECTION))) return CopyOut(&ds, sizeof ds, size, buffer);
      }
      // The 24 bytes of Windows' record are the fields before the bits pointer.
      if (buffer && size < 24) return 0;
      return CopyOut(&ds.dsBm, sizeof(BITMAP), size, buffer);
    }
    case Kind::Palette: {
      // The answer for a palette is its entry count, not the entries. It has to fit a WORD, hence
      // the cap.
      WORD count = WORD(std::min<size_t>(static_cast<Palette*>(o)->entries.size(), 0xFFFF));
      return CopyOut(&count, sizeof count, size, buffer);
    }
    case Kind::Pen: return CopyOut(&static_cast<Pen*>(o)->log, sizeof(LOGPEN), size, buffer);
    case Kind::Brush: return CopyOut(&static_cast<Brush*>(o)->log, sizeof(LOGBRUSH), size, buffer);
    case Kind::Font: return CopyOut(&static_cast<Font*>(o)->log, sizeof(LOGFONTA), size, buffer);
    // Regions and DCs have no record to copy.
    default: return 0;
  }
}

// Pens, brushes, fonts ---------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  LOGPEN log{UINT(style), POINT{width, 0}, color};
  return CreatePenIndirect(&log);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  // Only the low four bits select the line style. Higher flag bits are ignored by this test and
  // stripped from the stored copy below.
  if (!pen || (pen->lopnStyle & 0xF) > PS_INSIDEFRAME) return 0;
  auto p = std::make_unique<Pen>();
  p->log = *pen;
  p->log.lopnStyle &= 0xF;
  // The sign of the width is dropped: -3 is stored as 3.
  if (p->log.lopnWidth.x < 0) p->log.lopnWidth.x = -p->log.lopnWidth.x;
  return AddObject(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH log{BS_SOLID, color, 0};
  return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  LOGBRUSH log{BS_HATCHED, color, uintptr_t(hatch)};
  return CreateBrushIndirect(&log);
}

// Pattern brushes are refused, since a LOGBRUSH carries no pixels to copy; they come from
// CreatePatternBrush.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return 0;
  if (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL && brush->lbStyle != BS_HATCHED)
    return 0;
  // BrushPainter::At uses the hatch number as a row index into its pattern table, so it must be in
  // range. A negative number from CreateHatchBrush becomes a huge unsigned one and fails here too.
  if (brush->lbStyle == BS_HATCHED && brush->lbHatch > uintptr_t(HS_DIAGCROSS)) return 0;
  auto b = std::make_unique<Brush>();
  b->log = *brush;
  return AddObject(std::move(b));
}

// Copies the pixels at once, so the brush does not depend on the bitmap afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = FindBitmap(bitmap);
  Surface s;
  // A bitmap without pixels has no surface and gives no brush.
  if (!bm || !SurfaceOf(*bm, s)) return 0;
  // The brush keeps a copy of every pixel; patterns are tiles, not pictures.
  if (int64_t(s.width) * s.height > (int64_t(1) << 24)) return 0;
  auto b = std::make_unique<Brush>();
  b->log = LOGBRUSH{BS_PATTERN, 0, bitmap};
  b->patternWidth = s.width;
  b->patternHeight = s.height;
  b->patternMono = s.mono;
  b->pattern.resize(size_t(s.width) * size_t(s.height));
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t raw = ReadRaw(s, x, y);
      // Monochrome patterns keep bare bits, because their colours come from the DC at painting
      // time; others are stored as colours, free of the source's depth and colour table.
      b->pattern[size_t(y) * size_t(s.width) + size_t(x)] = s.mono ? raw : RgbOfRaw(s, raw);
    }
  return AddObject(std::move(b));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return 0;
  auto f = std::make_unique<Font>();
  f->log = *font;
  // The caller's face name may fill the whole array, so the last byte is forced to end the string.
  f->log.lfFaceName[sizeof f->log.lfFaceName - 1] = 0;
  return AddObject(std::move(f));
}

// Palettes ---------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  // 0x300 is the one version a logical palette may carry. The caller must supply as many entries
  // as palNumEntries says.
  if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) return 0;
  auto p = std::make_unique<Palette>();
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return AddObject(std::move(p));
}

HPALETTE CreateHalftonePalette(HDC) {
  // The twenty static colours around a 6 × 6 × 6 colour cube and a ramp of greys.
  auto p = std::make_unique<Palette>();
  // The parts add up to 10 + 216 + 20 + 10 = 256 entries.
  p->entries.reserve(256);
  for (int i = 0; i < 10; ++i) p->entries.push_back(kStaticColors[i]);
  // Cube colour (r, g, b) lands at index 10 + 36r + 6g + b, so pure red (5, 0, 0) is entry 190.
  // The step of 51 takes level 5 to 255.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  // The ramp runs from 255 / 21 = 12 to 5100 / 21 = 242; black and white are left out since the
  // cube already has them.
  for (int i = 1; i <= 20; ++i) {
    BYTE v = BYTE(i * 255 / 21);
    p->entries.push_back(PALETTEENTRY{v, v, v, 0});
  }
  for (int i = 10; i < 20; ++i) p->entries.push_back(kStaticColors[i]);
  return AddObject(std::move(p));
}

// Without a buffer the call reports the palette's size.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  Palette* p = FindPalette(palette);
  if (!p) return 0;
  UINT total = UINT(p->entries.size());
  if (!entries) return total;
  if (start >= total) return 0;
  // Subtracting from the total avoids a start + count that could wrap. With 256 entries, start 250
  // and count 10, six are copied.
  UINT n = std::min(count, total - start);
  std::copy_n(p->entries.begin() + start, n, entries);
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  Palette* p = FindPalette(palette);
  // The stock palette is shared, so it cannot be changed.
  if (!p || p->stock || !entries) return 0;
  UINT total = UINT(p->entries.size());
  if (start >= total) return 0;
  UINT n = std::min(count, total - start);
  std::copy_n(entries, n, p->entries.begin() + start);
  return n;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
  Palette* p = FindPalette(palette);
  if (!p || p->stock || count == 0 || count > 0xFFFF) return FALSE;
  // Entries below the new size keep their colours, and added ones are black.
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

// Searches by squared distance in RGB. Equal distances go to the lowest index, because only a
// smaller one replaces the best.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  Palette* p = FindPalette(palette);
  if (!p || p->entries.empty()) return UINT(CLR_INVALID);
  int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  UINT best = 0;
  // Larger than the greatest possible distance, 3 × 255² = 195075, so the first entry is always
  // taken.
  int bestDistance = 1 << 30;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// The DC is not consulted: the system palette is the fixed table of static colours.
UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!entries) return 20;
  if (start >= 20) return 0;
  UINT n = std::min<UINT>(count, 20 - start);
  std::copy_n(kStaticColors + start, n, entries);
  return n;
}

// Regions (rectangles only) ------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_unique<Region>();
  // Corners may come in either order and are sorted here.
  RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
  // A region without area is still a valid object, just one with no rectangles.
  if (rc.left < rc.right && rc.top < rc.bottom) r->rects.push_back(rc);
  return AddObject(std::move(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return 0;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Rectangles -------------------------------------------------------------------------

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{};
  return TRUE;
}

// A null pointer counts as empty, as do rectangles whose edges meet or cross.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  // The result is built aside, so dest may be the same rectangle as a or b; ClipRects relies on
  // that.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dest = RECT{};
    return FALSE;
  }
  *dest = r;
  return TRUE;
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest || !a || !b) return FALSE;
  // An empty rectangle adds nothing to the union, wherever it lies; otherwise its coordinates
  // would stretch the result.
  if (IsRectEmpty(a)) {
    *dest = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *dest = *a;
  } else {
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                 std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dest);
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Negative amounts shrink. Edges may cross: 0 to 10 inflated by -6 becomes 6 to 4, which
// IsRectEmpty reports as empty.
BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

// A point on the left or top edge is inside, one on the right or bottom edge is not, so adjoining
// rectangles never share a point.
BOOL PtInRect(const RECT* rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top &&
         p.y < rect->bottom;
}

// Compares coordinates only, so two empty rectangles at different places are not equal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
