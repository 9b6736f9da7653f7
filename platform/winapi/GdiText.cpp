// Text: fonts found through fontconfig, drawn with FreeType.

#include "platform/winapi/GdiInternal.h"

using namespace gdi;

BOOL TextOutA(HDC, int, int, const char*, int) { return FALSE; }
BOOL ExtTextOutA(HDC, int, int, UINT, const RECT*, const char*, UINT, const INT*) { return FALSE; }
int DrawTextA(HDC, const char*, int, RECT*, UINT) { return 0; }
BOOL GetTextExtentPoint32A(HDC, const char*, int, SIZE* size) {
  if (size) *size = SIZE{};
  return FALSE;
}
BOOL GetTextMetricsA(HDC, TEXTMETRICA*) { return FALSE; }
