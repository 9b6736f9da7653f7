// Byte order and the row colour converters against hand-computed rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/raster/RasterConversion.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Runs the byte swappers, row converters and row predictors on short rows and compares the whole
// result with bytes worked out by hand. Destinations are filled with this value before a converter
// runs, so a byte that still holds it afterwards was not written; many cases make the destination
// longer than the output to show where writing stops. Converters go from source to destination,
// while the swappers and predictors change the row in place.
constexpr uint8_t E = 0xEE;

// 16-bit samples in machine order, as the readers hand them over.
Bytes Words(std::initializer_list<uint16_t> words) {
  Bytes b(words.size() * 2);
  // Copying the memory as it is keeps the machine's byte order, so a converter that takes the high
  // byte of 0x1234 must give 0x12 whichever byte comes first.
  std::memcpy(b.data(), std::data(words), b.size());
  return b;
}

// The count is in samples over all channels, not in pixels: two RGB pixels are a count of 6. The
// destination size is passed apart from it, so that a case can make the row too short or too long.
Bytes Convert(TRowConverter convert, const Bytes& source, int bits, int count, size_t destBytes) {
  Bytes dest(destBytes, E);
  convert(source, dest, bits, count);
  return dest;
}

// The count is in values, not bytes: two shorts swap four bytes and leave the 5 and 6 behind them
// alone.
TEST(ByteOrder, Swaps) {
  Bytes shorts = {1, 2, 3, 4, 5, 6};
  SwapShort(shorts.data(), 2);
  EXPECT_EQ(shorts, (Bytes{2, 1, 4, 3, 5, 6}));
  Bytes longs = {0, 1, 2, 3, 4, 5, 6, 7, 8};  // the values need no alignment
  SwapLong(longs.data() + 1, 2);
  EXPECT_EQ(longs, (Bytes{0, 4, 3, 2, 1, 8, 7, 6, 5}));
  SwapLong(longs.data(), 0);
  SwapShort(longs.data(), 0);
  EXPECT_EQ(longs, (Bytes{0, 4, 3, 2, 1, 8, 7, 6, 5}));
  EXPECT_EQ(SwapLongValue(0x04030201u), 0x01020304u);
}

