/*
 * Paints a push button and a panel directly on their canvases, both able to show a gradient. The
 * button's input handlers record whether the pointer is over it, the left button is held or the
 * space key is held, and then ask for a repaint. Painting reads those flags and the enabled state
 * to choose one of four colour sets and the pressed look. Edits to a colour set or to the glyph
 * come back through their OnChange hooks and repaint too.
 */
#include "platform/packs/ShadeButton.h"

#include <algorithm>

const TIdentTable kShadeColorSchemeNames = {{"csCustom", csCustom}, {"csDefault", csDefault}};

// Draws one strip, a pixel thick, for each step along the direction of the blend. Both end colours
// are reached exactly: over 5 strips a channel going from 0 to 255 takes 0, 63, 127, 191 and 255,
// fractions being dropped.
void FillGradient(TCanvas* canvas, const RECT& rect, TColor from, TColor to, bool vertical) {
  // System colours are resolved to real RGB values first, since their symbolic values have no
  // channels to blend.
  COLORREF a = ColorToRGB(from), b = ColorToRGB(to);
  int span = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  if (span <= 0) return;
  canvas->Brush()->SetStyle(bsSolid);
  for (int i = 0; i < span; ++i) {
    auto mix = [&](int shift) {
      int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
      // A single strip takes the first colour, which also avoids dividing by zero.
      return span > 1 ? ca + (cb - ca) * i / (span - 1) : ca;
    };
    canvas->Brush()->SetColor(static_cast<TColor>(mix(0) | (mix(8) << 8) | (mix(16) << 16)));
    RECT line = vertical ? RECT{rect.left, rect.top + i, rect.right, rect.top + i + 1}
                         : RECT{rect.left + i, rect.top, rect.left + i + 1, rect.bottom};
    canvas->FillRect(line);
  }
}

// --- TShadeButton --------------------------------------------------------------------------

TShadeButton::TShadeButton(TComponent* owner)
    : TCustomControl(owner),
      normal_(std::make_unique<TShadeColors>(clWhite, clWhite, clBtnFace, clWhite, kOrange, clBlack)),
      over_(std::make_unique<TShadeColors>(clWhite, kOrange, clBtnFace, clBtnFace, kOrange, clBlack)),
      down_(std::make_unique<TShadeColors>(clWhite, kOrange, clBtnFace, clWhite, kOrange, clBlack)),
      disabled_(std::make_unique<TShadeColors>(0xEEEEEE, clWhite, 0xD2D2D2, clWhite, clGray, clGray)),
      glyph_(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  SetControlStyle(ControlStyle() | csOpaque);
  // The hooks capture this button; that holds because the button owns the colour sets and they go
  // when it does.
  for (TShadeColors* c : {normal_.get(), over_.get(), down_.get(), disabled_.get()})
    c->OnChange = [this](TObject*) { Invalidate(); };
  glyph_->OnChange = [this](TObject*) { Invalidate(); };
}

// The destructor body runs before the members are released, so the colour sets and the glyph still
// exist during this call.
TShadeButton::~TShadeButton() { BeginDestroy(); }

// The order of the tests is the priority: disabled wins over pressed, and pressed over hover. A
// press dragged off the button shows the resting colours until the pointer returns, unless space
// is held.
TShadeColors* TShadeButton::CurrentColors() {
  if (!Enabled()) return disabled_.get();
  if (pressed_ && over_state_) return down_.get();
  if (spaceDown_) return down_.get();
  if (over_state_ && hotTrack_) return over_.get();
  return normal_.get();
}

