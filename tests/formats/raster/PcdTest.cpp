// Reading Kodak Photo-CD image packs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

constexpr int kW = 768, kH = 512;
constexpr size_t kBase = 0x30000;            // the base image's row pairs
constexpr size_t kOrientation = 0x2F84B;     // the orientation byte
constexpr size_t kPackSize = kBase + 3 * kW * kH / 2;

auto Load = LoadPicture<TPCDGraphic>;
auto LoadError = LoadPictureError<TPCDGraphic>;

// A pack holding only the signature, the orientation byte and the base image's pairs, all
// luma `y` and neutral chroma; Set* place single samples.
struct Pack {
  Bytes bytes = Bytes(kPackSize, 0);
  explicit Pack(uint8_t y = 100) {
    std::memcpy(bytes.data() + 0x800, "PCD_IPI", 7);
    for (int pair = 0; pair < kH / 2; ++pair) {
      uint8_t* p = bytes.data() + kBase + size_t(pair) * 3 * kW;
      std::memset(p, y, 2 * kW);
      std::memset(p + 2 * kW, 156, kW / 2);
      std::memset(p + 2 * kW + kW / 2, 137, kW / 2);
    }
  }
  uint8_t* PairAt(int row) { return bytes.data() + kBase + size_t(row / 2) * 3 * kW; }
  void SetLuma(int x, int row, uint8_t v) { PairAt(row)[(row % 2) * kW + x] = v; }
  void SetC1(int k, int row, uint8_t v) { PairAt(row)[2 * kW + k] = v; }
  void SetC2(int k, int row, uint8_t v) { PairAt(row)[2 * kW + kW / 2 + k] = v; }
};


Rgba Convert(uint8_t y, uint8_t c1, uint8_t c2) {
  uint8_t bgr[3] = {};
  PhotoYCCToBGR(std::span<const uint8_t>(&y, 1), std::span<const uint8_t>(&c1, 1), std::span<const uint8_t>(&c2, 1),
                bgr);
  return {bgr[2], bgr[1], bgr[0]};
}

TEST(PcdRead, PhotoYCCConversion) {
  EXPECT_EQ(Convert(100, 156, 137), (Rgba{136, 136, 136}));  // 135.84
  EXPECT_EQ(Convert(255, 156, 137), (Rgba{255, 255, 255}));  // 346.39, clamped
  EXPECT_EQ(Convert(0, 156, 255), (Rgba{215, 0, 0}));        // 214.937, -109.40, 0
  EXPECT_EQ(Convert(0, 255, 137), (Rgba{0, 0, 220}));        // blue 219.57, green -42.6
  EXPECT_EQ(Convert(50, 100, 200), (Rgba{183, 34, 0}));      // 182.67, 33.61, -56.28
}

TEST(PcdRead, ConversionGivesTheExtendedPrecisionResultOfEveryInput) {
  // The conversion computed directly with extended coefficients and sums.
  auto extended = [](int y, int c1, int c2, int channel) {
    const Extended l = 1.3584L * y, d1 = c1 - 156, d2 = c2 - 137;
    switch (channel) {
      case 0: return RoundClampByte(l + 2.2179L * d1);
      case 1: return RoundClampByte(l - 0.9271435L * d2 - 0.4302726L * d1);
      default: return RoundClampByte(l + 1.8215L * d2);
    }
  };
  uint8_t c2s[256], bgr[3 * 256];
  for (int i = 0; i < 256; ++i) c2s[i] = uint8_t(i);
  int failures = 0;
  for (int y = 0; y < 256; ++y)
    for (int c1 = 0; c1 < 256; ++c1) {
      uint8_t ys[256], c1s[256];
      std::memset(ys, y, sizeof ys);
      std::memset(c1s, c1, sizeof c1s);
      PhotoYCCToBGR(ys, c1s, c2s, bgr);
      for (int c2 = 0; c2 < 256; ++c2)
        for (int channel = 0; channel < 3; ++channel)
          if (bgr[3 * c2 + channel] != extended(y, c1, c2, channel) && failures++ < 5)
            ADD_FAILURE() << "Y " << y << " C1 " << c1 << " C2 " << c2 << " channel " << channel;
    }
}

// ImageMagick's decoding of the fixture, one pixel of each 4 × 4 block, in PhotoYCC:
// (file column, file row, luma, chroma).
struct FilePixel {
  int column, row;
  uint8_t y, c1, c2;
};
std::vector<FilePixel> ImageMagickPixels() {
  const Reference ycc = ReadNetpbm(Fixture("pcd/landscape-ycc.ppm"));
  std::vector<FilePixel> pixels;
  for (int y = 0; y < ycc.height; ++y)
    for (int x = 0; x < ycc.width; ++x) {
      const Rgba p = ycc.At(x, y);
      pixels.push_back({4 * x + x % 4, 4 * y + y % 4, p.r, p.g, p.b});
    }
  return pixels;
}

