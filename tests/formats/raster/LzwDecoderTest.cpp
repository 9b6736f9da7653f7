// The TIFF and GIF LZW decoders: hand-packed code streams at the boundaries of the table
// and the code width, damaged streams, and strips and image data written by libtiff,
// giflib and ImageMagick against those tools' own decoding.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/SysUtils.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using raster_test::Bytes;

// Packs codes of the given widths, most significant bit first (TIFF) or least (GIF).
class CodePacker {
 public:
  explicit CodePacker(bool msbFirst) : msbFirst_(msbFirst) {}
  CodePacker& Put(uint32_t code, int width) {
    for (int i = 0; i < width; ++i) {
      const int bit = msbFirst_ ? (code >> (width - 1 - i)) & 1 : (code >> i) & 1;
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if (bit) bytes_.back() |= uint8_t(msbFirst_ ? 0x80 >> (bits_ % 8) : 1 << (bits_ % 8));
      ++bits_;
    }
    return *this;
  }
  const Bytes& Data() const { return bytes_; }

 private:
  bool msbFirst_;
  Bytes bytes_;
  size_t bits_ = 0;
};

// An encoder-side view of the table for long streams: follows FreeCode and the width the
// decoder expects, so a test can send any codes at the right widths.
class CodeWriter {
 public:
  CodeWriter(bool tiff, int initialCodeSize)
      : tiff_(tiff), packer_(tiff), clear_(tiff ? 256 : 1u << initialCodeSize), initial_(tiff ? 9 : initialCodeSize + 1) {
    width_ = initial_;
    Clear();
  }
  void Clear() {
    packer_.Put(clear_, width_);
    width_ = initial_;
    free_ = clear_ + 2;
    first_ = true;
  }
  void End() { packer_.Put(clear_ + 1, width_); }
  // A data code: every one but the first after a clear defines the entry FreeCode.
  void Code(uint32_t code) {
    packer_.Put(code, width_);
    if (first_) {
      first_ = false;
      return;
    }
    if (tiff_) {
      if (free_ < 4096) ++free_;
      if (free_ == (1u << width_) - 1 && width_ < 12) ++width_;
    } else {
      if (free_ == (1u << width_) - 1 && width_ < 12) ++width_;
      if (free_ < 4095) ++free_;
    }
  }
  uint32_t FreeCode() const { return free_; }
  int Width() const { return width_; }
  const Bytes& Data() const { return packer_.Data(); }

 private:
  bool tiff_;
  CodePacker packer_;
  uint32_t clear_;
  int initial_;
  int width_ = 0;
  uint32_t free_ = 0;
  bool first_ = true;
};

Bytes Decode(TDecoder& decoder, const Bytes& packed, size_t room, uint8_t fill = 0xEE) {
  Bytes out(room, fill);
  const uint8_t* source = packed.data();
  decoder.Decode(source, out.data(), int32_t(packed.size()), int32_t(room));
  EXPECT_EQ(source, packed.data()) << "an LZW decoder leaves Source where it was";
  return out;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

template <class Decoder>
void ExpectInvalidOpcode(Decoder& decoder, const Bytes& packed, const char* message, Bytes* out = nullptr) {
  Bytes dest(64, 0xEE);
  const uint8_t* source = packed.data();
  try {
    decoder.Decode(source, dest.data(), int32_t(packed.size()), int32_t(dest.size()));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), message);
  }
  if (out) *out = dest;
}

