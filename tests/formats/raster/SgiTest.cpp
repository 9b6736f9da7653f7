// Reading SGI images.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

std::unique_ptr<TSGIGraphic> Load(const Bytes& file) { return LoadPicture<TSGIGraphic>(file); }

Bytes SgiHeader(uint8_t storage, uint8_t bytesPerChannel, uint16_t x, uint16_t y, uint16_t z) {
  Bytes b;
  PutU16BE(b, 474);
  b.push_back(storage);
  b.push_back(bytesPerChannel);
  PutU16BE(b, z == 1 ? 2 : 3);
  PutU16BE(b, x);
  PutU16BE(b, y);
  PutU16BE(b, z);
  b.resize(512, 0);
  return b;
}

// A plain file of byte samples: `planes` holds z planes of y rows of x samples, file row 0
// (the bottom row) first.
Bytes PlainSgi(uint16_t x, uint16_t y, uint16_t z, const Bytes& planes) {
  Bytes b = SgiHeader(0, 1, x, y, z);
  b.insert(b.end(), planes.begin(), planes.end());
  return b;
}

struct ToolFile {
  const char* file;
  const char* reference;
  TPixelFormat format;
};
// Written by netpbm's pnmtosgi, ImageMagick and python3-pil (see the fixtures' script); the
// 16-bit files hold the reference's pixels in their high bytes and noise in their low ones.
const ToolFile kToolFiles[] = {
    {"rle-rgb-netpbm.sgi", "ref-rgb.ppm", pf24bit},
    {"plain-rgb-netpbm.rgb", "ref-rgb.ppm", pf24bit},
    {"plain-rgb-pil.sgi", "ref-rgb.ppm", pf24bit},
    {"rle-rgb16-netpbm.sgi", "ref-rgb.ppm", pf24bit},
    {"plain-rgb16-netpbm.sgi", "ref-rgb.ppm", pf24bit},
    {"rle-grey-netpbm.bw", "ref-grey.pgm", pf8bit},
    {"plain-grey-pil.bw", "ref-grey.pgm", pf8bit},
    {"rle-rgba-magick.rgba", "ref-rgba.pam", pf32bit},
    {"plain-rgba-pil.sgi", "ref-rgba.pam", pf32bit},
};

Bytes ToolBytes(const char* file) { return ReadFile(Fixture(std::string("sgi/") + file)); }

TEST(SgiRead, FilesWrittenByDebianTools) {
  for (const ToolFile& f : kToolFiles) {
    SCOPED_TRACE(f.file);
    auto picture = Load(ToolBytes(f.file));
    EXPECT_EQ(picture->PixelFormat(), f.format);
    ExpectPixels(*picture, ReadNetpbm(Fixture(std::string("sgi/") + f.reference)), 0, f.format == pf32bit, f.file);
  }
}

TEST(SgiRead, ChannelCountsOtherThanThreeAndFourReadChannelZeroAsGrey) {
  // Two rows of two pixels; every plane holds its channel number times 10 plus the sample.
  for (uint16_t z : {1, 2, 5}) {
    Bytes planes;
    for (int c = 0; c < z; ++c)
      for (int i = 0; i < 4; ++i) planes.push_back(uint8_t(10 * c + i));
    auto picture = Load(PlainSgi(2, 2, z, planes));
    EXPECT_EQ(picture->PixelFormat(), pf8bit) << z;
    EXPECT_EQ(RowBytesOf(*picture, 1, 2), (Bytes{0, 1})) << z;  // file row 0 at the bottom
    EXPECT_EQ(RowBytesOf(*picture, 0, 2), (Bytes{2, 3})) << z;
    EXPECT_EQ(PixelAt(*picture, 1, 0), (Rgba{3, 3, 3})) << z;
  }
}

TEST(SgiRead, RunLengthTablesAndRows) {
  // One row of three pixels, three channels. The rows lie in the file in another order
  // than the channels', and the red row's stored length runs one byte past the end of the
  // file (the decoder stops at its end packet).
  Bytes b = SgiHeader(1, 1, 3, 1, 3);
  const Bytes red = {0x83, 1, 2, 3, 0}, green = {0x03, 9, 0}, blue = {0x81, 7, 0x02, 8, 0};
  const uint32_t tables = 512 + 2 * 3 * 4;
  PutU32BE(b, tables + 8);  // red after blue and green
  PutU32BE(b, tables + 5);
  PutU32BE(b, tables);
  PutU32BE(b, uint32_t(red.size() + 1));
  PutU32BE(b, uint32_t(green.size()));
  PutU32BE(b, uint32_t(blue.size()));
  for (const Bytes* rows : {&blue, &green, &red}) b.insert(b.end(), rows->begin(), rows->end());
  auto picture = Load(b);
  EXPECT_EQ(picture->PixelFormat(), pf24bit);
  EXPECT_EQ(RowBytesOf(*picture, 0, 9), (Bytes{7, 9, 1, 8, 9, 2, 8, 9, 3}));

  // A picture that starts inside the stream counts every offset from where it starts.
  Bytes shifted(7 + b.size(), 0xAB);
  std::copy(b.begin(), b.end(), shifted.begin() + 7);
  TBytesStream stream(shifted.data(), int64_t(shifted.size()));
  stream.SetPosition(7);
  TSGIGraphic fromMiddle;
  fromMiddle.LoadFromStream(stream);
  EXPECT_EQ(RowBytesOf(fromMiddle, 0, 9), (Bytes{7, 9, 1, 8, 9, 2, 8, 9, 3}));
}

