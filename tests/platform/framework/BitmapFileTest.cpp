// Bitmap files: reading what ImageMagick and PIL write, round trips, the layout written,
// run-length escapes, and damaged files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/framework/Graphics.h"
#include "tests/support/Netpbm.h"

namespace {

// A path that cannot be opened gives an empty vector, because the stream iterator then starts out
// at its end.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const std::string& name) { return std::string(CORVATEL_FIXTURES) + "/bmp/" + name; }

using test_support::ReadNetpbm;
using test_support::Reference;

// The stream reads straight from `bytes`, which therefore has to outlive the call. Whatever the
// loader throws passes through to the test, and the tests on damaged files depend on that.
void Load(TBitmap& b, const std::vector<uint8_t>& bytes) {
  TBytesStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  b.LoadFromStream(stream);
}

// Every pixel of `b` against the reference: converted to 24 bits on a copy, or drawn onto a
// 24-bit bitmap through the GDI.
void ExpectPixels(TBitmap& b, const Reference& ref, int tolerance, bool drawn = false) {
  // The work happens on a copy because converting to 24 bits would change the bitmap under test,
  // which callers go on using.
  TBitmap copy;
  if (drawn) {
    copy.SetPixelFormat(pf24bit);
    copy.SetSize(b.Width(), b.Height());
    copy.Canvas()->Draw(0, 0, &b);
  } else {
    copy.Assign(&b);
    copy.SetPixelFormat(pf24bit);
  }
  // The sizes are settled before the loops, since `ScanLine` and `ref.At` are both indexed by the
  // reference's size. A fatal assertion leaves this helper, not the test that called it.
  ASSERT_EQ(copy.Width(), ref.width);
  ASSERT_EQ(copy.Height(), ref.height);
  // Counts channels outside the tolerance. `bad++` is reached after a mismatch has been found, so
  // the first five are reported and a wholly wrong picture does not flood the output.
  int bad = 0;
  for (int y = 0; y < ref.height; ++y) {
    auto* row = static_cast<uint8_t*>(copy.ScanLine(y));
    for (int x = 0; x < ref.width; ++x) {
      const test_support::Rgba w = ref.At(x, y);
      const int want[3] = {w.r, w.g, w.b};
      // Rows hold blue, green, red, so red is the third byte of the pixel: for x = 1 the bytes 5,
      // 4, 3 are red, green, blue.
      const int got[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > tolerance && bad++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got[c]
                        << " != " << want[c];
    }
  }
}

// One picture stored twice under `name`, as .bmp for the code under test and as .ppm for the
// reference, with the format the loader must report.
struct FixtureCase {
  const char* name;
  TPixelFormat format;
  int tolerance;  // ImageMagick widens 5-bit channels by rounding, we by bit repetition
};
// The two 16-bit entries tolerate a difference of 1. A 5-bit value of 3 becomes 24 by bit
// repetition (3 << 3 | 3 >> 2) but 25 by rounding 3 × 255 / 31 = 24.7. Every other entry must
// match exactly.
const FixtureCase kFixtures[] = {
    {"pal1-bilevel", pf1bit, 0},       {"pal4", pf4bit, 0},
    {"pal8", pf8bit, 0},               {"grey8", pf8bit, 0},
    {"rle8", pf8bit, 0},               {"rle8-runs", pf8bit, 0},
    {"rgb24", pf24bit, 0},             {"topdown-rgb24", pf24bit, 0},
    {"rgb32", pf32bit, 0},             {"os2v1-rgb24", pf24bit, 0},
    {"os2v1-pal4", pf4bit, 0},         {"bitfields-rgb565", pf16bit, 1},
    {"bitfields-rgb555", pf15bit, 1},  {"bitfields-argb32", pf32bit, 0},
};

TEST(BitmapFile, ReadsWhatTheToolsWrote) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    b.LoadFromFile(Fixture(std::string(c.name) + ".bmp"));
    EXPECT_EQ(b.PixelFormat(), c.format);
    const Reference ref = ReadNetpbm(Fixture(std::string(c.name) + ".ppm"));
    ExpectPixels(b, ref, c.tolerance);
    // The second pass goes through the canvas, so the picture has to come out right when the GDI
    // reads its rows and colour table, as well as by format conversion.
    ExpectPixels(b, ref, c.tolerance, true);
  }
}

