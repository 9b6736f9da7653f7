// Files written by real tools (netpbm, ImageMagick, PIL; see tests/fixtures/png/make-fixtures.py):
// their chunks and headers load, their pixels are the tools' own decoding through the codec's
// gamma table, and every truncation of them fails with a codec error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/formats/png/PngTestSupport.h"
#include "tests/formats/raster/RasterTestSupport.h"

using namespace pngtest;
using raster_test::Reference;
using raster_test::Rgba;

namespace {

const std::string kDir = std::string(CORVATEL_FIXTURES) + "/png/";
const std::string kWritten = std::string(CORVATEL_TEST_OUTPUT) + "/png-written/";

Bytes ReadFixture(const std::string& name) { return raster_test::ReadFile(kDir + name); }

// Joins the four-byte chunk names in list order with single spaces, so that one string comparison
// checks which chunks there are, how many and in what order. A list without chunks gives an empty
// string.
std::string Names(const TPngPicture& picture) {
  std::string names;
  for (int32_t i = 0; i < picture.ChunkList->SlotCount(); ++i) {
    if (!names.empty()) names += ' ';
    // The explicit length of 4 is needed because the name is taken as four raw bytes, with no
    // terminating zero relied on.
    names.append(reinterpret_cast<const char*>(picture.ChunkList->ChunkAt(i)->NameBytes), 4);
  }
  return names;
}

// Every fixture that has a reference decoding beside it, by name without extension.
std::vector<std::string> FixturesWithReferences() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kDir))
    if (entry.path().extension() == ".png" && std::filesystem::exists(kDir + entry.path().stem().string() + ".pam"))
      names.push_back(entry.path().stem().string());
  // A directory iterator gives its entries in no specified order; sorting keeps failure messages
  // in the same order from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Takes each file through load, save, load and save. The first load is checked against the table,
// the second against the first, and the second save against the first save.
TEST(PngFixtures, ToolWrittenFilesLoadTheirChunksAndHeader) {
  struct Case {
    const char* file;
    int width, height, depth, colorType, interlace;
    const char* chunks;  // kept in file order: cHRM dropped, one image-data chunk
  } cases[] = {
      {"rgb8-3x2.png", 3, 2, 8, 2, 0, "IHDR IDAT IEND"},
      {"rgb8-text.png", 3, 2, 8, 2, 0, "IHDR tEXt zTXt IDAT IEND"},
      {"rgb8-split-idat-3x2.png", 3, 2, 8, 2, 0, "IHDR IDAT IEND"},
      {"rgb8-idat-64x64.png", 64, 64, 8, 2, 0, "IHDR IDAT IEND"},
      {"palette4-5x3.png", 5, 3, 4, 3, 0, "IHDR PLTE IDAT IEND"},
      {"greyalpha8-2x2.png", 2, 2, 8, 4, 0, "IHDR IDAT IEND"},
      {"grey2-4x3.png", 4, 3, 2, 0, 0, "IHDR gAMA bKGD tIME IDAT tEXt tEXt IEND"},
      {"rgba16-3x3.png", 3, 3, 16, 6, 0, "IHDR gAMA bKGD tIME IDAT tEXt tEXt IEND"},
      {"rgb8-interlaced-9x9.png", 9, 9, 8, 2, 1, "IHDR gAMA bKGD tIME IDAT tEXt tEXt IEND"},
      {"rgb8-phys-time-text-4x3.png", 4, 3, 8, 2, 0, "IHDR tEXt zTXt tIME pHYs IDAT IEND"},
  };
  for (const Case& c : cases) {
    const Bytes file = ReadFixture(c.file);
    TPngPicture picture;
    Outcome outcome = TryLoad(picture, file);
    ASSERT_EQ(outcome.type, nullptr) << c.file << ": " << outcome.message;
    EXPECT_EQ(Names(picture), c.chunks) << c.file;
    EXPECT_EQ(picture.Width(), c.width) << c.file;
    EXPECT_EQ(picture.Height(), c.height) << c.file;
    TChunkIHDR* h = picture.RequireHeader();
    EXPECT_EQ(h->BitDepth, c.depth) << c.file;
    EXPECT_EQ(h->ColorType, c.colorType) << c.file;
    EXPECT_EQ(picture.Interlacing, c.interlace) << c.file;
    EXPECT_NE(h->PixelData, nullptr) << c.file;

    // Written back, the file reads as the same chunks and pixels (a 2-bit picture as the
    // 4-bit one it is held as), and writes the same bytes again. The file goes to
    // test-output for tests/fixtures/png/check-written.py.
    const Bytes saved = Save(picture);
    // An ofstream does not create missing directories, so this has to come before the file is
    // opened.
    std::filesystem::create_directories(kWritten);
    std::ofstream(kWritten + "resaved-" + c.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    TPngPicture again;
    outcome = TryLoad(again, saved);
    ASSERT_EQ(outcome.type, nullptr) << c.file << " written back: " << outcome.message;
    EXPECT_EQ(Names(again), c.chunks) << c.file;
    EXPECT_EQ(again.RequireHeader()->BitDepth, c.depth == 2 ? 4 : c.depth) << c.file;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const Stored a = StoredPixel(picture, x, y), b = StoredPixel(again, x, y);
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << c.file << " pixel " << x << "," << y;
      }
    // The first save has already settled what changes on writing, such as 2 bits becoming 4, so
    // the second must repeat it byte for byte.
    EXPECT_EQ(Save(again), saved) << c.file;
  }
}

