// The chunk stream: signature, framing, CRC-32, the loader's checks, writing back, the
// chunk-class registry and the pointer lists.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

// The variable exists only for its initializer, which registers the environment before the tests
// are run. GoogleTest takes ownership of the object, so it must not be deleted here, and its
// set-up covers the tests of the whole program.
const ::testing::Environment* const kCodec = ::testing::AddGlobalTestEnvironment(new CodecEnvironment);

// Takes the four bytes by count, because a name may contain zero bytes: as a C string, "\0abc"
// would come out empty.
std::string NameOf(const TChunk* chunk) { return std::string(reinterpret_cast<const char*>(chunk->NameBytes), 4); }

std::vector<std::string> ChunkNames(const TPngPicture& picture) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < picture.ChunkList->SlotCount(); ++i) names.push_back(NameOf(picture.ChunkList->ChunkAt(i)));
  return names;
}

}  // namespace

TEST(PngCrc, CheckValuesOfKnownChunks) {
  struct Case {
    const char* what;
    Bytes bytes;  // name and data
    // As in a PNG file, the sum covers the name and the data but not the length field.
    uint32_t crc;
  } cases[] = {
      {"IEND without data", {'I', 'E', 'N', 'D'}, 0xAE426082u},
      {"IHDR of 1 x 1 truecolour", Join({{'I', 'H', 'D', 'R'}, HeaderData(1, 1, 8, 2)}), 0x907753DEu},
      {"IDAT of the red pixel", Join({{'I', 'D', 'A', 'T'}, RedPixelData()}), 0xC9FE92EFu},
      {"the digits 1 to 9", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xCBF43926u},
  };
  // The caller does both inversions: it starts with all ones and complements the result.
  // 0xCBF43926 is the well-known CRC-32 check value for the nine digits, which pins the polynomial
  // and bit order independently of any PNG data.
  for (const Case& c : cases)
    EXPECT_EQ(~CrcUpdate(0xFFFFFFFFu, c.bytes.data(), int64_t(c.bytes.size())), c.crc) << c.what;
  // The running value is neither inverted on entry nor on exit.
  EXPECT_EQ(CrcUpdate(0, nullptr, 0), 0u);
}

TEST(PngCrc, ByteOrderSwaps) {
  EXPECT_EQ(SwapEndian32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapEndian16(0xABCD), 0xCDAB);
}

// What the red pixel's image data becomes when written with the default settings: its row
// with filter Sub, compressed at level 7.
Bytes RedPixelWritten() { return Chunk("IDAT", Deflate({1, 0xFF, 0, 0}, 7)); }

TEST(PngChunkStream, RedPixelFileLoadsThreeChunksAndSavesThemInOrder) {
  const Bytes file = RedPixelFile();
  // 8 bytes of signature, 25 for IHDR, 24 for IDAT and 12 for IEND. Each chunk has 12 bytes of
  // frame around its data: length, name and CRC.
  ASSERT_EQ(file.size(), 69u);
  TPngPicture picture;
  Load(picture, file);
  ASSERT_EQ(picture.ChunkList->SlotCount(), 3);
  EXPECT_EQ(picture.ChunkList->ChunkAt(0)->ClassType(), TChunkIHDR::StaticClass());
  EXPECT_EQ(picture.ChunkList->ChunkAt(1)->ClassType(), TChunkIDAT::StaticClass());
  EXPECT_EQ(picture.ChunkList->ChunkAt(2)->ClassType(), TChunkIEND::StaticClass());
  EXPECT_EQ(picture.Width(), 1);
  EXPECT_EQ(picture.Height(), 1);
  EXPECT_FALSE(picture.Empty());
  // The image data is not copied from the file but encoded again from the pixels, hence
  // RedPixelWritten. Filter Sub subtracts the pixel to the left; the only pixel has none, so its
  // bytes stay FF 00 00 behind the filter byte 1.
  EXPECT_EQ(Save(picture), Join({Signature(), Chunk("IHDR", HeaderData(1, 1, 8, 2)), RedPixelWritten(), Chunk("IEND", {})}));
}

