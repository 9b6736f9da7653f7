// Reading and writing Truevision Targa pictures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/screen/HeadlessScreen.h"
#include "tests/formats/raster/RasterTestSupport.h"
#include "tests/support/PictureBudget.h"

namespace {

using namespace raster_test;

// The defaults describe an uncompressed 24-bit picture without a colour map, bottom row first.
// Tests override fields with designated initialisers, which must follow the order of declaration
// here.
struct Header {
  uint8_t idLength = 0, colorMapType = 0, imageType = 2;
  uint16_t colorMapOrigin = 0, colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t width = 0, height = 0;
  uint8_t pixelSize = 24, descriptor = 0;
};

// Lays out the 18 header bytes by hand, so a header can contradict the data in `rest`. The tests
// below index the same layout: image type at 2, map length at 5 and 6, pixel size at 16,
// descriptor at 17.
Bytes TargaFile(const Header& h, const Bytes& rest) {
  Bytes b = {h.idLength, h.colorMapType, h.imageType};
  PutU16(b, h.colorMapOrigin);
  PutU16(b, h.colorMapLength);
  b.push_back(h.colorMapEntrySize);
  // These two words are the picture's x and y origin, at offsets 8 to 11.
  PutU16(b, 0);
  PutU16(b, 0);
  PutU16(b, h.width);
  PutU16(b, h.height);
  b.push_back(h.pixelSize);
  b.push_back(h.descriptor);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

auto Load = LoadPicture<TTargaGraphic>;
auto LoadError = LoadPictureError<TTargaGraphic>;

std::unique_ptr<TTargaGraphic> LoadFixture(const std::string& name) { return Load(ReadFile(Fixture("targa/" + name))); }

// Returns an empty vector when the writer puts nothing in the stream, which is how the tests
// recognise a refused or pointless save.
Bytes Save(TTargaGraphic& graphic, bool compressed = true) {
  TMemoryStream stream;
  graphic.SaveToStreamCompressed(stream, compressed);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The caller gives the number of bytes that hold pixels, so padding at the end of a scan line
// stays out of comparisons.
Bytes Row(TBitmap& bitmap, int y, size_t bytes) {
  const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  return Bytes(row, row + bytes);
}


struct ToolFile {
  const char* file;
  const char* reference;
  TPixelFormat format;
  int tolerance;
  const char* imageID;
};
// Written by python3-pil and netpbm's pamtotga.
const ToolFile kToolFiles[] = {
    {"raw-bottom-24.tga", "ref-13x7.ppm", pf24bit, 0, ""},
    {"raw-top-24.tga", "ref-13x7.ppm", pf24bit, 0, ""},
    {"rle-bottom-24.tga", "ref-13x7.ppm", pf24bit, 0, ""},
    {"rle-top-24.tga", "ref-13x7.ppm", pf24bit, 0, ""},
    {"rle-id-24.tga", "ref-13x7.ppm", pf24bit, 0, "Corvatel test"},
    {"rle-bottom-32.tga", "ref-13x7-rgba.pam", pf32bit, 0, ""},
    {"raw-top-32.tga", "ref-13x7-rgba.pam", pf32bit, 0, ""},
    {"rle-mapped-map24.tga", "ref-13x7.ppm", pf8bit, 0, ""},
    // netpbm scales components to five bits, the reader widens them by a shift.
    {"raw-mapped-map16.tga", "ref-13x7.ppm", pf8bit, 11, ""},
    {"raw-grey.tga", "ref-grey-13x7.pgm", pf8bit, 0, ""},
    {"rle-top-grey.tga", "ref-grey-13x7.pgm", pf8bit, 0, ""},
};

TEST(TargaRead, FilesWrittenByDebianTools) {
  // Alpha is compared just for the 32-bit files, as the other references are PPM and PGM files,
  // which have no alpha.
  for (const ToolFile& f : kToolFiles) {
    auto graphic = LoadFixture(f.file);
    EXPECT_EQ(graphic->PixelFormat(), f.format) << f.file;
    EXPECT_EQ(graphic->ImageID(), f.imageID) << f.file;
    ExpectPixels(*graphic, ReadNetpbm(Fixture(std::string("targa/") + f.reference)), f.tolerance,
                 f.format == pf32bit, f.file);
  }
}

TEST(TargaRead, SixteenAndFifteenBitRowsAreCopiedIntoA15BitBitmap) {
  for (uint8_t pixelSize : {15, 16}) {
    // Width 3, two rows stored bottom row first; bit 15 is carried along.
    const Bytes stored = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x80, 1, 2, 3, 4, 5, 6};
    // The first six stored bytes are the bottom row, so they come back as row 1. The third word
    // there, 0x801F, has bit 15 set and must keep it. The first, 0x7C00, has red 31, which the
    // shift by three widens to 248.
    auto graphic = Load(TargaFile({.width = 3, .height = 2, .pixelSize = pixelSize}, stored));
    EXPECT_EQ(graphic->PixelFormat(), pf15bit);
    EXPECT_EQ(Row(*graphic, 0, 6), (Bytes{1, 2, 3, 4, 5, 6})) << int(pixelSize);
    EXPECT_EQ(Row(*graphic, 1, 6), (Bytes{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x80})) << int(pixelSize);
    EXPECT_EQ(PixelAt(*graphic, 0, 1), (Rgba{248, 0, 0}));
  }
}

TEST(TargaRead, ColourMaps) {
  // 16-bit entries: 0x7C00 is red, 0x001F blue.
  auto mapped16 = Load(TargaFile({.colorMapType = 1, .imageType = 1, .colorMapLength = 2, .colorMapEntrySize = 16,
                                  .width = 2, .height = 1, .pixelSize = 8},
                                 {0x00, 0x7C, 0x1F, 0x00, 0, 1}));
  EXPECT_EQ(PixelAt(*mapped16, 0, 0), (Rgba{248, 0, 0}));
  EXPECT_EQ(PixelAt(*mapped16, 1, 0), (Rgba{0, 0, 248}));

  // 32-bit entries drop their fourth byte.
  auto mapped32 = Load(TargaFile({.colorMapType = 1, .imageType = 1, .colorMapLength = 1, .colorMapEntrySize = 32,
                                  .width = 1, .height = 1, .pixelSize = 8},
                                 {30, 20, 10, 99, 0}));
  EXPECT_EQ(PixelAt(*mapped32, 0, 0), (Rgba{10, 20, 30}));

  // 300 entries: all are read past, the first 256 kept.
  Bytes map;
  for (int i = 0; i < 300; ++i) map.insert(map.end(), {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i % 256)});
  map.insert(map.end(), {255, 7});
  // The 300 entries fill 900 bytes. A reader that stopped after the 256 it keeps would take the
  // start of entry 256, the bytes 0 and 128, for pixels instead of 255 and 7. Entries are stored
  // blue, green, red, so entry 7 is (248, 3, 7).
  auto long300 = Load(TargaFile({.colorMapType = 1, .imageType = 1, .colorMapLength = 300, .colorMapEntrySize = 24,
                                 .width = 2, .height = 1, .pixelSize = 8},
                                map));
  EXPECT_EQ(PixelAt(*long300, 0, 0), (Rgba{0, 127, 255}));
  EXPECT_EQ(PixelAt(*long300, 1, 0), (Rgba{248, 3, 7}));

  // A grey file gets the grey palette even when it carries a map, and its pixels follow
  // the map.
  for (uint8_t type : {3, 11}) {
    // Type 3 stores the two samples plainly. Type 11 is its run-length form, here with a raw
    // packet of one pixel for each sample.
    const Bytes pixels = type == 3 ? Bytes{10, 200} : Bytes{0x00, 10, 0x00, 200};
    // Two map entries of three bytes. They have to be skipped even though their colours go unused,
    // or the first pixels would be 1 and 2.
    Bytes rest = {1, 2, 3, 4, 5, 6};
    rest.insert(rest.end(), pixels.begin(), pixels.end());
    auto grey = Load(TargaFile({.colorMapType = 1, .imageType = type, .colorMapLength = 2, .colorMapEntrySize = 24,
                                .width = 2, .height = 1, .pixelSize = 8},
                               rest));
    EXPECT_EQ(PixelAt(*grey, 0, 0), (Rgba{10, 10, 10})) << int(type);
    EXPECT_EQ(PixelAt(*grey, 1, 0), (Rgba{200, 200, 200})) << int(type);
    // The map in the file has just two entries, so a value at index 255 shows that the whole grey
    // ramp was set.
    EXPECT_EQ(PaletteEntry(*grey, 255).peGreen, 255) << int(type);
  }
}

TEST(TargaRead, RunLengthPacketPastTheRowEndIsCutThere) {
  // Width 2, top-down: the run of three fills row 0, and row 1 starts with the next packet.
  auto graphic = Load(TargaFile({.imageType = 11, .width = 2, .height = 2, .pixelSize = 8, .descriptor = 0x20},
                                {0x82, 5, 0x01, 7, 8}));
  EXPECT_EQ(Row(*graphic, 0, 2), (Bytes{5, 5}));
  EXPECT_EQ(Row(*graphic, 1, 2), (Bytes{7, 8}));
}

TEST(TargaRead, HeadersThatReadNoPixels) {
  struct Case {
    const char* what;
    Header header;
    int width, height;
  } cases[] = {
      {"width 0", {.width = 0, .height = 5}, 0, 5},
      {"height 0", {.width = 5, .height = 0}, 5, 0},
      {"image type 0 (no image data)", {.imageType = 0, .width = 2, .height = 2}, 2, 2},
      {"unknown image type", {.imageType = 32, .width = 2, .height = 2}, 2, 2},
      {"unknown pixel size", {.width = 2, .height = 2, .pixelSize = 12}, 2, 2},
      {"unknown pixel size, run-length", {.imageType = 10, .width = 2, .height = 2, .pixelSize = 7}, 2, 2},
  };
  for (const Case& c : cases) {
    // Four bytes follow the header, so a reader that tried to fetch pixels would move the stream
    // beyond position 18.
    const Bytes file = TargaFile(c.header, Bytes(4, 0x80));
    // Loads through a stream of its own because the position after loading is checked as well.
    auto graphic = std::make_unique<TTargaGraphic>();
    TBytesStream stream(file.data(), int64_t(file.size()));
    ASSERT_NO_THROW(graphic->LoadFromStream(stream)) << c.what;
    EXPECT_EQ(graphic->Width(), c.width) << c.what;
    EXPECT_EQ(graphic->Height(), c.height) << c.what;
    // The size in the header is applied even where no pixels are read, so only a zero width or
    // height leaves the picture empty.
    EXPECT_EQ(graphic->Empty(), c.width == 0 || c.height == 0) << c.what;
    EXPECT_EQ(stream.Position(), 18) << c.what;
  }
}

TEST(TargaRead, DamagedFiles) {
  const Bytes raw = ReadFile(Fixture("targa/raw-bottom-24.tga"));
  const Bytes rle = ReadFile(Fixture("targa/rle-bottom-24.tga"));

  // Streams shorter than the 18-byte header: nothing of them is a Targa file, not even an
  // empty one (a six-byte text file named .tga is no 0 × 0 picture).
  for (const Bytes& shortFile : {Bytes{}, Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, Bytes(raw.begin(), raw.begin() + 17)})
    EXPECT_EQ(LoadError(shortFile), STargaInvalidImage) << shortFile.size() << " bytes";

  // Raw rows that end early.
  EXPECT_EQ(LoadError(Bytes(raw.begin(), raw.end() - 5)), STargaInvalidImage);
  // Handlers are tried in order, so the one for EInvalidGraphic has to stand before the general
  // one, which would accept it too and hide the difference.
  try {
    Load(Bytes(raw.begin(), raw.end() - 5));
    FAIL();
  } catch (const EInvalidGraphic&) {
    FAIL() << "bad data must reach the default error report, not the invalid-graphic handling";
  } catch (const Exception&) {
  }

  // Run-length rows that end early load from what the window holds; the rows stored
  // first (the bottom ones) are intact.
  auto cut = Load(Bytes(rle.begin(), rle.end() - 3));
  const Reference ref = ReadNetpbm(Fixture("targa/ref-13x7.ppm"));
  // Row 6 is the bottom row of the seven and comes first in the file, so bytes missing at the end
  // do not touch it.
  for (int x = 0; x < 13; ++x) EXPECT_EQ(PixelAt(*cut, x, 6), ref.At(x, 6)) << x;

  // Run-length data that cannot hold the rows even as one run per 128 pixels.
  EXPECT_EQ(LoadError(TargaFile({.imageType = 10, .width = 1000, .height = 1000}, Bytes(100, 0xFF))),
            STargaInvalidImage);

  // A header past the memory budget is refused before anything is allocated.
  const Bytes huge = TargaFile({.imageType = 2, .width = 65535, .height = 65535, .pixelSize = 32}, {});
  // The file ends with its header, so it is also short of data. Getting EOutOfMemory and not
  // STargaInvalidImage shows that the budget is checked first. The pixels would take about 17 GB,
  // a size that does not fit 32 bits.
  EXPECT_THROW(Load(huge), EOutOfMemory);
  EXPECT_EQ(LoadError(huge), SOutOfMemory);
}

TEST(TargaRead, TheBudgetInForceIsTheOneHeld) {
  // 100 × 100 pixels of 32 bits are exactly 40,000 bytes: they load, one row more does not.
  TScopedPictureBudget lowered(40000);
  EXPECT_EQ(Load(TargaFile({.width = 100, .height = 100, .pixelSize = 32}, Bytes(40000, 7)))->Height(), 100);
  // All 40,400 bytes are supplied, so the budget is the one reason left for the failure.
  EXPECT_EQ(LoadError(TargaFile({.width = 100, .height = 101, .pixelSize = 32}, Bytes(40400, 7))), SOutOfMemory);
}

// Every cut either fails with the reader's own error (never the invalid-graphic one, which
// the viewer would swallow) or loads a picture of the whole file's size.
TEST(TargaRead, EveryTruncationFailsWithTheReadersErrorOrLoadsWhole) {
  for (const ToolFile& f : kToolFiles) {
    const Bytes file = ReadFile(Fixture(std::string("targa/") + f.file));
    const auto whole = Load(file);
    // Counts the cuts that loaded. Without it, a reader that refused every shortened run-length
    // file would pass the checks in the loop.
    int loaded = 0;
    for (size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(std::string(f.file) + " cut at " + std::to_string(size));
      try {
        const auto cut = Load(Bytes(file.begin(), file.begin() + size));
        EXPECT_EQ(cut->Width(), whole->Width());
        EXPECT_EQ(cut->Height(), whole->Height());
        ++loaded;
      } catch (const EInvalidGraphic& e) {
        ADD_FAILURE() << e.Message();
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), STargaInvalidImage);
      }
    }
    // Run-length rows cut short load from what the window still holds.
    if (std::string(f.file).starts_with("rle")) {
      EXPECT_GT(loaded, 0) << f.file;
    }
  }
}