TEST(TiffLzw, ShortStreams) {
  struct Case {
    const char* name;
    std::vector<uint32_t> codes;  // 9 bits each
    size_t room;
    Bytes out;
  } cases[] = {
      {"clear, A, B, AB, end", {256, 65, 66, 258, 257}, 6, Str("ABAB\xEE\xEE")},
      {"codes after the end are ignored", {256, 65, 257, 66, 67}, 3, Str("A\xEE\xEE")},
      {"a code equal to FreeCode: the previous string and its first byte", {256, 65, 258, 259, 257}, 8,
       Str("AAAAAA\xEE\xEE")},
      {"no clear code first", {65, 66, 258, 257}, 4, Str("ABAB")},
      {"a clear code restarts the table: 258 is then CC", {256, 65, 66, 256, 67, 258, 257}, 6,
       Str("ABCCC\xEE")},
      {"a string crossing the room is cut, and decoding ends", {256, 65, 66, 258, 258, 999 & 511}, 5, Str("ABABA")},
      {"no room at all", {256, 65, 257}, 0, {}},
  };
  for (const Case& c : cases) {
    CodePacker packer(true);
    for (uint32_t code : c.codes) packer.Put(code, 9);
    TTIFFLZW decoder;
    EXPECT_EQ(Decode(decoder, packer.Data(), c.room), c.out) << c.name;
  }
}

TEST(TiffLzw, PackedDataEndingFirstLeavesTheRest) {
  // A, B, AB, then a code cut in half: its bits are dropped.
  Bytes packed = CodePacker(true).Put(256, 9).Put(65, 9).Put(66, 9).Put(258, 9).Put(258, 9).Data();
  packed.pop_back();
  TTIFFLZW decoder;
  EXPECT_EQ(Decode(decoder, packed, 8), Str("ABAB\xEE\xEE\xEE\xEE"));
  EXPECT_EQ(Decode(decoder, {}, 2), Str("\xEE\xEE"));
}

// A stream of root codes after a clear: entry 258 + k is then root k, root k + 1.
Bytes Roots(size_t n) {
  Bytes roots(n);
  for (size_t i = 0; i < n; ++i) roots[i] = uint8_t(i * 7 + i / 256);
  return roots;
}

TEST(TiffLzw, WidthGrowsOneCodeEarly) {
  // The first code and 252 more define entries up to 509 in 9 bits; the code that
  // defines entry 510 is the last of 9 bits, and the next is read in 10 bits.
  const Bytes roots = Roots(256);
  CodePacker packer(true);
  packer.Put(256, 9);
  for (int i = 0; i < 254; ++i) packer.Put(roots[i], 9);
  packer.Put(300, 10).Put(257, 10);
  TTIFFLZW decoder;
  Bytes out = Decode(decoder, packer.Data(), 256);
  Bytes want(roots.begin(), roots.begin() + 254);
  want.push_back(roots[42]);  // entry 300: roots 42 and 43
  want.push_back(roots[43]);
  EXPECT_EQ(out, want);
}

// Sends single-byte codes until FreeCode reaches `full`; returns the bytes they stand for.
Bytes FillTable(CodeWriter& writer, uint32_t full) {
  const Bytes roots = Roots(5000);
  Bytes sent;
  for (size_t i = 0; writer.FreeCode() < full; ++i) {
    writer.Code(roots[i]);
    sent.push_back(roots[i]);
  }
  return sent;
}

TEST(TiffLzw, FullTableDefinesNothingUntilAClearCode) {
  CodeWriter writer(true, 8);
  Bytes want = FillTable(writer, 4096);
  ASSERT_EQ(writer.Width(), 12);
  const size_t last = want.size() - 2;  // entry 4095 is the last pair
  // More codes define nothing: entry 4095 keeps its string.
  writer.Code(1);
  writer.Code(4095);
  writer.Code(300);
  want.insert(want.end(), {1, want[last], want[last + 1], want[42], want[43]});
  writer.Clear();
  writer.Code(65);
  writer.Code(258);  // after the clear, the first entry anew
  writer.End();
  want.insert(want.end(), {65, 65, 65});
  TTIFFLZW decoder;
  EXPECT_EQ(Decode(decoder, writer.Data(), want.size()), want);
}