void TShadeButton::Paint() {
  TCanvas* c = Canvas();
  TShadeColors* colors = CurrentColors();
  RECT all{0, 0, Width(), Height()};
  // One pixel is left free on each side for the border.
  RECT face{1, 1, Width() - 1, Height() - 1};
  if (gradient_) {
    FillGradient(c, face, colors->Face, colors->Gradient, true);
  } else {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colors->Face);
    c->FillRect(face);
  }
  bool down = (pressed_ && over_state_) || spaceDown_;
  if (style3D_ && Width() > 2 && Height() > 2) {
    // Light above and left, dark below and right; swapped while pressed.
    TColor topLeft = down ? colors->Dark : colors->Light, bottomRight = down ? colors->Light : colors->Dark;
    // One continuous path draws the bevel. LineTo leaves out its end point, so the last line aims
    // at x = 0 to include the pixel at x = 1.
    c->Pen()->SetColor(topLeft);
    c->MoveTo(1, Height() - 2);
    c->LineTo(1, 1);
    c->LineTo(Width() - 2, 1);
    c->Pen()->SetColor(bottomRight);
    c->LineTo(Width() - 2, Height() - 2);
    c->LineTo(0, Height() - 2);
  }
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(colors->Border);
  c->FrameRect(all);

  int shift = down ? 1 : 0;
  std::string text = Caption();
  c->Font()->SetColor(colors->Text);
  SIZE ts = text.empty() ? SIZE{0, 0} : c->TextExtent(text);
  TGraphic* glyph = glyph_->Graphic();
  int gw = glyph && !glyph->Empty() ? glyph->Width() : 0;
  int gh = gw ? glyph->Height() : 0;
  // Spacing counts only when both glyph and text are present. In a width of 75, a 16 pixel glyph,
  // spacing 4 and 30 pixels of text total 50, so the glyph starts at 12 and the text at 32.
  int total = gw + (gw && ts.cx ? spacing_ : 0) + ts.cx;
  int x = (Width() - total) / 2 + shift;
  if (gw) {
    glyph->SetTransparent(transparentGlyph_);
    c->Draw(x, (Height() - gh) / 2 + shift, glyph);
    x += gw + (ts.cx ? spacing_ : 0);
  }
  c->Brush()->SetStyle(bsClear);
  if (!text.empty()) c->TextOut(x, (Height() - ts.cy) / 2 + shift, text);
  // The focus frame is inset by 3 on each side, so a size of 6 or less would leave it no area.
  if (Focused() && Width() > 6 && Height() > 6) {
    RECT focus{3, 3, Width() - 3, Height() - 3};
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(focusColor_);
    c->FrameRect(focus);
  }
}

void TShadeButton::WndProc(TMessage& m) {
  // A quick second press is one more click, as on any push button.
  if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
  TCustomControl::WndProc(m);
}

void TShadeButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    pressed_ = true;
    over_state_ = true;
    Invalidate();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TShadeButton::MouseMove(TShiftState shift, int x, int y) {
  // The far edges are exclusive: at width 75, x = 74 is inside and x = 75 is not.
  bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
  if (inside != over_state_) {
    over_state_ = inside;
    Invalidate();
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TShadeButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && pressed_) {
    pressed_ = false;
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TShadeButton::MouseEnter() {
  over_state_ = true;
  Invalidate();
}

void TShadeButton::MouseLeave() {
  over_state_ = false;
  Invalidate();
}

void TShadeButton::KeyDown(WORD& key, TShiftState shift) {
  // The base class goes first and gets the key by reference, so if it sets the key to 0 neither
  // branch below runs.
  TCustomControl::KeyDown(key, shift);
  if (key == VK_SPACE) {
    spaceDown_ = true;
    Invalidate();
    key = 0;
  } else if (key == VK_RETURN) {
    key = 0;
    // Return clicks on the press, while space waits for its release.
    Click();
  }
}

void TShadeButton::KeyUp(WORD& key, TShiftState shift) {
  TCustomControl::KeyUp(key, shift);
  // A release counts only if the press was seen here and focus has stayed since, because DoExit
  // clears the flag.
  if (key == VK_SPACE && spaceDown_) {
    spaceDown_ = false;
    Invalidate();
    key = 0;
    Click();
  }
}

void TShadeButton::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TShadeButton::DoExit() {
  spaceDown_ = false;
  Invalidate();
  TCustomControl::DoExit();
}

// --- TShadePanel ---------------------------------------------------------------------------

TShadePanel::TShadePanel(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  // Keeps the panel's own colour, the start of its gradient, from following the parent's.
  SetParentColor(false);
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
}

TShadePanel::~TShadePanel() { BeginDestroy(); }

void TShadePanel::Paint() {
  TCanvas* c = Canvas();
  RECT all{0, 0, Width(), Height()};
  FillGradient(c, all, Color(), gradientColor_, vertical_);
  if (!Caption().empty()) {
    c->Brush()->SetStyle(bsClear);
    SIZE ts = c->TextExtent(Caption());
    c->TextOut((Width() - ts.cx) / 2, (Height() - ts.cy) / 2, Caption());
  }
}

CORVATEL_CLASS_IMPL(TShadeColors, TPersistent)
CORVATEL_COMPONENT_CLASS_IMPL(TShadeButton, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TShadePanel, TCustomControl)
