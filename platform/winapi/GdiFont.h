#pragma once
// Private to the GDI: faces at one pixel size and their rendered glyphs.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/winapi/WinGdi.h"

namespace gdi {

struct Glyph {
  bool present = false;  // false: the face has no glyph for the character
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap position from the pen on the baseline
  int advance = 0;
  std::vector<uint8_t> coverage;  // width × height grey levels
};

struct FontFace {
  void* ft = nullptr;  // FT_Face; null when no font file could be opened
  std::string file;    // the font file fontconfig chose, "" when none
  int em = 0, ascent = 0, descent = 0, upm = 2048;
  int averageWidthUnits = 0, strikeoutUnits = 0;
  int underlinePosition = 0, underlineThickness = 0;
  bool emboldenSynthetic = false, obliqueSynthetic = false;
  std::unordered_map<uint32_t, Glyph> glyphs;
  const Glyph* GlyphOf(uint32_t codepoint);
  int Scale(int units) const { return int((int64_t(units) * em + (units >= 0 ? upm / 2 : -upm / 2)) / upm); }
};

// The face for a logical font (fontconfig match, substitutes, fallback to DejaVu Sans).
FontFace* FaceForFont(const LOGFONTA& log);
// The face for characters the chosen one lacks.
FontFace* FallbackFace(int pixelSize);

}  // namespace gdi