TEST(TiffLzw, DamagedStreams) {
  TTIFFLZW decoder;
  Bytes out;
  // 300 is past FreeCode (258): what came before stays in Dest.
  ExpectInvalidOpcode(decoder, CodePacker(true).Put(256, 9).Put(65, 9).Put(300, 9).Data(), "TIF LZW: invalid opcode.",
                      &out);
  EXPECT_EQ(out[0], 65);
  EXPECT_EQ(out[1], 0xEE);
  // A first code that is no single byte outputs that entry's last byte (0 in a new
  // decoder); repeating it defines entry 258 through itself, and the cycle is an error.
  TTIFFLZW fresh;
  ExpectInvalidOpcode(fresh, CodePacker(true).Put(256, 9).Put(258, 9).Put(258, 9).Put(258, 9).Data(),
                      "TIF LZW: invalid opcode.", &out);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0, 0, 0, 0, 0xEE}));
}

TEST(TiffLzw, FirstCodeOfALaterCallIsTheEntrysLastByte) {
  TTIFFLZW decoder;
  Decode(decoder, CodePacker(true).Put(256, 9).Put(65, 9).Put(66, 9).Put(257, 9).Data(), 2);  // 258 = AB
  EXPECT_EQ(Decode(decoder, CodePacker(true).Put(256, 9).Put(258, 9).Put(257, 9).Data(), 2), Str("B\xEE"));
}