TEST(BitmapFile, RoundTripKeepsFormatPaletteAndPixels) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    b.LoadFromFile(Fixture(std::string(c.name) + ".bmp"));
    TMemoryStream saved;
    b.SaveToStream(saved);
    TBitmap again;
    // Loading starts at the stream's current position, which saving has moved past the picture.
    saved.SetPosition(0);
    again.LoadFromStream(saved);
    EXPECT_EQ(again.PixelFormat(), c.format);
    ASSERT_EQ(again.Width(), b.Width());
    ASSERT_EQ(again.Height(), b.Height());
    // Bytes of a row that hold pixels, rounded up and without the padding to four bytes. Five
    // pixels of 4 bits give (20 + 7) / 8 = 3. The final 16 covers both the 15-bit and the 16-bit
    // format.
    int64_t rowBytes = (int64_t(b.Width()) * (c.format == pf1bit ? 1 : c.format == pf4bit ? 4 : c.format == pf8bit ? 8 : c.format == pf24bit ? 24 : c.format == pf32bit ? 32 : 16) + 7) / 8;
    for (int y = 0; y < b.Height(); ++y)
      EXPECT_EQ(std::memcmp(b.ScanLine(y), again.ScanLine(y), static_cast<size_t>(rowBytes)), 0) << y;
    if (b.Palette()) {
      PALETTEENTRY a[16], z[16];
      // `n` is how many entries the first palette delivered, at most 16, and the reloaded one must
      // deliver as many. A two-entry palette is thus compared over two entries, leaving the
      // unfilled rest of the arrays alone.
      UINT n = GetPaletteEntries(b.Palette(), 0, 16, a);
      ASSERT_EQ(GetPaletteEntries(again.Palette(), 0, n, z), n);
      EXPECT_EQ(std::memcmp(a, z, n * sizeof(PALETTEENTRY)), 0);
    }
  }
}

// Reads four bytes lowest first, as bitmap headers store them. The top byte is widened to unsigned
// before the shift, because 0x80 << 24 does not fit a signed int.
uint32_t U32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST(BitmapFile, WritesHeaderInfoHeaderFullColourTableAndBottomUpRows) {
  struct Case {
    TPixelFormat format;
    int bits;
    uint32_t compression;
    uint32_t tableBytes;
  };
  // `tableBytes` is what lies between the 54 header bytes and the pixels. Paletted formats write
  // their full table at 4 bytes an entry: 2, 16 or 256 entries make 8, 64 or 1024. The 16-bit
  // format uses compression 3, whose three 4-byte channel masks make 12; 15 bits is the plain
  // 16-bit layout and needs none.
  const Case cases[] = {{pf1bit, 1, 0, 8},    {pf4bit, 4, 0, 64},    {pf8bit, 8, 0, 1024},
                        {pf15bit, 16, 0, 0},  {pf16bit, 16, 3, 12},  {pf24bit, 24, 0, 0},
                        {pf32bit, 32, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetSize(3, 2);
    std::memset(b.ScanLine(0), 0xAB, 1);  // top row: last in the file
    TMemoryStream out;
    b.SaveToStream(out);
    const uint8_t* d = out.Memory();
    // Rows are padded to whole 32-bit words. Three pixels of 1 bit take 4 bytes, three of 24 bits
    // take (72 + 31) / 32 = 3 words, or 12 bytes.
    const uint32_t stride = ((c.bits * 3 + 31) / 32) * 4;
    ASSERT_EQ(out.Size(), 54 + c.tableBytes + 2 * stride);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(U32At(d + 2), out.Size());
    // The pixels start after the 14-byte file header, the 40-byte info header and the table.
    EXPECT_EQ(U32At(d + 10), 54 + c.tableBytes);
    EXPECT_EQ(U32At(d + 14), 40u);
    // A positive height marks the rows as stored bottom-up; a top-down file would carry -2 here.
    EXPECT_EQ(static_cast<int32_t>(U32At(d + 22)), 2);
    EXPECT_EQ(d[28], c.bits);
    EXPECT_EQ(U32At(d + 30), c.compression);
    // With two rows stored bottom-up, the top row begins one stride into the pixel data.
    EXPECT_EQ(d[54 + c.tableBytes + stride], 0xAB);
  }
  TBitmap empty;
  TMemoryStream none;
  // An empty bitmap writes no bytes at all, not even a header.
  empty.SaveToStream(none);
  EXPECT_EQ(none.Size(), 0);
}

// A bitmap file around `pixels` with a 40-byte header and a grey colour table.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int bits, uint32_t compression,
                             const std::vector<uint8_t>& pixels, uint32_t colors = 16) {
  // The sizes in the headers follow from `pixels` and the table, not from width and height, so a
  // caller can declare dimensions that the data does not fill. `colors` counts for depths up to 8
  // bits; deeper ones get no table.
  std::vector<uint8_t> d;
  auto u16 = [&d](uint32_t v) { d.push_back(uint8_t(v)); d.push_back(uint8_t(v >> 8)); };
  auto u32 = [&d](uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i))); };
  const uint32_t table = bits <= 8 ? colors * 4 : 0;
  d.push_back('B');
  d.push_back('M');
  u32(static_cast<uint32_t>(54 + table + pixels.size()));
  u32(0);
  u32(54 + table);
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(static_cast<uint32_t>(bits));
  u32(compression);
  u32(static_cast<uint32_t>(pixels.size()));
  u32(0);
  u32(0);
  u32(bits <= 8 ? colors : 0);
  u32(0);
  for (uint32_t i = 0; i < table / 4; ++i) {
    // The default 16 entries run from 0 to 240 in steps of 16.
    uint8_t v = static_cast<uint8_t>(i * 16);
    d.insert(d.end(), {v, v, v, 0});
  }
  d.insert(d.end(), pixels.begin(), pixels.end());
  return d;
}

