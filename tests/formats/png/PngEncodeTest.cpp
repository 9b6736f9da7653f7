// Image data encoding: round trips of every colour type and bit depth, sequential and
// Adam7, the per-row filter choice, IDAT chunks of the block size, and the bytes a row is
// written as. Every round-trip file also goes to test-output/png-written/ with the samples
// it must decode to, for tests/fixtures/png/check-written.py to hand to pngcheck and libpng.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/formats/png/PngTestSupport.h"
#include "tests/support/PictureBudget.h"

using namespace pngtest;

namespace {

constexpr TRowFilters kNone = RowFilterBit(TRowFilter::None), kSub = RowFilterBit(TRowFilter::Sub),
                      kUp = RowFilterBit(TRowFilter::Up), kAverage = RowFilterBit(TRowFilter::Average),
                      kPaeth = RowFilterBit(TRowFilter::Paeth);

// What netpbm's pngtopam -alphapam (libpng underneath) must make of the written file: grey
// and alpha or RGB and alpha, at the file's maximum value; palette pictures as their colours.
// 2-bit samples come back as the 4-bit level 5p they are written as, and 16-bit alpha as its
// high byte, the only byte the pixel store keeps of it.
void WriteExpectedPam(const std::string& path, uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                      const SampleFn& sample, const Bytes& palette) {
  const bool grey = colorType == 0 || colorType == 4;
  const uint32_t maxval = colorType == 3 ? 255 : depth == 2 ? 15 : depth == 16 ? 65535 : (1u << depth) - 1;
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << (grey ? 2 : 4) << "\nMAXVAL " << maxval
      << "\nTUPLTYPE " << (grey ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") << "\nENDHDR\n";
  auto put = [&](uint32_t v) {
    if (maxval > 255) out.put(char(v >> 8));
    out.put(char(v));
  };
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      auto level = [&](int c) { return depth == 2 ? 5 * sample(x, y, c) : sample(x, y, c); };
      const bool alpha = colorType == 4 || colorType == 6;
      const uint32_t a = alpha ? sample(x, y, colorType == 4 ? 1 : 3) : maxval;
      const uint32_t shownAlpha = alpha && depth == 16 ? a & 0xFF00 : a;
      if (colorType == 3) {
        const size_t i = sample(x, y, 0) * 3;
        put(palette[i]), put(palette[i + 1]), put(palette[i + 2]), put(255);
      } else if (grey) {
        put(level(0)), put(shownAlpha);
      } else {
        put(level(0)), put(level(1)), put(level(2)), put(shownAlpha);
      }
    }
}

// Everything the pixel store holds of pixel (x, y): the colour it shows, its alpha and its
// low bytes.
std::vector<int> PlaneValues(TPngPicture& picture) {
  std::vector<int> values;
  const TChunkIHDR* h = picture.RequireHeader();
  const int lowBytes = h->BitmapInfo.bmiHeader.biBitCount / 8;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const Stored s = StoredPixel(picture, x, y);
      values.insert(values.end(), {s.r, s.g, s.b, s.a});
      if (const uint8_t* low = picture.LowByteRow(y))
        for (int k = 0; k < lowBytes; ++k) values.push_back(low[x * lowBytes + k]);
    }
  return values;
}

// The filter-type bytes of the rows of a sequential file whose rows are `rowBytes` long.
Bytes FilterTypes(const Bytes& file, size_t rowBytes) {
  const Bytes rows = WrittenRows(file);
  Bytes types;
  for (size_t at = 0; at < rows.size(); at += rowBytes + 1) types.push_back(rows[at]);
  return types;
}

// An 8-bit grey picture of `rows`, saved with `filters`.
Bytes SavedGrey(const std::vector<Bytes>& rows, TRowFilters filters) {
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(uint32_t(rows[0].size()), uint32_t(rows.size()), 8, 0), {}, raw));
  picture.RowFilters = filters;
  return Save(picture);
}

}  // namespace

