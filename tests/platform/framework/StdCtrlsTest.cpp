/*
 * Drives the standard controls through a headless screen: simulated mouse and keyboard input goes
 * in, and the tests check control state, events, pixels and the clipboard. The fixture builds a
 * screen, an application and one form for each test, then takes them down in the reverse order.
 * Coordinates are given relative to a control and converted to the screen, so the input takes the
 * route of real clicks. Errors that reach the application are collected and fail the test at its
 * end. Some tests also save images, which are not compared with anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Clipbrd.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/StdCtrlsMenu.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

class StdCtrlsTest : public ::testing::Test {
 protected:
  // The screen is created first and destroyed last, so the forms are set up and finalized while it
  // exists.
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    StdCtrlsInitialization();
    // Exceptions handed to the application do not leave the message loop, so they are kept here
    // for TearDown to report.
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    // Application is the owner, so the fixture holds a plain pointer and does not delete the form.
    form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    form->SetColor(clBtnFace);
    form->Font()->SetName("MS Sans Serif");
    // Font name and height are fixed because several tests depend on the measured size of text.
    form->Font()->SetHeight(-11);
  }
  void TearDown() override {
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    FormsFinalization();
    screen.reset();
  }
  // The form owns the control whatever its parent is. The caption is set after the bounds, so a
  // label that sizes itself ends up with the size of its text and not the one passed in.
  template <class C>
  C* Add(TWinControl* parent, int left, int top, int width, int height, const std::string& caption = "") {
    auto* c = new C(form);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    if (!caption.empty()) c->SetCaption(caption);
    return c;
  }
  // Handles the pending messages too, so the form is ready for clicks and pixel reads when this
  // returns.
  void ShowForm() {
    form->Show();
    screen->ProcessMessages();
  }
  // Takes a point in the control's own client area, so tests need not know where its parents are.
  void Click(TControl* c, int x, int y) {
    POINT p = c->ClientToScreen(POINT{x, y});
    screen->Click(p.x, p.y);
  }
  void Save(const std::string& name) {
    screen->ProcessMessages();
    std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
    screen->SaveWindowImage(form->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/" + name);
  }
  // The screen reads pixels by window and the window used is the form's, so the point goes from
  // the control to the screen and back into the form.
  COLORREF Pixel(TControl* c, int x, int y) {
    POINT p = c->ClientToScreen(POINT{x, y});
    POINT f = form->ScreenToClient(p);
    return screen->ClientPixel(form->Handle(), f.x, f.y);
  }

  std::unique_ptr<HeadlessScreen> screen;
  std::vector<std::string> errors;
  TForm* form = nullptr;
};

// A form whose description binds one handler to its radio buttons.
class TRadioForm : public TForm {
  CORVATEL_CLASS(TRadioForm, TForm)
 public:
  explicit TRadioForm(TComponent* owner) : TForm(owner) {}
  void Clicked(TObject*) { ++clicks; }
  int clicks = 0;
};
CORVATEL_COMPONENT_CLASS_IMPL(TRadioForm, TForm)

}  // namespace

TEST_F(StdCtrlsTest, RadioButtonsOfOneParentExcludeEachOtherAndClickOnlyWhenBecomingChecked) {
  auto* panel = Add<TPanel>(form, 10, 10, 121, 74);
  auto* other = Add<TPanel>(form, 150, 10, 121, 74);
  TRadioButton* r[3] = {Add<TRadioButton>(panel, 4, 8, 61, 17, "Normal"),
                        Add<TRadioButton>(panel, 4, 27, 77, 17, "Permanent"),
                        Add<TRadioButton>(panel, 4, 45, 69, 17, "Aléatoire")};
  auto* elsewhere = Add<TRadioButton>(other, 4, 8, 80, 17, "Ailleurs");
  std::vector<std::string> clicks;
  // The button is captured by value, because the loop variable is gone when the handler runs; the
  // list is captured by reference.
  for (TRadioButton* b : r) b->OnClick = [&, b](TObject*) { clicks.push_back(b->Caption()); };

  // By code: the siblings give up their check, nothing fires.
  r[0]->SetChecked(true);
  // Sits in the other panel, so its check must survive everything done to the three buttons.
  elsewhere->SetChecked(true);
  EXPECT_TRUE(clicks.empty());
  ShowForm();

  Click(r[1], 5, 8);
  EXPECT_TRUE(r[1]->Checked());
  EXPECT_FALSE(r[0]->Checked());
  EXPECT_TRUE(elsewhere->Checked()) << "another parent is another group";
  Click(r[1], 5, 8);  // already checked: no click
  EXPECT_EQ(clicks, (std::vector<std::string>{"Permanent"}));

  // The keyboard: arrows move the focus and the check, wrapping; Space checks the focused one.
  EXPECT_TRUE(r[1]->Focused());
  // From Permanent the first press goes to Aléatoire and the second wraps round to Normal.
  screen->KeyPress(VK_DOWN);
  screen->KeyPress(VK_DOWN);
  EXPECT_TRUE(r[0]->Checked() && r[0]->Focused());
  screen->KeyPress(VK_SPACE);  // already checked
  // Wraps the other way, from the first button to the last.
  screen->KeyPress(VK_UP);
  EXPECT_TRUE(r[2]->Checked());
  // One entry for each change made by the user: the click, two arrows down and one up. Clicking or
  // pressing Space on a button already checked adds none.
  EXPECT_EQ(clicks, (std::vector<std::string>{"Permanent", "Aléatoire", "Normal", "Aléatoire"}));

  // A press released outside the button does nothing.
  POINT down = r[0]->ClientToScreen(POINT{5, 8});
  POINT away = form->ClientToScreen(POINT{300, 250});
  // The press starts on an unchecked button, so a check at mouse down instead of release would
  // show here.
  screen->MouseDown(down.x, down.y);
  screen->MouseMove(away.x, away.y);
  screen->MouseUp(away.x, away.y);
  EXPECT_TRUE(r[2]->Checked());
  EXPECT_EQ(clicks.size(), 4u);
  Save("radio-buttons.png");
}

TEST_F(StdCtrlsTest, CheckBoxAndButtonFireOnReleaseInsideSpaceAndEnter) {
  auto* box = Add<TCheckBox>(form, 10, 10, 120, 17, "Répéter");
  auto* button = Add<TButton>(form, 10, 40, 75, 25, "&Débuter");
  int boxClicks = 0, buttonClicks = 0;
  box->OnClick = [&](TObject*) { ++boxClicks; };
  button->OnClick = [&](TObject*) { ++buttonClicks; };
  box->SetChecked(true);  // by code: silent
  EXPECT_EQ(boxClicks, 0);
  ShowForm();

  Click(box, 5, 8);
  EXPECT_FALSE(box->Checked());
  screen->KeyPress(VK_SPACE);  // the click focused it
  EXPECT_TRUE(box->Checked());
  // The box starts checked, the click clears it and Space checks it again: two changes, two
  // clicks.
  EXPECT_EQ(boxClicks, 2);

  Click(button, 30, 12);
  EXPECT_TRUE(button->Focused());
  screen->KeyPress(VK_SPACE);
  screen->KeyPress(VK_RETURN);
  // One click each from the mouse, Space and Enter.
  EXPECT_EQ(buttonClicks, 3);
  // Held down: drawn pressed; moved out and released: no click.
  POINT in = button->ClientToScreen(POINT{30, 12}), out = form->ClientToScreen(POINT{300, 250});
  screen->MouseDown(in.x, in.y);
  EXPECT_TRUE(button->Pressed());
  screen->MouseMove(out.x, out.y);
  // Leaving the button with the mouse still down already lifts it, before the release.
  EXPECT_FALSE(button->Pressed());
  screen->MouseUp(out.x, out.y);
  EXPECT_EQ(buttonClicks, 3);
  // Taken from the letter after the ampersand in "&Débuter".
  EXPECT_EQ(button->Accelerator(), 'D');
  Save("check-box-and-button.png");
}

TEST_F(StdCtrlsTest, ButtonWithModalResultEndsItsModalForm) {
  auto* ok = Add<TButton>(form, 10, 10, 75, 25, "OK");
  ok->SetModalResult(mrOk);
  // ShowModal does not return until the form is closed, so the click has to come from the idle
  // hook inside its loop. The hook refers to local variables and is removed before they go away.
  screen->SetIdleHook([&] { Click(ok, 10, 10); });
  EXPECT_EQ(form->ShowModal(), mrOk);
  screen->SetIdleHook(nullptr);
}

// The focus stays in the edit for the first two keys, so the form has to pass them on: Enter to
// the default button, Esc to the cancel button.
TEST_F(StdCtrlsTest, EnterAndEscPushTheDefaultAndCancelButtonsOfTheForm) {
  auto* edit = Add<TEdit>(form, 10, 10, 200, 21);
  auto* ok = Add<TButton>(form, 10, 40, 75, 25, "OK");
  auto* cancel = Add<TButton>(form, 90, 40, 75, 25, "Annuler");
  ok->SetDefault(true);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  std::vector<std::string> pushed;
  ok->OnClick = [&](TObject*) { pushed.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { pushed.push_back("cancel"); };
  ShowForm();
  edit->SetFocus();
  screen->KeyPress(VK_RETURN);
  screen->KeyPress(VK_ESCAPE);
  cancel->SetFocus();
  screen->KeyPress(VK_RETURN);  // a focused button takes Enter itself
  ok->SetEnabled(false);
  edit->SetFocus();
  screen->KeyPress(VK_RETURN);  // a disabled default button is not pushed
  // The second "cancel" is Enter on the focused cancel button, which wins over the default one.
  // The fourth key adds nothing, as the default button is disabled.
  EXPECT_EQ(pushed, (std::vector<std::string>{"ok", "cancel", "cancel"}));
  // Enter and Esc must not leave characters in the edit that had the focus.
  EXPECT_EQ(edit->Text(), "");
  // The form was shown normally, so it is hidden before it is shown again as a modal one.
  form->Hide();

  screen->SetIdleHook([&] {
    // The hook can run while the form is not on show, and Esc is sent only when it can receive it.
    if (form->Visible()) screen->KeyPress(VK_ESCAPE);
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  screen->SetIdleHook(nullptr);
}

TEST_F(StdCtrlsTest, EditTypesSelectsAndUsesTheClipboard) {
  auto* edit = Add<TEdit>(form, 10, 10, 200, 21);
  std::vector<std::string> changes;
  edit->OnChange = [&](TObject*) { changes.push_back(edit->Text()); };
  ShowForm();
  Click(edit, 5, 10);
  ASSERT_TRUE(edit->Focused());

  screen->TypeText("Photé");
  EXPECT_EQ(edit->Text(), "Photé");
  screen->KeyPress(VK_BACK);  // removes the whole two-byte letter
  EXPECT_EQ(edit->Text(), "Phot");
  screen->KeyPress(VK_HOME);
  screen->KeyPress(VK_DELETE);
  EXPECT_EQ(edit->Text(), "hot");
  // One entry for each change of the text: five typed letters, Backspace and Delete. The two-byte
  // letter arrives as a single change, and Home adds none.
  EXPECT_EQ(changes, (std::vector<std::string>{"P", "Ph", "Pho", "Phot", "Photé", "Phot", "hot"}));

  // Shift+End selects; Ctrl+C copies, Ctrl+X cuts, Ctrl+V pastes.
  screen->KeyDown(VK_SHIFT);
  // Delete left the caret at 0, so End with Shift held selects the whole text.
  screen->KeyPress(VK_END);
  screen->KeyUp(VK_SHIFT);
  EXPECT_EQ(edit->SelText(), "hot");
  screen->KeyDown(VK_CONTROL);
  screen->KeyPress('X');
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(Clipboard()->AsText(), "hot");
  screen->KeyPress('V');
  screen->KeyPress('V');
  screen->KeyUp(VK_CONTROL);
  // The cut emptied the edit, and each paste puts "hot" at the caret and moves it on by three,
  // which leaves it at 6.
  EXPECT_EQ(edit->Text(), "hothot");
  EXPECT_EQ(edit->CaretPos(), 6);
  // Two steps left take the caret from 6 to 4, so the dash falls between "hoth" and "ot".
  screen->KeyPress(VK_LEFT);
  screen->KeyPress(VK_LEFT);
  screen->TypeText("-");
  EXPECT_EQ(edit->Text(), "hoth-ot");

  // Read-only: the caret moves and copying works, the text stays.
  edit->SetReadOnly(true);
  screen->TypeText("x");
  screen->KeyPress(VK_BACK);
  EXPECT_EQ(edit->Text(), "hoth-ot");
  edit->SelectAll();
  screen->KeyDown(VK_CONTROL);
  screen->KeyPress('C');
  // On a read-only edit the cut must not remove the selection.
  screen->KeyPress('X');
  screen->KeyUp(VK_CONTROL);
  EXPECT_EQ(Clipboard()->AsText(), "hoth-ot");
  EXPECT_EQ(edit->Text(), "hoth-ot");

  // By code: the caret goes to the end; a paste stops at a line break and at MaxLength.
  edit->SetReadOnly(false);
  edit->SetText("");
  edit->SetMaxLength(5);
  // Holds both limits in one text. The length counts bytes: "abcd" takes four, and the two-byte
  // letter would reach six, over the limit of five, so it is left out whole.
  Clipboard()->SetAsText("abcdéfgh\nsecond");
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->Text(), "abcd") << "the two-byte letter does not fit in the fifth byte";

  // A click puts the caret at the nearest letter boundary; Shift+click selects up to it.
  edit->SetMaxLength(0);
  edit->SetText("éléphant rose");
  // Far to the right of the text, so the caret lands at its end, counted in bytes.
  Click(edit, 190, 10);
  EXPECT_EQ(edit->CaretPos(), static_cast<int>(edit->Text().size()));
  Click(edit, 2, 10);
  EXPECT_EQ(edit->CaretPos(), 0);
  Click(edit, 30, 10);
  int middle = edit->CaretPos();
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, static_cast<int>(edit->Text().size()));
  // In UTF-8 a byte whose top two bits are 10 continues a letter, so this checks that the caret
  // does not stand inside one.
  EXPECT_NE(static_cast<unsigned char>(edit->Text()[static_cast<size_t>(middle)]) & 0xC0, 0x80u);
  screen->KeyDown(VK_SHIFT);
  Click(edit, 2, 10);
  screen->KeyUp(VK_SHIFT);
  // The selection runs from the former caret back to 0, so its length equals the old position.
  EXPECT_EQ(edit->SelLength(), middle);
  Save("edit.png");
}

TEST_F(StdCtrlsTest, LabelSizesItselfUnlessFixedAndPaintsTransparentOrFilled) {
  auto* autoLabel = Add<TLabel>(form, 10, 10, 10, 10, "Intervalle");
  // The label was given 10 by 10, so a larger width shows that it took the size of its caption.
  EXPECT_GT(autoLabel->Width(), 30);
  EXPECT_GT(autoLabel->Height(), 8);
  EXPECT_LT(autoLabel->Height(), 20);

  // Built by hand rather than with Add, so that automatic sizing is off before the bounds and
  // caption are set.
  auto* fixed = new TLabel(form);
  fixed->SetParent(form);
  fixed->SetAutoSize(false);
  fixed->SetBounds(10, 40, 101, 17);
  fixed->SetCaption(" Intervalle [ms]");
  fixed->SetTransparent(true);
  fixed->SetLayout(tlCenter);
  EXPECT_EQ(fixed->Width(), 101);
  EXPECT_EQ(fixed->Height(), 17);

  auto* filled = Add<TLabel>(form, 10, 70, 10, 10, "Rempli");
  filled->SetAutoSize(false);
  // Add has already let the label size itself, so the bounds are set again once that is off.
  filled->SetBounds(10, 70, 120, 17);
  filled->SetColor(clWhite);
  filled->SetAlignment(taRightJustify);
  ShowForm();

  // Transparent: the form's face around the text; filled: white.
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(Pixel(fixed, 100, 1), face);
  EXPECT_EQ(Pixel(filled, 1, 1), RGB(255, 255, 255));
  // Right-justified: ink near the right end, none at the left.
  auto inkInColumns = [&](TControl* c, int x0, int x1) {
    // Looks for any pixel that is not white in columns x0 up to but not including x1, over the
    // full height.
    for (int y = 0; y < c->Height(); ++y)
      for (int x = x0; x < x1; ++x)
        if (Pixel(c, x, y) != RGB(255, 255, 255)) return true;
    return false;
  };
  EXPECT_TRUE(inkInColumns(filled, 100, 120));
  EXPECT_FALSE(inkInColumns(filled, 0, 40));
  // Centred vertically: the ink's rows lie around the middle of the 17 rows.
  int first = -1, last = -1;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 101; ++x)
      if (Pixel(fixed, x, y) != face) {
        // Rows are scanned from the top, so the first hit fixes the upper edge while the lower one
        // keeps moving down.
        if (first < 0) first = y;
        last = y;
      }
  ASSERT_GE(first, 0);
  // The 17 rows run from 0 to 16, so ink that is exactly centred has first + last = 16, such as 4
  // and 12. A difference of 4 in the sum allows the centre to be two rows off.
  EXPECT_LE(std::abs((first + last) - 16), 4) << first << ".." << last;
  Save("labels.png");
}

TEST_F(StdCtrlsTest, DescriptionSetsTheControlsWithoutFiringTheirClicks) {
  // RadioButton1 has both a check and a handler, which would count a click if reading fired one.
  // Label2 gets its width and height after the caption and font, to show that the size of the text
  // still wins.
  const char* text = R"(TRadioForm Form1 {
  ClientWidth = 200
  ClientHeight = 120
  TPanel Panel2 {
    Left = 8  Top = 8  Width = 121  Height = 74
    BevelOuter = bvNone
    BorderStyle = bsSingle
    Caption = ""
    TRadioButton RadioButton1 { Left = 4 Top = 8 Width = 61 Height = 17 Caption = "Normal" Checked = True OnClick = Clicked }
    TRadioButton RadioButton2 { Left = 4 Top = 27 Width = 77 Height = 17 Caption = "Permanent" OnClick = Clicked }
  }
  TLabel Label1 { Left = 140 Top = 8 Width = 50 Height = 17 AutoSize = False Caption = "Label4" Transparent = True Layout = tlCenter }
  TLabel Label2 { Left = 140 Top = 70 Caption = "Taille" Font.Height = -13 Width = 2 Height = 2 }
  TEdit FileEdit { Left = 140 Top = 40 Width = 50 Height = 21 ReadOnly = True Text = "" }
})";
  auto* f = new TRadioForm(Application);
  TBindings b;
  b.On("Clicked", &TRadioForm::Clicked);
  // No file lookup is passed, as the text names no picture.
  f->LoadDescriptionText(text, "inline.form", b, nullptr);
  // The result is null both for a name that is not found and for a control of another class; the
  // assertion below covers the two.
  auto* r1 = dynamic_cast<TRadioButton*>(f->FindComponent("RadioButton1"));
  auto* r2 = dynamic_cast<TRadioButton*>(f->FindComponent("RadioButton2"));
  auto* label = dynamic_cast<TLabel*>(f->FindComponent("Label1"));
  auto* edit = dynamic_cast<TEdit*>(f->FindComponent("FileEdit"));
  ASSERT_TRUE(r1 && r2 && label && edit);
  EXPECT_TRUE(r1->Checked());
  EXPECT_EQ(label->Width(), 50);
  // Sized to its text once read, whatever the order of the settings.
  auto* sized = dynamic_cast<TLabel*>(f->FindComponent("Label2"));
  ASSERT_TRUE(sized);
  EXPECT_GT(sized->Width(), 20);
  EXPECT_GT(sized->Height(), 10);
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_EQ(f->clicks, 0);
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
  EXPECT_EQ(f->clicks, 0);
  // The single border lies outside the client area: two pixels on each side.
  auto* panel = dynamic_cast<TPanel*>(f->FindComponent("Panel2"));
  ASSERT_TRUE(panel);
  // Two pixels on each side take four from each dimension: 121 - 4 = 117 and 74 - 4 = 70.
  EXPECT_EQ(panel->ClientWidth(), 117);
  EXPECT_EQ(panel->ClientHeight(), 70);
}

TEST_F(StdCtrlsTest, PopupMenuShowsItsItemsAndRunsTheChosenOne) {
  auto* panel = Add<TPanel>(form, 10, 10, 200, 150);
  auto* menu = new TPopupMenu(form);
  std::vector<std::string> log;
  menu->OnPopup = [&](TObject*) { log.push_back("popup"); };
  auto item = [&](const char* caption, bool enabled) {
    auto* i = new TMenuItem(form);
    i->SetCaption(caption);
    i->SetEnabled(enabled);
    // The caption is copied as a pointer to a string literal, which lives as long as the program.
    // The log gets it as written, ampersand included.
    i->OnClick = [&log, caption](TObject*) { log.push_back(caption); };
    menu->Add(i);
    return i;
  };
  item("&Ouvrir", true);
  item("-", true);
  item("Imprimer", false);
  item("&Quitter", true);
  panel->SetPopupMenu(menu);
  ShowForm();
  // Handles messages after the click, so the menu window can be looked up at once.
  auto rightClick = [&](int x, int y) {
    POINT p = panel->ClientToScreen(POINT{x, y});
    screen->Click(p.x, p.y, MouseButton::Right);
    screen->ProcessMessages();
  };

  // Opens at the mouse; the first item runs on a click.
  rightClick(20, 20);
  TPopupMenuWindow* w = OpenPopupMenuWindow();
  ASSERT_NE(w, nullptr);
  POINT at = panel->ClientToScreen(POINT{20, 20});
  EXPECT_EQ(w->Left(), at.x);
  EXPECT_EQ(w->Top(), at.y);
  RECT first = w->ItemRect(0);
  // Aims at the middle of the item's height, so the test does not depend on how tall an item is.
  POINT p = w->ClientToScreen(POINT{30, (first.top + first.bottom) / 2});
  screen->MouseMove(p.x, p.y);
  EXPECT_EQ(w->Highlighted(), 0);
  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  screen->SaveScreenImage(std::string(CORVATEL_TEST_OUTPUT) + "/popup-menu.png");
  screen->Click(p.x, p.y);
  screen->ProcessMessages();
  // Choosing an item also closes the menu.
  EXPECT_EQ(OpenPopupMenuWindow(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "&Ouvrir"}));

  // The arrows pass over the separator and the disabled item; Enter runs the highlighted one.
  log.clear();
  rightClick(20, 20);
  screen->KeyPress(VK_DOWN);
  screen->KeyPress(VK_DOWN);
  // The first Down highlights item 0, and the second passes over 1 and 2 to reach 3.
  EXPECT_EQ(OpenPopupMenuWindow()->Highlighted(), 3);
  screen->KeyPress(VK_RETURN);
  // Esc, a click outside and a click on the disabled item run nothing; a letter runs its item.
  rightClick(20, 20);
  screen->KeyPress(VK_ESCAPE);
  EXPECT_EQ(OpenPopupMenuWindow(), nullptr);
  rightClick(20, 20);
  // The panel ends at 210 by 160 inside the form, so this point misses both it and the menu opened
  // over it.
  POINT outside = form->ClientToScreen(POINT{390, 290});
  screen->Click(outside.x, outside.y);
  EXPECT_EQ(OpenPopupMenuWindow(), nullptr);
  rightClick(20, 20);
  // Fetched again, because the earlier window has been closed and the old pointer must not be
  // used.
  w = OpenPopupMenuWindow();
  RECT disabled = w->ItemRect(2);
  POINT d = w->ClientToScreen(POINT{30, (disabled.top + disabled.bottom) / 2});
  screen->Click(d.x, d.y);
  ASSERT_EQ(OpenPopupMenuWindow(), w) << "a disabled item keeps the menu open";
  // The letter after the ampersand in "&Quitter" runs that item without any highlight.
  screen->KeyPress('Q');
  screen->ProcessMessages();
  // Four openings give four "popup" entries. Only the first, ended by Enter, and the last, ended
  // by the letter, are followed by an item.
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "&Quitter", "popup", "popup", "popup", "&Quitter"}));

  // Without items: OnPopup only, no window.
  auto* empty = new TPopupMenu(form);
  int popups = 0;
  empty->OnPopup = [&](TObject*) { ++popups; };
  // Takes the place of the first menu, so the next right click asks the empty one.
  panel->SetPopupMenu(empty);
  rightClick(20, 20);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(OpenPopupMenuWindow(), nullptr);
}