TEST(GifLzw, ShortStreams) {
  struct Case {
    const char* name;
    uint8_t initial;
    std::vector<std::pair<uint32_t, int>> codes;
    Bytes out;
  } cases[] = {
      // Code size 2: clear 4, end 5, first entry 6; 3 bits until entry 7 is defined.
      {"2-bit roots, then 4 bits after entry 7", 2,
       {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {5, 4}},
       {1, 2, 1, 2, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"a code equal to FreeCode", 2, {{4, 3}, {3, 3}, {6, 3}, {5, 3}}, {3, 3, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"8-bit roots", 8, {{256, 9}, {200, 9}, {201, 9}, {258, 9}, {257, 9}}, {200, 201, 200, 201, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      // No end code fits one bit: the byte's five padding bits are five more codes 0.
      {"code size 0: one root, one-bit codes", 0, {{1, 1}, {0, 1}, {0, 1}}, {0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    CodePacker packer(false);
    for (auto [code, width] : c.codes) packer.Put(code, width);
    TGIFLZW decoder;
    decoder.InitialCodeSize = c.initial;
    EXPECT_EQ(Decode(decoder, packer.Data(), 10), c.out) << c.name;
  }
}

TEST(GifLzw, WidthGrowsAfterEntry511) {
  const Bytes roots = Roots(256);
  CodePacker packer(false);
  packer.Put(256, 9);
  for (int i = 0; i < 255; ++i) packer.Put(roots[i], 9);  // the last defines entry 511
  packer.Put(511, 10).Put(257, 10);
  TGIFLZW decoder;
  decoder.InitialCodeSize = 8;
  Bytes want(roots.begin(), roots.begin() + 255);
  want.insert(want.end(), {roots[253], roots[254]});
  EXPECT_EQ(Decode(decoder, packer.Data(), want.size()), want);
}

TEST(GifLzw, FullTableRedefinesEntry4095) {
  CodeWriter writer(false, 8);
  Bytes want = FillTable(writer, 4095);
  // Now each code defines entry 4095 anew, and 4095 is the code not yet defined: the
  // previous string followed by its first byte.
  writer.Code(10);
  writer.Code(20);
  writer.Code(4095);
  writer.Code(30);
  writer.End();
  want.insert(want.end(), {10, 20, 20, 20, 30});
  TGIFLZW decoder;
  decoder.InitialCodeSize = 8;
  EXPECT_EQ(Decode(decoder, writer.Data(), want.size()), want);

  // Entry 4095 defined through itself (4095 twice in a row) makes a cycle: an error.
  CodeWriter cycle(false, 8);
  FillTable(cycle, 4095);
  cycle.Code(10);
  cycle.Code(4095);
  cycle.Code(4095);
  cycle.Code(4095);
  Bytes room(5000);
  const uint8_t* source = cycle.Data().data();
  TGIFLZW again;
  again.InitialCodeSize = 8;
  EXPECT_THROW(again.Decode(source, room.data(), int32_t(cycle.Data().size()), int32_t(room.size())), Exception);
}

TEST(GifLzw, DamagedStreamsAndCodeSizes) {
  TGIFLZW decoder;
  decoder.InitialCodeSize = 2;
  ExpectInvalidOpcode(decoder, CodePacker(false).Put(4, 3).Put(1, 3).Put(7, 3).Data(), "GIF LZW: invalid opcode.");
  // From 12 bits on the table could hold no entry: refused before any byte is read.
  decoder.InitialCodeSize = 12;
  ExpectInvalidOpcode(decoder, CodePacker(false).Put(0, 13).Data(), "GIF LZW: invalid opcode.");
  // 11 is the largest that fits: clear 2048, 12-bit codes from the start.
  decoder.InitialCodeSize = 11;
  EXPECT_EQ(Decode(decoder, CodePacker(false).Put(2048, 12).Put(2047, 12).Put(2049, 12).Data(), 2),
            (Bytes{0xFF, 0xEE}));
  // Output full: the invalid code after it is never looked at.
  decoder.InitialCodeSize = 2;
  EXPECT_EQ(Decode(decoder, CodePacker(false).Put(4, 3).Put(1, 3).Put(7, 3).Data(), 1), (Bytes{1}));
}

// --- Files written by the reference tools --------------------------------------------------

struct TiffStrips {
  int width = 0, height = 0, samples = 1, predictor = 1, rowsPerStrip = 0;
  std::vector<Bytes> strips;
};

// The few tags the strip test needs from a little-endian TIFF as tiffcp writes it.
TiffStrips ReadTiffStrips(const Bytes& file) {
  TiffStrips t;
  const uint8_t* p = file.data();
  const uint32_t ifd = ReadU32LE(p + 4);
  const int n = ReadU16LE(p + ifd);
  std::vector<uint32_t> offsets, counts;
  auto values = [&](const uint8_t* e) {
    const int type = ReadU16LE(e + 2);
    const uint32_t count = ReadU32LE(e + 4);
    const size_t item = type == 3 ? 2 : 4;
    const uint8_t* v = count * item <= 4 ? e + 8 : p + ReadU32LE(e + 8);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(item == 2 ? ReadU16LE(v + 2 * i) : ReadU32LE(v + 4 * i));
    return out;
  };
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = p + ifd + 2 + 12 * i;
    const int tag = ReadU16LE(e);
    if (tag == 256) t.width = int(values(e)[0]);
    if (tag == 257) t.height = int(values(e)[0]);
    if (tag == 259) {
      EXPECT_EQ(values(e)[0], 5u) << "LZW";
    }
    if (tag == 273) offsets = values(e);
    if (tag == 277) t.samples = int(values(e)[0]);
    if (tag == 278) t.rowsPerStrip = int(values(e)[0]);
    if (tag == 279) counts = values(e);
    if (tag == 317) t.predictor = int(values(e)[0]);
  }
  for (size_t s = 0; s < offsets.size(); ++s)
    t.strips.emplace_back(file.begin() + offsets[s], file.begin() + offsets[s] + counts[s]);
  return t;
}

TEST(TiffLzw, StripsWrittenByLibtiff) {
  struct Case {
    const char* tiff;
    const char* reference;
  } cases[] = {
      {"lzw/tiff-rgb-strips.tif", "lzw/tiff-rgb-strips.ppm"},
      {"lzw/tiff-grey-predictor.tif", "lzw/tiff-grey-predictor.pgm"},
  };
  for (const Case& c : cases) {
    const TiffStrips t = ReadTiffStrips(raster_test::ReadFile(raster_test::Fixture(c.tiff)));
    const raster_test::Reference ref = raster_test::ReadNetpbm(raster_test::Fixture(c.reference));
    ASSERT_EQ(t.width, ref.width) << c.tiff;
    ASSERT_EQ(t.height, ref.height) << c.tiff;
    const size_t rowBytes = size_t(t.width) * t.samples;
    Bytes pixels;
    TTIFFLZW decoder;  // one decoder for all strips, as the reader uses it
    for (size_t s = 0; s < t.strips.size(); ++s) {
      const int rows = std::min(t.rowsPerStrip, t.height - int(s) * t.rowsPerStrip);
      Bytes strip = Decode(decoder, t.strips[s], rows * rowBytes, 0);
      if (t.predictor == 2)
        for (int y = 0; y < rows; ++y)
          for (size_t i = t.samples; i < rowBytes; ++i) strip[y * rowBytes + i] += strip[y * rowBytes + i - t.samples];
      pixels.insert(pixels.end(), strip.begin(), strip.end());
    }
    int wrong = 0;
    for (int i = 0; i < t.width * t.height; ++i) {
      const raster_test::Rgba want = ref.pixels[i];
      const uint8_t* got = &pixels[size_t(i) * t.samples];
      const raster_test::Rgba have =
          t.samples == 3 ? raster_test::Rgba{got[0], got[1], got[2], 255} : raster_test::Rgba{got[0], got[0], got[0], 255};
      if (have != want && wrong++ < 5) ADD_FAILURE() << c.tiff << " pixel " << i << ": " << have << " want " << want;
    }
  }
}

struct GifImage {
  int width = 0, height = 0;
  uint8_t minCodeSize = 0;
  std::vector<raster_test::Rgba> colours;
  Bytes data;  // the image's sub-blocks joined
};

// The first image of a GIF with a global or local colour table.
GifImage ReadGifImage(const Bytes& file) {
  GifImage g;
  size_t at = 13;
  auto table = [&](uint8_t flags) {
    if (!(flags & 0x80)) return;
    g.colours.clear();
    for (int i = 0; i < (2 << (flags & 7)); ++i, at += 3) g.colours.push_back({file[at], file[at + 1], file[at + 2], 255});
  };
  table(file[10]);
  while (file[at] == 0x21) {  // extensions
    at += 2;
    while (file[at] != 0) at += file[at] + 1;
    ++at;
  }
  EXPECT_EQ(file[at], 0x2C);
  g.width = ReadU16LE(&file[at + 5]);
  g.height = ReadU16LE(&file[at + 7]);
  const uint8_t flags = file[at + 9];
  EXPECT_FALSE(flags & 0x40) << "interlaced";
  at += 10;
  table(flags);
  g.minCodeSize = file[at++];
  while (file[at] != 0) {
    g.data.insert(g.data.end(), file.begin() + at + 1, file.begin() + at + 1 + file[at]);
    at += file[at] + 1;
  }
  return g;
}

TEST(GifLzw, ImagesWrittenByGiflibAndImageMagick) {
  for (const char* name : {"gif-giflib-256", "gif-magick-256", "gif-magick-4"}) {
    const std::string base = std::string("lzw/") + name;
    const GifImage g = ReadGifImage(raster_test::ReadFile(raster_test::Fixture(base + ".gif")));
    const raster_test::Reference ref = raster_test::ReadNetpbm(raster_test::Fixture(base + ".ppm"));
    ASSERT_EQ(g.width, ref.width) << name;
    ASSERT_EQ(g.height, ref.height) << name;
    TGIFLZW decoder;
    decoder.InitialCodeSize = g.minCodeSize;
    const Bytes indices = Decode(decoder, g.data, size_t(g.width) * g.height, 0xFF);
    int wrong = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
      const raster_test::Rgba have = indices[i] < g.colours.size() ? g.colours[indices[i]] : raster_test::Rgba{};
      if (have != ref.pixels[i] && wrong++ < 5)
        ADD_FAILURE() << name << " pixel " << i << ": " << have << " want " << ref.pixels[i];
    }
  }
}

}  // namespace
