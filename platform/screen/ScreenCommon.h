#pragma once
// What both screens share: the taskbar window they put up and the decoding of typed text.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/winapi/WinTypes.h"

// A shown, never-activated top-level window of class "Shell_TrayWnd" over `bounds` (screen
// coordinates), for FindWindowA and the work area.
HWND CreateTaskbarWindow(const RECT& bounds);

// The code points of UTF-8 text; a byte that starts no complete sequence gives U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);
