// Palette, transparency and gamma chunks: the gamma tables, palettes through the gamma table
// and back, the key colour of each colour type, and the bounded answers for chunks that do
// not fit their picture.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

// The gAMA value is the gamma times 100000, stored as four bytes with the highest first, so 100000
// stands for 1.0 and 45455 for 0.45455.
Bytes Gamma(uint32_t value) {
  Bytes data;
  AppendU32(data, value);
  return Chunk("gAMA", data);
}

// The cast is unchecked and relies on FindByClass returning a chunk of the class it was asked for.
// Callers that dereference the result at once must have loaded a picture that holds such a chunk;
// the transparency table below tests for null instead.
template <typename T>
T* Find(TPngPicture& picture) {
  return static_cast<T*>(picture.ChunkList->FindByClass(T::ChunkClass()));
}

// The PLTE data written back by saving the picture.
Bytes SavedPalette(TPngPicture& picture) {
  TMemoryStream stream;
  Find<TChunkPLTE>(picture)->WriteToStream(stream);
  // A written chunk is a 4-byte length, a 4-byte name, the data and a 4-byte CRC. Dropping 8 bytes
  // in front and 4 behind leaves the data alone.
  return Bytes(stream.Memory() + 8, stream.Memory() + stream.Size() - 4);
}

}  // namespace

// The expected levels follow 255 * (s / 255) ^ (1 / (2.2 * gamma)), rounded. For gamma 1.0 and s =
// 128 that is 255 * 0.502 ^ 0.4545 = 186.4, so 186. For 0.45455 the exponent is almost 1 and each
// level maps to itself.
TEST(PngGamma, TablesFromTheGammaValue) {
  struct Case {
    const char* what;
    Bytes chunk;  // none: no gAMA chunk
    std::vector<std::pair<int, int>> gamma, inverse;  // entries that must hold these values
    bool identity;
  } cases[] = {
      {"no gAMA chunk", {}, {}, {}, true},
      {"0.45455 cancels the display's 2.2", Gamma(45455), {}, {}, true},
      {"0 says nothing", Gamma(0), {}, {}, true},
      {"data of 3 bytes says nothing", Chunk("gAMA", {0, 1, 0x86}), {}, {}, true},
      {"1.0", Gamma(100000),
       {{0, 0}, {1, 21}, {16, 72}, {64, 136}, {128, 186}, {192, 224}, {254, 255}, {255, 255}},
       // Entries no level reaches keep the identity; where several reach one, the last wins.
       {{21, 1}, {186, 128}, {255, 255}, {1, 1}, {10, 10}, {20, 20}}, false},
      {"0.5", Gamma(50000), {{1, 2}, {16, 21}, {128, 136}}, {}, false},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    const Bytes header = HeaderData(2, 1, 8, 2);
    Load(picture, c.chunk.empty() ? PictureFile(header, {}) : PictureFile(header, {c.chunk}));
    bool identity = true;
    // Both tables must be the identity in all 256 entries; a single entry that differs in either
    // one turns the flag false for good.
    for (int i = 0; i < 256; ++i) identity = identity && picture.GammaLut[i] == i && picture.InverseGammaLut[i] == i;
    EXPECT_EQ(identity, c.identity) << c.what;
    for (auto [s, g] : c.gamma) EXPECT_EQ(picture.GammaLut[s], g) << c.what << " GammaLut[" << s << "]";
    for (auto [d, s] : c.inverse) EXPECT_EQ(picture.InverseGammaLut[d], s) << c.what << " InverseGammaLut[" << d << "]";
  }
  // The exponent 0 gives exactly 1 and the base 0 exactly 0, so these two compare with equality.
  // The square root is computed in long double and narrowed, hence the tolerance.
  EXPECT_EQ(RaisePower(0.25L, 0), 1);
  EXPECT_EQ(RaisePower(0, 2), 0);
  EXPECT_NEAR(double(RaisePower(0.25L, 0.5L)), 0.5, 1e-15);
}