TEST(TargaWrite, RoundTripsKeepEveryPixel) {
  for (const ToolFile& f : kToolFiles) {
    auto original = LoadFixture(f.file);
    const Bytes file = Save(*original);
    ASSERT_GE(file.size(), 18u) << f.file;
    // An 8-bit picture is written with a colour map, grey ones included: a file read as type 3 or
    // 11 goes out as type 9.
    const bool mapped = f.format == pf8bit;
    EXPECT_EQ(file[0], std::string(f.imageID).size()) << f.file;
    EXPECT_EQ(file[1], mapped ? 1 : 0) << f.file;
    EXPECT_EQ(file[2], mapped ? 9 : 10) << f.file;
    // Map length and entry size are filled in even for 24 and 32-bit pictures, which have no map.
    // Byte 1 alone tells whether a map follows.
    EXPECT_EQ(file[5] | (file[6] << 8), 256) << f.file;
    EXPECT_EQ(file[7], 24) << f.file;
    EXPECT_EQ(file[17], 0x20) << f.file;

    auto copy = Load(file);
    EXPECT_EQ(copy->ImageID(), f.imageID) << f.file;
    EXPECT_EQ(copy->PixelFormat(), f.format) << f.file;
    ASSERT_EQ(copy->Width(), original->Width()) << f.file;
    ASSERT_EQ(copy->Height(), original->Height()) << f.file;
    // Compares with the loaded original and not with the reference file, so the match can be exact
    // even for the 16-bit map, which needs a tolerance when read.
    for (int y = 0; y < copy->Height(); ++y)
      for (int x = 0; x < copy->Width(); ++x)
        ASSERT_EQ(PixelAt(*copy, x, y), PixelAt(*original, x, y)) << f.file << " " << x << "," << y;
  }
}

