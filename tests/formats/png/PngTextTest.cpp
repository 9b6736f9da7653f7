// Text, time and physical-size chunks: read into their fields, written back from them, and
// carried by copies; the whole-buffer zlib routines of the compressed text.

#include <gtest/gtest.h>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

// The string's length counts, not a terminator, so a text with a zero byte inside must be built
// with an explicit length, as in std::string("a\0b", 3).
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A picture of the red pixel with `chunk` before its image data.
TPngPicture* LoadWith(TPngPicture& picture, const Bytes& chunk) {
  // The chunk goes directly behind IHDR, which puts it in slot 1, where Second looks for it.
  Load(picture, Join({Signature(), Chunk("IHDR", HeaderData(1, 1, 8, 2)), chunk, Chunk("IDAT", RedPixelData()),
                      Chunk("IEND", {})}));
  return &picture;
}

// Returns the chunk in slot 1 as a T, or null with a recorded failure if it has another class. The
// picture owns the chunk, so the pointer must not outlive it.
template <typename T>
T* Second(TPngPicture& picture) {
  T* chunk = As<T>(picture.ChunkList->ChunkAt(1));
  EXPECT_NE(chunk, nullptr);
  return chunk;
}

// The data of the picture's chunk `name` as written.
Bytes WrittenData(TPngPicture& picture, const std::string& name) { return ChunkData(Save(picture), name); }

// A zTXt chunk's data: keyword, separator, method byte, the stream.
Bytes CompressedText(const std::string& keyword, const Bytes& stream, uint8_t method = 0) {
  // The first zero ends the keyword and the second byte is the method. With keyword "k" the stream
  // therefore starts at offset 3.
  return Join({Text(keyword), {0, method}, stream});
}

}  // namespace

TEST(PngText, TextChunksReadAndWriteTheirBytes) {
  // `written` is kept apart from `data` because saving rebuilds the chunk from its fields:
  // "NoText" comes back with a separator, 7 bytes instead of 6, and the two bytes {'a', 0} come
  // back as the separator alone.
  struct Case {
    const char* what;
    Bytes data;
    std::string keyword, text;
    Bytes written;
  } cases[] = {
      {"keyword and text", Text(std::string("Title\0Sunset", 12)), "Title", "Sunset", Text(std::string("Title\0Sunset", 12))},
      {"Latin-1 bytes as they are", Text(std::string("Auteur\0Ren\xE9 \xC0", 13)), "Auteur", "Ren\xE9 \xC0",
       Text(std::string("Auteur\0Ren\xE9 \xC0", 13))},
      {"no zero byte: all keyword", Text("NoText"), "NoText", "", Text(std::string("NoText\0", 7))},
      {"an empty text", Text(std::string("Comment\0", 8)), "Comment", "", Text(std::string("Comment\0", 8))},
      {"an empty keyword is kept", Text(std::string("\0abc", 4)), "", "abc", Text(std::string("\0abc", 4))},
      {"two bytes say nothing", {'a', 0}, "", "", {0}},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    auto* chunk = Second<TChunktEXt>(*LoadWith(picture, Chunk("tEXt", c.data)));
    ASSERT_NE(chunk, nullptr) << c.what;
    EXPECT_EQ(chunk->Keyword, c.keyword) << c.what;
    EXPECT_EQ(chunk->Text, c.text) << c.what;
    EXPECT_EQ(WrittenData(picture, "tEXt"), c.written) << c.what;
  }
}

TEST(PngText, CompressedTextDecompressesWhole) {
  std::string long1000;
  // Steps through the alphabet seven letters at a time (a, h, o, v, c, ...), so a lost or repeated
  // block would usually show as a break in the sequence.
  for (int i = 0; i < 1000; ++i) long1000 += char('a' + i * 7 % 26);
  // Lengths 1000, 256, 257 and 1: output that ends on a round block size, one byte past it, and
  // well beyond it must all arrive whole.
  const std::string texts[] = {long1000, long1000.substr(0, 256), long1000.substr(0, 257), "x"};
  for (const std::string& text : texts) {
    TPngPicture picture;
    auto* chunk = Second<TChunkzTXt>(*LoadWith(picture, Chunk("zTXt", CompressedText("Comment", Deflate(Text(text))))));
    EXPECT_EQ(chunk->Keyword, "Comment");
    EXPECT_EQ(chunk->Text, text) << text.size();
  }
  // The method byte is not looked at.
  TPngPicture method1;
  EXPECT_EQ(Second<TChunkzTXt>(*LoadWith(method1, Chunk("zTXt", CompressedText("k", Deflate(Text("abc")), 1))))->Text,
            "abc");
}

