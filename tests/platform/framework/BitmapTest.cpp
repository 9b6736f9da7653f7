// The bitmap: row layout, pixel formats, palettes, sizing, transparency, canvas, drawing
// and copying.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/framework/Graphics.h"
#include "tests/support/PictureBudget.h"

namespace {

// `LOGPALETTE` already contains one entry, so the block has one to spare and an empty colour list
// still gives a valid structure. The caller receives a handle that has to be handed to an owner or
// deleted.
HPALETTE MakePalette(const std::vector<COLORREF>& colors) {
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    log->palPalEntry[i] = PALETTEENTRY{GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
  return CreatePalette(log);
}

// Pixel (x, y) of a 24-bit bitmap as a COLORREF.
COLORREF Pixel24(TBitmap& b, int x, int y) {
  // Valid for 24-bit rows alone: three bytes a pixel, blue first.
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// Writes to the row memory directly, without the canvas, in the byte order that `Pixel24` reads
// back.
void SetPixel24(TBitmap& b, int x, int y, COLORREF c) {
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  row[3 * x] = GetBValue(c);
  row[3 * x + 1] = GetGValue(c);
  row[3 * x + 2] = GetRValue(c);
}

TEST(Bitmap, RowsAreBottomUpPaddedAndZeroForEveryFormat) {
  struct Case {
    TPixelFormat format;
    int bits;
  };
  // 15-bit pixels occupy 16 bits, and the device format is expected to be 32 bits deep.
  const Case cases[] = {{pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},   {pf15bit, 16},
                        {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}, {pfDevice, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TBitmap b;
    b.SetPixelFormat(c.format);
    // Choosing a format allocates nothing; the bitmap counts as empty until width and height are
    // both set.
    EXPECT_TRUE(b.Empty());
    b.SetWidth(13);
    EXPECT_TRUE(b.Empty());  // no height yet
    b.SetHeight(5);
    ASSERT_FALSE(b.Empty());
    EXPECT_EQ(b.PixelFormat(), c.format);
    // Thirteen pixels of 1 bit fit one 32-bit word, 4 bytes. At 24 bits, (312 + 31) / 32 = 10
    // words make 40 bytes, one more than the pixels need.
    const ptrdiff_t stride = ((c.bits * 13 + 31) / 32) * 4;
    auto* top = static_cast<uint8_t*>(b.ScanLine(0));
    auto* bottom = static_cast<uint8_t*>(b.ScanLine(4));
    // Row 0 has the highest address, so going down the picture means going back in memory by one
    // stride.
    EXPECT_EQ(top - static_cast<uint8_t*>(b.ScanLine(1)), stride);
    EXPECT_EQ(top - bottom, 4 * stride);
    // The bottom row is the lowest address, so five strides from there cover the whole image,
    // padding included.
    EXPECT_TRUE(std::all_of(bottom, bottom + 5 * stride, [](uint8_t v) { return v == 0; }));
    EXPECT_THROW(b.ScanLine(5), EInvalidGraphic);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);

    DIBSECTION ds{};
    ASSERT_EQ(GetObject(b.Handle(), sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
    // Positive height is the GDI's mark of a bottom-up section, and the start of the bits is then
    // the last row, as the next check requires.
    EXPECT_GT(ds.dsBmih.biHeight, 0);
    EXPECT_EQ(ds.dsBm.bmBits, bottom);
    // The device format reports itself as device-dependent although it is backed by a DIB section
    // like the rest, as the `GetObject` call above has shown.
    EXPECT_EQ(b.HandleType(), c.format == pfDevice ? bmDDB : bmDIB);
  }
}

TEST(Bitmap, ResizingKeepsTopLeftPixelsAndZeroesNewOnes) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  SetPixel24(b, 2, 0, RGB(1, 2, 3));
  SetPixel24(b, 0, 1, RGB(4, 5, 6));
  // Width and height change in separate steps, so the pixels have to survive two resizings.
  b.SetWidth(5);
  b.SetHeight(4);
  EXPECT_EQ(Pixel24(b, 2, 0), RGB(1, 2, 3));
  EXPECT_EQ(Pixel24(b, 0, 1), RGB(4, 5, 6));
  EXPECT_EQ(Pixel24(b, 4, 0), 0u);
  EXPECT_EQ(Pixel24(b, 0, 3), 0u);
  // The stride drops from 16 bytes to 4 here, so rows must be carried over one by one; a block
  // copy would misplace row 1.
  b.SetWidth(1);
  EXPECT_EQ(Pixel24(b, 0, 1), RGB(4, 5, 6));
}

TEST(Bitmap, SubBytePixelsPastANarrowedWidthDoNotComeBack) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  b.SetSize(8, 1);
  *static_cast<uint8_t*>(b.ScanLine(0)) = 0xFF;
  // Three 1-bit pixels are the top three bits of the byte, 1110 0000 or 0xE0. The other five share
  // that byte and have to be cleared, or widening again would show them.
  b.SetWidth(3);
  b.SetWidth(8);
  EXPECT_EQ(*static_cast<uint8_t*>(b.ScanLine(0)), 0xE0);
}

TEST(Bitmap, PaletteIsOwnedSurvivesResizingAndEmptyingAndFillsTheColourTable) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  HPALETTE palette = MakePalette({RGB(10, 20, 30), RGB(200, 100, 50)});
  // The bitmap takes the handle over, so this test does not delete it.
  b.SetPalette(palette);
  EXPECT_EQ(b.Palette(), palette);
  b.SetSize(4, 2);
  auto* row = static_cast<uint8_t*>(b.ScanLine(0));
  row[0] = 1;
  row[1] = 7;  // past the palette's two entries
  b.SetHeight(3);
  EXPECT_EQ(b.Palette(), palette);

  // `GetDIBColorTable` needs a device context with the bitmap selected, which the canvas handle
  // provides. The table has 256 entries although the palette has two; index 7 reads as black.
  HDC dc = b.Canvas()->Handle();
  RGBQUAD table[256];
  ASSERT_EQ(GetDIBColorTable(dc, 0, 256, table), 256u);
  EXPECT_EQ(table[1].rgbRed, 200);
  EXPECT_EQ(table[7].rgbRed, 0);
  EXPECT_EQ(b.Canvas()->Pixel(0, 0), static_cast<TColor>(RGB(200, 100, 50)));
  EXPECT_EQ(b.Canvas()->Pixel(1, 0), 0);

  // Giving up the image keeps the palette and the format, ready for the next one.
  b.SetHandle(0);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Palette(), palette);
  EXPECT_EQ(b.PixelFormat(), pf8bit);

  HPALETTE replacement = MakePalette({RGB(1, 1, 1)});
  // `GetObjectType` returns 0 for a handle that no longer exists, which shows that replacing the
  // palette deleted the previous one.
  b.SetPalette(replacement);
  EXPECT_EQ(GetObjectType(palette), 0u);  // the old one was the bitmap's to delete
}

TEST(Bitmap, SharedSystemPaletteIsCopiedNotTaken) {
  {
    TBitmap b;
    b.SetPixelFormat(pf4bit);
    // This palette is shared by the whole process. If the bitmap took it over, leaving the scope
    // would delete it for everyone, so it must hold a copy, and the check after the scope finds
    // the original alive.
    b.SetPalette(SystemPalette16());
    EXPECT_NE(b.Palette(), SystemPalette16());
  }
  EXPECT_EQ(GetObjectType(SystemPalette16()), OBJ_PAL);
}

TEST(Bitmap, FormatConversionMapsThroughTheColourTableAndNearestEntry) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 1);
  SetPixel24(b, 0, 0, RGB(250, 5, 5));
  SetPixel24(b, 1, 0, RGB(5, 5, 240));
  SetPixel24(b, 2, 0, RGB(20, 20, 20));
  // Set while the bitmap is still 24-bit, so that the conversion to 8 bits has these colours to
  // match against. (250, 5, 5) is off pure red by 5 in each channel and becomes index 1; dark grey
  // goes to black, index 0.
  b.SetPalette(MakePalette({RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)}));
  b.SetPixelFormat(pf8bit);
  auto* row = static_cast<uint8_t*>(b.ScanLine(0));
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 2);
  EXPECT_EQ(row[2], 0);

  // The indices are now looked up in the palette, so the first pixel is pure red: 31 << 10 is
  // 0x7C00. The original 250, 5, 5 was lost at 8 bits, which is why going back to 24 bits gives
  // 255, 0, 0.
  b.SetPixelFormat(pf15bit);
  auto* word = static_cast<uint16_t*>(b.ScanLine(0));
  EXPECT_EQ(word[0], 0x7C00);  // red in bits 10 to 14
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(Pixel24(b, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Pixel24(b, 1, 0), RGB(0, 0, 255));

  SetPixel24(b, 2, 0, RGB(1, 2, 3));
  b.SetPixelFormat(pf32bit);
  // Four bytes a pixel put pixel 2 at byte 8, with blue at 8 and red at 10.
  auto* quad = static_cast<uint8_t*>(b.ScanLine(0));
  EXPECT_EQ(quad[8], 3);
  EXPECT_EQ(quad[10], 1);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(Pixel24(b, 2, 0), RGB(1, 2, 3));
}

