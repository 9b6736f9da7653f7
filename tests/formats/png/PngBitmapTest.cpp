// PNG pictures and bitmaps: building a picture from a bitmap, resizing, opaque drawing and
// the clipboard round trip through a bitmap.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/formats/png/PngTestSupport.h"
#include "tests/support/PictureBudget.h"

using namespace pngtest;

namespace {

// The chunk names in list order, joined by spaces, so that one string comparison checks both which
// chunks exist and where they stand. The four name bytes are taken by count because they carry no
// terminator.
std::string Names(const TPngPicture& picture) {
  std::string names;
  for (int32_t i = 0; i < picture.ChunkList->SlotCount(); ++i) {
    if (!names.empty()) names += ' ';
    names.append(reinterpret_cast<const char*>(picture.ChunkList->ChunkAt(i)->NameBytes), 4);
  }
  return names;
}

// A 24-bit bitmap whose pixel (x, y) is (blue 10x + y, green 20 + y, red 200 - x).
void FillBitmap24(TBitmap& bitmap, int width, int height) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < width; ++x) {
      // A 24-bit row stores blue, green, red. Pixel (2, 1) gets 21, 21, 198, so swapped channels,
      // rows or columns show up in a comparison.
      row[3 * x] = uint8_t(10 * x + y);
      row[3 * x + 1] = uint8_t(20 + y);
      row[3 * x + 2] = uint8_t(200 - x);
    }
  }
}

// Compares 3 * width bytes per row and leaves out the padding that rounds a row up to four bytes:
// a row of 3 pixels has 9 bytes of colour and 3 of padding. A failed ASSERT here leaves this
// helper only, and the calling test goes on.
void ExpectSamePixels24(TPngPicture& picture, TBitmap& bitmap, const char* what) {
  ASSERT_EQ(picture.Width(), bitmap.Width()) << what;
  ASSERT_EQ(picture.Height(), bitmap.Height()) << what;
  for (int y = 0; y < bitmap.Height(); ++y)
    EXPECT_EQ(std::memcmp(picture.PixelRow(y), bitmap.ScanLine(y), size_t(3 * bitmap.Width())), 0)
        << what << " row " << y;
}

}  // namespace

TEST(PngBitmap, TrueColourBitmapBecomesAnRgbPicture) {
  TBitmap bitmap;
  FillBitmap24(bitmap, 3, 2);
  TPngPicture picture;
  picture.Assign(&bitmap);
  EXPECT_EQ(Names(picture), "IHDR IDAT IEND");
  TChunkIHDR* h = picture.RequireHeader();
  EXPECT_EQ(h->ColorType, 2);
  EXPECT_EQ(h->BitDepth, 8);
  ExpectSamePixels24(picture, bitmap, "assigned");

  // With its transparency flag the bitmap's colour becomes the key colour.
  bitmap.SetTransparentColor(RGB(10, 20, 30));
  bitmap.SetTransparent(true);
  picture.Assign(&bitmap);
  EXPECT_EQ(Names(picture), "IHDR tRNS IDAT IEND");
  TChunk* key = picture.ChunkList->ChunkAt(1);
  // For truecolour, tRNS holds red, green and blue as 16-bit values with the high byte first, so
  // 10, 20, 30 becomes 00 0A 00 14 00 1E.
  EXPECT_EQ(Bytes(key->Payload.begin(), key->Payload.begin() + key->PayloadSize),
            (Bytes{0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E}));

  // An empty bitmap has nothing to copy: the picture stays as it was.
  TBitmap empty;
  // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
  try {
    picture.Assign(&empty);
    ADD_FAILURE() << "an empty bitmap was assigned";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Impossible d'affecter TBitmap à TPngPicture");
  }
  EXPECT_EQ(Names(picture), "IHDR tRNS IDAT IEND");
}