// Whether `got` is the conversion of the pixel with each widened chroma sample within one
// of ImageMagick's, which rounds its chroma means up where the reader rounds them down.
bool MatchesImageMagick(const Rgba& got, const FilePixel& p) {
  for (int d1 = -1; d1 <= 1; ++d1)
    for (int d2 = -1; d2 <= 1; ++d2)
      if (Convert(p.y, uint8_t(std::clamp(p.c1 + d1, 0, 255)), uint8_t(std::clamp(p.c2 + d2, 0, 255))) == got)
        return true;
  return false;
}

TEST(PcdRead, FileWrittenByImageMagickInEachOrientation) {
  const Bytes file = ReadFile(Fixture("pcd/landscape.pcd"));
  ASSERT_EQ(file[kOrientation] & 3, 0);
  struct Case {
    uint8_t byte;
    int width, height;
    std::pair<int, int> (*place)(int, int);
  } cases[] = {
      {0x00, kW, kH, [](int i, int y) { return std::pair{i, y}; }},
      {0x05, kH, kW, [](int i, int y) { return std::pair{y, kW - 1 - i}; }},
      {0x02, kW, kH, [](int i, int y) { return std::pair{i, kH - 1 - y}; }},
      {0xFF, kH, kW, [](int i, int y) { return std::pair{y, i}; }},
  };
  for (const Case& c : cases) {
    Bytes edited = file;
    edited[kOrientation] = c.byte;
    auto graphic = Load(edited);
    const std::string what = "orientation byte " + std::to_string(c.byte);
    EXPECT_EQ(graphic->PixelFormat(), pf24bit) << what;
    ASSERT_EQ(graphic->Width(), c.width) << what;
    ASSERT_EQ(graphic->Height(), c.height) << what;
    int failures = 0;
    for (const FilePixel& p : ImageMagickPixels()) {
      const auto [x, y] = c.place(p.column, p.row);
      const Rgba got = PixelAt(*graphic, x, y);
      if (!MatchesImageMagick(got, p) && failures++ < 5)
        ADD_FAILURE() << what << " file pixel " << p.column << "," << p.row << ": " << got << " from YCC "
                      << int(p.y) << "," << int(p.c1) << "," << int(p.c2);
    }
  }
}

TEST(PcdRead, TurnedAndFlippedPlacement) {
  Pack pack;
  pack.SetLuma(0, 0, 0);      // file column 0, row 0: black
  pack.SetLuma(767, 1, 255);  // last column, row 1: white
  for (uint8_t byte : {0x00, 0x05, 0x02, 0x03}) {
    pack.bytes[kOrientation] = byte;
    auto graphic = Load(pack.bytes);
    const Rgba black{0, 0, 0}, white{255, 255, 255};
    switch (byte & 3) {
      case 0:
        EXPECT_EQ(PixelAt(*graphic, 0, 0), black);
        EXPECT_EQ(PixelAt(*graphic, 767, 1), white);
        break;
      case 1:  // bitmap row 767 holds file column 0
        EXPECT_EQ(PixelAt(*graphic, 0, 767), black);
        EXPECT_EQ(PixelAt(*graphic, 1, 0), white);
        break;
      case 2:  // rows in reverse order, columns left to right
        EXPECT_EQ(PixelAt(*graphic, 0, 511), black);
        EXPECT_EQ(PixelAt(*graphic, 767, 510), white);
        break;
      case 3:
        EXPECT_EQ(PixelAt(*graphic, 0, 0), black);
        EXPECT_EQ(PixelAt(*graphic, 1, 767), white);
        break;
    }
    EXPECT_EQ(PixelAt(*graphic, 5, 5), (Rgba{136, 136, 136})) << int(byte);
  }
}