TEST(Bitmap, DefaultPalettesForPalettedFormats) {
  TBitmap mono;
  mono.SetMonochrome(true);
  mono.SetSize(2, 1);
  EXPECT_TRUE(mono.Monochrome());
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(mono.Palette(), 0, 2, e), 2u);
  EXPECT_EQ(e[0].peRed, 0);
  EXPECT_EQ(e[1].peRed, 255);
  TBitmap eight;
  eight.SetPixelFormat(pf8bit);
  eight.SetSize(1, 1);
  WORD entries = 0;
  // For a palette, `GetObject` delivers the number of entries as a 16-bit value.
  GetObject(eight.Palette(), sizeof(entries), &entries);
  EXPECT_EQ(entries, 256);
}

TEST(Bitmap, SizesPastTheBudgetAreRefusedBeforeAllocation) {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(10, 10);
  // 70,000 × 70,000 pixels of 4 bytes are 19,600,000,000 bytes. The refusal must come before any
  // state changes, so the old size still stands afterwards.
  EXPECT_THROW(b.SetSize(70000, 70000), EOutOfResources);
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(b.Height(), 10);
  b.SetWidth(100000);  // no rows yet: nothing to allocate
  // Setting the height alone is expected to fail with a different exception from `SetSize`. The
  // image would take 40,000,000,000 bytes.
  EXPECT_THROW(b.SetHeight(100000), EOutOfMemory);

  // The budget in force is the one held: 4,000 bytes take 10 × 100 pixels of 32 bits.
  TScopedPictureBudget lowered(4000);
  TBitmap small;
  small.SetPixelFormat(pf32bit);
  small.SetSize(10, 100);
  // One row more makes 4,040 bytes. The 4,000 of the line before were accepted, so the limit
  // itself is still allowed.
  EXPECT_THROW(small.SetSize(10, 101), EOutOfResources);
  EXPECT_EQ(small.Height(), 100);
}

