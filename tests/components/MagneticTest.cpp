#include "components/Magnetic.h"

#include <vector>

#include "tests/components/ComponentsTest.h"

namespace {

class MagneticTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    MagneticInitialization();
  }
  // A shown form and its component, as the main window's description sets it up.
  TMagnetic* Shown(TForm* form) {
    auto* m = new TMagnetic(form);
    m->SetCanResize(false);
    form->Show();
    screen->ProcessMessages();
    return m;
  }
  // A press on the form's own area, where the targets are read.
  void PressAndRelease(TForm* form) {
    POINT p = form->ClientToScreen(POINT{2, 2});
    screen->Click(p.x, p.y);
  }
  POINT Snapped(TMagnetic* m, int x, int y) {
    POINT p{x, y};
    m->SnapPosition(p);
    return p;
  }
  LRESULT HitTest(TForm* form, int x, int y) {
    POINT p = form->ClientToScreen(POINT{x, y});
    return SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }
};

TEST_F(MagneticTest, ConstructionDefaultsAndTheOptionSetter) {
  TMagnetic* framed = new TMagnetic(NewForm(bsSingle, 0, 0, 100, 100));
  TMagnetic* bare = new TMagnetic(NewForm(bsNone, 0, 0, 100, 100));
  EXPECT_TRUE(framed->Active());
  EXPECT_FALSE(framed->CanResize());
  EXPECT_TRUE(bare->CanResize()) << "a borderless form resizes from its band";
  EXPECT_EQ(framed->MagEffect(), 10);
  EXPECT_TRUE(framed->MagOption()->MagTray());
  EXPECT_FALSE(framed->MagOption()->MagExplorer());
  EXPECT_FALSE(framed->MagOption()->MagCustom());
  TMagOption other;
  other.SetMagTray(false);
  other.SetMagExplorer(true);
  other.SetMagCustom(true);
  framed->SetMagOption(&other);
  EXPECT_NE(framed->MagOption(), &other) << "the component keeps its own set";
  EXPECT_FALSE(framed->MagOption()->MagTray());
  EXPECT_TRUE(framed->MagOption()->MagExplorer());
  EXPECT_TRUE(framed->MagOption()->MagCustom());
}

TEST_F(MagneticTest, ScreenClampSnapsWithinTheDistanceAndWins) {
  TMagnetic* m = Shown(NewForm(bsNone, 100, 100, 600, 400));
  struct Case {
    int x, y, wantX, wantY;
  } cases[] = {
      {9, 100, 0, 100},     {10, 100, 10, 100},  {-40, 100, 0, 100},  // left edge, strictly
      {415, 100, 424, 100}, {414, 100, 414, 100},                     // right edge: 1024 - 600
      {100, 9, 100, 0},     {100, -300, 100, 0},                      // top edge
      {100, 359, 100, 368}, {100, 358, 100, 358}, {100, 900, 100, 368},  // bottom: 768 - 400
  };
  for (const Case& c : cases) {
    POINT p = Snapped(m, c.x, c.y);
    EXPECT_EQ(p.x, c.wantX) << c.x << ", " << c.y;
    EXPECT_EQ(p.y, c.wantY) << c.x << ", " << c.y;
  }
  // A form wider than the screen less the distance always ends with its right edge on the
  // screen's right edge.
  TMagnetic* wide = Shown(NewForm(bsNone, 0, 0, 1100, 200));
  for (int x : {-500, -76, 0, 5, 300})
    EXPECT_EQ(Snapped(wide, x, 100).x, 1024 - 1100) << x;
  m->SetActive(false);
  EXPECT_EQ(Snapped(m, 9, 9).x, 9) << "inactive: no snapping, no clamp";
}

TEST_F(MagneticTest, TaskbarAttractsTheBottomEdgeWithinNinePixels) {
  TForm* form = NewForm(bsNone, 100, 100, 600, 400);
  TMagnetic* m = Shown(form);
  EXPECT_EQ(Snapped(m, 100, 329).y, 329) << "no target before the first press";
  PressAndRelease(form);
  // The taskbar's top edge is at 738: a bottom edge 9 pixels off, above or below, meets it.
  const std::pair<int, int> cases[] = {{329, 338}, {347, 338}, {328, 328}, {300, 300}};
  for (auto [y, want] : cases) EXPECT_EQ(Snapped(m, 100, y).y, want) << y;
  m->MagOption()->SetMagTray(false);
  EXPECT_EQ(Snapped(m, 100, 329).y, 329);
}

