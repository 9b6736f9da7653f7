#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/framework/ListBox.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 300, 200);
    list = new TListBox(form);
    list->SetParent(form);
    list->SetItemHeight(16);
    list->SetIntegralHeight(true);
    list->SetBounds(10, 10, 150, 90);  // five whole rows inside the 2-pixel border
    list->SetSorted(true);
    list->SetItemsText("d1\nCherry\nblueberry\nd2\nApple\nd3\nBanana\nd4\nd5\napricot\nd6\nd7\nd8\nd9");
    list->OnClick = [this](TObject*) { ++clicks; };
    form->Show();
    list->SetFocus();
  }
  void TearDown() override {
    FormsFinalization();
    screen.reset();
  }

  std::unique_ptr<HeadlessScreen> screen;
  TForm* form = nullptr;
  TListBox* list = nullptr;
  int clicks = 0;
};

}  // namespace

TEST_F(ListBoxTest, KeysMoveTheSelectionAndClickOnlyOnAChange) {
  EXPECT_EQ(list->Height(), 5 * 16 + 4);
  EXPECT_EQ(list->Item(0), "Apple");
  EXPECT_EQ(list->Item(1), "apricot");
  struct Step {
    UINT key;
    int index;
    int clicks;
  };
  // A page is one row less than the rows shown, so the last row stays in view.
  const Step steps[] = {
      {VK_DOWN, 0, 1},  {VK_END, 13, 2},  {VK_DOWN, 13, 2}, {VK_HOME, 0, 3},  {VK_HOME, 0, 3},
      {VK_NEXT, 4, 4},  {VK_NEXT, 8, 5},  {VK_PRIOR, 4, 6}, {VK_UP, 3, 7},    {VK_PRIOR, 0, 8},
      {VK_PRIOR, 0, 8}, {VK_NEXT, 4, 9},  {VK_END, 13, 10}, {VK_NEXT, 13, 10},
  };
  for (const Step& s : steps) {
    screen->KeyPress(s.key);
    EXPECT_EQ(list->ItemIndex(), s.index) << "key " << s.key;
    EXPECT_EQ(clicks, s.clicks) << "key " << s.key;
    EXPECT_GE(list->ItemIndex(), list->TopIndex());
    EXPECT_LT(list->ItemIndex(), list->TopIndex() + list->VisibleRows()) << "the selection stays in view";
  }
}

TEST_F(ListBoxTest, TypingFindsTheEntryThatBeginsWithTheTypedText) {
  screen->KeyPress(VK_HOME);
  struct Step {
    const char* typed;
    uint64_t pauseMs;  // before typing
    const char* selected;
  };
  const Step steps[] = {
      {"b", 2000, "Banana"},
      {"b", 0, "blueberry"},  // the same letter again steps to the next entry with it
      {"b", 0, "Banana"},     // and wraps around
      {"a", 2000, "Apple"},   // after a pause the search starts anew
      {"p", 0, "Apple"},      // "ap": the selected entry still fits
      {"r", 0, "apricot"},    // "apr"
      {"C", 2000, "Cherry"},  // without regard to case
      {"z", 2000, "Cherry"},  // no entry: the selection stays
  };
  for (const Step& s : steps) {
    screen->Advance(s.pauseMs);
    screen->TypeText(s.typed);
    EXPECT_EQ(list->Item(list->ItemIndex()), s.selected) << s.typed;
  }
}
