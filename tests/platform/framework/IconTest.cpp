// Icons: the first image, its mask as transparency, damaged files.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/framework/Icon.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened yields an empty vector here, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::string kIcon = std::string(CORVATEL_FIXTURES) + "/ico/icon16-rgba.ico";

// A 24-bit row stores blue, green, red, so x = 5 takes red from byte 17, green from 16 and blue
// from 15. There is no range check: the bitmap has to be pf24bit and the point has to lie inside
// it.
COLORREF Pixel24(TBitmap& b, int x, int y) {
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

TEST(Icon, DrawsItsImageWhereTheMaskIsClearAndKeepsTheBackgroundElsewhere) {
  TIcon icon;
  icon.LoadFromFile(kIcon);
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(icon.Height(), 16);
  EXPECT_TRUE(icon.Transparent());

  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(32, 32);
  target.Canvas()->Brush()->SetColor(clLime);
  target.Canvas()->FillRect(RECT{0, 0, 32, 32});
  target.Canvas()->Draw(0, 0, &icon);
  EXPECT_EQ(Pixel24(target, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(Pixel24(target, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(Pixel24(target, 3, 3), RGB(0, 0, 255));
  EXPECT_EQ(Pixel24(target, 14, 14), RGB(0, 255, 0));
  // Stretched to twice its size.
  target.Canvas()->StretchDraw(RECT{0, 0, 32, 32}, &icon);
  // The target is not cleared between the two draws. At double size (7, 7) comes from icon pixel
  // (3, 3), the blue one checked above, and (30, 30) from (15, 15), where the lime background has
  // to survive.
  EXPECT_EQ(Pixel24(target, 7, 7), RGB(0, 0, 255));
  EXPECT_EQ(Pixel24(target, 30, 30), RGB(0, 255, 0));

  EXPECT_THROW(icon.SetWidth(20), EInvalidGraphicOperation);
}

TEST(Icon, SavesTheFileAsReadAndCopies) {
  TIcon icon;
  icon.LoadFromFile(kIcon);
  TMemoryStream out;
  icon.SaveToStream(out);
  std::vector<uint8_t> bytes = ReadFile(kIcon);
  // This has to stop the test on a mismatch, because std::equal below reads bytes.size() bytes
  // from the stream's memory without knowing where it ends.
  ASSERT_EQ(out.Size(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.Memory()));
  TIcon copy;
  copy.Assign(&icon);
  EXPECT_EQ(copy.Width(), 16);
  EXPECT_FALSE(copy.Empty());
}

TEST(Icon, IsNoBitmapToCopyInto) {
  TIcon icon;
  icon.LoadFromFile(kIcon);
  TBitmap bitmap;
  try {
    bitmap.Assign(&icon);
    ADD_FAILURE() << "assigned";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Impossible d'affecter TIcon à TBitmap");
  }
  EXPECT_TRUE(bitmap.Empty());
}

TEST(Icon, OneBitImageWithMask) {
  // 8 × 2, 1 bit: colour rows then mask rows, bottom-up; the left half of the top row is
  // transparent.
  std::vector<uint8_t> d = {0, 0, 1, 0, 1, 0,                                 // directory
                            8, 2, 2, 0, 1, 0, 1, 0, 64, 0, 0, 0, 22, 0, 0, 0};  // first entry
  // The height field says 4 for an icon 2 pixels high, since it counts the colour rows and the
  // mask rows together. The entry's offset of 22 is the 6 directory bytes plus its own 16, and its
  // size of 64 is 40 + 8 + 8 + 8.
  const uint8_t header[40] = {40, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};
  d.insert(d.end(), header, header + 40);
  d.insert(d.end(), {0, 0, 0, 0, 255, 255, 255, 0});  // black, white
  d.insert(d.end(), {0xFF, 0, 0, 0, 0x0F, 0, 0, 0});  // colour: bottom row white, top right half
  d.insert(d.end(), {0x00, 0, 0, 0, 0xF0, 0, 0, 0});  // mask: top row's left half
  TBytesStream stream(d.data(), static_cast<int64_t>(d.size()));
  TIcon icon;
  icon.LoadFromStream(stream);
  ASSERT_EQ(icon.Width(), 8);
  ASSERT_EQ(icon.Height(), 2);
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(8, 2);
  target.Canvas()->Brush()->SetColor(clRed);
  target.Canvas()->FillRect(RECT{0, 0, 8, 2});
  target.Canvas()->Draw(0, 0, &icon);
  // The mask bit is set at (0, 0), so the red fill stays; at (5, 0) it is clear and colour bit 1
  // picks white.
  EXPECT_EQ(Pixel24(target, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Pixel24(target, 5, 0), RGB(255, 255, 255));
  EXPECT_EQ(Pixel24(target, 0, 1), RGB(255, 255, 255));
}

TEST(Icon, DamagedOrCompressedFilesRaiseInvalidGraphic) {
  std::vector<uint8_t> bytes = ReadFile(kIcon);
  // A shortened file may still load, but if it fails, it has to be with this exception, this text
  // and an empty icon. Another exception type escapes the catch and fails the test.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TBytesStream stream(bytes.data(), static_cast<int64_t>(n));
    TIcon icon;
    try {
      icon.LoadFromStream(stream);
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "L'icône n'est pas valide");
      EXPECT_TRUE(icon.Empty());
    }
  }
  std::vector<uint8_t> png = bytes;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Offset 22 follows a 6-byte directory and one 16-byte entry, so the signature replaces the
  // start of the image data.
  std::copy(signature, signature + 8, png.begin() + 22);
  TBytesStream stream(png.data(), static_cast<int64_t>(png.size()));
  TIcon icon;
  EXPECT_THROW(icon.LoadFromStream(stream), EInvalidGraphic);
}

}  // namespace