LRESULT PlainWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcA(h, msg, w, l); }

TEST_F(MagneticTest, TheTaskbarSeesWhereTheFileBrowserPutTheForm) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &PlainWindowProc;
  wc.lpszClassName = "CabinetWClass";
  RegisterClassA(&wc);
  // A file-browser window whose bottom edge is at 336.
  HWND browser = CreateWindowExA(0, "CabinetWClass", "Dossier", WS_POPUP | WS_VISIBLE, 700, 100, 200, 236, 0, 0, 0, nullptr);
  ASSERT_NE(browser, 0u);
  TForm* form = NewForm(bsNone, 100, 100, 600, 400);
  TMagnetic* m = Shown(form);
  m->MagOption()->SetMagExplorer(true);
  PressAndRelease(form);
  // 327 meets the browser's bottom edge at 336; from there the form's bottom edge (736) is
  // near the taskbar's top edge (738), which has the last word. From 327 itself it would
  // be 11 pixels away.
  EXPECT_EQ(Snapped(m, 100, 327).y, 338);
  m->MagOption()->SetMagTray(false);
  EXPECT_EQ(Snapped(m, 100, 327).y, 336);
  EXPECT_EQ(Snapped(m, 100, 326).y, 326) << "10 pixels off: no snap";
  // Beside it (x 700 to 900): the form's right edge meets its left edge, or a narrow form's
  // left edge its right edge, from 9 pixels away and not from 10.
  TForm* narrow = NewForm(bsNone, 300, 500, 100, 100);
  TMagnetic* n = Shown(narrow);
  n->MagOption()->SetMagExplorer(true);
  n->MagOption()->SetMagTray(false);
  PressAndRelease(narrow);
  const std::pair<int, int> beside[] = {{91, 100}, {109, 100}, {90, 90}};
  for (auto [x, want] : beside) EXPECT_EQ(Snapped(m, x, 500).x, want) << x;
  const std::pair<int, int> after[] = {{891, 900}, {909, 900}, {890, 890}};
  for (auto [x, want] : after) EXPECT_EQ(Snapped(n, x, 500).x, want) << x;
  UnregisterClassA("CabinetWClass", 0);
}

TEST_F(MagneticTest, DraggingTheFormsOwnAreaMovesIt) {
  TForm* form = NewForm(bsNone, 100, 100, 300, 200);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(10, 150, 60, 17);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(150, 20, 100, 21);
  TMagnetic* m = Shown(form);
  auto drag = [&](POINT from, int dx, int dy) {
    screen->MouseDown(from.x, from.y);
    screen->MouseMove(from.x + dx / 2, from.y + dy / 2);
    screen->MouseMove(from.x + dx, from.y + dy);
    screen->MouseUp(from.x + dx, from.y + dy);
    return POINT{form->Left(), form->Top()};
  };
  POINT at = drag(form->ClientToScreen(POINT{40, 60}), 50, 30);
  EXPECT_EQ(at.x, 150);
  EXPECT_EQ(at.y, 130);
  at = drag(label->ClientToScreen(POINT{5, 5}), 20, 0);
  EXPECT_EQ(at.x, 170) << "a label on the form is the form's own area";
  at = drag(edit->ClientToScreen(POINT{5, 5}), 20, 0);
  EXPECT_EQ(at.x, 170) << "a child window starts no drag";
  // Moves with the button up, or after a press elsewhere, leave the form where it is.
  const POINT inside = form->ClientToScreen(POINT{40, 60});
  screen->MouseMove(inside.x + 30, inside.y);
  screen->MouseDown(5, 5);  // on the desktop
  screen->MouseMove(inside.x, inside.y);
  screen->MouseMove(inside.x + 30, inside.y);
  screen->MouseUp(inside.x + 30, inside.y);
  EXPECT_EQ(form->Left(), 170);
  // The drag ends with the capture, also when the release never reaches the form.
  screen->MouseDown(inside.x, inside.y);
  screen->MouseMove(inside.x + 10, inside.y);
  EXPECT_EQ(form->Left(), 180);
  ReleaseCapture();
  screen->MouseMove(inside.x + 40, inside.y);
  EXPECT_EQ(form->Left(), 180);
  screen->MouseUp(inside.x + 40, inside.y);
  m->SetActive(false);
  EXPECT_EQ(drag(form->ClientToScreen(POINT{40, 60}), 50, 30).x, 180) << "inactive";
}