TEST(PcdRead, ChromaWidening) {
  Pack pack(0);
  // Pair 0 (rows 0, 1) and pair 1 (rows 2, 3): C2 samples 0 and 1 of each.
  pack.SetC2(0, 0, 255);
  pack.SetC2(1, 0, 157);
  pack.SetC2(0, 2, 197);
  pack.SetC2(1, 2, 137);
  // The last pair (rows 510, 511) and its last sample, at column 766.
  pack.SetC2(383, 510, 255);
  auto graphic = Load(pack.bytes);
  auto red = [&](int x, int y) { return int(PixelAt(*graphic, x, y).r); };
  auto redOf = [](int c2) { return int(Convert(0, 156, uint8_t(c2)).r); };
  EXPECT_EQ(red(0, 0), redOf(255));
  EXPECT_EQ(red(1, 0), redOf((255 + 157) / 2));
  EXPECT_EQ(red(0, 1), redOf((255 + 197) / 2));
  EXPECT_EQ(red(1, 1), redOf((255 + 157 + 197 + 137) / 4));
  // The last odd column repeats the last sample; the last pair's lower row widens with
  // its own chroma.
  EXPECT_EQ(red(766, 510), redOf(255));
  EXPECT_EQ(red(767, 510), redOf(255));
  EXPECT_EQ(red(766, 511), redOf(255));
  EXPECT_EQ(red(767, 511), redOf(255));
  EXPECT_EQ(red(765, 510), redOf((137 + 255) / 2));
}

TEST(PcdRead, PictureInsideAStream) {
  Pack pack;
  pack.SetLuma(3, 4, 255);
  Bytes file(100 + pack.bytes.size(), 0xAA);
  std::copy(pack.bytes.begin(), pack.bytes.end(), file.begin() + 100);
  auto graphic = std::make_unique<TPCDGraphic>();
  TBytesStream stream(file.data(), int64_t(file.size()));
  stream.SetPosition(100);
  graphic->LoadFromStream(stream);
  EXPECT_EQ(graphic->StartPosition(), 100);
  EXPECT_EQ(PixelAt(*graphic, 3, 4), (Rgba{255, 255, 255}));
  EXPECT_EQ(PixelAt(*graphic, 4, 4), (Rgba{136, 136, 136}));
}

TEST(PcdRead, DamagedFiles) {
  Bytes wrong = Pack().bytes;
  wrong[0x800 + 6] = 'i';  // the signature's last letter
  // The bitmap is emptied first and gets no size.
  TPCDGraphic graphic;
  graphic.SetPixelFormat(pf24bit);
  graphic.SetSize(4, 4);
  TBytesStream stream(wrong.data(), int64_t(wrong.size()));
  try {
    graphic.LoadFromStream(stream);
    FAIL() << "no error";
  } catch (const EInvalidGraphic&) {
    FAIL() << "bad data must reach the default error report";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), SPCDWrongFormat);
  }
  EXPECT_TRUE(graphic.Empty());

  // Short files fail with the stream's read error, nothing else.
  const std::string readError = std::string(SReadError);
  const Bytes pack = Pack().bytes;
  for (size_t size : {size_t(0), size_t(2054), size_t(kOrientation), kBase, kBase + 3 * kW - 1, kPackSize - 1})
    EXPECT_EQ(LoadError(Bytes(pack.begin(), pack.begin() + size)), readError) << size;
  // Every cut of the ImageMagick file inside its image data.
  const Bytes file = ReadFile(Fixture("pcd/landscape.pcd"));
  for (size_t size = kBase; size < kPackSize; size += 7919)
    EXPECT_EQ(LoadError(Bytes(file.begin(), file.begin() + size)), readError) << size;
}

TEST(PcdRead, OtherResolutionsAndUnsupportedOnes) {
  TPCDGraphic graphic;
  EXPECT_EQ(graphic.Resolution(), 2);
  const Bytes file = ReadFile(Fixture("pcd/landscape.pcd"));
  // The smaller stored images are the same picture, at a quarter and a half of the size.
  const std::vector<FilePixel> pixels = ImageMagickPixels();
  for (uint8_t resolution : {0, 1}) {
    graphic.SetResolution(resolution);
    TBytesStream stream(file.data(), int64_t(file.size()));
    graphic.LoadFromStream(stream);
    const int scale = 4 >> resolution;
    ASSERT_EQ(graphic.Width(), kW / scale);
    ASSERT_EQ(graphic.Height(), kH / scale);
    for (size_t i = 0; i < pixels.size(); i += 97) {
      const FilePixel& p = pixels[i];
      const Rgba got = PixelAt(graphic, p.column / scale, p.row / scale);
      EXPECT_NEAR(got.g, Convert(p.y, p.c1, p.c2).g, 16) << int(resolution) << " " << p.column << "," << p.row;
    }
  }
  graphic.SetResolution(3);
  TBytesStream stream(file.data(), int64_t(file.size()));
  try {
    graphic.LoadFromStream(stream);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), SPCDSizeNotSupported);
  }
}

TEST(PcdRead, SavingWritesNothing) {
  auto graphic = Load(Pack().bytes);
  TMemoryStream out;
  graphic->SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);
}

}  // namespace
