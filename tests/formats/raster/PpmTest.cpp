// Reading portable any-maps: plain and raw bitmaps, grey maps and pixel maps.

#include <gtest/gtest.h>

#include <string>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

// Feeds any-map texts and fixture files to TPPMGraphic and compares size, pixel format, pixels,
// stored row bytes or error message with what is expected. Inline files go through Load when they
// have to open and through LoadError when the message is what counts. Both take a std::string, so
// a literal can mix header text with raw sample bytes. Files made by other tools are compared with
// references read by ReadNetpbm, and the same table serves again for cuts of those files.
std::unique_ptr<TPPMGraphic> Load(const std::string& text) { return LoadPicture<TPPMGraphic>(TextBytes(text)); }
std::string LoadError(const std::string& text) { return LoadPictureError<TPPMGraphic>(TextBytes(text)); }

const Rgba kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Several spellings of one picture share a reference, so plain, raw and commented files must all
// give the same pixels.
struct ToolFile {
  const char* file;
  const char* reference;
  TPixelFormat format;
};
// Written by python3-pil, netpbm and ImageMagick (see the fixtures' script).
const ToolFile kToolFiles[] = {
    {"raw-pil.ppm", "raw-pil.ppm", pf24bit},
    {"plain-netpbm.ppm", "raw-pil.ppm", pf24bit},
    {"plain-magick.ppm", "raw-pil.ppm", pf24bit},
    {"comment-magick.ppm", "raw-pil.ppm", pf24bit},
    {"raw-pil.pgm", "raw-pil.pgm", pf8bit},
    {"plain-netpbm.pgm", "raw-pil.pgm", pf8bit},
    {"comment2-magick.pgm", "raw-pil.pgm", pf8bit},
    {"raw-pil.pbm", "ref-bw.pgm", pf1bit},
    {"plain-magick.pbm", "ref-bw.pgm", pf1bit},
};

TEST(PpmRead, FilesWrittenByDebianTools) {
  for (const ToolFile& f : kToolFiles) {
    SCOPED_TRACE(f.file);
    auto picture = LoadPicture<TPPMGraphic>(ReadFile(Fixture(std::string("ppm/") + f.file)));
    EXPECT_EQ(picture->PixelFormat(), f.format) << f.file;
    ExpectPixels(*picture, ReadNetpbm(Fixture(std::string("ppm/") + f.reference)), 0, false, f.file);
  }
}

// In a bitmap 0 is white and 1 is black. A grey map gets a ramp in which entry i is the colour (i,
// i, i), checked at both ends and in the middle.
TEST(PpmRead, Palettes) {
  auto bitmap = Load("P1\n2 1\n0 1\n");
  EXPECT_EQ(PixelAt(*bitmap, 0, 0), kWhite);
  EXPECT_EQ(PixelAt(*bitmap, 1, 0), kBlack);
  auto grey = Load("P2\n1 1\n255\n0\n");
  for (int i : {0, 128, 255}) {
    const PALETTEENTRY e = PaletteEntry(*grey, i);
    EXPECT_TRUE(e.peRed == i && e.peGreen == i && e.peBlue == i) << i;
  }
}

// In plain samples 300 is 0x12C, whose low byte 0x2C is 44. Bitmap digits are packed from the high
// bit down: of the ten digits 1 0 1 0 1 0 1 0 1 1 the first eight give 0xAA and the last two 0xC0.
TEST(PpmRead, HeaderAndCommentRules) {
  struct Case {
    const char* what;
    std::string file;
    int width, height;
    Bytes row0;  // the first row's bytes
  } cases[] = {
      {"two comment lines, then width and height on one line", "P5\n# one\n# two\n2 1\n255\n\x07\x09", 2, 1, {7, 9}},
      {"numbers on the magic line are lost", "P2 9 9 255\n2 1 255\n7 8\n", 2, 1, {7, 8}},
      {"a comment glued to a number ends it; its text is searched", "P2\n2#x 1\n255\n7 9\n", 2, 1, {7, 9}},
      {"a comment after a separator is skipped", "P2\n2 #x 5\n1\n255\n7 9\n", 2, 1, {7, 9}},
      {"CR LF line ends; raw bytes after the one ending byte", "P5\r\n# c\r\n2 1\r\n255\r\r\n", 2, 1, {'\r', '\n'}},
      {"a CR alone ends the magic line", "P5\r2 1 255 \x01\x02", 2, 1, {1, 2}},
      {"plain bitmap digits without separators are one number", "P1\n1 1\n0101\n", 1, 1, {0x80}},
      {"plain bitmap row of 10 fills the second byte's high bits", "P1\n10 1\n1 0 1 0 1 0 1 0 1 1\n", 10, 1, {0xAA, 0xC0}},
      {"raw bitmap row of 10 takes two bytes", "P4\n10 2\n\xAA\xC0\x55\x40", 10, 2, {0xAA, 0xC0}},
      {"plain samples keep their low 8 bits", "P2\n2 1\n255\n300 4294967295\n", 2, 1, {44, 255}},
      {"the last number ends at the zeros after a short file", "P2\n2 1\n255\n7 9", 2, 1, {7, 9}},
      {"plain pixel map stored blue, green, red", "P3\n1 1\n255\n1 2 3\n", 1, 1, {3, 2, 1}},
      {"two-byte samples are read as one byte each", "P6\n1 1\n65535\n\x01\x02\x03\x04\x05\x06", 1, 1, {3, 2, 1}},
      {"a raw raster cut short reads zeros", "P5\n4 1\n255\n\x01\x02", 4, 1, {1, 2, 0, 0}},
      {"width 0", "P6\n0 5\n255\n", 0, 5, {}},
  };
  for (const Case& c : cases) {
    auto picture = Load(c.file);
    ASSERT_EQ(picture->Width(), c.width) << c.what;
    ASSERT_EQ(picture->Height(), c.height) << c.what;
    // A picture of width 0 has no row bytes, so its case checks the size alone.
    if (!c.row0.empty()) {
      EXPECT_EQ(RowBytesOf(*picture, 0, c.row0.size()), c.row0) << c.what;
    }
  }
  // The second row of the raw bitmap.
  EXPECT_EQ(RowBytesOf(*Load("P4\n10 2\n\xAA\xC0\x55\x40"), 1, 2), (Bytes{0x55, 0x40}));
}

