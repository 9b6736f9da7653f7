// The raster classes' shared frame and their registration with the picture holder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

// Checks what the raster classes have in common: their entries in the file format registry, the
// choice of class by extension, copying through TPicture, and the palette record. The registry is
// a single shared instance, so this test records its entries before registering, looks at what was
// added behind them, and unregisters at the end, after which only rle and dib remain of the added
// ones. The later tests open files through TPicture and treat the graphic as a TBitmap to compare
// pixels. The last one also writes each sample out again as a raw pixel map for viewing.
TEST(RasterRegistration, AppendsItsEntriesInOrderAndLeavesTheBitmapOnesAtExit) {
  TFileFormatsList& registry = TFileFormatsList::Instance();
  // Held by value, so that registering cannot change the state the later comparisons start from.
  const std::vector<TFileFormat> before = registry.Entries();
  const TGraphicClass targa = TTargaGraphic::StaticClass(), bitmap = TBitmap::StaticClass();
  const TGraphicClass tiff = TTIFFGraphic::StaticClass();
  const TGraphicClass ppm = TPPMGraphic::StaticClass(), autodesk = TAutodeskGraphic::StaticClass();
  const TGraphicClass sgi = TSGIGraphic::StaticClass(), rla = TRLAGraphic::StaticClass(),
                      cut = TCUTGraphic::StaticClass();
  const TGraphicClass pcx = TPCXGraphic::StaticClass(), gif = TGIFGraphic::StaticClass();
  const TGraphicClass pcd = TPCDGraphic::StaticClass(), psd = TPSDGraphic::StaticClass();
  // The order matters: expectTail compares this table with the registry position by position.
  // Extensions are in lower case and without a dot.
  const std::vector<TFileFormat> ours = {
      {"win", "Truevision images", targa},
      {"vst", "Truevision images", targa},
      {"vda", "Truevision images", targa},
      {"tiff", "TIFF images", tiff},
      {"tif", "TIFF images", tiff},
      {"tga", "Truevision images", targa},
      {"sgi", "SGI true color images", sgi},
      {"scr", "Word 5.x screen capture images", pcx},
      {"rpf", "SGI Wavefront images", rla},
      {"rle", "Windows bitmap", bitmap},
      {"rla", "SGI Wavefront images", rla},
      {"rgba", "SGI true color images", sgi},
      {"rgb", "SGI true color images", sgi},
      {"psd", "Photoshop images", psd},
      {"ppm", "Portable pixel map images", ppm},
      {"pgm", "Portable grayscale images", ppm},
      {"pbm", "Portable b&w images", ppm},
      {"pic", "Autodesk images", autodesk},
      {"pcx", "ZSoft PCX images", pcx},
      {"pdd", "Photoshop images", psd},
      {"pcd", "Kodak Photo-CD images", pcd},
      {"pcc", "ZSoft PCC images", pcx},
      {"icb", "Truevision images", targa},
      {"gif", "CompuServe images", gif},
      {"dib", "Windows bitmap", bitmap},
      {"cut", "Dr. Halo images", cut},
      {"cel", "Autodesk images", autodesk},
      {"bw", "SGI black/white images", sgi},
  };
  // Picks an expected entry out of the table, so its description and class are not written twice.
  // An extension that is not in the table gives an empty entry.
  auto entry = [&](const char* extension) {
    for (const TFileFormat& e : ours)
      if (e.extension == extension) return e;
    return TFileFormat{};
  };
  // Compares the registry with the entries recorded at the start followed by the given tail. The
  // size is asserted first because the loops below index by position and would otherwise run past
  // the end of a shorter list. A failed assertion leaves only this lambda, and the test goes on.
  auto expectTail = [&](const std::vector<TFileFormat>& tail, const char* when) {
    const std::vector<TFileFormat>& now = registry.Entries();
    ASSERT_EQ(now.size(), before.size() + tail.size()) << when;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(now[i].extension, before[i].extension) << when;
    for (size_t i = 0; i < tail.size(); ++i) {
      const TFileFormat& e = now[before.size() + i];
      EXPECT_EQ(e.extension, tail[i].extension) << when;
      EXPECT_EQ(e.description, tail[i].description) << when;
      EXPECT_EQ(e.graphicClass, tail[i].graphicClass) << when << " " << e.extension;
    }
  };

  RegisterGraphicClasses();
  expectTail(ours, "after registration");
  // Lookups in capitals or mixed case must find the lower-case entries.
  EXPECT_EQ(registry.FindExt("TGA"), targa);
  EXPECT_EQ(registry.FindExt("rle"), bitmap);
  EXPECT_EQ(registry.FindExt("GIF"), gif);
  EXPECT_EQ(registry.FindExt("PCD"), pcd);
  EXPECT_EQ(registry.FindExt("Pdd"), psd);

  UnregisterGraphicClasses();
  // The two bitmap entries keep their relative order, rle before dib, and move up to directly
  // behind the entries that were there before.
  expectTail({entry("rle"), entry("dib")}, "after unregistration");
  EXPECT_EQ(registry.FindExt("tga"), nullptr);
  EXPECT_EQ(registry.FindExt("tif"), nullptr);
  EXPECT_EQ(registry.FindExt("dib"), bitmap);
}

