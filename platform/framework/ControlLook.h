#pragma once
// The flat light look of the standard controls: thin single-colour frames, white faces and
// the selection colour for the focused or hot control, all taken from the system colour
// table so that a changed table restyles every control.

#include <string>

#include "platform/framework/Graphics.h"

namespace look {

// Frames one pixel wide: the shadow colour at rest, the selection colour when hot or focused.
void FlatFrame(TCanvas* canvas, const RECT& rect, bool hot);
// A one-pixel bevel line around `rect` (raised: light top-left, dark bottom-right), then
// `rect` shrinks by one.
void BevelLine(TCanvas* canvas, RECT& rect, bool raised);
// The single border of panels and boxes: two pixels on each side; `rect` shrinks by two.
void SingleBorder(TCanvas* canvas, RECT& rect);
// The face of a push button.
void ButtonFace(TCanvas* canvas, const RECT& rect, bool pressed, bool hot, bool focused, bool enabled);
// The 13 × 13 box of a check box with its mark, at `x`, `y`.
void CheckBox(TCanvas* canvas, int x, int y, bool checked, bool hot, bool enabled);
// The 13 × 13 round box of a radio button with its dot.
void RadioBox(TCanvas* canvas, int x, int y, bool checked, bool hot, bool enabled);
// A caption with its '&' accelerator underlined; grey when disabled. `format` as DrawTextA.
void Caption(TCanvas* canvas, RECT rect, const std::string& text, UINT format, bool enabled,
             TColor color = clBtnText);
// A dotted rectangle around the caption of a focused control.
void FocusRect(TCanvas* canvas, const RECT& rect);

constexpr int kBoxSize = 13;

}  // namespace look

// The character after the first single '&' of a caption, upper-cased (ASCII), or 0.
char AcceleratorOf(const std::string& caption);
// The caption without its '&' markers ("&&" stays one '&').
std::string StripAccelerator(const std::string& caption);