// A 4 × 2 picture of 8 bits with a four-colour palette.
void MakeMapped(TTargaGraphic& graphic) {
  // Format and size settle the length of a scan line, so both are set before the rows are filled.
  graphic.SetPixelFormat(pf8bit);
  TRasterPalette palette;
  palette.SetEntry(0, 255, 0, 0);
  palette.SetEntry(1, 0, 255, 0);
  palette.SetEntry(2, 0, 0, 255);
  palette.SetEntry(3, 9, 8, 7);
  AssignRasterPalette(graphic, palette);
  graphic.SetSize(4, 2);
  const uint8_t rows[2][4] = {{0, 1, 2, 3}, {3, 3, 3, 0}};
  for (int y = 0; y < 2; ++y) std::copy(rows[y], rows[y] + 4, static_cast<uint8_t*>(graphic.ScanLine(y)));
}

TEST(TargaWrite, MappedPictureCarriesA256EntryMap) {
  TTargaGraphic graphic;
  MakeMapped(graphic);
  graphic.SetImageID("id");
  const Bytes file = Save(graphic);
  // Header, two bytes of ID and 256 × 3 bytes of map, although the palette was given only four
  // colours.
  ASSERT_GE(file.size(), 18u + 2 + 768);
  EXPECT_EQ((Bytes{file[0], file[1], file[2], file[16]}), (Bytes{2, 1, 9, 8}));
  EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 20), (Bytes{'i', 'd'}));
  // Entries are written blue, green, red. Entry 0, pure red, becomes 0, 0, 255, and entry 3, set
  // as 9, 8, 7, becomes 7, 8, 9.
  EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 32), (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0, 7, 8, 9}));
  auto back = Load(file);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(*back, x, y), PixelAt(graphic, x, y)) << x << "," << y;
}