TEST(PngChunkStream, RejectsDamagedFiles) {
  const Bytes sig = Signature();
  const Bytes ihdr = Chunk("IHDR", HeaderData(1, 1, 8, 2));
  const Bytes idat = Chunk("IDAT", RedPixelData());
  const Bytes iend = Chunk("IEND", {});
  // Index 4 is the CR of the signature's CR LF pair, which is there to expose files damaged by
  // newline conversion.
  Bytes lfSignature = sig;
  lfSignature[4] = 0x0A;
  const std::string crcError =
      "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc error)";
  const std::string unexpectedEnd =
      "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";
  const std::string notFirst =
      "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
      "(IHDR chunk is not the first)";
  const std::string critical =
      "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded.";
  const std::string badHeader =
      "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
      "might be corrupted";
  // Read as signed, the length 0xFFFFFFF4 is -12. After the 8 bytes of length and name, skipping
  // -12 bytes of data and 4 of CRC would land on the start of the same chunk, and the loader would
  // read it forever. Such lengths must be refused before any seek. A length of 1000000 is legal in
  // itself, so those cases end in a CRC error instead.
  struct Case {
    const char* what;
    Bytes file;
    const std::type_info& error;
    std::string message;
    // How many chunks the list holds after the failure, since a failed load keeps what it had
    // read. A chunk refused for its length or a cut name is not among them, but one refused for an
    // unknown critical name or a bad CRC is: header plus "PrVt" gives 2.
    int chunksLeft;
  } cases[] = {
      {"empty stream", {}, typeid(EPNGInvalidFileHeader),
       "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
       "header. This file may be corruped, try obtaining it again.",
       0},
      {"signature with LF for CR LF", Join({lfSignature, ihdr, idat, iend}), typeid(EPNGInvalidFileHeader), "", 0},
      {"bare signature", sig, typeid(EPngUnexpectedEnd), unexpectedEnd, 0},
      {"cHRM first", Join({sig, Chunk("cHRM", Bytes(32, 0)), ihdr, idat, iend}), typeid(EPNGIHDRNotFirst), notFirst, 0},
      {"header in lower case", Join({sig, Chunk("ihdr", HeaderData(1, 1, 8, 2)), idat, iend}),
       typeid(EPNGIHDRNotFirst), notFirst, 0},
      {"IEND before IDAT", Join({sig, ihdr, iend, idat}), typeid(EPNGNoImageData),
       "This \"Portable Network Graphics\" image contains no data.", 2},
      {"unknown critical chunk", Join({sig, ihdr, Chunk("PrVt", {1, 2, 3}), idat, iend}),
       typeid(EPNGUnknownCriticalChunk), critical, 2},
      {"unknown critical chunk, bad CRC: the name is tested first",
       Join({sig, ihdr, Chunk("PrVt", {1, 2, 3}, false), idat, iend}), typeid(EPNGUnknownCriticalChunk), critical, 2},
      {"private ancillary chunk, bad CRC", Join({sig, ihdr, Chunk("prVt", {1, 2, 3}, false), idat, iend}),
       typeid(EPngInvalidCRC), crcError, 2},
      {"header with bad CRC", Join({sig, Chunk("IHDR", HeaderData(1, 1, 8, 2), false), idat, iend}),
       typeid(EPngInvalidCRC), crcError, 1},
      {"length 0x80000000", Join({sig, ihdr, Frame("IDAT", 0x80000000u), Bytes(16, 0)}), typeid(EPngUnexpectedEnd),
       unexpectedEnd, 1},
      {"skipped chunk of length 0xFFFFFFF4 (would seek back)", Join({sig, ihdr, Frame("cHRM", 0xFFFFFFF4u), idat, iend}),
       typeid(EPngUnexpectedEnd), unexpectedEnd, 1},
      {"second IDAT of length 0xFFFFFFF4", Join({sig, ihdr, idat, Frame("IDAT", 0xFFFFFFF4u), iend}),
       typeid(EPngUnexpectedEnd), unexpectedEnd, 2},
      {"image data chunk longer than the file", Join({sig, ihdr, Frame("IDAT", 1000000), RedPixelData(), Bytes(8, 0)}),
       typeid(EPngInvalidCRC), crcError, 2},
      {"chunk longer than the file", Join({sig, ihdr, idat, Frame("prVt", 1000000), Bytes(20, 0)}),
       typeid(EPngInvalidCRC), crcError, 3},
      {"CRC cut short", Join({sig, ihdr, Bytes(idat.begin(), idat.end() - 2)}), typeid(EPngInvalidCRC), crcError, 2},
      {"length cut short", Join({sig, ihdr, Bytes{0, 0}}), typeid(EPngUnexpectedEnd), unexpectedEnd, 1},
      {"name cut short", Join({sig, ihdr, Bytes{0, 0, 0, 12, 'I', 'D'}}), typeid(EPngUnexpectedEnd), unexpectedEnd, 1},
      {"second header", Join({sig, ihdr, ihdr, idat, iend}), typeid(EPngInvalidIHDR), badHeader, 1},
      {"file ends before IEND", Join({sig, ihdr, idat}), typeid(EPngUnexpectedEnd), unexpectedEnd, 2},
  };
  for (const Case& c : cases) {
    // A new picture for each case, so that chunks left by one failure do not count in the next.
    TPngPicture picture;
    ExpectError(TryLoad(picture, c.file), c.error, c.message, c.what);
    EXPECT_EQ(picture.ChunkList->SlotCount(), c.chunksLeft) << c.what;
  }
}

