// Blits: raster operations, monochrome conversions, stretch modes, mirroring, DIB output,
// palettes and clipping.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/winapi/WinGdi.h"

namespace {

BITMAPINFO Info(int width, int height, int bpp, int colors = 0) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bpp);
  info.bmiHeader.biClrUsed = DWORD(colors);
  return info;
}

// A memory DC holding a top-down 32-bit DIB section; pixels are 0x00RRGGBB.
struct Dib {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  uint32_t* bits = nullptr;
  int width = 0;
  Dib(int w, int h, int bpp = 32, const std::vector<RGBQUAD>& colors = {}) : width(w) {
    BITMAPINFO info = Info(w, -h, bpp, int(colors.size()));
    std::copy(colors.begin(), colors.end(), info.bmiColors);
    void* p = nullptr;
    bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &p, 0, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(0);
    old = SelectObject(dc, bitmap);
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t& At(int x, int y) { return bits[y * width + x]; }
};

// A monochrome device bitmap in its own DC.
struct Mono {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  Mono(int w, int h) {
    bitmap = CreateBitmap(w, h, 1, 1, nullptr);
    dc = CreateCompatibleDC(0);
    old = SelectObject(dc, bitmap);
  }
  ~Mono() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

TEST(GdiBlit, EachRasterOperationCombinesPatternSourceAndDestination) {
  const uint32_t S = 0x00F0CC0F, D = 0x0033AA55, P = 0x000FF00F;  // P is the brush below
  using F = std::function<uint32_t(uint32_t, uint32_t, uint32_t)>;
  struct Case {
    const char* name;
    DWORD rop;
    F expected;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, [](auto, auto s, auto) { return s; }},
      {"SRCAND", SRCAND, [](auto, auto s, auto d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
      {"NOTSRCERASE", NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
      {"MERGECOPY", MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
      {"PATCOPY", PATCOPY, [](auto p, auto, auto) { return p; }},
      {"PATPAINT", PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
      {"PATINVERT", PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
      {"DSTINVERT", DSTINVERT, [](auto, auto, auto d) { return ~d; }},
      {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
      {"WHITENESS", WHITENESS, [](auto, auto, auto) { return 0xFFFFFFu; }},
      {"DSPDxax", 0x00E20746, [](auto p, auto s, auto d) { return (d & ~s) | (p & s); }},
  };
  Dib src(1, 1), dst(1, 1);
  src.At(0, 0) = S;
  HBRUSH brush = CreateSolidBrush(RGB(0x0F, 0xF0, 0x0F));
  HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dst.At(0, 0) = D;
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.At(0, 0) & 0xFFFFFF, c.expected(P, S, D) & 0xFFFFFF);
  }
  SelectObject(dst.dc, oldBrush);
  DeleteObject(brush);
}

TEST(GdiBlit, ColourToMonochromeMakesTheSourceBackgroundWhite) {
  Dib src(3, 1);
  src.At(0, 0) = 0x00FF00FF;  // the key
  src.At(1, 0) = 0x00FFFFFF;  // white but not the key
  src.At(2, 0) = 0x00000000;
  SetBkColor(src.dc, RGB(255, 0, 255));
  SetBkColor(src.dc, RGB(255, 0, 255));
  Mono mask(3, 1);
  SetBkColor(mask.dc, RGB(1, 2, 3));  // the destination's colours play no part
  ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mask.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mask.dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mask.dc, 2, 0), RGB(0, 0, 0));
  // A paletted source compares palette indices with the background colour's index.
  Dib pal(2, 1, 8, {RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 0, 0, 0}});
  reinterpret_cast<uint8_t*>(pal.bits)[0] = 1;
  SetBkColor(pal.dc, RGB(0, 0, 250));  // nearest to entry 1
  ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 2, 1, pal.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mask.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mask.dc, 1, 0), RGB(0, 0, 0));
}

TEST(GdiBlit, MonochromeToColourUsesTheDestinationTextAndBackground) {
  const uint8_t row[2] = {0xA0, 0};  // 1 0 1 0, rows padded to 16 bits
  HBITMAP bits = CreateBitmap(4, 1, 1, 1, row);
  HDC monoDC = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(monoDC, bits);
  SetTextColor(monoDC, RGB(9, 9, 9));  // the source's colours play no part
  Dib dst(4, 1);
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 255, 0));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, monoDC, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), 0x0000FF00u);  // 1: background
  EXPECT_EQ(dst.At(1, 0), 0x00FF0000u);  // 0: text
  EXPECT_EQ(dst.At(2, 0), 0x0000FF00u);
  EXPECT_EQ(dst.At(3, 0), 0x00FF0000u);
  SelectObject(monoDC, old);
  DeleteObject(bits);
  DeleteDC(monoDC);
}