TEST(PngText, DamagedCompressedTextLoadsEmpty) {
  const Bytes stream = Deflate(Text("some text"));
  // A zlib stream ends in a four-byte checksum. Cutting three bytes leaves the compressed text
  // intact but the stream unfinished, which must count as damage.
  Bytes truncated(stream.begin(), stream.end() - 3), damaged = stream;
  // Index 2 is the first byte after the two-byte zlib header, where the first block's type is
  // stored.
  damaged[2] ^= 0xFF;
  Bytes dictionary = {0x78, 0xBB, 0, 0, 0, 1, 0x4B, 0x04, 0};  // asks for a preset dictionary
  // Past the 16 MiB limit once decompressed: a few kilobytes of zeros.
  const Bytes bomb = Deflate(Bytes(size_t(kMaxTextBytes) + 1, 0));
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"damaged stream", CompressedText("k", damaged)},
      {"stream cut short", CompressedText("k", truncated)},
      {"preset dictionary", CompressedText("k", dictionary)},
      {"larger than 16 MiB", CompressedText("k", bomb)},
      {"nothing after the method byte", CompressedText("k", {})},
      {"no method byte", {'k', 'e', 'y', 0}},
      {"no zero byte", Text("keyword")},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    // TryLoad turns an exception into an outcome, so a case that raises is reported by its name.
    Outcome outcome = TryLoad(picture, Join({Signature(), Chunk("IHDR", HeaderData(1, 1, 8, 2)), Chunk("zTXt", c.data),
                                             Chunk("IDAT", RedPixelData()), Chunk("IEND", {})}));
    // Bad compressed text must not cost the user the picture: the load succeeds and only the text
    // is empty.
    ASSERT_EQ(outcome.type, nullptr) << c.what << ": " << outcome.message;
    auto* chunk = Second<TChunkzTXt>(picture);
    EXPECT_EQ(chunk->Text, "") << c.what;
    // IHDR, zTXt, IDAT and IEND: the damaged chunk stays in the list instead of being dropped.
    EXPECT_EQ(picture.ChunkList->SlotCount(), 4) << c.what;
  }
  // Its CRC is still checked.
  TPngPicture picture;
  // The stream itself is good here and only the CRC is wrong, so the error can come from nothing
  // else. The empty message means that only the exception class is compared.
  ExpectError(TryLoad(picture, Join({Signature(), Chunk("IHDR", HeaderData(1, 1, 8, 2)),
                                     Chunk("zTXt", CompressedText("k", stream), false), Chunk("IDAT", RedPixelData()),
                                     Chunk("IEND", {})})),
              typeid(EPngInvalidCRC), "", "zTXt with a wrong CRC");
}

TEST(PngText, CompressedTextWritesOneCompleteStream) {
  TPngPicture picture;
  auto* chunk = Second<TChunkzTXt>(*LoadWith(picture, Chunk("zTXt", CompressedText("Comment", Deflate(Text("old"))))));
  std::string big;
  // Values run from 1 to 251, so the text holds bytes above 127 but no zero byte.
  for (int i = 0; i < 10000; ++i) big += char(i * 31 % 251 + 1);
  chunk->Text = big;
  Bytes data = WrittenData(picture, "zTXt");
  ASSERT_GT(data.size(), 9u);
  // Seven keyword bytes, the separator and method byte 0 make 9, so the stream starts at offset 9.
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 9), Join({Text("Comment"), {0, 0}}));
  // Inflate also fails the test when the stream has no proper end, so a text cut off while writing
  // cannot pass.
  EXPECT_EQ(Inflate(Bytes(data.begin() + 9, data.end())), Text(big));

  // An empty text goes out as one blank, and stays one.
  chunk->Text.clear();
  data = WrittenData(picture, "zTXt");
  EXPECT_EQ(Inflate(Bytes(data.begin() + 9, data.end())), Text(" "));
  // Saving changes the field itself: the blank put in for the empty text remains in the chunk
  // after the write.
  EXPECT_EQ(chunk->Text, " ");

  // A text zlib cannot compress leaves the chunk out.
  picture.DeflateLevel = 42;
  // zlib accepts levels up to 9, so 42 makes the compression fail. The chunk takes the level from
  // its picture.
  TMemoryStream stream;
  EXPECT_FALSE(chunk->WriteToStream(stream));
  // Nothing at all may be written, not even the length and name, or the file would hold a broken
  // chunk frame.
  EXPECT_EQ(stream.Size(), 0);
}