TEST_F(MagneticTest, DragSnapsToTheTaskbarAndStaysOnTheScreen) {
  TForm* form = NewForm(bsNone, 100, 100, 300, 200);
  Shown(form);
  const POINT from = form->ClientToScreen(POINT{10, 10});
  screen->MouseDown(from.x, from.y);
  screen->MouseMove(from.x, from.y + 432);  // bottom edge at 732: 6 pixels above the taskbar
  EXPECT_EQ(form->Top(), 538);
  screen->MouseMove(from.x - 2000, from.y - 2000);
  EXPECT_EQ(form->Left(), 0);
  EXPECT_EQ(form->Top(), 0);
  screen->MouseMove(from.x + 2000, from.y);
  EXPECT_EQ(form->Left(), 1024 - 300);
  screen->MouseUp(from.x + 2000, from.y);
}

TEST_F(MagneticTest, BorderBandAnswersTheHitTestInTheNormalStateOnly) {
  TForm* form = NewForm(bsNone, 200, 200, 100, 100);
  TMagnetic* m = Shown(form);
  struct Case {
    int x, y;
    LRESULT band;
  } cases[] = {{4, 4, HTTOPLEFT},     {5, 4, HTTOP},         {96, 2, HTTOPRIGHT},  {96, 50, HTRIGHT},
               {96, 96, HTBOTTOMRIGHT}, {2, 96, HTBOTTOMLEFT}, {50, 96, HTBOTTOM}, {2, 50, HTLEFT},
               {95, 50, HTCLIENT},    {50, 50, HTCLIENT},    {95, 95, HTCLIENT}};
  m->SetActive(false);  // the band does not depend on Active
  for (bool resize : {true, false}) {
    m->SetCanResize(resize);
    for (const Case& c : cases)
      EXPECT_EQ(HitTest(form, c.x, c.y), resize ? c.band : HTCLIENT) << c.x << ", " << c.y << " " << resize;
  }
  m->SetCanResize(true);
  form->SetWindowState(wsMaximized);
  EXPECT_EQ(HitTest(form, 2, 2), HTCLIENT) << "maximised";
}

TEST_F(MagneticTest, DestructionGivesTheHandlerBackOnlyWhileItIsStillItsOwn) {
  TForm* form = NewForm(bsNone, 200, 200, 100, 100);
  const TWndMethod original = form->WindowProc;
  auto* m = new TMagnetic(form);
  form->Show();
  EXPECT_EQ(HitTest(form, 2, 2), HTTOPLEFT);
  delete m;
  EXPECT_EQ(HitTest(form, 2, 2), HTCLIENT) << "the form's own handler is back";
  m = new TMagnetic(form);
  form->WindowProc = [&original](TMessage& msg) {
    original(msg);
    if (msg.Msg == WM_NCHITTEST) msg.Result = HTCAPTION;
  };
  delete m;
  EXPECT_EQ(HitTest(form, 50, 50), HTCAPTION) << "a handler put in front since stays";
  form->WindowProc = original;
}

TEST_F(MagneticTest, DescriptionSetsTheOptionsInPlace) {
  TForm* form = NewForm(bsDialog, 0, 0, 200, 200);
  Read(form, R"(TForm F {
  TMagnetic Magnetic1 {
    Active = True
    CanResize = False
    MagOption.MagTray = False
    MagOption.MagExplorer = True
    MagOption.MagCustom = False
    MagEffect = 4
  }
})");
  auto* m = dynamic_cast<TMagnetic*>(form->FindComponent("Magnetic1"));
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->MagOption()->MagTray());
  EXPECT_TRUE(m->MagOption()->MagExplorer());
  EXPECT_EQ(m->MagEffect(), 4);
}

}  // namespace
