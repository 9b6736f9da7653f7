// Shapes and text: exact edges, fonts and their metrics, DrawText layout, and small golden
// images (tests/fixtures/gdi/*.ppm). Each run writes its output beside the other test
// output; scripts/regenerate-gdi-goldens copies it over the goldens.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/winapi/GdiFont.h"
#include "platform/winapi/WinGdi.h"

// Draws through GDI calls into small in-memory bitmaps and checks the resulting pixels. The
// drawing tests create a Canvas, draw through its dc and read the result back from bitmap memory:
// At gives one pixel, Ink the bounding box of what was drawn, and Ppm the whole image.
// CompareWithGolden checks whole scenes against stored images, while the edge and layout tests
// compare exact rectangles, with small tolerances where glyph shapes matter. Pens, brushes and
// fonts belong to the test that made them and are selected out of every DC before they are
// deleted. Equality and printing for RECT let gtest compare and report rectangles.
static bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b); }
// Both helpers stand outside the unnamed namespace because gtest's templates find them by
// argument-dependent lookup in the namespace of RECT. Without this one a failure would print raw
// bytes.
static void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// A memory DC with its own 32-bit bitmap, white at the start, so that every non-white pixel counts
// as ink. The destructor puts back only the bitmap: a test that selects its own pen, brush or font
// must take it out again before deleting it.
struct Canvas {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  // Points into the bitmap's own memory, so it is valid only while the bitmap exists.
  uint32_t* bits = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, with row 0 first in memory. At 32 bits a
    // pixel the rows need no padding, so pixel (x, y) is simply bits[y * width + x].
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &p, 0, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(0);
    old = SelectObject(dc, bitmap);
    // White goes straight into memory, so the starting state does not depend on the fill calls
    // being tested.
    for (int i = 0; i < w * h; ++i) bits[i] = 0x00FFFFFF;
  }
  ~Canvas() {
    // The bitmap has to leave the DC first, because GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Pixels read as 0xRRGGBB, the reverse of a COLORREF: RGB(0, 0, 255) is 0xFF0000 as a COLORREF
  // but reads back here as 0x0000FF. The unused top byte is masked off.
  uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
  // Bounding box of the pixels that are not `background`.
  RECT Ink(uint32_t background = 0x00FFFFFF) const {
    // Starts inside out, so a canvas without ink returns {width, height, 0, 0}. Tests rely on that
    // value to show that nothing was drawn, for example {8, 8, 0, 0} on an 8 × 8 canvas.
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          // The added one makes right and bottom exclusive, as in any RECT: a single pixel at (3,
          // 2) gives {3, 2, 4, 3}.
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  std::string Ppm() const {
    // Binary PPM: a text header, then red, green and blue bytes with the top row first, which is
    // the order the top-down bitmap already has.
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < width * height; ++i) {
      out.push_back(char((bits[i] >> 16) & 0xFF));
      out.push_back(char((bits[i] >> 8) & 0xFF));
      out.push_back(char(bits[i] & 0xFF));
    }
    return out;
  }
};

// `note` goes into the failure message.
void CompareWithGolden(const Canvas& canvas, const std::string& name, const std::string& note = "") {
  const std::string path = std::string(CORVATEL_FIXTURES) + "/gdi/" + name + ".ppm";
  const std::string actual = canvas.Ppm();
  const std::string output = std::string(CORVATEL_TEST_OUTPUT) + "/gdi-" + name + ".ppm";
  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  // Written before the golden is opened, so a missing golden still leaves an image to copy. The
  // temporary stream closes at the end of this statement, and binary mode keeps bytes that look
  // like newlines unchanged.
  std::ofstream(output, std::ios::binary) << actual;
  std::ifstream in(path, std::ios::binary);
  // A fatal assertion returns from this function only. The calling test goes on and still deletes
  // its objects.
  ASSERT_TRUE(in) << "missing golden " << path;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared as a bool, so that a failure prints the message and not two images' worth of bytes.
  EXPECT_TRUE(golden == actual) << name << " differs from its golden; the output is " << output << note;
}

