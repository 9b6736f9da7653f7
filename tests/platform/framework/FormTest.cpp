/*
 * Drives the form framework through a simulated 1024 by 768 screen and checks what an application
 * would see. Tests build forms and controls, send mouse, keyboard, wheel or clock input through
 * the screen, and let handlers write short strings into vectors that are compared with an expected
 * list, so both the order and the number of events count. Calls that block, such as ShowModal and
 * Application->Run, are steered from an idle hook that has to be installed beforehand. The fixture
 * sets the screen up before the framework and takes the two down in the opposite order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Timer.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

// A windowless control that paints itself in its colour.
class TSwatch : public TGraphicControl {
  CORVATEL_CLASS(TSwatch, TGraphicControl)
 public:
  explicit TSwatch(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 20, 20); }
  int enters = 0, leaves = 0;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    // The rectangle starts at 0,0 because the canvas works in the control's own coordinates,
    // wherever the control lies on its parent.
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
  }
  void MouseEnter() override { ++enters; }
  void MouseLeave() override { ++leaves; }
};
CORVATEL_COMPONENT_CLASS_IMPL(TSwatch, TGraphicControl)

class TBox : public TCustomControl {
  CORVATEL_CLASS(TBox, TCustomControl)
 public:
  explicit TBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 50, 50);
    // Lets the Tab key stop at the box. The tab order test counts on this and switches it off for
    // one of its boxes.
    SetTabStop(true);
  }
};
CORVATEL_COMPONENT_CLASS_IMPL(TBox, TCustomControl)

class FormTest : public ::testing::Test {
 protected:
  // The screen has to exist before FormsInitialization, and Application is configured after that
  // call. Errors that reach Application are collected in errors, so a test can compare them
  // instead of meeting a modal report.
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    // The leading space is deliberate test data: the error report's caption is expected to keep
    // it.
    Application->SetTitle(" CORVATEL 1.0");
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  }
  void TearDown() override {
    // The framework shuts down while the screen is still there. Forms owned by Application last
    // until this point, so tests need not delete them.
    FormsFinalization();
    screen.reset();
  }
  // Application owns the form, so the caller gets a plain pointer and does not have to free it.
  // Without a border the client area equals the bounds, which lets tests use the same numbers for
  // both.
  TForm* NewForm(int left, int top, int width, int height) {
    auto* f = new TForm(Application);
    f->SetBorderStyle(bsNone);
    f->SetBounds(left, top, width, height);
    return f;
  }
  // A point of a control on the screen.
  POINT At(TControl* c, int x, int y) { return c->ClientToScreen(POINT{x, y}); }
  // Takes the point in the control's client coordinates and converts it at the time of the call,
  // so the control must already be in its final place.
  void Click(TControl* c, int x, int y, MouseButton b = MouseButton::Left) {
    POINT p = At(c, x, y);
    screen->Click(p.x, p.y, b);
  }

  std::unique_ptr<HeadlessScreen> screen;
  std::vector<std::string> errors;
};

}  // namespace

TEST(ErrorReport, AddsAFullStopAfterBytesThatSortAfterIt) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // The last byte decides: a full stop is added when it sorts after '.', which is 0x2E. So ')'
  // (0x29), '!' (0x21) and '-' (0x2D) get none, while '/' (0x2F) and '2' (0x32) do. The letter é
  // ends in 0xA9, which counts as high when bytes are compared unsigned; as a signed char it would
  // be negative and get no full stop. An empty text stays empty.
  const Case cases[] = {
      {"'abc' n'est pas une valeur entière correcte", "'abc' n'est pas une valeur entière correcte."},
      {"Extension de fichier image inconnue (.psp)", "Extension de fichier image inconnue (.psp)"},
      {"", ""},
      {"Déjà fini.", "Déjà fini."},
      {"Attention !", "Attention !"},
      {"Taille 42", "Taille 42."},
      {"Répertoire é", "Répertoire é."},  // the last byte of a UTF-8 letter sorts high
      {"a/", "a/."},
      {"a-", "a-"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorReportText(c.message), c.shown) << c.message;
}

TEST_F(FormTest, HandlerErrorsGoToAModalReportTitledWithTheApplicationTitle) {
  Application->OnException = nullptr;  // the real report
  TForm* form = NewForm(100, 100, 200, 150);
  auto* box = new TBox(form);
  box->SetParent(form);
  box->OnClick = [](TObject*) { throw EConvertError("'x' n'est pas une valeur entière correcte"); };
  form->Show();
  screen->ProcessMessages();

  std::vector<std::string> seen;
  // The hook must be in place before the click, because the click does not return until the report
  // has been closed. It leaves at once when no report is the active form.
  screen->SetIdleHook([&] {
    auto* report = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
    if (!report) return;
    seen.push_back(report->Caption() + "|" + report->Message());
    EXPECT_EQ(report->DialogType(), mtError);
    ASSERT_EQ(report->Buttons().size(), 1u);
    std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
    screen->SaveWindowImage(report->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/error-report.png");
    EXPECT_FALSE(IsWindowEnabled(form->Handle()));  // modal: the other windows wait
    // Pressing OK ends the report's modal loop, which lets the Click further down return.
    POINT p = report->FindButton(mbOK)->ClientToScreen(POINT{5, 5});
    screen->Click(p.x, p.y);
  });
  Click(box, 10, 10);
  // One entry shows that a single report came up and that the press on OK closed it before the
  // hook could find it again.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], " CORVATEL 1.0|'x' n'est pas une valeur entière correcte.");
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));

  // The silent error shows nothing.
  seen.clear();
  // The hook is still installed, so a report raised by Abort would be recorded in seen.
  box->OnClick = [](TObject*) { Abort(); };
  Click(box, 10, 10);
  EXPECT_TRUE(seen.empty());
  // The hook refers to locals of this test by reference, so it is removed before they go out of
  // scope.
  screen->SetIdleHook(nullptr);
}

TEST_F(FormTest, ShowModalRunsANestedLoopUntilAResultIsSet) {
  TForm* main = NewForm(0, 0, 300, 200);
  main->Show();
  TForm* dialog = NewForm(50, 50, 100, 80);
  std::vector<std::string> order;
  dialog->OnShow = [&](TObject*) { order.push_back("show"); };
  dialog->OnActivate = [&](TObject*) { order.push_back("activate"); };
  dialog->OnClose = [&](TObject*, TCloseAction&) { order.push_back("close"); };

  int idle = 0;
  screen->SetIdleHook([&] {
    // The hook can also run while the dialog is hidden, when the modal checks would not hold.
    if (!dialog->Visible()) return;
    EXPECT_TRUE(dialog->Modal());
    EXPECT_FALSE(IsWindowEnabled(main->Handle()));
    // Waiting for the third idle call shows that the nested loop goes on by itself while no result
    // is set.
    if (++idle == 3) dialog->Close();  // Close on a modal form ends it with mrCancel
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(order, (std::vector<std::string>{"show", "activate", "close"}));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));

  screen->SetIdleHook([&] {
    if (dialog->Visible()) dialog->SetModalResult(mrYes);
  });
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  // OnShow runs at each showing, OnActivate at each activation.
  EXPECT_EQ(order.size(), 6u);

  // An OnClose that keeps the form open makes the loop go on.
  int refusals = 0;
  dialog->OnClose = [&](TObject*, TCloseAction& action) {
    // The first two calls set caNone and the loop resumes, whereupon the hook calls Close again.
    // The third call leaves the action as it was passed in, so ShowModal returns with refusals at
    // 3.
    if (++refusals < 3) action = caNone;
  };
  screen->SetIdleHook([&] {
    if (dialog->Visible()) dialog->Close();
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(refusals, 3);

  // When the application ends, the modal form goes even though OnClose refuses.
  dialog->OnClose = [&](TObject*, TCloseAction& action) { action = caNone; };
  screen->SetIdleHook([&] {
    // The check on Terminated keeps the hook from calling Terminate again while the loop is
    // winding down.
    if (dialog->Visible() && !Application->Terminated()) Application->Terminate();
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  screen->SetIdleHook(nullptr);

  // ShowModal needs a hidden form, so showing the dialog first is what provokes the exception.
  dialog->Show();
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);  // already visible
}

TEST_F(FormTest, WheelIsOfferedToTheFormFirst) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto* box = new TBox(form);
  box->SetParent(form);
  std::vector<std::string> calls;
  // The form's handler copies this flag into handled, so one handler serves both halves of the
  // test: true keeps the wheel from the box, false passes it on.
  bool formHandles = true;
  form->OnMouseWheel = [&](TObject*, TShiftState, int delta, POINT, bool& handled) {
    calls.push_back("form " + std::to_string(delta));
    handled = formHandles;
  };
  box->OnMouseWheel = [&](TObject*, TShiftState, int, POINT, bool&) { calls.push_back("box"); };
  form->Show();
  box->SetFocus();
  screen->ProcessMessages();
  ASSERT_TRUE(box->Focused());

  // The box has the focus and also lies under the pointer, so the result does not depend on which
  // of the two picks the target.
  POINT p = At(box, 5, 5);
  screen->Wheel(p.x, p.y, -120);
  EXPECT_EQ(calls, (std::vector<std::string>{"form -120"}));
  calls.clear();
  formHandles = false;
  screen->Wheel(p.x, p.y, 120);
  EXPECT_EQ(calls, (std::vector<std::string>{"form 120", "box"}));
}

TEST_F(FormTest, RightClickOffersTheNearestPopupMenuUpTheParentChain) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto* formMenu = new TPopupMenu(form);
  auto* ownMenu = new TPopupMenu(form);
  form->SetPopupMenu(formMenu);
  auto* panel = new TBox(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 100);
  auto* inner = new TSwatch(form);
  inner->SetParent(panel);
  inner->SetBounds(5, 5, 20, 20);
  auto* own = new TSwatch(form);
  own->SetParent(form);
  own->SetBounds(150, 10, 20, 20);
  own->SetPopupMenu(ownMenu);
  std::vector<std::string> popups;
  // PopupComponent gives the control that was clicked and not the one that holds the menu, which
  // is why a click on the inner swatch is recorded as "form:Inner".
  formMenu->OnPopup = [&](TObject*) { popups.push_back("form:" + formMenu->PopupComponent()->Name()); };
  ownMenu->OnPopup = [&](TObject*) { popups.push_back("own"); };
  inner->SetName("Inner");
  own->SetName("Own");
  panel->SetName("Panel");
  form->Show();
  screen->ProcessMessages();

  Click(inner, 3, 3, MouseButton::Right);   // neither it nor its panel has a menu
  Click(own, 3, 3, MouseButton::Right);
  // The point 90,90 lies in the panel but outside the inner swatch, which covers 5 to 24 in both
  // directions.
  Click(panel, 90, 90, MouseButton::Right);
  Click(inner, 3, 3, MouseButton::Left);     // only right clicks
  EXPECT_EQ(popups, (std::vector<std::string>{"form:Inner", "own", "form:Panel"}));

  // A menu that goes is forgotten by the controls that used it.
  delete ownMenu;
  EXPECT_EQ(own->PopupMenu(), nullptr);
  popups.clear();
  // With its own menu gone, the swatch falls back to the search through its parents and reaches
  // the form's menu.
  Click(own, 3, 3, MouseButton::Right);
  EXPECT_EQ(popups, (std::vector<std::string>{"form:Own"}));
}

TEST_F(FormTest, PositionRulesOnTheScreen) {
  TForm* main = nullptr;
  // The first form made through CreateForm becomes the main form, which the centring cases refer
  // to.
  Application->CreateForm(main);
  main->SetBorderStyle(bsNone);
  TForm* other = NewForm(600, 400, 300, 200);
  struct Case {
    TPosition position;
    TComponent* owner;
    int mainLeft, mainTop;
    int left, top;
  };
  // The main form is 400 by 300 and the tested form 200 by 100. With the main form at 100,120,
  // centring gives 100 + (400 - 200) / 2 = 200 and 120 + (300 - 100) / 2 = 220. At 950,720 the
  // sums are 1050 and 820, which are pulled back to 824 and 668 so that the form ends at the
  // screen's edge. At -300,-250 they are -200 and -150, which become 0.
  const Case cases[] = {
      {poDesigned, Application, 100, 120, 7, 9},
      {poScreenCenter, Application, 100, 120, (1024 - 200) / 2, (768 - 100) / 2},
      {poMainFormCenter, Application, 100, 120, 100 + 100, 120 + 100},
      {poOwnerFormCenter, Application, 100, 120, 200, 220},  // owner is no form: the main form
      {poOwnerFormCenter, other, 100, 120, 600 + 50, 400 + 50},
      {poMainFormCenter, Application, 950, 720, 1024 - 200, 768 - 100},  // kept on the screen
      {poMainFormCenter, Application, -300, -250, 0, 0},
  };
  for (const Case& c : cases) {
    main->SetBounds(c.mainLeft, c.mainTop, 400, 300);
    auto* f = new TForm(c.owner);
    f->SetBorderStyle(bsNone);
    // The odd place 7,9 makes it visible whether Show moved the form; poDesigned has to leave it
    // there.
    f->SetBounds(7, 9, 200, 100);
    f->SetPosition(c.position);
    f->Show();
    EXPECT_EQ(f->Left(), c.left) << c.position;
    EXPECT_EQ(f->Top(), c.top) << c.position;
    // Left and Top are the form's own record, so the real window is checked as well.
    RECT r;
    GetWindowRect(f->Handle(), &r);
    EXPECT_EQ(r.left, c.left);
    delete f;
  }
}

TEST_F(FormTest, ClickOnLeftReleaseInsideWithCaptureWhileHeld) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto* sw = new TSwatch(form);
  sw->SetParent(form);
  sw->SetBounds(50, 50, 40, 40);
  std::vector<std::string> log;
  sw->OnClick = [&](TObject*) { log.push_back("click"); };
  sw->OnDblClick = [&](TObject*) { log.push_back("dbl"); };
  // Writes the button number, a "d" when the press is the second of a double click, and the
  // position. Left is 0 and right is 1 in the expected texts.
  sw->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back("down " + std::to_string(b) + ((s & ssDouble) ? "d " : " ") + std::to_string(x) + "," + std::to_string(y));
  };
  bool logMoves = true;
  sw->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
    if (logMoves) log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  form->Show();
  screen->ProcessMessages();

  // The swatch is 40 by 40, so 100,100 in its coordinates lies well outside it but still on the
  // form.
  POINT in = At(sw, 5, 6), out = At(sw, 100, 100);
  screen->MouseDown(in.x, in.y);
  screen->MouseMove(out.x, out.y);  // captured: the move still reaches it, in its coordinates
  screen->MouseUp(out.x, out.y);    // released outside: no click
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 5,6", "move 100,100"}));
  log.clear();
  // Later steps look at presses and clicks, so moves are kept out of the log.
  logMoves = false;
  screen->Advance(1000);  // no double click with the press before

  screen->Click(in.x, in.y);
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 5,6", "click"}));
  log.clear();
  screen->Advance(1000);
  // The second press raises OnDblClick and then OnMouseDown with ssDouble, and its release raises
  // no second OnClick.
  screen->DoubleClick(in.x, in.y);
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 5,6", "click", "dbl", "down 0d 5,6"}));
  log.clear();
  Click(sw, 5, 5, MouseButton::Right);
  EXPECT_EQ(log, (std::vector<std::string>{"down 1 5,5"}));
}

TEST_F(FormTest, MouseEnterAndLeaveReachWindowlessControls) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto* a = new TSwatch(form);
  a->SetParent(form);
  a->SetBounds(10, 10, 20, 20);
  auto* b = new TSwatch(form);
  b->SetParent(form);
  b->SetBounds(50, 10, 20, 20);
  form->Show();
  POINT pa = At(a, 5, 5), pb = At(b, 5, 5), none = At(form, 150, 150);
  screen->MouseMove(pa.x, pa.y);
  // A move within the same swatch must not count as entering again. Going on to the other swatch
  // and then to the bare form gives one enter and one leave for each.
  screen->MouseMove(pa.x + 1, pa.y);
  screen->MouseMove(pb.x, pb.y);
  screen->MouseMove(none.x, none.y);
  EXPECT_EQ(a->enters, 1);
  EXPECT_EQ(a->leaves, 1);
  EXPECT_EQ(b->enters, 1);
  EXPECT_EQ(b->leaves, 1);
}

TEST_F(FormTest, WindowlessControlsPaintOnTheParentSurfaceClippedToThemselves) {
  TForm* form = NewForm(0, 0, 200, 100);
  form->SetColor(clWhite);
  auto* sw = new TSwatch(form);
  sw->SetParent(form);
  sw->SetBounds(30, 20, 10, 5);
  sw->SetColor(clRed);
  form->Show();
  screen->ProcessMessages();
  HWND h = form->Handle();
  // The swatch covers columns 30 to 39 and rows 20 to 24, as right and bottom edges are exclusive.
  // So 39,24 is its last pixel, while 40,24 and 39,25 belong to the form.
  EXPECT_EQ(screen->ClientPixel(h, 30, 20), RGB(255, 0, 0));
  EXPECT_EQ(screen->ClientPixel(h, 39, 24), RGB(255, 0, 0));
  EXPECT_EQ(screen->ClientPixel(h, 40, 24), RGB(255, 255, 255));
  EXPECT_EQ(screen->ClientPixel(h, 39, 25), RGB(255, 255, 255));
  // The new colour must not appear, since the swatch is hidden before messages are processed; the
  // form's white has to cover the old red.
  sw->SetColor(clBlue);
  sw->Hide();
  screen->ProcessMessages();
  EXPECT_EQ(screen->ClientPixel(h, 30, 20), RGB(255, 255, 255));
}

TEST_F(FormTest, KeyPreviewLetsTheFormTakeKeysFirst) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto* box = new TBox(form);
  box->SetParent(form);
  std::vector<std::string> log;
  form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    log.push_back("form " + std::to_string(key));
    // Setting the key to 0 consumes it, so F1 (112) appears in the log for the form and not for
    // the box.
    if (key == VK_F1) key = 0;
  };
  box->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("box " + std::to_string(key)); };
  form->Show();
  box->SetFocus();
  screen->KeyPress('A');
  EXPECT_EQ(log, (std::vector<std::string>{"box 65"}));
  log.clear();
  form->SetKeyPreview(true);
  screen->KeyPress('A');
  screen->KeyPress(VK_F1);
  EXPECT_EQ(log, (std::vector<std::string>{"form 65", "box 65", "form 112"}));
  log.clear();
  form->OnKeyPress = [&](TObject*, uint32_t& ch) {
    log.push_back("form char " + std::to_string(ch));
    if (ch == 'x') ch = 0;
  };
  box->OnKeyPress = [&](TObject*, uint32_t& ch) { log.push_back("box char " + std::to_string(ch)); };
  form->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("form up " + std::to_string(key)); };
  box->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("box up " + std::to_string(key)); };
  form->OnKeyDown = nullptr;
  box->OnKeyDown = nullptr;
  // For 'x' the form clears the character, so the box gets no "box char 120". The key-up of X (88)
  // still reaches both, because clearing a character does not affect the key's release.
  screen->TypeText("ax");
  EXPECT_EQ(log, (std::vector<std::string>{"form char 97", "box char 97", "form up 65", "box up 65", "form char 120",
                                           "form up 88", "box up 88"}));
}

TEST_F(FormTest, BorderStylesGiveTheirFramesAndKeepTheClientSize) {
  struct Case {
    TFormBorderStyle style;
    DWORD wanted, unwanted;
  };
  const Case cases[] = {
      {bsNone, WS_POPUP, WS_CAPTION | WS_THICKFRAME},
      {bsSingle, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME},
      {bsSizeable, WS_CAPTION | WS_THICKFRAME, 0},
      {bsDialog, WS_CAPTION | DS_MODALFRAME | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX},
      {bsToolWindow, WS_CAPTION, WS_THICKFRAME},
      {bsSizeToolWin, WS_CAPTION | WS_THICKFRAME, 0},
  };
  for (const Case& c : cases) {
    auto* f = new TForm(Application);
    f->SetClientWidth(632);
    f->SetClientHeight(472);
    f->SetBorderStyle(c.style);  // after the client size: the size is kept all the same
    DWORD style = static_cast<DWORD>(GetWindowLongA(f->Handle(), GWL_STYLE));
    // Comparing with the full mask matters because WS_CAPTION consists of two bits, WS_BORDER and
    // WS_DLGFRAME. A mere non-zero test would pass with one of them.
    EXPECT_EQ(style & c.wanted, c.wanted) << c.style;
    EXPECT_EQ(style & c.unwanted, 0u) << c.style;
    RECT r;
    GetClientRect(f->Handle(), &r);
    EXPECT_EQ(r.right, 632) << c.style;
    EXPECT_EQ(r.bottom, 472) << c.style;
    EXPECT_EQ(f->ClientHeight(), 472);
    // The extended style is what sets the two tool window styles apart from bsSingle and
    // bsSizeable.
    bool tool = c.style == bsToolWindow || c.style == bsSizeToolWin;
    EXPECT_EQ((GetWindowLongA(f->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0, tool);
    delete f;
  }
}

TEST_F(FormTest, PositionChangeRemakesTheWindowAndMaximisedCoversTheScreen) {
  auto* f = new TForm(Application);
  f->SetBorderStyle(bsDialog);
  f->SetBounds(10, 10, 300, 200);
  HWND first = f->Handle();
  f->SetPosition(poMainFormCenter);
  // The old handle is dead after the change, so code must ask for Handle again and not keep an
  // HWND across SetPosition.
  EXPECT_NE(f->Handle(), first);
  EXPECT_FALSE(IsWindow(first));
  RECT r;
  GetWindowRect(f->Handle(), &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);

  // A caption taken off by changing the style comes back with a re-created window, which
  // keeps the outer size: the client area loses the caption's height.
  auto* d = new TForm(Application);
  d->SetBorderStyle(bsDialog);
  d->SetClientWidth(468);
  d->SetClientHeight(144);
  HWND h = d->Handle();
  int cy = GetSystemMetrics(SM_CYCAPTION);
  LONG_PTR style = GetWindowLongA(h, GWL_STYLE);
  // WS_DLGFRAME goes straight back in, so of the caption's two bits WS_BORDER is the one lost. The
  // change is made through the window API, behind the form's back.
  SetWindowLongA(h, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | DS_MODALFRAME | WS_DLGFRAME);
  // Taking the caption's height off the outer size keeps the client area at 144.
  d->SetHeight(d->Height() - cy);
  EXPECT_EQ(d->ClientHeight(), 144);
  int outer = d->Height();
  d->SetPosition(poOwnerFormCenter);
  EXPECT_NE(d->Handle(), h);
  EXPECT_EQ(GetWindowLongA(d->Handle(), GWL_STYLE) & WS_CAPTION, static_cast<LONG_PTR>(WS_CAPTION));
  EXPECT_EQ(d->Height(), outer);
  // The new window has its caption again within the same outer height, so cy comes out of the
  // client area; the width is not affected.
  EXPECT_EQ(d->ClientHeight(), 144 - cy);
  EXPECT_EQ(d->ClientWidth(), 468);

  auto* view = new TForm(Application);
  view->SetBorderStyle(bsNone);
  view->SetBounds(40, 30, 200, 100);
  auto bounds = [view] {
    RECT r = view->BoundsRect();
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  const std::vector<LONG> screenRect{0, 0, 1024, 768};
  // The state is set on a form that is not yet shown and fills the screen at Show. Further down
  // the same call acts at once on the visible form.
  view->SetWindowState(wsMaximized);
  view->Show();
  EXPECT_EQ(bounds(), screenRect);
  // Shown again while maximised, it still goes back to the bounds it had before.
  view->Hide();
  view->Show();
  EXPECT_EQ(bounds(), screenRect);
  view->SetWindowState(wsNormal);
  EXPECT_EQ(bounds(), (std::vector<LONG>{40, 30, 240, 130}));
  view->SetWindowState(wsMaximized);
  EXPECT_EQ(bounds(), screenRect);
  view->SetFormStyle(fsStayOnTop);
  EXPECT_NE(GetWindowLongA(view->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(FormTest, CreateAndShowErrorsAreReportedAndTheFormStays) {
  auto* f = new TForm(Application);
  f->OnCreate = [](TObject*) { throw EConvertError("create"); };
  f->OnShow = [](TObject*) { throw EConvertError("show"); };
  // The form was made with new, so the test runs OnCreate itself once the handler is set. The
  // exception goes to Application->OnException and does not leave DoCreate.
  f->DoCreate();
  f->Show();
  EXPECT_TRUE(f->Visible());
  EXPECT_TRUE(IsWindowVisible(f->Handle()));
  EXPECT_EQ(errors, (std::vector<std::string>{"create", "show"}));
}

TEST_F(FormTest, TimerTicksOnTheVirtualClockAndSurvivesItsErrors) {
  auto timer = std::make_unique<TTimer>(nullptr);  // no owner
  int ticks = 0;
  timer->SetInterval(100);
  timer->OnTimer = [&](TObject*) {
    ++ticks;
    if (ticks == 2) throw EConvertError("tick");
  };
  screen->Advance(99);
  EXPECT_EQ(ticks, 0);
  screen->Advance(1);
  EXPECT_EQ(ticks, 1);
  // The clock goes from 100 to 350, which brings ticks at 200 and 300. The one at 200 throws after
  // counting, so ticks reaches 3 shows that the next one still came.
  screen->Advance(250);
  EXPECT_EQ(ticks, 3);  // the error was reported, the timer went on
  EXPECT_EQ(errors, (std::vector<std::string>{"tick"}));
  timer->SetEnabled(false);
  screen->Advance(1000);
  EXPECT_EQ(ticks, 3);
  // The 50 ms that had passed since the tick at 300 are not carried over, or the next tick would
  // come before the 99 ms below are up.
  timer->SetEnabled(true);  // a full interval after enabling
  screen->Advance(99);
  EXPECT_EQ(ticks, 3);
  screen->Advance(1);
  EXPECT_EQ(ticks, 4);
}

namespace {
class TGlobalForm;
TGlobalForm* GlobalForm = nullptr;
class TGlobalForm : public TForm {
 public:
  // Holds true if CreateForm stored the new object's address in GlobalForm before running the
  // constructor, so code in a constructor can already use the global.
  explicit TGlobalForm(TComponent* owner) : TForm(owner) { seenInConstructor = GlobalForm == this; }
  bool seenInConstructor = false;
};
class TRefusedForm : public TForm {
 public:
  // Throws once the TForm part is complete, so a half-built form has to be undone.
  explicit TRefusedForm(TComponent* owner) : TForm(owner) { throw EConvertError("refused"); }
};
}  // namespace

TEST_F(FormTest, CreateFormSetsTheGlobalBeforeTheConstructorRuns) {
  Application->CreateForm(GlobalForm);
  EXPECT_TRUE(GlobalForm->seenInConstructor);
  EXPECT_EQ(Application->MainForm(), GlobalForm);
  TRefusedForm* refused = nullptr;
  EXPECT_THROW(Application->CreateForm(refused), EConvertError);
  // After a failed constructor the variable is null again and, as the count below shows,
  // Application keeps no trace of the form.
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(Application->ComponentCount(), 1);
  GlobalForm = nullptr;
}

TEST_F(FormTest, ApplicationRunsUntilTheMainFormCloses) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  TForm* second = nullptr;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), main);
  EXPECT_TRUE(main->HandleAllocated());
  int idle = 0;
  screen->SetIdleHook([&] {
    // The test never calls Show, so it is Run that makes the main form visible.
    EXPECT_TRUE(main->Visible());
    // The close request is posted to the queue, so the running loop picks it up as it would a
    // user's; closing the main form then ends Run.
    if (++idle == 2) PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
  });
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  screen->SetIdleHook(nullptr);
  // The application owns its forms and frees them with itself.
  EXPECT_EQ(Application->ComponentCount(), 2);
}

TEST_F(FormTest, ReplacedWindowProcSeesTheFormsMessagesBeforeItsControls) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto* label = new TSwatch(form);
  label->SetParent(form);
  label->SetBounds(40, 30, 50, 20);
  std::vector<std::string> log;
  // The replacement has to pass messages on to this saved procedure, or the form would stop
  // handling them.
  TWndMethod saved = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_LBUTTONDOWN) log.push_back("form " + std::to_string(GET_X_LPARAM(m.LParam)));
    saved(m);  // the form and its controls first, as a component in front of it does
    // Read after the saved call, since that call is what fills in Result.
    if (m.Msg == WM_NCHITTEST) log.push_back("hit " + std::to_string(m.Result));
  };
  TWndMethod labelSaved = label->WindowProc;
  label->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_LBUTTONDOWN) log.push_back("label " + std::to_string(GET_X_LPARAM(m.LParam)));
    labelSaved(m);
  };
  form->Show();
  screen->ProcessMessages();
  // The point 45,35 on the form lies in the swatch, whose left edge is at 40. The form therefore
  // logs 45 and the swatch logs 5 for the same press.
  Click(form, 45, 35);
  EXPECT_NE(std::find(log.begin(), log.end(), "form 45"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "label 5"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "hit 1"), log.end());  // HTCLIENT from the default
  form->WindowProc = saved;
}

TEST_F(FormTest, AlignmentAutoSizeReleaseAndFirstFocus) {
  TForm* form = NewForm(0, 0, 300, 200);
  auto make = [&](TAlign align, int w, int h) {
    auto* b = new TBox(form);
    b->SetBounds(0, 0, w, h);
    b->SetAlign(align);
    b->SetParent(form);
    return b;
  };
  TBox* top = make(alTop, 10, 30);
  TBox* bottom = make(alBottom, 10, 20);
  TBox* left = make(alLeft, 40, 10);
  TBox* right = make(alRight, 50, 10);
  TBox* client = make(alClient, 1, 1);
  auto bounds = [](TControl* c) {
    return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " + std::to_string(c->Width()) + "x" +
           std::to_string(c->Height());
  };
  // Top and bottom take the full width of 300 first. Left and right share the remaining height,
  // 200 - 30 - 20 = 150, and the client box gets what is left across, 300 - 40 - 50 = 210. The
  // sizes hold before the form is shown.
  EXPECT_EQ(bounds(top), "0,0 300x30");
  EXPECT_EQ(bounds(bottom), "0,180 300x20");
  EXPECT_EQ(bounds(left), "0,30 40x150");
  EXPECT_EQ(bounds(right), "250,30 50x150");
  EXPECT_EQ(bounds(client), "40,30 210x150");
  form->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(bounds(client), "40,30 310x250");

  // AutoSize takes the size the control proposes.
  struct TSized : TGraphicControl {
    using TGraphicControl::TGraphicControl;
    bool CanAutoSize(int& w, int& h) override {
      w = 64;
      h = 48;
      return true;
    }
  };
  auto* sized = new TSized(form);
  sized->SetParent(form);
  sized->SetAutoSize(true);
  EXPECT_EQ(sized->Width(), 64);
  EXPECT_EQ(sized->Height(), 48);

  // The first control of the tab order gets the focus when the form is shown.
  form->Show();
  screen->ProcessMessages();
  EXPECT_EQ(form->ActiveControl(), top);
  EXPECT_TRUE(top->Focused());

  // Release frees the form once the waiting messages are handled.
  int before = Screen->FormCount();
  form->Release();
  // Release returns with the form still alive, so a handler of the form can call it. After the
  // messages are processed, the pointers to the form and the boxes it owns are dead.
  EXPECT_EQ(Screen->FormCount(), before);
  screen->ProcessMessages();
  EXPECT_EQ(Screen->FormCount(), before - 1);
}

TEST_F(FormTest, TabMovesTheFocusInTabOrder) {
  TForm* form = NewForm(0, 0, 300, 200);
  std::vector<TBox*> boxes;
  for (int i = 0; i < 3; ++i) {
    auto* b = new TBox(form);
    b->SetName("Box" + std::to_string(i));
    b->SetParent(form);
    b->SetBounds(10 + 60 * i, 10, 50, 50);
    boxes.push_back(b);
  }
  // Moving Box2 to the front shifts the others back by one.
  boxes[2]->SetTabOrder(0);  // tab order: Box2, Box0, Box1
  boxes[1]->SetTabStop(false);
  EXPECT_EQ(boxes[2]->TabOrder(), 0);
  EXPECT_EQ(boxes[0]->TabOrder(), 1);
  form->Show();
  screen->ProcessMessages();
  EXPECT_TRUE(boxes[2]->Focused());
  std::vector<std::string> visits;
  for (int i = 0; i < 3; ++i) {
    screen->KeyPress(VK_TAB);
    visits.push_back(form->ActiveControl()->Name());
  }
  EXPECT_EQ(visits, (std::vector<std::string>{"Box0", "Box2", "Box0"}));  // Box1 is no tab stop
  // Shift is held around the Tab press, which turns the direction round: from Box0 back to Box2.
  screen->KeyDown(VK_SHIFT);
  screen->KeyPress(VK_TAB);
  screen->KeyUp(VK_SHIFT);
  EXPECT_EQ(form->ActiveControl(), boxes[2]);
  EXPECT_TRUE(boxes[2]->Focused());
}

TEST_F(FormTest, TheIconReachesTheScreenWhetherSetBeforeOrAfterTheWindowExists) {
  TForm* form = NewForm(10, 10, 100, 80);
  form->Icon()->LoadFromFile(std::string(CORVATEL_FIXTURES) + "/ico/icon16-rgba.ico");
  form->Show();
  WindowPresentation p = GetWindowPresentation(form->Handle());
  // These are assertions and not expectations because the loops below index the pixels and the
  // mask by these sizes.
  ASSERT_EQ(p.iconWidth, form->Icon()->Width());
  ASSERT_EQ(p.iconHeight, form->Icon()->Height());
  ASSERT_EQ(p.icon->size(), size_t(p.iconWidth) * size_t(p.iconHeight));
  // Pixels under the mask are see-through, the others opaque.
  TBitmap* mask = form->Icon()->Mask();
  for (int y = 0; y < p.iconHeight; ++y)
    for (int x = 0; x < p.iconWidth; ++x) {
      // The mask has one bit per pixel with the leftmost in the highest bit. For x = 10 that is
      // byte 1 and bit 0x80 >> 2 = 0x20.
      bool clear = static_cast<const uint8_t*>(mask->ScanLine(y))[x >> 3] & (0x80 >> (x & 7));
      EXPECT_EQ((*p.icon)[size_t(y * p.iconWidth + x)] >> 24, clear ? 0u : 255u) << x << "," << y;
    }
  uint32_t serial = p.iconSerial;
  form->Icon()->LoadFromFile(std::string(CORVATEL_FIXTURES) + "/ico/icon16-rgba.ico");
  // The same file gives the same pixels, so the serial number is what shows that the second load
  // reached the window.
  EXPECT_NE(GetWindowPresentation(form->Handle()).iconSerial, serial);
}
