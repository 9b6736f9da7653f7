// The Targa run-length row codec over byte buffers, and the rows the writer packs with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Three distinct 24-bit pixels.
const Bytes A = {1, 2, 3}, B = {4, 5, 6}, C = {7, 8, 9};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// `p` is the pixel size in bytes, and the row must hold whole pixels. The buffer starts with room
// to spare and is cut to the length the encoder returns.
Bytes Encode(const Bytes& row, int p) {
  Bytes out(row.size() * 2 + 16, 0xEE);
  out.resize(EncodeTargaRLE(row, out, int(row.size() / p), p));
  return out;
}

// The encoder's packets, and the same packets after the header when the writer saves the
// row as a one-row picture.
TEST(TargaRleEncode, PacketsForShortRows) {
  // A packet header has bit 7 set for a run and the pixel count less one in its low seven bits:
  // 0x82 is a run of three, followed by one pixel, and 0x01 announces two raw pixels.
  struct Case {
    const char* name;
    Bytes row;
    Bytes packed;
  } cases[] = {
      {"ABC: raw pair, then the last pixel alone", Cat({A, B, C}), Cat({{0x01}, A, B, {0x00}, C})},
      {"AAAB: run of three, then raw", Cat({A, A, A, B}), Cat({{0x82}, A, {0x00}, B})},
      {"ABBC: raw, run of two, raw", Cat({A, B, B, C}), Cat({{0x00}, A, {0x81}, B, {0x00}, C})},
      {"A: one pixel", A, Cat({{0x00}, A})},
      {"AA: run of two", Cat({A, A}), Cat({{0x81}, A})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.row, 3), c.packed) << c.name;
    TTargaGraphic graphic;
    graphic.SetPixelFormat(pf24bit);
    graphic.SetSize(int32_t(c.row.size() / 3), 1);
    std::copy(c.row.begin(), c.row.end(), static_cast<uint8_t*>(graphic.ScanLine(0)));
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    const Bytes file(stream.Memory(), stream.Memory() + stream.Size());
    // With no image ID and no colour map in the file, the packets follow the 18-byte header
    // directly.
    ASSERT_EQ(file.size(), 18 + c.packed.size()) << c.name;
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), c.packed) << c.name;
    EXPECT_EQ(file[2], 10) << c.name;
    EXPECT_EQ(file[16], 24) << c.name;
    EXPECT_EQ(file[17], 0x20) << c.name;  // one row, written top first
  }
}

TEST(TargaRleEncode, PacketsStopAt128Pixels) {
  // 300 equal 8-bit pixels: runs of 128, 128 and 44.
  EXPECT_EQ(Encode(Bytes(300, 7), 1), (Bytes{0xFF, 7, 0xFF, 7, 0xAB, 7}));
  // 300 different pixels: raw packets of 128, 128, 43, then the last pixel alone.
  Bytes ramp(300);
  // Neighbours must still differ once cut to a byte. Each step adds 7, or 8 from pixel 255 to 256,
  // where the bytes go from 249 to 1.
  for (int i = 0; i < 300; ++i) ramp[i] = uint8_t(i * 7 + i / 256);
  Bytes packed = Encode(ramp, 1);
  ASSERT_EQ(packed.size(), 300u + 4);
  EXPECT_EQ(packed[0], 0x7F);
  EXPECT_EQ(packed[129], 0x7F);
  // Two full packets take 2 × 129 = 258 bytes. The third header holds 43 - 1 = 42, and its 43
  // pixels put the fourth header at 258 + 44.
  EXPECT_EQ(packed[258], 42);
  EXPECT_EQ(packed[258 + 44], 0);
}

