/*
 * Checks how the theme functions are bound from a simulated uxtheme.dll, and which owners
 * TVisualStyles accepts. The fixture registers a built-in module with a chosen set of names,
 * LoadThemeLibrary binds what it finds there, and ThemeFunction(i) is compared with entry i of
 * kThemeFunctionNames. The module table and the bound pointers outlive a single test, so TearDown
 * has to clear both before the next one starts.
 */
#include <set>
#include <string>

#include "components/VisualStylesApi.h"
#include "components/VisualStylesControls.h"
#include "tests/components/ComponentsTest.h"

namespace {

BOOL Themed() { return TRUE; }

class VisualStylesTest : public ComponentsTest {
 protected:
  // The library is freed while its module is still registered, and the base fixture goes last.
  void TearDown() override {
    FreeThemeLibrary();
    UnregisterBuiltinModule("uxtheme.dll");
    ComponentsTest::TearDown();
  }
  // A theme library that holds the given names.
  static void ThemeLibraryWith(const std::set<std::string>& names) {
    RegisterBuiltinModule("uxtheme.dll", false);
    // One function stands behind every name, because the tests compare the slots with null and
    // nothing else.
    for (const std::string& name : names) RegisterBuiltinFunction("uxtheme.dll", name.c_str(), reinterpret_cast<FARPROC>(&Themed));
  }
};

TEST_F(VisualStylesTest, MissingLibraryLeavesEverythingNone) {
  // SetErrorMode returns the previous mode, so the second call both restores the old mode and
  // reveals what LoadThemeLibrary left behind.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  LoadThemeLibrary();
  EXPECT_EQ(SetErrorMode(mode), SEM_FAILCRITICALERRORS) << "the error mode is put back";
  EXPECT_FALSE(ThemeLibraryLoaded());
  EXPECT_EQ(ThemeLibrary(), 0u);
  for (size_t i = 0; i < kThemeFunctionNames.size(); ++i) EXPECT_EQ(ThemeFunction(i), nullptr) << i;
  FreeThemeLibrary();
  EXPECT_TRUE(screen->Beeps().empty());
}

TEST_F(VisualStylesTest, PartialAndCompleteLibrariesAreBoundAndReleased) {
  const std::set<std::string> some{"OpenThemeData", "IsThemeActive", "EnableTheming"};
  const std::set<std::string> all(kThemeFunctionNames.begin(), kThemeFunctionNames.end());
  ASSERT_EQ(all.size(), 46u);
  for (const auto* names : {&some, &all}) {
    // Drops the three names of the first round, so that the second starts from an empty module.
    UnregisterBuiltinModule("uxtheme.dll");
    ThemeLibraryWith(*names);
    LoadThemeLibrary();
    EXPECT_TRUE(ThemeLibraryLoaded());
    EXPECT_EQ(BuiltinModuleRefCount("uxtheme.dll"), 1);
    for (size_t i = 0; i < kThemeFunctionNames.size(); ++i)
      EXPECT_EQ(ThemeFunction(i) != nullptr, names->count(kThemeFunctionNames[i]) == 1) << kThemeFunctionNames[i];
    FreeThemeLibrary();
    EXPECT_FALSE(ThemeLibraryLoaded());
    EXPECT_EQ(BuiltinModuleRefCount("uxtheme.dll"), 0);
    FreeThemeLibrary();
    EXPECT_EQ(BuiltinModuleRefCount("uxtheme.dll"), 0) << "released once";
  }
}

TEST_F(VisualStylesTest, OneComponentPerFormAndOnlyOnAForm) {
  VisualStylesControlsInitialization();
  TForm* form = NewForm(bsDialog, 0, 0, 200, 200);
  auto* first = new TVisualStyles(form);
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_TRUE(screen->Beeps().empty());
  EXPECT_THROW(new TVisualStyles(form), EAbort);
  EXPECT_EQ(form->ComponentCount(), 1) << "the refused one left the list";
  EXPECT_EQ(form->Components(0), first);
  TComponent owner(nullptr);
  EXPECT_THROW(new TVisualStyles(&owner), EAbort);
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_THROW(new TVisualStyles(nullptr), EAbort);
  // One entry of type 0 for each of the three refusals; the accepted component added none.
  EXPECT_EQ(screen->Beeps(), (std::vector<UINT>{0, 0, 0}));
  // In a description the refusal ends the reading.
  TForm* twice = NewForm(bsDialog, 0, 0, 200, 200);
  EXPECT_THROW(Read(twice, "TForm F {\n  TVisualStyles A { }\n  TVisualStyles B { }\n}"), EAbort);
}

}  // namespace
