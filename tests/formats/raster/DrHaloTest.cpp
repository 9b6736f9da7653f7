// Reading Dr. Halo images and their palette files, built here from known pixels after the
// formats' description (no tool here writes them).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

// One row: a 2-byte count of the bytes after it, packets, a zero byte. A control byte with
// bit 7 set is a run of its low 7 bits, else that many literal bytes follow.
Bytes PackRow(const Bytes& pixels) {
  Bytes packets;
  for (size_t i = 0; i < pixels.size();) {
    const size_t run = RunAt(pixels, i, 127);
    if (run > 2) {
      packets.insert(packets.end(), {uint8_t(0x80 | run), pixels[i]});
      i += run;
    } else {
      const size_t n = std::min<size_t>(run, 127);
      packets.push_back(uint8_t(n));
      packets.insert(packets.end(), pixels.begin() + long(i), pixels.begin() + long(i + n));
      i += n;
    }
  }
  packets.push_back(0);
  Bytes row;
  PutU16(row, uint16_t(packets.size()));
  row.insert(row.end(), packets.begin(), packets.end());
  return row;
}

Bytes CutFile(uint16_t width, const std::vector<Bytes>& rows) {
  Bytes b;
  PutU16(b, width);
  PutU16(b, uint16_t(rows.size()));
  PutU16(b, 0);
  for (const Bytes& row : rows) {
    const Bytes packed = PackRow(row);
    b.insert(b.end(), packed.begin(), packed.end());
  }
  return b;
}

struct PaletteColour {
  uint16_t red, green, blue;
};

// A palette file: block 0 with the last index at offset 12 and entries from offset 40, an
// entry never starting past offset 506 of its block.
Bytes PaletteFile(uint16_t lastIndex, const std::vector<PaletteColour>& entries) {
  Bytes b(512, 0);
  b[0] = 'A';
  b[1] = 'H';
  b[12] = uint8_t(lastIndex);
  b[13] = uint8_t(lastIndex >> 8);
  size_t at = 40;
  for (const PaletteColour& e : entries) {
    if (at % 512 > 506) {
      at = b.size();
      b.resize(b.size() + 512, 0);
    }
    for (uint16_t v : {e.red, e.green, e.blue}) {
      b[at] = uint8_t(v);
      b[at + 1] = uint8_t(v >> 8);
      at += 2;
    }
  }
  return b;
}

std::vector<PaletteColour> Colours(int count) {
  std::vector<PaletteColour> colours;
  for (int i = 0; i < count; ++i) colours.push_back({uint16_t(i), uint16_t(255 - i), uint16_t((i * 3) & 0xFF)});
  return colours;
}

const std::vector<Bytes> kRows = {{1, 1, 1, 1, 2}, {3, 4, 5, 5, 5}, {0, 0, 9, 9, 9}};