TEST(PngBitmap, PaletteBitmapBecomesAPalettePictureWithItsColours) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(4, 1);
  // LOGPALETTE already contains one entry, so 255 more make room for 256.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  // Entry i is (i, 255 - i, i / 2). The checks below rely on this: entry 3 is (3, 252, 1), the
  // transparent colour, and entry 200 is (200, 55, 100).
  for (int i = 0; i < 256; ++i) log->palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  bitmap.SetPalette(CreatePalette(log));
  auto* row = static_cast<uint8_t*>(bitmap.ScanLine(0));
  for (int x = 0; x < 4; ++x) row[x] = uint8_t(x + 1);
  bitmap.SetTransparentColor(RGB(3, 252, 1));  // entry 3
  bitmap.SetTransparent(true);

  TPngPicture picture;
  picture.Assign(&bitmap);
  EXPECT_EQ(Names(picture), "IHDR PLTE tRNS IDAT IEND");
  TChunkIHDR* h = picture.RequireHeader();
  EXPECT_EQ(h->ColorType, 3);
  EXPECT_EQ(h->BitDepth, 8);
  EXPECT_EQ(static_cast<TChunkPLTE*>(picture.ChunkList->ChunkAt(1))->EntryCount, 256);
  PALETTEENTRY entry{};
  ASSERT_EQ(GetPaletteEntries(picture.Palette(), 200, 1, &entry), 1u);
  EXPECT_EQ(entry.peRed, 200);
  EXPECT_EQ(entry.peGreen, 55);
  // The colours must reach the header's own colour table too, not just the palette handle; blue of
  // entry 200 is 200 / 2 = 100.
  EXPECT_EQ(h->BitmapInfo.bmiColors[200].rgbBlue, 100);
  EXPECT_EQ(std::memcmp(picture.PixelRow(0), row, 4), 0);
  // Entries before the key colour opaque, the key colour's transparent.
  TChunk* key = picture.ChunkList->ChunkAt(2);
  // The key is entry 3, so four bytes are enough: entries past the end of tRNS count as opaque,
  // which covers 4 to 255.
  EXPECT_EQ(Bytes(key->Payload.begin(), key->Payload.begin() + key->PayloadSize), (Bytes{255, 255, 255, 0}));
}

TEST(PngBitmap, ResizingKeepsTheOverlapAndFillsTheRest) {
  TBitmap bitmap;
  FillBitmap24(bitmap, 10, 10);
  TPngPicture picture;
  picture.Assign(&bitmap);
  // Kept only to find out later whether the resize deleted the old device context.
  HDC oldDc = picture.RequireHeader()->MemoryDC;
  picture.ResizeImage(20, 5);
  EXPECT_EQ(picture.Width(), 20);
  EXPECT_EQ(picture.Height(), 5);
  TChunkIHDR* h = picture.RequireHeader();
  EXPECT_EQ(h->Stride, 60);
  // The canvas has to follow to the new device context; GetObjectType returns 0 for the old handle
  // because it no longer names an object.
  EXPECT_EQ(picture.Canvas->Handle(), h->MemoryDC);
  EXPECT_EQ(GetObjectType(oldDc), 0u);
  for (int y = 0; y < 5; ++y) {
    // The 10 old pixels take 30 bytes of the new 60-byte row and must be unchanged. The 10 added
    // ones are zero, and the old rows 5 to 9 are cut off.
    EXPECT_EQ(std::memcmp(picture.PixelRow(y), bitmap.ScanLine(y), 30), 0) << y;
    for (int i = 30; i < 60; ++i) ASSERT_EQ(picture.PixelRow(y)[i], 0) << y;
  }

  // New pixels of an image with alpha are opaque.
  TPngPicture rgba;
  Load(rgba, FileWithHeader(HeaderData(2, 2, 8, 6)));
  rgba.AlphaRow(1)[1] = 77;
  // Two resizes in a row: the first adds column 2, the second rows 2 and 3. The 77 at (1, 1) has
  // to survive both, while the added alpha values are 255.
  rgba.SetWidth(3);
  rgba.SetHeight(4);
  EXPECT_EQ((Bytes{rgba.AlphaRow(1), rgba.AlphaRow(1) + 3}), (Bytes{0, 77, 255}));
  EXPECT_EQ((Bytes{rgba.AlphaRow(3), rgba.AlphaRow(3) + 3}), (Bytes{255, 255, 255}));

  // Invalid sizes change nothing; so does a picture without a header.
  EXPECT_THROW(rgba.SetWidth(0), EPNGInvalidNewSize);
  EXPECT_EQ(rgba.Width(), 3);
  TPngPicture empty;
  // Without a header the error depends on the way in: the setter reports an invalid size,
  // ResizeImage the missing header.
  EXPECT_THROW(empty.SetWidth(5), EPNGInvalidNewSize);
  EXPECT_THROW(empty.ResizeImage(5, 5), EPNGHeaderNotPresent);
}

