// Reading TIFF pictures: the header and directory with their tag queries, every layout
// written by Debian's tools, and damaged or hostile files.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"
#include "tests/support/PictureBudget.h"

namespace {

using namespace raster_test;

enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SBYTE = 6, UNDEFINED = 7, SSHORT = 8, SLONG = 9 };
enum : uint16_t {
  ImageWidth = 256, ImageLength = 257, BitsPerSample = 258, Compression = 259, Photometric = 262,
  StripOffsets = 273, SamplesPerPixel = 277, RowsPerStrip = 278, StripByteCounts = 279,
  Predictor = 317, ColorMap = 320, ExtraSamples = 338,
};

// A TIFF file built in the test: the 8-byte header, the data at offset 8, the directory,
// then the values that do not fit in their entries. Entries are sorted by tag (equal tags
// keep the order they were added in) unless the test asks for them as added.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool motorola = false) : motorola_(motorola) {}

  // Appends bytes after the header; returns their file offset.
  uint32_t Data(const Bytes& bytes) {
    const uint32_t offset = uint32_t(8 + data_.size());
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return offset;
  }
  // An entry holding `values` of its type: in the entry when they fit in four bytes, else
  // after the directory.
  TiffBuilder& Tag(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    entries_.push_back({tag, type, uint32_t(values.size()), 0, std::move(values), false});
    return *this;
  }
  // An entry with its Count and Value fields as given.
  TiffBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    entries_.push_back({tag, type, count, value, {}, true});
    return *this;
  }
  TiffBuilder& Unsorted() {
    sorted_ = false;
    return *this;
  }
  TiffBuilder& Version(uint16_t version) {
    version_ = version;
    return *this;
  }

  Bytes Build() const {
    std::vector<Entry> entries = entries_;
    if (sorted_) std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
    Bytes out;
    out.push_back(motorola_ ? 'M' : 'I');
    out.push_back(motorola_ ? 'M' : 'I');
    Put(out, version_, 2);
    const uint32_t ifd = uint32_t(8 + data_.size());
    Put(out, ifd, 4);
    out.insert(out.end(), data_.begin(), data_.end());
    Bytes blobs;
    const uint32_t blobStart = ifd + 2 + 12 * uint32_t(entries.size()) + 4;
    Put(out, uint32_t(entries.size()), 2);
    for (const Entry& e : entries) {
      Put(out, e.tag, 2);
      Put(out, e.type, 2);
      Put(out, e.count, 4);
      if (e.raw) {
        Put(out, e.value, 4);
        continue;
      }
      const size_t size = e.type == SHORT || e.type == SSHORT ? 2 : e.type == LONG || e.type == SLONG ? 4 : 1;
      Bytes values;
      for (uint32_t v : e.values) Put(values, v, size);
      if (values.size() <= 4) {
        values.resize(4, 0);
        out.insert(out.end(), values.begin(), values.end());
      } else {
        Put(out, blobStart + uint32_t(blobs.size()), 4);
        blobs.insert(blobs.end(), values.begin(), values.end());
      }
    }
    Put(out, 0, 4);
    out.insert(out.end(), blobs.begin(), blobs.end());
    return out;
  }

 private:
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
    std::vector<uint32_t> values;
    bool raw;
  };
  void Put(Bytes& out, uint32_t v, size_t size) const {
    for (size_t i = 0; i < size; ++i) out.push_back(uint8_t(v >> (8 * (motorola_ ? size - 1 - i : i))));
  }

  bool motorola_;
  bool sorted_ = true;
  uint16_t version_ = 42;
  Bytes data_;
  std::vector<Entry> entries_;
};

// An 8-bit BlackIsZero picture of one strip, its data at offset 8; without `strip` the
// strip's tags are left to the test.
TiffBuilder Grey(uint32_t width, uint32_t height, const Bytes& data, uint32_t compression = 1, bool strip = true) {
  TiffBuilder b;
  const uint32_t offset = b.Data(data);
  b.Tag(ImageWidth, LONG, {width}).Tag(ImageLength, LONG, {height}).Tag(BitsPerSample, SHORT, {8});
  b.Tag(Compression, SHORT, {compression}).Tag(Photometric, SHORT, {1});
  if (strip) b.Tag(StripOffsets, LONG, {offset}).Tag(StripByteCounts, LONG, {uint32_t(data.size())});
  return b;
}

