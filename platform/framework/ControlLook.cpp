/*
 * Draws the parts of the standard controls on a canvas and reads '&' markers in captions. The
 * drawing functions set the pen, brush or font they need and leave them changed, so callers must
 * not count on earlier settings. Border functions that take a rectangle by reference shrink it, so
 * calls can be chained from the outside inwards.
 */
#include "platform/framework/ControlLook.h"

#include <cctype>

namespace look {

namespace {

void Line(TCanvas* c, TColor color, int x1, int y1, int x2, int y2) {
  c->Pen()->SetColor(color);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

void Fill(TCanvas* c, TColor color, const RECT& r) {
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color);
  c->FillRect(r);
}

}  // namespace

void FlatFrame(TCanvas* canvas, const RECT& rect, bool hot) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(hot ? clHighlight : clBtnShadow);
  canvas->FrameRect(rect);
}

void BevelLine(TCanvas* canvas, RECT& r, bool raised) {
  // An empty rectangle is neither drawn nor shrunk.
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  TColor topLeft = raised ? clBtnHighlight : clBtnShadow;
  TColor bottomRight = raised ? clBtnShadow : clBtnHighlight;
  // A line leaves out its end pixel, so the order decides the corners. For a 10 by 10 rectangle at
  // 0,0 the top line covers x 0 to 9, then the right line repaints x 9, and the bottom line
  // repaints the lower left corner.
  Line(canvas, topLeft, r.left, r.bottom - 1, r.left, r.top);
  Line(canvas, topLeft, r.left, r.top, r.right, r.top);
  Line(canvas, bottomRight, r.right - 1, r.top, r.right - 1, r.bottom);
  Line(canvas, bottomRight, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
  InflateRect(&r, -1, -1);
}

void SingleBorder(TCanvas* canvas, RECT& r) {
  // Flat: a shadow line outside, a light line inside, no dark 3-D edge.
  FlatFrame(canvas, r, false);
  InflateRect(&r, -1, -1);
  // The brush is still solid from FlatFrame, so only its colour changes.
  canvas->Brush()->SetColor(clBtnHighlight);
  canvas->FrameRect(r);
  InflateRect(&r, -1, -1);
}

void ButtonFace(TCanvas* canvas, const RECT& rect, bool pressed, bool hot, bool focused, bool enabled) {
  RECT r = rect;
  Fill(canvas, pressed ? clBtnFace : clBtnHighlight, r);
  FlatFrame(canvas, r, enabled && (hot || focused || pressed));
  // Focus adds a second frame inside the first, which tells it from a merely hot button.
  if (focused && enabled) {
    InflateRect(&r, -1, -1);
    canvas->Brush()->SetColor(clHighlight);
    canvas->FrameRect(r);
  }
}

void CheckBox(TCanvas* canvas, int x, int y, bool checked, bool hot, bool enabled) {
  RECT r{x, y, x + kBoxSize, y + kBoxSize};
  Fill(canvas, enabled ? clWindow : clBtnFace, r);
  FlatFrame(canvas, r, hot && enabled);
  if (!checked) return;
  TColor mark = enabled ? clWindowText : clGrayText;
  // A tick three pixels thick.
  for (int d = 0; d < 3; ++d) {
    Line(canvas, mark, x + 3, y + 5 + d, x + 5, y + 7 + d);
    Line(canvas, mark, x + 5, y + 7 + d, x + 10, y + 2 + d);
  }
}

void RadioBox(TCanvas* canvas, int x, int y, bool checked, bool hot, bool enabled) {
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(hot && enabled ? clHighlight : clBtnShadow);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(enabled ? clWindow : clBtnFace);
  canvas->Ellipse(x, y, x + kBoxSize, y + kBoxSize);
  if (!checked) return;
  TColor dot = enabled ? clWindowText : clGrayText;
  canvas->Pen()->SetColor(dot);
  canvas->Brush()->SetColor(dot);
  // An inset of 4 on each side of the 13 pixel box leaves a dot 5 pixels across.
  canvas->Ellipse(x + 4, y + 4, x + kBoxSize - 4, y + kBoxSize - 4);
}

void Caption(TCanvas* canvas, RECT rect, const std::string& text, UINT format, bool enabled, TColor color) {
  if (text.empty()) return;
  // A clear brush keeps the text from painting a background over the face.
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetColor(enabled ? color : clGrayText);
  canvas->TextExtent("");  // selects the canvas's font and colours into its DC
  DrawTextA(canvas->Handle(), text.data(), static_cast<int>(text.size()), &rect, format);
}

void FocusRect(TCanvas* canvas, const RECT& rect) { DrawFocusRect(canvas->Handle(), &rect); }

}  // namespace look

char AcceleratorOf(const std::string& caption) {
  // The loop stops before the last character, since a trailing '&' marks nothing.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      // Both characters of "&&" are skipped, so "A && &B" gives 'B'.
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

std::string StripAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // The character after a marker is copied unseen, so "R&&D &File" becomes "R&D File"; a lone
    // '&' at the end is dropped.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    else if (caption[i] == '&') continue;
    out += caption[i];
  }
  return out;
}