// Palette indices of row `y`. At 4 bits the left pixel sits in the high nibble, so 0x12 reads as
// 1, 2. Any other format is read as one byte a pixel, which suits 8 bits.
std::vector<int> Indices(TBitmap& b, int y) {
  std::vector<int> out;
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  for (int x = 0; x < b.Width(); ++x)
    out.push_back(b.PixelFormat() == pf4bit ? ((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4) : row[x]);
  return out;
}

TEST(BitmapFile, RunLengthEscapes) {
  // RLE8, 6 × 3: bottom row a run and an odd absolute run (padded), then a delta to the
  // top row, pixels past the width dropped, and the end of the bitmap.
  TBitmap rle8;
  // Decoded in order: 2,5 is two fives; 0,3 copies 7 8 9 and skips a pad byte; 0,0 ends the row.
  // Then 0,2,1,1 moves one right and one up, from the start of row 1 to x = 1 of row 0. The run
  // 8,4 has room for five of its eight pixels, and 0,1 ends the bitmap. Pixels jumped over stay 0.
  Load(rle8, MakeBmp(6, 3, 8, 1, {2, 5, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 1, 1, 8, 4, 0, 1}));
  EXPECT_EQ(Indices(rle8, 2), (std::vector<int>{5, 5, 7, 8, 9, 0}));
  EXPECT_EQ(Indices(rle8, 1), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Indices(rle8, 0), (std::vector<int>{0, 4, 4, 4, 4, 4}));

  // RLE4, 5 × 2: a run alternating two nibbles, end of line, an absolute run of 3.
  TBitmap rle4;
  // 5,0x12 alternates 1 and 2 over five pixels. The absolute run of three takes the nibbles A, B,
  // C from two bytes; two is already even, so no pad byte follows.
  Load(rle4, MakeBmp(5, 2, 4, 2, {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1}));
  EXPECT_EQ(rle4.PixelFormat(), pf4bit);
  EXPECT_EQ(Indices(rle4, 1), (std::vector<int>{1, 2, 1, 2, 1}));
  EXPECT_EQ(Indices(rle4, 0), (std::vector<int>{10, 11, 12, 0, 0}));

  // RLE4, 16 × 1, every pixel a run of one: four times the bytes of the row, all of them
  // pixels.
  std::vector<uint8_t> ones;
  // A run of one uses the high nibble alone, hence the shift. Sixteen runs of two bytes make 32,
  // against a row of 8 bytes.
  for (int x = 0; x < 16; ++x) ones.insert(ones.end(), {1, static_cast<uint8_t>(x << 4)});
  ones.insert(ones.end(), {0, 1});
  TBitmap runsOfOne;
  Load(runsOfOne, MakeBmp(16, 1, 4, 2, ones));
  EXPECT_EQ(Indices(runsOfOne, 0),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(BitmapFile, DamagedFilesRaiseInvalidGraphic) {
  // Loadable as it stands: two rows of two pixels, each padded to 4 bytes, make the 8 bytes of
  // data. Each patched case therefore has a single defect.
  std::vector<uint8_t> good = MakeBmp(2, 2, 8, 0, std::vector<uint8_t>(8, 1));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Overwrites bytes of a fresh copy, so the cases do not affect one another and the length stays
  // the same.
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> d = good;
    std::copy(with.begin(), with.end(), d.begin() + static_cast<ptrdiff_t>(at));
    return d;
  };
  // Offsets are 14 for the header size, 18 for width, 22 for height, 28 for bits per pixel and 30
  // for compression. The header size {0, 1, 0, 0} is 256, more than the whole 126-byte file. The
  // case with missing rows declares 200 rows of 4 bytes and supplies 8 bytes.
  const Case cases[] = {
      {"no BM signature", patched(0, {'B', 'A'})},
      {"header size 8", patched(14, {8, 0, 0, 0})},
      {"header size past the file", patched(14, {0, 1, 0, 0})},
      {"zero width", patched(18, {0, 0, 0, 0})},
      {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"zero height", patched(22, {0, 0, 0, 0})},
      {"3 bits per pixel", patched(28, {3, 0})},
      {"RLE4 on 8 bits", patched(30, {2, 0, 0, 0})},
      {"JPEG compression", patched(30, {4, 0, 0, 0})},
      {"rows missing", MakeBmp(2, 200, 8, 0, std::vector<uint8_t>(8, 1))},
      {"only two bytes", {'B', 'M'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap b;
    try {
      Load(b, c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "L'image bitmap n'est pas valide");
    }
  }
  // Huge sizes: uncompressed rows that are not there make a damaged file; a run-length
  // image could be that large, so it meets the memory budget instead.
  TBitmap huge;
  // About 2^31 × 2^31 pixels of 4 bytes exceed even a signed 64-bit count, so the size check has
  // to hold up against overflow as well.
  EXPECT_THROW(Load(huge, MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, {1, 2, 3, 4})), EInvalidGraphic);
  // 60000 × 60000 pixels of one byte would take 3,600,000,000 bytes.
  EXPECT_THROW(Load(huge, MakeBmp(60000, 60000, 8, 1, {0, 1})), EOutOfResources);
}

TEST(BitmapFile, EveryTruncationLoadsOrFailsCleanlyAndKeepsThePicture) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ReadFile(Fixture(std::string(c.name) + ".bmp"));
    // Tries every proper prefix, from no bytes to one short of the whole file. A prefix may load
    // or raise `EInvalidGraphic`; another exception would fail the test.
    for (size_t n = 0; n < bytes.size(); ++n) {
      TBitmap b;
      // A 1 × 1 picture is in place before the load, so that a failed load can be seen to have
      // left it there.
      b.SetPixelFormat(pf24bit);
      b.SetSize(1, 1);
      TBytesStream stream(bytes.data(), static_cast<int64_t>(n));
      try {
        b.LoadFromStream(stream);
      } catch (const EInvalidGraphic&) {
        EXPECT_EQ(b.Width(), 1);
        EXPECT_EQ(b.PixelFormat(), pf24bit);
      }
    }
  }
}

TEST(BitmapFile, ReadsFromTheMiddleOfAStream) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  std::vector<uint8_t> bmp = ReadFile(Fixture("rgb24.bmp"));
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  TBytesStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The pixel offset in the file header counts from the signature, so the loader has to add the
  // position where it started. Taken from the start of the stream, it would land three bytes
  // early.
  stream.SetPosition(3);
  TBitmap b;
  b.LoadFromStream(stream);
  ExpectPixels(b, ReadNetpbm(Fixture("rgb24.ppm")), 0);
}

}  // namespace
