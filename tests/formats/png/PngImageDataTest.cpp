// Image data decoding: the five filters and the Paeth predictor, the row converters' byte
// layouts, Adam7 pass sizes, image data spread over many chunks, and damaged data.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/formats/png/PngTestSupport.h"
#include "tests/formats/raster/RasterTestSupport.h"

using namespace pngtest;

namespace {

Bytes Fixture(const std::string& name) { return raster_test::ReadFile(std::string(CORVATEL_FIXTURES) + "/png/" + name); }

// The same file with its image data cut into chunks of `sizes` bytes in turn (0: an empty
// chunk), and `empty` empty chunks after each.
Bytes Rechunked(const Bytes& file, const std::vector<size_t>& sizes, int empty) {
  Bytes data, out = Signature();
  for (const auto& [name, bytes] : ChunksOf(file))
    if (name == "IDAT") data.insert(data.end(), bytes.begin(), bytes.end());
  bool written = false;
  for (const auto& [name, bytes] : ChunksOf(file)) {
    if (name != "IDAT") {
      out = Join({out, Chunk(name, bytes)});
      continue;
    }
    if (written) continue;
    written = true;
    for (size_t at = 0, k = 0; at < data.size(); ++k) {
      const size_t n = std::min(sizes[k % sizes.size()], data.size() - at);
      out = Join({out, Chunk("IDAT", Bytes(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n)))});
      for (int e = 0; e < empty; ++e) out = Join({out, Chunk("IDAT", {})});
      at += n;
    }
  }
  return out;
}

Bytes DibRow(TPngPicture& picture, int y, size_t bytes) { return Bytes(picture.PixelRow(y), picture.PixelRow(y) + bytes); }

std::vector<Stored> AllPixels(TPngPicture& picture) {
  std::vector<Stored> pixels;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) pixels.push_back(StoredPixel(picture, x, y));
  return pixels;
}

bool SamePixels(const std::vector<Stored>& a, const std::vector<Stored>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Stored& p, const Stored& q) {
           return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
         });
}

}  // namespace

TEST(PngFilters, PaethTiesGoToLeftThenAbove) {
  EXPECT_EQ(PaethPredict(10, 10, 10), 10);  // all equal: left
  EXPECT_EQ(PaethPredict(0, 5, 0), 5);      // above
  EXPECT_EQ(PaethPredict(3, 7, 6), 3);      // pa 1, pb 3, pc 2: left
  EXPECT_EQ(PaethPredict(20, 40, 30), 30);   // pa 10, pb 10, pc 0: upper left
  EXPECT_EQ(PaethPredict(10, 30, 100), 10);  // pa 70, pb 90, pc 160: left
  EXPECT_EQ(PaethPredict(40, 5, 45), 5);      // pa 40, pb 5, pc 45: above
}

TEST(PngFilters, EachFilterTypeReconstructsTheSecondRow) {
  // Two RGB pixels a row (filter step 3). Row 0 is stored with filter None; row 1 holds
  // 1 2 3 4 5 6 under the filter type of the case.
  const Bytes above = {10, 20, 30, 12, 250, 31};
  struct Case {
    uint8_t type;
    Bytes row;  // red, green, blue, red, green, blue
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6}},
      {1, {1, 2, 3, 5, 7, 9}},
      {2, {11, 22, 33, 16, 255, 37}},
      // Left is 0 for the first pixel; 12 + 250 is halved without wrapping.
      {3, {6, 12, 18, 13, 136, 30}},
      {4, {11, 22, 33, 16, 255, 39}},
      {7, {1, 2, 3, 4, 5, 6}},  // unknown types: as stored
  };
  for (const Case& c : cases) {
    const Bytes raw = Join({{0}, above, {c.type}, {1, 2, 3, 4, 5, 6}});
    TPngPicture picture;
    Load(picture, PictureFile(HeaderData(2, 2, 8, 2), {}, raw));
    const Bytes& r = c.row;
    EXPECT_EQ(DibRow(picture, 0, 6), (Bytes{above[2], above[1], above[0], above[5], above[4], above[3]}));
    EXPECT_EQ(DibRow(picture, 1, 6), (Bytes{r[2], r[1], r[0], r[5], r[4], r[3]})) << "filter " << int(c.type);
  }
}