// The masked drawing of a picture with a transparent key colour, step for step as a
// picture class does it with a mask, an inverted mask and a work bitmap.
TEST(GdiBlit, MaskedDrawingKeepsTheDestinationUnderTheKeyColour) {
  const COLORREF key = RGB(0, 255, 0);
  Dib screen(4, 2);
  for (int x = 0; x < 4; ++x) screen.At(x, 0) = screen.At(x, 1) = 0x00123456;
  // A 2 × 1 picture (key, red) drawn stretched to 4 × 2 at (0, 0).
  BITMAPINFO info = Info(2, 1, 24);
  const uint8_t pixels[8] = {0, 255, 0, 0, 0, 255, 0, 0};
  HDC image = CreateCompatibleDC(screen.dc);
  HBITMAP imageBitmap = CreateDIBitmap(screen.dc, &info.bmiHeader, CBM_INIT, pixels, &info,
                                       DIB_RGB_COLORS);
  ASSERT_NE(imageBitmap, 0u);
  HGDIOBJ oldImage = SelectObject(image, imageBitmap);
  HDC back = CreateCompatibleDC(screen.dc), object = CreateCompatibleDC(screen.dc),
      memory = CreateCompatibleDC(screen.dc);
  HBITMAP backBm = CreateBitmap(4, 2, 1, 1, nullptr), objectBm = CreateBitmap(4, 2, 1, 1, nullptr),
          memoryBm = CreateCompatibleBitmap(screen.dc, 4, 2);
  HGDIOBJ oldBack = SelectObject(back, backBm), oldObject = SelectObject(object, objectBm),
          oldMemory = SelectObject(memory, memoryBm);
  COLORREF saved = SetBkColor(image, key);
  StretchBlt(object, 0, 0, 4, 2, image, 0, 0, 2, 1, SRCCOPY);
  SetBkColor(image, saved);
  BitBlt(back, 0, 0, 4, 2, object, 0, 0, NOTSRCCOPY);
  BitBlt(memory, 0, 0, 4, 2, screen.dc, 0, 0, SRCCOPY);
  BitBlt(memory, 0, 0, 4, 2, object, 0, 0, SRCAND);
  StretchBlt(image, 0, 0, 2, 1, back, 0, 0, 4, 2, SRCAND);
  StretchBlt(memory, 0, 0, 4, 2, image, 0, 0, 2, 1, SRCPAINT);
  BitBlt(screen.dc, 0, 0, 4, 2, memory, 0, 0, SRCCOPY);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(screen.At(0, y), 0x00123456u);
    EXPECT_EQ(screen.At(1, y), 0x00123456u);
    EXPECT_EQ(screen.At(2, y), 0x00FF0000u);
    EXPECT_EQ(screen.At(3, y), 0x00FF0000u);
  }
  SelectObject(back, oldBack);
  SelectObject(object, oldObject);
  SelectObject(memory, oldMemory);
  SelectObject(image, oldImage);
  for (HBITMAP b : {backBm, objectBm, memoryBm, imageBitmap}) EXPECT_TRUE(DeleteObject(b));
  for (HDC d : {memory, back, object, image}) EXPECT_TRUE(DeleteDC(d));
}