TEST(PngGamma, ChunkHoldsItsValueInItsDataAndCopiesOnlyFromItsKind) {
  TPngPicture picture;
  TChunkgAMA gamma(&picture);
  // A chunk built by hand starts with the raw value 1, which is 0.00001 in gAMA units and not a
  // gamma of 1.0.
  EXPECT_EQ(gamma.GammaValue(), 1u);
  gamma.SetGammaValue(45455);
  // 45455 is 0xB18F, so the setter must leave the bytes 0, 0, B1, 8F: the data is kept in file
  // order, not in the machine's.
  EXPECT_EQ(Bytes(gamma.Payload.begin(), gamma.Payload.begin() + 4), (Bytes{0, 0, 0xB1, 0x8F}));
  TChunkgAMA copy(&picture);
  copy.CopyFrom(&gamma);
  EXPECT_EQ(copy.GammaValue(), 45455u);
  TChunktEXt text(&picture);
  // The exception is caught by hand so that its message can be compared; FAIL ends the test if
  // nothing is thrown.
  try {
    copy.CopyFrom(&text);
    FAIL() << "a gamma chunk was copied from a text chunk";
  } catch (const EPngError& e) {
    EXPECT_STREQ(e.what(), "The chunks must be compatible to be assigned.");
  }
}

TEST(PngPalette, EntriesGoThroughTheGammaTableAndBack) {
  // Entry 0 stored as (128, 64, 1) under gamma 1.0 shows (186, 136, 21); writing gives the
  // stored bytes again.
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(2, 1, 8, 3), {Gamma(100000), Chunk("PLTE", {128, 64, 1, 255, 255, 255})}));
  auto* palette = Find<TChunkPLTE>(picture);
  EXPECT_EQ(palette->EntryCount, 2);
  // EntryAt puts red in the high byte: BA is 186, 88 is 136 and 15 is 21. A COLORREF made by RGB
  // has red in the low byte, so the two cannot be compared directly.
  EXPECT_EQ(palette->EntryAt(0), 0xBA8815u);  // red 186, green 136, blue 21
  PALETTEENTRY entry{};
  ASSERT_EQ(GetPaletteEntries(picture.Palette(), 0, 1, &entry), 1u);
  EXPECT_EQ((Bytes{entry.peRed, entry.peGreen, entry.peBlue}), (Bytes{186, 136, 21}));
  EXPECT_EQ(picture.RequireHeader()->BitmapInfo.bmiHeader.biClrUsed, 2u);
  // Saving looks each shown level up in the inverse table: 186 gives 128, 136 gives 64, 21 gives
  // 1, and 255 stays 255.
  EXPECT_EQ(SavedPalette(picture), (Bytes{128, 64, 1, 255, 255, 255}));
  try {
    palette->EntryAt(2);
    FAIL() << "entry 2 of a palette of 2";
  } catch (const EPngError& e) {
    EXPECT_STREQ(e.what(), "There is no such palette entry.");
  }

  // A copy takes the entry count; the colours come with the header's image.
  TPngPicture copy;
  copy.Assign(&picture);
  EXPECT_EQ(Find<TChunkPLTE>(copy)->EntryAt(0), 0xBA8815u);
}

TEST(PngPalette, ChunkSizesThatAreRefused) {
  const Bytes header = HeaderData(2, 1, 8, 3);
  // A null error means that the file must load. The limits are 256 entries of 3 bytes (768) for
  // PLTE and 256 bytes for tRNS; a PLTE size that is not a multiple of 3, such as 10, is refused
  // too.
  struct Case {
    const char* what;
    Bytes file;
    const std::type_info* error;
  } cases[] = {
      {"256 entries", PictureFile(header, {Chunk("PLTE", Bytes(768, 7))}), nullptr},
      {"257 entries", PictureFile(header, {Chunk("PLTE", Bytes(771, 7))}), &typeid(EPNGInvalidPalette)},
      {"10 bytes", PictureFile(header, {Chunk("PLTE", Bytes(10, 7))}), &typeid(EPNGInvalidPalette)},
      {"tRNS of 256 bytes", PictureFile(header, {Chunk("PLTE", Bytes(768, 7)), Chunk("tRNS", Bytes(256, 9))}),
       nullptr},
      {"tRNS of 257 bytes, even for truecolour", PictureFile(HeaderData(2, 1, 8, 2), {Chunk("tRNS", Bytes(257, 0))}),
       &typeid(EPNGInvalidPalette)},
  };
  for (const Case& c : cases) {
    TPngPicture picture;
    Outcome outcome = TryLoad(picture, c.file);
    if (!c.error) {
      EXPECT_EQ(outcome.type, nullptr) << c.what << ": " << outcome.message;
      continue;
    }
    ExpectError(outcome, *c.error, "The \"Portable Network Graphics\" image contains an invalid palette.", c.what);
  }
}