TEST(PngBitmap, DrawsOpaqueAndGoesThroughTheClipboard) {
  TBitmap source;
  FillBitmap24(source, 4, 3);
  TPngPicture picture;
  picture.Assign(&source);

  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(4, 3);
  picture.Draw(target.Canvas(), RECT{0, 0, 4, 3});
  // 12 bytes are the 4 pixels of a row; the target rectangle has the picture's own size, so
  // nothing is scaled.
  for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(target.ScanLine(y), source.ScanLine(y), 12), 0) << y;

  WORD format = 0;
  HANDLE data = 0;
  HPALETTE palette = 0;
  picture.SaveToClipboardFormat(format, data, palette);
  ASSERT_NE(data, 0u);
  TPngPicture pasted;
  pasted.LoadFromClipboardFormat(format, data, palette);
  // The handles belong to the caller. They are deleted before the pasted picture is examined, so
  // it has to hold its own copy of the pixels.
  DeleteObject(data);
  if (palette) DeleteObject(palette);
  EXPECT_EQ(Names(pasted), "IHDR IDAT IEND");
  ExpectSamePixels24(pasted, source, "pasted");
}

TEST(PngBitmap, CopiesIntoABitmapOfTheFormatThePictureNeedsAndBack) {
  // Entries 1 and 3 are neither opaque nor fully transparent. A bitmap palette cannot express
  // that, so this picture needs pf24bit although a 2-bit palette alone would fit pf4bit.
  const Bytes partialAlpha = Chunk("tRNS", {255, 128, 0, 40});
  // Widths 9 and 5 make the rows of 1, 2 and 4 bits end inside a byte: 9, 10 and 20 bits. There is
  // no 2-bit bitmap format, so such pictures go to pf4bit.
  struct Case {
    const char* what;
    Bytes file;
    TPixelFormat format;
  } cases[] = {
      {"1-bit grey", NoiseFile(9, 3, 1, 0), pf1bit},
      {"2-bit grey", NoiseFile(5, 3, 2, 0), pf4bit},
      {"4-bit grey", NoiseFile(5, 3, 4, 0), pf4bit},
      {"8-bit grey", NoiseFile(5, 3, 8, 0), pf24bit},
      {"16-bit grey", NoiseFile(5, 3, 16, 0), pf24bit},
      {"RGB", NoiseFile(5, 3, 8, 2), pf24bit},
      {"16-bit RGB", NoiseFile(5, 3, 16, 2), pf24bit},
      {"1-bit palette", NoiseFile(9, 3, 1, 3), pf1bit},
      {"2-bit palette", NoiseFile(5, 3, 2, 3), pf4bit},
      {"4-bit palette", NoiseFile(5, 3, 4, 3), pf4bit},
      {"8-bit palette", NoiseFile(5, 3, 8, 3), pf8bit},
      {"palette with partial alpha", NoiseFile(5, 3, 2, 3, {partialAlpha}), pf24bit},
      {"grey and alpha", NoiseFile(5, 3, 8, 4), pf24bit},
      {"RGBA", NoiseFile(5, 3, 8, 6), pf24bit},
      {"16-bit RGBA", NoiseFile(5, 3, 16, 6), pf24bit},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    Load(picture, c.file);
    // Tests the choice of format by itself first; the bitmap's format after Assign then shows that
    // the copy followed it.
    EXPECT_EQ(PixelFormatForCopy(picture), c.format) << c.what;
    TBitmap bitmap;
    bitmap.Assign(&picture);
    ASSERT_EQ(bitmap.PixelFormat(), c.format) << c.what;
    ASSERT_EQ(bitmap.Width(), picture.Width()) << c.what;
    ASSERT_EQ(bitmap.Height(), picture.Height()) << c.what;
    EXPECT_FALSE(bitmap.Transparent()) << c.what;
    // Each pixel as drawn: opaque ones as they are, the others blended over the new
    // bitmap's black.
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        const Stored s = StoredPixel(picture, x, y);
        // Blending over black, where the destination's share is zero. Adding 255 before the shift
        // keeps the ends exact: alpha 255 returns v itself, and alpha 0 gives 255 >> 8 = 0. With v
        // = 255 and alpha 128 the result is 32895 >> 8 = 128.
        auto over = [&](uint8_t v) { return uint8_t((v * s.a + 255) >> 8); };
        ASSERT_EQ(GetPixel(bitmap.Canvas()->Handle(), x, y), RGB(over(s.r), over(s.g), over(s.b)))
            << c.what << " pixel " << x << "," << y;
      }

    // Back into a picture: a bitmap of indices is a palette picture of its depth with all
    // its entries, any other an RGB picture, and every pixel keeps its colour.
    TPngPicture back;
    back.Assign(&bitmap);
    const TChunkIHDR* h = back.RequireHeader();
    // 0 stands for a bitmap without indices, which must come back as colour type 2 with 8 bits per
    // sample.
    const int bits = c.format == pf1bit ? 1 : c.format == pf4bit ? 4 : c.format == pf8bit ? 8 : 0;
    EXPECT_EQ(h->ColorType, bits ? 3 : 2) << c.what;
    EXPECT_EQ(h->BitDepth, bits ? bits : 8) << c.what;
    if (bits) {
      // The count follows the bitmap's depth, not the first picture's: a 2-bit palette picture
      // went through pf4bit and returns with 16 entries.
      EXPECT_EQ(As<TChunkPLTE>(back.ChunkList->ChunkAt(1))->EntryCount, 1 << bits) << c.what;
    }
    for (int y = 0; y < back.Height(); ++y)
      for (int x = 0; x < back.Width(); ++x)
        ASSERT_EQ(back.ReadPixel(x, y), GetPixel(bitmap.Canvas()->Handle(), x, y)) << c.what << " " << x << "," << y;
  }
}