TEST(PngRowConversion, ByteLayoutsInThePixelStore) {
  const Bytes palette4 = Chunk("PLTE", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
  struct Case {
    const char* what;
    Bytes header;
    Bytes raw;
    Bytes dib, low, alpha;  // leading bytes of row 0 of each plane
  } cases[] = {
      {"2-bit grey 0 1 2 3: levels 5p", HeaderData(4, 1, 2, 0), {0, 0x1B}, {0x05, 0xAF}, {}, {}},
      {"2-bit grey interlaced", HeaderData(4, 1, 2, 0, 0, 0, 1), {0, 0x00, 0, 0x80, 0, 0x70}, {0x05, 0xAF}, {}, {}},
      {"2-bit indices 3 2 1 0", HeaderData(4, 1, 2, 3), {0, 0xE4}, {0x32, 0x10}, {}, {}},
      {"truecolour (10, 20, 30)", HeaderData(1, 1, 8, 2), {0, 10, 20, 30}, {30, 20, 10}, {}, {}},
      {"16-bit truecolour", HeaderData(1, 1, 16, 2), {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x9A, 0x56, 0x12},
       {0xBC, 0x78, 0x34}, {}},
      {"16-bit truecolour interlaced", HeaderData(1, 1, 16, 2, 0, 0, 1), {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
       {0x9A, 0x56, 0x12}, {0xBC, 0x78, 0x34}, {}},
      {"16-bit grey with alpha", HeaderData(1, 1, 16, 4), {0, 0x01, 0x02, 0x03, 0x04}, {0x01}, {0x02}, {0x03}},
      {"16-bit grey", HeaderData(2, 1, 16, 0), {0, 0xAB, 0xCD, 0x01, 0x02}, {0xAB, 0x01}, {0xCD, 0x02}, {}},
      {"8-bit grey with alpha", HeaderData(2, 1, 8, 4), {0, 9, 200, 10, 100}, {9, 10}, {}, {200, 100}},
      {"16-bit truecolour with alpha", HeaderData(1, 1, 16, 6), {0, 1, 2, 3, 4, 5, 6, 7, 8}, {5, 3, 1}, {6, 4, 2}, {7}},
      // Pass 1 holds column 0, pass 2 column 4, pass 4 column 2, pass 6 columns 1 and 3.
      {"interlaced RGBA: pass 2 lands in column 4", HeaderData(5, 1, 8, 6, 0, 0, 1),
       Join({{0, 1, 2, 3, 4}, {0, 41, 42, 43, 44}, {0, 21, 22, 23, 24}, {0, 11, 12, 13, 14, 31, 32, 33, 34}}),
       {3, 2, 1, 13, 12, 11, 23, 22, 21, 33, 32, 31, 43, 42, 41}, {}, {4, 14, 24, 34, 44}},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    Load(picture, c.header[9] == 3 ? PictureFile(c.header, {palette4}, c.raw) : PictureFile(c.header, {}, c.raw));
    EXPECT_EQ(DibRow(picture, 0, c.dib.size()), c.dib) << c.what;
    if (!c.low.empty()) {
      EXPECT_EQ(Bytes(picture.LowByteRow(0), picture.LowByteRow(0) + c.low.size()), c.low) << c.what;
    }
    if (!c.alpha.empty()) {
      EXPECT_EQ(Bytes(picture.AlphaRow(0), picture.AlphaRow(0) + c.alpha.size()), c.alpha) << c.what;
    }
  }
  // The 2-bit grey levels show black, dark grey, light grey and white.
  TPngPicture grey;
  Load(grey, PictureFile(HeaderData(4, 1, 2, 0), {}, {0, 0x1B}));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(StoredPixel(grey, x, 0).r, 85 * x);
}

TEST(PngRowConversion, InterlacedOneBitRowsKeepTheirPadding) {
  // A 9-pixel row of 1 bit fills a byte and one bit of the next; the rest of the 4-byte
  // stride stays zero, whatever the pass rows carried.
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(9, 9, 1, 0, 0, 0, 1), {}, RawRows(9, 9, 1, 0, true, 0xFF)));
  for (int y = 0; y < 9; ++y) EXPECT_EQ(DibRow(picture, y, 4), (Bytes{0xFF, 0x80, 0, 0})) << "row " << y;
}

TEST(PngAdam7, PassSizesAreSigned) {
  struct Case {
    int32_t width;
    int pass;
    int32_t columns;
  } cases[] = {{1, 1, 1}, {1, 2, 0}, {4, 2, 0}, {5, 2, 1}, {9, 1, 2}, {1, 7, 1}, {1, 6, 0}, {2, 6, 1}, {8, 3, 2}};
  for (const Case& c : cases) EXPECT_EQ(Adam7PassColumns(c.width, c.pass), c.columns) << c.width << " pass " << c.pass;
}

TEST(PngImageData, ManyAndEmptyChunksDecodeLikeOne) {
  for (const char* name : {"rgb8-paeth-8x6.png", "rgb8-adam7-9x9.png", "rgba16-paeth-4x3.png", "rgb8-idat-64x64.png"}) {
    const Bytes file = Fixture(name);
    TPngPicture original;
    Load(original, file);
    const std::vector<Stored> expected = AllPixels(original);
    struct Split {
      std::vector<size_t> sizes;
      int empty;
    } splits[] = {{{1}, 0}, {{3, 0, 7}, 1}, {{5000}, 300}, {{70000}, 0}};
    for (const Split& s : splits) {
      TPngPicture picture;
      Outcome outcome = TryLoad(picture, Rechunked(file, s.sizes, s.empty));
      ASSERT_EQ(outcome.type, nullptr) << name << ": " << outcome.message;
      EXPECT_TRUE(SamePixels(AllPixels(picture), expected)) << name << " in pieces of " << s.sizes[0];
      // One image-data chunk is kept, whatever the file had.
      EXPECT_EQ(picture.ChunkList->SlotCount(), original.ChunkList->SlotCount()) << name;
    }
  }
}

