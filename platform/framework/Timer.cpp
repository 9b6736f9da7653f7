/*
 * Gives each timer a hidden window of its own and finds the object again from the window handle in
 * the Timers() map. WM_TIMER reaches TimerWndProc, which looks up the handle and calls Timer(),
 * which runs OnTimer. UpdateTimer alone starts the timing, from the constructor and after a change
 * of the enabled state or the interval.
 */
#include "platform/framework/Timer.h"

#include <unordered_map>

#include "platform/framework/Forms.h"

CORVATEL_COMPONENT_CLASS_IMPL(TTimer, TComponent)

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr const char* kTimerClass = "TTimerWindow";

std::unordered_map<HWND, TTimer*>& Timers() {
  static std::unordered_map<HWND, TTimer*> map;
  return map;
}

}  // namespace

LRESULT TTimer::TimerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    auto it = Timers().find(hwnd);
    if (it != Timers().end()) {
      TTimer* timer = it->second;
      try {
        timer->Timer();
      } catch (...) {
        // The error is reported and the timer keeps running.
        if (Application) Application->HandleCurrentException(timer);
      }
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  WNDCLASSA existing;
  // The first timer registers the window class; later ones find it.
  if (!GetClassInfoA(0, kTimerClass, &existing)) {
    WNDCLASSA wc;
    wc.lpfnWndProc = &TTimer::TimerWndProc;
    wc.lpszClassName = kTimerClass;
    RegisterClassA(&wc);
  }
  window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kTimerClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
  Timers()[window_] = this;
  UpdateTimer();
}

TTimer::~TTimer() {
  BeginDestroy();
  if (window_) {
    KillTimer(window_, kTimerId);
    // Removed before the window goes, so a WM_TIMER still on its way finds no entry and is
    // dropped.
    Timers().erase(window_);
    if (IsWindow(window_)) DestroyWindow(window_);
  }
}

void TTimer::UpdateTimer() {
  if (!window_ || !IsWindow(window_)) return;
  KillTimer(window_, kTimerId);
  // An interval of 0 leaves the timer stopped even while enabled.
  if (enabled_ && interval_ > 0) SetTimer(window_, kTimerId, interval_, nullptr);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(UINT value) {
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}