// The font files fontconfig chose for the faces the text golden draws with, and the
// FreeType that renders them: a golden that differs after an update of these is told apart
// from a fault of the drawing.
std::string FontFilesChosen(std::initializer_list<HFONT> fonts) {
  std::string out = "\nfont files chosen by fontconfig:";
  for (HFONT font : fonts) {
    LOGFONTA log{};
    // Reads the description back from the handle, so the fonts must still exist when this is
    // called.
    GetObjectA(font, sizeof log, &log);
    const gdi::FontFace* face = gdi::FaceForFont(log);
    out += "\n  " + std::string(log.lfFaceName) + " " + std::to_string(log.lfHeight) +
           (log.lfWeight >= FW_BOLD ? " bold: " : ": ") + (face->file.empty() ? "none" : face->file);
  }
  // These macros come from the FreeType headers the test is built with.
  out += "\n  FreeType " + std::to_string(FREETYPE_MAJOR) + "." + std::to_string(FREETYPE_MINOR) + "." +
         std::to_string(FREETYPE_PATCH);
  return out;
}

// A negative height asks for an em height, a positive one for a cell height. The other LOGFONT
// members stay zero, which means their defaults, and a face name too long for lfFaceName is cut
// short but still terminated. The caller deletes the font.
HFONT Font(const char* face, int height, int weight = FW_NORMAL) {
  LOGFONTA log{};
  log.lfHeight = height;
  log.lfWeight = weight;
  std::snprintf(log.lfFaceName, sizeof log.lfFaceName, "%s", face);
  return CreateFontIndirectA(&log);
}

