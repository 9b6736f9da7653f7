// The table of built-in modules, the error mode and the beep.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winapi/ScreenDevice.h"
#include "platform/winapi/WinUser.h"

namespace {

using SetLayeredFn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

// Names are looked up in one table that all tests share, so each test ends with a reset, which
// brings back what it removed. The reset leaves registrations in place, so a test that registers a
// module has to unregister it itself.
class ModulesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetBuiltinModules(); }
};

TEST_F(ModulesTest, User32IsLoadedAndHoldsTheLayeredWindowFunctions) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  ASSERT_NE(user32, 0u);
  EXPECT_EQ(GetModuleHandleA("USER32.DLL"), user32) << "names without regard to case";
  EXPECT_EQ(GetModuleHandleA("user32"), user32) << "the .dll extension is implied";
  // The module is loaded although its count is 0: being loaded and being referenced are separate
  // states, and the lookups above add nothing to the count.
  EXPECT_EQ(BuiltinModuleRefCount("user32.dll"), 0) << "GetModuleHandleA takes no reference";
  auto set = reinterpret_cast<SetLayeredFn>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
  // The table hands out the address of the real function, so a caller through the pointer and a
  // direct caller run the same code.
  EXPECT_EQ(set, &SetLayeredWindowAttributes);
  EXPECT_NE(GetProcAddress(user32, "GetLayeredWindowAttributes"), nullptr);
  EXPECT_EQ(GetProcAddress(user32, "setlayeredwindowattributes"), nullptr) << "exact names";
  EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetProcAddress(0, "SetLayeredWindowAttributes"), nullptr);
}

TEST_F(ModulesTest, LoadLibraryCountsReferencesAndKnowsOnlyTheTable) {
  RegisterBuiltinModule("extra.dll", false);
  EXPECT_EQ(GetModuleHandleA("extra.dll"), 0u) << "not loaded until asked for";
  HMODULE extra = LoadLibraryA("Extra.DLL");
  ASSERT_NE(extra, 0u);
  EXPECT_EQ(GetModuleHandleA("extra.dll"), extra);
  EXPECT_EQ(LoadLibraryA("extra.dll"), extra);
  // The count is 2 from the two LoadLibraryA calls; the GetModuleHandleA between them adds
  // nothing. Two FreeLibrary calls bring it to 0 and unload the module, so the third has nothing
  // to give back.
  EXPECT_EQ(BuiltinModuleRefCount("extra.dll"), 2);
  EXPECT_TRUE(FreeLibrary(extra));
  EXPECT_TRUE(FreeLibrary(extra));
  EXPECT_EQ(GetModuleHandleA("extra.dll"), 0u);
  EXPECT_FALSE(FreeLibrary(extra)) << "no reference left";
  EXPECT_EQ(LoadLibraryA("libc.so.6"), 0u) << "nothing is loaded from disk";
  EXPECT_EQ(LoadLibraryA("/tmp/evil.dll"), 0u);
  EXPECT_EQ(LoadLibraryA("uxtheme.dll"), 0u) << "the desktop has no visual-styles library";
  EXPECT_NE(GetModuleHandleA("hhctrl.ocx"), 0u);
  EXPECT_TRUE(UnregisterBuiltinModule("extra.dll"));
}

TEST_F(ModulesTest, TestsCanRemoveAFunctionOrAModuleUntilAReset) {
  ASSERT_TRUE(RemoveBuiltinFunction("user32.dll", "SetLayeredWindowAttributes"));
  HMODULE user32 = GetModuleHandleA("user32.dll");
  EXPECT_EQ(GetProcAddress(user32, "SetLayeredWindowAttributes"), nullptr);
  EXPECT_NE(GetProcAddress(user32, "GetLayeredWindowAttributes"), nullptr);
  ASSERT_TRUE(RemoveBuiltinModule("hhctrl.ocx"));
  // A removed module cannot be loaded at all, while one marked as not loaded is only absent until
  // LoadLibraryA asks for it.
  EXPECT_EQ(LoadLibraryA("hhctrl.ocx"), 0u);
  // A module of the start table that only LoadLibraryA brings in, and takes out again.
  ASSERT_TRUE(MarkBuiltinModuleNotLoaded("user32.dll"));
  EXPECT_EQ(GetModuleHandleA("user32.dll"), 0u);
  // The handle is the same value as before the unloading, so it belongs to the table entry and not
  // to one load.
  EXPECT_EQ(LoadLibraryA("user32.dll"), user32);
  EXPECT_TRUE(FreeLibrary(user32));
  EXPECT_EQ(GetModuleHandleA("user32.dll"), 0u);
  // By now user32 is unloaded and lacks a function, and hhctrl.ocx is gone; one reset has to undo
  // all three.
  ResetBuiltinModules();
  EXPECT_EQ(GetModuleHandleA("user32.dll"), user32);
  EXPECT_NE(LoadLibraryA("hhctrl.ocx"), 0u);
  EXPECT_NE(GetProcAddress(user32, "SetLayeredWindowAttributes"), nullptr);
}

