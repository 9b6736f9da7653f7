/*
 * Checks how TFadeWorks makes a window layered and moves its opacity. The fixture swaps user32's
 * SetLayeredWindowAttributes for a recorder that notes each alpha in gApplied and then calls the
 * real function, so a test can compare both the sequence of calls and the opacity the window ends
 * up with. Fades run on a timer: a test moves the screen's clock with Advance until an end handler
 * sets its flag. gApplied is shared by the tests, so it has to be cleared before a sequence is
 * measured.
 */
#include "components/FadeWorks.h"

#include <string>
#include <vector>

#include "tests/components/ComponentsTest.h"

namespace {

// Every opacity the component applies, on its way to the window core.
std::vector<int> gApplied;
// Keeps the signature of the function it stands in for, because its address is registered under
// that name. The alpha is noted before the call, so a failing call is recorded too.
BOOL RecordingSetLayered(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  gApplied.push_back(alpha);
  return SetLayeredWindowAttributes(hwnd, key, alpha, flags);
}

class FadeWorksTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    FadeWorksInitialization();
    gApplied.clear();
    // Must be in place before a test creates its TFadeWorks, since construction already depends on
    // whether this function can be found.
    RegisterBuiltinFunction("user32.dll", "SetLayeredWindowAttributes", reinterpret_cast<FARPROC>(&RecordingSetLayered));
    form = NewForm(bsNone, 10, 10, 200, 100);
  }
  void TearDown() override {
    RegisterBuiltinFunction("user32.dll", "SetLayeredWindowAttributes",
                            reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
    ComponentsTest::TearDown();
  }
  // Ticks of the step timer (the core's shortest interval) until the fade has ended.
  int TicksUntil(const bool& ended, int limit = 1000) {
    int ticks = 0;
    // The flag is held by reference and set by an event handler while Advance runs. A fade that
    // never ends stops at the limit, and the caller's tick count then fails instead of the test
    // hanging.
    while (!ended && ticks < limit) {
      screen->Advance(USER_TIMER_MINIMUM);
      ++ticks;
    }
    return ticks;
  }
  static bool Layered(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }
  // Gives -1 when the query fails, as it does for a window that has had no opacity set; that keeps
  // "none yet" apart from an applied 0.
  static int WindowAlpha(HWND hwnd) {
    BYTE alpha = 0;
    DWORD flags = 0;
    return GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) ? alpha : -1;
  }

  TForm* form = nullptr;
};

TEST_F(FadeWorksTest, ConstructionMakesTheOwnersWindowLayeredWithoutShowingIt) {
  auto* fade = new TFadeWorks(form);
  EXPECT_EQ(fade->WindowHandle(), form->Handle());
  EXPECT_TRUE(Layered(form->Handle()));
  EXPECT_EQ(WindowAlpha(form->Handle()), -1) << "no opacity applied yet";
  EXPECT_TRUE(gApplied.empty());
  EXPECT_EQ(fade->Steps(), 20);
  EXPECT_EQ(fade->BlendValue(), 255) << "the stored value stands in";
  fade->SetSteps(0);
  EXPECT_EQ(fade->Steps(), 1);
  // 0 and the current window change nothing.
  fade->SetWindowHandle(0);
  fade->SetWindowHandle(form->Handle());
  EXPECT_EQ(fade->WindowHandle(), form->Handle());
  EXPECT_TRUE(gApplied.empty());
}

TEST_F(FadeWorksTest, BlendValueCallsOnlyForAChangeOnceAnOpacityIsApplied) {
  auto* fade = new TFadeWorks(form);
  // The window has never shown: even the stored 255 must reach it.
  fade->SetBlendValue(255);
  EXPECT_EQ(gApplied, std::vector<int>{255});
  EXPECT_EQ(WindowAlpha(form->Handle()), 255);
  // Now that 255 has been applied, the same value is filtered out; so is the second 1 below, which
  // leaves two calls for four settings.
  fade->SetBlendValue(255);
  fade->SetBlendValue(1);
  fade->SetBlendValue(1);
  EXPECT_EQ(gApplied, (std::vector<int>{255, 1}));
  EXPECT_EQ(fade->BlendValue(), 1);
  // Another window becomes layered and fully opaque at once.
  TForm* other = NewForm(bsNone, 0, 0, 50, 50);
  fade->SetWindowHandle(other->Handle());
  EXPECT_TRUE(Layered(other->Handle()));
  EXPECT_EQ(WindowAlpha(other->Handle()), 255);
}

TEST_F(FadeWorksTest, FadeInStepsToItsTargetOnTheTimerAndFiresItsEnd) {
  auto* fade = new TFadeWorks(form);
  fade->SetBlendValue(1);
  fade->SetSteps(75);
  bool ended = false;
  int fadeEnds = 0;
  fade->OnFadeInEnd = [&](TObject* sender) {
    EXPECT_EQ(sender, fade);
    ended = true;
  };
  fade->OnFadeEnd = [&](TObject*) { ++fadeEnds; };
  gApplied.clear();
  // The target is counted in hundredths: 255 × 100 / 75 steps gives 340 a tick. FadeIn applies 0
  // itself before any tick, so 75 ticks leave 76 entries.
  fade->FadeIn(255);
  EXPECT_EQ(gApplied, std::vector<int>{0}) << "the fade starts from 0";
  EXPECT_EQ(TicksUntil(ended), 75);
  ASSERT_EQ(gApplied.size(), 76u);
  // The hundredths are cut off, not rounded: tick 1 applies 340 / 100 = 3 and tick 74 applies
  // 25160 / 100 = 251.
  for (int k = 1; k <= 74; ++k) EXPECT_EQ(gApplied[static_cast<size_t>(k)], 340 * k / 100) << k;
  EXPECT_EQ(gApplied.back(), 255);
  // With both handlers assigned only OnFadeInEnd fires; OnFadeEnd is called when the other is
  // empty.
  EXPECT_EQ(fadeEnds, 0) << "OnFadeInEnd comes first";
  EXPECT_EQ(fade->BlendValue(), 255);
  screen->Advance(100);
  EXPECT_EQ(gApplied.size(), 76u) << "the timer stopped";
}