// A copy of the picture for people to look at, in the build's test-output folder.
void SavePicture(TBitmap& bitmap, const std::string& name) {
  // An output stream does not create folders, so this comes first; a folder that already exists is
  // no error.
  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  // Binary mode keeps a sample byte of 10 from being written as a CR LF pair on Windows.
  std::ofstream out(std::filesystem::path(CORVATEL_TEST_OUTPUT) / name, std::ios::binary);
  out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Rgba c = PixelAt(bitmap, x, y);
      out << c.r << c.g << c.b;
    }
}

// One file is opened under several names, so only the extension can decide the class. Some names
// are in capitals to show that case does not matter.
TEST_F(RasterPictureHolder, PicksTheClassByExtension) {
  struct Case {
    const char* fixture;
    const char* reference;
    const char* name;
    TGraphicClass cls;
  } cases[] = {
      {"targa/rle-top-24.tga", "targa/ref-13x7.ppm", "x.TGA", TTargaGraphic::StaticClass()},
      {"targa/rle-top-24.tga", "targa/ref-13x7.ppm", "x.vst", TTargaGraphic::StaticClass()},
      {"targa/rle-top-24.tga", "targa/ref-13x7.ppm", "x.vda", TTargaGraphic::StaticClass()},
      {"targa/rle-top-24.tga", "targa/ref-13x7.ppm", "x.icb", TTargaGraphic::StaticClass()},
      {"targa/rle-top-24.tga", "targa/ref-13x7.ppm", "x.win", TTargaGraphic::StaticClass()},
      {"tiff/rgb8-lzw2-strips-ii.tif", "tiff/rgb.ppm", "x.tif", TTIFFGraphic::StaticClass()},
      {"tiff/rgb8-lzw2-mm.tif", "tiff/rgb.ppm", "x.TIFF", TTIFFGraphic::StaticClass()},
      {"targa/bitmap.rle", "targa/ref-13x7.ppm", "x.rle", TBitmap::StaticClass()},
      {"targa/bitmap.dib", "targa/ref-13x7.ppm", "x.dib", TBitmap::StaticClass()},
      {"pcx/ppmtopcx-24bit-23x11.pcx", "pcx/ppmtopcx-24bit-23x11.ppm", "x.PCX", TPCXGraphic::StaticClass()},
      {"pcx/ppmtopcx-24bit-23x11.pcx", "pcx/ppmtopcx-24bit-23x11.ppm", "x.pcc", TPCXGraphic::StaticClass()},
      {"pcx/ppmtopcx-24bit-23x11.pcx", "pcx/ppmtopcx-24bit-23x11.ppm", "x.scr", TPCXGraphic::StaticClass()},
      {"gif/pamtogif-23x11.gif", "gif/pamtogif-23x11.ppm", "x.GIF", TGIFGraphic::StaticClass()},
  };
  for (const Case& c : cases) {
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(Copy(c.fixture, c.name))) << c.name;
    ASSERT_NE(picture.Graphic(), nullptr) << c.name;
    // ClassType is compared for equality, so a class derived from the expected one would not pass.
    EXPECT_EQ(picture.Graphic()->ClassType(), c.cls) << c.name;
    // The cast relies on the classes in this table being TBitmap or derived from it; a new row has
    // to keep to that.
    ExpectPixels(*static_cast<TBitmap*>(picture.Graphic()), ReadNetpbm(Fixture(c.reference)), 0, false, c.name);
  }
}

TEST_F(RasterPictureHolder, ACopyHasTheSamePixelsAndNoImageID) {
  TPicture source;
  source.LoadFromFile(Copy("targa/rle-id-24.tga", "id.tga"));
  auto* original = As<TTargaGraphic>(source.Graphic());
  ASSERT_NE(original, nullptr);
  // The original must have an ID, or the empty one of the copy below would prove nothing.
  ASSERT_EQ(original->ImageID(), "Corvatel test");

  TPicture copy;
  copy.Assign(&source);
  auto* targa = As<TTargaGraphic>(copy.Graphic());
  ASSERT_NE(targa, nullptr);
  // Assign has to make a graphic of its own for the copy, not share the source's.
  EXPECT_NE(targa, original);
  EXPECT_EQ(targa->ImageID(), "");
  ExpectPixels(*targa, ReadNetpbm(Fixture("targa/ref-13x7.ppm")), 0, false, "copy");
}

