/*
 * Runs the message dialogs on a headless screen and checks their French labels, results, placement
 * and lifetime. A modal dialog blocks its caller, so the tests act from the screen's idle hook,
 * which runs inside the modal loop, waits for the dialog to be active and then clicks or presses
 * keys. The fixture sets up screen and forms for each test, and `Run` ties hook and dialog
 * together. Some tests also save window images for viewing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

// The members are public because the actions in the case tables reach them through a `DialogsTest`
// pointer, which protected access from a derived test class would not permit.
class DialogsTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The screen comes before the forms and goes after them, so the forms have a screen throughout
    // their life.
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    Application->SetTitle(" CORVATEL 1.0");
  }
  void TearDown() override {
    // A hook holds references to the locals of the test that set it, so it is removed before
    // anything else is torn down.
    screen->SetIdleHook(nullptr);
    FormsFinalization();
    screen.reset();
  }
  // Shows the dialog modally; `act` runs once the dialog is up, then the loop goes on.
  TModalResult Run(TMessageForm* dialog, const std::function<void()>& act) {
    // The hook may run many times, also before the dialog is active, while `act` must happen once.
    // `done` is set before the call in case `act` itself lets the hook run again. `act` has to
    // close the dialog, or `ShowModal` does not return.
    bool done = false;
    screen->SetIdleHook([&] {
      if (done || Screen->ActiveForm() != dialog) return;
      done = true;
      act();
    });
    TModalResult result = dialog->ShowModal();
    // The hook refers to locals of this call and must not remain after it.
    screen->SetIdleHook(nullptr);
    return result;
  }
  void ClickButton(TButton* b) {
    // Clicks the middle of the button, converted from its own coordinates to those of the screen.
    POINT p = b->ClientToScreen(POINT{b->Width() / 2, b->Height() / 2});
    screen->Click(p.x, p.y);
  }
  void Save(TMessageForm* dialog, const std::string& name) {
    std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
    screen->SaveWindowImage(dialog->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/" + name);
  }
  std::vector<std::string> Labels(TMessageForm* dialog) {
    std::vector<std::string> labels;
    for (TButton* b : dialog->Buttons()) labels.push_back(b->Caption());
    return labels;
  }

  std::unique_ptr<HeadlessScreen> screen;
};

}  // namespace

TEST_F(DialogsTest, CaptionsAndButtonLabelsAreFrench) {
  struct TypeCase {
    TMsgDlgType type;
    const char* caption;
  };
  const TypeCase types[] = {{mtConfirmation, "Confirmation"}, {mtWarning, "Avertissement"},
                            {mtError, "Erreur"}, {mtInformation, "Information"}, {mtCustom, " CORVATEL 1.0"}};
  for (const TypeCase& c : types) {
    std::unique_ptr<TMessageForm> d(CreateMessageDialog("texte", c.type, mbOKOnly));
    EXPECT_EQ(d->Caption(), c.caption);
    EXPECT_EQ(d->Owner(), Application);
  }
  // `cancel` is the result for Esc and the close box. Without an Annuler button it falls to Non,
  // or to OK where that stands alone.
  struct ButtonCase {
    TMsgDlgButtons buttons;
    std::vector<std::string> labels;
    TModalResult cancel;
  };
  const ButtonCase sets[] = {
      {mbYesNo, {"&Oui", "&Non"}, mrNo},
      {mbOKCancel, {"OK", "Annuler"}, mrCancel},
      {mbOKOnly, {"OK"}, mrOk},
      {mbYesNoCancel, {"&Oui", "&Non", "Annuler"}, mrCancel},
      {mbAbortRetryIgnore, {"&Abandonner", "&Réessayer", "&Ignorer"}, mrCancel},
      {0, {"OK"}, mrOk},  // an empty set still gives a way out
  };
  for (const ButtonCase& c : sets) {
    std::unique_ptr<TMessageForm> d(CreateMessageDialog("texte", mtConfirmation, c.buttons));
    EXPECT_EQ(Labels(d.get()), c.labels);
    EXPECT_EQ(d->CancelResult(), c.cancel);
  }
  EXPECT_EQ(MsgDlgButtonResult(mbYes), mrYes);
  EXPECT_EQ(MsgDlgButtonResult(mbNo), mrNo);
  EXPECT_EQ(MsgDlgButtonResult(mbOK), mrOk);
  EXPECT_EQ(MsgDlgButtonResult(mbCancel), mrCancel);
}

TEST_F(DialogsTest, ResultsByButtonKeyboardAndCloseBox) {
  struct Case {
    const char* what;
    TMsgDlgButtons buttons;
    std::function<void(DialogsTest*, TMessageForm*)> act;
    TModalResult result;
  };
  // The key is captured by value, since the returned function is called long after the parameter
  // has gone.
  auto key = [](UINT vk) { return [vk](DialogsTest* t, TMessageForm*) { t->screen->KeyPress(vk); }; };
  auto click = [](TMsgDlgBtn b) {
    return [b](DialogsTest* t, TMessageForm* d) { t->ClickButton(d->FindButton(b)); };
  };
  // Sends the system command that a click on the close box produces, so no position on the title
  // bar is needed.
  auto closeBox = [](DialogsTest*, TMessageForm* d) { SendMessageA(d->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); };
  auto alt = [](UINT vk) {
    return [vk](DialogsTest* t, TMessageForm*) {
      // Alt stays down around the letter, which makes it a menu-style shortcut for the label's
      // underlined character: O for "&Oui".
      t->screen->KeyDown(VK_MENU);
      t->screen->KeyPress(vk);
      t->screen->KeyUp(VK_MENU);
    };
  };
  const Case cases[] = {
      {"click Oui", mbYesNo, click(mbYes), mrYes},
      {"click Non", mbYesNo, click(mbNo), mrNo},
      {"Esc without Annuler", mbYesNo, key(VK_ESCAPE), mrNo},
      {"close box without Annuler", mbYesNo, closeBox, mrNo},
      {"letter N", mbYesNo, key('N'), mrNo},
      {"Alt+O", mbYesNo, alt('O'), mrYes},
      {"Enter on the default Oui", mbYesNo, key(VK_RETURN), mrYes},
      {"Right then Enter", mbYesNo, [](DialogsTest* t, TMessageForm*) {
         // The arrow moves from the default Oui to Non, and Enter then presses the button that has
         // the focus.
         t->screen->KeyPress(VK_RIGHT);
         t->screen->KeyPress(VK_RETURN);
       }, mrNo},
      {"click OK", mbOKCancel, click(mbOK), mrOk},
      {"click Annuler", mbOKCancel, click(mbCancel), mrCancel},
      {"Esc", mbOKCancel, key(VK_ESCAPE), mrCancel},
      {"close box", mbOKCancel, closeBox, mrCancel},
      {"Space on the default OK", mbOKCancel, key(VK_SPACE), mrOk},
      {"Esc on OK alone", mbOKOnly, key(VK_ESCAPE), mrOk},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TMessageForm> d(CreateMessageDialog("Question ?", mtConfirmation, c.buttons));
    TModalResult r = Run(d.get(), [&] { c.act(this, d.get()); });
    EXPECT_EQ(r, c.result) << c.what;
  }
}

TEST_F(DialogsTest, QuitConfirmationCentredOnTheMainWindow) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  // Without a border the window's outer rectangle is exactly the bounds given next, which puts its
  // centre at (356, 296).
  main->SetBorderStyle(bsNone);
  main->SetBounds(40, 60, 632, 472);
  main->Show();
  screen->ProcessMessages();

  const std::string text = "Voulez-vous vraiment quitter le programme ?" + std::string(10, ' ');
  ASSERT_EQ(text.size(), 53u);
  std::unique_ptr<TMessageForm> d(CreateMessageDialog(text, mtConfirmation, mbYesNo));
  // The dialog belongs to `Application`, yet this position is expected to centre it on the main
  // window.
  d->SetPosition(poOwnerFormCenter);
  RECT dr{};
  TModalResult r = Run(d.get(), [&] {
    // Both the rectangle and the disabled main window can be observed only while the dialog is up,
    // so they are read inside the action.
    GetWindowRect(d->Handle(), &dr);
    EXPECT_FALSE(IsWindowEnabled(main->Handle()));
    Save(d.get(), "dialog-quit-confirmation.png");
    ClickButton(d->FindButton(mbNo));
  });
  EXPECT_EQ(r, mrNo);
  int cx = (dr.left + dr.right) / 2, cy = (dr.top + dr.bottom) / 2;
  // One pixel of slack allows for halving odd sizes in integers.
  EXPECT_NEAR(cx, 40 + 632 / 2, 1);
  EXPECT_NEAR(cy, 60 + 472 / 2, 1);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  // The question icon is drawn left of the text.
  EXPECT_EQ(d->DialogType(), mtConfirmation);
}

TEST_F(DialogsTest, MessageDlgShowsFreesAndReturns) {
  // The warning with OK and Annuler, as the Targa writer asks it.
  int shown = 0;
  screen->SetIdleHook([&] {
    // `MessageDlg` creates its dialog internally, so the hook has to find it as the active form.
    auto* d = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
    // `shown` goes up only when a dialog was found. The first call sees 0 and goes on, later ones
    // return.
    if (!d || shown++) return;
    EXPECT_EQ(d->Caption(), "Avertissement");
    RECT wr;
    GetWindowRect(d->Handle(), &wr);
    EXPECT_NEAR((wr.left + wr.right) / 2, 512, 1) << "centred on the screen by default";
    Save(d, "dialog-warning.png");
    ClickButton(d->FindButton(mbCancel));
  });
  // The dialog is a component of `Application` while it exists, so an unchanged count afterwards
  // shows that it was freed.
  int before = Application->ComponentCount();
  TModalResult r = MessageDlg("Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?", mtWarning,
                              mbOKCancel);
  screen->SetIdleHook(nullptr);
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Application->ComponentCount(), before);

  // Every kind once, for a person to look at.
  for (TMsgDlgType type : {mtError, mtInformation}) {
    std::unique_ptr<TMessageForm> d(CreateMessageDialog("Une ligne.\nEt une seconde, plus longue que la première.", type, mbOKOnly));
    Run(d.get(), [&] {
      Save(d.get(), type == mtError ? "dialog-error.png" : "dialog-information.png");
      // Enter presses the default OK, which ends the modal loop and lets `Run` return.
      screen->KeyPress(VK_RETURN);
    });
  }
}