TEST_F(FadeWorksTest, ShortZeroRestartedAndSlowFadesAllEnd) {
  auto* fade = new TFadeWorks(form);
  bool ended = false;
  fade->OnFadeEnd = [&](TObject*) { ended = true; };
  struct Case {
    uint16_t steps;
    BYTE target;
    int ticks;
    std::vector<int> applied;  // the first few and the last
  } cases[] = {
      {0, 255, 1, {0, 255}},  // one step of 25500 hundredths
      {20, 0, 1, {0, 0}},
      // More steps than hundredths: one hundredth a tick still gets there.
      {60000, 1, 100, {0, 1}},
  };
  for (const Case& c : cases) {
    fade->SetSteps(c.steps);
    // Both are reset before FadeIn, because FadeIn records its starting 0 before it returns.
    ended = false;
    gApplied.clear();
    fade->FadeIn(c.target);
    EXPECT_EQ(TicksUntil(ended), c.ticks) << c.steps;
    // Only the ends are compared. For 60000 steps to 1 the step would be 100 / 60000 = 0
    // hundredths, so it is raised to 1 and the fade takes 100 ticks.
    std::vector<int> ends{gApplied.front(), gApplied.back()};
    EXPECT_EQ(ends, c.applied) << c.steps;
  }
  // A fade that runs starts over from 0 with the new target.
  fade->SetSteps(10);
  ended = false;
  fade->FadeIn(200);
  // Three ticks of 2000 hundredths bring the running fade to 60, well short of its end, when the
  // next FadeIn interrupts it.
  screen->Advance(3 * USER_TIMER_MINIMUM);
  gApplied.clear();
  fade->FadeIn(100);
  EXPECT_EQ(gApplied, std::vector<int>{0});
  EXPECT_EQ(TicksUntil(ended), 10);
  EXPECT_EQ(gApplied.back(), 100);
}

TEST_F(FadeWorksTest, MissingLayeredFunctionsChangeNothing) {
  // Has to come before the component is created, as the window is made layered in the constructor.
  ASSERT_TRUE(RemoveBuiltinFunction("user32.dll", "SetLayeredWindowAttributes"));
  auto* fade = new TFadeWorks(form);
  EXPECT_FALSE(Layered(form->Handle())) << "a window that could never be given an opacity would never show";
  fade->SetBlendValue(1);
  EXPECT_EQ(fade->BlendValue(), 255);
  std::vector<std::string> events;
  fade->FadeIn(255);  // nothing assigned: nothing fires
  fade->OnFadeEnd = [&](TObject*) { events.push_back("end"); };
  fade->FadeIn(255);
  fade->OnFadeInEnd = [&](TObject*) { events.push_back("in"); };
  fade->FadeIn(255);
  // One entry for each of the last two calls: "end" while only OnFadeEnd was assigned, then "in"
  // alone once OnFadeInEnd took precedence.
  EXPECT_EQ(events, (std::vector<std::string>{"end", "in"})) << "at once, before FadeIn returns";
  EXPECT_TRUE(gApplied.empty());
  form->Show();
  screen->ProcessMessages();
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), form->Handle());

  // Without the query, the value read is the one stored.
  ResetBuiltinModules();
  ASSERT_TRUE(RemoveBuiltinFunction("user32.dll", "GetLayeredWindowAttributes"));
  auto* blind = new TFadeWorks(NewForm(bsNone, 0, 0, 50, 50));
  blind->SetBlendValue(77);
  EXPECT_EQ(blind->BlendValue(), 77);
}

TEST_F(FadeWorksTest, User32LoadedByTheComponentIsReleasedWithIt) {
  // With user32 not loaded, the component has to load it itself and so holds the one reference
  // that its destruction gives back.
  ASSERT_TRUE(MarkBuiltinModuleNotLoaded("user32.dll"));
  auto* fade = new TFadeWorks(form);
  EXPECT_EQ(BuiltinModuleRefCount("user32.dll"), 1);
  fade->SetBlendValue(9);
  EXPECT_EQ(WindowAlpha(form->Handle()), 9);
  delete fade;
  EXPECT_EQ(BuiltinModuleRefCount("user32.dll"), 0);
}

TEST_F(FadeWorksTest, DescriptionLeavesTheWindowAllButTransparent) {
  Read(form, R"(TForm F {
  TFadeWorks FadeWorks1 {
    BlendValue = 1
    Steps = 75
    WindowHandle = 0
  }
})");
  auto* fade = dynamic_cast<TFadeWorks*>(form->FindComponent("FadeWorks1"));
  ASSERT_NE(fade, nullptr);
  // The 0 in the description does not detach the component; it keeps its owner's window.
  EXPECT_EQ(fade->WindowHandle(), form->Handle());
  EXPECT_EQ(fade->Steps(), 75);
  EXPECT_EQ(WindowAlpha(form->Handle()), 1);
}

}  // namespace