TEST(TargaWrite, RawRowsOnRequest) {
  auto graphic = LoadFixture("rle-bottom-24.tga");
  const Bytes file = Save(*graphic, false);
  // Rows are stored without padding, 13 × 3 = 39 bytes each. The source file had its bottom row
  // first, but the writer starts with row 0.
  ASSERT_EQ(file.size(), 18u + 13 * 3 * 7);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 18 + 39), Row(*graphic, 0, 39));
  TTargaGraphic mapped;
  MakeMapped(mapped);
  EXPECT_EQ(Save(mapped, false)[2], 1);
}

TEST(TargaWrite, OneAndFourBitPicturesAskFirst) {
  // The dialog is a global hook. It is put back at the end because the next test relies on the
  // default one.
  const TTargaWarningDialog saved = TargaWarningDialog;
  struct Case {
    TPixelFormat format;
    int answer;
  } cases[] = {{pf1bit, kTargaWarningOk}, {pf1bit, 2 /* Annuler */}, {pf4bit, kTargaWarningOk}};
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    TargaWarningDialog = [&](const std::string& message) {
      asked.push_back(message);
      return c.answer;
    };
    TTargaGraphic graphic;
    graphic.SetPixelFormat(c.format);
    TRasterPalette palette;
    palette.SetEntry(0, 0, 0, 0);
    palette.SetEntry(1, 255, 255, 255);
    AssignRasterPalette(graphic, palette);
    graphic.SetSize(8, 2);
    // Valid in both layouts: for 1 bit the first byte is pixels 0 0 0 1 0 0 0 1, for 4 bits
    // the four bytes are pixels 1 1 0 1 1 0 0 0.
    const uint8_t row0[4] = {0x11, 0x01, 0x10, 0x00};
    std::copy(row0, row0 + 4, static_cast<uint8_t*>(graphic.ScanLine(0)));
    static_cast<uint8_t*>(graphic.ScanLine(1))[0] = 0x10;

    const Bytes file = Save(graphic);
    // Exactly one question is expected for each save, whatever the answer.
    ASSERT_EQ(asked, std::vector<std::string>{STargaConvertPrompt});
    if (c.answer != kTargaWarningOk) {
      EXPECT_TRUE(file.empty());
      EXPECT_EQ(graphic.PixelFormat(), pf1bit);
      continue;
    }
    // Saving converts the graphic itself, not a copy. After OK it stays an 8-bit picture, and
    // after a refusal it keeps its format.
    EXPECT_EQ(graphic.PixelFormat(), pf8bit);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ((Bytes{file[1], file[2], file[16]}), (Bytes{1, 9, 8}));
    auto back = Load(file);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(*back, x, y), PixelAt(graphic, x, y)) << x << "," << y;
    // The loop above compares with the graphic after its conversion, so a conversion that garbled
    // the pixels would pass it. These fixed colours come from the bits set before saving.
    const Rgba black{0, 0, 0}, white{255, 255, 255};
    if (c.format == pf1bit) {
      EXPECT_EQ(PixelAt(*back, 0, 0), black);
      EXPECT_EQ(PixelAt(*back, 3, 0), white);
    } else {
      EXPECT_EQ(PixelAt(*back, 0, 0), white);
      EXPECT_EQ(PixelAt(*back, 2, 0), black);
    }
  }
  TargaWarningDialog = saved;
}

