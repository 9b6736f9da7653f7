/*
 * Checks that TTitlebar removes and restores the caption of its owner form while the client area
 * keeps its size. Tests build a form with a known client size, toggle Visible, and compare the
 * window's style bits and outer height, which should differ by exactly one caption height.
 */
#include "components/TitleBar.h"

#include "tests/components/ComponentsTest.h"

namespace {

class TitleBarTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    TitleBarInitialization();
  }
  // A form of the given border with a client area of 300 × 200.
  TForm* Designed(TFormBorderStyle border) {
    TForm* form = NewForm(border, 50, 50, 100, 100);
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    // The window has to exist before a test reads its style or creates the component.
    form->HandleNeeded();
    return form;
  }
  static LONG_PTR Style(TForm* form) { return GetWindowLongA(form->Handle(), GWL_STYLE); }
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a frame that keeps
  // just one of them has no caption.
  static bool HasCaption(TForm* form) { return (Style(form) & WS_CAPTION) == WS_CAPTION; }
  const int caption = GetSystemMetrics(SM_CYCAPTION);
};

TEST_F(TitleBarTest, DialogLosesItsCaptionAndKeepsItsClientSize) {
  TForm* form = Designed(bsDialog);
  auto* bar = new TTitlebar(form);
  EXPECT_TRUE(bar->Visible());
  const int height = form->Height();
  ASSERT_TRUE(HasCaption(form));
  bar->SetVisible(false);
  EXPECT_FALSE(HasCaption(form));
  EXPECT_TRUE(Style(form) & WS_DLGFRAME) << "the dialog frame stays";
  EXPECT_TRUE(Style(form) & DS_MODALFRAME);
  EXPECT_EQ(form->Height(), height - caption);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_EQ(form->ClientWidth(), 300);
  bar->SetVisible(false);
  EXPECT_EQ(form->Height(), height - caption) << "a second time changes nothing";
  // The framework makes the window again, caption included: the outer height stays, so
  // the client area lost the caption's height; removing the caption gives it back.
  form->RecreateWnd();
  ASSERT_TRUE(HasCaption(form));
  EXPECT_EQ(form->ClientHeight(), 200 - caption);
  // Visible is already False here, so the call has to go by the window's actual style. The outer
  // height was reduced the first time and must not shrink again.
  bar->SetVisible(false);
  EXPECT_FALSE(HasCaption(form));
  EXPECT_EQ(form->Height(), height - caption);
  EXPECT_EQ(form->ClientHeight(), 200);
}

TEST_F(TitleBarTest, CaptionComesBackAndTheFormGrows) {
  for (TFormBorderStyle border : {bsSingle, bsSizeable, bsDialog}) {
    TForm* form = Designed(border);
    auto* bar = new TTitlebar(form);
    const int height = form->Height();
    bar->SetVisible(true);
    EXPECT_EQ(form->Height(), height) << "already visible: nothing happens";
    bar->SetVisible(false);
    // Removing the caption clears one of its two bits: these borders keep WS_BORDER, while a
    // dialog keeps WS_DLGFRAME.
    if (border != bsDialog) {
      EXPECT_TRUE(Style(form) & WS_BORDER) << "a thin border stays";
    }
    bar->SetVisible(true);
    EXPECT_TRUE(HasCaption(form)) << border;
    EXPECT_EQ(form->Height(), height) << border;
    EXPECT_EQ(form->ClientHeight(), 200) << border;
  }
}

TEST_F(TitleBarTest, BordersItDoesNotHandleAndOwnersThatAreNoForms) {
  for (TFormBorderStyle border : {bsNone, bsToolWindow, bsSizeToolWin}) {
    TForm* form = Designed(border);
    const LONG_PTR style = Style(form);
    const int height = form->Height();
    auto* bar = new TTitlebar(form);
    bar->SetVisible(false);
    EXPECT_FALSE(bar->Visible()) << "stored all the same";
    // Toggling both ways shows that neither direction touches the style or height of these
    // borders.
    bar->SetVisible(true);
    bar->SetVisible(false);
    EXPECT_EQ(Style(form), style) << border;
    EXPECT_EQ(form->Height(), height) << border;
  }
  TComponent owner(nullptr);
  auto* misplaced = new TTitlebar(&owner);
  // An owner that is not a form fails the cast, whereas no owner at all, below, just stores the
  // value.
  EXPECT_THROW(misplaced->SetVisible(false), EInvalidCast);
  TTitlebar alone(nullptr);
  alone.SetVisible(false);
  EXPECT_FALSE(alone.Visible());
}

}  // namespace