TEST(GdiBlit, StretchModesWhenShrinking) {
  // Columns alternate black and white; shrinking by two merges each pair.
  Dib src(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.At(x, y) = (x % 2) ? 0x00FFFFFF : 0;
  struct Case {
    int mode;
    uint32_t expected;
  } cases[] = {{BLACKONWHITE, 0}, {WHITEONBLACK, 0x00FFFFFF}, {HALFTONE, 0x00808080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Dib dst(2, 1);
    EXPECT_NE(SetStretchBltMode(dst.dc, c.mode), 0);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), c.expected);
    EXPECT_EQ(dst.At(1, 0), c.expected);
  }
  // COLORONCOLOR keeps one pixel of each pair, never a mixture.
  Dib dst(2, 1);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY);
  for (int x = 0; x < 2; ++x) EXPECT_TRUE(dst.At(x, 0) == 0 || dst.At(x, 0) == 0x00FFFFFF);
  // Halftone averages whole boxes: a 3 × 1 box of 0, 0, 255 gives 85.
  Dib grey(3, 1);
  grey.At(2, 0) = 0x00FFFFFF;
  Dib one(1, 1);
  SetStretchBltMode(one.dc, HALFTONE);
  StretchBlt(one.dc, 0, 0, 1, 1, grey.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(one.At(0, 0), 0x00555555u);
  // A paletted source averages its colours, not its indices; a paletted destination takes
  // the nearest entry of the average.
  Dib pal(2, 1, 8, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
  reinterpret_cast<uint8_t*>(pal.bits)[1] = 1;
  StretchBlt(one.dc, 0, 0, 1, 1, pal.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(one.At(0, 0), 0x00808080u);
  Dib greys(1, 1, 8, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{120, 120, 120, 0}, RGBQUAD{255, 255, 255, 0}});
  SetStretchBltMode(greys.dc, HALFTONE);
  StretchBlt(greys.dc, 0, 0, 1, 1, pal.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(greys.bits)[0], 1);
}

TEST(GdiBlit, EnlargingRepeatsPixelsAndNegativeExtentsMirror) {
  Dib src(3, 1);
  src.At(0, 0) = 1;
  src.At(1, 0) = 2;
  src.At(2, 0) = 3;
  Dib big(6, 2);
  StretchBlt(big.dc, 0, 0, 6, 2, src.dc, 0, 0, 3, 1, SRCCOPY);
  const uint32_t doubled[6] = {1, 1, 2, 2, 3, 3};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(big.At(x, y), doubled[x]);
  struct Case {
    int x, w, sx, sw;
  } mirrored[] = {{3, -3, 0, 3}, {0, 3, 3, -3}};
  for (const Case& c : mirrored) {
    Dib dst(3, 1);
    ASSERT_TRUE(StretchBlt(dst.dc, c.x, 0, c.w, 1, src.dc, c.sx, 0, c.sw, 1, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), 3u);
    EXPECT_EQ(dst.At(1, 0), 2u);
    EXPECT_EQ(dst.At(2, 0), 1u);
  }
  // Both extents negative: no mirror.
  Dib same(3, 1);
  StretchBlt(same.dc, 3, 0, -3, 1, src.dc, 3, 0, -3, 1, SRCCOPY);
  EXPECT_EQ(same.At(0, 0), 1u);
  EXPECT_EQ(same.At(2, 0), 3u);
}

TEST(GdiBlit, BlitsWithinOneSurfaceReadTheOriginalPixels) {
  // Scrolling down and right by one: every pixel moves, none is copied twice.
  Dib d(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) d.At(x, y) = uint32_t(10 * y + x);
  ASSERT_TRUE(BitBlt(d.dc, 1, 1, 3, 3, d.dc, 0, 0, SRCCOPY));
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) EXPECT_EQ(d.At(x, y), uint32_t(10 * (y - 1) + x - 1)) << x << "," << y;
  // Enlarging in place: (1, 0) is overwritten before the pixel that comes from it.
  ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 4, 4, d.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(d.At(2, 0), 1u);
  EXPECT_EQ(d.At(0, 2), 10u);
}

