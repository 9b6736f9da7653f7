// Reading and writing single pixels of each kind of pixel store.

#include <gtest/gtest.h>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

const Bytes kGamma1 = Chunk("gAMA", {0, 1, 0x86, 0xA0});  // gamma 1.0: no table is the identity

// The colour pixel (x, y) is drawn with, on a 24-bit bitmap of the picture's size.
COLORREF DrawnColour(TPngPicture& picture, int x, int y) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(picture.Width(), picture.Height());
  picture.Draw(bitmap.Canvas(), RECT{0, 0, picture.Width(), picture.Height()});
  return GetPixel(bitmap.Canvas()->Handle(), x, y);
}

}  // namespace

TEST(PngPixels, OutsideThePictureReadsZeroAndWritesNothing) {
  TPngPicture picture;
  Load(picture, NoiseFile(3, 2, 8, 2));
  const Bytes before = Save(picture);
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(picture.ReadPixel(x, y), 0u) << x << "," << y;
    picture.WritePixel(x, y, RGB(1, 2, 3));
  }
  EXPECT_EQ(Save(picture), before);

  TPngPicture empty;
  EXPECT_EQ(empty.ReadPixel(0, 0), 0u);
  empty.WritePixel(0, 0, RGB(1, 2, 3));
  EXPECT_TRUE(empty.Empty());
}

TEST(PngPixels, GreyLevelsThroughTheGammaTable) {
  // 1 bit: pixel 9 is bit 6 of the row's second byte.
  TPngPicture bits;
  Load(bits, PictureFile(HeaderData(10, 1, 1, 0), {kGamma1}, {0, 0x80, 0x40}));
  EXPECT_EQ(bits.ReadPixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(bits.ReadPixel(8, 0), RGB(0, 0, 0));
  EXPECT_EQ(bits.ReadPixel(9, 0), RGB(255, 255, 255));
  bits.WritePixel(9, 0, RGB(20, 20, 20));
  bits.WritePixel(1, 0, RGB(240, 250, 230));
  EXPECT_EQ(bits.PixelRow(0)[0], 0xC0);
  EXPECT_EQ(bits.PixelRow(0)[1], 0x00);

  // 4 bits: level v shows GammaLut[17v]; the written colour becomes the nearest level.
  TPngPicture nibbles;
  Load(nibbles, PictureFile(HeaderData(2, 1, 4, 0), {kGamma1}, {0, 0xF1}));
  const uint8_t* g = nibbles.GammaLut;
  EXPECT_EQ(nibbles.ReadPixel(0, 0), RGB(g[255], g[255], g[255]));
  EXPECT_EQ(nibbles.ReadPixel(1, 0), RGB(g[17], g[17], g[17]));
  EXPECT_EQ(nibbles.ReadPixel(1, 0), DrawnColour(nibbles, 1, 0));
  nibbles.WritePixel(0, 0, RGB(g[34], g[34], g[34]));
  EXPECT_EQ(nibbles.PixelRow(0)[0], 0x21);

  // Grey with alpha: the stored level, no table; writing takes the red byte.
  TPngPicture greyAlpha;
  Load(greyAlpha, PictureFile(HeaderData(1, 1, 8, 4), {kGamma1}, {0, 100, 7}));
  EXPECT_EQ(greyAlpha.ReadPixel(0, 0), RGB(100, 100, 100));
  greyAlpha.WritePixel(0, 0, RGB(30, 200, 200));
  EXPECT_EQ(greyAlpha.PixelRow(0)[0], 30);
  EXPECT_EQ(greyAlpha.AlphaRow(0)[0], 7);
}

TEST(PngPixels, PaletteEntries) {
  const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 0, 255, 250, 250, 250};
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(4, 1, 4, 3), {Chunk("PLTE", palette)}, {0, 0x01, 0x23}));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(picture.ReadPixel(x, 0), DrawnColour(picture, x, 0)) << x;
  EXPECT_EQ(picture.ReadPixel(1, 0), RGB(255, 0, 0));
  // A colour the palette lacks stores the nearest entry; a system colour is resolved first.
  picture.WritePixel(0, 0, RGB(200, 30, 20));
  picture.WritePixel(2, 0, static_cast<COLORREF>(clBtnFace));  // (212, 208, 200): the light entry
  EXPECT_EQ(picture.PixelRow(0)[0], 0x11);
  EXPECT_EQ(picture.PixelRow(0)[1], 0x33);

  // Only the entries the pixels can address are searched: a 4-bit picture may carry a
  // palette of 256, whose entry 200 must not land in a nibble.
  Bytes big = PaletteData(256);
  big[200 * 3] = 1, big[200 * 3 + 1] = 2, big[200 * 3 + 2] = 3;
  TPngPicture wide;
  Load(wide, PictureFile(HeaderData(2, 1, 4, 3), {Chunk("PLTE", big)}, {0, 0x55}));
  wide.WritePixel(0, 0, RGB(1, 2, 3));
  EXPECT_EQ(wide.PixelRow(0)[0], 0x75);  // entry 7, (8, 142, 59), is the nearest of the first 16

  // An index past the palette, or no palette at all, has no entry to show.
  TPngPicture past;
  Load(past, PictureFile(HeaderData(1, 1, 8, 3), {Chunk("PLTE", palette)}, {0, 9}));
  EXPECT_THROW(past.ReadPixel(0, 0), EPngError);
  TPngPicture none;
  Load(none, PictureFile(HeaderData(1, 1, 8, 3), {}, {0, 0}));
  EXPECT_THROW(none.ReadPixel(0, 0), EPngError);
}

TEST(PngPixels, TrueColour) {
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(2, 1, 8, 6), {kGamma1}, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(picture.ReadPixel(1, 0), RGB(picture.GammaLut[5], picture.GammaLut[6], picture.GammaLut[7]));
  // Colours are taken as they are: a system colour gives its three low bytes.
  picture.WritePixel(0, 0, static_cast<COLORREF>(clBtnFace));
  EXPECT_EQ(picture.ReadPixel(0, 0), RGB(0x0F, 0, 0));
  EXPECT_EQ(picture.AlphaRow(0)[0], 4);

  // A 16-bit pixel written here is the stored bytes times 256: its low bytes go.
  TPngPicture wide;
  Load(wide, PictureFile(HeaderData(1, 1, 16, 2), {}, {0, 1, 2, 3, 4, 5, 6}));
  wide.WritePixel(0, 0, RGB(10, 20, 30));
  EXPECT_EQ(WrittenRows(Save(wide)), (Bytes{1, 10, 0, 20, 0, 30, 0}));
}
