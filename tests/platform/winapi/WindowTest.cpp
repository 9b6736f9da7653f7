// Windows, procedures, styles, frames, hit tests and geometry of the window core.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/winapi/WinUser.h"
#include "tests/platform/winapi/WindowTestScreen.h"

namespace {

// Filled by LoggingProc and shared by the tests; SetUp empties it, and a test empties it again
// between the phases it compares.
std::vector<std::string> gLog;

// Records selected messages in order and passes every message on, since creation depends on the
// default answer to WM_NCCREATE. The window's text is read only for the two destruction messages,
// where parent and child have to be told apart; it must still be readable during WM_NCDESTROY.
LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  char name[64] = "";
  if (message == WM_DESTROY || message == WM_NCDESTROY) GetWindowTextA(hwnd, name, sizeof name);
  switch (message) {
    case WM_NCCREATE: gLog.push_back("nccreate"); break;
    case WM_CREATE: gLog.push_back("create"); break;
    case WM_SIZE: gLog.push_back("size"); break;
    case WM_MOVE: gLog.push_back("move"); break;
    case WM_DESTROY: gLog.push_back(std::string("destroy ") + name); break;
    case WM_NCDESTROY: gLog.push_back(std::string("ncdestroy ") + name); break;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT RefuseCreate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // An answer of -1 to WM_CREATE refuses the window, and CreateWindowExA then returns 0.
  if (message == WM_CREATE) return -1;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class WindowTest : public WindowCoreTest {
 protected:
  void SetUp() override {
    // The base class resets the core and installs the 800 × 600 screen first, so the class is
    // registered in a fresh core.
    WindowCoreTest::SetUp();
    gLog.clear();
    RegisterTestClass("TestWindow", nullptr);
  }
  // With the default parent of 0 this makes a top-level window. The window stays hidden unless the
  // style has WS_VISIBLE, which several tests rely on.
  static HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = 0, DWORD ex = 0,
                   const char* cls = "TestWindow", const char* text = "") {
    return CreateWindowExA(ex, cls, text, style, x, y, w, h, parent, 0, 0, nullptr);
  }
};

TEST_F(WindowTest, HandlesAreNeverReusedAndDeadOnesAreNotWindows) {
  EXPECT_FALSE(IsWindow(0));
  HWND a = Make(WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(IsWindow(a));
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(DestroyWindow(a));
  HWND b = Make(WS_POPUP, 0, 0, 10, 10);
  EXPECT_NE(a, b);
  EXPECT_EQ(SendMessageA(a, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(a, WM_USER, 0, 0));
  EXPECT_EQ(Make(WS_POPUP, 0, 0, 1, 1, 0, 0, "NoSuchClass"), 0u);
  EXPECT_EQ(Make(WS_CHILD, 0, 0, 1, 1, 0), 0u) << "a child needs a parent";
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  RegisterTestClass("Logging", LoggingProc);
  HWND parent = Make(WS_POPUP, 0, 0, 100, 100, 0, 0, "Logging", "parent");
  Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, 0, "Logging", "child");
  // Each window gets four messages of its own. The parent's come first because it is complete
  // before the child is made, and the child's creation adds none to the parent's.
  EXPECT_EQ(gLog, (std::vector<std::string>{"nccreate", "create", "size", "move", "nccreate",
                                            "create", "size", "move"}));
  gLog.clear();
  DestroyWindow(parent);
  // WM_DESTROY goes from the parent down, while WM_NCDESTROY reaches the child first, so the
  // parent outlives its child.
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy parent", "destroy child", "ncdestroy child",
                                            "ncdestroy parent"}));
  RegisterTestClass("Refusing", RefuseCreate);
  EXPECT_EQ(Make(WS_POPUP, 0, 0, 1, 1, 0, 0, "Refusing"), 0u);
}

// Procedure replacement: each new procedure sees the message first and chains to the old.
std::vector<std::string> gChain;
// Hook calls through this pointer, so it has to hold the replaced procedure before the next
// message reaches the window.
WNDPROC gPrevious = nullptr;

LRESULT Base(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    gChain.push_back("base");
    return 7;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT Hook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) gChain.push_back("hook");
  LRESULT r = CallWindowProcA(gPrevious, hwnd, message, wParam, lParam);
  // The factor of ten shows that the old procedure's result comes back through the hook: Base
  // answers 7 and the sender sees 70. Other results pass unchanged.
  return message == WM_USER ? r * 10 : r;
}

