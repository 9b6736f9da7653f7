#pragma once
// The shade pack: a push button with a gradient face and a colour scheme for each state
// (at rest, mouse over, pressed, disabled), and a panel with a gradient face.

#include <memory>
#include <string>

#include "platform/framework/Controls.h"

// The colours of one state of a shade button.
class TShadeColors : public TPersistent {
  CORVATEL_CLASS(TShadeColors, TPersistent)
 public:
  TShadeColors() : TShadeColors(clWhite, clWhite, clBtnFace, clWhite, clBlack, clBlack) {}
  TShadeColors(TColor face, TColor gradient, TColor dark, TColor light, TColor border, TColor text)
      : Face(face), Gradient(gradient), Dark(dark), Light(light), Border(border), Text(text) {}
  void SetFace(TColor v) { Face = v; Changed(); }
  void SetGradient(TColor v) { Gradient = v; Changed(); }
  void SetDark(TColor v) { Dark = v; Changed(); }
  void SetLight(TColor v) { Light = v; Changed(); }
  void SetBorder(TColor v) { Border = v; Changed(); }
  void SetText(TColor v) { Text = v; Changed(); }

  TColor Face, Gradient, Dark, Light, Border, Text;
  TNotifyEvent OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

enum TShadeColorScheme { csCustom, csDefault };

class TShadeButton : public TCustomControl {
  CORVATEL_CLASS(TShadeButton, TCustomControl)
 public:
  static constexpr TColor kOrange = 0x0080FF;

  explicit TShadeButton(TComponent* owner);
  ~TShadeButton() override;

  TShadeColorScheme ColorScheme() const { return scheme_; }
  void SetColorScheme(TShadeColorScheme value) { scheme_ = value; Invalidate(); }
  TShadeColors* Colors() { return normal_.get(); }
  TShadeColors* ColorsOver() { return over_.get(); }
  TShadeColors* ColorsDown() { return down_.get(); }
  TShadeColors* ColorsDisabled() { return disabled_.get(); }
  TColor FocusColor() const { return focusColor_; }
  void SetFocusColor(TColor v) { focusColor_ = v; Invalidate(); }
  bool Style3D() const { return style3D_; }
  void SetStyle3D(bool v) { style3D_ = v; Invalidate(); }
  bool GradientOn() const { return gradient_; }
  void SetGradientOn(bool v) { gradient_ = v; Invalidate(); }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; Invalidate(); }
  int Spacing() const { return spacing_; }
  void SetSpacing(int v) { spacing_ = v; Invalidate(); }
  bool TransparentGlyph() const { return transparentGlyph_; }
  void SetTransparentGlyph(bool v) { transparentGlyph_ = v; Invalidate(); }
  // Drawn left of the caption.
  TPicture* Glyph() { return glyph_.get(); }

  bool MouseOver() const { return over_state_; }
  bool Pressed() const { return pressed_; }
  // The colours the button paints with now.
  TShadeColors* CurrentColors();

 protected:
  void Paint() override;
  void WndProc(TMessage& message) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;
  void TextChanged() override { Invalidate(); }

 private:
  TShadeColorScheme scheme_ = csCustom;
  std::unique_ptr<TShadeColors> normal_, over_, down_, disabled_;
  std::unique_ptr<TPicture> glyph_;
  TColor focusColor_ = clWhite;
  bool style3D_ = true;
  bool gradient_ = true;
  bool hotTrack_ = true;
  int spacing_ = 4;
  bool transparentGlyph_ = true;
  bool over_state_ = false;
  bool pressed_ = false;      // the left button went down on the button
  bool spaceDown_ = false;
};

class TShadePanel : public TCustomControl {
  CORVATEL_CLASS(TShadePanel, TCustomControl)
 public:
  explicit TShadePanel(TComponent* owner);
  ~TShadePanel() override;
  TColor GradientColor() const { return gradientColor_; }
  void SetGradientColor(TColor v) { gradientColor_ = v; Invalidate(); }
  // Top to bottom when true, left to right otherwise.
  bool Vertical() const { return vertical_; }
  void SetVertical(bool v) { vertical_ = v; Invalidate(); }

 protected:
  void Paint() override;

 private:
  TColor gradientColor_ = clWhite;
  bool vertical_ = true;
};

// Fills `rect` of `canvas` with a linear blend from `from` to `to`.
void FillGradient(TCanvas* canvas, const RECT& rect, TColor from, TColor to, bool vertical);

extern const TIdentTable kShadeColorSchemeNames;