TEST(PngEncode, EveryColourTypeAndDepthRoundTrips) {
  struct Layout {
    uint8_t colorType, depth;
  } layouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                 {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  // Small odd sizes among them, for the Adam7 passes that hold no pixel or only some.
  const std::pair<uint32_t, uint32_t> sizes[] = {{7, 5}, {1, 1}, {3, 3}, {5, 5}, {10, 3}, {9, 9}, {2, 7}};
  const TRowFilters filterSets[] = {kSub, kNone, 0x1F, kUp | kPaeth, kAverage, kPaeth, kSub | kUp | kAverage | kPaeth};
  const std::string dir = std::string(CORVATEL_TEST_OUTPUT) + "/png-written/";
  std::filesystem::create_directories(dir);

  int n = 0;
  for (const Layout& l : layouts)
    for (uint8_t interlace : {0, 1}) {
      const auto [width, height] = sizes[n % std::size(sizes)];
      const TRowFilters filters = filterSets[(n + n / 7) % std::size(filterSets)];
      ++n;
      const std::string name = "ct" + std::to_string(l.colorType) + "-" + std::to_string(l.depth) +
                               (interlace ? "-adam7-" : "-") + std::to_string(width) + "x" + std::to_string(height) +
                               "-filters" + std::to_string(filters);
      const int entries = l.colorType == 3 ? 1 << l.depth : 0;
      const SampleFn sample = [&](uint32_t x, uint32_t y, int c) { return Noise(x, y, c, l.depth); };
      const Bytes palette = PaletteData(entries);
      TPngPicture picture;
      Load(picture, PictureFile(HeaderData(width, height, l.depth, l.colorType),
                                {entries ? Chunk("PLTE", palette) : Chunk("tEXt", {'k', 0, 'v'})},
                                SampleRows(width, height, l.depth, l.colorType, sample)));
      picture.RowFilters = filters;
      picture.Interlacing = interlace;
      const Bytes saved = Save(picture);

      TPngPicture again;
      Outcome outcome = TryLoad(again, saved);
      ASSERT_EQ(outcome.type, nullptr) << name << ": " << outcome.message;
      const TChunkIHDR* h = again.RequireHeader();
      EXPECT_EQ(h->ColorType, l.colorType) << name;
      EXPECT_EQ(h->BitDepth, l.depth == 2 ? 4 : l.depth) << name;
      EXPECT_EQ(again.Interlacing, interlace) << name;
      EXPECT_EQ(PlaneValues(again), PlaneValues(picture)) << name;

      std::ofstream(dir + name + ".png", std::ios::binary).write(reinterpret_cast<const char*>(saved.data()),
                                                                  std::streamsize(saved.size()));
      WriteExpectedPam(dir + name + ".pam", width, height, l.depth, l.colorType, sample, palette);
    }
}

TEST(PngEncode, SixteenBitPicturesWriteTheLowBytesTheyHold) {
  // One grey sample 0xAB12 and one RGB pixel: each 16-bit sample comes back whole.
  TPngPicture grey;
  Load(grey, PictureFile(HeaderData(1, 1, 16, 0), {}, {0, 0xAB, 0x12}));
  EXPECT_EQ(WrittenRows(Save(grey)), (Bytes{1, 0xAB, 0x12}));
  TPngPicture rgb;
  Load(rgb, PictureFile(HeaderData(1, 1, 16, 2), {}, {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
  EXPECT_EQ(WrittenRows(Save(rgb)), (Bytes{1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));

  // Alpha keeps only its high byte.
  TPngPicture greyAlpha;
  Load(greyAlpha, PictureFile(HeaderData(1, 1, 16, 4), {}, {0, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(WrittenRows(Save(greyAlpha)), (Bytes{1, 0x01, 0x02, 0x03, 0x00}));
}

TEST(PngEncode, TruecolourGoesBackThroughTheInverseGammaTable) {
  // With gamma 1.0 the sample 128 shows as 186 and is written as 128 again, in both orders
  // and at both depths.
  const Bytes gamma = Chunk("gAMA", {0, 1, 0x86, 0xA0});
  for (uint8_t interlace : {0, 1}) {
    TPngPicture rgb;
    Load(rgb, PictureFile(HeaderData(1, 1, 8, 2), {gamma}, {0, 128, 64, 1}));
    ASSERT_EQ(rgb.PixelRow(0)[2], 186);
    rgb.Interlacing = interlace;
    EXPECT_EQ(WrittenRows(Save(rgb)), (Bytes{1, 128, 64, 1})) << int(interlace);

    // A copy holds the pixels corrected already, and writes them as the source does.
    TPngPicture copy;
    copy.Assign(&rgb);
    EXPECT_EQ(WrittenRows(Save(copy)), (Bytes{1, 128, 64, 1})) << int(interlace);

    TPngPicture rgba16;
    Load(rgba16, PictureFile(HeaderData(1, 1, 16, 6), {gamma}, {0, 128, 128, 64, 64, 1, 1, 200, 0}));
    rgba16.Interlacing = interlace;
    EXPECT_EQ(WrittenRows(Save(rgba16)), (Bytes{1, 128, 128, 64, 64, 1, 1, 200, 0})) << int(interlace);
  }
}

TEST(PngEncode, TwoBitGreyKeepsItsKeyAsAFourBitPicture) {
  // Levels 0 to 3, level 2 transparent: written as 4 bits, the pixels are 0, 5, 10, 15 and
  // the key follows to 10, before and after the write.
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(4, 1, 2, 0), {Chunk("tRNS", {0, 2})}, {0, 0x1B}));
  const COLORREF key = picture.KeyColor();
  picture.RowFilters = kNone;
  const Bytes saved = Save(picture);
  EXPECT_EQ(ChunkData(saved, "tRNS"), (Bytes{0, 10}));
  EXPECT_EQ(WrittenRows(saved), (Bytes{0, 0x05, 0xAF}));
  EXPECT_EQ(picture.KeyColor(), key);
  TPngPicture again;
  Load(again, saved);
  EXPECT_EQ(again.KeyColor(), key);
  EXPECT_EQ(again.ReadPixel(2, 0), key);
  EXPECT_NE(again.ReadPixel(1, 0), key);
}

TEST(PngEncode, FilterChoicePerRow) {
  const Bytes ramp = {0, 10, 20, 30, 40, 50};
  // A row without repeats whose differences have none either: 0, 1, 3, 6, 10, ...
  Bytes triangular;
  for (int i = 0; i < 8; ++i) triangular.push_back(uint8_t(i * (i + 1) / 2));
  struct Case {
    const char* what;
    std::vector<Bytes> rows;
    TRowFilters filters;
    Bytes types;
  } cases[] = {
      {"the default {Sub}, first row too", {ramp, ramp, ramp}, kSub, {1, 1, 1}},
      {"an empty set", {ramp, ramp}, 0, {0, 0}},
      {"{None}", {ramp, ramp}, kNone, {0, 0}},
      {"a single filter needs no score", {{7}, {7}}, kPaeth, {4, 4}},
      {"nothing scores: None, though not in the set", {triangular}, kUp | kPaeth, {0}},
      // Row 0: Up is the ramp itself (no repeat), Paeth its differences; row 1: both all
      // zeros, and the tie goes to Up, the earlier.
      {"highest score, then the earlier of a tie", {ramp, ramp}, kUp | kPaeth, {4, 2}},
      {"rows of one and two bytes", {{9}, {9}}, 0x1F, {0, 0}},
      {"rows of two bytes", {{9, 9}}, kSub | kUp, {0}},
  };
  for (const Case& c : cases) {
    const Bytes file = SavedGrey(c.rows, c.filters);
    EXPECT_EQ(FilterTypes(file, c.rows[0].size()), c.types) << c.what;
    TPngPicture again;
    Load(again, file);
    for (size_t y = 0; y < c.rows.size(); ++y)
      EXPECT_EQ(Bytes(again.PixelRow(int(y)), again.PixelRow(int(y)) + c.rows[y].size()), c.rows[y]) << c.what;
  }
}

TEST(PngEncode, Adam7PassRows) {
  // A 1 × 1 picture is pass 1 alone: one filter byte and one pixel.
  TPngPicture pixel;
  Load(pixel, RedPixelFile());
  pixel.Interlacing = 1;
  EXPECT_EQ(WrittenRows(Save(pixel)), (Bytes{1, 0xFF, 0, 0}));

  // A 1-bit palette picture 10 pixels wide: pass 7 rows hold all 10 columns in 2 bytes, the
  // last 6 bits 0; pass 6 holds columns 1, 3, 5, 7, 9.
  const SampleFn sample = [](uint32_t x, uint32_t y, int) { return (x + y) % 3 == 0 ? 1u : 0u; };
  TPngPicture bits;
  Load(bits, PictureFile(HeaderData(10, 2, 1, 3), {Chunk("PLTE", PaletteData(2))}, SampleRows(10, 2, 1, 3, sample)));
  bits.Interlacing = 1;
  bits.RowFilters = kNone;
  // Row 0 in passes 1 (columns 0, 8), 2 (column 4), 4 (columns 2, 6) and 6 (columns 1, 3, 5,
  // 7, 9), then row 1 in pass 7.
  EXPECT_EQ(WrittenRows(Save(bits)), (Bytes{0, 0x80, 0, 0x00, 0, 0x40, 0, 0x48, 0, 0x24, 0x80}));
}

TEST(PngEncode, ImageDataGoesOutInChunksOfTheBlockSize) {
  auto idatSizes = [](const Bytes& file) {
    std::vector<size_t> sizes;
    for (const auto& [name, data] : ChunksOf(file))
      if (name == "IDAT") sizes.push_back(data.size());
    return sizes;
  };
  // Noise does not pack: 200 × 200 RGB is about 120 000 compressed bytes.
  const SampleFn sample = [](uint32_t x, uint32_t y, int c) { return Noise(x, y, c, 8); };
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(200, 200, 8, 2), {}, SampleRows(200, 200, 8, 2, sample)));
  for (int32_t block : {65535, 100000}) {
    picture.SetIdatBlockSize(block);
    const std::vector<size_t> sizes = idatSizes(Save(picture));
    ASSERT_GE(sizes.size(), 1u) << block;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], size_t(block)) << block;
    EXPECT_GT(sizes.back(), 0u) << block;
    EXPECT_LE(sizes.back(), size_t(block)) << block;
  }
  picture.SetIdatBlockSize(65535);
  EXPECT_EQ(idatSizes(Save(picture)).size(), 2u);

  // Compressed data of exactly two blocks is two full chunks and no empty one after them. A
  // row of stored deflate blocks grows by one byte per pixel: some width in this range gives
  // exactly 131070 bytes.
  TPngPicture wide;
  Load(wide, PictureFile(HeaderData(1, 1, 8, 0), {}, {0, 0}));
  wide.DeflateLevel = 0;
  bool found = false;
  for (int32_t width = 130990; width < 131070 && !found; ++width) {
    wide.ResizeImage(width, 1);
    const std::vector<size_t> sizes = idatSizes(Save(wide));
    size_t total = 0;
    for (size_t s : sizes) total += s;
    if (total != 2 * 65535) continue;
    found = true;
    EXPECT_EQ(sizes, (std::vector<size_t>{65535, 65535})) << width;
  }
  EXPECT_TRUE(found);
}

TEST(PngEncode, FailuresStopTheWrite) {
  TPngPicture picture;
  Load(picture, RedPixelFile());
  // A level zlib does not know.
  picture.DeflateLevel = 42;
  TMemoryStream stream;
  EXPECT_THROW(picture.SaveToStream(stream), EPNGZLIBError);

  // A list whose first chunk is not the header.
  TPngPicture headless;
  headless.ChunkList->Append(new TChunkIDAT(&headless));
  EXPECT_THROW(headless.SaveToStream(stream), EInvalidCast);
}