TEST(GdiShapes, EdgesOfFillsFramesAndRectangles) {
  Canvas c(8, 8);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Covers x 1 to 3 and y 1 to 2, so (3, 2) is the last pixel filled.
  RECT r{1, 1, 4, 3};
  FillRect(c.dc, &r, red);  // right and bottom edges excluded
  EXPECT_EQ(c.Ink(), (RECT{1, 1, 4, 3}));
  EXPECT_EQ(c.At(3, 2), 0xFF0000u);
  Canvas f(8, 8);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT fr{1, 1, 5, 5};
  // The frame is one pixel thick and lies inside the rectangle, so its far corner is (4, 4) and
  // not (5, 5).
  FrameRect(f.dc, &fr, blue);
  EXPECT_EQ(f.Ink(), (RECT{1, 1, 5, 5}));
  EXPECT_EQ(f.At(2, 2), 0xFFFFFFu);  // hollow
  EXPECT_EQ(f.At(4, 4), 0x0000FFu);
  // Rectangle: a one-pixel pen on the outline, the brush inside; without a pen the filled
  // area is a pixel smaller each way.
  Canvas g(8, 8);
  SelectObject(g.dc, red);
  // The pen was never selected, so the outline comes from the DC's default black one. It covers x
  // 1 to 4 and y 1 to 3, which leaves (2, 2) to the brush.
  Rectangle(g.dc, 1, 1, 5, 4);
  EXPECT_EQ(g.Ink(), (RECT{1, 1, 5, 4}));
  EXPECT_EQ(g.At(1, 1), 0u);
  EXPECT_EQ(g.At(4, 3), 0u);
  EXPECT_EQ(g.At(2, 2), 0xFF0000u);
  Canvas h(8, 8);
  SelectObject(h.dc, red);
  SelectObject(h.dc, GetStockObject(NULL_PEN));
  Rectangle(h.dc, 1, 1, 5, 4);
  EXPECT_EQ(h.Ink(), (RECT{1, 1, 4, 3}));
  // LineTo leaves out its end point and moves the current position.
  Canvas l(8, 8);
  MoveToEx(l.dc, 1, 1, nullptr);
  // Draws x 1 to 4 on row 1. The ink's right edge is therefore 5, and so is the current position
  // that the next MoveToEx hands back.
  LineTo(l.dc, 5, 1);
  EXPECT_EQ(l.Ink(), (RECT{1, 1, 5, 2}));
  POINT p;
  MoveToEx(l.dc, 0, 0, &p);
  EXPECT_EQ(p.x, 5);
  // DrawFocusRect inverts, so a second call restores what was there.
  Canvas d(8, 8);
  RECT dr{0, 0, 8, 8};
  DrawFocusRect(d.dc, &dr);
  EXPECT_EQ(d.At(0, 0), 0u);
  DrawFocusRect(d.dc, &dr);
  EXPECT_EQ(d.Ink(), (RECT{8, 8, 0, 0}));
  // The red brush is still selected in g and h, and deleting it is expected to succeed only once
  // both have let it go. The blue one was passed to FrameRect and never selected.
  SelectObject(g.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(h.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(blue));
}

TEST(GdiShapes, PatternAndHatchBrushes) {
  // A 2 × 2 monochrome pattern (1 0 / 0 1) takes the DC's background for 1, text for 0.
  const uint8_t rows[4] = {0x80, 0, 0x40, 0};
  // Rows of a CreateBitmap source are padded to 16 bits, hence two bytes for each two-pixel row.
  // The leftmost pixel is the highest bit: 0x80 is 1 0 and 0x40 is 0 1.
  HBITMAP tile = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(tile);
  ASSERT_NE(pattern, 0u);
  EXPECT_TRUE(DeleteObject(tile));  // the brush keeps its own copy
  Canvas c(4, 2);
  SetTextColor(c.dc, RGB(255, 0, 0));
  SetBkColor(c.dc, RGB(0, 0, 255));
  RECT all{0, 0, 4, 2};
  FillRect(c.dc, &all, pattern);
  const uint32_t expected[2][4] = {{0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000},
                                   {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, y), expected[y][x]) << x << "," << y;
  // The brush origin shifts the tiling.
  SetBrushOrgEx(c.dc, 1, 0, nullptr);
  // With the origin at 1 the tile moves one pixel right, so pixel (0, 0) now takes tile column 1,
  // a 0 bit, and shows the red text colour.
  FillRect(c.dc, &all, pattern);
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  // Hatches: the lines in the brush colour; between them the background when opaque,
  // untouched when transparent.
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
  Canvas h(8, 8);
  SetBkColor(h.dc, RGB(0, 255, 0));
  RECT r{0, 0, 8, 8};
  FillRect(h.dc, &r, hatch);
  int lines = 0;
  // Counts the black rows down one column, so the test fixes how many lines the hatch has in eight
  // rows but not which row holds them.
  for (int y = 0; y < 8; ++y) lines += h.At(3, y) == 0;
  EXPECT_EQ(lines, 1);
  // Looks at whichever of the first two rows is not the line, row 1 if the line is on row 0, and
  // expects the green background there.
  EXPECT_EQ(h.At(3, 0) == 0 ? h.At(3, 1) : h.At(3, 0), 0x00FF00u);
  Canvas t(8, 8);
  SetBkMode(t.dc, TRANSPARENT);
  FillRect(t.dc, &r, hatch);
  // The top is taken from the ink itself: wherever the line falls, it must be one row high and
  // span the full width, with everything else still white.
  EXPECT_EQ(t.Ink(), (RECT{0, t.Ink().top, 8, t.Ink().top + 1}));
  EXPECT_TRUE(DeleteObject(pattern));
  EXPECT_TRUE(DeleteObject(hatch));
}

// Coordinates from files (metafiles) can be anything: each call must cost only what it
// shows, and draw what falls on the surface.
TEST(GdiShapes, HugeCoordinatesCostOnlyTheVisiblePart) {
  // Fits in 32 bits, but differences do not: from -big to big is 4,000,000,000, beyond INT32_MAX.
  // Widths and heights worked out in plain int would overflow.
  const int big = 2000000000;
  HPEN thin = CreatePen(PS_DOT, 1, RGB(0, 0, 0)), wide = CreatePen(PS_SOLID, 1000000, RGB(0, 0, 0));
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  // White all over, so NOTSRCCOPY from it paints the black that the loop counts.
  Canvas src(2, 2);
  // Each call gets a fresh 16 × 16 canvas and must leave black on row 4. A call may leave its pen
  // or brush selected, because the loop puts stock ones back.
  const std::function<void(HDC)> calls[] = {
      [&](HDC dc) { RECT r{-big, -big, big, big}; FillRect(dc, &r, black); },
      [&](HDC dc) { RECT r{-big, 4, big, big}; FrameRect(dc, &r, black); },
      [&](HDC dc) { SelectObject(dc, black); Rectangle(dc, -big, -big, big, big); },
      [&](HDC dc) { SelectObject(dc, black); Ellipse(dc, -big, -big, big, big); },
      [&](HDC dc) { SelectObject(dc, thin); MoveToEx(dc, -big, 4, nullptr); LineTo(dc, big, 4); },
      [&](HDC dc) { SelectObject(dc, wide); MoveToEx(dc, -big, 4, nullptr); LineTo(dc, big, 4); },
      [&](HDC dc) {
        SelectObject(dc, black);
        // The slanted edges cross x = 0 near y = -big / 2 and y = big / 2, so the small canvas
        // lies well inside the triangle.
        const POINT p[3] = {{-big, -big}, {big, 0}, {-big, big}};
        Polygon(dc, p, 3);
      },
      [&](HDC dc) { StretchBlt(dc, -big, -big, INT32_MAX, INT32_MAX, src.dc, 0, 0, 2, 2, BLACKNESS); },
      [&](HDC dc) { StretchBlt(dc, big, big, -INT32_MAX, -INT32_MAX, src.dc, 1, 1, -1, -1, NOTSRCCOPY); },
      [&](HDC dc) { PatBlt(dc, -big, -big, INT32_MAX, INT32_MAX, BLACKNESS); },
      [&](HDC dc) { SetViewportOrgEx(dc, big, big, nullptr); SetWindowOrgEx(dc, -big, -big, nullptr);
                    // Device x is x minus the window origin plus the viewport origin, here x +
                    // 4,000,000,000. The rectangle starts at 2,000,000,000 and misses the canvas,
                    // so this fill only has to cope with the sums.
                    RECT r{-big, -big, big, big}; FillRect(dc, &r, black);
                    // With the origins back at zero, the plain fill that follows supplies the ink
                    // on row 4.
                    SetViewportOrgEx(dc, 0, 0, nullptr); SetWindowOrgEx(dc, 0, 0, nullptr);
                    RECT all{0, 0, 16, 16}; FillRect(dc, &all, black); },
  };
  int index = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE(index++);
    Canvas c(16, 16);
    call(c.dc);
    int inked = 0;  // each one draws across row 4
    for (int x = 0; x < 16; ++x) inked += c.At(x, 4) == 0;
    // Half the row is enough because the dotted pen leaves gaps; the solid shapes cover all of it.
    EXPECT_GE(inked, 8);
    // The pens and the brush are shared by all the calls and deleted after the loop, so every
    // canvas has to give them up.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  }
  for (HGDIOBJ o : {thin, wide, black}) EXPECT_TRUE(DeleteObject(o));
}

TEST(GdiShapes, GoldenShapes) {
  Canvas c(64, 40);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 128));
  HPEN thick = CreatePen(PS_SOLID, 3, RGB(0, 128, 0));
  HPEN dashed = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, pen);
  HGDIOBJ oldBrush = SelectObject(c.dc, yellow);
  Rectangle(c.dc, 2, 2, 20, 14);
  Ellipse(c.dc, 24, 2, 44, 18);
  // Only the pen changes here: the yellow brush is still selected and fills this ellipse too.
  SelectObject(c.dc, thick);
  Ellipse(c.dc, 46, 2, 62, 18);
  SelectObject(c.dc, hatch);
  // From here on the gaps in the hatch and in the dotted line keep the white canvas. The setting
  // and the order of the calls are part of the golden image.
  SetBkMode(c.dc, TRANSPARENT);
  SelectObject(c.dc, pen);
  const POINT triangle[3] = {{4, 36}, {18, 20}, {30, 36}};
  Polygon(c.dc, triangle, 3);
  SelectObject(c.dc, dashed);
  MoveToEx(c.dc, 34, 22, nullptr);
  LineTo(c.dc, 62, 38);
  SelectObject(c.dc, pen);
  const POINT zigzag[4] = {{34, 38}, {40, 26}, {46, 38}, {52, 26}};
  Polyline(c.dc, zigzag, 4);
  SelectObject(c.dc, thick);
  MoveToEx(c.dc, 54, 24, nullptr);
  LineTo(c.dc, 60, 36);
  SelectObject(c.dc, oldPen);
  SelectObject(c.dc, oldBrush);
  for (HGDIOBJ o : {pen, thick, dashed, yellow, hatch}) EXPECT_TRUE(DeleteObject(o));
  CompareWithGolden(c, "shapes");
}

