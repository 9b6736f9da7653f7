/*
 * Gives the core its fixed-width integers, handle types, small geometry structures and the helpers
 * that pack and unpack words and colours. The handle types are aliases of one integer type, so the
 * compiler accepts one kind where another is expected and cannot overload on them. MAKELPARAM and
 * the GET_ helpers are a pair: coordinates packed by the first come back with their sign through
 * the second.
 */
#pragma once
// Basic types of the Windows-shaped core, with the Windows sizes and values.

#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;  // red in the low byte, then green, then blue

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque numbers, never reused within a process; 0 is none.
using HANDLE = uintptr_t;
using HWND = uintptr_t;
using HDC = uintptr_t;
using HGDIOBJ = uintptr_t;
using HBITMAP = uintptr_t;
using HPALETTE = uintptr_t;
using HPEN = uintptr_t;
using HBRUSH = uintptr_t;
using HFONT = uintptr_t;
using HRGN = uintptr_t;
using HICON = uintptr_t;
using HCURSOR = uintptr_t;
using HMENU = uintptr_t;
using HMODULE = uintptr_t;
using HINSTANCE = uintptr_t;
using FARPROC = void*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
// Fails the build if a field or its width changes the layout.
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8);

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 only; on 64-bit builds anything above them is dropped.
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
// Masking `lo` keeps a negative value from spilling into the high word: MAKELPARAM(-1, 2) is
// 0x0002FFFF, and GET_X_LPARAM gives back -1. Values outside 16 bits lose their upper bits.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                   ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
// Signed mouse coordinates from lParam.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
// The int16_t cast restores the sign: a high word of 0xFFFE is -2, not 65534.
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }

// RGB(1, 2, 3) is 0x00030201; the top byte stays 0.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
