// The headless screen: taskbar, virtual clock, scripted input through the core's routing,
// modal loops with the idle hook, and pixel read-back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/screen/HeadlessScreen.h"
#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WinUser.h"

namespace {

// One message as a window procedure received it. For key and timer messages x and y are merely the
// two halves of lParam, not a position.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  int x, y;
};
// Filled by Recorder for every window using it, in order of arrival. It outlives a single test, so
// SetUp empties it.
std::vector<Seen> gSeen;

// Chooses what gets logged. Plain mouse moves are left out so that hovering does not disturb the
// expected counts; Recorder adds the moves made with the left button down.
bool Interesting(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEMOVE) ||
         (m >= WM_NCLBUTTONDOWN && m <= WM_NCRBUTTONDBLCLK) || m == WM_KEYDOWN ||
         m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_TIMER || m == WM_MOUSEWHEEL;
}

LRESULT Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Interesting(message))
    gSeen.push_back(Seen{hwnd, message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (message == WM_MOUSEMOVE && (wParam & MK_LBUTTON))
    gSeen.push_back(Seen{hwnd, message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  // Logging never consumes a message: default handling still runs, and caption drags depend on it.
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Gives each test its own screen, a visible form and a child inside it. The screen is a member, so
// it exists before SetUp creates the windows.
class HeadlessScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    WNDCLASSA wc{};
    // Registers the class only when the lookup fails, so a registration that is still there is
    // reused.
    if (!GetClassInfoA(0, "Recorder", &wc)) {
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = Recorder;
      wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = "Recorder";
      RegisterClassA(&wc);
    }
    // A captioned form at (100, 100) with one child window in its client area.
    form = CreateWindowExA(0, "Recorder", "Form", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100,
                           300, 200, 0, 0, 0, nullptr);
    child = CreateWindowExA(0, "Recorder", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, form, 0, 0,
                            nullptr);
    // Delivers whatever creating the windows has queued; the log is then cleared so that a test
    // sees only its own input.
    screen.ProcessMessages();
    gSeen.clear();
  }
  HeadlessScreen screen;
  HWND form = 0, child = 0;
};

TEST_F(HeadlessScreenTest, TaskbarAlongTheBottomIsFoundAndShapesTheWorkArea) {
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  ASSERT_EQ(tray, screen.Taskbar());
  RECT r;
  GetWindowRect(tray, &r);
  EXPECT_EQ(r.left, 0);
  // The bar is 30 pixels high on a 1024 by 768 screen, so the work area ends at 738.
  EXPECT_EQ(r.top, 768 - 30);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.bottom, 738);
  EXPECT_EQ(GetActiveWindow(), form) << "the taskbar never takes the activation";
  // Hiding the bar gives its strip back to the work area, and showing it again must not take the
  // activation from the form.
  ShowWindow(tray, SW_HIDE);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.bottom, 768);
  ShowWindow(tray, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(tray));
  EXPECT_EQ(GetActiveWindow(), form);
}

