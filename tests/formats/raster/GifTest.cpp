// Reading the first image of CompuServe GIF files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

auto Load = LoadPicture<TGIFGraphic>;
auto LoadError = LoadPictureError<TGIFGraphic>;

// "GIF89a", a screen descriptor without a global table unless `screenFlags` says so, then
// the bytes given.
Bytes GifFile(uint16_t screenWidth, uint16_t screenHeight, uint8_t screenFlags, const Bytes& rest) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  PutU16(b, screenWidth);
  PutU16(b, screenHeight);
  b.insert(b.end(), {screenFlags, 0, 0});
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// An image block: introducer, descriptor, the local table if any, the code size, then
// `data` in one sub-block and the block terminator.
Bytes ImageBlock(uint16_t width, uint16_t height, uint8_t flags, const Bytes& table, uint8_t codeSize,
                 const Bytes& data) {
  Bytes b = {0x2C, 0, 0, 0, 0};
  PutU16(b, width);
  PutU16(b, height);
  b.push_back(flags);
  b.insert(b.end(), table.begin(), table.end());
  b.push_back(codeSize);
  if (!data.empty()) {
    b.push_back(uint8_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
  }
  b.push_back(0);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// 3-bit LZW codes (code size 2) for the pixels 0, 1: clear (4), 0, 1, end (5).
const Bytes kPixels01 = {0x44, 0x0A};
// Clear, then 7: a code above the next free entry.
const Bytes kInvalidCode = {0x3C};
const Bytes kTrailer = {0x3B};

std::vector<uint8_t> Row(TBitmap& bitmap, int y, size_t bytes) {
  const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  return std::vector<uint8_t>(row, row + bytes);
}

int PaletteCount(TBitmap& bitmap) { return int(GetPaletteEntries(bitmap.Palette(), 0, 0, nullptr)); }

struct ToolFile {
  const char* file;
  int paletteEntries;
};
// The first four folders' files come from make-fixtures.sh; the lzw ones from the
// decoder's own fixtures (tables that fill, 2-bit codes).
const ToolFile kToolFiles[] = {
    {"gif/pamtogif-23x11.gif", 64},
    {"gif/pamtogif-interlaced-23x11.gif", 64},
    {"gif/pamtogif-interlaced-7x5.gif", 64},
    {"gif/magick-23x11.gif", 64},
    {"gif/pil-23x11.gif", 64},
    // The 16-entry local table replaces the 256-entry global one; the image sits at (3, 2)
    // on a 12 × 6 screen and a second image follows.
    {"gif/giflib-local-table.gif", 16},
    {"lzw/gif-giflib-256.gif", 256},
    {"lzw/gif-magick-256.gif", 256},
    {"lzw/gif-magick-4.gif", 4},
};

std::string ReferenceOf(const std::string& file) { return file.substr(0, file.size() - 4) + ".ppm"; }

TEST(GifRead, FilesWrittenByDebianTools) {
  for (const ToolFile& f : kToolFiles) {
    auto graphic = Load(ReadFile(Fixture(f.file)));
    EXPECT_EQ(graphic->PixelFormat(), pf8bit) << f.file;
    EXPECT_EQ(PaletteCount(*graphic), f.paletteEntries) << f.file;
    ExpectPixels(*graphic, ReadNetpbm(Fixture(ReferenceOf(f.file))), 0, false, f.file);
  }
}

TEST(GifRead, SignatureIgnoresCaseAndVersion) {
  const Bytes original = ReadFile(Fixture("gif/pamtogif-23x11.gif"));
  const Reference ref = ReadNetpbm(Fixture("gif/pamtogif-23x11.ppm"));
  for (const char* header : {"gif87a", "GiF99z", "GIF\0\0\0"}) {
    Bytes file = original;
    std::copy(header, header + 6, file.begin());
    ExpectPixels(*Load(file), ref, 0, false, header);
  }
  for (const char* header : {"GIX89a", "JIF89a", "PNG89a"}) {
    Bytes file = original;
    std::copy(header, header + 6, file.begin());
    EXPECT_EQ(LoadError(file), SGIFInvalidFile) << header;
  }
}

TEST(GifRead, FilesWithoutPixels) {
  const Bytes table = {1, 2, 3, 4, 5, 6};
  // The trailer before any image: an empty picture, with the global table.
  auto trailerFirst = Load(GifFile(5, 5, 0x80, Concat({table, kTrailer})));
  EXPECT_TRUE(trailerFirst->Empty());
  EXPECT_EQ(trailerFirst->Width(), 0);
  EXPECT_EQ(PaletteEntry(*trailerFirst, 1).peBlue, 6);

  // An image of no width or no height on a screen of none.
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
    auto zero = Load(GifFile(0, 0, 0, Concat({ImageBlock(uint16_t(w), uint16_t(h), 0, {}, 2, kPixels01), kTrailer})));
    EXPECT_TRUE(zero->Empty()) << w << "x" << h;
  }
}

TEST(GifRead, AnImageOfNoSizeTakesTheScreensSize) {
  Bytes file = ReadFile(Fixture("gif/pamtogif-23x11.gif"));
  const Bytes descriptor = {0x2C, 0, 0, 0, 0, 23, 0, 11, 0};
  auto at = std::search(file.begin(), file.end(), descriptor.begin(), descriptor.end());
  ASSERT_NE(at, file.end());
  std::fill(at + 5, at + 9, 0);
  ExpectPixels(*Load(file), ReadNetpbm(Fixture("gif/pamtogif-23x11.ppm")), 0, false, "0 x 0 image");
}

// LZW data of literal codes only (code size 8, a clear code before every 250 so that codes
// stay 9 bits wide): any pixels, without an encoder's table.
Bytes LiteralCodes(const Bytes& pixels) {
  Bytes out;
  uint32_t bits = 0, count = 0;
  auto put = [&](uint32_t code) {
    bits |= code << count;
    for (count += 9; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits));
  };
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 250 == 0) put(256);
    put(pixels[i]);
  }
  put(257);
  if (count > 0) out.push_back(uint8_t(bits));
  return out;
}

