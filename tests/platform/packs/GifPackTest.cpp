#include "platform/packs/GifPack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Netpbm.h"

namespace {

const std::string kDir = std::string(CORVATEL_FIXTURES) + "/gifpack/";

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void LoadBytes(TGifPackImage& gif, const std::vector<uint8_t>& bytes) {
  TBytesStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  gif.LoadFromStream(stream);
}

std::unique_ptr<TBitmap> Surface(int w, int h, TColor fill) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(w, h);
  bitmap->Canvas()->Brush()->SetColor(fill);
  bitmap->Canvas()->FillRect(RECT{0, 0, w, h});
  return bitmap;
}

// ImageMagick's 8 × 4 red picture with two pixels made transparent and one green. Its
// transparent entry is black, as is the unused entry after it.
TEST(GifPackTest, ReadsTheFirstFrameWithItsTransparentColour) {
  TGifPackImage gif;
  gif.LoadFromFile(kDir + "transparent.gif");
  ASSERT_EQ(gif.Width(), 8);
  ASSERT_EQ(gif.Height(), 4);
  EXPECT_EQ(gif.PixelFormat(), pf8bit);
  EXPECT_EQ(gif.TransparentIndex(), 2);
  EXPECT_TRUE(gif.Transparent());
  EXPECT_EQ(gif.TransparentMode(), tmFixed);

  TCanvas* own = gif.Canvas();
  EXPECT_EQ(own->Pixel(0, 0), clRed);
  EXPECT_EQ(own->Pixel(3, 3), clLime);
  const TColor key = gif.TransparentColor();
  EXPECT_EQ(own->Pixel(1, 1), key);
  EXPECT_EQ(own->Pixel(6, 2), key);

  auto surface = Surface(8, 4, clBlue);
  surface->Canvas()->StretchDraw(RECT{0, 0, 8, 4}, &gif);
  EXPECT_EQ(surface->Canvas()->Pixel(1, 1), clBlue) << "transparent pixels show what lies under them";
  EXPECT_EQ(surface->Canvas()->Pixel(6, 2), clBlue);
  EXPECT_EQ(surface->Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(surface->Canvas()->Pixel(3, 3), clLime);
}

// 216 colours, interlaced: the LZW code size grows to its maximum and the rows come in
// four passes. ImageMagick's decode of the same file is the reference.
TEST(GifPackTest, InterlacedManyColoursMatchImageMagick) {
  TGifPackImage gif;
  gif.LoadFromFile(kDir + "many-colours-interlaced.gif");
  ASSERT_EQ(gif.Width(), 64);
  ASSERT_EQ(gif.Height(), 48);
  EXPECT_EQ(gif.TransparentIndex(), -1);
  EXPECT_FALSE(gif.Transparent());

  const test_support::Reference ref = test_support::ReadNetpbm(kDir + "many-colours-interlaced.ppm");
  ASSERT_EQ(ref.width, 64);
  ASSERT_EQ(ref.height, 48);
  int mismatches = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const test_support::Rgba p = ref.At(x, y);
      if (gif.Canvas()->Pixel(x, y) != static_cast<TColor>(RGB(p.r, p.g, p.b))) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
}

TEST(GifPackTest, DamagedFilesFailWithTheInvalidGraphicError) {
  const std::vector<uint8_t> good = ReadFile(kDir + "transparent.gif");
  std::vector<uint8_t> badCode = good;
  badCode[0x2B] = 0x0C;  // LZW minimum code size past 11
  std::vector<uint8_t> noFrame(good.begin(), good.begin() + 0x21);
  noFrame.push_back(0x3B);  // the trailer before any frame
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not a GIF", {'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"bad code size", badCode},
      {"no frame", noFrame},
  };
  for (const auto& [what, bytes] : cases) {
    TGifPackImage gif;
    EXPECT_THROW(LoadBytes(gif, bytes), EInvalidGraphic) << what;
  }
  // Every prefix fails with that error, or loads the whole file's size (a short image keeps
  // its missing pixels).
  for (const std::string name : {"transparent.gif", "many-colours-interlaced.gif"}) {
    const std::vector<uint8_t> bytes = ReadFile(kDir + name);
    TGifPackImage whole;
    LoadBytes(whole, bytes);
    int loaded = 0;
    for (size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(name + " cut at " + std::to_string(n));
      TGifPackImage gif;
      try {
        LoadBytes(gif, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
      } catch (const EInvalidGraphic&) {
        continue;
      }
      ++loaded;
      EXPECT_EQ(gif.Width(), whole.Width());
      EXPECT_EQ(gif.Height(), whole.Height());
    }
    EXPECT_GT(loaded, 0) << name;
  }
}

// A frame whose codes stop after its first pixel (clear, 1, end): that pixel is red, the
// rest of the frame shows entry 0 (blue), however large the header says the frame is.
TEST(GifPackTest, PixelsPastTheEndOfTheDataShowTheFirstEntry) {
  for (const int size : {4, 4000}) {
    const uint8_t w0 = uint8_t(size), w1 = uint8_t(size >> 8);
    const std::vector<uint8_t> bytes = {
        'G', 'I', 'F', '8', '9', 'a', w0, w1, w0, w1, 0x80, 0, 0,  // screen, 2-entry table
        0, 0, 255, 255, 0, 0,                                      // blue, red
        0x2C, 0, 0, 0, 0, w0, w1, w0, w1, 0,                       // the frame fills the screen
        2, 2, 0x4C, 0x01, 0, 0x3B};
    TGifPackImage gif;
    LoadBytes(gif, bytes);
    ASSERT_EQ(gif.Width(), size);
    EXPECT_EQ(gif.Canvas()->Pixel(0, 0), clRed) << size;
    EXPECT_EQ(gif.Canvas()->Pixel(1, 0), clBlue) << size;
    EXPECT_EQ(gif.Canvas()->Pixel(size - 1, size - 1), clBlue) << size;
  }
}

// Found by mutating the fixtures: a frame 0 pixels wide has no rows to copy.
TEST(GifPackTest, FrameOfWidthZeroShowsTheScreenOnly) {
  std::vector<uint8_t> bytes = ReadFile(kDir + "transparent.gif");
  bytes[0x26] = bytes[0x27] = 0;
  TGifPackImage gif;
  LoadBytes(gif, bytes);
  EXPECT_EQ(gif.Width(), 8);
  EXPECT_EQ(gif.Canvas()->Pixel(0, 0), gif.TransparentColor());
}

TEST(GifPackTest, RegistersGifAndIsFoundByClassName) {
  GifPackInitialization();
  EXPECT_EQ(TFileFormatsList::Instance().FindExt("gif"), TGifPackImage::StaticClass());
  EXPECT_EQ(TFileFormatsList::Instance().FindClassName("TGifPackImage"), TGifPackImage::StaticClass());
  TPicture picture;
  picture.LoadFromFile(kDir + "transparent.gif");
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassType(), TGifPackImage::StaticClass());
  TPicture copy;
  copy.Assign(&picture);
  ASSERT_NE(copy.Graphic(), nullptr);
  EXPECT_EQ(copy.Graphic()->ClassType(), TGifPackImage::StaticClass());
  EXPECT_EQ(copy.Width(), 8);
  GifPackFinalization();
  EXPECT_EQ(TFileFormatsList::Instance().FindExt("gif"), nullptr);
}

}  // namespace