TEST_F(HeadlessScreenTest, ClicksReachTheChildOrTheFormsOwnAreaInClientCoordinates) {
  // Clicks are given in screen coordinates, so client points are converted first.
  POINT onChild = HeadlessScreen::ClientPoint(child, 5, 6);
  POINT onForm = HeadlessScreen::ClientPoint(form, 200, 150);
  screen.Click(onChild.x, onChild.y);
  screen.Click(onForm.x, onForm.y, MouseButton::Right);
  RECT fr;
  GetWindowRect(form, &fr);
  screen.Click(fr.left + 50, fr.top + 8);  // the caption
  // Two client clicks log a press and a release each, and the caption click only its press, which
  // makes five.
  ASSERT_EQ(gSeen.size(), 5u) << "the caption drag takes the button's release";
  EXPECT_EQ(gSeen[0].hwnd, child);
  EXPECT_EQ(gSeen[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(gSeen[0].x, 5);
  EXPECT_EQ(gSeen[0].y, 6);
  EXPECT_EQ(gSeen[0].wParam, MK_LBUTTON);
  EXPECT_EQ(gSeen[1].message, WM_LBUTTONUP);
  EXPECT_EQ(gSeen[2].hwnd, form);
  EXPECT_EQ(gSeen[2].message, WM_RBUTTONDOWN);
  EXPECT_EQ(gSeen[2].x, 200);
  EXPECT_EQ(gSeen[2].y, 150);
  EXPECT_EQ(gSeen[4].message, WM_NCLBUTTONDOWN);
  EXPECT_EQ(gSeen[4].wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(gSeen[4].x, fr.left + 50) << "non-client messages carry screen coordinates";
}

TEST_F(HeadlessScreenTest, CaptureGetsMovesOutsideWithSignedCoordinatesAndKeyStateFollows) {
  POINT p = HeadlessScreen::ClientPoint(child, 5, 5);
  screen.MouseDown(p.x, p.y);
  // The high bit 0x8000 is set while the button is down.
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  SetCapture(child);
  screen.MouseMove(p.x - 40, p.y - 30);  // left of and above the child
  ASSERT_FALSE(gSeen.empty());
  EXPECT_EQ(gSeen.back().hwnd, child);
  EXPECT_EQ(gSeen.back().message, WM_MOUSEMOVE);
  // The press was at (5, 5) in the child; moving by (-40, -30) gives (-35, -25). Both halves of
  // lParam have to be read as signed.
  EXPECT_EQ(gSeen.back().x, -35);
  EXPECT_EQ(gSeen.back().y, -25);
  screen.MouseUp(p.x - 40, p.y - 30);
  EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  ReleaseCapture();
}

TEST_F(HeadlessScreenTest, DraggingTheCaptionMovesTheWindow) {
  RECT before;
  GetWindowRect(form, &before);
  screen.MouseDown(before.left + 50, before.top + 8);
  screen.MouseMove(before.left + 90, before.top + 28);
  screen.MouseUp(before.left + 90, before.top + 28);
  RECT after;
  GetWindowRect(form, &after);
  // The pointer goes from (50, 8) to (90, 28) within the window, so the window shifts by (40, 20).
  EXPECT_EQ(after.left, before.left + 40);
  EXPECT_EQ(after.top, before.top + 20);
  // Releasing the button must also end the capture held for the drag.
  EXPECT_EQ(GetCapture(), 0u);
}

// A borderless window whose own hit test answers a 5-pixel band along its edges, as a form
// that may be resized from its edges does.
LRESULT EdgeBand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the hit test is answered here; the resizing itself is left to the default procedure,
  // which acts on the returned code.
  if (message != WM_NCHITTEST) return DefWindowProcA(hwnd, message, wParam, lParam);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // A hit test carries screen coordinates, while the band is measured from the client edges.
  ScreenToClient(hwnd, &p);
  RECT c;
  GetClientRect(hwnd, &c);
  bool left = p.x < 5, right = p.x > c.right - 5, top = p.y < 5, bottom = p.y > c.bottom - 5;
  // Corners come before sides, because a point in a corner also passes the single-edge tests
  // below.
  if (top && left) return HTTOPLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

TEST_F(HeadlessScreenTest, BorderCodesFromTheWindowsOwnHitTestResizeABorderlessWindow) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(0, "EdgeBand", &wc)) {
    wc.lpfnWndProc = EdgeBand;
    wc.lpszClassName = "EdgeBand";
    RegisterClassA(&wc);
  }
  // One press and drag, with the window rectangle expected afterwards.
  struct Case {
    int x, y;    // press point, window coordinates of a 200 × 100 window at (400, 300)
    int dx, dy;  // the drag
    RECT after;
  };
  // A dragged edge moves by the drag while the opposite one stays: pressing at (1, 1) and moving
  // by (-20, -10) takes left and top from 400 and 300 to 380 and 290, with right and bottom still
  // 600 and 400.
  const Case cases[] = {
      {198, 50, 30, 10, RECT{400, 300, 630, 400}},   // right edge: wider only
      {50, 98, 10, 25, RECT{400, 300, 600, 425}},    // bottom edge: taller only
      {1, 1, -20, -10, RECT{380, 290, 600, 400}},    // top-left corner: both, from that corner
      {198, 98, -40, -30, RECT{400, 300, 560, 370}}, // bottom-right corner
      {100, 50, 30, 30, RECT{400, 300, 600, 400}},   // client area: no resize
  };
  for (const Case& c : cases) {
    // A new window for each case makes every drag start from the same rectangle.
    HWND w = CreateWindowExA(0, "EdgeBand", "", WS_POPUP | WS_VISIBLE, 400, 300, 200, 100, 0, 0,
                             0, nullptr);
    screen.MouseDown(400 + c.x, 300 + c.y);
    screen.MouseMove(400 + c.x + c.dx, 300 + c.y + c.dy);
    screen.MouseUp(400 + c.x + c.dx, 300 + c.y + c.dy);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, c.after.left) << "press at " << c.x << "," << c.y;
    EXPECT_EQ(r.top, c.after.top) << "press at " << c.x << "," << c.y;
    EXPECT_EQ(r.right, c.after.right) << "press at " << c.x << "," << c.y;
    EXPECT_EQ(r.bottom, c.after.bottom) << "press at " << c.x << "," << c.y;
    EXPECT_EQ(GetCapture(), 0u);
    DestroyWindow(w);
  }
}