std::unique_ptr<TTIFFGraphic> Load(const Bytes& file, int64_t start = 0) {
  auto graphic = std::make_unique<TTIFFGraphic>();
  TBytesStream stream(file.data(), int64_t(file.size()));
  stream.SetPosition(start);
  graphic->LoadFromStream(stream);
  return graphic;
}

std::unique_ptr<TTIFFGraphic> LoadFixture(const std::string& name) { return Load(ReadFile(Fixture("tiff/" + name))); }

// The message of what a load raised, or "" when it loaded.
std::string LoadError(const Bytes& file) {
  try {
    Load(file);
  } catch (const EInvalidGraphic& e) {
    return "EInvalidGraphic: " + e.Message();  // the viewer would swallow it
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

std::unique_ptr<TTIFFGraphic> ReadDirectory(const Bytes& file) {
  auto graphic = std::make_unique<TTIFFGraphic>();
  TBytesStream stream(file.data(), int64_t(file.size()));
  graphic->ReadHeaderAndDirectory(stream);
  return graphic;
}

Bytes Row(TBitmap& bitmap, int y, size_t bytes) {
  const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  return Bytes(row, row + bytes);
}

// --- Header and directory -----------------------------------------------------------------

TEST(TiffDirectory, ByteOrderAndVersion) {
  // Only "MM" selects Motorola order; any other two bytes read as Intel.
  Bytes file = TiffBuilder().Tag(ImageWidth, SHORT, {300}).Build();
  for (const char* order : {"II", "XY"}) {
    file[0] = uint8_t(order[0]);
    file[1] = uint8_t(order[1]);
    auto g = ReadDirectory(file);
    EXPECT_EQ(g->Header().Version, 42) << order;
    EXPECT_EQ(g->ReadTagValue(ImageWidth, 0), 300u) << order;
  }
  auto motorola = ReadDirectory(TiffBuilder(true).Tag(ImageWidth, SHORT, {300}).Build());
  EXPECT_EQ(motorola->Header().ByteOrder, 0x4D4D);
  EXPECT_EQ(motorola->Header().FirstIFD, 8u);
  EXPECT_EQ(motorola->ReadTagValue(ImageWidth, 0), 300u);

  for (bool m : {false, true}) {
    const Bytes wrong = TiffBuilder(m).Version(43).Build();
    EXPECT_EQ(LoadError(wrong), STIFFInvalidFile) << m;
  }
  // 42 read in the other byte order is 10752.
  Bytes swapped = TiffBuilder().Build();
  swapped[0] = swapped[1] = 'M';
  EXPECT_EQ(LoadError(swapped), STIFFInvalidFile);
}

TEST(TiffDirectory, StreamsTooShortForTheDirectoryFailToRead) {
  const Bytes file = TiffBuilder().Tag(ImageWidth, SHORT, {3}).Tag(ImageLength, SHORT, {3}).Build();
  Bytes pastEnd = file;
  pastEnd[4] = 200;  // the directory's offset lies past the end
  // Cut in the header, in the entry count, in the entries; a directory past the end.
  for (const Bytes& cut : {Bytes(file.begin(), file.begin() + 7), Bytes(file.begin(), file.begin() + 9),
                           Bytes(file.begin(), file.end() - 8), pastEnd})
    EXPECT_EQ(LoadError(cut), SReadError) << cut.size() << " bytes";
  // An entry count of 65535 that the stream does not hold.
  Bytes huge = TiffBuilder().Build();
  huge[8] = huge[9] = 0xFF;
  EXPECT_EQ(LoadError(huge), SReadError);
}

TEST(TiffDirectory, LookupFindsTheFirstOfEqualTagsAndCanMissInAnUnsortedDirectory) {
  auto none = ReadDirectory(TiffBuilder().Build());
  EXPECT_TRUE(none->Directory().empty());
  size_t index = 99;
  EXPECT_FALSE(none->LookupTag(ImageWidth, index));
  EXPECT_EQ(none->ReadTagValue(ImageWidth, 7), 7u);

  // The first of the equal entries, wherever the search meets them.
  auto twice = ReadDirectory(
      TiffBuilder().Tag(ImageWidth, SHORT, {1}).Tag(ImageWidth, SHORT, {2}).Tag(300, SHORT, {3}).Tag(301, SHORT, {4}).Build());
  EXPECT_TRUE(twice->LookupTag(ImageWidth, index));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(twice->ReadTagValue(ImageWidth, 0), 1u);
  auto thrice = ReadDirectory(
      TiffBuilder().Tag(200, SHORT, {0}).Tag(ImageWidth, SHORT, {1}).Tag(ImageWidth, SHORT, {2}).Tag(ImageWidth, SHORT, {3}).Build());
  EXPECT_EQ(thrice->ReadTagValue(ImageWidth, 0), 1u);

  // A binary search over entries out of order passes by the one sought.
  auto unsorted = ReadDirectory(
      TiffBuilder().Tag(400, SHORT, {1}).Tag(ImageWidth, SHORT, {2}).Tag(500, SHORT, {3}).Unsorted().Build());
  EXPECT_FALSE(unsorted->LookupTag(ImageWidth, index));
  EXPECT_EQ(unsorted->ReadTagValue(ImageWidth, 9), 9u);
}

TEST(TiffDirectory, SingleValuesAndCountsByType) {
  struct Case {
    const char* what;
    uint16_t type;
    uint32_t intelValue;  // the Value field's four bytes, first byte lowest
    uint32_t intel, motorola;  // what ReadTagValue(tag, 77) answers in each order
  } cases[] = {
      {"BYTE", BYTE, 0xC8, 0xC8, 0},  // a Motorola BYTE becomes 0 in the conversion
      {"ASCII", ASCII, 'A', 77, 77},
      {"SHORT", SHORT, 0xBEEF, 0xBEEF, 0xBEEF},
      {"LONG", LONG, 0x12345678, 0x12345678, 0x12345678},
      {"RATIONAL", RATIONAL, 40, 77, 77},
      {"SBYTE", SBYTE, 0xFF, 77, 77},
      {"UNDEFINED", UNDEFINED, 5, 77, 77},
      {"SSHORT, not sign-extended", SSHORT, 0xFFFE, 0xFFFE, 0xFFFE},
      {"SLONG", SLONG, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {"type 12", 12, 5, 77, 77},
  };
  for (const Case& c : cases)
    for (bool m : {false, true}) {
      // Raw writes its Value in the file's order: a Motorola value is left-justified by hand.
      const int size = c.type == SHORT || c.type == SSHORT ? 2 : c.type == LONG || c.type == SLONG ? 4 : 1;
      const uint32_t value = m && size < 4 ? c.intelValue << (8 * (4 - size)) : c.intelValue;
      auto g = ReadDirectory(TiffBuilder(m).Raw(300, c.type, 1, value).Build());
      EXPECT_EQ(g->ReadTagValue(300, 77), m ? c.motorola : c.intel) << c.what << (m ? " MM" : " II");
    }

  for (bool m : {false, true}) {
    auto g = ReadDirectory(TiffBuilder(m)
                               .Tag(300, SHORT, {1})
                               .Raw(301, BYTE, 300, 0)
                               .Raw(302, SSHORT, 70000, 0)
                               .Raw(303, LONG, 70000, 0)
                               .Raw(304, RATIONAL, 1, 0)
                               .Tag(305, SHORT, {5, 6})
                               .Build());
    EXPECT_EQ(g->ReadTagValueCount(300, 9), 1u);
    EXPECT_EQ(g->ReadTagValueCount(301, 9), 300u & 0xFF);
    EXPECT_EQ(g->ReadTagValueCount(302, 9), 70000u & 0xFFFF);
    EXPECT_EQ(g->ReadTagValueCount(303, 9), 70000u);
    EXPECT_EQ(g->ReadTagValueCount(304, 9), 9u);
    EXPECT_EQ(g->ReadTagValueCount(306, 9), 9u);
    // With a Count other than 1 the Value field answers: here both SHORTs, first lowest.
    EXPECT_EQ(g->ReadTagValue(305, 0), 5u | (6u << 16));
  }
}

TEST(TiffDirectory, ValueArrays) {
  for (bool m : {false, true}) {
    const Bytes file = TiffBuilder(m)
                           .Tag(300, BYTE, {1, 2, 3})
                           .Tag(301, SHORT, {7, 0xFFFF})
                           .Tag(302, SHORT, {10, 20, 30})
                           .Tag(303, LONG, {0x10000, 5})
                           .Tag(304, BYTE, {9, 8, 7, 6, 5})
                           .Tag(305, SSHORT, {40})
                           .Raw(306, RATIONAL, 4, 8)
                           .Build();
    auto g = ReadDirectory(file);
    TBytesStream stream(file.data(), int64_t(file.size()));
    const char* order = m ? "MM" : "II";
    EXPECT_EQ(g->ReadTagValues(stream, 300), (std::vector<uint32_t>{1, 2, 3})) << order;
    EXPECT_EQ(g->ReadTagValues(stream, 301), (std::vector<uint32_t>{7, 0xFFFF})) << order;
    EXPECT_EQ(g->ReadTagValues(stream, 302), (std::vector<uint32_t>{10, 20, 30})) << order;
    EXPECT_EQ(g->ReadTagValues(stream, 303), (std::vector<uint32_t>{0x10000, 5})) << order;
    // BYTE values at an offset are read there in both orders.
    EXPECT_EQ(g->ReadTagValues(stream, 304), (std::vector<uint32_t>{9, 8, 7, 6, 5})) << order;
    EXPECT_EQ(g->ReadTagValues(stream, 305), (std::vector<uint32_t>{40})) << order;
    // Types without an item size read nothing: their values are 0s, held as one.
    EXPECT_EQ(g->ReadTagValues(stream, 306), (std::vector<uint32_t>{0})) << order;
    EXPECT_TRUE(g->ReadTagValues(stream, 307).empty()) << order;
  }

  // Values running past the stream's end read as 0: the values there, then one 0 for all
  // that are missing, however many the Count claims.
  const Bytes file = TiffBuilder().Raw(300, SHORT, 0xFFFFFFFF, 4).Raw(301, LONG, 3, 0x7FFFFFF0).Build();
  auto g = ReadDirectory(file);
  TBytesStream stream(file.data(), int64_t(file.size()));
  const std::vector<uint32_t> values = g->ReadTagValues(stream, 300);
  ASSERT_EQ(values.size(), (file.size() - 4 + 1) / 2 + 1);
  EXPECT_EQ(values[0], uint32_t(file[4] | (file[5] << 8)));
  EXPECT_EQ(values.back(), 0u);
  EXPECT_EQ(g->ReadTagValues(stream, 301), (std::vector<uint32_t>{0}));
}

// --- Pictures written by Debian's tools ------------------------------------------------------

struct ToolFile {
  const char* file;
  const char* reference;
  TPixelFormat format;
  int tolerance;
  bool alpha;
};
const ToolFile kToolFiles[] = {
    {"rgb8-none-ii.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-pil-none-ii.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-none-strips-mm.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-lzw-strips-mm.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-lzw2-strips-ii.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-lzw2-mm.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-packbits-strips-ii.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb8-packbits-mm.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb16-none-mm.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgb16-lzw2-strips-ii.tif", "rgb.ppm", pf24bit, 0, false},
    {"rgba8-lzw2-strips-ii.tif", "rgba.pam", pf32bit, 0, true},  // four samples, no ExtraSamples
    {"rgba8x-packbits-mm.tif", "rgba.pam", pf32bit, 0, true},
    {"rgba16x-lzw2-strips-mm.tif", "rgba.pam", pf32bit, 0, true},
    {"grey8-lzw2-strips-ii.tif", "grey.pgm", pf8bit, 0, false},
    {"grey8w-packbits-mm.tif", "grey.pgm", pf8bit, 0, false},
    {"grey16-none-ii.tif", "grey.pgm", pf8bit, 0, false},
    {"grey16-lzw2-strips-mm.tif", "grey.pgm", pf8bit, 0, false},
    {"grey4-none-strips-ii.tif", "grey4-shown.pgm", pf4bit, 0, false},
    {"grey4w-lzw-mm.tif", "grey4-shown.pgm", pf4bit, 0, false},
    {"greyalpha8-lzw2-strips-ii.tif", "grey.pgm", pf8bit, 0, false},
    {"greyalpha8-none-mm.tif", "grey.pgm", pf8bit, 0, false},
    {"greyalpha16-packbits-strips-mm.tif", "grey.pgm", pf8bit, 0, false},
    {"bilevelw-none-mm.tif", "bilevel.pgm", pf1bit, 0, false},
    {"bilevelb-packbits-strips-ii.tif", "bilevel.pgm", pf1bit, 0, false},
    {"bilevelw-lzw-strips-ii.tif", "bilevel.pgm", pf1bit, 0, false},
    {"palette8-lzw-strips-ii.tif", "pal8.ppm", pf8bit, 0, false},
    {"palette8-packbits-mm.tif", "pal8.ppm", pf8bit, 0, false},
    {"palette4-none-strips-mm.tif", "pal4.ppm", pf4bit, 0, false},
    {"palette1-lzw-ii.tif", "pal1.ppm", pf1bit, 0, false},
    {"cmyk8-lzw2-strips-ii.tif", "cmyk-shown.ppm", pf24bit, 0, false},
    {"cmyk8-none-mm.tif", "cmyk-shown.ppm", pf24bit, 0, false},
    // 16-bit ink sums are cut to 8 bits, ImageMagick rounds them.
    {"cmyk16-lzw-strips-mm.tif", "cmyk16-shown.ppm", pf24bit, 1, false},
    {"cmyka8-packbits-ii.tif", "cmyka-shown.ppm", pf24bit, 0, false},
    {"ycbcr8-none-ii.tif", "ycbcr-shown.ppm", pf24bit, 0, false},
    {"ycbcr8-lzw-strips-mm.tif", "ycbcr-shown.ppm", pf24bit, 0, false},
    {"multipage-ii.tif", "rgb.ppm", pf24bit, 0, false},  // the first page only
};

TEST(TiffRead, FilesWrittenByDebianTools) {
  for (const ToolFile& f : kToolFiles) {
    auto graphic = LoadFixture(f.file);
    EXPECT_EQ(graphic->PixelFormat(), f.format) << f.file;
    ExpectPixels(*graphic, ReadNetpbm(Fixture(std::string("tiff/") + f.reference)), f.tolerance, f.alpha, f.file);
  }
}

TEST(TiffRead, LabSamplesReachTheConverterAsStored) {
  const Reference samples = ReadNetpbm(Fixture("tiff/lab-samples.ppm"));
  for (const char* file : {"lab8-lzw2-strips-ii.tif", "lab8-none-mm.tif"}) {
    auto graphic = LoadFixture(file);
    EXPECT_EQ(graphic->PixelFormat(), pf24bit) << file;
    Reference shown = samples;
    for (Rgba& p : shown.pixels) {
      const uint8_t lab[3] = {p.r, p.g, p.b};
      uint8_t bgr[3] = {};
      CIELabToBGR(lab, bgr, 8, 3);
      p = {bgr[2], bgr[1], bgr[0], 255};
    }
    ExpectPixels(*graphic, shown, 0, false, file);
  }
}

TEST(TiffRead, GreyPalettes) {
  // 4-bit greys step by 16; WhiteIsZero reverses every ramp.
  struct Case {
    const char* file;
    std::vector<std::pair<int, int>> entries;  // index, grey
  } cases[] = {
      {"grey4-none-strips-ii.tif", {{0, 0}, {1, 16}, {15, 240}}},
      {"grey4w-lzw-mm.tif", {{0, 240}, {14, 16}, {15, 0}}},
      {"grey8w-packbits-mm.tif", {{0, 255}, {255, 0}}},
      {"bilevelw-none-mm.tif", {{0, 255}, {1, 0}}},
      {"bilevelb-packbits-strips-ii.tif", {{0, 0}, {1, 255}}},
  };
  for (const Case& c : cases) {
    auto graphic = LoadFixture(c.file);
    for (auto [index, grey] : c.entries) {
      const PALETTEENTRY e = PaletteEntry(*graphic, index);
      EXPECT_TRUE(e.peRed == grey && e.peGreen == grey && e.peBlue == grey) << c.file << " entry " << index;
    }
  }
}

TEST(TiffRead, APictureInTheMiddleOfAStream) {
  for (const char* name : {"rgb8-lzw2-strips-ii.tif", "rgb8-none-strips-mm.tif"}) {
    Bytes file(37, 0xA5);
    const Bytes tiff = ReadFile(Fixture(std::string("tiff/") + name));
    file.insert(file.end(), tiff.begin(), tiff.end());
    ExpectPixels(*Load(file, 37), ReadNetpbm(Fixture("tiff/rgb.ppm")), 0, false, name);
  }
}

// Every cut either fails with the reader's own errors (never the invalid-graphic one,
// which the viewer would swallow) or loads a picture of the whole file's size.
TEST(TiffRead, EveryTruncationFailsWithTheReadersErrorOrLoadsWhole) {
  const std::vector<std::string> allowed = {SReadError, STIFFInvalidFile, "TIF LZW: invalid opcode."};
  for (const char* name : {"rgb8-pil-none-ii.tif", "rgb8-lzw2-strips-ii.tif", "palette8-packbits-mm.tif",
                           "grey16-lzw2-strips-mm.tif"}) {
    const Bytes file = ReadFile(Fixture(std::string("tiff/") + name));
    int loaded = 0;
    for (size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
      try {
        const auto cut = Load(Bytes(file.begin(), file.begin() + size));
        EXPECT_EQ(cut->Width(), 13);
        EXPECT_EQ(cut->Height(), 21);
        ++loaded;
      } catch (const EInvalidGraphic& e) {
        ADD_FAILURE() << e.Message();
      } catch (const Exception& e) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), e.Message()), allowed.end()) << e.Message();
      }
    }
    // The directory comes first in the file written by PIL: cuts in the pixels load.
    if (std::string(name).find("pil") != std::string::npos) {
      EXPECT_GT(loaded, 100) << name;
    }
  }
}

