#include "platform/framework/StdCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/app/SlideShowTest.h"

namespace {

// Reads like a bitmap, then its file goes, so that the date of the file cannot be read.
class TVanishingBitmap : public TBitmap {
  CORVATEL_CLASS(TVanishingBitmap, TBitmap)
 public:
  static inline std::string path;
  void LoadFromStream(TStream& stream) override {
    TBitmap::LoadFromStream(stream);
    fs::remove(path);
  }
};
CORVATEL_CLASS_IMPL(TVanishingBitmap, TBitmap)

// The seven value texts of the dialog, row by row.
std::vector<std::string> DialogRows() {
  const TInformationForm* d = InformationForm;
  return {d->Label1->Caption(), d->Label15->Caption(), d->Label2->Caption(), d->Label14->Caption(),
          d->Label4->Caption(), d->Label11->Caption(), d->Label12->Caption()};
}

class DetailsDialog : public ProgramScreen {
 protected:
  // Double-clicks the preview; `whileOpen` runs in the dialog's loop, then a right click
  // on `closeOn` (a control of the dialog, the dialog itself by default) closes it.
  void OpenDialog(const std::function<void()>& whileOpen, TControl* closeOn = nullptr) {
    bool done = false;
    screen->SetIdleHook([&] {
      if (done || !InformationForm->Visible()) return;
      done = true;
      whileOpen();
      ClickOn(closeOn ? closeOn : InformationForm, MouseButton::Right);
    });
    POINT p = Centre(PrincipalForm->ImageAdapter1);
    screen->DoubleClick(p.x, p.y);
    screen->SetIdleHook(nullptr);
    EXPECT_TRUE(done);
    EXPECT_FALSE(InformationForm->Visible());
  }

