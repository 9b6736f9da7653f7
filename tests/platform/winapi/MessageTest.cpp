// The queue, timers on the screen's clock, and painting into frame buffers.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WinUser.h"
#include "platform/winapi/WindowCore.h"
#include "tests/platform/winapi/WindowTestScreen.h"

namespace {

// Checks message retrieval, timers and painting by driving the window core with a clock that the
// tests control. A test sets something up, adds milliseconds to screen.now and pumps, and the
// Recording window procedure notes what arrived in gSeen and gPainted. These lists are global
// because a window procedure is a plain function, so SetUp clears them for each test. The painting
// tests also read pixels straight from a top-level window's frame buffer.
std::vector<UINT> gSeen;
std::vector<HWND> gPainted;

// Notes only the messages the tests compare, so others such as key messages do not disturb the
// expected lists. Passing WM_PAINT on to DefWindowProcA matters: it validates the window, which
// would otherwise go on asking to be painted.
LRESULT Recording(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER || message == WM_USER || message == WM_CHAR) gSeen.push_back(message);
  if (message == WM_PAINT) {
    gSeen.push_back(message);
    gPainted.push_back(hwnd);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MessageTest : public WindowCoreTest {
 protected:
  void SetUp() override {
    WindowCoreTest::SetUp();
    gSeen.clear();
    gPainted.clear();
    // A class background given as a system colour is the colour's index plus one, because zero
    // means no brush.
    RegisterTestClass("Recording", Recording, 0, static_cast<HBRUSH>(COLOR_WINDOW + 1));
    window = CreateWindowExA(0, "Recording", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0,
                             nullptr);
    // Delivers what creating the window caused, including its first paint. The lists are then
    // cleared again, so a test sees only its own messages.
    Pump();
    gSeen.clear();
    gPainted.clear();
  }
  // Pumps first, then counts the timer messages and empties the whole list, so each call reports
  // only the ticks since the last pump or clearing. Other recorded messages are lost too.
  int Ticks() {
    Pump();
    int n = static_cast<int>(std::count(gSeen.begin(), gSeen.end(), WM_TIMER));
    gSeen.clear();
    return n;
  }
  HWND window = 0;
};

TEST_F(MessageTest, RetrievalOrderIsPostedThenQuitThenPaintThenTimer) {
  // The four kinds of message are raised in the reverse of the expected order, and all are waiting
  // before the first is taken. The result can then come only from the priorities.
  SetTimer(window, 1, 50, nullptr);
  screen.now += 50;
  InvalidateRect(window, nullptr, TRUE);
  PostQuitMessage(3);
  PostMessageA(window, WM_USER, 0, 0);
  std::vector<UINT> order;
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    // Dispatching is needed for the loop to end: the paint stays pending until the window
    // procedure has validated the window.
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_PAINT, WM_TIMER}));
  PostQuitMessage(4);
  // GetMessage returns zero for WM_QUIT, with the exit code in wParam. The loop above used
  // PeekMessage, which hands over WM_QUIT like any other message.
  ASSERT_FALSE(GetMessageA(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 4u);
}

TEST_F(MessageTest, TimerTicksNeverPileUpAndKillingDiscardsThePendingOne) {
  SetTimer(window, 7, 100, nullptr);
  EXPECT_EQ(Ticks(), 0);
  screen.now += 99;
  EXPECT_EQ(Ticks(), 0);
  screen.now += 1;
  EXPECT_EQ(Ticks(), 1);
  screen.now += 1000;  // ten intervals pass with nobody looking: still one tick
  EXPECT_EQ(Ticks(), 1);
  // In time since the timer was set, the late tick was taken at 1100, so the next is due at 1200:
  // nothing at 1199, one at 1200.
  screen.now += 99;
  EXPECT_EQ(Ticks(), 0) << "the next tick is a full interval after the last one taken";
  screen.now += 1;
  MSG m;
  // PM_NOREMOVE leaves the tick pending, so KillTimer has one to discard.
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_TRUE(KillTimer(window, 7));
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE)) << "killing discards the pending tick";
  EXPECT_FALSE(KillTimer(window, 7));
}