// Every row lands on its own row of the bitmap, interlaced or not, for widths with and
// without padding, and the padding stays 0.
TEST(GifRead, EveryRowReachesItsPlace) {
  for (bool interlaced : {false, true})
    for (int width : {3, 4})
      for (int height : {1, 2, 3, 5, 8, 9, 17, 37}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (interlaced ? " interlaced" : ""));
        std::vector<int> order;
        if (!interlaced) {
          for (int y = 0; y < height; ++y) order.push_back(y);
        } else {
          for (auto [first, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
            for (int y = first; y < height; y += step) order.push_back(y);
        }
        Bytes pixels;
        for (int y : order)
          for (int x = 0; x < width; ++x) pixels.push_back(uint8_t(5 * y + x));
        auto graphic = Load(GifFile(uint16_t(width), uint16_t(height), 0,
                                    Concat({ImageBlock(uint16_t(width), uint16_t(height), interlaced ? 0x40 : 0, {}, 8,
                                                       LiteralCodes(pixels)),
                                            kTrailer})));
        const size_t stride = size_t(width + 3) / 4 * 4;
        for (int y = 0; y < height; ++y) {
          Bytes want;
          for (int x = 0; x < width; ++x) want.push_back(uint8_t(5 * y + x));
          want.resize(stride, 0);
          EXPECT_EQ(Row(*graphic, y, stride), want) << "row " << y;
        }
      }
}

TEST(GifRead, PalettesAndBlocksBetweenThem) {
  const Bytes global = {10, 20, 30, 40, 50, 60};
  const Bytes local = {200, 0, 0, 0, 200, 0, 0, 0, 200, 1, 1, 1};
  struct Case {
    const char* what;
    Bytes file;
    Rgba pixel0, pixel1;
    int entries;
  } cases[] = {
      {"global table", GifFile(2, 1, 0x80, Concat({global, ImageBlock(2, 1, 0, {}, 2, kPixels01), kTrailer})),
       {10, 20, 30}, {40, 50, 60}, 2},
      {"local table after the global one", GifFile(2, 1, 0x80, Concat({global, ImageBlock(2, 1, 0x81, local, 2, kPixels01)})),
       {200, 0, 0}, {0, 200, 0}, 4},
      // Stray bytes, an empty extension and one with a 0x3B and 0x2C in its data.
      {"stray bytes and extensions",
       GifFile(2, 1, 0x80, Concat({global, {0x00, 0x99, 0x21, 0xFE, 0x00, 0x21, 0xF9, 4, 1, 0x2C, 0x3B, 0x00, 0x00, 0x42},
                                   ImageBlock(2, 1, 0, {}, 2, kPixels01)})),
       {10, 20, 30}, {40, 50, 60}, 2},
  };
  for (const Case& c : cases) {
    auto graphic = Load(c.file);
    EXPECT_EQ(PixelAt(*graphic, 0, 0), c.pixel0) << c.what;
    EXPECT_EQ(PixelAt(*graphic, 1, 0), c.pixel1) << c.what;
    EXPECT_EQ(PaletteCount(*graphic), c.entries) << c.what;
  }

  // No table at all: the bitmap's own 8-bit palette stays.
  auto bare = Load(GifFile(2, 1, 0, Concat({ImageBlock(2, 1, 0, {}, 2, kPixels01), kTrailer})));
  TBitmap fresh;
  fresh.SetPixelFormat(pf8bit);
  fresh.SetSize(1, 1);
  ASSERT_EQ(PaletteCount(*bare), PaletteCount(fresh));
  for (int i : {0, 1, 100, 255}) {
    const PALETTEENTRY a = PaletteEntry(*bare, i), b = PaletteEntry(fresh, i);
    EXPECT_TRUE(a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue) << i;
  }
  EXPECT_EQ(Row(*bare, 0, 2), (std::vector<uint8_t>{0, 1}));
}

TEST(GifRead, DamagedData) {
  const Bytes global = {10, 20, 30, 40, 50, 60};
  // A code above the next free entry, and a code size too large for the tables: the
  // decoder's error passes through.
  EXPECT_EQ(LoadError(GifFile(2, 1, 0x80, Concat({global, ImageBlock(2, 1, 0, {}, 2, kInvalidCode)}))),
            "GIF LZW: invalid opcode.");
  EXPECT_EQ(LoadError(GifFile(2, 1, 0x80, Concat({global, ImageBlock(2, 1, 0, {}, 12, kPixels01)}))),
            "GIF LZW: invalid opcode.");

  // Data for two pixels of a 300 × 200 image: the rest reads as index 0.
  auto sparse = Load(GifFile(2, 1, 0x80, Concat({global, ImageBlock(300, 200, 0, {}, 2, kPixels01)})));
  ASSERT_EQ(sparse->Width(), 300);
  EXPECT_EQ(Row(*sparse, 0, 3), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(Row(*sparse, 199, 300), std::vector<uint8_t>(300, 0));

  // A sub-block that claims more than the stream holds, and a stream that ends after the
  // code size: no error, the picture has its size.
  Bytes cut = GifFile(2, 1, 0x80, Concat({global, ImageBlock(2, 1, 0, {}, 2, {})}));
  cut.pop_back();
  EXPECT_EQ(Load(cut)->Width(), 2);
  cut.insert(cut.end(), {200, 0x44});
  EXPECT_EQ(Row(*Load(cut), 0, 2), (std::vector<uint8_t>{0, 1}));

  // The largest descriptor over a few bytes is refused by the picture budget, before any
  // buffer is sized by it.
  EXPECT_EQ(LoadError(GifFile(2, 1, 0x80, Concat({global, ImageBlock(65535, 65535, 0, {}, 2, kPixels01)}))),
            SOutOfMemory);
}

// Every cut loads a picture of the whole file's size (data cut short are no error) or, cut
// before the image data, fails with the stream's read error.
TEST(GifRead, EveryTruncationFailsWithAReadErrorOrLoadsWhole) {
  for (const char* name : {"gif/pamtogif-interlaced-23x11.gif", "gif/giflib-local-table.gif", "lzw/gif-magick-4.gif"}) {
    const Bytes file = ReadFile(Fixture(name));
    const auto whole = Load(file);
    int loaded = 0;
    for (size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(size));
      const Bytes part(file.begin(), file.begin() + size);
      const std::string error = LoadError(part);
      if (!error.empty()) {
        EXPECT_EQ(error, SReadError);
        continue;
      }
      const auto cut = Load(part);
      EXPECT_EQ(cut->Width(), whole->Width());
      EXPECT_EQ(cut->Height(), whole->Height());
      ++loaded;
    }
    EXPECT_GT(loaded, 0) << name;
  }
}

TEST(GifWrite, SavesAWindowsBitmap) {
  auto graphic = Load(ReadFile(Fixture("gif/pamtogif-23x11.gif")));
  TMemoryStream stream;
  graphic->SaveToStream(stream);
  ASSERT_GT(stream.Size(), 54);
  EXPECT_EQ(stream.Memory()[0], 'B');
  EXPECT_EQ(stream.Memory()[1], 'M');
}

}  // namespace
