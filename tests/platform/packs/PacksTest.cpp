/*
 * Drives the flat spin edits, shade button, shade panel and URL label with simulated mouse and
 * keyboard input on a headless screen, then checks values, focus, colours and opened links. Tests
 * built on the fixture get a fresh screen and form, add controls in form coordinates and convert
 * points to screen coordinates before sending the mouse there. Links go to a recording opener
 * until a test removes it. The process test does without the fixture, as it needs no window.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/packs/FlatSpinEdit.h"
#include "platform/packs/Packs.h"
#include "platform/packs/ShadeButton.h"
#include "platform/packs/UrlLabel.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

class PacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    PacksInitialization();
    // Stands in for a real opener: a click only appends its URL to the list, and true reports the
    // link as handled.
    SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 200);
    form->SetColor(clBtnFace);
  }
  // Undoes the setup in reverse order, so the screen outlasts the forms and packs.
  void TearDown() override {
    PacksFinalization();
    FormsFinalization();
    screen.reset();
  }
  template <class T>
  T* Add(int x, int y, int w, int h) {
    T* c = new T(form);
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    return c;
  }
  // The point is relative to the control and may lie outside it, which the tests use to move the
  // mouse away.
  POINT At(TControl* c, int x, int y) { return c->ClientToScreen(POINT{x, y}); }

  std::unique_ptr<HeadlessScreen> screen;
  TForm* form = nullptr;
  std::vector<std::string> opened;
};

// A range of 1000 to 120000 in steps of 1000, starting at 5000. Returns its argument so the call
// can wrap the control's creation.
TFlatIntSpinEdit* Interval(TFlatIntSpinEdit* e) {
  e->SetMinValue(1000);
  e->SetMaxValue(120000);
  e->SetIncrement(1000);
  e->SetValue(5000);
  return e;
}

}  // namespace

TEST_F(PacksTest, SpinEditBringsTypedValuesIntoRangeWhenItLosesTheFocus) {
  auto* spin = Interval(Add<TFlatIntSpinEdit>(10, 10, 110, 20));
  auto* other = Add<TShadeButton>(10, 40, 110, 20);
  form->Show();
  struct Case {
    const char* typed;
    int value;
    const char* shown;
  };
  // The last case follows 7500 and still ends at 1000, so unreadable text gives the minimum rather
  // than the previous value.
  const Case cases[] = {
      {"250000", 120000, "120000"}, {"12", 1000, "1000"}, {"", 1000, "1000"}, {"7500", 7500, "7500"}, {"--3", 1000, "1000"},
  };
  for (const Case& c : cases) {
    spin->SetFocus();
    screen->KeyPress(VK_DELETE);  // the whole text is selected on entry
    screen->TypeText(c.typed);
    // While the edit has the focus, even out-of-range text stays as typed; the correction comes
    // with the click below.
    EXPECT_EQ(spin->Text(), c.typed);
    POINT p = At(other, 5, 5);
    screen->Click(p.x, p.y);  // the shade button takes the focus
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(spin->Value(), c.value) << c.typed;
    EXPECT_EQ(spin->Text(), c.shown) << c.typed;
  }
}

TEST_F(PacksTest, SpinEditStepsByItsIncrementWithinTheRange) {
  auto* spin = Interval(Add<TFlatIntSpinEdit>(10, 10, 110, 20));
  form->Show();
  spin->SetFocus();
  screen->KeyPress(VK_UP);
  EXPECT_EQ(spin->Value(), 6000);
  POINT down = At(spin, 110 - 5, 15);
  // Five clicks bring 6000 down to 1000; the other three must leave it there.
  for (int i = 0; i < 8; ++i) screen->Click(down.x, down.y);
  EXPECT_EQ(spin->Value(), 1000);
  // One step up would give 120500, so the value stops at the maximum although it isn't a whole
  // step away.
  spin->SetValue(119500);
  POINT up = At(spin, 110 - 5, 4);
  screen->Click(up.x, up.y);
  EXPECT_EQ(spin->Value(), 120000);
  screen->TypeText("x");  // not a digit: refused
  EXPECT_EQ(spin->Text(), "120000");
}

TEST_F(PacksTest, FloatSpinEditShowsTwoDecimalsWithACommaAndKeepsItsRange) {
  auto* spin = Add<TFlatFloatSpinEdit>(10, 10, 110, 20);
  spin->SetMinValue(0.5);
  spin->SetMaxValue(2.5);
  spin->SetIncrement(0.25);
  spin->SetValue(1);
  auto* other = Add<TShadeButton>(10, 40, 110, 20);
  form->Show();
  EXPECT_EQ(spin->Text(), "1,00");
  struct Case {
    const char* typed;
    const char* shown;  // after the focus has gone
  };
  // Both the point and the comma are read as decimal separators. The last two entries aren't
  // numbers and end at 0,50, which is both the minimum and the value before them.
  const Case cases[] = {
      {"1.75", "1,75"}, {"1,3", "1,30"}, {"3", "2,50"}, {"0", "0,50"}, {"-", "0,50"}, {"1,2,3", "0,50"},
  };
  for (const Case& c : cases) {
    spin->SetFocus();
    screen->KeyPress(VK_DELETE);
    screen->TypeText(c.typed);
    other->SetFocus();
    EXPECT_EQ(spin->Text(), c.shown) << c.typed;
  }
  // The loop leaves 0.5, so one step gives 0.75. Later 2.4 plus 0.25 would be 2.65 and is held at
  // 2.5.
  spin->SetFocus();
  screen->KeyPress(VK_UP);
  EXPECT_DOUBLE_EQ(spin->Value(), 0.75);
  spin->SetValue(2.4);
  screen->KeyPress(VK_UP);
  EXPECT_EQ(spin->Text(), "2,50");
}

TEST_F(PacksTest, ShadeButtonTakesTheFocusAndClicksAndTracksTheMouse) {
  auto* button = Add<TShadeButton>(10, 10, 110, 20);
  button->SetCaption("D\xC3\xA9" "buter");
  auto* spin = Add<TFlatIntSpinEdit>(10, 40, 110, 20);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  spin->SetFocus();
  POINT p = At(button, 50, 10);
  screen->MouseMove(p.x, p.y);
  EXPECT_EQ(button->CurrentColors(), button->ColorsOver());
  screen->MouseDown(p.x, p.y);
  EXPECT_TRUE(button->Focused());
  EXPECT_EQ(button->CurrentColors(), button->ColorsDown());
  // 60 is past the button's height of 20 and falls below the spin edit too, on the bare form.
  POINT away = At(button, 50, 60);
  screen->MouseMove(away.x, away.y);
  screen->MouseUp(away.x, away.y);  // released outside: no click
  EXPECT_EQ(clicks, 0);
  screen->Click(p.x, p.y);
  EXPECT_EQ(clicks, 1);
  // The button still has the focus from the click, so the space bar reaches it.
  screen->KeyPress(VK_SPACE);
  EXPECT_EQ(clicks, 2);
  button->SetEnabled(false);
  EXPECT_EQ(button->CurrentColors(), button->ColorsDisabled());
  // The pixel is read from the window, so the pending repaint has to run first. Row 29 is the
  // button's last: top 10 plus height 20, less 1.
  screen->ProcessMessages();
  // A disabled button's border is grey.
  EXPECT_EQ(screen->ClientPixel(form->Handle(), 10, 29), ColorToRGB(clGray));
}

TEST_F(PacksTest, UrlLabelHoversAndOpensItsLinkThroughTheOpener) {
  auto* link = Add<TUrlLabel>(10, 10, 223, 25);
  link->SetCaption("contact");
  link->SetUrl("mailto:contact@example.org");
  link->SetAlignment(uaCenter);
  link->SetLayout(ulCenter);
  form->Show();
  EXPECT_EQ(link->Cursor(), crHandPoint);
  POINT p = At(link, 100, 12);
  screen->MouseMove(p.x, p.y);
  EXPECT_TRUE(link->Hovered());
  screen->Click(p.x, p.y);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:contact@example.org"}));
  POINT away = At(link, 100, 80);
  screen->MouseMove(away.x, away.y);
  EXPECT_FALSE(link->Hovered());
  SetUrlOpener(nullptr);
  EXPECT_FALSE(OpenUrl("-option"));  // never handed on as an option
  // Without an opener of its own the link goes to the screen; the headless one records it.
  screen->Advance(1000);  // not a double click
  screen->Click(p.x, p.y);
  // A single entry shows that neither the first click nor the refused option reached the screen.
  EXPECT_EQ(screen->OpenedLinks(), (std::vector<std::string>{"mailto:contact@example.org"}));
}

TEST(UrlOpener, LeavesOtherChildrenOfTheProcessAlone) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child at once, without running the test program's exit handlers a second time.
  if (child == 0) _exit(0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // ended, not yet collected
  // No opener on the path: the spawn fails, and the other child must still be ours to collect.
  const char* path = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent-corvatel-path", 1);
  SetUrlOpener(nullptr);
  EXPECT_FALSE(OpenUrl("https://example.org/"));
  setenv("PATH", saved.c_str(), 1);
  // Had OpenUrl waited for just any child, this one would already be collected and waitpid would
  // return -1.
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), child);
}

TEST_F(PacksTest, Screenshot) {
  auto* panel = Add<TShadePanel>(0, 0, 300, 200);
  // TColor keeps red in the low byte, so this is red 255, green 128, blue 0.
  panel->SetGradientColor(0x0080FF);
  const char* captions[] = {"D\xC3\xA9" "buter", "Rafra\xC3\xAE" "chir", "Quitter"};
  TShadeButton* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto* b = new TShadeButton(form);
    b->SetParent(panel);
    // The tops are 10, 33 and 56, so the second button covers rows 33 to 52.
    b->SetBounds(10, 10 + i * 23, 110, 20);
    b->SetCaption(captions[i]);
    if (!first) first = b;
  }
  auto* spin = Interval(new TFlatIntSpinEdit(form));
  spin->SetParent(panel);
  spin->SetBounds(140, 10, 110, 20);
  spin->SetColorFocused(0xB7FFFF);
  auto* link = new TUrlLabel(form);
  link->SetParent(panel);
  link->SetBounds(140, 40, 150, 25);
  link->SetCaption("Corvatel");
  link->SetTransparent(true);
  form->Show();
  spin->SetFocus();
  // The mouse rests on the first button and the focus is in the spin edit, which leaves the second
  // button in its normal colours for the pixel checks.
  POINT p = At(first, 50, 10);
  screen->MouseMove(p.x, p.y);
  screen->ProcessMessages();
  std::string out = CORVATEL_TEST_OUTPUT;
  std::filesystem::create_directories(out);
  EXPECT_TRUE(screen->SaveWindowImage(form->Handle(), out + "/packs.png"));

  // A few places of known colour: the second button's orange border and white face, its
  // caption drawn in black, the focused edit's light yellow, and the panel's gradient from
  // the button face at the top to orange at the bottom.
  auto pixel = [&](int x, int y) { return screen->ClientPixel(form->Handle(), x, y); };
  EXPECT_EQ(pixel(10, 43), RGB(255, 128, 0));
  EXPECT_EQ(pixel(119, 43), RGB(255, 128, 0));
  EXPECT_EQ(pixel(15, 40), RGB(255, 255, 255));
  // Starts at the sum for pure white; the scan stays inside the border, so only the face and
  // caption count.
  int darkest = 3 * 255;
  for (int y = 34; y < 52; ++y)
    for (int x = 12; x < 118; ++x) {
      const COLORREF c = pixel(x, y);
      darkest = std::min(darkest, GetRValue(c) + GetGValue(c) + GetBValue(c));
    }
  EXPECT_LT(darkest, 40) << "no black text on the second button";
  EXPECT_EQ(pixel(220, 14), RGB(255, 255, 183));
  // Column 150 is clear of controls at both heights. The tolerance of 4 allows for the gradient
  // already under way: two rows into 200, blue has dropped by about 2.
  const COLORREF top = pixel(150, 2), bottom = pixel(150, 198);
  EXPECT_NEAR(GetRValue(top), 212, 4);
  EXPECT_NEAR(GetGValue(top), 208, 4);
  EXPECT_NEAR(GetBValue(top), 200, 4);
  EXPECT_NEAR(GetRValue(bottom), 255, 4);
  EXPECT_NEAR(GetGValue(bottom), 128, 4);
  EXPECT_NEAR(GetBValue(bottom), 0, 4);
}