TEST_F(MessageTest, SettingATimerAgainStartsAFullIntervalAndTheMinimumIsTen) {
  SetTimer(window, 1, 100, nullptr);
  screen.now += 90;
  // Set again at 90, the timer is due at 190 and not at 100. There is no tick at 110, and one
  // comes at 190.
  SetTimer(window, 1, 100, nullptr);
  screen.now += 20;
  EXPECT_EQ(Ticks(), 0);
  screen.now += 80;
  EXPECT_EQ(Ticks(), 1);
  // Removes the first timer, so that NextTimerDue below can only report the second one.
  KillTimer(window, 1);
  SetTimer(window, 2, 1, nullptr);
  // An interval of 1 is raised to USER_TIMER_MINIMUM.
  EXPECT_EQ(NextTimerDue(), screen.now + USER_TIMER_MINIMUM);
  // A waiting loop makes the clock jump to the next timer.
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 2u);
}

TEST_F(MessageTest, TicksWaitForTheQueueAndDeadWindowsLoseTheirTimers) {
  SetTimer(window, 1, 10, nullptr);
  screen.now += 10;
  // Posted after the timer fell due, yet delivered before its tick.
  PostMessageA(window, WM_USER, 0, 0);
  Pump();
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_USER, WM_TIMER}));
  DestroyWindow(window);
  screen.now += 100;
  // An empty result means that no timer is left: destroying the window removed its own.
  EXPECT_EQ(NextTimerDue(), std::nullopt);
}

int gProcTicks = 0;
void CountTick(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++gProcTicks;
}

TEST_F(MessageTest, TimerProceduresAndThreadTimers) {
  gProcTicks = 0;
  // Without a window the id passed in is not used; the returned one identifies the timer and is
  // what KillTimer needs.
  UINT_PTR id = SetTimer(0, 0, 20, &CountTick);
  ASSERT_NE(id, 0u);
  screen.now += 20;
  Pump();
  EXPECT_EQ(gProcTicks, 1);
  EXPECT_TRUE(KillTimer(0, id));
}

TEST_F(MessageTest, TranslateMessageAddsTheCharacterOfEnterBeforeLaterMessages) {
  SetFocus(window);
  // The key message is queued before WM_USER. Its character is only made while pumping, but must
  // still go ahead of the WM_USER already waiting.
  DeliverKeyInput(VK_RETURN, true);
  PostMessageA(window, WM_USER, 0, 0);
  Pump();
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_CHAR, WM_USER}));
}

TEST_F(MessageTest, PaintingGoesParentFirstAndBeginPaintClipsToTheInvalidArea) {
  HWND child = CreateWindowExA(0, "Recording", "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, window,
                               0, 0, nullptr);
  Pump();
  gPainted.clear();
  // Reaches from 0 to 20 and so overlaps the child, which starts at 10. The rectangle used further
  // down, from 60 to 70, lies clear of it.
  RECT r{0, 0, 20, 20};
  InvalidateRect(window, &r, TRUE);
  Pump();
  EXPECT_EQ(gPainted, (std::vector<HWND>{window, child}))
      << "what the parent repaints over the child, the child paints again";
  gPainted.clear();
  RECT away{60, 60, 70, 70};
  InvalidateRect(window, &away, TRUE);
  Pump();
  EXPECT_EQ(gPainted, (std::vector<HWND>{window}));

  // Two separate areas: rcPaint must be the smallest rectangle around both, {5, 5, 25, 35}.
  RECT a{5, 5, 10, 10}, b{20, 30, 25, 35};
  InvalidateRect(window, &a, FALSE);
  InvalidateRect(window, &b, FALSE);
  PAINTSTRUCT ps;
  BeginPaint(window, &ps);
  EXPECT_EQ(ps.rcPaint.left, 5);
  EXPECT_EQ(ps.rcPaint.top, 5);
  EXPECT_EQ(ps.rcPaint.right, 25);
  EXPECT_EQ(ps.rcPaint.bottom, 35);
  EndPaint(window, &ps);
  // EndPaint must leave nothing to update, although the area was never drawn on.
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

TEST_F(MessageTest, ChildrenPaintIntoTheTopLevelFrameBufferClippedToThemselves) {
  RegisterTestClass("Red", nullptr, 0, CreateSolidBrush(RGB(255, 0, 0)));
  HWND child = CreateWindowExA(0, "Red", "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, window, 0, 0,
                               nullptr);
  // A child of the child, sticking out of it: only its inner part shows.
  RegisterTestClass("Blue", nullptr, 0, CreateSolidBrush(RGB(0, 0, 255)));
  // Starts at (10 + 20, 10 + 10) = (30, 20) in the frame. The child ends at (40, 30), so only 10 ×
  // 10 of these 50 × 50 pixels may show.
  CreateWindowExA(0, "Blue", "", WS_CHILD | WS_VISIBLE, 20, 10, 50, 50, child, 0, 0, nullptr);
  UpdateWindow(window);
  int w = 0, h = 0, stride = 0;
  const uint32_t* px = GetWindowFrameBuffer(window, &w, &h, &stride);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 100);
  // The stride is in bytes, hence the division by 4. The lambda reads the live buffer, so the
  // later checks see what was drawn through GetDC.
  auto at = [&](int x, int y) { return px[y * (stride / 4) + x] & 0xFFFFFF; };
  EXPECT_EQ(at(0, 0), 0xFFFFFFu) << "COLOR_WINDOW background";
  EXPECT_EQ(at(10, 10), 0xFF0000u);
  EXPECT_EQ(at(29, 29), 0xFF0000u);
  EXPECT_EQ(at(30, 20), 0x0000FFu);
  EXPECT_EQ(at(39, 29), 0x0000FFu);
  EXPECT_EQ(at(40, 29), 0xFFFFFFu) << "the grandchild is clipped to its parent";
  EXPECT_EQ(at(35, 30), 0xFFFFFFu);

  // GetDC draws into the same buffer, clipped to the window.
  HDC dc = GetDC(child);
  // In the child's own coordinates and far larger than it on all sides, so only clipping can keep
  // the green inside.
  RECT all{-50, -50, 500, 500};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &all, green);
  ReleaseDC(child, dc);
  DeleteObject(green);
  EXPECT_EQ(at(10, 10), 0x00FF00u);
  EXPECT_EQ(at(9, 9), 0xFFFFFFu);
  EXPECT_EQ(at(40, 30), 0xFFFFFFu);
}