TEST(PngText, TimeAndPhysicalSize) {
  TPngPicture time;
  // The year is big-endian: 0x07D1 = 7 * 256 + 209 = 2001. The other five fields are one byte
  // each.
  auto* t = Second<TChunktIME>(*LoadWith(time, Chunk("tIME", {0x07, 0xD1, 0x0C, 0x1F, 0x17, 0x3B, 0x3C})));
  EXPECT_EQ(t->Year, 2001);
  EXPECT_EQ(t->Month, 12);
  EXPECT_EQ(t->Day, 31);
  EXPECT_EQ(t->Hour, 23);
  EXPECT_EQ(t->Minute, 59);
  // Second 60, a leap second, is kept as read and not clamped to 59.
  EXPECT_EQ(t->Second, 60);
  EXPECT_EQ(WrittenData(time, "tIME"), (Bytes{0x07, 0xD1, 0x0C, 0x1F, 0x17, 0x3B, 0x3C}));

  TPngPicture size;
  // 0x0B13 = 11 * 256 + 19 = 2835 for both axes, then the unit byte.
  auto* p = Second<TChunkpHYs>(*LoadWith(size, Chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1})));
  EXPECT_EQ(p->PixelsPerUnitX, 2835u);
  EXPECT_EQ(p->PixelsPerUnitY, 2835u);
  EXPECT_EQ(p->UnitSpecifier, 1);
  EXPECT_EQ(WrittenData(size, "pHYs"), (Bytes{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}));

  // Other lengths are kept with zero fields and written at the standard length.
  TPngPicture shortSize, shortTime;
  // Eight bytes are one too few for pHYs and, below, one too many for tIME. The filler is 7 rather
  // than 0, so zero fields show that the data was not read.
  EXPECT_EQ(Second<TChunkpHYs>(*LoadWith(shortSize, Chunk("pHYs", Bytes(8, 7))))->PixelsPerUnitX, 0u);
  EXPECT_EQ(WrittenData(shortSize, "pHYs"), Bytes(9, 0));
  EXPECT_EQ(Second<TChunktIME>(*LoadWith(shortTime, Chunk("tIME", Bytes(8, 7))))->Year, 0);
  EXPECT_EQ(WrittenData(shortTime, "tIME"), Bytes(7, 0));
}

TEST(PngText, CopiesCarryTheFields) {
  TPngPicture source;
  Load(source, Join({Signature(), Chunk("IHDR", HeaderData(1, 1, 8, 2)), Chunk("tEXt", Text(std::string("a\0b", 3))),
                     Chunk("zTXt", CompressedText("c", Deflate(Text("d")))), Chunk("tIME", {7, 0xD1, 1, 2, 3, 4, 5}),
                     Chunk("pHYs", {0, 0, 0, 1, 0, 0, 0, 2, 0}), Chunk("IDAT", RedPixelData()), Chunk("IEND", {})}));
  TPngPicture copy;
  copy.Assign(&source);
  // Slots follow the file order: IHDR 0, tEXt 1, zTXt 2, tIME 3, pHYs 4.
  EXPECT_EQ(As<TChunkzTXt>(copy.ChunkList->ChunkAt(2))->Text, "d");
  EXPECT_EQ(As<TChunktIME>(copy.ChunkList->ChunkAt(3))->Second, 5);
  EXPECT_EQ(As<TChunkpHYs>(copy.ChunkList->ChunkAt(4))->PixelsPerUnitY, 2u);
  EXPECT_EQ(Save(copy), Save(source));
  // A copy between different classes is refused.
  TChunktIME time(&copy);
  // Slot 1 holds the tEXt chunk, which has no time fields to copy. The local time chunk names the
  // copy as its owner but is never added to its list.
  EXPECT_THROW(time.CopyFrom(copy.ChunkList->ChunkAt(1)), EPngError);
}

TEST(PngText, WholeBufferRoutines) {
  std::vector<uint8_t> out;
  std::string error;
  const Bytes input = Text("compressed once, inflated once");
  // The two routines order their last arguments differently: DeflateBuffer takes the error before
  // the output, InflateBuffer the output before the error.
  ASSERT_TRUE(DeflateBuffer(input.data(), int64_t(input.size()), 9, error, out));
  EXPECT_EQ(Inflate(Bytes(out.begin(), out.end())), input);
  // The stream is copied because `out` is used again as the output of the next call, which must
  // replace its contents and not append to them.
  const Bytes stream(out.begin(), out.end());
  ASSERT_TRUE(InflateBuffer(stream.data(), int64_t(stream.size()), out, error));
  EXPECT_EQ(Bytes(out.begin(), out.end()), input);

  // Failures say why and hand back nothing.
  EXPECT_FALSE(InflateBuffer(stream.data(), int64_t(stream.size()) - 1, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(error.empty());
  // The last argument limits the decompressed size. It is one below the input's length, so an
  // otherwise good stream is refused.
  EXPECT_FALSE(InflateBuffer(stream.data(), int64_t(stream.size()), out, error, int64_t(input.size()) - 1));
  // Cleared so that the message checked below can only come from DeflateBuffer, which is given
  // level 10, one above zlib's highest.
  error.clear();
  EXPECT_FALSE(DeflateBuffer(input.data(), int64_t(input.size()), 10, error, out));
  EXPECT_FALSE(error.empty());
}
