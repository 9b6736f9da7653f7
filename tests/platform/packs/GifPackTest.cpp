#include "platform/packs/GifPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Netpbm.h"
#include "tests/support/PictureBudget.h"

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

// A GIF file of a screen with four colours (blue, red, lime, white; the background white)
// and one frame at (left, top) of the pixels given in the file's row order. Each pair of
// pixels follows a clear code, so every code takes 3 bits.
std::vector<uint8_t> GifFile(int screenW, int screenH, int left, int top, int frameW, int frameH,
                             const std::vector<int>& pixels, bool interlaced = false) {
  auto u16 = [](std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
  u16(file, screenW);
  u16(file, screenH);
  file.insert(file.end(), {0x81, 3, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 255, 255, 255});
  file.push_back(0x2C);
  for (int v : {left, top, frameW, frameH}) u16(file, v);
  file.push_back(interlaced ? 0x40 : 0);
  std::vector<int> codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(pixels[i]);
  }
  codes.push_back(5);
  std::vector<uint8_t> packed((codes.size() * 3 + 7) / 8, 0);
  for (size_t i = 0; i < codes.size() * 3; ++i)
    if ((codes[i / 3] >> (i % 3)) & 1) packed[i / 8] |= uint8_t(1 << (i % 8));
  file.push_back(2);
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    file.push_back(uint8_t(n));
    file.insert(file.end(), packed.begin() + at, packed.begin() + at + n);
  }
  file.insert(file.end(), {0, 0x3B});
  return file;
}

// The colours of a picture's rows, one letter a pixel: b, r, g(reen) or w.
std::vector<std::string> Rows(TGifPackImage& gif) {
  std::vector<std::string> rows;
  for (int y = 0; y < gif.Height(); ++y) {
    std::string row;
    for (int x = 0; x < gif.Width(); ++x) {
      const TColor c = gif.Canvas()->Pixel(x, y);
      row += c == clBlue ? 'b' : c == clRed ? 'r' : c == clLime ? 'g' : c == clWhite ? 'w' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(GifPackTest, ThePictureIsTheScreenWithTheFrameClippedToIt) {
  const std::vector<int> frame = {1, 2, 1, 2,  //
                                  2, 1, 2, 1,  //
                                  1, 1, 1, 1};
  struct Case {
    const char* what;
    int screenW, screenH, left, top;
    std::vector<std::string> rows;
  } cases[] = {
      {"inside", 6, 4, 1, 0, {"wrgrgw", "wgrgrw", "wrrrrw", "wwwwww"}},
      {"past the right and bottom edges", 4, 3, 2, 1, {"wwww", "wwrg", "wwgr"}},
      {"wholly outside", 3, 2, 5, 0, {"www", "www"}},
      {"on a screen of no size, in its corner", 0, 0, 9, 9, {"rgrg", "grgr", "rrrr"}},
      {"on a screen of no height", 5, 0, 1, 1, {"rgrg", "grgr", "rrrr"}},
  };
  for (const Case& c : cases) {
    TGifPackImage gif;
    LoadBytes(gif, GifFile(c.screenW, c.screenH, c.left, c.top, 4, 3, frame));
    EXPECT_EQ(Rows(gif), c.rows) << c.what;
  }
  // Interlaced rows come as 0, 4, 2, 1, 3: rows 4 and 3 fall past a screen 3 rows high.
  TGifPackImage gif;
  LoadBytes(gif, GifFile(1, 3, 0, 0, 1, 5, {1, 2, 0, 3, 2}, true));
  EXPECT_EQ(Rows(gif), (std::vector<std::string>{"r", "w", "b"}));
}

// Found by fuzzing: a screen of 8 × 4 whose only frame, 26217 × 4, lies at (11008, 26368).
// Sizing the picture to hold the frame where it stands took a gigabyte.
TEST(GifPackTest, AFrameFarOffTheScreenCostsNothing) {
  TGifPackImage gif;
  gif.LoadFromFile(kDir + "frame-far-off-screen.gif");
  ASSERT_EQ(gif.Width(), 8);
  ASSERT_EQ(gif.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(gif.Canvas()->Pixel(x, y), gif.TransparentColor());
}

TEST(GifPackTest, AScreenPastThePictureBudgetIsRefusedBeforeDecoding) {
  TScopedPictureBudget lowered(1000);  // 40 × 25 pixels of 8 bits
  TGifPackImage gif;
  LoadBytes(gif, GifFile(40, 25, 0, 0, 2, 1, {1, 2}));
  EXPECT_EQ(gif.Height(), 25);
  EXPECT_THROW(LoadBytes(gif, GifFile(40, 26, 0, 0, 2, 1, {1, 2})), EOutOfResources);
  EXPECT_EQ(gif.Height(), 25) << "the picture is unchanged";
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