TEST_F(WindowTest, ProcedureReplacementChainsAndRestores) {
  RegisterTestClass("Based", Base);
  HWND w = Make(WS_POPUP, 0, 0, 10, 10, 0, 0, "Based");
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(w, GWL_WNDPROC)), &Base);
  gPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Hook)));
  EXPECT_EQ(gPrevious, &Base) << "SetWindowLongA returns the procedure it replaced";
  gChain.clear();
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 70);
  EXPECT_EQ(gChain, (std::vector<std::string>{"hook", "base"}));
  SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gPrevious));
  gChain.clear();
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 7);
  EXPECT_EQ(gChain, (std::vector<std::string>{"base"}));
}

TEST_F(WindowTest, StyleLongsReturnTheOldValueAndSignExtend) {
  DWORD style = WS_POPUP | WS_CAPTION;
  HWND w = Make(style, 0, 0, 50, 50);
  // The cast drops the sign extension: the style 0x80C00000 comes back as a negative LONG_PTR,
  // which would not equal the unsigned DWORD.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), style);
  EXPECT_LT(GetWindowLongA(w, GWL_STYLE), 0) << "WS_POPUP is the sign bit, as a 32-bit LONG";
  LONG_PTR oldEx = SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_LAYERED);
  EXPECT_EQ(oldEx, 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)), WS_EX_LAYERED);
  EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(w, GWL_STYLE, WS_POPUP)), style);
  EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 0);
  SetWindowLongA(w, GWL_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 1234);
}

struct HitCase {
  const char* frame;
  DWORD style;
  int x, y;  // window coordinates of a 200 × 150 window at (100, 100)
  LRESULT expected;
};
// The frame and the point name the case in the test's name, which then stays the same from
// run to run.
void PrintTo(const HitCase& c, std::ostream* out) { *out << c.frame << " " << c.x << "," << c.y; }

// WindowTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HitTest : public WindowTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTest, DefaultAnswer) {
  const HitCase& c = GetParam();
  HWND w = Make(c.style, 100, 100, 200, 150);
  // WM_NCHITTEST takes screen coordinates, so the window's origin of (100, 100) is added. The case
  // with x = -1 becomes 99 and stays positive in the packed value.
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(100 + c.x, 100 + c.y)), c.expected)
      << c.frame << " at " << c.x << "," << c.y;
}

constexpr DWORD kSizable = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;
constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so WS_DLGFRAME alone gives the frame without a
// caption.
constexpr DWORD kDialogNoCaption = WS_POPUP | WS_DLGFRAME | DS_MODALFRAME;

// Most points lie close to an edge between two answers. With a sizing frame of 4, the bottom strip
// is y = 146 to 149 and the left strip x = 0 to 3, so (2, 147) is in both and is a corner. The
// dialog's client area starts at y = 3 + 19 = 22. The last column of a window 200 wide is 199, so
// 200 is outside.
INSTANTIATE_TEST_SUITE_P(
    Frames, HitTest,
    ::testing::Values(
        // Sizing frame 4, caption 19: client from y = 23.
        HitCase{"sizable", kSizable, 50, 10, HTCAPTION},
        HitCase{"sizable", kSizable, 50, 23, HTCLIENT},
        HitCase{"sizable", kSizable, 1, 75, HTLEFT},
        HitCase{"sizable", kSizable, 199, 75, HTRIGHT},
        HitCase{"sizable", kSizable, 100, 1, HTTOP},
        HitCase{"sizable", kSizable, 100, 148, HTBOTTOM},
        HitCase{"sizable", kSizable, 1, 1, HTTOPLEFT},
        HitCase{"sizable", kSizable, 198, 2, HTTOPRIGHT},
        HitCase{"sizable", kSizable, 2, 147, HTBOTTOMLEFT},
        HitCase{"sizable", kSizable, 198, 149, HTBOTTOMRIGHT},
        HitCase{"sizable", kSizable, -1, 50, HTNOWHERE},
        // Dialog frame 3, caption 19: no sizing codes, the frame is a plain border.
        HitCase{"dialog", kDialog, 50, 10, HTCAPTION},
        HitCase{"dialog", kDialog, 50, 22, HTCLIENT},
        HitCase{"dialog", kDialog, 1, 75, HTBORDER},
        HitCase{"dialog", kDialog, 1, 1, HTBORDER},
        HitCase{"dialog without caption", kDialogNoCaption, 50, 10, HTCLIENT},
        HitCase{"dialog without caption", kDialogNoCaption, 2, 10, HTBORDER},
        HitCase{"close button", kDialog | WS_SYSMENU, 186, 12, HTCLOSE},
        HitCase{"close button", kDialog | WS_SYSMENU, 150, 12, HTCAPTION},
        // Borderless: the whole window is client area.
        HitCase{"borderless", WS_POPUP, 0, 0, HTCLIENT},
        HitCase{"borderless", WS_POPUP, 199, 149, HTCLIENT},
        HitCase{"borderless", WS_POPUP, 200, 149, HTNOWHERE}));