TEST(GdiBlit, StretchDIBitsReadsBottomUpRowsAndMirrorsWithUnorderedRectangles) {
  // 1 × 3 bottom-up: memory rows are bottom (1), middle (2), top (3).
  BITMAPINFO info = Info(1, 3, 32);
  const uint32_t rows[3] = {1, 2, 3};
  Dib dst(1, 3);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 1, 3, 0, 0, 1, 3, rows, &info, DIB_RGB_COLORS, SRCCOPY), 3);
  EXPECT_EQ(dst.At(0, 0), 3u);
  EXPECT_EQ(dst.At(0, 2), 1u);
  // The source rectangle of a bottom-up DIB starts at its bottom row.
  Dib one(1, 1);
  StretchDIBits(one.dc, 0, 0, 1, 1, 0, 0, 1, 1, rows, &info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(one.At(0, 0), 1u);
  // A rectangle passed with its corners swapped draws upside down.
  Dib flipped(1, 3);
  StretchDIBits(flipped.dc, 0, 3, 1, -3, 0, 0, 1, 3, rows, &info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(flipped.At(0, 0), 1u);
  EXPECT_EQ(flipped.At(0, 2), 3u);
  // SetDIBitsToDevice with bits holding only scan lines 1 and 2 (counted from the bottom):
  // the middle and top rows.
  Dib part(1, 3);
  EXPECT_EQ(SetDIBitsToDevice(part.dc, 0, 0, 1, 3, 0, 0, 1, 2, rows + 1, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(part.At(0, 0), 3u);
  EXPECT_EQ(part.At(0, 1), 2u);
  EXPECT_EQ(part.At(0, 2), 0u);  // scan line 0 is not in the bits
}

TEST(GdiBlit, PaletteIndicesPastTheTableDrawBlack) {
  // An 8-bit picture with a table of two entries and pixels 0, 1, 2, 255.
  BITMAPINFO info = Info(4, -1, 8, 2);
  info.bmiColors[0] = RGBQUAD{0, 0, 255, 0};
  info.bmiColors[1] = RGBQUAD{0, 255, 0, 0};
  info.bmiColors[2] = RGBQUAD{255, 255, 255, 0};  // past biClrUsed: not part of the table
  const uint8_t pixels[4] = {0, 1, 2, 255};
  const uint32_t expected[4] = {0x00FF0000, 0x0000FF00, 0, 0};
  Dib dst(4, 1);
  for (int x = 0; x < 4; ++x) dst.At(x, 0) = 0x00ABCDEF;
  StretchDIBits(dst.dc, 0, 0, 4, 1, 0, 0, 4, 1, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, 0), expected[x]) << x;
  // The same through a DIB section and BitBlt.
  Dib pal(4, 1, 8, {info.bmiColors[0], info.bmiColors[1]});
  std::memcpy(pal.bits, pixels, 4);
  Dib dst2(4, 1);
  BitBlt(dst2.dc, 0, 0, 4, 1, pal.dc, 0, 0, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst2.At(x, 0), expected[x]) << x;
}

TEST(GdiBlit, ColoursIntoAPalettedDibTakeTheNearestEntry) {
  Dib pal(3, 1, 8,
          {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 200, 0}});
  Dib src(3, 1);
  src.At(0, 0) = 0x00F00000;  // reddish: entry 2
  src.At(1, 0) = 0x00EEEEEE;  // light: entry 1
  src.At(2, 0) = 0x00101010;  // dark: entry 0
  BitBlt(pal.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pal.bits);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[2], 0);
  // Raster operations on a paletted DIB work on the indices.
  BitBlt(pal.dc, 0, 0, 3, 1, 0, 0, 0, DSTINVERT);
  EXPECT_EQ(p[0], 0xFD);
}

TEST(GdiBlit, SixteenBitLayouts) {
  // 5-5-5 by default; 5-6-5 with bit fields.
  BITMAPINFO info = Info(1, 1, 16);
  const uint16_t white555 = 0x7FFF, red555 = 0x7C00;
  Dib dst(2, 1);
  const uint16_t two[2] = {white555, red555};
  BITMAPINFO info2 = Info(2, 1, 16);
  StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, two, &info2, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(dst.At(1, 0), 0x00FF0000u);
  info.bmiHeader.biCompression = BI_BITFIELDS;
  const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(info.bmiColors, masks, sizeof masks);
  const uint16_t green565 = 0x07E0;
  StretchDIBits(dst.dc, 0, 0, 1, 1, 0, 0, 1, 1, &green565, &info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), 0x0000FF00u);
}