TEST(Bitmap, TransparentColourIsTheBottomLeftPixelUnlessFixed) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  // With a height of 2, (0, 1) is the bottom-left pixel.
  SetPixel24(b, 0, 1, RGB(9, 8, 7));
  EXPECT_EQ(b.TransparentColor(), static_cast<TColor>(RGB(9, 8, 7)));
  // Setting a colour also switches the mode to fixed; going back to automatic below reads the
  // pixel again.
  b.SetTransparentColor(clRed);
  EXPECT_EQ(b.TransparentMode(), tmFixed);
  EXPECT_EQ(b.TransparentColor(), clRed);
  b.SetTransparentMode(tmAuto);
  EXPECT_EQ(b.TransparentColor(), static_cast<TColor>(RGB(9, 8, 7)));
}

TEST(Bitmap, CanvasDrawsIntoThePixelsAndSignalsChange) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(4, 4);
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.Canvas()->Brush()->SetColor(clLime);
  b.Canvas()->FillRect(RECT{1, 1, 3, 3});
  EXPECT_EQ(Pixel24(b, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(Pixel24(b, 2, 2), RGB(0, 255, 0));
  EXPECT_EQ(Pixel24(b, 3, 3), 0u);  // right and bottom edges excluded
  EXPECT_GT(changes, 0);
  // Column 4 is one past the right edge, and reading outside the bitmap yields -1 instead of
  // raising.
  EXPECT_EQ(b.Canvas()->Pixel(4, 0), -1);
  // Resizing lets the canvas go of the old image and draw on the new one.
  b.SetSize(6, 6);
  // The lime brush set before the resize is still in effect, since the canvas keeps its tools when
  // the image changes.
  b.Canvas()->FillRect(RECT{5, 5, 6, 6});
  EXPECT_EQ(Pixel24(b, 5, 5), RGB(0, 255, 0));
}

TEST(Bitmap, DrawStretchesAndTransparentDrawKeepsTheDestinationUnderTheKey) {
  TBitmap source;
  source.SetPixelFormat(pf24bit);
  source.SetSize(2, 2);
  SetPixel24(source, 0, 0, RGB(255, 0, 0));
  SetPixel24(source, 1, 0, RGB(0, 0, 255));
  SetPixel24(source, 0, 1, RGB(0, 255, 0));  // bottom-left: the automatic key
  SetPixel24(source, 1, 1, RGB(255, 255, 255));

  TBitmap dest;
  dest.SetPixelFormat(pf24bit);
  dest.SetSize(4, 4);
  dest.Canvas()->Brush()->SetColor(clGray);
  dest.Canvas()->FillRect(RECT{0, 0, 4, 4});
  // Scaling 2 × 2 to 4 × 4 turns each source pixel into a 2 × 2 block: (1, 1) comes from source
  // (0, 0), (2, 0) from (1, 0) and (0, 3) from (0, 1).
  dest.Canvas()->StretchDraw(RECT{0, 0, 4, 4}, &source);
  EXPECT_EQ(Pixel24(dest, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(Pixel24(dest, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(Pixel24(dest, 0, 3), RGB(0, 255, 0));

  // Painted grey again so that grey found after the transparent draw means the destination was
  // left alone.
  dest.Canvas()->FillRect(RECT{0, 0, 4, 4});
  source.SetTransparent(true);
  dest.Canvas()->StretchDraw(RECT{0, 0, 4, 4}, &source);
  // Both points lie in the block of the green key pixel; the two checks after them lie in blocks
  // that are drawn.
  EXPECT_EQ(Pixel24(dest, 0, 3), RGB(128, 128, 128));
  EXPECT_EQ(Pixel24(dest, 1, 2), RGB(128, 128, 128));
  EXPECT_EQ(Pixel24(dest, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Pixel24(dest, 3, 3), RGB(255, 255, 255));
}

TEST(Bitmap, AssignCopiesFormatSizePixelsAndAnOwnPalette) {
  TBitmap source;
  source.SetPixelFormat(pf4bit);
  source.SetPalette(MakePalette({RGB(0, 0, 0), RGB(1, 2, 3), RGB(4, 5, 6)}));
  source.SetSize(5, 3);
  // Two 4-bit pixels in one byte: index 2 on the left, index 1 on the right.
  static_cast<uint8_t*>(source.ScanLine(2))[0] = 0x21;
  source.SetTransparentColor(clBlue);

  TBitmap copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.PixelFormat(), pf4bit);
  EXPECT_EQ(copy.Width(), 5);
  EXPECT_EQ(copy.Height(), 3);
  EXPECT_EQ(static_cast<uint8_t*>(copy.ScanLine(2))[0], 0x21);
  EXPECT_EQ(copy.TransparentColor(), clBlue);
  ASSERT_NE(copy.Palette(), 0u);
  // Each bitmap deletes its own palette, so the copy needs a separate handle with equal entries.
  EXPECT_NE(copy.Palette(), source.Palette());
  PALETTEENTRY e{};
  GetPaletteEntries(copy.Palette(), 2, 1, &e);
  EXPECT_EQ(e.peBlue, 6);

  // Writing to the copy must not reach the source, whether or not the two shared storage up to
  // this point.
  static_cast<uint8_t*>(copy.ScanLine(2))[0] = 0;
  EXPECT_EQ(static_cast<uint8_t*>(source.ScanLine(2))[0], 0x21);

  TBitmap emptyCopy;
  TBitmap empty;
  empty.SetPixelFormat(pf15bit);
  emptyCopy.Assign(&empty);
  EXPECT_TRUE(emptyCopy.Empty());
  EXPECT_EQ(emptyCopy.PixelFormat(), pf15bit);
}

TEST(Bitmap, HandleCanBeReleasedAndTakenBack) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  SetPixel24(b, 1, 1, RGB(7, 7, 7));
  // Releasing hands the image to the caller and leaves the bitmap empty. The receiving bitmap is
  // told neither size nor format and has to derive both from the handle.
  HBITMAP handle = b.ReleaseHandle();
  EXPECT_TRUE(b.Empty());
  TBitmap other;
  other.SetHandle(handle);
  EXPECT_EQ(other.Width(), 3);
  EXPECT_EQ(other.PixelFormat(), pf24bit);
  EXPECT_EQ(Pixel24(other, 1, 1), RGB(7, 7, 7));
}

}  // namespace