// --- Layouts and limits, in files built here --------------------------------------------

TEST(TiffRead, TagsAndStripsAsTheLoaderTakesThem) {
  // With one strip RowsPerStrip is ignored: the strip holds every row.
  auto one = Load(Grey(2, 3, {1, 2, 3, 4, 5, 6}).Tag(RowsPerStrip, SHORT, {1}).Build());
  EXPECT_EQ(Row(*one, 2, 2), (Bytes{5, 6}));

  // Without StripOffsets the one strip starts at the picture's first byte.
  TiffBuilder noOffsets;
  noOffsets.Tag(ImageWidth, SHORT, {8}).Tag(ImageLength, SHORT, {1}).Tag(BitsPerSample, SHORT, {8});
  noOffsets.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {1});
  const Bytes header = noOffsets.Build();
  EXPECT_EQ(Row(*Load(header), 0, 8), Bytes(header.begin(), header.begin() + 8));

  // Strip tables of SHORT values, at an offset (three strips) and in the entry (two), and
  // rows per strip that run out: the last value serves the strips after it.
  for (bool m : {false, true}) {
    TiffBuilder three(m);
    const uint32_t a = three.Data({10, 11}), b = three.Data({20, 21, 22, 23}), c = three.Data({30, 31});
    three.Tag(ImageWidth, SHORT, {2}).Tag(ImageLength, SHORT, {4}).Tag(BitsPerSample, SHORT, {8});
    three.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {1}).Tag(StripOffsets, SHORT, {a, b, c});
    three.Tag(RowsPerStrip, LONG, {1, 2}).Tag(StripByteCounts, SHORT, {2, 4, 2});
    auto g3 = Load(three.Build());
    for (int y = 0; y < 4; ++y)
      EXPECT_EQ(Row(*g3, y, 2), (Bytes{uint8_t(y == 0 ? 10 : y < 3 ? 20 + 2 * (y - 1) : 30),
                                       uint8_t(y == 0 ? 11 : y < 3 ? 21 + 2 * (y - 1) : 31)}))
          << y << (m ? " MM" : " II");

    TiffBuilder two(m);
    const uint32_t p = two.Data({1, 2}), q = two.Data({3, 4});
    two.Tag(ImageWidth, SHORT, {2}).Tag(ImageLength, SHORT, {2}).Tag(BitsPerSample, SHORT, {8});
    two.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {1}).Tag(StripOffsets, SHORT, {q, p});
    two.Tag(RowsPerStrip, SHORT, {1}).Tag(StripByteCounts, SHORT, {2, 2});
    auto g2 = Load(two.Build());
    EXPECT_EQ(Row(*g2, 0, 2), (Bytes{3, 4})) << m;
    EXPECT_EQ(Row(*g2, 1, 2), (Bytes{1, 2})) << m;
  }

  // A StripOffsets count of 0 reads no strip: the picture keeps its size.
  TiffBuilder noStrips;
  noStrips.Tag(ImageWidth, SHORT, {3}).Tag(ImageLength, SHORT, {2}).Tag(BitsPerSample, SHORT, {8});
  noStrips.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {1}).Raw(StripOffsets, LONG, 0, 0);
  auto empty = Load(noStrips.Build());
  EXPECT_EQ(empty->Width(), 3);
  EXPECT_EQ(empty->Height(), 2);

  // The predictor on a picture one pixel wide changes nothing.
  EXPECT_EQ(Row(*Load(Grey(1, 2, {200, 100}).Tag(Predictor, SHORT, {2}).Build()), 1, 1), (Bytes{100}));

  EXPECT_EQ(Row(*Load(Grey(3, 1, {1, 2, 3}).Tag(Predictor, SHORT, {2}).Build()), 0, 3), (Bytes{1, 3, 6}));
}