TEST(GdiBlit, DibBitsInAndOut) {
  // An 8-bit bottom-up DIB section with a three-colour table.
  Dib pal(2, 2, 8, {RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{255, 0, 0, 0}});
  uint8_t* p = reinterpret_cast<uint8_t*>(pal.bits);  // top-down: row 0 first
  p[0] = 0;
  p[1] = 1;
  p[4] = 2;
  p[5] = 0;
  BITMAPINFO query{};
  query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(pal.dc, pal.bitmap, 0, 0, nullptr, &query, DIB_RGB_COLORS), 2);
  EXPECT_EQ(query.bmiHeader.biWidth, 2);
  EXPECT_EQ(query.bmiHeader.biBitCount, 8);
  // As a bottom-up 24-bit copy: the bottom row comes first.
  BITMAPINFO want = Info(2, 2, 24);
  uint8_t rgb[16] = {};
  EXPECT_EQ(GetDIBits(pal.dc, pal.bitmap, 0, 2, rgb, &want, DIB_RGB_COLORS), 2);
  const uint8_t expected[16] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  EXPECT_EQ(std::memcmp(rgb, expected, 16), 0);
  // At its own depth the indices come back with the colour table.
  BITMAPINFO same = Info(2, -2, 8);
  uint8_t idx[8] = {};
  EXPECT_EQ(GetDIBits(pal.dc, pal.bitmap, 0, 2, idx, &same, DIB_RGB_COLORS), 2);
  EXPECT_EQ(idx[1], 1);
  EXPECT_EQ(idx[4], 2);
  EXPECT_EQ(same.bmiColors[2].rgbBlue, 255);
  // SetDIBits writes into a device bitmap; reading it back gives the same colours.
  HBITMAP ddb = CreateCompatibleBitmap(0, 2, 2);
  EXPECT_EQ(SetDIBits(0, ddb, 0, 2, rgb, &want, DIB_RGB_COLORS), 2);
  uint8_t back[16] = {};
  GetDIBits(0, ddb, 0, 2, back, &want, DIB_RGB_COLORS);
  EXPECT_EQ(std::memcmp(back, expected, 16), 0);
  DeleteObject(ddb);
  // A device bitmap made from DIB bits for a fresh memory DC is monochrome.
  HDC fresh = CreateCompatibleDC(0);
  HBITMAP mono = CreateDIBitmap(fresh, &want.bmiHeader, CBM_INIT, rgb, &want, DIB_RGB_COLORS);
  BITMAP bm{};
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(mono);
  DeleteDC(fresh);
}

// Callers often pass a block of exactly the header and the colours it announces; nothing
// may read past it (the sanitizer build catches any over-read).
TEST(GdiBlit, ShortDescriptionsAreReadNoFurtherThanTheyReach) {
  std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
  const BITMAPINFOHEADER head = Info(2, 1, 8, 2).bmiHeader;
  const RGBQUAD colors[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
  std::memcpy(block.data(), &head, sizeof head);
  std::memcpy(block.data() + sizeof head, colors, sizeof colors);
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  const uint8_t pixels[4] = {1, 0, 0, 0};
  Dib dst(2, 1);
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, pixels, info, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(dst.At(0, 0), 0x000000FFu);
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 2, 1, 0, 0, 0, 1, pixels, info, DIB_RGB_COLORS), 1);
  HBITMAP ddb = CreateDIBitmap(dst.dc, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS);
  ASSERT_NE(ddb, 0u);
  EXPECT_EQ(SetDIBits(dst.dc, ddb, 0, 1, pixels, info, DIB_RGB_COLORS), 1);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dst.dc, info, DIB_RGB_COLORS, &bits, 0, 0);
  ASSERT_NE(dib, 0u);
  std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER));
  auto* want = reinterpret_cast<BITMAPINFO*>(header.data());
  want->bmiHeader = Info(2, 1, 24).bmiHeader;
  uint8_t rgb[8] = {};
  EXPECT_EQ(GetDIBits(dst.dc, ddb, 0, 1, rgb, want, DIB_RGB_COLORS), 1);
  EXPECT_EQ(rgb[0], 255);  // blue, from entry 1
  DeleteObject(ddb);
  DeleteObject(dib);
}

TEST(GdiBlit, AlphaBlendOfPremultipliedPixels) {
  Dib src(2, 1), dst(2, 1);
  src.At(0, 0) = 0x80400000;  // half-transparent red at half strength
  src.At(1, 0) = 0x00000000;  // fully transparent
  dst.At(0, 0) = dst.At(1, 0) = 0x000000FF;
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, blend));
  EXPECT_EQ(dst.At(0, 0) & 0xFFFFFF, 0x0040007Fu);
  EXPECT_EQ(dst.At(1, 0) & 0xFFFFFF, 0x000000FFu);
}