TEST(TargaWrite, TheDefaultQuestionIsTheFrameworksWarningDialog) {
  auto screen = std::make_unique<HeadlessScreen>(1024, 768);
  FormsInitialization();
  for (TMsgDlgBtn press : {mbCancel, mbOK}) {
    std::string caption, message;
    std::vector<std::string> labels;
    // The save blocks in the modal dialog, so the answer has to come from this hook, which runs
    // while the dialog waits. It does nothing until a message form is active.
    screen->SetIdleHook([&] {
      auto* dialog = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      if (!dialog) return;
      caption = dialog->Caption();
      message = dialog->Message();
      // Labels are appended on each call that finds the dialog, so the comparison below also
      // requires that the hook met it once.
      for (TButton* b : dialog->Buttons()) labels.push_back(b->Caption());
      dialog->SetModalResult(MsgDlgButtonResult(press));
    });
    TTargaGraphic graphic;
    graphic.SetPixelFormat(pf1bit);
    graphic.SetSize(8, 1);
    const Bytes file = Save(graphic);
    // The hook refers to locals of this loop pass and has to be removed before they go out of
    // scope.
    screen->SetIdleHook(nullptr);
    EXPECT_EQ(caption, "Avertissement");
    EXPECT_EQ(message, STargaConvertPrompt);
    EXPECT_EQ(labels, (std::vector<std::string>{"OK", "Annuler"}));
    EXPECT_EQ(graphic.PixelFormat(), press == mbOK ? pf8bit : pf1bit);
    EXPECT_EQ(file.empty(), press != mbOK);
  }
  // Runs while `screen` still exists, as that is destroyed only when the test returns.
  FormsFinalization();
}