TEST(GdiText, FacesSubstitutesAndFallback) {
  Canvas c(4, 4);
  // Measures text in a temporary font. The tests below tell faces apart by width alone, so equal
  // widths stand for the same face.
  auto extent = [&](const char* face, int height, const char* text) {
    HFONT f = Font(face, height);
    HGDIOBJ old = SelectObject(c.dc, f);
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32A(c.dc, text, int(std::strlen(text)), &s));
    SelectObject(c.dc, old);
    DeleteObject(f);
    return s;
  };
  const char* sample = "Slide show 1234";
  SIZE arial = extent("Arial", -11, sample);
  SIZE liberation = extent("Liberation Sans", -11, sample);
  EXPECT_EQ(arial.cx, liberation.cx);
  EXPECT_EQ(extent("MS Sans Serif", -11, sample).cx, liberation.cx);
  EXPECT_EQ(extent("Tahoma", -11, sample).cx, liberation.cx);
  EXPECT_EQ(extent("No Such Face At All", -11, sample).cx, extent("DejaVu Sans", -11, sample).cx);
  // Shows that the two faces differ in width for this sample. Without that, the equalities above
  // could not tell a substitute from the fallback.
  EXPECT_NE(extent("DejaVu Sans", -11, sample).cx, liberation.cx);
  // Twice the height should give about twice the width; asking for more than one and a half times
  // leaves room for rounding.
  EXPECT_GT(extent("Arial", -22, sample).cx, arial.cx * 3 / 2);
  EXPECT_EQ(extent("Arial", -11, "").cx, 0);
  // UTF-8: "é" is one character as wide as the Latin-1 byte for it.
  EXPECT_EQ(extent("Arial", -11, "\xC3\xA9").cx, extent("Arial", -11, "\xE9").cx);
  // Two missing characters of zero width would also compare equal, so the width must be positive
  // as well.
  EXPECT_GT(extent("Arial", -11, "\xC3\xA9").cx, 0);
  // Bytes that are not UTF-8 read as Windows-1252: 0x80 is the euro sign.
  EXPECT_EQ(extent("Arial", -11, "\x80").cx, extent("Arial", -11, "\xE2\x82\xAC").cx);
  EXPECT_GT(extent("Arial", -11, "\x80").cx, 0);
}