TEST(DrHaloRead, RowsFromOneBufferAndGreyWithoutAPaletteFile) {
  auto picture = LoadPicture<TCUTGraphic>(CutFile(5, kRows));
  EXPECT_EQ(picture->PixelFormat(), pf8bit);
  ASSERT_EQ(picture->Width(), 5);
  ASSERT_EQ(picture->Height(), 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(RowBytesOf(*picture, y, 5), kRows[size_t(y)]) << y;
  EXPECT_EQ(picture->PaletteFile(), "");
  EXPECT_EQ(PixelAt(*picture, 4, 2), (Rgba{9, 9, 9}));
  EXPECT_EQ(PaletteEntry(*picture, 255).peGreen, 255);

  // A row of "AAB" as a run and a literal; its count bytes are not used.
  Bytes file = {3, 0, 1, 0, 0, 0, 0x05, 0x00, 0x82, 0x41, 0x01, 0x42, 0x00};
  EXPECT_EQ(RowBytesOf(*LoadPicture<TCUTGraphic>(file), 0, 3), (Bytes{'A', 'A', 'B'}));
}

TEST(DrHaloRead, RowsThatRunOutOrOverflow) {
  // A run past the row's room is cut there, and the next row is found after its zero.
  Bytes file = {2, 0, 3, 0, 0, 0, 9, 9, 0x85, 7, 0, 0, 0, 0x01, 8, 0};
  auto picture = LoadPicture<TCUTGraphic>(file);
  EXPECT_EQ(RowBytesOf(*picture, 0, 2), (Bytes{7, 7}));
  EXPECT_EQ(RowBytesOf(*picture, 1, 2), (Bytes{8, 0}));
  EXPECT_EQ(RowBytesOf(*picture, 2, 2), (Bytes{0, 0}));  // no data left for it
}

TEST(DrHaloRead, AStreamShorterThanTheHeader) {
  for (size_t size : {0, 1, 3, 5})
    EXPECT_EQ(LoadPictureError<TCUTGraphic>(Bytes(size, 1)), SReadError) << size;
  EXPECT_THROW(LoadPicture<TCUTGraphic>(Bytes(4, 1)), EReadError);
}

TEST(DrHaloRead, EveryTruncationLoadsOrFailsWithAnError) {
  ExpectEveryTruncationLoadsOrFails<TCUTGraphic>(CutFile(5, kRows), {SReadError}, "cut");
}

class DrHaloPalette : public RasterPictureHolder {
 protected:
  // The picture and, when given, its palette file in the test's folder; the picture
  // opened through the holder with the folder not the current one.
  TCUTGraphic& Open(const Bytes* palette, const std::string& name = "halo.cut") {
    EXPECT_NE(std::filesystem::current_path(), folder_);
    const std::string path = Write(name, CutFile(5, kRows));
    if (palette) Write(ChangeFileExt(name, ".pal"), *palette);
    picture_.LoadFromFile(path);
    auto* cut = As<TCUTGraphic>(picture_.Graphic());
    EXPECT_NE(cut, nullptr);
    EXPECT_EQ(cut->PaletteFile(), ChangeFileExt(path, ".pal"));
    return *cut;
  }
  TPicture picture_;
};

TEST_F(DrHaloPalette, TheHolderTakesTheColoursFromThePaletteFileBeside) {
  const Bytes palette = PaletteFile(15, Colours(16));
  TCUTGraphic& cut = Open(&palette);
  EXPECT_EQ(PixelAt(cut, 0, 0), (Rgba{1, 254, 3}));
  EXPECT_EQ(PixelAt(cut, 4, 2), (Rgba{9, 246, 27}));
  PALETTEENTRY entries[256] = {};
  EXPECT_EQ(GetPaletteEntries(cut.Palette(), 0, 256, entries), 16u);
}

TEST_F(DrHaloPalette, WithoutThePaletteFileThePictureIsGrey) {
  TCUTGraphic& cut = Open(nullptr);
  EXPECT_EQ(PixelAt(cut, 4, 2), (Rgba{9, 9, 9}));
  EXPECT_EQ(PaletteEntry(cut, 200).peRed, 200);
}

TEST_F(DrHaloPalette, EntriesAcrossBlocks) {
  // 256 entries: 0 to 77 in block 0, 78 to 162 in block 1 (78 at offset 0), 163 to 247 in
  // block 2, 248 to 255 in block 3; the high bytes of the values are dropped.
  std::vector<PaletteColour> colours = Colours(256);
  colours[78].red = 0x1234;
  const Bytes palette = PaletteFile(255, colours);
  ASSERT_EQ(palette.size(), 4u * 512);
  ASSERT_EQ(palette[512], 0x34);
  TCUTGraphic& cut = Open(&palette);
  PALETTEENTRY entries[256] = {};
  ASSERT_EQ(GetPaletteEntries(cut.Palette(), 0, 256, entries), 256u);
  for (int i : {0, 77, 79, 162, 163, 247, 248, 255}) {
    EXPECT_EQ(entries[i].peRed, i) << i;
    EXPECT_EQ(entries[i].peGreen, 255 - i) << i;
    EXPECT_EQ(entries[i].peBlue, (i * 3) & 0xFF) << i;
  }
  EXPECT_EQ(entries[78].peRed, 0x34);
}

TEST_F(DrHaloPalette, EntryCountsPastThePaletteRecord) {
  // 400 entries named, the four blocks hold 333: the first 256 are kept, and the block
  // that entries 333 on would need, which the file lacks, is never asked for.
  const Bytes palette = PaletteFile(399, Colours(256));
  ASSERT_EQ(palette.size(), 4u * 512);
  TCUTGraphic& many = Open(&palette);
  PALETTEENTRY entries[256] = {};
  EXPECT_EQ(GetPaletteEntries(many.Palette(), 0, 256, entries), 256u);
  EXPECT_EQ(entries[255].peGreen, 0);

  // A last index of 65535 names 0 entries (the count is 16-bit): no palette can be made of
  // them, and the bitmap keeps the one it has.
  const Bytes none = PaletteFile(65535, {});
  TCUTGraphic& empty = Open(&none, "none.cut");
  EXPECT_EQ(RowBytesOf(empty, 1, 5), kRows[1]);
}

TEST_F(DrHaloPalette, DamagedPaletteFiles) {
  // The entries need a block the file does not hold.
  const Bytes cut = PaletteFile(100, Colours(78));
  ASSERT_EQ(cut.size(), 512u);
  EXPECT_THROW(Open(&cut), EReadError);

  const Bytes shortBlock(100, 0);
  EXPECT_THROW(Open(&shortBlock, "short.cut"), EReadError);
}

}  // namespace
