// The message queue, sending and dispatching, and window timers on the screen's clock.

#include <algorithm>

#include "platform/winapi/WindowCore.h"

namespace wincore {

// Removes the queued messages addressed to exactly this handle; those for its child windows stay.
void DropMessagesOf(HWND hwnd) {
  auto& q = State().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
          q.end());
}

// Removing entries shifts the ones behind them, so a Timer pointer or iterator must not be kept
// across this call.
void DropTimersOf(HWND hwnd) {
  auto& t = State().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }),
          t.end());
}

namespace {

// As a filter this value selects messages that belong to no window, while 0 selects everything.
constexpr HWND kThreadOnly = static_cast<HWND>(-1);

// Both bounds are inclusive, and 0 with 0 means no filtering.
bool InRange(UINT message, UINT lo, UINT hi) {
  if (lo == 0 && hi == 0) return true;
  return message >= lo && message <= hi;
}

bool MatchesWindow(HWND target, HWND filter) {
  if (filter == 0) return true;
  if (filter == kThreadOnly) return target == 0;
  return target == filter || IsChild(filter, target);
}

// Picks the timer that has been due longest; among equals the lower serial wins, so the one
// created first. The pointer leads into the timer list and is good only until that list changes.
Timer* DueTimer(HWND filter, uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : State().timers) {
    if (t.due > now) continue;
    if (t.hwnd && !IsWindow(t.hwnd)) continue;
    if (!MatchesWindow(t.hwnd, filter)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.serial < best->serial)) best = &t;
  }
  return best;
}

// For messages made up at retrieval. Posted ones carry the time and cursor position from when they
// were posted.
void Stamp(MSG* msg) {
  Core& c = State();
  msg->time = static_cast<DWORD>(Now());
  msg->pt = c.cursor;
}

// One retrieval step: posted messages and input, then WM_QUIT, WM_PAINT and WM_TIMER.
bool Fetch(MSG* msg, HWND filter, UINT lo, UINT hi, bool remove) {
  Core& c = State();
  for (auto it = c.queue.begin(); it != c.queue.end(); ++it) {
    // Messages for windows that no longer exist are passed over, not removed.
    if (it->hwnd && !IsWindow(it->hwnd)) continue;
    if (!MatchesWindow(it->hwnd, filter) || !InRange(it->message, lo, hi)) continue;
    *msg = *it;
    // The message is copied out first, and the loop ends right after the erase because the
    // iterator is no longer valid.
    if (remove) c.queue.erase(it);
    return true;
  }
  // WM_QUIT ignores both filters but waits until no queued message matches, so messages posted
  // before it are still seen.
  if (c.quitPending) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(c.quitCode);
    Stamp(msg);
    if (remove) c.quitPending = false;
    return true;
  }
  // `remove` has no effect on WM_PAINT: it is reported again for as long as FindPaintTarget finds
  // a window.
  if (filter != kThreadOnly && InRange(WM_PAINT, lo, hi)) {
    if (Window* w = FindPaintTarget(filter)) {
      *msg = MSG{};
      msg->hwnd = w->handle;
      msg->message = WM_PAINT;
      Stamp(msg);
      return true;
    }
  }
  if (InRange(WM_TIMER, lo, hi)) {
    // One clock reading serves both the due test and the next tick. A timer of interval 100 due at
    // 1000 but taken at 1250 is next due at 1350.
    uint64_t now = Now();
    if (Timer* t = DueTimer(filter, now)) {
      *msg = MSG{};
      msg->hwnd = t->hwnd;
      msg->message = WM_TIMER;
      msg->wParam = t->id;
      msg->lParam = reinterpret_cast<LPARAM>(t->proc);
      Stamp(msg);
      // The next tick is a full interval after this one is taken, so ticks never pile up.
      if (remove) t->due = now + t->interval;
      return true;
    }
  }
  return false;
}

}  // namespace

}  // namespace wincore

using namespace wincore;

// Calls the window procedure directly and returns its result; the queue is not involved.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return 0;
  return CallProc(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handle 0 is allowed and makes a message without a window, which DispatchMessageA drops.
  if (hwnd && !IsWindow(hwnd)) return FALSE;
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(Now());
  m.pt = State().cursor;
  State().queue.push_back(m);
  return TRUE;
}

// The thread id is ignored, as there is a single queue.
BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(0, message, wParam, lParam);
}

// Sets a flag instead of queuing a message, so a second call before retrieval just replaces the
// exit code.
void PostQuitMessage(int exitCode) {
  Core& c = State();
  c.quitPending = true;
  c.quitCode = exitCode;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  if (hwnd && hwnd != static_cast<HWND>(-1) && !IsWindow(hwnd)) return FALSE;
  if (!Fetch(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0)) return FALSE;
  // Updated even when the message is only peeked at; GetMessageTime and GetMessagePos return these
  // values.
  State().lastMessageTime = static_cast<LONG>(msg->time);
  State().lastMessagePos = static_cast<DWORD>(MAKELPARAM(msg->pt.x, msg->pt.y));
  return TRUE;
}

