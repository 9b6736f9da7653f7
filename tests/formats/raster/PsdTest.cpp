// Reading the composite image of Photoshop documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

void PutU16BE(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void PutU32BE(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

struct Psd {
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t rows = 1, columns = 2;
  uint16_t depth = 8, mode = 3;
  Bytes colorData = {};
  uint32_t resourcesLength = 0;
  uint16_t compression = 0;
  Bytes pixels = {};  // the byte-count table and the packed rows, or the raw planes
};

Bytes PsdFile(const Psd& p) {
  Bytes b = {'8', 'B', 'P', 'S'};
  PutU16BE(b, p.version);
  b.resize(b.size() + 6, 0);
  PutU16BE(b, p.channels);
  PutU32BE(b, p.rows);
  PutU32BE(b, p.columns);
  PutU16BE(b, p.depth);
  PutU16BE(b, p.mode);
  PutU32BE(b, uint32_t(p.colorData.size()));
  b.insert(b.end(), p.colorData.begin(), p.colorData.end());
  PutU32BE(b, p.resourcesLength);
  PutU32BE(b, 0);  // layer and mask information
  PutU16BE(b, p.compression);
  b.insert(b.end(), p.pixels.begin(), p.pixels.end());
  return b;
}

auto Load = LoadPicture<TPSDGraphic>;
auto LoadError = LoadPictureError<TPSDGraphic>;

const std::string kReadError = std::string(SReadError);

struct ToolFile {
  const char* file;
  const char* reference;
  TPixelFormat format;
  int tolerance;
};
// Written by ImageMagick; see tests/fixtures/psd/make-fixtures.py. The 16-bit references
// are ImageMagick's, which scales samples to 8 bits where the reader keeps the high byte.
const ToolFile kToolFiles[] = {
    {"rgb-rle.psd", "ref-rgb.ppm", pf24bit, 0},
    {"rgb-raw.psd", "ref-rgb.ppm", pf24bit, 0},
    {"rgba-rle.psd", "ref-rgb.ppm", pf24bit, 0},
    {"grey-rle.psd", "ref-grey.pgm", pf8bit, 0},
    {"grey-raw.psd", "ref-grey.pgm", pf8bit, 0},
    {"greyalpha-rle.psd", "ref-greyalpha.pgm", pf8bit, 0},
    {"indexed-rle.psd", "ref-indexed.ppm", pf8bit, 0},
    {"bitmap-rle.psd", "ref-bitmap.pgm", pf1bit, 0},
    {"bitmap-raw.psd", "ref-bitmap.pgm", pf1bit, 0},
    {"cmyk-rle.psd", "ref-cmyk.ppm", pf24bit, 1},
    {"cmyk16-rle.psd", "ref-cmyk16.ppm", pf24bit, 1},
    {"rgb16-rle.psd", "ref-rgb16.ppm", pf24bit, 1},
    {"rgb16-raw.psd", "ref-rgb16.ppm", pf24bit, 1},
    {"grey16-rle.psd", "ref-grey16.pgm", pf8bit, 1},
};

TEST(PsdRead, FilesWrittenByImageMagick) {
  for (const ToolFile& f : kToolFiles) {
    Bytes file = ReadFile(Fixture(std::string("psd/") + f.file));
    const Reference ref = ReadNetpbm(Fixture(std::string("psd/") + f.reference));
    // The version field is not used.
    for (uint16_t version : {1, 0xBEEF}) {
      file[4] = uint8_t(version >> 8);
      file[5] = uint8_t(version);
      auto graphic = Load(file);
      EXPECT_EQ(graphic->PixelFormat(), f.format) << f.file;
      ExpectPixels(*graphic, ref, f.tolerance, false, f.file);
    }
  }
}

TEST(PsdRead, BitmapModeShowsZeroBitsWhite) {
  // Ten columns: two bytes a row, the second one's low six bits past the picture.
  auto graphic = Load(PsdFile({.channels = 1, .rows = 1, .columns = 10, .depth = 1, .mode = 0, .pixels = {0x80, 0x7F}}));
  const Rgba white{255, 255, 255}, black{0, 0, 0};
  EXPECT_EQ(PixelAt(*graphic, 0, 0), black);
  EXPECT_EQ(PixelAt(*graphic, 1, 0), white);
  EXPECT_EQ(PixelAt(*graphic, 8, 0), white);
  EXPECT_EQ(PixelAt(*graphic, 9, 0), black);
  EXPECT_EQ(PaletteEntry(*graphic, 0).peRed, 255);
}

// Two pixels of each, side by side in one row.
TEST(PsdRead, ColourModes) {
  Bytes shortTable(300, 0);
  shortTable[1] = 90;         // red of entry 1
  shortTable[256 + 1] = 180;  // green of entry 1
  struct Case {
    const char* what;
    Psd psd;
    TPixelFormat format;
    Rgba first, second;
  } cases[] = {
      // The duotone description is skipped; the channel shows through the grey ramp.
      {"duotone", {.channels = 1, .mode = 8, .colorData = Bytes(40, 0xAB), .pixels = {10, 200}}, pf8bit,
       {10, 10, 10}, {200, 200, 200}},
      // A colour table shorter than 768 bytes leaves the rest of it at zero.
      {"short indexed table", {.channels = 1, .mode = 2, .colorData = shortTable, .pixels = {0, 1}}, pf8bit,
       {0, 0, 0}, {90, 180, 0}},
      // Only the first channel of a single-plane picture is read.
      {"grey with a second channel", {.channels = 2, .mode = 1, .pixels = {10, 200, 99, 99}}, pf8bit, {10, 10, 10},
       {200, 200, 200}},
      // Compression values other than 1 are raw data.
      {"compression 2", {.channels = 1, .mode = 1, .compression = 2, .pixels = {7, 8}}, pf8bit, {7, 7, 7},
       {8, 8, 8}},
      {"compression 3", {.channels = 1, .mode = 1, .compression = 3, .pixels = {7, 8}}, pf8bit, {7, 7, 7},
       {8, 8, 8}},
      // 16-bit samples show their high-order byte, in every mode.
      {"grey, 16 bits", {.channels = 1, .depth = 16, .mode = 1, .pixels = {0x12, 0xFF, 0xAB, 0x00}}, pf8bit,
       {0x12, 0x12, 0x12}, {0xAB, 0xAB, 0xAB}},
      {"RGB, 16 bits",
       {.depth = 16, .pixels = {0x12, 0x34, 0xAB, 0xCD, 0x56, 0x78, 0x00, 0xFF, 0x9A, 0xBC, 0x01, 0x02}}, pf24bit,
       {0x12, 0x56, 0x9A}, {0xAB, 0x00, 0x01}},
      {"L*a*b*, 16 bits",
       {.depth = 16, .mode = 9, .pixels = {0xFF, 0x12, 0x00, 0x34, 0x80, 0x56, 0x80, 0x78, 0x80, 0x00, 0x80, 0xFF}},
       pf24bit, {255, 255, 255}, {0, 0, 0}},
      // CMYK is stored inverted: 0 is full ink.
      {"CMYK", {.channels = 4, .mode = 4, .pixels = {0, 255, 255, 255, 255, 255, 255, 255}}, pf24bit, {0, 255, 255},
       {255, 255, 255}},
      {"L*a*b*", {.mode = 9, .pixels = {255, 0, 128, 128, 128, 128}}, pf24bit, {255, 255, 255}, {0, 0, 0}},
      // A fourth channel (alpha) is not shown.
      {"RGB and alpha", {.channels = 4, .pixels = {1, 2, 3, 4, 5, 6, 7, 8}}, pf24bit, {1, 3, 5}, {2, 4, 6}},
      // PackBits rows: a run of two; a run over the first plane's row, literals after.
      {"grey, PackBits", {.channels = 1, .mode = 1, .compression = 1, .pixels = {0, 2, 0xFF, 42}}, pf8bit,
       {42, 42, 42}, {42, 42, 42}},
      {"RGB, PackBits", {.compression = 1, .pixels = {0, 2, 0, 3, 0, 3, 0xFF, 9, 1, 20, 21, 1, 30, 31}}, pf24bit,
       {9, 20, 30}, {9, 21, 31}},
  };
  for (const Case& c : cases) {
    auto graphic = Load(PsdFile(c.psd));
    EXPECT_EQ(graphic->PixelFormat(), c.format) << c.what;
    EXPECT_EQ(PixelAt(*graphic, 0, 0), c.first) << c.what;
    EXPECT_EQ(PixelAt(*graphic, 1, 0), c.second) << c.what;
  }
}

// Packed planes of more than the reader takes from the stream at a time, every row of
// literal packets (of up to 128 bytes after a header byte).
TEST(PsdRead, LargePackedPlanes) {
  constexpr uint32_t kColumns = 1000, kRows = 600;
  auto sample = [](uint32_t x, uint32_t y, int plane) { return uint8_t(x * 7 + y * 13 + plane * 50); };
  Bytes counts, packed;
  for (int plane = 0; plane < 3; ++plane)
    for (uint32_t y = 0; y < kRows; ++y) {
      const size_t before = packed.size();
      for (uint32_t x = 0; x < kColumns; x += 128) {
        const uint32_t n = std::min<uint32_t>(128, kColumns - x);
        packed.push_back(uint8_t(n - 1));
        for (uint32_t i = 0; i < n; ++i) packed.push_back(sample(x + i, y, plane));
      }
      PutU16BE(counts, uint16_t(packed.size() - before));
    }
  counts.insert(counts.end(), packed.begin(), packed.end());
  auto graphic = Load(PsdFile({.rows = kRows, .columns = kColumns, .compression = 1, .pixels = counts}));
  int failures = 0;
  for (uint32_t y = 0; y < kRows; ++y)
    for (uint32_t x = 0; x < kColumns; ++x) {
      const Rgba want{sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)};
      if (PixelAt(*graphic, int(x), int(y)) != want && failures++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
}

TEST(PsdRead, HeadersThatReadNoPixels) {
  struct Case {
    const char* what;
    Psd psd;
  } cases[] = {
      // Multichannel: a picture of the header's size whose pixels are not read.
      {"mode 7", {.channels = 2, .rows = 2, .columns = 3, .mode = 7}},
      {"mode 5", {.channels = 3, .rows = 2, .columns = 3, .mode = 5}},
      // Sample depths without a converter convert nothing (32-bit floats, and planes
      // below 8 bits, which hold no byte a sample); their data are still required.
      {"RGB, 32 bits", {.rows = 2, .columns = 3, .depth = 32, .pixels = Bytes(72, 0x77)}},
      {"CMYK, 32 bits", {.channels = 4, .rows = 2, .columns = 3, .depth = 32, .mode = 4, .pixels = Bytes(96, 0x77)}},
      {"L*a*b*, 32 bits", {.rows = 2, .columns = 3, .depth = 32, .mode = 9, .pixels = Bytes(72, 0x77)}},
      {"RGB, 1 bit", {.rows = 2, .columns = 3, .depth = 1}},
      {"L*a*b*, 4 bits", {.rows = 2, .columns = 3, .depth = 4, .mode = 9}},
      {"no columns", {.rows = 5, .columns = 0}},
      {"no rows", {.rows = 0, .columns = 5}},
  };
  for (const Case& c : cases) {
    auto graphic = Load(PsdFile(c.psd));
    EXPECT_EQ(graphic->Width(), int32_t(c.psd.columns)) << c.what;
    EXPECT_EQ(graphic->Height(), int32_t(c.psd.rows)) << c.what;
    if (graphic->Empty()) continue;
    if (c.psd.mode != 3 && c.psd.mode != 4 && c.psd.mode != 9) continue;
    EXPECT_EQ(graphic->PixelFormat(), pf24bit) << c.what;
    for (int y = 0; y < graphic->Height(); ++y)
      for (int x = 0; x < graphic->Width(); ++x) EXPECT_EQ(PixelAt(*graphic, x, y), (Rgba{0, 0, 0})) << c.what;
  }
}

TEST(PsdRead, DamagedFiles) {
  Bytes wrongSignature = PsdFile({.pixels = Bytes(6, 0)});
  wrongSignature[3] = 'p';
  try {
    Load(wrongSignature);
    FAIL() << "no error";
  } catch (const EInvalidGraphic&) {
    FAIL() << "bad data must reach the default error report";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), SPSDInvalidFile);
  }

  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      // Fewer channels than the mode's planes: no picture of that mode.
      {"RGB of two channels", PsdFile({.channels = 2, .pixels = Bytes(4, 0)}), SPSDInvalidFile},
      {"CMYK of three channels", PsdFile({.channels = 3, .mode = 4, .pixels = Bytes(6, 0)}), SPSDInvalidFile},
      {"grey of no channel", PsdFile({.channels = 0, .mode = 1, .pixels = Bytes(2, 0)}), SPSDInvalidFile},
      // Section lengths are unsigned: this one runs past the end rather than backwards.
      {"huge image resources", PsdFile({.resourcesLength = 0xFFFFFFF0, .pixels = Bytes(6, 0)}), kReadError},
      // A byte-count table or packed rows longer than the file: refused before their
      // buffers are made.
      {"byte-count table past the end",
       PsdFile({.channels = 3, .rows = 60000, .columns = 1, .compression = 1, .pixels = Bytes(100, 0)}), kReadError},
      {"packed rows past the end",
       PsdFile({.channels = 1, .columns = 2, .mode = 1, .compression = 1, .pixels = {0xFF, 0xFF, 1, 2}}), kReadError},
      // Rows that the data cannot fill, even as one run per 128 bytes.
      {"raw rows past the end", PsdFile({.channels = 1, .rows = 1000, .columns = 1000, .mode = 1, .pixels = Bytes(999, 0)}),
       kReadError},
      {"packed rows too few",
       PsdFile({.channels = 1, .rows = 2, .columns = 1000, .mode = 1, .compression = 1, .pixels = {0, 1, 0, 1, 0xFF, 0}}),
       kReadError},
      // Sizes past the memory budget or a bitmap's 32-bit size.
      {"past the budget", PsdFile({.rows = 65536, .columns = 65536}), SOutOfMemory},
      {"rows past 32 bits", PsdFile({.rows = 0x80000000u, .columns = 0, .mode = 7}), SOutOfMemory},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.error) << c.what;
}

// Every cut fails with the read error, but for cuts that take away only channels the
// reader leaves unread (past the first of a single-plane picture): those load in full.
TEST(PsdRead, EveryTruncationFailsWithTheReadError) {
  for (const ToolFile& f : kToolFiles) {
    const Bytes file = ReadFile(Fixture(std::string("psd/") + f.file));
    const Reference ref = ReadNetpbm(Fixture(std::string("psd/") + f.reference));
    for (size_t size = 0; size < file.size(); ++size) {
      const Bytes cut(file.begin(), file.begin() + size);
      const std::string error = LoadError(cut);
      if (error.empty() && f.format != pf24bit) {
        ExpectPixels(*Load(cut), ref, f.tolerance, false, std::string(f.file) + " cut at " + std::to_string(size));
        continue;
      }
      ASSERT_EQ(error, kReadError) << f.file << " cut at " << size;
    }
  }
}

}  // namespace