  std::string DateOf(const std::string& name) { return DateToStr(GetPictureFileDate(PathOf(name))); }
  std::string SizeOf(const std::string& name) {
    return IntToStr(static_cast<int64_t>(fs::file_size(PathOf(name)))) + " octets";
  }
  std::string Folder() { return ExtractFileDir(PathOf("x")); }
};

TEST_F(DetailsDialog, ShowsTheStoredDetailsCentredOnTheMainWindow) {
  fs::copy_file(fs::path(CORVATEL_FIXTURES) / "png/rgb8-interlaced-9x9.png", PathOf("dune.png"));
  Start();
  OpenDialog(
      [&] {
        EXPECT_EQ(DialogRows(), (std::vector<std::string>{"dune.png", Folder(), "Portable Network Graphics",
                                                          DateOf("dune.png"), "9 pixels", "9 pixels",
                                                          SizeOf("dune.png")}));
        EXPECT_NE(InformationForm->Label14->Caption(), "");
        EXPECT_EQ(PictureWidth(InformationForm->ImageAdapter1), 9);
        // Centred on the main window, and no larger than its description asks.
        const TCustomForm* main = PrincipalForm;
        EXPECT_EQ(InformationForm->Left(), main->Left() + (main->Width() - InformationForm->Width()) / 2);
        EXPECT_EQ(InformationForm->Top(), main->Top() + (main->Height() - InformationForm->Height()) / 2);
        EXPECT_EQ(InformationForm->ClientWidth(), 468);
        EXPECT_EQ(InformationForm->ClientHeight(), 144);
      },
      InformationForm->Label14);
  // Every showing copies again: a second one finds the same texts and position.
  const int left = InformationForm->Left();
  OpenDialog([&] {
    EXPECT_EQ(InformationForm->Left(), left);
    EXPECT_EQ(InformationForm->Label1->Caption(), "dune.png");
  }, InformationForm->ImageAdapter1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DetailsDialog, UnreadableDateLeavesTheNameEmptyAndThePreviousDate) {
  WriteBmp("a.bmp", 20, 10, RGB(10, 20, 30));
  WriteBmp("z.pcd", 30, 15, RGB(30, 20, 10));
  TVanishingBitmap::path = PathOf("z.pcd");
  const TUnit vanishing{"Vanishing",
                        [] { TPicture::RegisterFileFormat("pcd", "vanishing", TVanishingBitmap::StaticClass()); },
                        [] { TPicture::UnregisterGraphicClass(TVanishingBitmap::StaticClass()); }};
  Start(true, {vanishing});
  const std::string dateOfA = DateOf("a.bmp");
  PrincipalForm->FileListBox1->SetItemIndex(1);
  EXPECT_THROW(PrincipalForm->FileListBox1Click(nullptr), EConvertError);
  OpenDialog([&] {
    EXPECT_EQ(PictureWidth(InformationForm->ImageAdapter1), 30);
    EXPECT_EQ(DialogRows(), (std::vector<std::string>{"", Folder(), "Kodak Photo CD", dateOfA, "30 pixels",
                                                      "15 pixels", "0 octets"}));
  });
}

TEST_F(DetailsDialog, AfterAShowPairsTheLastPictureWithTheEarlierDetails) {
  WriteBmp("a.bmp", 20, 10, RGB(10, 20, 30));
  WriteBmp("b.bmp", 25, 10, RGB(30, 20, 10));
  // The last picture: large enough to see in the thumbnail.
  WriteBmp("c.bmp", 300, 200, Gradient);
  Start();
  RunShow([&] {
    if (!PrincipalForm->Timer1->Enabled()) CloseView();
  });
  ASSERT_EQ(steps.size(), 2u);
  OpenDialog([&] {
    EXPECT_EQ(PictureWidth(InformationForm->ImageAdapter1), 300);
    EXPECT_EQ(DialogRows(), (std::vector<std::string>{"a.bmp", Folder(), "Bitmaps", DateOf("a.bmp"), "20 pixels",
                                                      "10 pixels", SizeOf("a.bmp")}));
    EXPECT_TRUE(screen->SaveWindowImage(InformationForm->Handle(), TestOutput("details-dialog.png")));
  });
  EXPECT_TRUE(errors.empty());
}

class ColourSwatch : public ProgramScreen {
 protected:
  COLORREF SwatchPixel(int x, int y) {
    return static_cast<COLORREF>(PrincipalForm->ImageAdapter2->Picture()->Bitmap()->Canvas()->Pixel(x, y));
  }
  void MoveOver(POINT p) {
    POINT s = PrincipalForm->ImageAdapter2->ClientToScreen(p);
    screen->MouseMove(s.x, s.y);
  }
  std::vector<std::string> Store() {
    return {PrincipalForm->Label2->Caption(), PrincipalForm->Label3->Caption(), PrincipalForm->Label4->Caption()};
  }
  // The middle of the pure red square of the chart.
  POINT RedSquareCentre() {
    RECT box{1000, 1000, -1, -1};
    for (int y = 0; y < 132; ++y)
      for (int x = 0; x < 117; ++x)
        if (SwatchPixel(x, y) == RGB(255, 0, 0)) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x);
          box.bottom = std::max<LONG>(box.bottom, y);
        }
    return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
};

TEST_F(ColourSwatch, MovesStoreThePixelUnderTheMouseAndAClickColoursTheView) {
  WriteBmp("a.bmp", 300, 200, Gradient);
  Start();
  const POINT red = RedSquareCentre();
  ASSERT_LT(red.x, 117);
  for (POINT p : {POINT{1, 1}, POINT{116, 131}, POINT{red.x, red.y}, POINT{58, 66}, POINT{30, 100}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    MoveOver(p);
    const COLORREF c = SwatchPixel(p.x, p.y);
    EXPECT_EQ(Store(), (std::vector<std::string>{IntToStr(GetRValue(c)), IntToStr(GetGValue(c)),
                                                 IntToStr(GetBValue(c))}));
  }
  MoveOver(red);
  EXPECT_EQ(Store(), (std::vector<std::string>{"255", "0", "0"}));
  POINT s = PrincipalForm->ImageAdapter2->ClientToScreen(red);
  screen->Click(s.x, s.y);
  EXPECT_EQ(ViewForm->Color(), RGB(255, 0, 0));
  // The full-screen view shows it around its picture.
  RunShow([&] {
    if (!steps.empty()) return CloseView();
    EXPECT_EQ(screen->ClientPixel(ViewForm->Handle(), 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(screen->ClientPixel(ViewForm->Handle(), 512, 384), Gradient(150, 100));
    EXPECT_TRUE(screen->SaveScreenImage(TestOutput("full-screen-view.png")));
    CloseView();
  });
  EXPECT_TRUE(errors.empty());
}

TEST_F(ColourSwatch, ClickBeforeAnyMoveFailsWithTheConversionError) {
  WriteBmp("a.bmp", 40, 30, RGB(255, 255, 255));
  Start();
  ASSERT_EQ(Store(), (std::vector<std::string>{"Label2", "Label2", "Label3"}));
  try {
    PrincipalForm->ImageAdapter2Click(PrincipalForm->ImageAdapter2);
    ADD_FAILURE() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'Label2' n'est pas une valeur entière correcte");
  }
  EXPECT_EQ(ViewForm->Color(), clBtnFace);
}

}  // namespace