TEST(TiffRead, SamplesBeyondTheLayoutAreSteppedOver) {
  // RGB with two extra samples: the first extra is the alpha, the second is skipped.
  TiffBuilder rgbx;
  const uint32_t offset = rgbx.Data({10, 20, 30, 40, 99, 11, 21, 31, 41, 98});
  rgbx.Tag(ImageWidth, SHORT, {2}).Tag(ImageLength, SHORT, {1}).Tag(BitsPerSample, SHORT, {8, 8, 8, 8, 8});
  rgbx.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {2}).Tag(StripOffsets, LONG, {offset});
  rgbx.Tag(SamplesPerPixel, SHORT, {5}).Tag(StripByteCounts, LONG, {10}).Tag(ExtraSamples, SHORT, {2, 0});
  auto g = Load(rgbx.Build());
  EXPECT_EQ(g->PixelFormat(), pf32bit);
  EXPECT_EQ(Row(*g, 0, 8), (Bytes{30, 20, 10, 40, 31, 21, 11, 41}));

  // Two colour samples, or fewer samples than extra ones: the device's format, the row
  // copied as far as the bitmap row holds it.
  for (uint32_t extra : {0u, 3u}) {
    TiffBuilder odd;
    const uint32_t at = odd.Data({1, 2, 3, 4, 5, 6, 7, 8});
    odd.Tag(ImageWidth, SHORT, {2}).Tag(ImageLength, SHORT, {1}).Tag(BitsPerSample, SHORT, {16});
    odd.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {1}).Tag(StripOffsets, LONG, {at});
    odd.Tag(SamplesPerPixel, SHORT, {2}).Tag(StripByteCounts, LONG, {8});
    if (extra) odd.Raw(ExtraSamples, SHORT, extra, 0);
    auto d = Load(odd.Build());
    EXPECT_EQ(d->PixelFormat(), pfDevice) << extra;
    EXPECT_EQ(Row(*d, 0, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8})) << extra;
  }
}