TEST(PngChunkStream, AcceptsOddButValidFiles) {
  const Bytes sig = Signature();
  const Bytes ihdr = Chunk("IHDR", HeaderData(1, 1, 8, 2));
  const Bytes idat = Chunk("IDAT", RedPixelData());
  const Bytes iend = Chunk("IEND", {});
  // The lower-case first letter marks the chunk as ancillary, so an unknown one is kept. "PrVt"
  // with a capital P is critical and makes the load fail.
  const Bytes prvt = Chunk("prVt", {9, 8, 7, 6});
  const Bytes written = RedPixelWritten();
  // Whether a bad CRC matters depends on whether the chunk is read: cHRM and a later run of IDAT
  // are skipped, so theirs goes unnoticed, while a private chunk is kept and therefore checked.
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> chunks;
    // Differs from the input wherever the loader drops something, such as cHRM or bytes after
    // IEND, and holds newly encoded image data in place of the original IDAT.
    Bytes saved;  // what saving writes
  } cases[] = {
      {"cHRM with a bad CRC is dropped unread", Join({sig, ihdr, Chunk("cHRM", Bytes(32, 1), false), idat, iend}),
       {"IHDR", "IDAT", "IEND"}, Join({sig, ihdr, written, iend})},
      {"private ancillary chunk kept in place", Join({sig, ihdr, prvt, idat, iend}), {"IHDR", "prVt", "IDAT", "IEND"},
       Join({sig, ihdr, prvt, written, iend})},
      {"name starting with a zero byte kept raw", Join({sig, ihdr, Chunk(std::string("\0abc", 4), {1}), idat, iend}),
       {"IHDR", std::string("\0abc", 4), "IDAT", "IEND"},
       Join({sig, ihdr, Chunk(std::string("\0abc", 4), {1}), written, iend})},
      {"garbage after IEND", Join({sig, ihdr, idat, iend, Bytes{0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3}}),
       {"IHDR", "IDAT", "IEND"}, Join({sig, ihdr, written, iend})},
      {"a second run of image data is skipped unread",
       Join({sig, ihdr, idat, Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", {1, 2}, false), iend}),
       {"IHDR", "IDAT", "tEXt", "IEND"}, Join({sig, ihdr, written, Chunk("tEXt", {'a', 0, 'b'}), iend})},
      {"text and time chunks kept raw", Join({sig, ihdr, Chunk("tEXt", {'T', 0, 'x'}), idat, Chunk("tIME", {7, 0xD1, 12, 31, 23, 59, 60}), iend}),
       {"IHDR", "tEXt", "IDAT", "tIME", "IEND"},
       Join({sig, ihdr, Chunk("tEXt", {'T', 0, 'x'}), written, Chunk("tIME", {7, 0xD1, 12, 31, 23, 59, 60}), iend})},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    Outcome outcome = TryLoad(picture, c.file);
    // A null type means that nothing was thrown. ASSERT ends the test otherwise, as the checks
    // below make sense only for a fully loaded picture.
    ASSERT_EQ(outcome.type, nullptr) << c.what << ": " << outcome.message;
    EXPECT_EQ(ChunkNames(picture), c.chunks) << c.what;
    EXPECT_EQ(Save(picture), c.saved) << c.what;
  }
}

TEST(PngChunkStream, WritesFramesAndTheBareSignature) {
  TPngPicture picture;
  // Without chunks only the 8 signature bytes are written; the loader would refuse this output
  // with an unexpected end.
  EXPECT_EQ(Save(picture), Signature());

  TChunkIEND end(&picture);
  EXPECT_EQ(NameOf(&end), "IEND");
  TMemoryStream stream;
  end.WriteToStream(stream);
  const Bytes written(stream.Memory(), stream.Memory() + stream.Size());
  // A chunk without data is 12 bytes: a zero length, the name and the CRC with its high byte
  // first, the same value as in the CRC test.
  EXPECT_EQ(written, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngChunkStream, SavingToAFullStreamRaises) {
  TPngPicture picture;
  Load(picture, RedPixelFile());
  uint8_t room[20];
  // A read-only stream accepts no byte: the short write must not pass as success.
  TBytesStream readOnly(room, sizeof room);
  EXPECT_THROW(picture.SaveToStream(readOnly), EWriteError);
}

TEST(PngChunkRegistry, BindsNamesToClassesByClassName) {
  TPngPicture picture;
  struct Case {
    const char* name;
    const TClass* cls;
  } cases[] = {
      {"IHDR", TChunkIHDR::StaticClass()}, {"IDAT", TChunkIDAT::StaticClass()}, {"IEND", TChunkIEND::StaticClass()},
      {"PLTE", TChunkPLTE::StaticClass()}, {"gAMA", TChunkgAMA::StaticClass()}, {"tRNS", TChunktRNS::StaticClass()},
      {"pHYs", TChunkpHYs::StaticClass()}, {"tIME", TChunktIME::StaticClass()}, {"tEXt", TChunktEXt::StaticClass()},
      {"zTXt", TChunkzTXt::StaticClass()}, {"iTXt", TChunk::StaticClass()},      {"text", TChunk::StaticClass()},
  };
  for (const Case& c : cases) {
    // The caller owns the new chunk. A name no class is registered for, such as iTXt, gives a
    // plain TChunk that still carries the name; "text" shows that case counts.
    std::unique_ptr<TChunk> chunk(NewChunkByName(&picture, reinterpret_cast<const uint8_t*>(c.name)));
    EXPECT_EQ(chunk->ClassType(), c.cls) << c.name;
    EXPECT_EQ(NameOf(chunk.get()), c.name);
    EXPECT_EQ(chunk->OwnerPicture, &picture);
    // A new chunk has no data and its spare byte; a gamma chunk holds the value 1.
    const bool gamma = c.cls == TChunkgAMA::StaticClass();
    // The buffer is one byte longer than the data: 0 and 1 for an empty chunk, 4 and 5 for gamma,
    // whose value 1 is stored with the high byte first.
    EXPECT_EQ(chunk->PayloadSize, gamma ? 4 : 0);
    EXPECT_EQ(chunk->Payload.size(), gamma ? 5u : 1u);
    if (gamma) {
      EXPECT_EQ(Bytes(chunk->Payload.begin(), chunk->Payload.begin() + 4), (Bytes{0, 0, 0, 1}));
    }
  }
  // The type name is the part of the class name after "TChunk", so the base class has an empty one
  // and its chunks start with four zero bytes.
  EXPECT_EQ(TChunkIHDR::ChunkClass()->ChunkTypeName(), "IHDR");
  EXPECT_EQ(TChunk::ChunkClass()->ChunkTypeName(), "");
  TChunk plain(&picture);
  EXPECT_EQ(NameOf(&plain), std::string(4, '\0'));

  // Ten classes in registration order; the first match wins over a later duplicate.
  ASSERT_NE(ChunkClassRegistry, nullptr);
  EXPECT_EQ(ChunkClassRegistry->SlotCount(), 10);
  // The registry's slots hold untyped pointers to TChunkClass values, hence the cast and the
  // dereference.
  EXPECT_EQ(*static_cast<TChunkClass*>(ChunkClassRegistry->ItemAt(0)), TChunkIEND::ChunkClass());
  AddChunkClass(TChunkzTXt::ChunkClass());
  std::unique_ptr<TChunk> zt(NewChunkByName(&picture, reinterpret_cast<const uint8_t*>("zTXt")));
  EXPECT_EQ(zt->ClassType(), TChunkzTXt::StaticClass());
  // With the registry gone, even IHDR falls back to a plain TChunk rather than failing.
  ReleaseChunkClasses();
  EXPECT_EQ(ChunkClassRegistry, nullptr);
  std::unique_ptr<TChunk> none(NewChunkByName(&picture, reinterpret_cast<const uint8_t*>("IHDR")));
  EXPECT_EQ(none->ClassType(), TChunk::StaticClass());
  // The registry is global. Without this call, later tests in the same process would get plain
  // chunks for every name and could not load a picture.
  RegisterKnownChunkClasses();
}

TEST(PngChunkList, FindsByClassIncludingDerivedOnes) {
  TPngPicture picture;
  TChunkzTXt compressed(&picture);
  TChunktEXt text(&picture);
  TChunkList list(&picture);
  // The chunks live on the stack, so the list must only refer to them and not delete them.
  list.Append(&compressed);
  list.Append(&text);
  // TChunkzTXt derives from TChunktEXt, so the search for text stops at the compressed chunk in
  // slot 0 and never reaches the exact match in slot 1.
  EXPECT_EQ(list.FindByClass(TChunktEXt::ChunkClass()), &compressed);
  EXPECT_EQ(list.FindByClass(TChunkzTXt::ChunkClass()), &compressed);
  EXPECT_EQ(list.FindByClass(TChunkPLTE::ChunkClass()), nullptr);
}

TEST(PngChunkList, SlotsAreBoundedAndStartEmpty) {
  int a = 0, b = 0;
  TChunkPointerList list(nullptr);
  // Reading outside the range gives null, also when the list has no slots at all.
  EXPECT_EQ(list.ItemAt(0), nullptr);
  list.Resize(3);
  EXPECT_EQ(list.SlotCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.ItemAt(i), nullptr);
  list.StoreAt(0, &a);
  list.StoreAt(2, &a);
  list.StoreAt(3, &b);   // outside: ignored
  list.StoreAt(-1, &b);  // outside: ignored
  list.StoreAt(1, &b);
  EXPECT_EQ(list.ItemAt(-1), nullptr);
  EXPECT_EQ(list.ItemAt(3), nullptr);
  // Takes the last slot holding the item and closes the gap.
  EXPECT_EQ(list.TakeItem(&a), &a);
  // The slots were a, b, a. Taking the last one leaves a, b; taking the first would have left b,
  // a, which the next two checks would catch.
  EXPECT_EQ(list.SlotCount(), 2);
  EXPECT_EQ(list.ItemAt(0), &a);
  EXPECT_EQ(list.ItemAt(1), &b);
  // The address of the list itself was never stored, so it serves as an item that cannot be found.
  EXPECT_EQ(list.TakeItem(&list), nullptr);
  list.Resize(0);
  EXPECT_EQ(list.SlotCount(), 0);
}

TEST(PngChunk, CopyTakesNameAndDataAndHeaderChunkNeedsAHeader) {
  TPngPicture picture;
  TChunk source(&picture), copy(&picture);
  std::memcpy(source.NameBytes, "prVt", 4);
  // Makes room for three bytes plus the spare one, which the copy must have as well: its buffer
  // ends up with 4.
  source.SetDataSize(3);
  source.Payload[0] = 1, source.Payload[1] = 2, source.Payload[2] = 3;
  copy.CopyFrom(&source);
  EXPECT_EQ(NameOf(&copy), "prVt");
  EXPECT_EQ(copy.PayloadSize, 3);
  EXPECT_EQ(Bytes(copy.Payload.begin(), copy.Payload.begin() + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(copy.Payload.size(), 4u);

  // The picture has no chunks yet, so there is no header to cast to. After loading, the same call
  // on IEND finds the header through the owning picture, in slot 0.
  EXPECT_THROW(copy.HeaderChunk(), EInvalidCast);
  Load(picture, RedPixelFile());
  EXPECT_EQ(picture.ChunkList->ChunkAt(2)->HeaderChunk(), picture.ChunkList->ChunkAt(0));
}