TEST(GdiText, MetricsFollowTheHeight) {
  Canvas c(4, 4);
  for (int height : {-11, -13, -24, 16}) {
    SCOPED_TRACE(height);
    HFONT f = Font("Arial", height);
    HGDIOBJ old = SelectObject(c.dc, f);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (height < 0) {
      // Internal leading is the part of the cell above the em, so taking it off the cell height
      // gives back the size asked for, such as 11 for -11.
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);  // the em height
    } else {
      EXPECT_NEAR(tm.tmHeight, height, 1);  // the cell height
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    SIZE s{};
    GetTextExtentPoint32A(c.dc, "x", 1, &s);
    // The height of an extent is that of the font's cell, whatever the characters: even a low "x"
    // gives the full tmHeight.
    EXPECT_EQ(s.cy, tm.tmHeight);
    SelectObject(c.dc, old);
    DeleteObject(f);
  }
}

TEST(GdiText, DrawTextLayout) {
  Canvas c(120, 60);
  HFONT f = Font("MS Sans Serif", -11);
  SelectObject(c.dc, f);
  TEXTMETRICA tm{};
  GetTextMetricsA(c.dc, &tm);
  SIZE word{};
  GetTextExtentPoint32A(c.dc, "Quitter", 7, &word);
  // DT_CALCRECT measures without drawing: one line, or several when wrapped.
  RECT r{10, 5, 110, 5};
  EXPECT_EQ(DrawTextA(c.dc, "Quitter", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(r.right, 10 + word.cx);
  EXPECT_EQ(r.bottom, 5 + tm.tmHeight);
  // Two pixels more than one word leave no room for a second, so three words take three lines. The
  // space at a break does not count, and the measured width is exactly one word.
  RECT narrow{0, 0, word.cx + 2, 0};
  DrawTextA(c.dc, "Quitter Quitter Quitter", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(narrow.bottom, 3 * tm.tmHeight);
  EXPECT_EQ(narrow.right, word.cx);
  RECT tight{0, 0, word.cx / 2, 0};  // a word wider than the line keeps a line of its own
  DrawTextA(c.dc, "Quitter Quitter", -1, &tight, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(tight.bottom, 2 * tm.tmHeight);
  EXPECT_EQ(tight.right, word.cx);
  RECT lines{0, 0, 100, 0};
  // Both "\n" and "\r\n" count as one line break, which makes three lines and not four.
  DrawTextA(c.dc, "a\nb\r\nc", -1, &lines, DT_CALCRECT);
  EXPECT_EQ(lines.bottom, 3 * tm.tmHeight);
  RECT empty{3, 4, 100, 50};
  EXPECT_EQ(DrawTextA(c.dc, "", -1, &empty, DT_CALCRECT), 0);
  // Measuring empty text shrinks the rectangle to its top left corner.
  EXPECT_EQ(empty, (RECT{3, 4, 3, 4}));
  // The canvas has no ink at all, so none of the measuring calls above drew anything.
  EXPECT_EQ(c.Ink(), (RECT{120, 60, 0, 0}));
  // Alignment: right-aligned ink ends at the right edge; centred ink sits in the middle.
  SetBkMode(c.dc, TRANSPARENT);
  RECT box{0, 0, 100, 40};
  int offset = DrawTextA(c.dc, "Quitter", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  // DrawText returns the distance from the rectangle's top to the bottom of the text. Text aligned
  // to the bottom gives the whole 40, not the line height.
  EXPECT_EQ(offset, 40);
  RECT ink = c.Ink();
  EXPECT_LE(ink.right, 100);
  // The last letter may have a little blank space on its right, so the ink can end up to two
  // pixels before the edge.
  EXPECT_GE(ink.right, 100 - 2);
  EXPECT_LE(ink.bottom, 40);
  EXPECT_GE(ink.top, 40 - tm.tmHeight);
  Canvas m(120, 60);
  SelectObject(m.dc, f);
  SetBkMode(m.dc, TRANSPARENT);
  RECT mid{0, 0, 120, 60};
  // For a cell 13 pixels high this would be (60 - 13) / 2 + 13 = 23 + 13 = 36, with the half pixel
  // rounded down.
  EXPECT_EQ(DrawTextA(m.dc, "Quitter", -1, &mid, DT_SINGLELINE | DT_CENTER | DT_VCENTER),
            (60 - tm.tmHeight) / 2 + tm.tmHeight);
  RECT mi = m.Ink();
  EXPECT_NEAR((mi.left + mi.right) / 2.0, 60, 2);
  EXPECT_NEAR((mi.top + mi.bottom) / 2.0, 30, 3);
  // The ellipsis keeps the text inside its rectangle; clipping keeps ink inside it.
  Canvas e(120, 20);
  SelectObject(e.dc, f);
  RECT small{0, 0, 40, 20};
  // The background mode is left alone here: a cell filled in the default white does not count as
  // ink.
  DrawTextA(e.dc, "Une tres longue legende", -1, &small, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(e.Ink().right, 40);
  RECT calc = small;
  DrawTextA(e.dc, "Une tres longue legende", -1, &calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(calc.right, 40);
  // A lower bound too, so that dropping nearly all the text would not pass for shortening it.
  EXPECT_GT(calc.right, 20);
  // Prefixes: "&" is not drawn (its letter is underlined), unless DT_NOPREFIX.
  RECT a{0, 0, 100, 0}, b{0, 0, 100, 0};
  DrawTextA(e.dc, "&Aide", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  DrawTextA(e.dc, "Aide", -1, &b, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(a.right, b.right);
  // The rectangle still holds the width measured before. That does no harm, since a single line is
  // not wrapped at the right edge.
  DrawTextA(e.dc, "&Aide", -1, &a, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(a.right, b.right);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(e.dc, GetStockObject(SYSTEM_FONT));
  EXPECT_TRUE(DeleteObject(f));
}

TEST(GdiText, OpaqueAndTransparentBackgrounds) {
  Canvas c(60, 20);
  HFONT f = Font("Arial", -13);
  SelectObject(c.dc, f);
  SetBkColor(c.dc, RGB(0, 0, 255));
  SetTextColor(c.dc, RGB(255, 255, 255));
  TextOutA(c.dc, 2, 2, "Ab", 2);
  SIZE s{};
  GetTextExtentPoint32A(c.dc, "Ab", 2, &s);
  // The glyphs are white and do not count as ink, so this box is that of the blue cell behind
  // them.
  EXPECT_EQ(c.Ink(), (RECT{2, 2, 2 + s.cx, 2 + s.cy}));  // the cell is filled
  Canvas t(60, 20);
  SelectObject(t.dc, f);
  SetBkMode(t.dc, TRANSPARENT);
  SetTextColor(t.dc, RGB(0, 0, 0));
  TextOutA(t.dc, 2, 2, "Ab", 2);
  RECT ink = t.Ink();
  EXPECT_GT(ink.right, ink.left);
  EXPECT_GT(ink.top, 2);  // the glyphs do not reach the top of the cell
  // Grey anti-aliasing: some edge pixels are neither black nor white.
  bool grey = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) grey |= t.At(x, y) != 0 && t.At(x, y) != 0xFFFFFF;
  EXPECT_TRUE(grey);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(t.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(GdiText, GoldenText) {
  Canvas c(160, 64);
  HFONT dialog = Font("MS Sans Serif", -11);
  HFONT bold = Font("Arial", -13, FW_BOLD);
  // Filled in by hand because the Font helper has no way to ask for an underline.
  LOGFONTA under{};
  under.lfHeight = -13;
  under.lfUnderline = 1;
  std::strcpy(under.lfFaceName, "Arial");
  HFONT link = CreateFontIndirectA(&under);
  HGDIOBJ old = SelectObject(c.dc, dialog);
  SetBkMode(c.dc, TRANSPARENT);
  // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
  // and the "b" of "buter" is one. The "i" after the second \xA9 is not, so no split is needed
  // there.
  const char* buttons = "D\xC3\xA9" "buter  R\xC3\xA9initialiser";
  TextOutA(c.dc, 2, 2, buttons, int(std::strlen(buttons)));
  SelectObject(c.dc, bold);
  SetTextColor(c.dc, RGB(0, 0, 160));
  TextOutA(c.dc, 2, 18, "Diaporama 3,5 s", 15);
  SelectObject(c.dc, dialog);
  SetTextColor(c.dc, RGB(0, 0, 0));
  RECT r{0, 34, 160, 50};
  DrawTextA(c.dc, "&Fichier   A&ide", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  SelectObject(c.dc, link);
  SetTextColor(c.dc, RGB(255, 128, 0));
  RECT e{2, 50, 90, 64};
  DrawTextA(c.dc, "/home/utilisateur/Images/vacances", -1, &e, DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(c.dc, old);
  // Has to come before the deletion below, since FontFilesChosen reads the fonts back from their
  // handles.
  CompareWithGolden(c, "text", FontFilesChosen({dialog, bold, link}));
  for (HGDIOBJ o : {dialog, bold, link}) EXPECT_TRUE(DeleteObject(o));
}

}  // namespace
