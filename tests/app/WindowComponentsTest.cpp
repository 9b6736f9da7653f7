// The window components in the program's own windows: the main window without its caption
// bar, fading in, dragged by its background and drawn to the taskbar; the details dialog
// without its caption; the help from "Aide" and F1.

#include "components/FadeWorks.h"
#include "components/GPanel.h"
#include "components/HHComp.h"
#include "components/Magnetic.h"
#include "components/TitleBar.h"
#include "components/VisualStylesApi.h"
#include "components/VisualStylesControls.h"
#include "platform/rtl/SysUtils.h"
#include "tests/app/SlideShowTest.h"

namespace {

using Request = HeadlessScreen::HelpRequest;

class WindowComponents : public ProgramScreen {
 protected:
  void StartWithAPicture() {
    WriteBmp("a.bmp", 300, 200, Gradient);
    Start();
  }
  static bool HasCaption(TCustomForm* form) {
    return (GetWindowLongA(form->Handle(), GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  }
  static int Alpha(TCustomForm* form) {
    BYTE alpha = 0;
    DWORD flags = 0;
    return GetLayeredWindowAttributes(form->Handle(), nullptr, &alpha, &flags) ? alpha : -1;
  }
  std::string HelpFile() const { return ExtractFilePath(Application->ExeName()) + "Corvatel.chm"; }
};

TEST_F(WindowComponents, MainWindowHasNoCaptionKeepsItsClientAreaAndFadesIn) {
  StartWithAPicture();
  TPrincipalForm* main = PrincipalForm;
  EXPECT_FALSE(HasCaption(main));
  EXPECT_EQ(main->ClientWidth(), 632);
  EXPECT_EQ(main->ClientHeight(), 472);
  const int frame = GetSystemMetrics(SM_CYDLGFRAME);
  EXPECT_EQ(main->Height(), 472 + 2 * frame) << "the dialog frame, nothing above it";
  EXPECT_EQ(main->Left(), (1024 - main->Width()) / 2);
  // Shown all but transparent: the fade starts from 0 and takes 75 ticks to full opacity.
  EXPECT_EQ(Alpha(main), 0);
  screen->Advance(10 * USER_TIMER_MINIMUM);
  EXPECT_EQ(Alpha(main), 34);
  screen->SaveScreenImage(TestOutput("main-window-fading.png"));
  screen->Advance(65 * USER_TIMER_MINIMUM);
  EXPECT_EQ(Alpha(main), 255);

  // The window as a whole: the frame's top rows and the client area below them, with no
  // caption bar's colour anywhere in the top band.
  ASSERT_TRUE(screen->SaveWindowImage(main->Handle(), TestOutput("main-window.png")));
  ASSERT_EQ(GetActiveWindow(), main->Handle());
  const COLORREF captions[] = {GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_GRADIENTACTIVECAPTION)};
  for (int y = 0; y < GetSystemMetrics(SM_CYCAPTION); ++y)
    for (int x = 0; x < main->Width(); ++x)
      for (COLORREF c : captions) ASSERT_NE(screen->WindowPixel(main->Handle(), x, y), c) << x << ", " << y;
  EXPECT_EQ(screen->WindowPixel(main->Handle(), frame + 134, frame + 4), GetSysColor(COLOR_BTNFACE))
      << "the background begins right under the frame";
  EXPECT_EQ(screen->ClientPixel(main->GPanel->Handle(), 5, 90), RGB(255, 128, 0)) << "the banner strip's orange";
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowComponents, DetailsDialogNeverShowsItsCaption) {
  StartWithAPicture();
  for (int showing = 0; showing < 2; ++showing) {
    bool seen = false;
    screen->SetIdleHook([&] {
      if (seen || !InformationForm->Visible()) return;
      seen = true;
      EXPECT_FALSE(HasCaption(InformationForm)) << showing;
      EXPECT_EQ(InformationForm->ClientWidth(), 468);
      EXPECT_EQ(InformationForm->ClientHeight(), 144);
      if (showing == 0) screen->SaveWindowImage(InformationForm->Handle(), TestOutput("details-dialog.png"));
      ClickOn(InformationForm, MouseButton::Right);
    });
    POINT p = Centre(PrincipalForm->ImageAdapter1);
    screen->DoubleClick(p.x, p.y);
    screen->SetIdleHook(nullptr);
    EXPECT_TRUE(seen);
  }
}

TEST_F(WindowComponents, AideAndF1OpenTheHelpBesideTheProgram) {
  StartWithAPicture();
  // The viewer follows the folders the user browses; the help file stays the program's.
  fs::current_path(fs::temp_directory_path());
  ClickOn(PrincipalForm->ShadeButton1);
  PrincipalForm->FileListBox1->SetFocus();
  screen->KeyPress(VK_F1);
  screen->KeyDown(VK_CONTROL);
  screen->KeyPress(VK_F1);
  screen->KeyUp(VK_CONTROL);
  const std::vector<Request> opened{{HH_DISPLAY_INDEX, HelpFile(), 0}, {HH_HELP_CONTEXT, HelpFile(), 0}};
  EXPECT_EQ(screen->HelpRequests(), opened);
}

TEST_F(WindowComponents, ExitClosesTheHelpWindows) {
  StartWithAPicture();
  HeadlessScreen* kept = screen.get();
  StopProgram();
  ASSERT_FALSE(kept->HelpRequests().empty());
  EXPECT_EQ(kept->HelpRequests().back(), (Request{HH_CLOSE_ALL, HelpFile(), 0}));
}

TEST_F(WindowComponents, BackgroundDragMovesTheMainWindowToTheTaskbarAndNoFurther) {
  StartWithAPicture();
  TPrincipalForm* main = PrincipalForm;
  ASSERT_NE(main->Magnetic1, nullptr);
  EXPECT_FALSE(main->Magnetic1->CanResize());
  EXPECT_TRUE(main->Magnetic1->MagOption()->MagTray());
  EXPECT_FALSE(main->Magnetic1->MagOption()->MagExplorer());
  EXPECT_EQ(main->Magnetic1->MagEffect(), 10);
  const int left = main->Left(), top = main->Top();
  // Between the banner strip and the preview lies the window's own background.
  const POINT grip = main->ClientToScreen(POINT{134, 200});
  screen->MouseDown(grip.x, grip.y);
  screen->MouseMove(grip.x + 30, grip.y + 20);
  EXPECT_EQ(main->Left(), left + 30);
  EXPECT_EQ(main->Top(), top + 20);
  // Down to 6 pixels above the taskbar: the bottom edge meets its top edge.
  const int taskbarTop = 768 - HeadlessScreen::kTaskbarHeight;
  screen->MouseMove(grip.x + 30, grip.y + (taskbarTop - 6 - main->Height() - top));
  EXPECT_EQ(main->Top() + main->Height(), taskbarTop);
  // Far past the screen's corner, it stops at the corner.
  screen->MouseMove(grip.x - 3000, grip.y - 3000);
  EXPECT_EQ(main->Left(), 0);
  EXPECT_EQ(main->Top(), 0);
  screen->MouseUp(grip.x - 3000, grip.y - 3000);
  // A press on the preview, a window of its own, moves nothing; the border is no handle.
  const POINT preview = Centre(main->ImageAdapter1);
  screen->MouseDown(preview.x, preview.y);
  screen->MouseMove(preview.x + 40, preview.y + 40);
  screen->MouseUp(preview.x + 40, preview.y + 40);
  EXPECT_EQ(main->Left(), 0);
  EXPECT_EQ(SendMessageA(main->Handle(), WM_NCHITTEST, 0, MAKELPARAM(1, 1)), HTBORDER);
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowComponents, ProgramStartsWithoutAThemeLibrary) {
  StartWithAPicture();
  EXPECT_FALSE(ThemeLibraryLoaded());
  EXPECT_NE(PrincipalForm->VisualStyles1, nullptr);
  EXPECT_TRUE(screen->Beeps().empty());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