// The CMYK rows agree with 255 - (ink * (255 - K) / 255 + K), the quotient rounded. For ink 10 and
// K 40, 10 * 215 / 255 rounds to 8, and 255 - 48 is 207, the red byte. The two dark L*a*b* cases
// lie on either side of L* = 8, where the CIE formula changes branch: byte 20 is about 7.84 and
// byte 21 about 8.24.
TEST(RowConverters, InterleavedRows) {
  struct Case {
    const char* name;
    TRowConverter convert;
    Bytes source;
    int bits, count;
    size_t destBytes;
    Bytes dest;
  } cases[] = {
      {"grey 16 to 8 keeps the high byte", Convert16To8, Words({0x12FF, 0xAB00, 0x0001}), 8, 3, 4, {0x12, 0xAB, 0x00, E}},
      {"RGB 8", RGBToBGR, {1, 2, 3, 4, 5, 6}, 8, 6, 7, {3, 2, 1, 6, 5, 4, E}},
      {"RGB 16", RGBToBGR, Words({0x1234, 0x5678, 0x9ABC}), 16, 3, 3, {0x9A, 0x56, 0x12}},
      {"RGB whole pixels only", RGBToBGR, {1, 2, 3, 4, 5, 6}, 8, 5, 6, {3, 2, 1, E, E, E}},
      {"RGB count below a pixel", RGBToBGR, {1, 2, 3}, 8, 2, 3, {E, E, E}},
      {"RGB 12 bits writes nothing", RGBToBGR, {1, 2, 3}, 12, 3, 3, {E, E, E}},
      {"RGBA 8", RGBAToBGRA, {1, 2, 3, 4}, 8, 4, 4, {3, 2, 1, 4}},
      {"RGBA 16", RGBAToBGRA, Words({0x1234, 0x5678, 0x9ABC, 0xDEF0}), 16, 4, 4, {0x9A, 0x56, 0x12, 0xDE}},
      {"RGBA 32 bits writes nothing", RGBAToBGRA, Bytes(16, 1), 32, 4, 4, {E, E, E, E}},
      {"CMYK 8: cyan", CMYKToBGR, {255, 0, 0, 0}, 8, 4, 3, {255, 255, 0}},
      {"CMYK 8: half black, MulDiv rounding", CMYKToBGR, {0, 0, 0, 128}, 8, 4, 3, {127, 127, 127}},
      {"CMYK 8: all 128", CMYKToBGR, {128, 128, 128, 128}, 8, 4, 3, {63, 63, 63}},
      {"CMYK 8: full black", CMYKToBGR, {0, 0, 0, 255}, 8, 4, 3, {0, 0, 0}},
      {"CMYK 8: two pixels", CMYKToBGR, {0, 0, 0, 0, 10, 20, 30, 40}, 8, 8, 6, {255, 255, 255, 190, 198, 207}},
      {"CMYK 16: the sum is divided as a whole", CMYKToBGR, Words({32768, 0, 65535, 32768}), 16, 4, 3, {0, 127, 63}},
      {"CMYK 1 bit writes nothing", CMYKToBGR, {1, 1, 1, 1}, 1, 4, 3, {E, E, E}},
      {"L*a*b*: black", CIELabToBGR, {0, 0, 0}, 8, 3, 3, {0, 0, 0}},
      {"L*a*b*: white", CIELabToBGR, {255, 0, 0}, 8, 3, 3, {255, 255, 255}},
      {"L*a*b*: mid grey", CIELabToBGR, {128, 0, 0}, 8, 3, 3, {47, 47, 47}},
      {"L*a*b*: blue computed 381 clamps", CIELabToBGR, {200, 60, uint8_t(-60)}, 8, 3, 3, {255, 83, 232}},
      {"L*a*b*: negative red clamps", CIELabToBGR, {255, 0x80, 0x80}, 16, 3, 3, {255, 255, 0}},
      {"L*a*b*: linear branch at L* byte 20", CIELabToBGR, {20, 127, 0}, 8, 3, 3, {3, 0, 27}},
      {"L*a*b*: cube branch from L* byte 21", CIELabToBGR, {21, 127, 0}, 8, 3, 3, {5, 0, 71}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Convert(c.convert, c.source, c.bits, c.count, c.destBytes), c.dest) << c.name;
}

TEST(RowConverters, NeverPassEitherRow) {
  // Count asks for 4 pixels; the source holds 2 and the destination 3.
  EXPECT_EQ(Convert(RGBToBGR, {1, 2, 3, 4, 5, 6}, 8, 12, 12), (Bytes{3, 2, 1, 6, 5, 4, E, E, E, E, E, E}));
  // Seven bytes hold two whole pixels; the seventh is not used for part of a third.
  EXPECT_EQ(Convert(RGBToBGR, Bytes(12, 9), 8, 12, 7), (Bytes{9, 9, 9, 9, 9, 9, E}));
  EXPECT_EQ(Convert(Convert16To8, Words({0x0100, 0x0200}), 16, 5, 5), (Bytes{1, 2, E, E, E}));
  // A negative count must write nothing rather than turn into a huge unsigned one.
  EXPECT_EQ(Convert(RGBToBGR, {1, 2, 3}, 8, -3, 3), (Bytes{E, E, E}));
}

// The planes are passed red, green, blue and come out interleaved as blue, green, red. The count
// covers all planes together, so 6 means two pixels of three samples.
TEST(RowConverters, PlanarRows) {
  Bytes dest(7, E);
  RGBPlanarToBGR(Bytes{1, 2}, Bytes{3, 4}, Bytes{5, 6}, dest, 8, 6);
  EXPECT_EQ(dest, (Bytes{5, 3, 1, 6, 4, 2, E}));

  // The row is reused, so it is filled again before each call; otherwise bytes of the previous
  // result could pass for new ones.
  dest.assign(4, E);
  RGBPlanarToBGR(Words({0x1234}), Words({0x5678}), Words({0x9ABC}), dest, 16, 3);
  EXPECT_EQ(dest, (Bytes{0x9A, 0x56, 0x12, E}));

  // The shortest plane bounds the row.
  dest.assign(6, E);
  RGBPlanarToBGR(Bytes{1, 2}, Bytes{3}, Bytes{5, 6}, dest, 8, 6);
  EXPECT_EQ(dest, (Bytes{5, 3, 1, E, E, E}));

  dest.assign(3, E);
  RGBPlanarToBGR(Bytes{1}, Bytes{3}, Bytes{5}, dest, 4, 3);
  EXPECT_EQ(dest, (Bytes{E, E, E}));

  dest.assign(6, E);
  CMYKPlanarToBGR(Bytes{255, 128}, Bytes{0, 128}, Bytes{0, 128}, Bytes{0, 128}, dest, 8, 8);
  EXPECT_EQ(dest, (Bytes{255, 255, 0, 63, 63, 63}));

  dest.assign(3, E);
  // The same samples as the interleaved 16-bit CMYK case, with the same result.
  CMYKPlanarToBGR(Words({32768}), Words({0}), Words({65535}), Words({32768}), dest, 16, 4);
  EXPECT_EQ(dest, (Bytes{0, 127, 63}));

  dest.assign(6, E);
  CIELabPlanarToBGR(Bytes{255, 128}, Bytes{0, 0}, Bytes{0, 0}, dest, 16, 6);  // bits ignored
  EXPECT_EQ(dest, (Bytes{255, 255, 255, 47, 47, 47}));
}

// The count is the number of pixels after the first, which stays as it is. In the grey row 10, 5,
// 250, 1 the sums are 10, 15, 265 and 10, and 265 is kept as 9.
TEST(RowPredictors, RunningSumsPerChannel) {
  struct Case {
    const char* name;
    TRowPredictor undo;
    Bytes row;
    int count;
    Bytes want;
  } cases[] = {
      {"grey, modulo 256", UndoPredictor1, {10, 5, 250, 1}, 3, {10, 15, 9, 10}},
      {"count 0 changes nothing", UndoPredictor1, {10, 5}, 0, {10, 5}},
      {"RGB channels apart", UndoPredictor3, {1, 2, 3, 1, 1, 1, 255, 0, 1}, 2, {1, 2, 3, 2, 3, 4, 1, 3, 5}},
      {"RGBA", UndoPredictor4, {9, 8, 7, 6, 1, 1, 1, 1}, 1, {9, 8, 7, 6, 10, 9, 8, 7}},
      {"never past the row's end", UndoPredictor3, {1, 1, 1, 1, 1}, 5, {1, 1, 1, 2, 2}},
      {"a row shorter than one pixel", UndoPredictor4, {1, 2}, 1, {1, 2}},
  };
  for (const Case& c : cases) {
    // The predictor overwrites its row, and the table entry is const, so it works on a copy.
    Bytes row = c.row;
    c.undo(row, c.count);
    EXPECT_EQ(row, c.want) << c.name;
  }
}

// In the grey and alpha row each channel adds to its own: 200 + 100 is 300, kept as 44. The 16-bit
// rows are written low byte first, so FF 01 and 01 00 add up to 0x0200, stored as 00 02; adding
// 0xFF00 to that wraps to 0x0100.
TEST(RowPredictors, AnyPixelSizeAndSixteenBitWords) {
  struct Case {
    const char* name;
    void (*undo)(std::span<uint8_t>, int, int);
    int samples;
    Bytes row;
    int count;
    Bytes want;
  } cases[] = {
      {"grey with alpha", UndoPredictorN, 2, {10, 200, 5, 100, 1, 1}, 2, {10, 200, 15, 44, 16, 45}},
      {"no samples changes nothing", UndoPredictorN, 0, {1, 2, 3}, 2, {1, 2, 3}},
      // Words in machine order: 0x01FF + 0x0001 carries into the high byte.
      {"16-bit grey carries", UndoPredictor16, 1, {0xFF, 0x01, 0x01, 0x00, 0x00, 0xFF}, 2, {0xFF, 0x01, 0x00, 0x02, 0x00, 0x01}},
      {"16-bit pairs, never past the row's end", UndoPredictor16, 2, {1, 0, 2, 0, 3, 0, 4, 0, 9}, 3, {1, 0, 2, 0, 4, 0, 6, 0, 9}},
  };
  for (const Case& c : cases) {
    Bytes row = c.row;
    c.undo(row, c.samples, c.count);
    EXPECT_EQ(row, c.want) << c.name;
  }
}

}  // namespace