TEST(PngPalette, PicturesWithoutUseForTheirPaletteKeepItsBytes) {
  // A truecolour picture's suggested palette is released, and the chunk written as read.
  const Bytes suggested = {1, 2, 3, 4, 5, 6};
  TPngPicture rgb;
  Load(rgb, PictureFile(HeaderData(2, 1, 8, 2), {Chunk("PLTE", suggested)}));
  EXPECT_EQ(rgb.Palette(), HPALETTE(0));
  EXPECT_EQ(SavedPalette(rgb), suggested);
  TPngPicture copy;
  copy.Assign(&rgb);
  EXPECT_EQ(SavedPalette(copy), suggested);
  const HPALETTE given = CreateLogicalPalette({{9, 9, 9, 0}});
  // The handle must be live here, or the check for type 0 after SetPalette would not prove that
  // the call released it. The picture takes ownership even though it has no use for the palette.
  ASSERT_EQ(GetObjectType(given), OBJ_PAL);
  rgb.SetPalette(given);
  EXPECT_EQ(GetObjectType(given), 0u);
  EXPECT_EQ(rgb.Palette(), HPALETTE(0));

  // A palette of no entries leaves the header's palette in place.
  TPngPicture indexed;
  Load(indexed, PictureFile(HeaderData(2, 1, 8, 3), {Chunk("PLTE", {})}));
  EXPECT_EQ(Find<TChunkPLTE>(indexed)->EntryCount, 0);
  EXPECT_NE(indexed.Palette(), HPALETTE(0));
  EXPECT_THROW(Find<TChunkPLTE>(indexed)->EntryAt(0), EPngError);
}

TEST(PngTransparency, KindAndKeyColourOfEachColourType) {
  const Bytes plte = Chunk("PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90});
  // singleColor is the flag the tRNS chunk sets when read, kind is the picture's final answer, and
  // they can differ. For a palette the flag needs exactly one 0 with every other byte 255. For
  // grey and truecolour it is set even when the data is too short or a sample exceeds the bit
  // depth, as 16 does in 4 bits; the kind is then ptrNone.
  struct Case {
    const char* what;
    Bytes header;
    std::vector<Bytes> chunks;
    bool singleColor;
    TPngTransparency kind;
    COLORREF key;
  } cases[] = {
      {"palette, entry 2 transparent", HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {255, 255, 0})}, true,
       ptrSingleColor, RGB(70, 80, 90)},
      {"palette, one entry half transparent", HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {255, 128})}, false, ptrAlpha,
       0},
      {"palette, two transparent entries", HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {0, 0})}, false, ptrAlpha, 0},
      {"palette, transparent and half", HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {0, 128})}, false, ptrAlpha, 0},
      {"palette, empty tRNS", HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {})}, false, ptrAlpha, 0},
      {"palette without tRNS", HeaderData(2, 1, 8, 3), {plte}, false, ptrNone, 0},
      {"palette key past the palette shows black", HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {255, 255, 255, 0})},
       true, ptrSingleColor, 0},
      {"palette key without a palette: no key", HeaderData(2, 1, 8, 3), {Chunk("tRNS", {255, 0})}, true, ptrNone, 0},
      {"truecolour key pure red", HeaderData(2, 1, 8, 2), {Chunk("tRNS", {0, 255, 0, 0, 0, 0})}, true, ptrSingleColor,
       RGB(255, 0, 0)},
      {"truecolour key through gamma 1.0", HeaderData(2, 1, 8, 2),
       {Gamma(100000), Chunk("tRNS", {0, 128, 0, 0, 0, 0})}, true, ptrSingleColor, RGB(186, 0, 0)},
      {"16-bit truecolour key: the high bytes", HeaderData(2, 1, 16, 2), {Chunk("tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})},
       true, ptrSingleColor, RGB(0x12, 0x56, 0x9A)},
      {"truecolour tRNS too short: no key", HeaderData(2, 1, 8, 2), {Chunk("tRNS", {0, 255, 0, 0})}, true, ptrNone, 0},
      {"8-bit truecolour sample past 255: no key", HeaderData(2, 1, 8, 2), {Chunk("tRNS", {1, 0, 0, 0, 0, 0})}, true,
       ptrNone, 0},
      {"grey key", HeaderData(2, 1, 8, 0), {Chunk("tRNS", {0, 77})}, true, ptrSingleColor, RGB(77, 77, 77)},
      {"grey key through gamma 1.0", HeaderData(2, 1, 8, 0), {Gamma(100000), Chunk("tRNS", {0, 128})}, true,
       ptrSingleColor, RGB(186, 186, 186)},
      {"2-bit grey key: the stored level 5p", HeaderData(2, 1, 2, 0), {Chunk("tRNS", {0, 1})}, true, ptrSingleColor,
       RGB(85, 85, 85)},
      {"16-bit grey key: the high byte", HeaderData(2, 1, 16, 0), {Chunk("tRNS", {0x40, 0xFF})}, true, ptrSingleColor,
       RGB(0x40, 0x40, 0x40)},
      {"4-bit grey sample past 15: no key", HeaderData(2, 1, 4, 0), {Chunk("tRNS", {0, 16})}, true, ptrNone, 0},
      {"grey tRNS of one byte: no key", HeaderData(2, 1, 8, 0), {Chunk("tRNS", {0})}, true, ptrNone, 0},
      {"grey without tRNS", HeaderData(2, 1, 8, 0), {}, false, ptrNone, 0},
      {"grey with alpha is always blended", HeaderData(2, 1, 8, 4), {}, false, ptrAlpha, 0},
      {"truecolour with alpha, tRNS or not", HeaderData(2, 1, 8, 6), {Chunk("tRNS", {0, 1, 0, 2, 0, 3})}, false,
       ptrAlpha, 0},
  };
  for (const Case& c : cases) {
    // The case's chunks go between IHDR and IDAT in the order listed, since PNG wants gAMA before
    // PLTE, PLTE before tRNS, and all three before the image data.
    Bytes file = Join({Signature(), Chunk("IHDR", c.header)});
    for (const Bytes& chunk : c.chunks) file = Join({file, chunk});
    file = Join({file, Chunk("IDAT", ImageDataFor(c.header)), Chunk("IEND", {})});
    TPngPicture picture;
    Outcome outcome = TryLoad(picture, file);
    ASSERT_EQ(outcome.type, nullptr) << c.what << ": " << outcome.message;
    // Cases whose picture holds no tRNS chunk skip the flag; their singleColor value is not
    // compared.
    if (auto* trns = Find<TChunktRNS>(picture)) {
      EXPECT_EQ(trns->SingleColor, c.singleColor) << c.what;
    }
    EXPECT_EQ(picture.TransparencyKind(), c.kind) << c.what;
    EXPECT_EQ(picture.Transparent(), c.kind != ptrNone) << c.what;
    // A key of 0 is ambiguous: it is the answer for no key and also for a black one, as with the
    // key past the palette. Only the kind tells them apart.
    EXPECT_EQ(picture.KeyColor(), c.key) << c.what;
  }
  // A picture that was never loaded has no header to take a colour type from, so both queries
  // throw instead of answering ptrNone.
  TPngPicture empty;
  EXPECT_THROW(empty.Transparent(), EPNGHeaderNotPresent);
  EXPECT_THROW(empty.TransparencyKind(), EPNGHeaderNotPresent);
}

