#include <sys/time.h>

#include "platform/framework/StdCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/app/SlideShowTest.h"
#include "tests/app/VanishingBitmap.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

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

  // Files dated at noon UTC on a day of their own, read in UTC.
  void SetUp() override {
    ProgramScreen::SetUp();
    zone_ = std::make_unique<ScopedTimeZone>("UTC0");
  }
  void TearDown() override {
    ProgramScreen::TearDown();
    zone_.reset();
  }
  void Date(const std::string& name, int day) {
    const time_t noon = 1718452800 + time_t(day - 15) * 86400;  // 15/06/2024 12:00 UTC
    const timeval times[2] = {{noon, 0}, {noon, 0}};
    ASSERT_EQ(utimes(PathOf(name).c_str(), times), 0);
  }
  std::string Folder() { return ExtractFileDir(PathOf("x")); }

 private:
  std::unique_ptr<ScopedTimeZone> zone_;
};

TEST_F(DetailsDialog, ShowsTheStoredDetailsCentredOnTheMainWindow) {
  fs::copy_file(fs::path(CORVATEL_FIXTURES) / "png/rgb8-interlaced-9x9.png", PathOf("dune.png"));
  Date("dune.png", 3);
  const std::string size = IntToStr(static_cast<int64_t>(fs::file_size(PathOf("dune.png")))) + " octets";
  Start();
  OpenDialog(
      [&] {
        EXPECT_EQ(DialogRows(), (std::vector<std::string>{"dune.png", Folder(), "Portable Network Graphics",
                                                          "03/06/2024", "9 pixels", "9 pixels", size}));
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
  Date("a.bmp", 7);
  Start(true, {app_test::VanishingPcdUnit(PathOf("z.pcd"))});
  PrincipalForm->FileListBox1->SetItemIndex(1);
  EXPECT_THROW(PrincipalForm->FileListBox1Click(nullptr), EConvertError);
  OpenDialog([&] {
    EXPECT_EQ(PictureWidth(InformationForm->ImageAdapter1), 30);
    EXPECT_EQ(DialogRows(), (std::vector<std::string>{"", Folder(), "Kodak Photo CD", "07/06/2024", "30 pixels",
                                                      "15 pixels", "0 octets"}));
  });
}

// Each step of the show records the details of the picture it loads, so the dialog after
// a show describes the picture it shows.
TEST_F(DetailsDialog, AfterAShowDescribesTheLastPictureShown) {
  WriteBmp("a.bmp", 20, 10, RGB(10, 20, 30));
  WriteBmp("b.bmp", 25, 10, RGB(30, 20, 10));
  // The last picture: large enough to see in the thumbnail.
  WriteBmp("c.bmp", 300, 200, Gradient);
  Date("a.bmp", 1);
  Date("c.bmp", 9);
  Start();
  RunShow([&] {
    if (!PrincipalForm->Timer1->Enabled()) CloseView();
  });
  ASSERT_EQ(steps.size(), 2u);
  OpenDialog([&] {
    EXPECT_EQ(PictureWidth(InformationForm->ImageAdapter1), 300);
    EXPECT_EQ(DialogRows(), (std::vector<std::string>{"c.bmp", Folder(), "Bitmaps", "09/06/2024", "300 pixels",
                                                      "200 pixels", "180054 octets"}));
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
  // The middle of the chart's square of that colour.
  POINT SquareCentre(COLORREF colour) {
    RECT box{1000, 1000, -1, -1};
    for (int y = 0; y < 132; ++y)
      for (int x = 0; x < 117; ++x)
        if (SwatchPixel(x, y) == colour) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x);
          box.bottom = std::max<LONG>(box.bottom, y);
        }
    EXPECT_LT(box.left, 117) << "no square of that colour";
    return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
};

TEST_F(ColourSwatch, MovesStoreThePixelUnderTheMouseAndAClickColoursTheView) {
  WriteBmp("a.bmp", 300, 200, Gradient);
  Start();
  const POINT red = SquareCentre(RGB(255, 0, 0));
  for (POINT p : {POINT{1, 1}, POINT{116, 131}, red, POINT{58, 66}, POINT{30, 100}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    MoveOver(p);
    const COLORREF c = SwatchPixel(p.x, p.y);
    EXPECT_EQ(Store(), (std::vector<std::string>{IntToStr(GetRValue(c)), IntToStr(GetGValue(c)),
                                                 IntToStr(GetBValue(c))}));
  }
  // Pure red, then a square whose three channels all differ, so that each channel must
  // land in its own place of the colour.
  for (const COLORREF colour : {RGB(255, 0, 0), RGB(0xFE, 0x99, 0xCB)}) {
    const POINT s = PrincipalForm->ImageAdapter2->ClientToScreen(SquareCentre(colour));
    screen->Advance(1000);
    screen->Click(s.x, s.y);
    EXPECT_EQ(Store(), (std::vector<std::string>{IntToStr(GetRValue(colour)), IntToStr(GetGValue(colour)),
                                                 IntToStr(GetBValue(colour))}));
    EXPECT_EQ(ViewForm->Color(), colour);
  }
  // The full-screen view shows it around its picture.
  RunShow([&] {
    if (!steps.empty()) return CloseView();
    EXPECT_EQ(screen->ClientPixel(ViewForm->Handle(), 5, 5), RGB(0xFE, 0x99, 0xCB));
    EXPECT_EQ(screen->ClientPixel(ViewForm->Handle(), 512, 384), Gradient(150, 100));
    EXPECT_TRUE(screen->SaveScreenImage(TestOutput("full-screen-view.png")));
    CloseView();
  });
  EXPECT_TRUE(errors.empty());
}

// The pointer rests on the swatch when the window appears: the click comes with no move
// before it, and takes the pixel under the pointer all the same.
TEST_F(ColourSwatch, ClickBeforeAnyMoveTakesThePixelUnderThePointer) {
  WriteBmp("a.bmp", 40, 30, RGB(255, 255, 255));
  Start();
  ASSERT_EQ(Store(), (std::vector<std::string>{"Label2", "Label2", "Label3"}));
  const COLORREF colour = RGB(0x33, 0x99, 0x66);
  const POINT s = PrincipalForm->ImageAdapter2->ClientToScreen(SquareCentre(colour));
  screen->MouseDown(s.x, s.y);
  screen->MouseUp(s.x, s.y);
  EXPECT_EQ(ViewForm->Color(), colour);
  EXPECT_EQ(Store(), (std::vector<std::string>{"51", "153", "102"}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