TEST(PngImageData, DataAfterTheLastRowCountsOnlyInTheCrc) {
  // One chunk of more than 65535 bytes: stored deflate blocks, then bytes after the zlib
  // stream that decoding never needs but the CRC covers.
  Bytes raw;
  for (int y = 0; y < 120; ++y) {
    raw.push_back(uint8_t(y % 5));
    for (int i = 0; i < 600; ++i) raw.push_back(uint8_t(i * 7 + y * 13));
  }
  const Bytes header = HeaderData(200, 120, 8, 2);
  const Bytes data = Join({Deflate(raw, 0), Bytes(70000, 0x5A)});
  ASSERT_GT(data.size(), 65535u * 2);
  TPngPicture picture;
  Outcome outcome = TryLoad(picture, Join({Signature(), Chunk("IHDR", header), Chunk("IDAT", data), Chunk("IEND", {})}));
  ASSERT_EQ(outcome.type, nullptr) << outcome.message;
  TPngPicture reference;
  Load(reference, PictureFile(header, {}, raw));
  EXPECT_TRUE(SamePixels(AllPixels(picture), AllPixels(reference)));

  Bytes badCrc = Chunk("IDAT", data);
  badCrc[badCrc.size() - 12] ^= 1;  // a byte after the zlib stream
  EXPECT_EQ(*TryLoad(picture, Join({Signature(), Chunk("IHDR", header), badCrc, Chunk("IEND", {})})).type,
            typeid(EPngInvalidCRC));
}

TEST(PngImageData, DamagedDataFailsWithItsOwnError) {
  const Bytes header = HeaderData(4, 2, 8, 2);
  const Bytes raw = RawRows(4, 2, 8, 2, false, 0x42);
  const Bytes zlib = Deflate(raw);
  const Bytes first(zlib.begin(), zlib.begin() + 6), rest(zlib.begin() + 6, zlib.end());
  const Bytes sig = Signature(), ihdr = Chunk("IHDR", header), iend = Chunk("IEND", {});
  const Bytes whole = Chunk("IDAT", zlib);
  Bytes corrupted = Chunk("IDAT", first);
  corrupted[10] ^= 0x10;  // a data byte; the CRC no longer matches
  const std::string zlibText = "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
  struct Case {
    const char* what;
    Bytes file;
    const std::type_info& error;
    std::string message;
  } cases[] = {
      {"file cut inside the image data", Join({sig, ihdr, Bytes(whole.begin(), whole.end() - 9)}),
       typeid(EPngInvalidCRC), ""},
      {"bad CRC of a middle chunk", Join({sig, ihdr, Chunk("IDAT", first, false), Chunk("IDAT", rest), iend}),
       typeid(EPngInvalidCRC), ""},
      {"damaged byte in a middle chunk", Join({sig, ihdr, corrupted, Chunk("IDAT", rest), iend}), typeid(EPngInvalidCRC),
       ""},
      {"bad CRC of the last chunk", Join({sig, ihdr, Chunk("IDAT", first), Chunk("IDAT", rest, false), iend}),
       typeid(EPngInvalidCRC), ""},
      {"deflate block of type 3", Join({sig, ihdr, Chunk("IDAT", {0x78, 0x9C, 0x07, 0, 0, 0}), iend}),
       typeid(EPNGZLIBError), zlibText + "data error (-3)"},
      {"zlib garbage", Join({sig, ihdr, Chunk("IDAT", {0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46}), iend}), typeid(EPNGZLIBError),
       ""},
      {"zlib stream of one row of two", Join({sig, ihdr, Chunk("IDAT", Deflate(Bytes(raw.begin(), raw.begin() + 13))), iend}),
       typeid(EPNGZLIBError), zlibText + "stream end (1)"},
      {"preset dictionary", Join({sig, ihdr, Chunk("IDAT", {0x78, 0x20, 1, 2, 3, 4, 0x63, 0}), iend}),
       typeid(EPNGZLIBError), zlibText + "need dictionary (2)"},
      {"text between the image data chunks",
       Join({sig, ihdr, Chunk("IDAT", first), Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", rest), iend}),
       typeid(EPNGMissingMultipleIDAT),
       "This \"Portable Network Graphics\" image is invalid because it has missing image parts."},
      {"empty first chunk, then the end", Join({sig, ihdr, Chunk("IDAT", {}), iend}), typeid(EPNGMissingMultipleIDAT), ""},
      {"run of empty chunks, then the file ends",
       Join({sig, ihdr, Chunk("IDAT", first), Chunk("IDAT", {}), Chunk("IDAT", {}), Chunk("IDAT", {})}),
       typeid(EPngUnexpectedEnd), ""},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    ExpectError(TryLoad(picture, c.file), c.error, c.message, c.what);
  }
  // The same pieces, whole, load.
  TPngPicture picture;
  Outcome outcome = TryLoad(picture, Join({sig, ihdr, Chunk("IDAT", first), Chunk("IDAT", {}), Chunk("IDAT", rest), iend}));
  EXPECT_EQ(outcome.type, nullptr) << outcome.message;
}
