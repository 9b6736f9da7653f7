/*
 * Checks that THHComp turns F1 on its owner form into HTML Help requests, and that the compiled
 * help file has the expected contents. The fixture gives the form a key handler before the
 * component is loaded, so the component has to chain to it; the handler records each key as it
 * arrives, with 0 meaning already consumed. Key presses go through the headless screen, which also
 * collects the help requests that the tests compare. The last test needs no form: it lists the
 * help file with an external program.
 */
#include "components/HHComp.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/framework/ExtCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "tests/components/ComponentsTest.h"

namespace {

using Request = HeadlessScreen::HelpRequest;

// What reached the form's own key-down handler.
struct Key {
  WORD key;
  TShiftState shift;
  bool operator==(const Key&) const = default;
};

class HHCompTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    HHCompInitialization();
    form = NewForm(bsSingle, 100, 100, 400, 300);
    // The key is copied when the handler runs, so the record shows whether the component had
    // already set it to 0.
    form->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { keys.push_back({key, shift}); };
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 100, 21);
  }
  // Creates the component by reading a description, so it goes through the normal loading step,
  // and shows the form so that it can receive keys.
  THHComp* Loaded(const std::string& helpFile) {
    Read(form, "TForm F {\n  THHComp HHComp1 { HelpFile = \"" + helpFile + "\" }\n}");
    form->Show();
    screen->ProcessMessages();
    return dynamic_cast<THHComp*>(form->FindComponent("HHComp1"));
  }
  // F1 with the modifiers held, through the screen.
  void F1(std::vector<UINT> modifiers = {}) {
    // Modifier presses reach the form as keys of their own and land in keys too, which is why
    // tests filter with KeysDown.
    for (UINT m : modifiers) screen->KeyDown(m);
    screen->KeyPress(VK_F1);
    for (UINT m : modifiers) screen->KeyUp(m);
  }
  std::string Path(const std::string& file) const { return ExtractFilePath(Application->ExeName()) + file; }
  std::vector<Key> KeysDown(WORD key) const {
    std::vector<Key> got;
    for (const Key& k : keys)
      if (k.key == key) got.push_back(k);
    return got;
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  std::vector<Key> keys;
};

TEST_F(HHCompTest, F1OpensTheHelpAtTheContextAndIsConsumed) {
  THHComp* help = Loaded("Aide.chm");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(help->FullHelpPath(), Path("Aide.chm"));
  // With the focus in a child control, the form sees the key first only because KeyPreview is on.
  edit->SetFocus();
  F1();
  const std::vector<Request> want{{HH_HELP_CONTEXT, Path("Aide.chm"), 0}};
  EXPECT_EQ(screen->HelpRequests(), want);
  EXPECT_EQ(KeysDown(0), (std::vector<Key>{{0, 0}})) << "the previous handler sees the key consumed";
}

TEST_F(HHCompTest, ModifiersAndOtherKeysOnlyReachThePreviousHandler) {
  Loaded("Aide.chm");
  edit->SetFocus();
  const std::pair<UINT, TShiftState> held[] = {{VK_SHIFT, ssShift}, {VK_CONTROL, ssCtrl}, {VK_MENU, ssAlt}};
  for (auto [vk, shift] : held) {
    keys.clear();
    F1({vk});
    EXPECT_EQ(KeysDown(VK_F1), (std::vector<Key>{{VK_F1, shift}})) << vk;
  }
  keys.clear();
  screen->KeyPress('A');
  EXPECT_EQ(KeysDown('A'), (std::vector<Key>{{'A', 0}}));
  EXPECT_TRUE(screen->HelpRequests().empty());
}