TEST(TiffRead, PaletteSizes) {
  // A 2-bit palette takes the colour map's four entries (the bitmap keeps its 24 bits).
  TiffBuilder b;
  const uint32_t at = b.Data({0x1B});
  std::vector<uint32_t> map;
  for (int channel = 0; channel < 3; ++channel)
    for (int i = 0; i < 4; ++i) map.push_back(uint32_t((channel * 60 + i * 10) << 8));
  b.Tag(ImageWidth, SHORT, {4}).Tag(ImageLength, SHORT, {1}).Tag(BitsPerSample, SHORT, {2});
  b.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {3}).Tag(StripOffsets, LONG, {at});
  b.Tag(StripByteCounts, LONG, {1}).Tag(ColorMap, SHORT, map);
  auto g = Load(b.Build());
  EXPECT_EQ(g->PixelFormat(), pf24bit);
  PALETTEENTRY entries[256];
  ASSERT_EQ(GetPaletteEntries(g->Palette(), 0, 256, entries), 4u);
  EXPECT_EQ((std::vector<int>{entries[3].peRed, entries[3].peGreen, entries[3].peBlue}),
            (std::vector<int>{30, 90, 150}));

  // A colour map that the stream does not hold fails to read.
  TiffBuilder cut;
  const uint32_t pixel = cut.Data({0});
  cut.Tag(ImageWidth, SHORT, {1}).Tag(ImageLength, SHORT, {1}).Tag(BitsPerSample, SHORT, {8});
  cut.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {3}).Tag(StripOffsets, LONG, {pixel});
  cut.Tag(StripByteCounts, LONG, {1}).Tag(ColorMap, SHORT, {1, 2, 3});
  EXPECT_EQ(LoadError(cut.Build()), SReadError);
}