TEST(TargaRleEncode, RoundTripsEveryPixelSize) {
  for (int p = 1; p <= 4; ++p) {
    Bytes row;
    // Single pixels alternate with runs of two to four. The term i / 100 also splits a run: pixels
    // 99 and 100 both have pattern value 2, but their first bytes are 34 and 35.
    const int pattern[] = {0, 0, 1, 2, 2, 2, 3, 4, 5, 5, 6, 0, 0, 0, 0, 7};
    for (int i = 0; i < 200; ++i)
      for (int b = 0; b < p; ++b) row.push_back(uint8_t(pattern[i % 16] * 17 + b + i / 100));
    Bytes packed = Encode(row, p);
    Bytes back(row.size(), 0);
    const int pixelSize[] = {0, 8, 16, 24, 32};
    EXPECT_EQ(DecodeTargaRLE(packed, back, pixelSize[p]), packed.size()) << p;
    EXPECT_EQ(back, row) << p;
  }
}

TEST(TargaRleEncode, StopsWhereTheOutputEnds) {
  Bytes row(1000);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i % 3 == 0 ? 9 : i);
  // The encoder is given four of these five bytes, so the last one shows a write past the end.
  Bytes small(5, 0xEE);
  const size_t written = EncodeTargaRLE(row, std::span(small).first(4), int(row.size()), 1);
  EXPECT_LE(written, 4u);
  EXPECT_EQ(small[4], 0xEE);
}

TEST(TargaRleCounts, DiffSameAndPixelValue) {
  const Bytes abbc = Cat({A, B, B, C});
  // The count of differing pixels stops ahead of an equal pair, so ABBC gives 1 and BBC gives 0.
  // The run count includes its first pixel and is 1 for a lone A.
  EXPECT_EQ(CountDiffPixels(abbc, 3, 4), 1);
  EXPECT_EQ(CountSamePixels(abbc, 3, 4), 1);
  EXPECT_EQ(CountDiffPixels(std::span(abbc).subspan(3), 3, 3), 0);
  EXPECT_EQ(CountSamePixels(std::span(abbc).subspan(3), 3, 3), 2);
  EXPECT_EQ(CountDiffPixels(C, 3, 1), 1);
  // `remaining` is capped by what the span holds.
  EXPECT_EQ(CountSamePixels(Cat({A, A}), 3, 50), 2);
  EXPECT_EQ(GetTargaPixel(A.data(), 3), 0x010203u);
  EXPECT_EQ(GetTargaPixel(Bytes{0xFF, 0, 0, 1}.data(), 4), 0xFF000001u);
}

TEST(TargaRleDecode, RowsFromPackets) {
  struct Case {
    const char* name;
    Bytes packed;
    int pixelSize;
    size_t rowBytes;
    Bytes row;
    // Packed bytes taken by the packets, counted whole even if the row ends inside one. Header
    // 0x7F announces 128 one-byte pixels, so 1 + 128 = 129 comes back although only six bytes were
    // passed in.
    uint32_t used;
  } cases[] = {
      {"run and raw, 24 bits", Cat({{0x81}, A, {0x01}, B, C}), 24, 12, Cat({A, A, B, C}), 11},
      {"16-bit run", {0x82, 0x1F, 0x7C}, 16, 6, {0x1F, 0x7C, 0x1F, 0x7C, 0x1F, 0x7C}, 3},
      {"15 bits as 16", {0x00, 0x34, 0x12}, 15, 2, {0x34, 0x12}, 3},
      {"32-bit raw", {0x00, 1, 2, 3, 4}, 32, 4, {1, 2, 3, 4}, 5},
      {"run cut at the row's end counts whole", Cat({{0x83}, A, {0x00}, B}), 24, 6, Cat({A, A}), 4},
      {"raw cut at the row's end counts whole", {0x7F, 1, 2, 3, 4, 5}, 8, 3, {1, 2, 3}, 129},
      {"unknown pixel size writes nothing", {0x80, 9}, 12, 2, {0, 0}, 0},
      {"packed bytes ending inside a packet leave the rest", {0x00, 5, 0x02, 6}, 8, 4, {5, 0, 0, 0}, 2},
      {"no packed bytes at all", {}, 8, 2, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    Bytes row(c.rowBytes, 0);
    EXPECT_EQ(DecodeTargaRLE(c.packed, row, c.pixelSize), c.used) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
  }
}

}  // namespace