// These digits load without an error and leave the graphic empty, whereas a letter in the same
// place raises one.
TEST(PpmRead, KindsThatReadNothing) {
  for (const char* file : {"P0\n1 1\n", "P7\nWIDTH 1\n", "P8\n", "P9\n"}) {
    auto picture = Load(file);
    EXPECT_TRUE(picture->Empty()) << file;
  }
}

// The message tells which check stopped the load. 4294967296 is 2^32 and fails as a number, while
// 3000000000 still fits 32 unsigned bits and fails as a height, being above 2147483647. The 8000
// by 8000 raster would take 192000000 bytes, and the stream holds three.
TEST(PpmRead, Errors) {
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"empty first line", "\nP6\n1 1\n255\n", SPPMInvalidFile},
      {"no P", "Q6\n1 1\n255\n", SPPMInvalidFile},
      {"a comment cuts the magic line before its P", "#P6\n", SPPMInvalidFile},
      {"letter in place of the digit", "PX\n", "'X' n'est pas une valeur entière correcte"},
      {"P alone", "P\n", "'' n'est pas une valeur entière correcte"},
      {"empty stream", "", SPPMStreamReadError},
      {"no line end within the stream", std::string(5000, 'P'), SPPMStreamReadError},
      {"a width past 32 bits", "P5\n4294967296 1\n255\n", SPPMInvalidFile},
      {"past the picture budget", "P6\n65535 65535\n255\n", SOutOfMemory},
      {"a side no bitmap can have", "P6\n0 3000000000\n255\n", SOutOfMemory},
      // The refills the stream can give cannot hold the raster: refused before sizing.
      {"raw raster far beyond the stream", "P6\n8000 8000\n255\n\x01\x02\x03", SPPMStreamReadError},
      {"plain raster far beyond the stream", "P2\n4000 4000\n255\n1 2 3\n", SPPMStreamReadError},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.message) << c.what;

  // netpbm's plain bitmap writes each row's digits without separators: the row of 13 is
  // one number, past 32 bits.
  EXPECT_EQ(LoadPictureError<TPPMGraphic>(ReadFile(Fixture("ppm/plain-netpbm.pbm"))), SPPMInvalidFile);

  // Past the first refill, a raster that ends early meets the stream's end.
  std::string longer = "P5\n100 100\n255\n" + std::string(5000, '\x11');
  // Only 5000 of the 100 * 100 samples are there.
  EXPECT_EQ(LoadError(longer), SPPMStreamReadError);
  // The second half makes the raster complete, so the same header now loads and row 99 starts with
  // 0x22.
  longer += std::string(100 * 100 - 5000, '\x22');
  auto loaded = Load(longer);
  EXPECT_EQ(RowBytesOf(*loaded, 99, 1), Bytes{0x22});

  // Errors are the general kind, never the invalid-graphic one.
  EXPECT_THROW(Load("PX\n"), EConvertError);
  // The handler for EInvalidGraphic has to stand first, or the general one below would take that
  // error too and the test could not tell them apart.
  try {
    Load("");
  } catch (const EInvalidGraphic&) {
    ADD_FAILURE() << "the read error must reach the default error report";
  } catch (const Exception&) {
  }
}

// A cut may also load, because a small raster cut short reads zeros for what is missing.
TEST(PpmRead, EveryTruncationLoadsOrFailsWithAnError) {
  for (const ToolFile& f : kToolFiles)
    ExpectEveryTruncationLoadsOrFails<TPPMGraphic>(ReadFile(Fixture(std::string("ppm/") + f.file)),
                                                   {SPPMInvalidFile, SPPMStreamReadError}, f.file);
}

// The extension only selects the class. The kind comes from the file's own first line, so a pixel
// map named as a grey map or bitmap still shows its colours.
TEST_F(RasterPictureHolder, AnyMapsOpenByNameWhateverTheirKind) {
  const Reference rgb = ReadNetpbm(Fixture("ppm/raw-pil.ppm"));
  for (const char* name : {"x.ppm", "x.PGM", "x.pbm"}) {
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(Copy("ppm/raw-pil.ppm", name))) << name;
    auto* ppm = As<TPPMGraphic>(picture.Graphic());
    ASSERT_NE(ppm, nullptr) << name;
    ExpectPixels(*ppm, rgb, 0, false, name);
  }
}

}  // namespace
