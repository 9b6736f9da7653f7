/*
 * Puts up the stand-alone taskbar window and turns UTF-8 bytes into code points, going on after
 * malformed input.
 */
#include "platform/screen/ScreenCommon.h"

#include "platform/winapi/WinUser.h"

HWND CreateTaskbarWindow(const RECT& bounds) {
  WNDCLASSA wc{};
  // Registered only when the class is not there yet, so a second call reuses it.
  if (!GetClassInfoA(0, "Shell_TrayWnd", &wc)) {
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Shell_TrayWnd";
    RegisterClassA(&wc);
  }
  HWND taskbar = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                 "Shell_TrayWnd", "", WS_POPUP, bounds.left, bounds.top,
                                 bounds.right - bounds.left, bounds.bottom - bounds.top, 0, 0, 0,
                                 nullptr);
  ShowWindow(taskbar, SW_SHOWNA);
  return taskbar;
}

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The mask drops the length bits of the lead byte: for extra = 2 it is 0x0F, so E2 82 AC gives
    // 0x20AC.
    uint32_t cp = extra <= 0 ? b : (b & (0x3Fu >> extra));
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so a valid character right after a broken sequence is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}
