// Files written by real tools (ImageMagick, PIL): their chunks and headers load, and
// writing them back is stable.

#include <gtest/gtest.h>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

Bytes ReadFixture(const std::string& name) {
  TMemoryStream stream;
  stream.LoadFromFile(std::string(CORVATEL_FIXTURES) + "/png/" + name);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

std::string Names(const TPngPicture& picture) {
  std::string names;
  for (int32_t i = 0; i < picture.ChunkList->SlotCount(); ++i) {
    if (!names.empty()) names += ' ';
    names.append(reinterpret_cast<const char*>(picture.ChunkList->ChunkAt(i)->NameBytes), 4);
  }
  return names;
}

}  // namespace

TEST(PngFixtures, ToolWrittenFilesLoadTheirChunksAndHeader) {
  struct Case {
    const char* file;
    int width, height, depth, colorType, interlace;
    const char* chunks;    // kept in file order: cHRM dropped, one image-data chunk
    bool savedUnchanged;   // one image-data chunk and no cHRM: written back byte for byte
  } cases[] = {
      {"rgb8-3x2.png", 3, 2, 8, 2, 0, "IHDR IDAT IEND", true},
      {"rgb8-text.png", 3, 2, 8, 2, 0, "IHDR tEXt zTXt IDAT IEND", true},
      {"rgb8-split-idat-3x2.png", 3, 2, 8, 2, 0, "IHDR IDAT IEND", false},
      {"palette4-5x3.png", 5, 3, 4, 3, 0, "IHDR PLTE IDAT IEND", true},
      {"greyalpha8-2x2.png", 2, 2, 8, 4, 0, "IHDR IDAT IEND", true},
      {"grey2-4x3.png", 4, 3, 2, 0, 0, "IHDR gAMA bKGD tIME IDAT tEXt tEXt IEND", false},
      {"rgba16-3x3.png", 3, 3, 16, 6, 0, "IHDR gAMA bKGD tIME IDAT tEXt tEXt IEND", false},
      {"rgb8-interlaced-9x9.png", 9, 9, 8, 2, 1, "IHDR gAMA bKGD tIME IDAT tEXt tEXt IEND", false},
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

    const Bytes saved = Save(picture);
    if (c.savedUnchanged) {
      EXPECT_EQ(saved, file) << c.file;
    }
    // What was written reads back to the same chunks and writes the same bytes again.
    TPngPicture again;
    outcome = TryLoad(again, saved);
    ASSERT_EQ(outcome.type, nullptr) << c.file << " written back: " << outcome.message;
    EXPECT_EQ(Names(again), c.chunks) << c.file;
    EXPECT_EQ(Save(again), saved) << c.file;
  }
}

TEST(PngFixtures, EveryTruncationOfEveryFixtureFailsWithACodecError) {
  for (const char* name : {"rgb8-3x2.png", "rgb8-text.png", "rgb8-split-idat-3x2.png", "palette4-5x3.png",
                           "grey2-4x3.png", "rgba16-3x3.png", "rgb8-interlaced-9x9.png", "greyalpha8-2x2.png"}) {
    const Bytes file = ReadFixture(name);
    for (size_t cut = 0; cut < file.size(); ++cut) {
      TPngPicture picture;
      Outcome outcome = TryLoad(picture, Bytes(file.begin(), file.begin() + std::ptrdiff_t(cut)));
      ASSERT_NE(outcome.type, nullptr) << name << " cut at " << cut;
      EXPECT_TRUE(IsCodecError(*outcome.type)) << name << " cut at " << cut << ": " << outcome.message;
    }
  }
}
