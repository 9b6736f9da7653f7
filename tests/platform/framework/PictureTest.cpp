// The file-format registry and the picture holder.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/framework/Graphics.h"
#include "platform/framework/Icon.h"

namespace {

// Test classes of their own, so the process's registry is left as it was found.
class TFirstTestGraphic : public TBitmap {
  CORVATEL_CLASS(TFirstTestGraphic, TBitmap)
};
// Derives from TBitmap directly, not from TFirstTestGraphic, so unregistering the first class must
// leave this one's entry alone.
class TSecondTestGraphic : public TBitmap {
  CORVATEL_CLASS(TSecondTestGraphic, TBitmap)
};
// Descends from TFirstTestGraphic, so its entry must go when that ancestor is unregistered,
// although nobody names this class in the call.
class TDerivedTestGraphic : public TFirstTestGraphic {
  CORVATEL_CLASS(TDerivedTestGraphic, TFirstTestGraphic)
};
// Refuses every file with an error of its own kind.
class TRefusingGraphic : public TBitmap {
  CORVATEL_CLASS(TRefusingGraphic, TBitmap)
 public:
  // The failure comes from inside the graphic, after the extension has already picked the class.
  // It uses the general Exception, so the holder is tested with an error that is not raised as
  // EInvalidGraphic.
  void LoadFromStream(TStream&) override { throw Exception("Not a valid test file."); }
};
CORVATEL_CLASS_IMPL(TFirstTestGraphic, TBitmap)
CORVATEL_CLASS_IMPL(TSecondTestGraphic, TBitmap)
CORVATEL_CLASS_IMPL(TDerivedTestGraphic, TFirstTestGraphic)
CORVATEL_CLASS_IMPL(TRefusingGraphic, TBitmap)

std::string Fixture(const std::string& name) { return std::string(CORVATEL_FIXTURES) + "/" + name; }

// Writes the content in binary mode, so no line ending is translated. The stream is a temporary
// that dies at the end of its statement, which flushes and closes the file before the path is
// returned. The caller removes the file.
std::string TempFile(const std::string& name, const std::string& content) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(FileFormats, BuiltInEntriesComeFirstInTheirOrder) {
  const auto& entries = TFileFormatsList::Instance().Entries();
  // Fatal on failure, because the checks below index entries 0 to 3.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0].extension, "wmf");
  EXPECT_EQ(entries[1].extension, "emf");
  EXPECT_EQ(entries[2].extension, "ico");
  EXPECT_EQ(entries[2].graphicClass, TIcon::StaticClass());
  EXPECT_EQ(entries[3].extension, "bmp");
  EXPECT_EQ(entries[3].graphicClass, TBitmap::StaticClass());
}

TEST(FileFormats, LowerCaseLastWinsByClassNameAndUnregisterTakesDescendants) {
  TFileFormatsList& list = TFileFormatsList::Instance();
  // Serves twice: as the index of the first entry added below, and as the size the list must
  // return to.
  const size_t before = list.Entries().size();
  TPicture::RegisterFileFormat("TsT", "first", TFirstTestGraphic::StaticClass());
  // The same extension as the line above once case is ignored. Both entries stay in the list, and
  // FindExt answers with the later one.
  TPicture::RegisterFileFormat("tst", "second", TSecondTestGraphic::StaticClass());
  TPicture::RegisterFileFormat("DRV", "derived", TDerivedTestGraphic::StaticClass());
  EXPECT_EQ(list.Entries()[before].extension, "tst");
  EXPECT_EQ(list.FindExt("TST"), TSecondTestGraphic::StaticClass());
  EXPECT_EQ(list.FindExt("drv"), TDerivedTestGraphic::StaticClass());
  EXPECT_EQ(list.FindExt("nope"), nullptr);
  // The first class is still found by name, in any case, although its extension now leads to the
  // second class.
  EXPECT_EQ(list.FindClassName("tfirsttestgraphic"), TFirstTestGraphic::StaticClass());

  // Takes out two entries, the first "tst" and "drv". The second "tst" remains, and the later call
  // removes it, so the three additions are all undone.
  TPicture::UnregisterGraphicClass(TFirstTestGraphic::StaticClass());
  EXPECT_EQ(list.FindExt("drv"), nullptr);
  EXPECT_EQ(list.FindExt("tst"), TSecondTestGraphic::StaticClass());
  EXPECT_EQ(list.FindClassName("TFirstTestGraphic"), nullptr);
  TPicture::UnregisterGraphicClass(TSecondTestGraphic::StaticClass());
  EXPECT_EQ(list.Entries().size(), before);
  EXPECT_EQ(list.FindExt("BMP"), TBitmap::StaticClass());
}

// The folders do not exist, so getting EInvalidGraphic instead of EFOpenError shows that the
// extension is checked before any attempt to open the file.
TEST(Picture, UnknownExtensionIsRefusedBeforeTheDiskIsTouched) {
  struct Case {
    const char* file;
    const char* message;
  };
  // An empty file name and a name without a dot both give an empty extension, which the message
  // shows as "(.)".
  const Case cases[] = {
      {"/no/such/folder/picture.psp", "Extension de fichier image inconnue (.psp)"},
      {"", "Extension de fichier image inconnue (.)"},
      {"/no/such/folder/noextension", "Extension de fichier image inconnue (.)"},
  };
  for (const Case& c : cases) {
    TPicture picture;
    try {
      picture.LoadFromFile(c.file);
      ADD_FAILURE() << c.file;
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  TPicture picture;
  // The counterpart: BMP is known in any case, so the load gets past the registry and fails at
  // opening the file.
  EXPECT_THROW(picture.LoadFromFile("/no/such/folder/picture.BMP"), EFOpenError);
}

TEST(Picture, LoadInstallsAndSignalsOrKeepsThePreviousPictureOnError) {
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  std::ifstream in(Fixture("bmp/rgb24.bmp"), std::ios::binary);
  // Copies the fixture byte for byte under a name with a mixed-case extension, so the load also
  // depends on matching without regard to case.
  const std::string mixedCase = TempFile("Photo.Bmp", std::string(std::istreambuf_iterator<char>(in), {}));
  picture.LoadFromFile(mixedCase);
  EXPECT_EQ(changes, 1);
  ASSERT_NE(As<TBitmap>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 13);
  EXPECT_EQ(picture.Height(), 7);
  TGraphic* kept = picture.Graphic();

  // Starts with the two letters of a bitmap file, but its 29 bytes cannot hold the headers that
  // follow, so the failure comes while reading the content.
  const std::string damaged = TempFile("damaged.bmp", "BM not really a bitmap at all");
  EXPECT_THROW(picture.LoadFromFile(damaged), EInvalidGraphic);
  TPicture::RegisterFileFormat("refused", "refusing", TRefusingGraphic::StaticClass());
  const std::string refused = TempFile("x.REFUSED", "anything");
  EXPECT_THROW(picture.LoadFromFile(refused), Exception);
  TPicture::UnregisterGraphicClass(TRefusingGraphic::StaticClass());
  // The same pointer and an unchanged count: neither failed load replaced the graphic or signalled
  // a change.
  EXPECT_EQ(picture.Graphic(), kept);
  EXPECT_EQ(changes, 1);

  picture.SetGraphic(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(changes, 2);
  std::remove(damaged.c_str());
  std::remove(refused.c_str());
  std::remove(mixedCase.c_str());
}

TEST(Picture, MetafileEntriesRefuseWhatIsNoMetafile) {
  const std::string path = TempFile("junk.wmf", "this is not a metafile");
  TPicture picture;
  EXPECT_THROW(picture.LoadFromFile(path), EInvalidGraphic);
  EXPECT_EQ(picture.Graphic(), nullptr);
  std::remove(path.c_str());
}

TEST(Picture, AssignMakesAnObjectOfTheSourceClassWithItsCopy) {
  TPicture source;
  TDerivedTestGraphic graphic;
  graphic.SetPixelFormat(pf8bit);
  graphic.SetSize(3, 2);
  // Marks the last pixel of the second row. At 8 bits a pixel takes one byte, so index 2 is the
  // third of the three columns.
  static_cast<uint8_t*>(graphic.ScanLine(1))[2] = 9;
  source.SetGraphic(&graphic);
  ASSERT_NE(source.Graphic(), &graphic);  // the holder keeps a copy

  TPicture copy;
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.Assign(&source);
  ASSERT_NE(copy.Graphic(), nullptr);
  EXPECT_EQ(copy.Graphic()->ClassType(), TDerivedTestGraphic::StaticClass());
  EXPECT_NE(copy.Graphic(), source.Graphic());
  EXPECT_EQ(static_cast<uint8_t*>(static_cast<TBitmap*>(copy.Graphic())->ScanLine(1))[2], 9);
  EXPECT_EQ(changes, 1);

  // A change of the held picture reaches the holder's listeners.
  static_cast<TBitmap*>(copy.Graphic())->SetWidth(5);
  // Assign gave the first signal and the new width the second, so the holder listens to its own
  // copy of the graphic.
  EXPECT_EQ(changes, 2);

  TPicture empty;
  copy.Assign(&empty);
  EXPECT_EQ(copy.Graphic(), nullptr);
}

// Asking for Bitmap() drops the loaded icon and installs an empty bitmap. The second call returns
// the same object, so the replacement happens once.
TEST(Picture, BitmapReplacesAnotherKindWithAnEmptyBitmap) {
  TPicture picture;
  picture.LoadFromFile(Fixture("ico/icon16-rgba.ico"));
  ASSERT_NE(As<TIcon>(picture.Graphic()), nullptr);
  TBitmap* bitmap = picture.Bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(picture.Bitmap(), bitmap);
}

TEST(Canvas, StretchDrawWithNothingToDrawLeavesTheCanvas) {
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(2, 2);
  int changes = 0;
  // Attached after the format and size are set, so the counter sees nothing but what the three
  // drawing calls below might cause.
  target.OnChange = [&](TObject*) { ++changes; };
  TBitmap empty;
  target.Canvas()->StretchDraw(RECT{0, 0, 2, 2}, nullptr);
  target.Canvas()->StretchDraw(RECT{0, 0, 2, 2}, &empty);
  target.Canvas()->Draw(0, 0, &empty);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(static_cast<uint8_t*>(target.ScanLine(0))[0], 0);
}

}  // namespace