int gFailingPaints = 0;
// Throws before DefWindowProcA is reached, so this procedure never validates its window.
LRESULT FailingPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++gFailingPaints;
    throw std::runtime_error("paint failed");
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(MessageTest, APaintThatFailsIsNotRetriedForever) {
  RegisterTestClass("FailingPaint", FailingPaint);
  gFailingPaints = 0;
  CreateWindowExA(0, "FailingPaint", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window, 0, 0, nullptr);
  EXPECT_THROW(Pump(), std::runtime_error);
  // The second pump must return normally: the failed paint counts as done, and the counter stays
  // at 1.
  Pump();
  EXPECT_EQ(gFailingPaints, 1);
  EXPECT_FALSE(HasPendingMessages());
}

TEST_F(MessageTest, AWindowCostsItsFrameBufferAndAFewHundredBytes) {
  int w = 0, h = 0, stride = 0;
  ASSERT_NE(GetWindowFrameBuffer(window, &w, &h, &stride), nullptr);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(stride, 400);
  // An upper bound on the size of the type: adding members to Window can make this fail.
  EXPECT_LE(sizeof(wincore::Window), 320u);
  HWND child = CreateWindowExA(0, "Recording", "", WS_CHILD, 0, 0, 50, 50, window, 0, 0, nullptr);
  EXPECT_EQ(GetWindowFrameBuffer(child, nullptr, nullptr, nullptr), nullptr)
      << "children draw into their top-level window's buffer";
}

TEST_F(MessageTest, TheCoreDrawsTheCaptionInTheActiveColour) {
  HWND w = CreateWindowExA(0, "Recording", "Title", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200,
                           100, 0, 0, 0, nullptr);
  Pump();
  int fw = 0, fh = 0, stride = 0;
  const uint32_t* px = GetWindowFrameBuffer(w, &fw, &fh, &stride);
  ASSERT_NE(px, nullptr);
  COLORREF c = GetSysColor(COLOR_ACTIVECAPTION);
  uint32_t expected = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  // The pixel at (190, 10) lies in the caption near its right end, well past the short title, so
  // it shows plain background. The line above turns the COLORREF, with red lowest, into the
  // buffer's 0xRRGGBB.
  EXPECT_EQ(px[10 * (stride / 4) + 190] & 0xFFFFFF, expected);
  ShowWindow(window, SW_SHOW);  // activates the other window
  Pump();
  c = GetSysColor(COLOR_INACTIVECAPTION);
  expected = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  EXPECT_EQ(px[10 * (stride / 4) + 190] & 0xFFFFFF, expected);
}

}  // namespace
