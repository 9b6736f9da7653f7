// Colours, and the canvas's pens, brushes and shapes on a bitmap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/Graphics.h"

namespace {

TEST(Colors, SystemColoursResolveAndOthersPassUnchanged) {
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
  EXPECT_EQ(ColorToRGB(clWindow), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
}

TEST(Colors, IdentToColorReadsNamesHexAndDecimal) {
  struct Case {
    const char* text;
    bool ok;
    TColor value;
  };
  const Case cases[] = {{"clRed", true, clRed},        {"CLBTNFACE", true, clBtnFace},
                        {"$00FF8000", true, 0xFF8000}, {"255", true, 255},
                        {"-2147483633", true, clBtnFace}, {"clNoSuch", false, 0},
                        {"", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TColor color = 0;
    EXPECT_EQ(IdentToColor(c.text, color), c.ok);
    if (c.ok) {
      EXPECT_EQ(color, c.value);
    }
  }
}

// The 8 × 8 bitmap's pixels as text, one letter per colour, for readable expectations.
std::vector<std::string> Picture(TBitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string row;
    for (int x = 0; x < b.Width(); ++x) {
      TColor c = b.Canvas()->Pixel(x, y);
      row += c == clWhite ? '.' : c == clBlack ? '#' : c == clRed ? 'r' : c == clBlue ? 'b' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TBitmap* WhiteBitmap(TBitmap& b, int w, int h) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(RECT{0, 0, w, h});
  return &b;
}

TEST(Canvas, RectangleFramesWithThePenAndFillsWithTheBrush) {
  TBitmap b;
  WhiteBitmap(b, 8, 6);
  TCanvas* c = b.Canvas();
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clRed);
  c->Rectangle(1, 1, 6, 5);
  EXPECT_EQ(Picture(b), (std::vector<std::string>{
                            "........",
                            ".#####..",
                            ".#rrr#..",
                            ".#rrr#..",
                            ".#####..",
                            "........",
                        }));
  // Changing the pen while it is selected takes effect on the next shape.
  c->Pen()->SetColor(clBlue);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(0, 0, 3, 3);
  EXPECT_EQ(Picture(b)[0], "bbb.....");
  EXPECT_EQ(Picture(b)[1], "b#b###..");  // a clear brush leaves the inside
  EXPECT_EQ(Picture(b)[2], "bbbrr#..");
}

TEST(Canvas, LinesMoveThePenAndTextMovesItAlong) {
  TBitmap b;
  WhiteBitmap(b, 8, 4);
  TCanvas* c = b.Canvas();
  c->Pen()->SetColor(clBlue);
  c->MoveTo(1, 2);
  c->LineTo(6, 2);
  EXPECT_EQ(Picture(b)[2], ".bbbbb..");  // the end point is not drawn
  EXPECT_EQ(c->PenPos().x, 6);

  TBitmap t;
  WhiteBitmap(t, 60, 20);
  t.Canvas()->TextOut(2, 2, "Ab");
  SIZE extent = t.Canvas()->TextExtent("Ab");
  EXPECT_GT(extent.cx, 0);
  EXPECT_GT(extent.cy, 0);
  EXPECT_EQ(t.Canvas()->PenPos().x, 2 + extent.cx);
}

TEST(Canvas, CopyRectStretchesWithTheCopyMode) {
  TBitmap source, dest;
  WhiteBitmap(source, 2, 1);
  source.Canvas()->SetPixel(1, 0, clRed);
  WhiteBitmap(dest, 8, 2);
  dest.Canvas()->CopyRect(RECT{0, 0, 4, 2}, source.Canvas(), RECT{0, 0, 2, 1});
  EXPECT_EQ(Picture(dest)[1], "..rr....");
  dest.Canvas()->SetCopyMode(NOTSRCCOPY);
  dest.Canvas()->CopyRect(RECT{4, 0, 6, 1}, source.Canvas(), RECT{0, 0, 2, 1});
  EXPECT_EQ(Picture(dest)[0], "..rr#?..");  // inverted: white to black, red to cyan
}

TEST(Canvas, OwnedHandleOrNone) {
  TCanvas canvas;
  EXPECT_FALSE(canvas.HandleAllocated());
  EXPECT_THROW(canvas.Handle(), EInvalidOperation);
  HDC dc = CreateCompatibleDC(0);
  canvas.SetHandle(dc);
  canvas.Pen()->SetColor(clRed);
  canvas.Rectangle(0, 0, 1, 1);
  canvas.SetHandle(0);
  // The pen went back out of the DC, so the DC and the pen can both be deleted.
  EXPECT_NE(DeleteDC(dc), 0);
}

}  // namespace