// The values pass through parsing, Assign, writing and parsing again. Checking the first and the
// last picture against the same constants tells a reading error from one made in copying or
// writing.
TEST(PngFixtures, TextTimeAndPixelSizeOfAToolWrittenFile) {
  TPngPicture picture;
  Load(picture, ReadFixture("rgb8-phys-time-text-4x3.png"));
  TPngPicture copy;
  copy.Assign(&picture);
  TPngPicture again;
  Load(again, Save(copy));
  for (TPngPicture* p : {&picture, &again}) {
    // The indices follow the chunk order of this file: IHDR is 0, then tEXt, zTXt, tIME and pHYs.
    // IDAT comes after them and does not shift them.
    auto* title = As<TChunktEXt>(p->ChunkList->ChunkAt(1));
    auto* comment = As<TChunkzTXt>(p->ChunkList->ChunkAt(2));
    auto* time = As<TChunktIME>(p->ChunkList->ChunkAt(3));
    auto* size = As<TChunkpHYs>(p->ChunkList->ChunkAt(4));
    // Ends the test before a null pointer is dereferenced, should a chunk be missing or of another
    // type.
    ASSERT_TRUE(title && comment && time && size);
    EXPECT_EQ(title->Keyword, "Title");
    // Each accented letter is the single byte E9; text converted to UTF-8 on the way would hold
    // two bytes there and fail.
    EXPECT_EQ(title->Text, "L\xE9gende d'\xE9t\xE9");  // Latin-1, as the file has it
    EXPECT_EQ(comment->Keyword, "Comment");
    std::string lines;
    // 100 times 11 characters makes 1100, with the space after the last sentence included. The
    // chunk holds this text compressed, so the comparison covers inflating it too.
    for (int i = 0; i < 100; ++i) lines += "Une ligne. ";
    EXPECT_EQ(comment->Text, lines);
    EXPECT_EQ(time->Year, 2001);
    // PNG allows seconds from 0 to 60, the last for leap seconds, so 60 must come through without
    // being clamped to 59.
    EXPECT_EQ(time->Second, 60);
    // Unit 1 is the metre: 2835 pixels per metre is about 72 per inch.
    EXPECT_EQ(size->PixelsPerUnitX, 2835u);
    EXPECT_EQ(size->UnitSpecifier, 1);
  }
}

