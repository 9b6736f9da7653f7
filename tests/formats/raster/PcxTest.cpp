// Reading ZSoft PCX pictures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/screen/HeadlessScreen.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

auto Load = LoadPicture<TPCXGraphic>;
auto LoadError = LoadPictureError<TPCXGraphic>;

struct Header {
  uint8_t manufacturer = 10, version = 5, encoding = 0, bitsPerPixel = 8;
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint8_t planes = 1;
  uint16_t bytesPerLine = 0, paletteInfo = 1;
};

Bytes PcxFile(const Header& h, const Bytes& rest) {
  Bytes b = {h.manufacturer, h.version, h.encoding, h.bitsPerPixel};
  for (uint16_t v : {h.xMin, h.yMin, h.xMax, h.yMax, uint16_t(72), uint16_t(72)}) PutU16(b, v);
  b.resize(65, 0);  // the 16-colour palette and the reserved byte
  b.push_back(h.planes);
  PutU16(b, h.bytesPerLine);
  PutU16(b, h.paletteInfo);
  b.resize(128, 0);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

Bytes FixtureFile(const std::string& name) { return ReadFile(Fixture("pcx/" + name)); }

Bytes Row(TBitmap& bitmap, int y, size_t bytes) {
  const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  return Bytes(row, row + bytes);
}

Rgba EntryColour(TBitmap& bitmap, int index) {
  const PALETTEENTRY e = PaletteEntry(bitmap, index);
  return {e.peRed, e.peGreen, e.peBlue};
}

struct ToolFile {
  const char* file;
  TPixelFormat format;
};
// Written by netpbm's ppmtopcx, ImageMagick and python3-pil (make-fixtures.sh).
const ToolFile kToolFiles[] = {
    {"ppmtopcx-8bit-23x11.pcx", pf8bit},
    {"ppmtopcx-24bit-23x11.pcx", pf24bit},
    {"ppmtopcx-planes1-13x5.pcx", pf1bit},
    {"ppmtopcx-planes4-23x11.pcx", pf4bit},
    // X min 10, Y min 3: the window's place does not move the picture.
    {"ppmtopcx-planes4-window-23x11.pcx", pf4bit},
    {"ppmtopcx-stdpalette-23x11.pcx", pf4bit},
    {"magick-24bit-23x11.pcx", pf24bit},
    {"magick-8bit-23x11.pcx", pf8bit},
    // Rows padded to an even number of bytes per plane; a header palette of zeros.
    {"pil-rgb-23x11.pcx", pf24bit},
    {"pil-grey-23x11.pcx", pf8bit},
    {"pil-1bit-13x5.pcx", pf1bit},
};

TEST(PcxRead, FilesWrittenByDebianTools) {
  for (const ToolFile& f : kToolFiles) {
    const std::string name = f.file;
    auto graphic = Load(FixtureFile(name));
    EXPECT_EQ(graphic->PixelFormat(), f.format) << name;
    ExpectPixels(*graphic, ReadNetpbm(Fixture("pcx/" + name.substr(0, name.size() - 4) + ".ppm")), 0, false, name);
  }
}

TEST(PcxRead, HeadersItRefuses) {
  const Bytes file = FixtureFile("ppmtopcx-24bit-23x11.pcx");
  auto patched = [&](size_t offset, uint8_t value) {
    Bytes b = file;
    b[offset] = value;
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    const char* error;
  } cases[] = {
      {"manufacturer 0", patched(0, 0), SPCXInvalidFile},
      {"manufacturer 11", patched(0, 11), SPCXInvalidFile},
      {"an empty stream", {}, SPCXInvalidFile},
      {"a stream shorter than the header", Bytes(file.begin(), file.begin() + 127), SPCXInvalidFile},
      {"two bit planes (ppmtopcx -planes=2)", FixtureFile("refused-planes2-23x11.pcx"), SPCXWrongPixelFormat},
      {"two bits in one plane (ppmtopcx -packed)", FixtureFile("refused-packed2-23x11.pcx"), SPCXWrongPixelFormat},
      {"8 bits in four planes", patched(65, 4), SPCXWrongPixelFormat},
      {"1 bit in three planes", patched(3, 1), SPCXWrongPixelFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.error) << c.what;

  // Manufacturer 205 is read like 10.
  ExpectPixels(*Load(patched(0, 205)), ReadNetpbm(Fixture("pcx/ppmtopcx-24bit-23x11.ppm")), 0, false, "205");
}

TEST(PcxRead, AWindowWhoseMaximumIsBelowItsMinimumIsEmpty) {
  for (size_t maxField : {8, 10}) {
    Bytes file = FixtureFile("ppmtopcx-planes4-window-23x11.pcx");  // X min 10, Y min 3
    file[maxField] = 1;
    file[maxField + 1] = 0;
    auto graphic = Load(file);
    EXPECT_TRUE(graphic->Empty()) << maxField;
  }
}

// The framework's 16-colour system palette, red, green, blue.
const Rgba kSystem16[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                            {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

TEST(PcxRead, Palettes) {
  auto screen = std::make_unique<HeadlessScreen>(1024, 768);
  const Bytes four = FixtureFile("ppmtopcx-planes4-23x11.pcx");
  const Bytes eight = FixtureFile("ppmtopcx-8bit-23x11.pcx");
  const size_t lead = eight.size() - 769;
  ASSERT_EQ(eight[lead], 12);
  auto with = [](Bytes b, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    for (auto [offset, value] : bytes) b[offset] = value;
    return b;
  };

  // Version 3 takes the system palette, an 8-bit picture even when it carries its own.
  for (const Bytes& file : {with(four, {{1, 3}}), with(eight, {{1, 3}})}) {
    auto graphic = Load(file);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(EntryColour(*graphic, i), kSystem16[i]) << i;
  }
  // Grey palette information (2): sixteen greys for 4 bits; 256 for 8 bits without the
  // trailer's lead byte.
  auto grey16 = Load(with(four, {{68, 2}}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(EntryColour(*grey16, i), (Rgba{uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i)}));
  auto grey256 = Load(with(eight, {{68, 2}, {lead, 0}}));
  for (int i : {0, 77, 255}) EXPECT_EQ(EntryColour(*grey256, i), (Rgba{uint8_t(i), uint8_t(i), uint8_t(i)}));
  // The trailer wins over the grey information.
  ExpectPixels(*Load(with(eight, {{68, 2}})), ReadNetpbm(Fixture("pcx/ppmtopcx-8bit-23x11.ppm")), 0, false, "trailer");
  EXPECT_TRUE(screen->Beeps().empty());

  // Neither: a beep, and the picture keeps the bitmap's own 8-bit palette.
  auto plain = Load(with(eight, {{lead, 0}}));
  EXPECT_EQ(screen->Beeps(), std::vector<UINT>{MB_OK});
  EXPECT_EQ(plain->Width(), 23);
  TBitmap fresh;
  fresh.SetPixelFormat(pf8bit);
  fresh.SetSize(1, 1);
  for (int i : {0, 9, 200}) EXPECT_EQ(EntryColour(*plain, i), EntryColour(fresh, i)) << i;
}

TEST(PcxRead, RowLayouts) {
  // Four bit planes of 8 pixels, two bytes a plane line: the filler bytes (0xFF) show
  // nowhere. Plane p gives bit p of each pixel: row 0 holds 7 6 5 4 3 2 1 8.
  const Bytes planes = {0xAA, 0xFF, 0xCC, 0xFF, 0xF0, 0xFF, 0x01, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
  auto four = Load(PcxFile({.bitsPerPixel = 1, .xMax = 7, .yMax = 1, .planes = 4, .bytesPerLine = 2}, planes));
  EXPECT_EQ(Row(*four, 0, 4), (Bytes{0x76, 0x54, 0x32, 0x18}));
  EXPECT_EQ(Row(*four, 1, 4), (Bytes{0, 0, 0, 0}));

  // Planes shorter than the row: the pixels they do not hold are 0.
  auto rgb = Load(PcxFile({.xMax = 3, .planes = 3, .bytesPerLine = 2}, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Row(*rgb, 0, 12), (Bytes{5, 3, 1, 6, 4, 2, 0, 0, 0, 0, 0, 0}));

  // An 8-bit picture's last 769 bytes are never data, palette or not; a run crosses rows.
  Bytes trailer(769, 9);
  Bytes stored = {5, 6, 7, 8};
  stored.insert(stored.end(), trailer.begin(), trailer.end());
  auto raw = Load(PcxFile({.xMax = 3, .bytesPerLine = 4, .paletteInfo = 2}, stored));
  EXPECT_EQ(Row(*raw, 0, 4), (Bytes{5, 6, 7, 8}));
  EXPECT_EQ(EntryColour(*raw, 9), (Rgba{9, 9, 9}));
  Bytes runs = {0xC3, 7, 0x3F};
  runs.insert(runs.end(), trailer.begin(), trailer.end());
  auto packed = Load(PcxFile({.encoding = 1, .xMax = 1, .yMax = 1, .bytesPerLine = 2, .paletteInfo = 2}, runs));
  EXPECT_EQ(Row(*packed, 0, 2), (Bytes{7, 7}));
  EXPECT_EQ(Row(*packed, 1, 2), (Bytes{7, 0x3F}));

  // No bytes per line (found by fuzzing): the rows hold nothing, so every pixel is 0.
  for (uint8_t bits : {1, 8}) {
    auto empty = Load(PcxFile({.encoding = 1, .bitsPerPixel = bits, .xMax = 9, .yMax = 1, .paletteInfo = 2},
                              Bytes(800, 0xC5)));
    EXPECT_EQ(Row(*empty, 1, bits == 1 ? 2 : 10), Bytes(bits == 1 ? 2 : 10, 0)) << int(bits);
  }

  // Stored rows that end early: the rows they do not reach are 0.
  auto shortRaw = Load(PcxFile({.xMax = 1, .yMax = 1, .planes = 3, .bytesPerLine = 2}, {1, 2, 3, 4, 5}));
  EXPECT_EQ(Row(*shortRaw, 0, 6), (Bytes{5, 3, 1, 0, 4, 2}));
  EXPECT_EQ(Row(*shortRaw, 1, 6), Bytes(6, 0));
}

TEST(PcxRead, SizesThatTheDataDoNotBack) {
  // A 65536 × 65536 window of 24 bits: refused by the picture budget.
  EXPECT_EQ(LoadError(PcxFile({.encoding = 1, .xMax = 65535, .yMax = 65535, .planes = 3, .bytesPerLine = 65535}, {1})),
            SOutOfMemory);
  // A one-pixel-wide picture of 65536 rows whose scan lines claim 65535 bytes (4 GiB in
  // all) over two bytes of run-length data: the rows the data cannot reach are 0.
  Bytes data = {0xC1, 9};
  data.resize(2 + 769, 0);  // the trailer's place
  auto tall = Load(PcxFile({.encoding = 1, .yMax = 65535, .bytesPerLine = 65535, .paletteInfo = 2}, data));
  ASSERT_EQ(tall->Height(), 65536);
  EXPECT_EQ(Row(*tall, 0, 1), Bytes{9});
  EXPECT_EQ(Row(*tall, 1, 1), Bytes{0});
  EXPECT_EQ(Row(*tall, 65535, 1), Bytes{0});
}

// Pictures whose data are decoded a piece at a time: rows taller than a band of lines and
// packed bytes longer than one read from the stream, runs crossing lines and planes, the
// data whole or ending inside a run header. Each row is the row of one decoding of all the
// data into a block of every scan line.
TEST(PcxRead, LargePicturesDecodeAsOneStream) {
  uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  Bytes packed;  // mostly literals (so that the packed bytes outgrow a read), with runs
  while (packed.size() < 900000) {
    if (next() % 8 == 0) packed.insert(packed.end(), {uint8_t(0xC1 + next() % 63), uint8_t(next())});
    else packed.push_back(uint8_t(next() % 0xC0));
  }
  Bytes cut(packed.begin(), packed.begin() + 450001);
  while (cut.back() < 0xC0) cut.push_back(0xC5);  // ends in a header without its value
  auto block = [](const Bytes& in, size_t size) {
    Bytes out;
    for (size_t i = 0; i < in.size() && out.size() < size; ++i) {
      if (in[i] < 0xC0) out.push_back(in[i]);
      else if (i + 1 < in.size()) out.insert(out.end(), in[i] & 0x3F, in[i + 1]), ++i;
    }
    out.resize(size, 0);
    return out;
  };
  struct Case {
    const char* what;
    Header header;
    const Bytes* data;
  } cases[] = {
      {"8 bits", {.encoding = 1, .xMax = 999, .yMax = 799, .bytesPerLine = 1000, .paletteInfo = 2}, &packed},
      {"8 bits, cut", {.encoding = 1, .xMax = 999, .yMax = 799, .bytesPerLine = 1000, .paletteInfo = 2}, &cut},
      {"24 bits", {.encoding = 1, .xMax = 698, .yMax = 499, .planes = 3, .bytesPerLine = 700}, &packed},
      {"24 bits, cut", {.encoding = 1, .xMax = 698, .yMax = 499, .planes = 3, .bytesPerLine = 700}, &cut},
  };
  for (const Case& c : cases) {
    const Header& h = c.header;
    Bytes data = *c.data;
    if (h.planes == 1) data.resize(data.size() + 769, 0);  // the trailer's place
    auto graphic = Load(PcxFile(h, data));
    const size_t width = h.xMax + 1u, scanLine = size_t(h.planes) * h.bytesPerLine;
    const Bytes lines = block(*c.data, scanLine * (h.yMax + 1u));
    for (int y = 0; y <= h.yMax; ++y) {
      const uint8_t* line = lines.data() + size_t(y) * scanLine;
      Bytes want(line, line + width);
      if (h.planes == 3) {
        want.clear();
        for (size_t x = 0; x < width; ++x)
          want.insert(want.end(), {line[2 * h.bytesPerLine + x], line[h.bytesPerLine + x], line[x]});
      }
      ASSERT_EQ(Row(*graphic, y, want.size()), want) << c.what << ", row " << y;
    }
  }
}

// Every cut of at least a header loads a picture of the whole file's size: the data of a
// PCX file are read as far as they go.
TEST(PcxRead, EveryTruncationFailsWithTheReadersErrorOrLoadsWhole) {
  for (const char* name : {"ppmtopcx-24bit-23x11.pcx", "ppmtopcx-planes4-23x11.pcx", "pil-grey-23x11.pcx"}) {
    const Bytes file = FixtureFile(name);
    const auto whole = Load(file);
    for (size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
      const Bytes part(file.begin(), file.begin() + size);
      if (size < 128) {
        EXPECT_EQ(LoadError(part), SPCXInvalidFile);
        continue;
      }
      const auto cut = Load(part);
      EXPECT_EQ(cut->Width(), whole->Width());
      EXPECT_EQ(cut->Height(), whole->Height());
      EXPECT_EQ(cut->PixelFormat(), whole->PixelFormat());
    }
  }
}

TEST(PcxWrite, WritesNothing) {
  auto graphic = Load(FixtureFile("ppmtopcx-24bit-23x11.pcx"));
  TMemoryStream stream;
  graphic->SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
