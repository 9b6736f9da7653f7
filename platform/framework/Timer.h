#pragma once
// The timer component, on the window core's timers: OnTimer runs every Interval
// milliseconds while Enabled. Enabling, or changing the interval, starts a full interval.

#include <cstdint>

#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"
#include "platform/winapi/Windows.h"

class TTimer : public TComponent {
  CORVATEL_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* owner);  // owner may be nullptr
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT value);

  TNotifyEvent OnTimer;

 protected:
  virtual void Timer();

 private:
  static LRESULT TimerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void UpdateTimer();

  HWND window_ = 0;
  bool enabled_ = true;
  UINT interval_ = 1000;
};
