// The table of built-in modules, the error mode and the beep.

#include <gtest/gtest.h>

#include "platform/winapi/WinUser.h"

namespace {

using SetLayeredFn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

class ModulesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetBuiltinModules(); }
};

TEST_F(ModulesTest, User32IsLoadedAndHoldsTheLayeredWindowFunctions) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  ASSERT_NE(user32, 0u);
  EXPECT_EQ(GetModuleHandleA("USER32.DLL"), user32) << "names without regard to case";
  EXPECT_EQ(GetModuleHandleA("user32"), user32) << "the .dll extension is implied";
  EXPECT_EQ(BuiltinModuleRefCount("user32.dll"), 0) << "GetModuleHandleA takes no reference";
  auto set = reinterpret_cast<SetLayeredFn>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
  EXPECT_EQ(set, &SetLayeredWindowAttributes);
  EXPECT_NE(GetProcAddress(user32, "GetLayeredWindowAttributes"), nullptr);
  EXPECT_EQ(GetProcAddress(user32, "setlayeredwindowattributes"), nullptr) << "exact names";
  EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetProcAddress(0, "SetLayeredWindowAttributes"), nullptr);
}

TEST_F(ModulesTest, LoadLibraryCountsReferencesAndKnowsOnlyTheTable) {
  EXPECT_EQ(GetModuleHandleA("uxtheme.dll"), 0u) << "not loaded until asked for";
  HMODULE ux = LoadLibraryA("UxTheme.dll");
  ASSERT_NE(ux, 0u);
  EXPECT_EQ(GetModuleHandleA("uxtheme.dll"), ux);
  EXPECT_EQ(LoadLibraryA("uxtheme.dll"), ux);
  EXPECT_EQ(BuiltinModuleRefCount("uxtheme.dll"), 2);
  EXPECT_TRUE(FreeLibrary(ux));
  EXPECT_TRUE(FreeLibrary(ux));
  EXPECT_EQ(GetModuleHandleA("uxtheme.dll"), 0u);
  EXPECT_FALSE(FreeLibrary(ux)) << "no reference left";
  EXPECT_EQ(LoadLibraryA("libc.so.6"), 0u) << "nothing is loaded from disk";
  EXPECT_EQ(LoadLibraryA("/tmp/evil.dll"), 0u);
  EXPECT_NE(GetModuleHandleA("hhctrl.ocx"), 0u);
}

TEST_F(ModulesTest, TestsCanRemoveAFunctionOrAModule) {
  ASSERT_TRUE(RemoveBuiltinFunction("user32.dll", "SetLayeredWindowAttributes"));
  HMODULE user32 = GetModuleHandleA("user32.dll");
  EXPECT_EQ(GetProcAddress(user32, "SetLayeredWindowAttributes"), nullptr);
  EXPECT_NE(GetProcAddress(user32, "GetLayeredWindowAttributes"), nullptr);
  ASSERT_TRUE(RemoveBuiltinModule("uxtheme.dll"));
  EXPECT_EQ(LoadLibraryA("uxtheme.dll"), 0u);
  ResetBuiltinModules();
  EXPECT_NE(LoadLibraryA("uxtheme.dll"), 0u);
  EXPECT_NE(GetProcAddress(user32, "SetLayeredWindowAttributes"), nullptr);
}

BOOL Stand(HWND, LPARAM) { return TRUE; }

TEST_F(ModulesTest, RegisteredFunctionsSurviveAReset) {
  RegisterBuiltinFunction("hhctrl.ocx", "HtmlHelpA", reinterpret_cast<FARPROC>(&Stand));
  RemoveBuiltinFunction("hhctrl.ocx", "HtmlHelpA");
  ResetBuiltinModules();
  EXPECT_EQ(GetProcAddress(GetModuleHandleA("hhctrl.ocx"), "HtmlHelpA"),
            reinterpret_cast<FARPROC>(&Stand));
}

TEST_F(ModulesTest, ErrorModeAndBeep) {
  UINT first = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  EXPECT_EQ(SetErrorMode(first), SEM_NOOPENFILEERRORBOX);
  int before = BeepCount();
  EXPECT_TRUE(MessageBeep(0));
  EXPECT_EQ(BeepCount(), before + 1);
  EXPECT_EQ(LastBeepType(), 0u);
}

}  // namespace
