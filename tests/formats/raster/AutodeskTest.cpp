// Reading old-style Autodesk cels and pictures.

#include <gtest/gtest.h>

#include "formats/raster/RasterFormats.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

// A file of the old style: magic 0x9119, width, height, 26 bytes not read, 256 palette
// entries of 6-bit red, green, blue, then the pixels top row first.
Bytes AutodeskFile(uint16_t width, uint16_t height, const Bytes& colours, const Bytes& pixels) {
  Bytes b;
  PutU16(b, 0x9119);
  PutU16(b, width);
  PutU16(b, height);
  b.resize(32, 0xEE);
  Bytes palette = colours;
  palette.resize(768, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(AutodeskRead, PixelsAndPalette) {
  // Entry 0: 63 becomes 252; entry 1: 70 becomes 24 (280 within a byte); entry 2: 1, 2, 3.
  const Bytes colours = {63, 0, 63, 70, 16, 0, 1, 2, 3};
  auto picture = LoadPicture<TAutodeskGraphic>(AutodeskFile(3, 2, colours, {0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(picture->PixelFormat(), pf8bit);
  ASSERT_EQ(picture->Width(), 3);
  ASSERT_EQ(picture->Height(), 2);
  EXPECT_EQ(RowBytesOf(*picture, 0, 3), (Bytes{0, 1, 2}));
  EXPECT_EQ(RowBytesOf(*picture, 1, 3), (Bytes{2, 1, 0}));
  EXPECT_EQ(PixelAt(*picture, 0, 0), (Rgba{252, 0, 252}));
  EXPECT_EQ(PixelAt(*picture, 1, 0), (Rgba{24, 64, 0}));
  EXPECT_EQ(PixelAt(*picture, 2, 0), (Rgba{4, 8, 12}));
  EXPECT_EQ(PaletteEntry(*picture, 255).peRed, 0);
}

TEST(AutodeskRead, WrongMagic) {
  for (const Bytes& file : {Bytes{0x91, 0x19, 1, 0, 1, 0}, Bytes{}, Bytes{0x19}})
    EXPECT_EQ(LoadPictureError<TAutodeskGraphic>(file), SAutodeskOldStyleOnly);
}

TEST(AutodeskRead, AShortFileReadsZerosEvenOverAnEarlierPicture) {
  // The bitmap is not emptied first, so the rows the file lacks must not show the picture
  // loaded before.
  TAutodeskGraphic picture;
  const Bytes full = AutodeskFile(2, 3, {10, 10, 10}, {7, 7, 7, 7, 7, 7});
  TBytesStream first(full.data(), int64_t(full.size()));
  picture.LoadFromStream(first);
  const Bytes cut = AutodeskFile(2, 3, {10, 10, 10}, {5, 6, 8});
  TBytesStream second(cut.data(), int64_t(cut.size()));
  picture.LoadFromStream(second);
  EXPECT_EQ(RowBytesOf(picture, 0, 2), (Bytes{5, 6}));
  EXPECT_EQ(RowBytesOf(picture, 1, 2), (Bytes{8, 0}));
  EXPECT_EQ(RowBytesOf(picture, 2, 2), (Bytes{0, 0}));

  // A file cut inside its palette: the missing components are 0.
  auto palette = LoadPicture<TAutodeskGraphic>(Bytes(full.begin(), full.begin() + 34));
  EXPECT_EQ(PixelAt(*palette, 0, 0), (Rgba{40, 40, 0}));
}

TEST(AutodeskRead, PastThePictureBudget) {
  EXPECT_THROW(LoadPicture<TAutodeskGraphic>(AutodeskFile(65535, 65535, {}, {})), EOutOfMemory);
}

TEST(AutodeskRead, EveryTruncationLoadsOrFailsWithAnError) {
  ExpectEveryTruncationLoadsOrFails<TAutodeskGraphic>(AutodeskFile(3, 2, {1, 2, 3}, {0, 1, 2, 2, 1, 0}),
                                                      {SAutodeskOldStyleOnly}, "autodesk");
}

TEST_F(RasterPictureHolder, AutodeskFilesOpenByName) {
  for (const char* name : {"x.pic", "x.CEL"}) {
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(Write(name, AutodeskFile(1, 1, {1, 2, 3}, {0})))) << name;
    auto* autodesk = As<TAutodeskGraphic>(picture.Graphic());
    ASSERT_NE(autodesk, nullptr) << name;
    EXPECT_EQ(PixelAt(*autodesk, 0, 0), (Rgba{4, 8, 12})) << name;
  }
}

}  // namespace