TEST(GdiPalette, CreateResizeNearestAndSelect) {
  LOGPALETTE empty{0x300, 0, {}};
  EXPECT_EQ(CreatePalette(&empty), 0u);
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[2];
  } three{{0x300, 3, {{255, 0, 0, 0}}}, {{0, 255, 0, 0}, {0, 0, 255, 0}}};
  HPALETTE pal = CreatePalette(&three.head);
  ASSERT_NE(pal, 0u);
  WORD count = 0;
  EXPECT_EQ(GetObject(pal, sizeof count, &count), 2);
  EXPECT_EQ(count, 3);
  struct {
    COLORREF color;
    UINT index;
  } nearest[] = {{RGB(255, 0, 0), 0}, {RGB(0, 0, 250), 2}, {RGB(10, 200, 30), 1},
                 {RGB(200, 0, 180), 0}};
  for (auto& n : nearest) EXPECT_EQ(GetNearestPaletteIndex(pal, n.color), n.index);
  EXPECT_TRUE(ResizePalette(pal, 5));
  PALETTEENTRY e[5];
  std::memset(e, 0x77, sizeof e);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 5, e), 5u);
  EXPECT_EQ(e[2].peBlue, 255);
  EXPECT_EQ(e[4].peRed | e[4].peGreen | e[4].peBlue | e[4].peFlags, 0);
  EXPECT_TRUE(ResizePalette(pal, 1));
  EXPECT_EQ(GetPaletteEntries(pal, 0, 5, e), 1u);
  EXPECT_EQ(GetPaletteEntries(pal, 3, 2, e), 0u);
  HDC dc = CreateCompatibleDC(0);
  HPALETTE previous = SelectPalette(dc, pal, FALSE);
  EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(dc), 0u);
  EXPECT_FALSE(DeleteObject(pal));  // selected
  EXPECT_EQ(SelectPalette(dc, previous, FALSE), pal);
  EXPECT_TRUE(DeleteObject(pal));
  EXPECT_EQ(GetNearestPaletteIndex(pal, 0), UINT(CLR_INVALID));
  HPALETTE halftone = CreateHalftonePalette(dc);
  EXPECT_EQ(GetPaletteEntries(halftone, 0, 0, nullptr), 256u);
  DeleteObject(halftone);
  DeleteDC(dc);
}

TEST(GdiClip, ClipRectanglesSavedStatesAndSurfaceOrigins) {
  Dib dib(6, 1);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 6, 1};
  int saved = SaveDC(dib.dc);
  EXPECT_EQ(IntersectClipRect(dib.dc, 1, 0, 5, 1), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(dib.dc, 2, 0, 3, 1), COMPLEXREGION);
  FillRect(dib.dc, &all, red);
  const uint32_t expected[6] = {0, 0xFF0000, 0, 0xFF0000, 0xFF0000, 0};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dib.At(x, 0), expected[x]) << x;
  RECT box;
  EXPECT_EQ(GetClipBox(dib.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 5);
  HGDIOBJ before = GetCurrentObject(dib.dc, OBJ_BRUSH);
  SelectObject(dib.dc, red);
  SetBkColor(dib.dc, RGB(1, 2, 3));
  EXPECT_TRUE(RestoreDC(dib.dc, saved));
  EXPECT_EQ(GetCurrentObject(dib.dc, OBJ_BRUSH), before);  // objects and colours come back
  EXPECT_EQ(GetBkColor(dib.dc), RGB(255, 255, 255));
  FillRect(dib.dc, &all, red);
  EXPECT_EQ(dib.At(0, 0), 0xFF0000u);
  EXPECT_FALSE(RestoreDC(dib.dc, -1));  // nothing saved any more
  // A clip set while the 1 × 1 default bitmap is selected still holds for a larger one.
  HDC fresh = CreateCompatibleDC(0);
  IntersectClipRect(fresh, 2, 0, 4, 1);
  SelectObject(dib.dc, dib.old);  // a bitmap lives in one DC at a time
  HGDIOBJ stock = SelectObject(fresh, dib.bitmap);
  EXPECT_EQ(GetPixel(fresh, 1, 0), COLORREF(CLR_INVALID));
  EXPECT_NE(GetPixel(fresh, 3, 0), COLORREF(CLR_INVALID));
  EXPECT_EQ(SelectObject(fresh, stock), dib.bitmap);
  DeleteDC(fresh);
  SelectObject(dib.dc, dib.bitmap);
  DeleteObject(red);

  // A surface DC: logical (0, 0) at surface (2, 1), drawing limited to its clip.
  std::vector<uint32_t> frame(5 * 3, 0);
  HDC dc = CreateSurfaceDC(frame.data(), 5, 3, 5 * 4, RECT{1, 1, 4, 3}, POINT{2, 1});
  ASSERT_NE(dc, 0u);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{-1, 0, 10, 10};
  FillRect(dc, &r, blue);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(frame[size_t(y * 5 + x)], (y >= 1 && x >= 1 && x < 4) ? 0xFFu : 0u) << x << "," << y;
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 0), COLORREF(CLR_INVALID));  // surface x 4: outside the clip
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  DeleteDC(dc);
  DeleteObject(blue);
}

}  // namespace