// The frame in use is worked out when the bounds change, not when the style does. Code that
// changes the style has to follow it with a SetWindowPos before the client area and the hit test
// agree with it.
TEST_F(WindowTest, FrameFollowsStyleAtTheNextBoundsChangeOnly) {
  int caption = GetSystemMetrics(SM_CYCAPTION);
  int frame = GetSystemMetrics(SM_CXDLGFRAME);
  HWND w = Make(kDialog | WS_SYSMENU, 10, 10, 300, 200);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 300 - 2 * frame);
  // With a caption of 19 and a frame of 3 this is 200 - 19 - 6 = 175, the height that the later
  // steps keep coming back to.
  EXPECT_EQ(c.bottom, 200 - caption - 2 * frame);

  // Take the caption off, keeping the dialog frame: nothing moves yet.
  DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
  // Clearing WS_CAPTION also clears WS_DLGFRAME, which is one of its two bits, so the dialog frame
  // has to be put back by hand.
  SetWindowLongA(w, GWL_STYLE, (style & ~WS_CAPTION) | DS_MODALFRAME | WS_DLGFRAME);
  GetClientRect(w, &c);
  EXPECT_EQ(c.bottom, 200 - caption - 2 * frame);
  // The screen point (60, 20) is (50, 10) in the window, which lies in the caption row. The same
  // point is asked for again after the resize, when the client area starts just below the frame.
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(60, 20)), HTCAPTION);

  // Shorter by the caption: the client area keeps its size and the caption is gone.
  SetWindowPos(w, 0, 0, 0, 300, 200 - caption, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(w, &c);
  // The window is now 181 high and loses only the frame: 181 - 6 = 175, as before.
  EXPECT_EQ(c.bottom, 200 - caption - 2 * frame);
  EXPECT_EQ(c.right, 300 - 2 * frame);
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(60, 20)), HTCLIENT);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.bottom - r.top, 200 - caption);

  // Caption back by style, then taller: the frame takes it again.
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_CAPTION);
  SetWindowPos(w, 0, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(w, &c);
  EXPECT_EQ(c.bottom, 200 - caption - 2 * frame);
}

TEST_F(WindowTest, CoordinatesOfChildrenAndWindowFromPoint) {
  HWND top = Make(WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 50, 300, 200);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 100, 80, top);
  HWND inner = Make(WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, child);
  POINT p{0, 0};
  ClientToScreen(inner, &p);
  // The one-pixel border puts the parent's client origin at (101, 51). Adding the two child
  // offsets gives (126, 86).
  EXPECT_EQ(p.x, 100 + 1 + 20 + 5);
  EXPECT_EQ(p.y, 50 + 1 + 30 + 5);
  // The child's client origin is (121, 81), so the point (126, 86) comes back as (5, 5), the inner
  // window's place in the child.
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 121);
  EXPECT_EQ(r.bottom, 161);
  // The inner window covers x from 126 to 135 and y from 86 to 95. The next point is in the child
  // but outside the inner window, and the one after is in the parent only.
  EXPECT_EQ(WindowFromPoint(POINT{127, 87}), inner);
  EXPECT_EQ(WindowFromPoint(POINT{160, 120}), child);
  EXPECT_EQ(WindowFromPoint(POINT{350, 200}), top);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), 0u);
  // The inner window is itself still enabled, but the search does not go below a disabled child,
  // so the hit falls to the top window.
  EnableWindow(child, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{127, 87}), top) << "a disabled child is passed over";
  // Enabled again first, so that the next check shows the effect of hiding alone.
  EnableWindow(child, TRUE);
  ShowWindow(child, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{127, 87}), top);
  EXPECT_FALSE(IsWindowVisible(inner)) << "visible only when every parent is";
}

