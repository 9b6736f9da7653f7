// The image header: its checks, the pixel store layouts, row addressing, palettes,
// writing the header back, copying and releasing the image.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

TChunkIHDR* HeaderOf(TPngPicture& picture) { return picture.RequireHeader(); }

// Writes the header chunk alone and returns the whole chunk, framing included, to be compared with
// what Chunk builds. Writing can change the header: a bit depth of 2 becomes 4 in the object too.
Bytes WrittenHeader(TPngPicture& picture) {
  TMemoryStream stream;
  HeaderOf(picture)->WriteToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace

// Rows with two faults fix the order of the checks by the error that wins: size before colour
// type, and compression before interlace.
TEST(PngHeader, ChecksRunInOrderAndRejectBadHeaders) {
  const std::string sizeExceeds =
      "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the "
      "maximum size, which is 65535 pixels length.";
  // Drops the last of the 13 bytes, the interlace method, and leaves a header one byte too short.
  Bytes twelve = HeaderData(1, 1, 8, 2);
  twelve.pop_back();
  // The size limit is tested from both sides: 65535 passes and 65536 fails. The 65535 x 65535
  // picture passes that check, but its colour rows alone would take 196608 bytes each, nearly 13
  // GB in all, so it has to fail as out of memory.
  struct Case {
    const char* what;
    Bytes header;
    const std::type_info* error;  // nullptr: accepted
    std::string message;
  } cases[] = {
      {"13 bytes, width 65535", HeaderData(65535, 1, 8, 0), nullptr, ""},
      {"14 bytes: the extra one is ignored", Join({HeaderData(2, 2, 8, 2), Bytes{0x55}}), nullptr, ""},
      {"filter method 5 is not checked", HeaderData(2, 2, 8, 2, 0, 5), nullptr, ""},
      {"12 bytes", twelve, &typeid(EPngInvalidIHDR),
       "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
       "might be corrupted"},
      {"width 65536", HeaderData(65536, 1, 8, 2), &typeid(EPNGSizeExceeds), sizeExceeds},
      {"width with the top bit set", HeaderData(0x80000001u, 1, 8, 2), &typeid(EPNGSizeExceeds), sizeExceeds},
      {"height 65536", HeaderData(1, 65536, 8, 2), &typeid(EPNGSizeExceeds), sizeExceeds},
      {"size before layout: 65536 wide, colour type 1", HeaderData(65536, 1, 8, 1), &typeid(EPNGSizeExceeds), ""},
      {"compression 1", HeaderData(1, 1, 8, 2, 1), &typeid(EPNGUnknownCompression),
       "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be "
       "decoded."},
      {"interlace 2", HeaderData(1, 1, 8, 2, 0, 0, 2), &typeid(EPNGUnknownInterlace),
       "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded."},
      {"compression before interlace", HeaderData(1, 1, 8, 2, 1, 0, 2), &typeid(EPNGUnknownCompression), ""},
      {"width 0", HeaderData(0, 1, 8, 2), &typeid(EPngInvalidIHDR), ""},
      {"height 0", HeaderData(1, 0, 8, 2), &typeid(EPngInvalidIHDR), ""},
      {"65535 x 65535 RGBA is refused before allocating", HeaderData(65535, 65535, 16, 6), &typeid(EPNGOutMemory),
       "Some operation could not be performed because the system is out of resources. Close some windows and try "
       "again."},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    Outcome outcome = TryLoad(picture, FileWithHeader(c.header));
    if (!c.error) {
      EXPECT_EQ(outcome.type, nullptr) << c.what << ": " << outcome.message;
      continue;
    }
    ExpectError(outcome, *c.error, c.message, c.what);
    // No pixel store is left behind by a rejected header.
    if (picture.HasHeader()) {
      EXPECT_EQ(HeaderOf(picture)->PixelData, nullptr) << c.what;
    }
  }
}

// Tries 8 colour types with 10 depths: 15 of the 80 pairs must load and the other 65 must give the
// invalid-header error. Types 1, 5 and 7 have no valid depth at all.
TEST(PngHeader, OnlyTheStandardPairsOfColourTypeAndBitDepthLoad) {
  const std::set<std::pair<int, int>> valid = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                               {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (int colorType = 0; colorType <= 7; ++colorType) {
    for (int depth : {0, 1, 2, 3, 4, 5, 8, 12, 16, 32}) {
      TPngPicture picture;
      Outcome outcome = TryLoad(picture, FileWithHeader(HeaderData(3, 2, uint8_t(depth), uint8_t(colorType))));
      if (valid.count({colorType, depth})) {
        EXPECT_EQ(outcome.type, nullptr) << colorType << "/" << depth << ": " << outcome.message;
      } else {
        // Has to be an ASSERT, since the next line dereferences the type.
        ASSERT_NE(outcome.type, nullptr) << colorType << "/" << depth;
        EXPECT_EQ(*outcome.type, typeid(EPngInvalidIHDR)) << colorType << "/" << depth;
      }
    }
  }
}

// The stride is the row's bits rounded up to a multiple of 4 bytes, as a DIB requires: 9 pixels of
// 4 bits are 36 bits, so 5 bytes, so 8; 5 pixels of 24 bits are 15 bytes, so 16.
TEST(PngHeader, EachLayoutBuildsItsPixelStore) {
  struct Case {
    int colorType, depth, width;
    // These describe the store, not the file: 2-bit samples are held in 4 bits and 16-bit grey in
    // 8. RGBA stays at 24 bits because alpha is not interleaved. A colour count of 0 stands for
    // direct colour without a palette.
    int bitsPerPixel, stride, colors;
    // Whether the separate planes exist: one for alpha and one for the low bytes of 16-bit
    // samples.
    bool alpha, lowBytes;
  } cases[] = {
      {0, 1, 1, 1, 4, 2, false, false},     {0, 2, 9, 4, 8, 16, false, false},
      {0, 4, 9, 4, 8, 16, false, false},    {0, 8, 5, 8, 8, 256, false, false},
      {0, 16, 5, 8, 8, 256, false, true},   {2, 8, 1, 24, 4, 0, false, false},
      {2, 16, 5, 24, 16, 0, false, true},   {3, 1, 33, 1, 8, 2, false, false},
      {3, 2, 3, 4, 4, 16, false, false},    {3, 8, 3, 8, 4, 256, false, false},
      {4, 8, 3, 8, 4, 256, true, false},    {4, 16, 3, 8, 4, 256, true, true},
      {6, 8, 5, 24, 16, 0, true, false},    {6, 16, 2, 24, 8, 0, true, true},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    Load(picture, FileWithHeader(HeaderData(uint32_t(c.width), 3, uint8_t(c.depth), uint8_t(c.colorType))));
    TChunkIHDR* h = HeaderOf(picture);
    const std::string what = std::to_string(c.colorType) + "/" + std::to_string(c.depth);
    const BITMAPINFOHEADER& bi = h->BitmapInfo.bmiHeader;
    EXPECT_EQ(bi.biSize, 40u) << what;
    EXPECT_EQ(bi.biWidth, c.width) << what;
    EXPECT_EQ(bi.biHeight, 3) << what;  // positive: bottom-up
    EXPECT_EQ(bi.biBitCount, c.bitsPerPixel) << what;
    EXPECT_EQ(bi.biCompression, BI_RGB) << what;
    EXPECT_EQ(bi.biClrUsed, uint32_t(c.colors)) << what;
    EXPECT_EQ(h->Stride, c.stride) << what;
    EXPECT_EQ(h->UsesPalette, c.colors != 0) << what;
    EXPECT_EQ(h->PaletteHandle != 0, c.colors != 0) << what;
    EXPECT_EQ(h->AlphaData != nullptr, c.alpha) << what;
    EXPECT_EQ(h->LowByteData != nullptr, c.lowBytes) << what;
    ASSERT_NE(h->PixelData, nullptr) << what;
    EXPECT_NE(h->DibSection, 0u) << what;
    // The canvas must draw on the device context that holds this image's bitmap.
    EXPECT_EQ(picture.Canvas->Handle(), h->MemoryDC) << what;
    // Zero-filled planes: black or index 0, transparent, low bytes 0.
    for (int i = 0; i < h->Stride * 3; ++i) ASSERT_EQ(h->PixelData[i], 0) << what;
    // The alpha plane has one byte per pixel and no row padding, hence width times 3 rows and not
    // the stride. The flag in the loop condition keeps a null plane from being read.
    for (int i = 0; c.alpha && i < c.width * 3; ++i) ASSERT_EQ(h->AlphaData[i], 0) << what;
    // The low-byte plane is laid out like the pixel rows, padding included, so here the stride
    // counts.
    for (int i = 0; c.lowBytes && i < h->Stride * 3; ++i) ASSERT_EQ(h->LowByteData[i], 0) << what;
  }
}

TEST(PngHeader, GreyPalettesAndTheColourTableMirrorEachOther) {
  // Once the image data is read, 2-bit images (held in 4 bits) show 16 grey levels.
  const std::vector<int> sixteen = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};
  struct Case {
    int depth;
    std::vector<int> levels;
  } cases[] = {{1, {0, 255}}, {2, sixteen}, {4, sixteen}};
  for (const Case& c : cases) {
    TPngPicture picture;
    Load(picture, FileWithHeader(HeaderData(2, 2, uint8_t(c.depth), 0)));
    TChunkIHDR* h = HeaderOf(picture);
    PALETTEENTRY entries[256];
    // Asking for 256 entries is deliberate: the call returns how many the palette really has,
    // which is the number of levels.
    ASSERT_EQ(GetPaletteEntries(h->PaletteHandle, 0, 256, entries), c.levels.size()) << c.depth;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(entries[i].peRed, c.levels[i]) << c.depth << " entry " << i;
      EXPECT_EQ(entries[i].peBlue, c.levels[i]);
      // RGBQUAD stores blue first and PALETTEENTRY red first, so the two are compared field by
      // field and never as memory.
      const RGBQUAD& q = h->BitmapInfo.bmiColors[i];
      EXPECT_EQ(q.rgbRed, entries[i].peRed);
      EXPECT_EQ(q.rgbGreen, entries[i].peGreen);
      EXPECT_EQ(q.rgbBlue, entries[i].peBlue);
    }
  }
  // The header's own grey palette: 4 levels for 2 bits, 256 for 16, each its own value
  // through an identity gamma table.
  TPngPicture picture;
  Load(picture, FileWithHeader(HeaderData(2, 2, 16, 0)));
  PALETTEENTRY entries[256];
  // With 2 bits there are 4 levels, 255 / 3 = 85 apart. The palette returned belongs to the
  // caller, who has to delete it.
  HPALETTE grey = MakeGrayPalette(HeaderOf(picture), 2);
  ASSERT_EQ(GetPaletteEntries(grey, 0, 256, entries), 4u);
  EXPECT_EQ((std::vector<int>{entries[0].peRed, entries[1].peRed, entries[2].peRed, entries[3].peRed}),
            (std::vector<int>{0, 85, 170, 255}));
  DeleteObject(grey);
  // 16 bits still give 256 entries, because the pixel index holds only the high byte of a sample.
  grey = MakeGrayPalette(HeaderOf(picture), 16);
  ASSERT_EQ(GetPaletteEntries(grey, 0, 256, entries), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(entries[i].peGreen, i);
  DeleteObject(grey);
}

// Row 0 is the top of the picture. Colour and low-byte rows are stored bottom-up, while alpha rows
// run top-down.
TEST(PngHeader, RowAccessorsAddressBottomUpRows) {
  // Without a header the accessors throw and do not return null.
  TPngPicture empty;
  EXPECT_THROW(empty.PixelRow(0), EPNGHeaderNotPresent);
  EXPECT_THROW(empty.AlphaRow(0), EPNGHeaderNotPresent);
  EXPECT_THROW(empty.LowByteRow(0), EPNGHeaderNotPresent);

  TPngPicture rgba;
  Load(rgba, FileWithHeader(HeaderData(5, 4, 16, 6)));
  TChunkIHDR* h = HeaderOf(rgba);
  EXPECT_EQ(rgba.PixelRow(3), h->PixelData);
  // With 4 rows of 16 bytes the top row starts at byte 48, and row 3 at the start of the buffer.
  EXPECT_EQ(rgba.PixelRow(0), h->PixelData + 3 * h->Stride);
  EXPECT_EQ(rgba.LowByteRow(0) - h->LowByteData, rgba.PixelRow(0) - h->PixelData);
  EXPECT_EQ(rgba.AlphaRow(0), h->AlphaData);
  // Neighbouring alpha rows are exactly the width apart, 5 bytes here.
  EXPECT_EQ(rgba.AlphaRow(1) - rgba.AlphaRow(0), 5);

  TPngPicture rgb;
  Load(rgb, FileWithHeader(HeaderData(5, 4, 8, 2)));
  // A header without alpha gives null and no exception, so callers must test the pointer before
  // using it.
  EXPECT_EQ(rgb.AlphaRow(1), nullptr);
}

// Bits are rounded up to whole bytes: 5 pixels of 2 bits are 10 bits, so 2 bytes, and 9 pixels of
// 4 bits are 36 bits, so 5. No pixels, or a colour type that does not exist, give 0.
TEST(PngHeader, RowBytesAndFilterSteps) {
  struct Bytes_ {
    int64_t pixels;
    int colorType, depth;
    int64_t bytes;
  } rows[] = {{3, 0, 1, 1}, {5, 0, 2, 2}, {9, 3, 4, 5}, {1, 2, 16, 6}, {2, 4, 8, 4},
              {3, 6, 16, 24}, {0, 2, 8, 0}, {10, 1, 8, 0}};
  for (const auto& r : rows)
    EXPECT_EQ(RowByteCount(r.pixels, uint8_t(r.colorType), uint8_t(r.depth)), r.bytes)
        << r.pixels << " px " << r.colorType << "/" << r.depth;

  struct Step {
    int colorType, depth;
    int64_t rowLength;  // for width 3
    // The distance in bytes to the same byte of the pixel on the left, which the row filters work
    // with. It is at least 1, even where several pixels share a byte.
    int step;
  } steps[] = {{0, 1, 1, 1}, {0, 16, 6, 2}, {2, 8, 9, 3}, {2, 16, 18, 6}, {3, 4, 2, 1},
               {4, 8, 6, 2}, {4, 16, 12, 4}, {6, 8, 12, 4}, {6, 16, 24, 8}};
  for (const Step& s : steps) {
    TPngPicture picture;
    Load(picture, FileWithHeader(HeaderData(3, 1, uint8_t(s.depth), uint8_t(s.colorType))));
    // Starting from -1 shows up a result that was never set.
    int64_t length = -1;
    int32_t step = -1;
    picture.RowGeometry(length, step);
    EXPECT_EQ(length, s.rowLength) << s.colorType << "/" << s.depth;
    EXPECT_EQ(step, s.step) << s.colorType << "/" << s.depth;
  }
  // Unlike the row accessors, RowGeometry does not throw without a header but sets both results to
  // 0.
  TPngPicture empty;
  int64_t length = -1;
  int32_t step = -1;
  empty.RowGeometry(length, step);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(step, 0);
}

TEST(PngHeader, WritesItselfFromItsFields) {
  // 2-bit images are 4-bit from the first write on; the interlace byte is the picture's.
  TPngPicture grey;
  // The file has filter method 5 and interlace 1. The 5 must come back unchanged, while the
  // interlace byte follows the picture's property, set to 0 below.
  Load(grey, FileWithHeader(HeaderData(3, 2, 2, 0, 0, 5, 1)));
  EXPECT_EQ(grey.Interlacing, 1);
  grey.Interlacing = 0;
  EXPECT_EQ(WrittenHeader(grey), Chunk("IHDR", HeaderData(3, 2, 4, 0, 0, 5, 0)));
  // The write changes the field itself and not just the bytes written, so the header agrees with
  // the 4-bit store afterwards.
  EXPECT_EQ(HeaderOf(grey)->BitDepth, 4);

  TPngPicture indexed;
  // The two surplus bytes are not kept: the header is written with its 13 bytes again.
  Load(indexed, FileWithHeader(Join({HeaderData(7, 1, 2, 3), Bytes{9, 9}})));
  EXPECT_EQ(WrittenHeader(indexed), Chunk("IHDR", HeaderData(7, 1, 4, 3)));
}

TEST(PngHeader, CopyGivesTheCopyItsOwnImage) {
  TPngPicture rgba;
  Load(rgba, FileWithHeader(HeaderData(3, 2, 16, 6)));
  TChunkIHDR* src = HeaderOf(rgba);
  // The planes get separate ranges, so a mix-up between them would show: with a stride of 12,
  // pixels hold 1 to 24, low bytes 100 to 123 and alpha 200 to 205.
  for (int i = 0; i < src->Stride * 2; ++i) src->PixelData[i] = uint8_t(i + 1), src->LowByteData[i] = uint8_t(100 + i);
  for (int i = 0; i < 6; ++i) src->AlphaData[i] = uint8_t(200 + i);

  TPngPicture copy;
  copy.Assign(&rgba);
  TChunkIHDR* dst = HeaderOf(copy);
  // If both shared one buffer, the comparisons below would compare memory with itself and pass.
  ASSERT_NE(dst->PixelData, src->PixelData);
  EXPECT_NE(dst->MemoryDC, src->MemoryDC);
  EXPECT_EQ(copy.Canvas->Handle(), dst->MemoryDC);
  EXPECT_EQ(std::memcmp(dst->PixelData, src->PixelData, size_t(src->Stride) * 2), 0);
  EXPECT_EQ(std::memcmp(dst->LowByteData, src->LowByteData, size_t(src->Stride) * 2), 0);
  EXPECT_EQ(std::memcmp(dst->AlphaData, src->AlphaData, 6), 0);
  EXPECT_EQ(Save(copy), Save(rgba));
  // Changing the copy must leave the source at its first value, 1.
  dst->PixelData[0] = 0xEE;
  EXPECT_EQ(src->PixelData[0], 1);

  // An indexed image takes the colour table and the palette's entries along.
  TPngPicture indexed;
  Load(indexed, FileWithHeader(HeaderData(2, 2, 8, 3)));
  TChunkIHDR* isrc = HeaderOf(indexed);
  PALETTEENTRY red{200, 10, 20, 0};
  // The palette object and the bitmap's colour table are separate stores of the same colours, so
  // entry 5 is set in both.
  SetPaletteEntries(isrc->PaletteHandle, 5, 1, &red);
  // The same colour as above in blue, green, red order.
  isrc->BitmapInfo.bmiColors[5] = {20, 10, 200, 0};
  isrc->PixelData[0] = 5;
  TPngPicture icopy;
  icopy.Assign(&indexed);
  TChunkIHDR* idst = HeaderOf(icopy);
  EXPECT_NE(idst->PaletteHandle, isrc->PaletteHandle);
  // Starts zeroed, so a read that fails cannot pass for the expected 200.
  PALETTEENTRY got{};
  GetPaletteEntries(idst->PaletteHandle, 5, 1, &got);
  EXPECT_EQ(got.peRed, 200);
  EXPECT_EQ(idst->BitmapInfo.bmiColors[5].rgbRed, 200);
  EXPECT_EQ(idst->PixelData[0], 5);

  TChunkIEND end(&copy);
  try {
    // Only another header can be the source. A chunk of a different type must raise the error; if
    // nothing is thrown, the next line fails the test.
    dst->CopyFrom(&end);
    FAIL() << "copied a header from an end chunk";
  } catch (const EPngError& e) {
    EXPECT_STREQ(e.what(), "The chunks must be compatible to be assigned.");
  }
}

TEST(PngHeader, ReleasingTheImageLeavesNoObjectsAndNoCanvasHandle) {
  // The handles are kept outside the inner block so that they can still be looked up once the
  // picture is gone. GetObjectType returns 0 for a handle that is no longer valid.
  HDC dc = 0;
  HBITMAP dib = 0;
  HPALETTE palette = 0;
  {
    TPngPicture picture;
    Load(picture, FileWithHeader(HeaderData(4, 4, 8, 3)));
    TChunkIHDR* h = HeaderOf(picture);
    dc = h->MemoryDC, dib = h->DibSection, palette = h->PaletteHandle;
    EXPECT_EQ(GetObjectType(dib), OBJ_BITMAP);
    h->ReleaseImage();
    // The canvas must let go of the device context together with the image, or it would go on
    // drawing to a deleted one.
    EXPECT_FALSE(picture.Canvas->HandleAllocated());
    EXPECT_EQ(h->PixelData, nullptr);
    EXPECT_EQ(h->MemoryDC, 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(GetObjectType(dib), 0u);
    EXPECT_EQ(GetObjectType(palette), 0u);
    // The header's fields survive the release, so the image can be allocated again from them. The
    // new handles replace the old ones for the checks after the block.
    h->AllocateImage();
    dc = h->MemoryDC, dib = h->DibSection, palette = h->PaletteHandle;
  }
  // Destroying the picture releases the image it held.
  EXPECT_EQ(GetObjectType(dc), 0u);
  EXPECT_EQ(GetObjectType(dib), 0u);
  EXPECT_EQ(GetObjectType(palette), 0u);
}
