// Text output: TextOut, ExtTextOut, DrawText and text measurement. Text is UTF-8; a byte
// that does not start a valid sequence stands for its Windows-1252 character, so file names
// written in the old Windows encoding still show.

#include <algorithm>
#include <cstring>

#include "platform/winapi/GdiFont.h"
#include "platform/winapi/GdiInternal.h"

using namespace gdi;

namespace {

// Windows-1252 at 0x80..0x9F (0 where the code page has no character); elsewhere Latin-1.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A byte with a table entry takes it: 0x80 gives 0x20AC. A zero entry leaves the byte as it is, so
// 0x81 gives 0x81, and so does a byte outside the table, such as 0xE9. The range test also keeps
// the index within the 32 entries.
uint32_t SingleByte(uint8_t c) {
  if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80]) return kCp1252High[c - 0x80];
  return c;
}

// Turns bytes into code points without ever failing. A null text gives an empty result, and a
// negative length means the text ends at its NUL. A broken sequence uses up one byte only, so the
// bytes after it are tried again as starts of their own.
std::vector<uint32_t> Decode(const char* text, int length) {
  std::vector<uint32_t> out;
  if (!text) return out;
  if (length < 0) length = int(std::strlen(text));
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int i = 0;
  while (i < length) {
    uint8_t c = p[i];
    // Counts the continuation bytes the lead byte calls for. 0x80 to 0xC1 give -1, being
    // continuation bytes or leads that could only spell overlong forms; from 0xF5 up the result
    // would pass 0x10FFFF.
    int extra = c < 0x80 ? 0 : c < 0xC2 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF5 ? 3 : -1;
    // Plain ASCII (extra 0) leaves here too, since SingleByte returns it unchanged. The second
    // test catches a sequence cut off by the end of the text, before the loop below could read
    // past it.
    if (extra <= 0 || i + extra > length - 1) {
      out.push_back(SingleByte(c));
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. For C3 A9 this gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      uint8_t b = p[i + k];
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Well-formed bytes can still be refused: E0 80 80 decodes to 0, which is below the 0x800
    // minimum for three bytes. Surrogate values and values above 0x10FFFF are refused as well.
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      out.push_back(SingleByte(c));
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Both pointers are borrowed. FontOf fills them, and the methods use face without a null check, so
// they may be called only after FontOf has returned true.
struct TextFont {
  FontFace* face = nullptr;
  const LOGFONTA* log = nullptr;
  int Height() const { return face->ascent + face->descent; }
  // The result is at least 1 because Advances takes a remainder by eight times this value. Without
  // a width from the font, the advance of 'x' serves, then half the em.
  int AverageWidth() const {
    if (face->averageWidthUnits > 0) return std::max(1, face->Scale(face->averageWidthUnits));
    const Glyph* x = Find('x').first;
    return std::max(1, x ? x->advance : face->em / 2);
  }
  // The glyph and the face that has it (the fallback face for missing characters).
  std::pair<const Glyph*, FontFace*> Find(uint32_t cp) const {
    // Control characters have no glyph, so they take no room and draw nothing. That holds for a
    // tab too, unless Advances expands it.
    if (cp < 0x20 || cp == 0x7F) return {nullptr, face};
    const Glyph* g = face->GlyphOf(cp);
    if (g->present) return {g, face};
    FontFace* fb = FallbackFace(face->em);
    const Glyph* h = fb->GlyphOf(cp);
    if (h->present) return {h, fb};
    // Neither face has the character. The glyph returned has present false: its advance still
    // counts in the layout, but DrawRun paints nothing for it.
    return {g, face};
  }
  int Advance(uint32_t cp) const {
    const Glyph* g = Find(cp).first;
    return g ? g->advance : 0;
  }
};

// Falls back to the stock system font when the font selected in the DC can't be found. A false
// result leaves f unusable.
bool FontOf(DC& dc, TextFont& f) {
  Font* font = FindFont(dc.state.font);
  if (!font) font = FindFont(GetStockObject(SYSTEM_FONT));
  if (!font) return false;
  f.log = &font->log;
  f.face = FaceForFont(font->log);
  return f.face != nullptr;
}

// The marks are indices into text, so code that removes or cuts characters has to renumber them,
// as Slice and SplitLines do.
struct Run {
  std::vector<uint32_t> text;
  std::vector<size_t> marked;  // characters underlined as keyboard prefixes
};

// Advance of each character, tabs expanded to stops of eight average widths when asked.
std::vector<int> Advances(const TextFont& f, const std::vector<uint32_t>& text, bool tabs) {
  std::vector<int> out(text.size());
  int x = 0, stop = 8 * f.AverageWidth();
  for (size_t i = 0; i < text.size(); ++i) {
    // Tab stops count from the start of the run. With an average width of 7 a stop is 56, so a tab
    // at x = 60 advances 56 - 4 = 52 and lands on 112; a tab already on a stop moves a full 56.
    int a = (tabs && text[i] == '\t') ? stop - x % stop : f.Advance(text[i]);
    out[i] = a;
    x += a;
  }
  return out;
}

int Width(const TextFont& f, const std::vector<uint32_t>& text, bool tabs) {
  int w = 0;
  for (int a : Advances(f, text, tabs)) w += a;
  return w;
}

// Takes the same colour twice: `color` as RGB for mixing and `raw` in the surface's own format for
// the case without mixing. The caller must keep (x, y) inside the surface.
void Blend(const Surface& s, int x, int y, uint32_t color, uint32_t raw, uint8_t a) {
  if (a == 0) return;
  if (s.bpp >= 16 && !s.mono) {
    uint32_t d = RgbOfRaw(s, ReadRaw(s, x, y)), out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t fc = (color >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
      // Adding 127 rounds to the nearest value. White over black at a = 128 gives (255 * 128 +
      // 127) / 255 = 128, and a = 255 gives the text colour exactly.
      out |= ((fc * a + dc * (255u - a) + 127) / 255) << shift;
    }
    // The top byte of a 32-bit pixel is not part of the RGB mix, so it is carried over from the
    // old pixel.
    uint32_t keep = s.bpp == 32 ? ReadRaw(s, x, y) & 0xFF000000u : 0;
    WriteRaw(s, x, y, RawOfRgb(s, out) | keep);
  } else if (a >= 128) {
    // Mono surfaces and those below 16 bits per pixel get no in-between shades: coverage of half
    // or more paints the full colour, less leaves the pixel alone.
    WriteRaw(s, x, y, raw);
  }
}

// Rows are cut to the surface here, while columns are limited by the clip through ForEachSpan. A
// rectangle whose bottom is not below its top paints nothing.
void FillSpanRaw(const Surface& s, const std::vector<RECT>& clip, const RECT& r, uint32_t raw) {
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, s.height); ++y)
    ForEachSpan(clip, y, r.left, r.right, [&](int l, int e) {
      for (int x = l; x < e; ++x) WriteRaw(s, x, y, raw);
    });
}

// Draws a run with its top-left corner at surface (x, y); `advances` spaces the characters.
void DrawRun(DC& dc, const Surface& s, const std::vector<RECT>& clip, const TextFont& f, int x,
             int y, const Run& run, const std::vector<int>& advances) {
  uint32_t color = ResolveColor(dc, dc.state.textColor);
  uint32_t raw = RawOfRgb(s, color);
  int baseline = y + f.face->ascent;
  int pen = x;
  // The start of each character is kept because the prefix underlines are drawn after the loop,
  // when the pen has moved on.
  std::vector<int> starts(run.text.size());
  for (size_t i = 0; i < run.text.size(); ++i) {
    starts[i] = pen;
    auto [g, face] = f.Find(run.text[i]);
    if (g && g->present) {
      // The glyph's top counts upward from the baseline. With y = 100 and an ascent of 12 the
      // baseline is 112, and a top of 9 puts the first row at 103.
      int gx = pen + g->left, gy = baseline - g->top;
      for (int row = 0; row < g->height; ++row) {
        int sy = gy + row;
        if (sy < 0 || sy >= s.height) continue;
        const uint8_t* cov = g->coverage.data() + size_t(row) * size_t(g->width);
        // The span may begin right of gx after clipping, so coverage is indexed by sx - gx to stay
        // on the matching glyph column.
        ForEachSpan(clip, sy, gx, gx + g->width, [&](int l, int r) {
          for (int sx = l; sx < r; ++sx) Blend(s, sx, sy, color, raw, cov[sx - gx]);
        });
      }
    }
    // The pen moves even when nothing was drawn, which keeps blanks and missing characters in step
    // with the measured width.
    pen += advances[i];
  }
  int thickness = std::max(1, f.face->Scale(f.face->underlineThickness));
  int underlineY = baseline - f.face->Scale(f.face->underlinePosition);
  // Lifts the underline so it stays inside the line's height, the area that the opaque background
  // covers. With y = 0, a height of 16 and a thickness of 2, an underline at 15 moves to 14.
  if (underlineY + thickness > y + f.Height()) underlineY = y + f.Height() - thickness;
  if (f.log->lfUnderline)
    FillSpanRaw(s, clip, RECT{x, underlineY, pen, underlineY + thickness}, raw);
  // Prefix marks use the same underline position and thickness as an underlined font, but span
  // only the advance of their own character.
  for (size_t i : run.marked)
    if (i < run.text.size())
      FillSpanRaw(s, clip, RECT{starts[i], underlineY, starts[i] + advances[i], underlineY + thickness},
                  raw);
  if (f.log->lfStrikeOut) {
    int strike = f.face->strikeoutUnits > 0 ? f.face->Scale(f.face->strikeoutUnits)
                                            : f.face->ascent / 3;
    FillSpanRaw(s, clip, RECT{x, baseline - strike, pen, baseline - strike + thickness}, raw);
  }
}

// Works on copies, so the caller's list stays as it was. Parts that don't meet r are dropped, and
// an empty result means nothing gets drawn.
std::vector<RECT> Clipped(std::vector<RECT> clip, const RECT& r) {
  std::vector<RECT> out;
  for (RECT c : clip)
    if (IntersectRect(&c, &c, &r)) out.push_back(c);
  return out;
}

RECT ToSurfaceRect(DC& dc, const RECT& r) {
  POINT a = ToSurface(dc, r.left, r.top), b = ToSurface(dc, r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

// Splits "&x" keyboard prefixes out of a text: "&&" stands for "&".
Run StripPrefixes(const std::vector<uint32_t>& text) {
  Run run;
  for (size_t i = 0; i < text.size(); ++i) {
    // "Save &As" becomes "Save As" with mark 5, the index the 'A' is about to get. The second '&'
    // of "&&" is kept without a mark.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&') run.marked.push_back(run.text.size());
    } else if (text[i] == '&') {
      // A lone '&' at the very end has nothing to mark and is dropped.
      continue;
    }
    run.text.push_back(text[i]);
  }
  return run;
}

// Cuts a line at character `at`, keeping the prefix marks that fall before it.
Run Slice(const Run& run, size_t from, size_t to) {
  Run out;
  out.text.assign(run.text.begin() + ptrdiff_t(from), run.text.begin() + ptrdiff_t(to));
  // The range is half open and marks are renumbered from its start: a mark at 5 in a slice from 4
  // to 8 becomes 1.
  for (size_t m : run.marked)
    if (m >= from && m < to) out.marked.push_back(m - from);
  return out;
}

// An empty text has no lines at all (and so no height).
std::vector<Run> SplitLines(const Run& all, bool single) {
  std::vector<Run> lines;
  if (all.text.empty()) return lines;
  // Line breaks are removed rather than turned into lines, and marks move with their characters:
  // in "ab\r\ncd" a mark at 4 becomes 2. A text of breaks alone still gives one empty line.
  if (single) {
    Run r;
    for (size_t i = 0; i < all.text.size(); ++i) {
      if (all.text[i] == '\r' || all.text[i] == '\n') continue;
      for (size_t m : all.marked)
        if (m == i) r.marked.push_back(r.text.size());
      r.text.push_back(all.text[i]);
    }
    lines.push_back(std::move(r));
    return lines;
  }
  size_t start = 0;
  // The loop runs one step past the last character so that the final line is emitted too. A text
  // ending in a break therefore gets an empty last line: "a\n" makes two.
  for (size_t i = 0; i <= all.text.size(); ++i) {
    if (i == all.text.size() || all.text[i] == '\n' || all.text[i] == '\r') {
      lines.push_back(Slice(all, start, i));
      // Skips the '\n' of a "\r\n" pair, which would otherwise count as a second break.
      if (i + 1 < all.text.size() && all.text[i] == '\r' && all.text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

// Greedy wrapping at spaces; a word wider than the width keeps a line of its own.
std::vector<Run> Wrap(const TextFont& f, const Run& line, int width, bool tabs) {
  std::vector<Run> out;
  std::vector<int> adv = Advances(f, line.text, tabs);
  size_t start = 0;
  while (start < line.text.size()) {
    int w = 0;
    size_t end = start, lastBreak = std::string::npos;
    while (end < line.text.size()) {
      if (line.text[end] == ' ') lastBreak = end;
      // Spaces may run past the width, because they can be trimmed at the cut. The test on start
      // lets at least one character through, so the outer loop always moves forward.
      if (w + adv[end] > width && end > start && line.text[end] != ' ') break;
      w += adv[end];
      ++end;
    }
    if (end < line.text.size()) {
      // With characters 10 wide and a width of 50, "aa bb cc" stops at the first 'c' and goes back
      // to the space at 5, giving "aa bb" and then "cc". Without a space after the start, the word
      // is taken whole.
      if (lastBreak != std::string::npos && lastBreak > start)
        end = lastBreak;
      else
        while (end < line.text.size() && line.text[end] != ' ') ++end;  // the whole word
    }
    // Spaces before the cut are trimmed, but a piece that reaches the end of the line keeps its
    // trailing spaces.
    size_t cut = end;
    while (cut > start && line.text[cut - 1] == ' ' && cut != line.text.size()) --cut;
    out.push_back(Slice(line, start, cut));
    start = end;
    while (start < line.text.size() && line.text[start] == ' ') ++start;
  }
  // An empty source line still yields one empty run, so blank lines keep their height.
  if (out.empty()) out.push_back(Run{});
  return out;
}

// Shortens a line to fit `width` with "..." at its end.
void Ellipsize(const TextFont& f, Run& line, int width, bool tabs) {
  // A line that fits is left alone. Otherwise ten characters of width 10 in 75, with dots taking
  // 30, keep four characters and end up 70 wide. The dots are added even when they alone are too
  // wide.
  if (Width(f, line.text, tabs) <= width) return;
  const std::vector<uint32_t> dots{'.', '.', '.'};
  int dotsWidth = Width(f, dots, false);
  std::vector<int> adv = Advances(f, line.text, tabs);
  size_t keep = 0;
  int w = 0;
  while (keep < line.text.size() && w + adv[keep] + dotsWidth <= width) w += adv[keep++];
  line = Slice(line, 0, keep);
  line.text.insert(line.text.end(), dots.begin(), dots.end());
}

}  // namespace

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text,
                 UINT length, const INT* dx) {
  DC* d = FindDC(dc);
  Surface s;
  TextFont f;
  if (!d || !SurfaceOf(*d, s) || !FontOf(*d, f)) return FALSE;
  std::vector<RECT> clip = ClipRects(*d, s);
  RECT box{};
  if (rect) box = ToSurfaceRect(*d, *rect);
  // The box is filled before ETO_CLIPPED narrows the clip, and before any glyph is drawn over it.
  if (rect && (options & ETO_OPAQUE))
    FillSpanRaw(s, clip, box, RawOfRgb(s, ResolveColor(*d, d->state.bkColor)));
  if (rect && (options & ETO_CLIPPED)) clip = Clipped(clip, box);
  Run run;
  run.text = Decode(text, text ? int(length) : 0);
  std::vector<int> advances = Advances(f, run.text, false);
  // One entry is read per decoded character, so a two-byte UTF-8 sequence uses a single entry. The
  // array must hold that many.
  if (dx)
    for (size_t i = 0; i < advances.size(); ++i) advances[i] = dx[i];
  POINT p = ToSurface(*d, x, y);
  // Paints the background behind the characters only, and is skipped when ETO_OPAQUE has already
  // filled the box.
  if (d->state.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
    int w = 0;
    for (int a : advances) w += a;
    FillSpanRaw(s, clip, RECT{p.x, p.y, p.x + w, p.y + f.Height()},
                RawOfRgb(s, ResolveColor(*d, d->state.bkColor)));
  }
  DrawRun(*d, s, clip, f, p.x, p.y, run, advances);
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length) {
  // A negative length is refused here because, after the casts in ExtTextOutA, Decode would take
  // it to mean a NUL-terminated text.
  if (length < 0) return FALSE;
  return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(length), nullptr);
}

// Tabs are not expanded and add no width. An empty or null text succeeds with width 0 and the full
// line height.
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
  DC* d = FindDC(dc);
  TextFont f;
  if (!size || !d || !FontOf(*d, f) || length < 0) return FALSE;
  std::vector<uint32_t> cps = Decode(text, text ? length : 0);
  *size = SIZE{Width(f, cps, false), f.Height()};
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
  DC* d = FindDC(dc);
  TextFont f;
  if (!tm || !d || !FontOf(*d, f)) return FALSE;
  *tm = TEXTMETRICA{};
  tm->tmAscent = f.face->ascent;
  tm->tmDescent = f.face->descent;
  tm->tmHeight = f.Height();
  // The part of the height beyond the em: a height of 19 with an em of 16 gives 3, and a smaller
  // height gives 0.
  tm->tmInternalLeading = std::max(0, tm->tmHeight - f.face->em);
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = f.AverageWidth();
  int widest = 0;
  // The widest advance is sought among printable ASCII only, so other characters may be wider.
  for (uint32_t c = 0x20; c < 0x7F; ++c) widest = std::max(widest, f.Advance(c));
  tm->tmMaxCharWidth = widest;
  tm->tmWeight = f.log->lfWeight == 0 ? FW_NORMAL : f.log->lfWeight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f.log->lfItalic;
  tm->tmUnderlined = f.log->lfUnderline;
  tm->tmStruckOut = f.log->lfStrikeOut;
  tm->tmPitchAndFamily = 0x27;  // variable pitch, vector, TrueType, Swiss
  tm->tmCharSet = ANSI_CHARSET;
  return TRUE;
}

// Lays the text out completely before painting: decode, strip prefixes, split, wrap, shorten,
// measure. Measuring with DT_CALCRECT thus follows the same steps as drawing. Returns 0 when the
// DC, rectangle or font is missing.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  DC* d = FindDC(dc);
  TextFont f;
  if (!d || !rect || !FontOf(*d, f)) return 0;
  std::vector<uint32_t> cps = Decode(text, text ? length : 0);
  Run all;
  if (format & DT_NOPREFIX)
    all.text = std::move(cps);
  else
    all = StripPrefixes(cps);
  bool single = format & DT_SINGLELINE;
  bool tabs = format & DT_EXPANDTABS;
  int width = rect->right - rect->left;
  std::vector<Run> lines;
  for (Run& line : SplitLines(all, single)) {
    if ((format & DT_WORDBREAK) && !single) {
      for (Run& w : Wrap(f, line, width, tabs)) lines.push_back(std::move(w));
    } else {
      lines.push_back(std::move(line));
    }
  }
  // Shortening comes before measuring, so widest and the alignment below use the lines as they
  // will be drawn.
  if (format & DT_END_ELLIPSIS)
    for (Run& line : lines) Ellipsize(f, line, width, tabs);
  int lineHeight = f.Height();
  int total = lineHeight * int(lines.size());
  int widest = 0;
  std::vector<std::vector<int>> advances;
  for (const Run& line : lines) {
    advances.push_back(Advances(f, line.text, tabs));
    int w = 0;
    for (int a : advances.back()) w += a;
    widest = std::max(widest, w);
  }
  // Vertical alignment applies to single-line text only. For a rectangle from 10 to 50 and a line
  // height of 16, DT_VCENTER gives top = 10 + (40 - 16) / 2 = 22, and the answer is 22 - 10 + 16 =
  // 28.
  int top = rect->top;
  if (single && (format & DT_VCENTER))
    top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    top = rect->bottom - lineHeight;
  int answer = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - rect->top + total : total;
  // Only right and bottom change, and nothing is painted. Returning here also means that measuring
  // needs no surface.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  Surface s;
  // Without a surface nothing is drawn, but the caller still gets the height.
  if (!SurfaceOf(*d, s)) return answer;
  std::vector<RECT> clip = ClipRects(*d, s);
  if (!(format & DT_NOCLIP)) clip = Clipped(clip, ToSurfaceRect(*d, *rect));
  uint32_t back = RawOfRgb(s, ResolveColor(*d, d->state.bkColor));
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = 0;
    for (int a : advances[i]) w += a;
    // Each line is aligned by its own width. A centred or right-aligned line wider than the
    // rectangle starts left of it, and is cut there unless DT_NOCLIP is set.
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    POINT p = ToSurface(*d, x, top + int(i) * lineHeight);
    if (d->state.bkMode == OPAQUE)
      FillSpanRaw(s, clip, RECT{p.x, p.y, p.x + w, p.y + lineHeight}, back);
    DrawRun(*d, s, clip, f, p.x, p.y, lines[i], advances[i]);
  }
  return answer;
}