TEST_F(HHCompTest, ContextComesFromTheFocusedControlItsOwnerOrTheForm) {
  Loaded("Aide.chm");
  // The second edit has box as owner but the form as parent, so a context of 7 can only have been
  // found through the owner.
  auto* box = new TPanel(form);  // owns the second edit
  box->SetHelpContext(7);
  auto* owned = new TEdit(box);
  owned->SetParent(form);
  owned->SetBounds(10, 40, 100, 21);
  form->SetHelpContext(9);
  struct Case {
    // A control's own context wins if it is not 0: 5 and 3 are used as they are. At 0 the owner is
    // asked, giving 9 for edit and 7 for owned; with no control focused, the form's 9 applies.
    TWinControl* focus;
    int context;
    DWORD_PTR want;
  } cases[] = {{edit, 5, 5}, {edit, 0, 9}, {owned, 0, 7}, {owned, 3, 3}, {nullptr, 0, 9}};
  for (const Case& c : cases) {
    if (c.focus) {
      c.focus->SetHelpContext(c.context);
      c.focus->SetFocus();
    } else {
      form->SetActiveControl(nullptr);
      ::SetFocus(form->Handle());
    }
    F1();
    ASSERT_FALSE(screen->HelpRequests().empty());
    EXPECT_EQ(screen->HelpRequests().back().data, c.want) << c.context;
  }
  // One request per case, so the last entry read in each round did belong to that round.
  EXPECT_EQ(screen->HelpRequests().size(), std::size(cases));
}

TEST_F(HHCompTest, ShowHelpOpensTheIndexAndDestructionClosesEverything) {
  THHComp* help = Loaded("Aide.chm");
  help->ShowHelp();
  // Deleting the component sends the close request, after the index request, and restores the
  // form's earlier key handler.
  delete help;
  const std::vector<Request> want{{HH_DISPLAY_INDEX, Path("Aide.chm"), 0}, {HH_CLOSE_ALL, Path("Aide.chm"), 0}};
  EXPECT_EQ(screen->HelpRequests(), want);
  keys.clear();
  F1();
  EXPECT_EQ(KeysDown(VK_F1), (std::vector<Key>{{VK_F1, 0}})) << "the form has its own handler back";
}

TEST_F(HHCompTest, EmptyHelpFileOpensNothingButF1IsStillConsumed) {
  THHComp* help = Loaded("");
  edit->SetFocus();
  F1();
  help->ShowHelp();
  EXPECT_TRUE(screen->HelpRequests().empty());
  EXPECT_EQ(KeysDown(0).size(), 1u);
}

TEST_F(HHCompTest, OwnerThatIsNoFormFailsTheLoad) {
  TComponent owner(nullptr);
  auto* help = new THHComp(&owner);
  help->SetHelpFile("Aide.chm");
  // No description is read here, so the loading step is called by hand; that is where the owner is
  // cast to a form.
  EXPECT_THROW(static_cast<TComponent*>(help)->Loaded(), EInvalidCast);
}

// The compiled help file beside the program: every page, the contents and the index.
TEST(HelpFile, HoldsEveryPageTheContentsAndTheIndex) {
  const std::string chm = CORVATEL_HELP_FILE;
  if (chm.empty()) GTEST_SKIP() << "no CHM compiler at build time";
  std::string lister;
  // The loop does not stop at a match, so the later name is used when both can be run.
  for (const char* name : {"/usr/bin/chmls", "/usr/bin/chmls-3.2.2"})
    if (access(name, X_OK) == 0) lister = name;
  if (lister.empty()) GTEST_SKIP() << "no chmls";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child's standard output becomes the pipe's write end, so the listing reaches the parent.
    dup2(out[1], 1);
    close(out[0]);
    execl(lister.c_str(), "chmls", "-n", "list", chm.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without running the test program's own exit
    // handlers, and 127 makes the status check below fail.
    _exit(127);
  }
  // The parent has to close its copy of the write end, or read would never report the end of the
  // data.
  close(out[1]);
  std::string listing;
  char buffer[4096];
  // The pipe is emptied before waitpid: a listing larger than the pipe's buffer would otherwise
  // block the child while the parent waits for it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) listing.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << listing;
  // Each name is searched for with the line break after it, so a longer name that merely begins
  // the same way does not count.
  for (const char* entry : {"/accueil.html", "/fenetre-principale.html", "/diaporama.html", "/details.html",
                            "/index.html", "/Sommaire.hhc", "/Index.hhk", "/$WWKeywordLinks/BTree"})
    EXPECT_NE(listing.find(std::string(entry) + "\n"), std::string::npos) << entry << "\n" << listing;
}

}  // namespace