TEST_F(WindowTest, FindWindowLooksAtTopLevelClassesWithoutCase) {
  RegisterTestClass("Shell_TrayWnd", nullptr);
  HWND tray = Make(WS_POPUP, 0, 570, 800, 30, 0, 0, "Shell_TrayWnd", "tray");
  HWND top = Make(WS_POPUP, 0, 0, 10, 10);
  // A decoy of the same class: once the tray window is destroyed, a search that went into children
  // would find this one.
  Make(WS_CHILD, 0, 0, 5, 5, top, 0, "Shell_TrayWnd");
  EXPECT_EQ(FindWindowA("shell_traywnd", nullptr), tray);
  EXPECT_EQ(FindWindowA("SHELL_TRAYWND", "tray"), tray);
  // When a title is given, it has to match as well as the class.
  EXPECT_EQ(FindWindowA("Shell_TrayWnd", "other"), 0u);
  EXPECT_EQ(FindWindowA("CabinetWClass", nullptr), 0u);
  DestroyWindow(tray);
  EXPECT_EQ(FindWindowA("Shell_TrayWnd", nullptr), 0u) << "children are never found";
}

TEST_F(WindowTest, LayeredAttributesNeedTheStyleAndAreForgottenWithIt) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
  BYTE alpha = 0;
  // Without WS_EX_LAYERED the call fails and the window goes on being shown as usual.
  EXPECT_FALSE(SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
  EXPECT_TRUE(GetWindowPresentation(w).shown);
  SetWindowLongA(w, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_FALSE(GetLayeredWindowAttributes(w, nullptr, &alpha, nullptr)) << "not set yet";
  EXPECT_FALSE(GetWindowPresentation(w).shown) << "a layered window shows nothing until set";
  // An alpha of 1 is almost invisible, yet the window counts as shown: what matters is that
  // attributes are set.
  EXPECT_TRUE(SetLayeredWindowAttributes(w, 0, 1, LWA_ALPHA));
  DWORD flags = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 1);
  EXPECT_EQ(flags, LWA_ALPHA);
  EXPECT_TRUE(GetWindowPresentation(w).shown);
  EXPECT_EQ(GetWindowPresentation(w).alpha, 1);
  // Taking the style off discards the attributes, so a caller that puts it back has to set them
  // again, or the window shows nothing.
  SetWindowLongA(w, GWL_EXSTYLE, 0);
  SetWindowLongA(w, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_FALSE(GetLayeredWindowAttributes(w, nullptr, &alpha, nullptr));
}

TEST_F(WindowTest, ShowMaximizeRestoreAndActivation) {
  HWND a = Make(WS_POPUP, 10, 10, 100, 100);
  HWND b = Make(WS_POPUP, 20, 20, 100, 100);
  // ShowWindow returns whether the window was visible before, not whether it worked, so the first
  // show gives FALSE.
  EXPECT_FALSE(ShowWindow(a, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  ShowWindow(b, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), a);
  SetWindowPos(b, 0, 25, 25, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), a);
  // This also moves the window back to (20, 20), the place that the restore below is expected to
  // return to.
  SetWindowPos(b, 0, 20, 20, 100, 100, SWP_NOZORDER);
  EXPECT_EQ(GetActiveWindow(), b) << "without SWP_NOACTIVATE the window is activated";
  // Makes the other window active first, so that the activation by SW_MAXIMIZE can be seen.
  SetActiveWindow(a);
  ShowWindow(b, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_EQ(GetActiveWindow(), b);
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  ShowWindow(b, SW_RESTORE);
  GetWindowRect(b, &r);
  // The bounds from before the maximizing come back, not the full-screen ones.
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_TRUE(ShowWindow(b, SW_HIDE));
  EXPECT_EQ(GetActiveWindow(), a) << "hiding the active window activates the next one";
  DestroyWindow(a);
  // The other window is still hidden, so no visible window is left to take over activation or
  // focus.
  EXPECT_EQ(GetActiveWindow(), 0u);
  EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(WindowTest, ScreenMetricsComeFromTheScreen) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), 0);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(10, 36, 106));
  // An unknown index gives 0, which is also the value of black, so the result alone does not tell
  // the two apart.
  EXPECT_EQ(GetSysColor(99), 0u);
}

}  // namespace