TEST(PngFixtures, EveryFixtureShowsTheToolsDecodingThroughTheGammaTable) {
  const std::vector<std::string> names = FixturesWithReferences();
  // A lower bound on the count keeps the loop from passing without testing anything when the
  // fixture directory is empty or incomplete.
  ASSERT_GE(names.size(), 40u);
  for (const std::string& name : names) {
    TPngPicture picture;
    Outcome outcome = TryLoad(picture, ReadFixture(name + ".png"));
    ASSERT_EQ(outcome.type, nullptr) << name << ": " << outcome.message;
    const Reference ref = raster_test::ReadNetpbm(kDir + name + ".pam");
    // The sizes must agree before the pixel loop, which takes its bounds from the reference and
    // reads the picture at the same coordinates.
    ASSERT_EQ(picture.Width(), ref.width) << name;
    ASSERT_EQ(picture.Height(), ref.height) << name;

    // The kind of transparency follows from what the file holds.
    const TChunkIHDR* h = picture.RequireHeader();
    const bool alphaChannel = h->ColorType == 4 || h->ColorType == 6;
    // The "-key" test comes first and wins over the others. Colour types 4 and 6 have an alpha
    // channel of their own; for other types the "-alpha-" in the file name tells that transparency
    // is expected per pixel.
    const TPngTransparency kind = name.find("-key") != std::string::npos ? ptrSingleColor
                                  : alphaChannel || name.find("-alpha-") != std::string::npos ? ptrAlpha
                                                                                               : ptrNone;
    EXPECT_EQ(picture.TransparencyKind(), kind) << name;
    const COLORREF key = picture.KeyColor();

    // Only the first three differing pixels of a fixture are reported, so one broken file does not
    // flood the log.
    int failures = 0;
    for (int y = 0; y < ref.height; ++y)
      for (int x = 0; x < ref.width; ++x) {
        const Rgba want = ref.At(x, y);
        const Stored got = StoredPixel(picture, x, y);
        // The reference holds uncorrected samples, so its colours go through the picture's own
        // table before comparing. Alpha is not gamma corrected and is taken as it is.
        const Rgba shown{picture.GammaLut[want.r], picture.GammaLut[want.g], picture.GammaLut[want.b], want.a};
        bool same = got.r == shown.r && got.g == shown.g && got.b == shown.b;
        // A key colour is transparent exactly where the tool's decoding is.
        if (kind == ptrSingleColor) same = same && (RGB(got.r, got.g, got.b) == key) == (want.a == 0);
        else same = same && got.a == want.a;
        if (!same && failures++ < 3)
          ADD_FAILURE() << name << " pixel " << x << "," << y << ": " << int(got.r) << "," << int(got.g) << ","
                        << int(got.b) << "," << int(got.a) << " want " << shown;
      }
  }
}

// Each cut ends the load with one of the codec's own errors, and the whole file loads.
TEST(PngFixtures, EveryTruncationFailsWithACodecError) {
  const Bytes header = HeaderData(3, 2, 4, 3);
  const Bytes data = Deflate(RawRows(3, 2, 4, 3, false, 0x21));
  // The built file has its compressed data split after 5 bytes, with an empty IDAT between the
  // parts, so cuts also fall inside and between the chunks of one data stream.
  std::map<std::string, Bytes> files = {
      {"red pixel", RedPixelFile()},
      {"palette, key, gamma and split image data",
       Join({Signature(), Chunk("IHDR", header), Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}), Chunk("tRNS", {0}),
             Chunk("gAMA", {0, 0, 0xB1, 0x8F}), Chunk("IDAT", Bytes(data.begin(), data.begin() + 5)), Chunk("IDAT", {}),
             Chunk("IDAT", Bytes(data.begin() + 5, data.end())), Chunk("tEXt", {'a', 0, 'b'}), Chunk("IEND", {})})},
  };
  // Each file is loaded once per byte of its length, so the work grows with the square of the
  // size; the 4096-byte limit keeps that bearable.
  for (const auto& entry : std::filesystem::directory_iterator(kDir))
    if (entry.path().extension() == ".png" && entry.file_size() < 4096)
      files[entry.path().filename().string()] = ReadFixture(entry.path().filename().string());
  for (const auto& [name, file] : files) {
    TPngPicture whole;
    // If the whole file did not load, the failures of its cuts would prove nothing about
    // truncation.
    EXPECT_EQ(TryLoad(whole, file).type, nullptr) << name;
    // Runs from the empty file, cut 0, to the file that lacks just its last byte.
    for (size_t cut = 0; cut < file.size(); ++cut) {
      // A new picture for each cut, so that nothing left from an earlier failed load can affect
      // the result.
      TPngPicture picture;
      Outcome outcome = TryLoad(picture, Bytes(file.begin(), file.begin() + std::ptrdiff_t(cut)));
      ASSERT_NE(outcome.type, nullptr) << name << " cut at " << cut;
      EXPECT_TRUE(IsCodecError(*outcome.type)) << name << " cut at " << cut << ": " << outcome.message;
    }
  }
}