TEST(TiffRead, StripsThatClaimMoreThanTheFileHolds) {
  // Raw and PackBits strips cut by the end of the file: the rest of the rows are 0.
  for (uint32_t compression : {1u, 32773u}) {
    const Bytes data = compression == 1 ? Bytes{1, 2, 3} : Bytes{0x05, 1, 2, 3};
    auto file = [&](uint32_t at) {
      return Grey(3, 3, {}, compression, false).Tag(StripOffsets, LONG, {at}).Tag(StripByteCounts, LONG, {0xFFFFFFF0}).Build();
    };
    Bytes tiff = file(0);
    tiff = file(uint32_t(tiff.size()));  // the strip is the file's last bytes
    tiff.insert(tiff.end(), data.begin(), data.end());
    auto g = Load(tiff);
    EXPECT_EQ(Row(*g, 0, 3), (Bytes{1, 2, 3})) << compression;
    EXPECT_EQ(Row(*g, 1, 3), (Bytes{0, 0, 0})) << compression;
    EXPECT_EQ(Row(*g, 2, 3), (Bytes{0, 0, 0})) << compression;
  }

  // A strip is decoded only as far as an encoder could need for its rows: here a literal
  // after 100 PackBits no-ops is not reached by the one-byte strip.
  Bytes data(102, 0x80);
  data[100] = 0x00;
  data[101] = 42;
  EXPECT_EQ(Row(*Load(Grey(1, 1, data, 32773).Build()), 0, 1), (Bytes{0}));
  EXPECT_EQ(Row(*Load(Grey(1, 1, Bytes(data.begin() + 90, data.end()), 32773).Build()), 0, 1), (Bytes{42}));
}