TEST_F(HeadlessScreenTest, KeysGoToTheFocusWithTheShiftState) {
  SetFocus(child);
  screen.KeyDown(VK_SHIFT);
  screen.KeyPress('A');
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  screen.KeyUp(VK_SHIFT);
  // While Alt is held, keys arrive as WM_SYSKEYDOWN, and so does Alt itself.
  screen.KeyDown(VK_MENU);
  screen.KeyPress('X');
  screen.KeyUp(VK_MENU);
  // Typed text arrives as WM_CHAR without any key-down message. The letter takes two bytes in
  // UTF-8 but must come through as the single character 0xE9.
  screen.TypeText("é");
  std::vector<UINT> messages;
  for (const Seen& s : gSeen) {
    EXPECT_EQ(s.hwnd, child);
    messages.push_back(s.message);
  }
  // Shift and A, then Alt and X, then the typed character; releases are not logged.
  EXPECT_EQ(messages, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYDOWN,
                                         WM_CHAR}));
  EXPECT_EQ(gSeen.back().wParam, 0xE9u);
}

TEST_F(HeadlessScreenTest, DoubleClicksNeedTheClassStyleAndCloseClicks) {
  POINT p = HeadlessScreen::ClientPoint(child, 20, 20);
  screen.DoubleClick(p.x, p.y);
  // Moves the clock on so that the next press is too late to pair with the double click before it.
  screen.Advance(1000);
  screen.Click(p.x, p.y);
  std::vector<UINT> messages;
  for (const Seen& s : gSeen) messages.push_back(s.message);
  EXPECT_EQ(messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                         WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));

  // Without CS_DBLCLKS the client area sees two presses; the caption always sees a double.
  WNDCLASSA wc{};
  // Uses the same Recorder but leaves CS_DBLCLKS out of the style, which is the one difference
  // under test.
  if (!GetClassInfoA(0, "PlainRecorder", &wc)) {
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "PlainRecorder";
    RegisterClassA(&wc);
  }
  HWND plain = CreateWindowExA(0, "PlainRecorder", "", WS_CHILD | WS_VISIBLE, 150, 10, 50, 50,
                               form, 0, 0, nullptr);
  screen.Advance(1000);
  gSeen.clear();
  p = HeadlessScreen::ClientPoint(plain, 5, 5);
  screen.DoubleClick(p.x, p.y);
  RECT fr;
  GetWindowRect(form, &fr);
  screen.Advance(1000);
  screen.DoubleClick(fr.left + 60, fr.top + 8);
  messages.clear();
  for (const Seen& s : gSeen) messages.push_back(s.message);
  // The first caption press loses its release to the drag it starts, so a single WM_NCLBUTTONUP is
  // expected, after the double click.
  EXPECT_EQ(messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                         WM_LBUTTONUP, WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK,
                                         WM_NCLBUTTONUP}));
}