TEST(PngBitmap, CopiesIntoABitmapBlendOverItAndKeepTheKeyColour) {
  // Grey and alpha over a white bitmap of the same size.
  TPngPicture grey;
  // The first 0 is the row's filter byte; then come grey 0 with alpha 128 and grey 200 with alpha
  // 0.
  Load(grey, PictureFile(HeaderData(2, 1, 8, 4), {}, {0, 0, 128, 200, 0}));
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(2, 1);
  std::memset(bitmap.ScanLine(0), 255, 6);
  bitmap.Assign(&grey);
  // (0 * 128 + 255 * 127 + 255) >> 8 = 32640 >> 8 = 127. The second pixel has alpha 0 and leaves
  // the white as it was.
  EXPECT_EQ(GetPixel(bitmap.Canvas()->Handle(), 0, 0), RGB(127, 127, 127));
  EXPECT_EQ(GetPixel(bitmap.Canvas()->Handle(), 1, 0), RGB(255, 255, 255));

  // A key colour becomes the bitmap's transparent colour.
  TPngPicture keyed;
  // Pixel 0 has exactly the key colour and pixel 1 does not, so the latter must arrive unchanged.
  Load(keyed, PictureFile(HeaderData(2, 1, 8, 2), {Chunk("tRNS", {0, 10, 0, 20, 0, 30})}, {0, 10, 20, 30, 1, 2, 3}));
  TBitmap target;
  target.Assign(&keyed);
  EXPECT_TRUE(target.Transparent());
  EXPECT_EQ(ColorToRGB(target.TransparentColor()), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(target.Canvas()->Handle(), 1, 0), RGB(1, 2, 3));

  // A picture without a header has nothing to copy.
  TPngPicture empty;
  try {
    target.Assign(&empty);
    ADD_FAILURE() << "an empty picture was copied into a bitmap";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Impossible d'affecter TPngPicture à TBitmap");
  }
}

TEST(PngBitmap, UnusableHandlesLeaveThePictureAsItWas) {
  TPngPicture picture;
  Load(picture, RedPixelFile());
  // The saved bytes serve as a snapshot of the whole picture, so a change to header, chunks or
  // pixels would show.
  const Bytes before = Save(picture);
  EXPECT_THROW(picture.AssignBitmapHandle(HBITMAP(0x7FFF1234), false, 0), EConvertError);
  EXPECT_THROW(picture.AssignBitmapHandle(0, true, RGB(1, 2, 3)), EConvertError);
  EXPECT_EQ(Save(picture), before);
}

TEST(PngBitmap, ResizingCarriesTheLowBytesAndAFailedResizeChangesNothing) {
  TPngPicture wide;
  Load(wide, NoiseFile(3, 3, 16, 2));
  // With 16-bit samples the low bytes are kept apart from the displayed high ones, three per
  // pixel: 9 for a row of 3 pixels.
  const Bytes row0(wide.LowByteRow(0), wide.LowByteRow(0) + 9);
  wide.ResizeImage(4, 2);
  // The fourth pixel adds three zero low bytes after the 9 old ones. Saving and loading again
  // shows that they also reach the file.
  EXPECT_EQ(Bytes(wide.LowByteRow(0), wide.LowByteRow(0) + 12), Join({row0, Bytes(3, 0)}));
  TPngPicture again;
  Load(again, Save(wide));
  EXPECT_EQ(Bytes(again.LowByteRow(0), again.LowByteRow(0) + 12), Join({row0, Bytes(3, 0)}));

  // Past the picture budget nothing of the old store is touched.
  TPngPicture picture;
  Load(picture, NoiseFile(4, 4, 8, 6));
  const Bytes before = Save(picture);
  {
    // The budget object is gone at the closing brace, before the picture is saved for the
    // comparison.
    TScopedPictureBudget budget(4096);
    EXPECT_THROW(picture.ResizeImage(100, 100), EPNGOutMemory);
  }
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(Save(picture), before);
}