TEST(TiffRead, Failures) {
  const Bytes pixels = {1, 2, 3, 4};
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"no Compression tag", [&] {
         TiffBuilder b;
         b.Data(pixels);
         b.Tag(ImageWidth, SHORT, {2}).Tag(ImageLength, SHORT, {2}).Tag(StripOffsets, LONG, {8});
         return b.Build();
       }(), STIFFUnknownCompression},
      {"Compression 7", Grey(2, 2, pixels, 7).Build(), STIFFUnknownCompression},
      {"width 0", Grey(0, 2, pixels).Build(), STIFFInvalidFile},
      {"height 0", Grey(2, 0, pixels).Build(), STIFFInvalidFile},
      {"width of 2^31", Grey(0x80000000u, 1, pixels).Build(), STIFFInvalidFile},
      {"height of 2^32 - 1", Grey(1, 0xFFFFFFFFu, pixels).Build(), STIFFInvalidFile},
      {"a strip count of 2^31", Grey(2, 2, pixels, 1, false).Raw(StripOffsets, LONG, 0x80000000u, 8).Build(),
       STIFFInvalidFile},
      {"strip tables past the end", Grey(2, 2, pixels, 1, false).Raw(StripOffsets, LONG, 1000, 8).Build(), SReadError},
      {"an LZW code past the table", Grey(2, 2, {0x80, 0x4B, 0x00}, 5).Build(),  // 9-bit codes 256, then 300
       "TIF LZW: invalid opcode."},
      {"past the memory budget", Grey(60000, 60000, pixels).Build(), STIFFInvalidFile},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.error) << c.what;

  // Width 0 fails after the pixel format and palette are set.
  auto graphic = std::make_unique<TTIFFGraphic>();
  const Bytes zero = Grey(0, 2, pixels).Build();
  TBytesStream stream(zero.data(), int64_t(zero.size()));
  EXPECT_THROW(graphic->LoadFromStream(stream), Exception);
  EXPECT_EQ(graphic->PixelFormat(), pf8bit);
  EXPECT_NE(graphic->Palette(), HPALETTE(0));
}

TEST(TiffRead, TheBudgetInForceIsTheOneHeld) {
  // 100 × 100 pixels of 24 bits in padded rows are exactly 30,000 bytes.
  TScopedPictureBudget lowered(30000);
  TiffBuilder fits;
  fits.Tag(ImageWidth, SHORT, {100}).Tag(ImageLength, SHORT, {100}).Tag(BitsPerSample, SHORT, {8, 8, 8});
  fits.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {2}).Tag(SamplesPerPixel, SHORT, {3});
  EXPECT_EQ(LoadError(fits.Build()), "");
  TiffBuilder over;
  over.Tag(ImageWidth, SHORT, {100}).Tag(ImageLength, SHORT, {101}).Tag(BitsPerSample, SHORT, {8, 8, 8});
  over.Tag(Compression, SHORT, {1}).Tag(Photometric, SHORT, {2}).Tag(SamplesPerPixel, SHORT, {3});
  EXPECT_EQ(LoadError(over.Build()), STIFFInvalidFile);
}

TEST(TiffRead, SavingWritesNothing) {
  auto graphic = LoadFixture("rgb8-none-ii.tif");
  TMemoryStream stream;
  graphic->SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