TEST_F(HeadlessScreenTest, ADisabledWindowTakesNoInput) {
  SetCapture(child);  // as a control holds it while its click handler opens a modal window
  // Only the form is disabled, yet its child must receive neither the click nor the key.
  EnableWindow(form, FALSE);
  EXPECT_EQ(GetCapture(), 0u) << "disabling releases a capture held inside the window";
  POINT p = HeadlessScreen::ClientPoint(child, 5, 5);
  screen.Click(p.x, p.y);
  screen.KeyPress('A');
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(HeadlessScreenTest, AdvanceRunsEveryTickOnTheWay) {
  SetTimer(form, 1, 1, nullptr);  // raised to the 10 ms minimum
  screen.Advance(750);
  // 750 ms at 10 ms a tick gives 75 messages: ticks are delivered one by one and not merged into
  // the last.
  EXPECT_EQ(gSeen.size(), 75u);
  EXPECT_EQ(GetTickCount(), 750u);
}

TEST_F(HeadlessScreenTest, AModalLoopRunsTheIdleHookAndJumpsToTheNextTimer) {
  SetTimer(form, 9, 5000, nullptr);
  int idleCalls = 0;
  screen.SetIdleHook([&] {
    // The first idle call adds no input, so the loop has to get past it alone. Testing for exactly
    // 2 keeps the click from being repeated on later calls.
    if (++idleCalls == 2) {
      POINT p = HeadlessScreen::ClientPoint(child, 1, 1);
      screen.Click(p.x, p.y);
    }
  });
  // The loop of a modal window: until the timer has ticked and the child was clicked.
  bool ticked = false, clicked = false;
  MSG m;
  // Both events are required, whichever comes first; GetMessageA returning 0 would also end the
  // loop.
  while (!(ticked && clicked) && GetMessageA(&m, 0, 0, 0)) {
    if (m.message == WM_TIMER) ticked = true;
    if (m.message == WM_LBUTTONUP && m.hwnd == child) clicked = true;
    DispatchMessageA(&m);
  }
  EXPECT_TRUE(ticked && clicked);
  EXPECT_EQ(GetTickCount(), 5000u) << "the clock jumped to the timer, no further";
  // With the hook and the timer both gone, nothing is left that could produce a message, which is
  // what the next check needs.
  screen.SetIdleHook(nullptr);
  KillTimer(form, 9);
  EXPECT_THROW(GetMessageA(&m, 0, 0, 0), std::runtime_error)
      << "a loop that would wait forever fails instead of hanging";
}

TEST_F(HeadlessScreenTest, PixelsReadBackComposeAndSave) {
  // Paints now, so that the class's button-face background is there to be read back.
  UpdateWindow(form);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(screen.ClientPixel(child, 3, 3), face);
  HDC dc = GetDC(child);
  SetPixel(dc, 3, 3, RGB(200, 10, 20));
  ReleaseDC(child, dc);
  EXPECT_EQ(screen.ClientPixel(child, 3, 3), RGB(200, 10, 20));
  POINT p = HeadlessScreen::ClientPoint(child, 3, 3);
  std::vector<uint32_t> shown = screen.Compose();
  // A COLORREF keeps red in its low byte and a composed pixel keeps it in the high one, so
  // RGB(200, 10, 20) reads as C8 0A 14. Rows are 1024 pixels long.
  EXPECT_EQ(shown[p.y * 1024 + p.x] & 0xFFFFFF, 0xC80A14u);

  // Half opacity blends the window over the desktop colour.
  SetWindowLongA(form, GWL_EXSTYLE, WS_EX_LAYERED);
  shown = screen.Compose();
  COLORREF desk = GetSysColor(COLOR_BACKGROUND);
  // Puts the desktop colour into the byte order of a composed pixel.
  uint32_t deskPixel = (uint32_t(GetRValue(desk)) << 16) | (uint32_t(GetGValue(desk)) << 8) | GetBValue(desk);
  EXPECT_EQ(shown[p.y * 1024 + p.x] & 0xFFFFFF, deskPixel) << "layered without attributes: hidden";
  SetLayeredWindowAttributes(form, 0, 128, LWA_ALPHA);
  shown = screen.Compose();
  int red = (shown[p.y * 1024 + p.x] >> 16) & 0xFF;
  // Opacity 128 weighs the window by 128 and the desktop by 127 out of 255; the extra 127 rounds
  // to nearest. Over a red of 0 this is 25727 / 255, or 100.
  EXPECT_EQ(red, (200 * 128 + GetRValue(desk) * 127 + 127) / 255);

  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  std::string path = std::string(CORVATEL_TEST_OUTPUT) + "/headless-form.png";
  ASSERT_TRUE(screen.SaveWindowImage(form, path));
  ASSERT_TRUE(screen.SaveScreenImage(std::string(CORVATEL_TEST_OUTPUT) + "/headless-screen.png"));
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The PNG signature and header chunk take 33 bytes, and the image has 3 bytes for each of 300 by
  // 200 pixels. The bound holds only while the pixel data is not compressed below its raw size.
  ASSERT_GT(bytes.size(), 33u + 300u * 200u * 3u);
  // Byte 0 is not a letter, so the name starts at 1. The first chunk type follows the 8-byte
  // signature and a 4-byte length, at 12.
  EXPECT_EQ(std::string(bytes.data() + 1, 3), "PNG");
  EXPECT_EQ(std::string(bytes.data() + 12, 4), "IHDR");
}

}  // namespace
