/*
 * Edits a number held as text, with drawing and input handled by the control itself. The text is
 * the only store of the value: reading parses and clamps it, and setting a value formats it and
 * goes through SetText. Keys and the mouse change text_, caret_ and selectAll_, and Changed()
 * repaints and runs OnChange after an edit. Typed text may be out of range or no number until
 * DoExit rewrites it, though ValueAsDouble already gives the corrected value.
 */
#include "platform/packs/FlatSpinEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

TFlatSpinEditBase::TFlatSpinEditBase(TComponent* owner, int digits) : TCustomControl(owner), digits_(digits) {
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetControlStyle((ControlStyle() | csOpaque) & ~csClickEvents);
  text_ = FormatValue(0);
  caret_ = static_cast<int>(text_.size());
}

TFlatSpinEditBase::~TFlatSpinEditBase() { BeginDestroy(); }

std::string TFlatSpinEditBase::FormatValue(double v) const {
  if (digits_ == 0) return IntToStr(static_cast<int64_t>(std::llround(v)));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits_, v);
  std::string s = buffer;
  std::replace(s.begin(), s.end(), '.', ',');  // the French decimal comma
  return s;
}

bool TFlatSpinEditBase::ParseText(double& value) const {
  std::string t = Trim(text_);
  if (t.empty()) return false;
  if (digits_ == 0) {
    int32_t i;
    if (!TryStrToInt(t, i)) return false;
    value = i;
    return true;
  }
  std::replace(t.begin(), t.end(), ',', '.');
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // The whole text must be used up: a lone "-" converts nothing and leaves end on the "-", so it
  // fails, while "1,5" becomes "1.5" and passes. isfinite turns away "inf" and "nan", which strtod
  // accepts.
  if (!end || *end != '\0' || !std::isfinite(d)) return false;
  value = d;
  return true;
}

double TFlatSpinEditBase::Clamp(double v) const {
  // An empty range (both bounds 0) sets no limit.
  if (min_ == 0 && max_ == 0) return v;
  // std::clamp needs low <= high, and the bounds can be set one at a time: with a minimum of 10
  // and the maximum still 0, the upper bound becomes 10 and the result is 10.
  return std::clamp(v, min_, std::max(min_, max_));
}

double TFlatSpinEditBase::ValueAsDouble() const {
  double v;
  if (!ParseText(v)) return min_;
  return Clamp(v);
}

// The value is rounded to the decimals shown: with two, 1.238 is kept as "1,24" and read back as
// 1.24.
void TFlatSpinEditBase::SetValueAsDouble(double value) { SetText(FormatValue(Clamp(value))); }

// The text is left as it is; a value now out of range is rewritten at the next step or when the
// focus leaves.
void TFlatSpinEditBase::SetRange(double low, double high) {
  min_ = low;
  max_ = high;
}

void TFlatSpinEditBase::SetText(const std::string& value) {
  // Equal text raises no OnChange: at a maximum of 10, a step up from "10" clamps 11 back to "10"
  // and ends here.
  if (value == text_) return;
  text_ = value;
  caret_ = static_cast<int>(text_.size());
  Changed();
}

void TFlatSpinEditBase::Changed() {
  Invalidate();
  if (OnChange) OnChange(this);
}

void TFlatSpinEditBase::Step(int direction) {
  SetValueAsDouble(ValueAsDouble() + direction * increment_);
  selectAll_ = false;
}