// Only its address is compared; the tests do not call it.
BOOL Stand(HWND, LPARAM) { return TRUE; }

TEST_F(ModulesTest, RegistrationsSurviveAResetUntilUnregistered) {
  RegisterBuiltinModule("extra.dll", true);
  RegisterBuiltinFunction("extra.dll", "Stand", reinterpret_cast<FARPROC>(&Stand));
  // Removal hides the entry until the next reset, while unregistering drops it for good.
  RemoveBuiltinFunction("extra.dll", "Stand");
  ResetBuiltinModules();
  HMODULE extra = GetModuleHandleA("extra.dll");
  EXPECT_EQ(GetProcAddress(extra, "Stand"), reinterpret_cast<FARPROC>(&Stand));
  EXPECT_TRUE(UnregisterBuiltinFunction("extra.dll", "Stand"));
  EXPECT_EQ(GetProcAddress(extra, "Stand"), nullptr);
  EXPECT_TRUE(UnregisterBuiltinModule("extra.dll"));
  ResetBuiltinModules();
  EXPECT_EQ(GetModuleHandleA("extra.dll"), 0u);
  EXPECT_FALSE(UnregisterBuiltinModule("extra.dll"));
}

// Records what reaches the screen.
class HelpScreen : public ScreenDevice {
 public:
  SIZE ScreenSize() const override { return SIZE{800, 600}; }
  uint64_t NowMs() override { return 0; }
  void Wait(std::optional<uint64_t>) override {}
  // The file name is copied into the record, so it can be checked after the caller's string is
  // gone.
  void HtmlHelp(UINT command, const std::string& file, DWORD_PTR data) override {
    calls.push_back({command, file, data});
  }
  struct Call {
    UINT command;
    std::string file;
    DWORD_PTR data;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
};

TEST_F(ModulesTest, HtmlHelpIsInHhctrlAndGoesToTheScreen) {
  using HtmlHelpFn = HWND (*)(HWND, const char*, UINT, DWORD_PTR);
  auto help = reinterpret_cast<HtmlHelpFn>(GetProcAddress(GetModuleHandleA("hhctrl.ocx"), "HtmlHelpA"));
  // This has to be an ASSERT: a failed lookup gives a null pointer, which is called below.
  ASSERT_EQ(help, &HtmlHelpA);
  HelpScreen screen;
  InstallScreen(&screen);
  EXPECT_EQ(help(0, "/opt/x/Aide.chm", HH_HELP_CONTEXT, 7), 0u);
  // A null file name reaches the screen as an empty string, as the second expected call shows.
  HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
  // The screen is a local object, so it is taken out before it goes out of scope.
  InstallScreen(nullptr);
  EXPECT_EQ(screen.calls, (std::vector<HelpScreen::Call>{{HH_HELP_CONTEXT, "/opt/x/Aide.chm", 7},
                                                          {HH_CLOSE_ALL, "", 0}}));
}

TEST_F(ModulesTest, ErrorModeAndBeep) {
  UINT first = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  // Each call returns the mode it replaces, so this one both checks the first call and puts the
  // old mode back.
  EXPECT_EQ(SetErrorMode(first), SEM_NOOPENFILEERRORBOX);
  int before = BeepCount();
  EXPECT_TRUE(MessageBeep(0));
  EXPECT_EQ(BeepCount(), before + 1);
  EXPECT_EQ(LastBeepType(), 0u);
}

}  // namespace