TEST(SgiRead, CutRunLengthRowsKeepTheSamplesOfTheRowBefore) {
  // Two rows of four pixels: file row 0 whole but for its alpha row (cut after one
  // sample, so the rest is 0), file row 1 cut in every channel (green has no samples).
  const std::vector<Bytes> rows = {
      {0x84, 1, 2, 3, 4, 0}, {0x81, 10, 0},              // red
      {0x04, 5, 0}, {0x00},                               // green
      {0x84, 6, 7, 8, 9, 0}, {0x02, 11},                  // blue
      {0x81, 50, 0}, {0x03, 60, 0},                       // alpha
  };
  for (uint16_t z : {3, 4}) {
    Bytes b = SgiHeader(1, 1, 4, 2, z);
    uint32_t at = 512 + 2 * 4 * 2 * z;
    for (uint16_t e = 0; e < 2 * z; ++e) PutU32BE(b, at), at += uint32_t(rows[e].size());
    for (uint16_t e = 0; e < 2 * z; ++e) PutU32BE(b, uint32_t(rows[e].size()));
    for (uint16_t e = 0; e < 2 * z; ++e) b.insert(b.end(), rows[e].begin(), rows[e].end());
    auto picture = Load(b);
    if (z == 3) {
      EXPECT_EQ(RowBytesOf(*picture, 1, 12), (Bytes{6, 5, 1, 7, 5, 2, 8, 5, 3, 9, 5, 4}));
      EXPECT_EQ(RowBytesOf(*picture, 0, 12), (Bytes{11, 5, 10, 11, 5, 2, 8, 5, 3, 9, 5, 4}));
    } else {
      EXPECT_EQ(RowBytesOf(*picture, 1, 16), (Bytes{6, 5, 1, 50, 7, 5, 2, 0, 8, 5, 3, 0, 9, 5, 4, 0}));
      EXPECT_EQ(RowBytesOf(*picture, 0, 16), (Bytes{11, 5, 10, 60, 11, 5, 2, 60, 8, 5, 3, 60, 9, 5, 4, 0}));
    }
  }
}

TEST(SgiRead, DamagedTablesReadZerosAndStayInTheirBuffers) {
  struct Case {
    const char* what;
    uint16_t z;
    std::vector<uint32_t> starts, lengths;
  } cases[] = {
      {"no channels: the tables have no entries", 0, {}, {}},
      {"offsets past the end of the stream", 3, {0xFFFFFFF0u, 0x7FFFFFFFu, 600}, {4, 4, 4}},
      {"lengths past any row", 3, {512, 512, 512}, {0xFFFFFFFFu, 0x80000000u, 12345}},
  };
  for (const Case& c : cases) {
    Bytes b = SgiHeader(1, 1, 4, 1, c.z);
    for (uint32_t v : c.starts) PutU32BE(b, v);
    for (uint32_t v : c.lengths) PutU32BE(b, v);
    auto picture = Load(b);
    EXPECT_EQ(picture->Width(), 4) << c.what;
    const size_t bytes = c.z == 3 ? 12 : 4;
    EXPECT_EQ(RowBytesOf(*picture, 0, bytes), Bytes(bytes, 0)) << c.what;
  }
}

TEST(SgiRead, WrongMagic) {
  Bytes swapped = PlainSgi(1, 1, 1, {5});
  std::swap(swapped[0], swapped[1]);  // 474 stored least significant byte first
  for (const Bytes& file : {swapped, Bytes{}, Bytes{0x01}})
    EXPECT_EQ(LoadPictureError<TSGIGraphic>(file), SSGIInvalidImage);
}

TEST(SgiRead, PastThePictureBudget) {
  EXPECT_THROW(Load(SgiHeader(0, 1, 65535, 65535, 4)), EOutOfMemory);
}

TEST(SgiRead, EveryTruncationLoadsOrFailsWithAnError) {
  for (const ToolFile& f : kToolFiles)
    ExpectEveryTruncationLoadsOrFails<TSGIGraphic>(ToolBytes(f.file), {SSGIInvalidImage}, f.file);
}

TEST_F(RasterPictureHolder, SgiFilesOpenByName) {
  const Reference rgb = ReadNetpbm(Fixture("sgi/ref-rgb.ppm"));
  for (const char* name : {"x.sgi", "x.rgb", "x.RGBA", "x.bw"}) {
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(Copy("sgi/rle-rgb-netpbm.sgi", name))) << name;
    auto* sgi = As<TSGIGraphic>(picture.Graphic());
    ASSERT_NE(sgi, nullptr) << name;
    ExpectPixels(*sgi, rgb, 0, false, name);
  }
}

}  // namespace
