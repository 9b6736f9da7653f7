/*
 * Checks the colour gradient that TGPanel paints, by reading pixels back from a headless screen. A
 * test creates panels on a borderless form, directly or from a description, calls Paint to show
 * the form and run its messages, and then compares single pixels or whole client areas. Where no
 * gradient is expected, an inactive panel of the same shape serves as the reference. Pixels mean
 * something only after Paint, and after a property change it has to run again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/GPanel.h"
#include "platform/framework/FormReader.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

class GPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen exists before the framework is initialised and is released after
    // FormsFinalization, so windows are never used without it.
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    StdCtrlsInitialization();
    GPanelInitialization();
    form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 700, 600);
  }
  void TearDown() override {
    FormsFinalization();
    screen.reset();
  }
  // Without a bevel the gradient covers the whole client area, so client coordinates can be read
  // directly as positions in the gradient.
  TGPanel* NewPanel(int left, int top, int width, int height) {
    auto* p = new TGPanel(form);
    p->SetParent(form);
    p->SetBevelOuter(bvNone);
    p->SetColor(clWhite);
    p->SetBounds(left, top, width, height);
    return p;
  }
  // Invalidate forces a repaint even when the form is already showing, so properties changed since
  // the last call take effect.
  void Paint() {
    if (!form->Visible()) form->Show();
    form->Invalidate();
    screen->ProcessMessages();
  }
  COLORREF At(TGPanel* p, int x, int y) { return screen->ClientPixel(p->Handle(), x, y); }
  // Collects the pixels row by row, so two results can be compared only for panels of the same
  // client size.
  std::vector<COLORREF> Pixels(TGPanel* p) {
    std::vector<COLORREF> all;
    for (int y = 0; y < p->ClientHeight(); ++y)
      for (int x = 0; x < p->ClientWidth(); ++x) all.push_back(At(p, x, y));
    return all;
  }

  std::unique_ptr<HeadlessScreen> screen;
  TForm* form = nullptr;
};

}  // namespace

TEST(GPanel, DefaultsAndPercentClamp) {
  TGPanel p(nullptr);
  EXPECT_TRUE(p.Active());
  EXPECT_EQ(p.Color_1(), clBtnFace);
  EXPECT_EQ(p.Color_2(), clWhite);
  EXPECT_EQ(p.Color_3(), clAqua);
  EXPECT_TRUE(p.Horizontal());
  EXPECT_EQ(p.Percent(), 100);
  // Values are limited to 1 to 100: 0 and -7 both read back as 1, and 150 as 100.
  const std::pair<int, int> cases[] = {{0, 1}, {-7, 1}, {1, 1}, {20, 20}, {99, 99}, {100, 100}, {150, 100}};
  for (auto [set, read] : cases) {
    p.SetPercent(set);
    EXPECT_EQ(p.Percent(), read) << set;
  }
}

TEST_F(GPanelTest, BandsStepEvenlyTowardTheEndColour) {
  // Black to red over 100 pixels: one band a pixel, red (255 × i) div 100.
  TGPanel* h = NewPanel(0, 0, 100, 10);
  h->SetColor_1(clBlack);
  h->SetColor_2(RGB(255, 0, 0));
  // Red 200 to 220 over 456 pixels, top to bottom: bands of 23, the last one 19.
  TGPanel* v = NewPanel(120, 0, 10, 456);
  v->SetHorizontal(false);
  v->SetColor_1(RGB(200, 0, 0));
  v->SetColor_2(RGB(220, 0, 0));
  Paint();
  // The last of 100 bands has i = 99, which gives 25245 div 100 = 252: the gradient stops just
  // short of its end colour.
  const std::pair<int, int> across[] = {{0, 0}, {1, 2}, {50, 127}, {99, 252}};
  for (auto [x, red] : across) EXPECT_EQ(At(h, x, 5), RGB(red, 0, 0)) << x;
  // The difference of 20 allows 20 bands, and 456 / 20 rounds up to 23 rows. Band 18 ends at row
  // 436, and band 19 fills rows 437 to 455 with red 219, so 220 is not reached.
  const std::pair<int, int> down[] = {{0, 200}, {22, 200}, {23, 201}, {45, 201}, {46, 202},
                                      {436, 218}, {437, 219}, {455, 219}};
  for (auto [y, red] : down) EXPECT_EQ(At(v, 5, y), RGB(red, 0, 0)) << y;
}

TEST_F(GPanelTest, MainWindowStripsFromTheirDescription) {
  const char* text = R"(TForm Strips {
  TGPanel GPanel {
    Left = 8
    Top = 8
    Width = 121
    Height = 456
    BevelOuter = bvNone
    BevelWidth = 8
    BorderStyle = bsSingle
    Color_2 = $0080FF
    Color_3 = clBtnFace
    Horizontal = False
    Percent = 20
  }
  TGPanel GPanel1 {
    Left = 200
    Top = 8
    Width = 15
    Height = 249
    BevelOuter = bvNone
    BevelWidth = 8
    Color_2 = $0080FF
    Color_3 = clBtnFace
    Horizontal = False
    Percent = 20
  }
  TGPanel GPanel2 {
    Left = 300
    Top = 8
    Width = 15
    Height = 57
    BevelOuter = bvNone
    BevelWidth = 8
    Color_2 = $0080FF
    Color_3 = clBtnFace
    Horizontal = False
    Percent = 20
  }
})";
  ReadDescription(form, text, "strips.form", TBindings{}, [](const std::string&, const void*&, int64_t&) {
    return false;
  });
  auto* g = dynamic_cast<TGPanel*>(form->FindComponent("GPanel"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Color_1(), clBtnFace);
  // A TColor holds blue, green and red from the high byte down, so 0x0080FF is red 255, green 128,
  // blue 0: the orange expected below.
  EXPECT_EQ(g->Color_2(), 0x0080FF);
  EXPECT_FALSE(g->Horizontal());
  EXPECT_EQ(g->Percent(), 20);
  Paint();
  EXPECT_EQ(g->ClientHeight(), 452);  // the single border lies outside the client area

  const COLORREF face = ColorToRGB(clBtnFace);
  const COLORREF orange = RGB(255, 128, 0);
  struct Strip {
    const char* name;
    int orangeRow;  // first row of the second segment: P(client height)
  };
  // Percent 20 of the client height, rounded down: 452 gives 90, 249 gives 49 and 57 gives 11.
  // Only GPanel has a border, so the other two keep their full height.
  const Strip strips[] = {{"GPanel", 90}, {"GPanel1", 49}, {"GPanel2", 11}};
  for (const Strip& s : strips) {
    SCOPED_TRACE(s.name);
    auto* p = dynamic_cast<TGPanel*>(form->FindComponent(s.name));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(At(p, 5, 0), face);
    // The first segment also stops short of its end colour, so pure orange first appears at the
    // start of the second.
    EXPECT_NE(At(p, 5, s.orangeRow - 1), orange);
    EXPECT_EQ(At(p, 5, s.orangeRow), orange);
    EXPECT_EQ(At(p, 0, s.orangeRow), At(p, p->ClientWidth() - 1, s.orangeRow));  // bands span the width
  }
  // In GPanel: face (212, 208, 200) to orange in 90 one-pixel bands, then back in bands of
  // two that stop short of the face colour.
  EXPECT_EQ(face, RGB(212, 208, 200));
  EXPECT_EQ(At(g, 5, 89), RGB(253, 130, 3));
  // Rows 90 and 91 together are the second segment's first band, still in its starting colour.
  EXPECT_EQ(At(g, 5, 91), orange);
  EXPECT_EQ(At(g, 5, 451), RGB(214, 207, 198));

  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  screen->SaveWindowImage(form->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/gpanel-strips.png");
}

TEST_F(GPanelTest, PlainPanelWhereNothingIsToBePainted) {
  struct Case {
    const char* what;
    TColor c1, c2;
    bool active;
    int percent;
  };
  // In the second case the stored values differ but the colours do not: 0xC8D0D4 is blue 200,
  // green 208, red 212, which is what clBtnFace resolves to. The comparison therefore has to be
  // made on resolved colours.
  const Case cases[] = {
      {"equal stored colours", clRed, clRed, true, 100},
      {"the same colour in RGB", clBtnFace, static_cast<TColor>(0xC8D0D4), true, 100},
      {"inactive", clBlack, clRed, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGPanel* plain = NewPanel(0, 0, 60, 30);
    // The reference keeps its default gradient colours and is only switched off, so it shows the
    // panel's own background.
    plain->SetActive(false);
    TGPanel* p = NewPanel(100, 0, 60, 30);
    p->SetColor_1(c.c1);
    p->SetColor_2(c.c2);
    p->SetActive(c.active);
    p->SetPercent(c.percent);
    Paint();
    EXPECT_EQ(Pixels(p), Pixels(plain));
    // Every case puts its panels in the same two places, so the old pair has to go before the next
    // is created.
    delete p;
    delete plain;
  }
}

TEST_F(GPanelTest, NoInnerLengthPaintsNothingOrOnePixelOfTheFirstSegment) {
  // A horizontal panel exactly as wide as its raised bevels.
  auto narrow = [&](int left) {
    // Two raised bevels of 8 pixels use up the width of 16, which leaves an inner length of 0
    // starting at x = 8.
    TGPanel* p = NewPanel(left, 0, 16, 30);
    p->SetBevelOuter(bvRaised);
    p->SetBevelWidth(8);
    p->SetColor_1(clBlack);
    p->SetColor_2(clRed);
    p->SetColor_3(clLime);
    return p;
  };
  TGPanel* plain = narrow(0);
  plain->SetActive(false);
  // Percent stays at 100, so there is a single segment; with a length of 0 it paints nothing.
  TGPanel* single = narrow(50);
  TGPanel* two = narrow(100);
  two->SetPercent(50);
  Paint();
  EXPECT_EQ(Pixels(single), Pixels(plain));
  // P(0) gives 1: the first segment's band 0 in Color_1 at the inner left edge.
  EXPECT_NE(At(plain, 8, 15), RGB(0, 0, 0));
  EXPECT_EQ(At(two, 8, 15), RGB(0, 0, 0));
  EXPECT_EQ(At(two, 9, 15), At(plain, 9, 15));
}
