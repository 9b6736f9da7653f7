#pragma once
// Private state of the GDI: the handle table, the objects behind the handles, and the pixel
// access shared by blits, shapes and text. Only platform/winapi/Gdi*.cpp include this.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/ZeroedBuffer.h"
#include "platform/winapi/WinGdi.h"

namespace gdi {

// Colours inside the GDI are 0x00RRGGBB (the byte order of a 32-bit DIB pixel in memory:
// blue first); COLORREF is 0x00BBGGRR.
inline uint32_t RgbFromColorRef(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorRefFromRgb(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
inline uint32_t RgbFromQuad(const RGBQUAD& q) {
  return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}
inline RGBQUAD QuadFromRgb(uint32_t rgb) {
  return RGBQUAD{BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0};
}

enum class Kind { Bitmap, Palette, Pen, Brush, Font, Region, DC };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
};

// A bitmap: a DIB section (any depth, rows as the header says) or a device bitmap
// (monochrome, or 32 bits per pixel top-down).
struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;  // always positive
  int bpp = 0;
  int64_t stride = 0;
  bool bottomUp = false;
  bool dib = false;       // a DIB section (GetObject answers with DIBSECTION)
  bool mono = false;      // monochrome device bitmap: 0 black, 1 white
  TZeroedBuffer pixels;
  std::vector<RGBQUAD> colors;  // DIB colour table
  DWORD compression = BI_RGB;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue for 16 and 32 bits per pixel
  LONG headerHeight = 0;          // biHeight as given
  HDC selectedIn = 0;
};

struct Palette : Object {
  Palette() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  LOGPEN log{};
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  LOGBRUSH log{};
  // Pattern brushes keep a copy of their bitmap: width × height colours, or bits for mono.
  int patternWidth = 0, patternHeight = 0;
  bool patternMono = false;
  std::vector<uint32_t> pattern;  // rgb, or 0/1 for a monochrome pattern
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTA log{};
};

struct Region : Object {
  Region() : Object(Kind::Region) {}
  std::vector<RECT> rects;  // disjoint
};

// The state SaveDC keeps.
struct DCState {
  HBITMAP bitmap = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  HPALETTE palette = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  POINT brushOrg{};
  POINT windowOrg{};
  POINT viewportOrg{};
  POINT position{};
  bool hasClip = false;
  std::vector<RECT> clip;  // device coordinates, relative to the DC origin
};

struct DC : Object {
  DC() : Object(Kind::DC) {}
  bool memory = true;
  // Surface DCs draw into memory owned elsewhere.
  uint32_t* surfacePixels = nullptr;
  int surfaceWidth = 0, surfaceHeight = 0;
  int64_t surfaceStride = 0;
  RECT baseClip{};  // surface coordinates
  POINT origin{};   // surface position of device (0, 0)
  DCState state;
  std::vector<DCState> saved;
};

// Handle table ------------------------------------------------------------------------
uintptr_t AddObject(std::unique_ptr<Object> object);
Object* Find(uintptr_t handle);
template <class T>
T* FindAs(uintptr_t handle, Kind kind) {
  Object* o = Find(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline Bitmap* FindBitmap(HGDIOBJ h) { return FindAs<Bitmap>(h, Kind::Bitmap); }
inline Palette* FindPalette(HGDIOBJ h) { return FindAs<Palette>(h, Kind::Palette); }
inline Pen* FindPen(HGDIOBJ h) { return FindAs<Pen>(h, Kind::Pen); }
inline Brush* FindBrush(HGDIOBJ h) { return FindAs<Brush>(h, Kind::Brush); }
inline Font* FindFont(HGDIOBJ h) { return FindAs<Font>(h, Kind::Font); }
inline Region* FindRegion(HGDIOBJ h) { return FindAs<Region>(h, Kind::Region); }
inline DC* FindDC(HDC h) { return FindAs<DC>(h, Kind::DC); }
void RemoveObject(uintptr_t handle);
// True while some DC has the object selected.
bool IsSelected(uintptr_t handle);

HBITMAP StockBitmap();  // the 1 × 1 monochrome bitmap of a fresh memory DC

// Sizes -------------------------------------------------------------------------------
// ((bpp × width + 31) / 32) × 4, false when negative, overflowing or past the budget.
bool DibStride(int64_t width, int bpp, int64_t& stride);
bool ImageBytes(int64_t stride, int64_t height, int64_t& bytes);

// Pixel access ------------------------------------------------------------------------
// A view of pixels, row 0 the top row; pitch is negative for bottom-up memory.
struct Surface {
  uint8_t* top = nullptr;
  int64_t pitch = 0;
  int width = 0, height = 0, bpp = 32;
  const RGBQUAD* colors = nullptr;
  int colorCount = 0;
  bool mono = false;
  bool hasMasks = false;  // false: 5-5-5 or 8-8-8
  uint32_t masks[3] = {0, 0, 0};
  // Takes bit-field masks (red, green, blue); the standard layout needs none.
  void SetMasks(const uint32_t* m) {
    bool standard = bpp == 16 ? (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F)
                              : (m[0] == 0xFF0000 && m[1] == 0x00FF00 && m[2] == 0x0000FF);
    hasMasks = !standard;
    for (int i = 0; i < 3; ++i) masks[i] = m[i];
  }
  uint8_t* Row(int y) const { return top + pitch * y; }
};

bool SurfaceOf(Bitmap& bitmap, Surface& surface);
bool SurfaceOf(DC& dc, Surface& surface);  // the DC's bitmap or frame buffer
// A view over packed DIB bits described by `info` (colour table from the header or, for
// DIB_PAL_COLORS, from the DC's palette into `table`). False when the description is bad
// or `bytes` (when not negative) cannot hold the rows.
bool SurfaceOfDib(const void* bits, const BITMAPINFO* info, UINT usage, DC* dc,
                  std::vector<RGBQUAD>& table, Surface& surface, int64_t bytes = -1);
// True when the whole picture a DIB header describes stays inside the picture budget
// (also for calls that only pass some of its rows).
bool DibFitsBudget(const BITMAPINFOHEADER& header);
// Copies a DIB description: the header and exactly the table or masks it says follow, so
// a caller's shorter block is never read past.
void CopyDibInfo(const BITMAPINFO* in, UINT usage, BITMAPINFO& out);
// Colours a DIB colour table of DIB_PAL_COLORS indices stands for.
void PaletteColors(DC* dc, const WORD* indices, int count, std::vector<RGBQUAD>& out);

uint32_t ReadRaw(const Surface& s, int x, int y);
void WriteRaw(const Surface& s, int x, int y, uint32_t raw);
uint32_t RawMask(const Surface& s);
// Raw value to colour: out-of-table indices are black.
uint32_t RgbOfRaw(const Surface& s, uint32_t raw);
// Colour to the surface's nearest raw value.
uint32_t RawOfRgb(const Surface& s, uint32_t rgb);
int NearestIndex(const RGBQUAD* colors, int count, uint32_t rgb);

// Colour of a COLORREF in a DC (palette-relative colours looked up in its palette).
uint32_t ResolveColor(DC& dc, COLORREF color);

// Clipping ----------------------------------------------------------------------------
// The rectangles a DC may draw into, in surface coordinates.
std::vector<RECT> ClipRects(DC& dc, const Surface& s);
POINT ToSurface(DC& dc, int x, int y);  // logical → surface
// Calls fn(x0, x1) for the parts of row y, [x0, x1), inside the clip.
template <class Fn>
void ForEachSpan(const std::vector<RECT>& clip, int y, int x0, int x1, Fn&& fn) {
  for (const RECT& r : clip) {
    if (y < r.top || y >= r.bottom) continue;
    int a = x0 > r.left ? x0 : r.left;
    int b = x1 < r.right ? x1 : r.right;
    if (a < b) fn(a, b);
  }
}

// Raster operations -------------------------------------------------------------------
// The result of a ternary raster operation code on pattern, source and destination bits.
uint32_t ApplyRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
uint32_t ApplyRop2(int mode, uint32_t pen, uint32_t d);

// Brushes: the raw value a brush gives at a surface position (solid, hatched, pattern),
// false where a hatched brush in transparent mode leaves the pixel alone.
struct BrushPainter {
  BrushPainter(DC& dc, const Surface& s, HBRUSH brush);
  bool valid = false;
  bool null = false;
  bool At(int x, int y, uint32_t& raw) const;
  // True for a solid brush, with its raw value.
  bool Solid(uint32_t& raw) const;

 private:
  Brush* brush_ = nullptr;
  uint32_t solid_ = 0, back_ = 0;
  bool opaque_ = true;
  POINT org_{};
  std::vector<uint32_t> pattern_;
};

// Text (GdiText.cpp).
void ReleaseFontCache();

}  // namespace gdi