TEST(PngTransparency, KeyColourSetOnAPalettePictureComesBack) {
  TPngPicture picture;
  Load(picture, PictureFile(HeaderData(2, 1, 8, 3), {Chunk("PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 10, 20, 30, 5, 5, 5})}));
  // Unlike the chunks on the stack in these tests, this one is made with new because it joins the
  // picture's chunk list; the test does not delete it.
  auto* trns = new TChunktRNS(&picture);
  picture.ChunkList->Append(trns);
  // The colour is matched against the palette and found at entry 3. The data becomes 255 for
  // entries 0 to 2 and 0 for entry 3, and stops there, so the fifth entry gets no byte.
  trns->SetKeyColor(RGB(10, 20, 30));
  EXPECT_EQ(Bytes(trns->Payload.begin(), trns->Payload.begin() + trns->PayloadSize), (Bytes{255, 255, 255, 0}));
  EXPECT_EQ(trns->KeyColor(), RGB(10, 20, 30));
  TMemoryStream stream;
  trns->WriteToStream(stream);
  EXPECT_EQ(Bytes(stream.Memory(), stream.Memory() + stream.Size()), Chunk("tRNS", {255, 255, 255, 0}));

  // A copy takes the table, the flag and the data.
  TChunktRNS copy(&picture);
  copy.CopyFrom(trns);
  EXPECT_TRUE(copy.SingleColor);
  EXPECT_EQ(copy.PayloadSize, 4);
  EXPECT_EQ(copy.AlphaTable[3], 0);
  // Entry 4 lies past the four bytes of data, so its 0 does not mark a second transparent entry;
  // PayloadSize says how many entries count.
  EXPECT_EQ(copy.AlphaTable[4], 0);
}