void TFlatSpinEditBase::Paint() {
  TCanvas* c = Canvas();
  RECT all{0, 0, Width(), Height()};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Focused() ? colorFocused_ : colorFlat_);
  c->FillRect(all);
  c->Brush()->SetColor(colorBorder_);
  c->FrameRect(all);
  // At the default 121 by 21 the buttons start at x = 105 and split at y = 10, with the dividing
  // row in the lower one. MouseDown repeats this arithmetic, so the two must change together.
  int bx = Width() - 1 - kButtonWidth;
  int mid = Height() / 2;
  RECT up{bx, 1, Width() - 1, mid}, down{bx, mid, Width() - 1, Height() - 1};
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(up);
  c->FillRect(down);
  c->Brush()->SetColor(colorBorder_);
  c->FillRect(RECT{bx - 1, 1, bx, Height() - 1});
  c->FillRect(RECT{bx, mid, Width() - 1, mid + 1});
  c->Pen()->SetColor(clBtnText);
  c->Brush()->SetColor(clBtnText);
  int cx = bx + kButtonWidth / 2;
  int uy = (up.top + up.bottom) / 2, dy = (down.top + down.bottom) / 2;
  c->Polygon({POINT{cx - 3, uy + 1}, POINT{cx + 3, uy + 1}, POINT{cx, uy - 2}});
  c->Polygon({POINT{cx - 3, dy - 1}, POINT{cx + 3, dy - 1}, POINT{cx, dy + 2}});

  RECT textRect{3, 1, bx - 2, Height() - 1};
  int ty = (Height() - c->TextHeight("0")) / 2;
  if (Focused() && selectAll_ && !text_.empty()) {
    int w = c->TextWidth(text_);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(RECT{textRect.left, ty, std::min<LONG>(textRect.right, textRect.left + w + 1), ty + c->TextHeight("0")});
    c->Font()->SetColor(clHighlightText);
  } else {
    c->Font()->SetColor(Font()->Color());
  }
  // A clear brush keeps the text from painting over the selection's fill.
  c->Brush()->SetStyle(bsClear);
  c->TextRect(textRect, textRect.left, ty, text_);
  if (Focused() && !selectAll_) {
    int x = textRect.left + c->TextWidth(text_.substr(0, static_cast<size_t>(caret_)));
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Font()->Color());
    c->FillRect(RECT{x, ty, x + 1, ty + c->TextHeight("0")});
  }
}

void TFlatSpinEditBase::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    // Focus comes first: DoEnter selects the whole text, and a click in the text then undoes that
    // and puts the caret at the end.
    if (CanFocus() && !Focused()) SetFocus();
    if (x >= Width() - 1 - kButtonWidth) {
      Step(y < Height() / 2 ? 1 : -1);
    } else {
      selectAll_ = false;
      caret_ = static_cast<int>(text_.size());
      Invalidate();
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TFlatSpinEditBase::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  int n = static_cast<int>(text_.size());
  switch (key) {
    case VK_UP: Step(1); break;
    case VK_DOWN: Step(-1); break;
    case VK_LEFT: caret_ = std::max(0, caret_ - 1); selectAll_ = false; Invalidate(); break;
    case VK_RIGHT: caret_ = std::min(n, caret_ + 1); selectAll_ = false; Invalidate(); break;
    case VK_HOME: caret_ = 0; selectAll_ = false; Invalidate(); break;
    case VK_END: caret_ = n; selectAll_ = false; Invalidate(); break;
    case VK_DELETE:
      if (selectAll_) {
        selectAll_ = false;
        SetText("");
      } else if (caret_ < n) {
        int keep = caret_;
        text_.erase(static_cast<size_t>(caret_), 1);
        caret_ = keep;
        Changed();
      }
      break;
    default: return;
  }
  key = 0;
}

void TFlatSpinEditBase::KeyPress(uint32_t& key) {
  TCustomControl::KeyPress(key);
  if (key == 0) return;
  if (key == VK_BACK) {
    if (selectAll_) {
      selectAll_ = false;
      SetText("");
    } else if (caret_ > 0) {
      text_.erase(static_cast<size_t>(caret_ - 1), 1);
      --caret_;
      Changed();
    }
    key = 0;
    return;
  }
  // Signs and separators are let in at any position; whether the text is a number is left to
  // ParseText.
  bool allowed = (key >= '0' && key <= '9') || key == '-' || key == '+' || (digits_ > 0 && (key == ',' || key == '.'));
  if (!allowed) {
    if (key >= 0x20) key = 0;  // the edit takes numbers only
    return;
  }
  // Cleared by hand rather than through SetText, so that replacing the selection runs OnChange
  // once, not twice.
  if (selectAll_) {
    text_.clear();
    caret_ = 0;
    selectAll_ = false;
  }
  text_.insert(static_cast<size_t>(caret_), 1, static_cast<char>(key));
  ++caret_;
  key = 0;
  Changed();
}

void TFlatSpinEditBase::DoEnter() {
  selectAll_ = true;
  caret_ = static_cast<int>(text_.size());
  Invalidate();
  TCustomControl::DoEnter();
}

// With a range of 1 to 100, a typed "150" becomes "100" and a lone "-" becomes the minimum; either
// rewrite runs OnChange.
void TFlatSpinEditBase::DoExit() {
  selectAll_ = false;
  // The value read from now on is the one shown.
  SetText(FormatValue(ValueAsDouble()));
  Invalidate();
  TCustomControl::DoExit();
}

CORVATEL_COMPONENT_CLASS_IMPL(TFlatSpinEditBase, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TFlatIntSpinEdit, TFlatSpinEditBase)
CORVATEL_COMPONENT_CLASS_IMPL(TFlatFloatSpinEdit, TFlatSpinEditBase)
