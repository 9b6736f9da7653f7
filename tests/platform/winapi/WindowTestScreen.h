#pragma once
// A bare screen for the core's own tests: fixed size, a clock moved by hand, and a wait that
// jumps to the timer a loop waits for.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/winapi/ScreenDevice.h"

class ManualScreen : public ScreenDevice {
 public:
  SIZE ScreenSize() const override { return SIZE{800, 600}; }
  uint64_t NowMs() override { return now; }
  void Wait(std::optional<uint64_t> deadline) override {
    if (!deadline) throw std::runtime_error("loop would wait forever");
    now = std::max(now, *deadline);
  }
  uint64_t now = 1000;
};

class WindowCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowCore();
    InstallScreen(&screen);
  }
  void TearDown() override {
    ResetWindowCore();
    InstallScreen(nullptr);
  }
  // Dispatches what waits, without moving the clock.
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  ManualScreen screen;
};

// A class whose procedure is given per test.
inline const char* RegisterTestClass(const char* name, WNDPROC proc, UINT style = 0,
                                     HBRUSH background = 0) {
  WNDCLASSA wc{};
  if (GetClassInfoA(0, name, &wc)) UnregisterClassA(name, 0);
  wc = WNDCLASSA{};
  wc.style = style;
  wc.lpfnWndProc = proc ? proc : DefWindowProcA;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
  return name;
}