// Follows a palette from the record into a bitmap and back. Setting entry 2 raises the count to 3,
// the index plus one, although entries 0 and 1 were never set.
TEST(RasterFrame, PaletteRecord) {
  TRasterPalette palette;
  // 0x300 is the version number Windows requires in a LOGPALETTE.
  EXPECT_EQ(palette.palVersion, 0x300);
  EXPECT_EQ(palette.palNumEntries, 0);
  palette.SetEntry(2, 10, 20, 30);
  palette.SetEntry(256, 1, 1, 1);  // out of the record: ignored
  EXPECT_EQ(palette.palNumEntries, 3);

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  AssignRasterPalette(bitmap, palette);
  bitmap.SetSize(1, 1);
  PALETTEENTRY e = PaletteEntry(bitmap, 2);
  EXPECT_EQ((std::vector<int>{e.peRed, e.peGreen, e.peBlue, e.peFlags}), (std::vector<int>{10, 20, 30, 0}));

  // A table read over a larger one counts its own entries.
  TRasterPalette record;
  record.SetGrey();
  // SetGrey has filled 256 entries; lowering the count must hide the rest, so the bitmap's palette
  // has 16.
  record.SetEntryCount(16);
  AssignRasterPalette(bitmap, record);
  // With no buffer given, GetPaletteEntries returns the number of entries in the palette.
  EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 0, nullptr), 16u);
  // A palette without entries cannot be made: the bitmap keeps the one it has.
  AssignRasterPalette(bitmap, TRasterPalette{});
  EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 0, nullptr), 16u);

  TRasterPalette grey;
  grey.SetGrey();
  EXPECT_EQ(grey.palNumEntries, 256);
  for (int i : {0, 77, 255}) {
    const PALETTEENTRY g = grey.palPalEntry[i];
    EXPECT_TRUE(g.peRed == i && g.peGreen == i && g.peBlue == i && g.peFlags == 0) << i;
  }
}

}  // namespace

namespace {

// Each sample with its size and two pixels of its drawing; a copy for people to look at
// goes to the test output.
TEST_F(RasterPictureHolder, TheSamplesOpen) {
  // Two points with different colours are given for each picture, so a flipped, shifted or
  // channel-swapped drawing is likely to miss at least one.
  struct Case {
    const char* file;
    TGraphicClass cls;
    int width, height;
    int x1, y1;
    Rgba colour1;
    int x2, y2;
    Rgba colour2;
  } cases[] = {
      // The house and the moon.
      {"sample.tga", TTargaGraphic::StaticClass(), 320, 240, 60, 200, {160, 60, 40}, 230, 70, {245, 230, 160}},
      // The sun and the hill.
      {"sample.tif", TTIFFGraphic::StaticClass(), 320, 240, 250, 60, {248, 208, 32}, 90, 190, {60, 140, 60}},
      // The disc and the square; the Photo-CD conversion brightens ImageMagick's PhotoYCC.
      {"sample.pcd", TPCDGraphic::StaticClass(), 768, 512, 264, 288, {255, 70, 0}, 576, 288, {7, 255, 53}},
      {"sample.psd", TPSDGraphic::StaticClass(), 160, 120, 55, 60, {0xe0, 0x30, 0x20}, 120, 60, {0x20, 0xa0, 0x40}},
      // The disc and the triangle.
      {"sample.gif", TGIFGraphic::StaticClass(), 160, 120, 80, 75, {240, 240, 240}, 50, 95, {128, 48, 192}},
      {"sample.pcx", TPCXGraphic::StaticClass(), 160, 120, 80, 75, {240, 240, 240}, 50, 95, {128, 48, 192}},
  };
  for (const Case& c : cases) {
    TPicture picture;
    // The samples are read from the source tree under their own names, not copied first as the
    // fixtures are.
    picture.LoadFromFile(std::string(CORVATEL_SOURCE_DIR) + "/samples/" + c.file);
    ASSERT_NE(picture.Graphic(), nullptr) << c.file;
    // Asserted rather than expected, because the cast below is only valid for these classes.
    ASSERT_EQ(picture.Graphic()->ClassType(), c.cls) << c.file;
    auto* bitmap = static_cast<TBitmap*>(picture.Graphic());
    EXPECT_EQ(bitmap->Width(), c.width) << c.file;
    EXPECT_EQ(bitmap->Height(), c.height) << c.file;
    EXPECT_EQ(PixelAt(*bitmap, c.x1, c.y1), c.colour1) << c.file;
    EXPECT_EQ(PixelAt(*bitmap, c.x2, c.y2), c.colour2) << c.file;
    // The checks on size and colour do not stop the test, so a picture that fails them is still
    // written. The full sample name is kept, as in sample.tga.ppm, so that the samples do not
    // overwrite one another.
    SavePicture(*bitmap, std::string(c.file) + ".ppm");
  }
}

}  // namespace