TEST(TargaWrite, DeviceFormatTakesTheDisplayDepth) {
  TTargaGraphic graphic;
  graphic.SetPixelFormat(pfDevice);
  graphic.SetSize(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i) static_cast<uint8_t*>(graphic.ScanLine(y))[i] = uint8_t(y * 12 + i);
  // The display here is 32 bits deep: four bytes a pixel.
  const Bytes file = Save(graphic);
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(file[16], 32);
  auto back = Load(file);
  EXPECT_EQ(back->PixelFormat(), pf32bit);
  EXPECT_EQ(Row(*back, 0, 12), Row(graphic, 0, 12));
  EXPECT_EQ(Row(*back, 1, 12), Row(graphic, 1, 12));
}

TEST(TargaWrite, NothingToWriteAndWritesThatFail) {
  TTargaGraphic empty;
  empty.SetPixelFormat(pf24bit);
  // The size was never set, so the picture is 0 × 0 and not even a header is written.
  EXPECT_TRUE(Save(empty).empty());

  // A stream that takes no bytes: the first row write reports the error.
  auto graphic = LoadFixture("rle-top-24.tga");
  TBytesStream readOnly(nullptr, 0);
  try {
    graphic->SaveToStream(readOnly);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), STargaWriteError);
  }
}

}  // namespace