// Sleeps until the next timer is due between attempts. The result has three values: -1 for a bad
// argument, FALSE for WM_QUIT and TRUE otherwise, so a caller testing only for non-zero would go
// on looping after an error.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (hwnd && hwnd != static_cast<HWND>(-1) && !IsWindow(hwnd)) return -1;
  while (!PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) Screen().Wait(NextTimerDue());
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  while (!HasPendingMessages()) Screen().Wait(NextTimerDue());
  return TRUE;
}

// Makes a character message for Return, Escape, Backspace, Tab and Ctrl with a letter; other keys
// give FALSE and queue nothing. Ctrl+C gives 'C' - 'A' + 1 = 3. The modifiers are read from the
// current key state, not from the message.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  Core& c = State();
  bool ctrl = c.keys[VK_CONTROL] & 0x80, alt = c.keys[VK_MENU] & 0x80;
  uint32_t ch = 0;
  switch (msg->wParam) {
    case VK_RETURN: ch = '\r'; break;
    case VK_ESCAPE: ch = 27; break;
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = '\t'; break;
    default:
      if (ctrl && !alt && msg->wParam >= 'A' && msg->wParam <= 'Z') ch = msg->wParam - 'A' + 1;
  }
  if (!ch) return FALSE;
  MSG m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wParam = ch;
  // The character comes next, before anything queued after the key.
  c.queue.push_front(m);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    auto& timers = State().timers;
    // The callback pointer comes from the message, so it is called only if a timer with the same
    // window, id and procedure still exists.
    bool live = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
    });
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(Now()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (msg->message == WM_PAINT) {
    // Painting goes through PaintNow instead of a plain send of WM_PAINT.
    PaintNow(Find(msg->hwnd));
    return 0;
  }
  if (msg->message == WM_TIMER) {
    // A tick already taken by KillTimer's caller is not delivered.
    auto& timers = State().timers;
    bool live = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam;
    });
    if (!live) return 0;
  }
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL InSendMessage() { return FALSE; }
LONG GetMessageTime() { return State().lastMessageTime; }
DWORD GetMessagePos() { return State().lastMessagePos; }
DWORD GetCurrentThreadId() { return 1; }
// The cast keeps the low 32 bits, so the count wraps around.
DWORD GetTickCount() { return static_cast<DWORD>(Now()); }

// --- Timers ----------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !IsWindow(hwnd)) return 0;
  Core& c = State();
  // An interval of 0 or one that is too short is raised to USER_TIMER_MINIMUM.
  UINT interval = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  if (!hwnd) {
    // Without a window, the given id counts only if it is non-zero and already names such a timer,
    // which is then reset. Otherwise a new id is handed out, and the caller must use the returned
    // one.
    bool known = std::any_of(c.timers.begin(), c.timers.end(),
                             [&](const Timer& t) { return t.hwnd == 0 && t.id == id && id; });
    if (!known) id = c.nextThreadTimerId++;
  }
  // The same window and id reuse the existing timer, which keeps its serial and so its place among
  // timers due at the same moment.
  auto it = std::find_if(c.timers.begin(), c.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == c.timers.end()) {
    c.timers.push_back(Timer{});
    it = c.timers.end() - 1;
    it->serial = ++c.timerSerial;
  }
  it->hwnd = hwnd;
  it->id = id;
  it->interval = interval;
  it->proc = proc;
  it->due = Now() + interval;  // a full interval from now, also when reset
  // Id 0 is valid for a window's timer, but a return of 0 means failure, so 1 is returned instead.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = State().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

std::optional<uint64_t> NextTimerDue() {
  std::optional<uint64_t> next;
  for (const Timer& t : State().timers) {
    // Skips the same timers as DueTimer. Otherwise a past due time that never yields a message
    // would keep the waiting loops from sleeping.
    if (t.hwnd && !IsWindow(t.hwnd)) continue;
    if (!next || t.due < *next) next = t.due;
  }
  return next;
}

// Checks the same sources as Fetch does without a filter, but takes nothing. The two must agree,
// or WaitMessage could return with nothing to fetch or sleep through a message.
bool HasPendingMessages() {
  Core& c = State();
  for (const MSG& m : c.queue)
    if (!m.hwnd || IsWindow(m.hwnd)) return true;
  if (c.quitPending) return true;
  if (FindPaintTarget(0)) return true;
  return DueTimer(0, Now()) != nullptr;
}
