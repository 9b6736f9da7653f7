/*
 * Paints a panel whose inner area carries a colour gradient. The setters only store a value and
 * invalidate; the drawing happens in Paint, which lets the base panel draw first and then lays the
 * gradient over it. PaintGradient finds the area inside the bevels and cuts it into one or two
 * segments, and PaintSegment fills each of them with solid bands along the chosen direction.
 */
#include "components/GPanel.h"

#include <algorithm>
#include <cstdlib>

#include "platform/framework/Properties.h"

CORVATEL_COMPONENT_CLASS_IMPL(TGPanel, TPanel)

TGPanel::TGPanel(TComponent* owner) : TPanel(owner) { SetDefaults(); }

TGPanel::~TGPanel() = default;

void TGPanel::SetDefaults() {
  active_ = true;
  color1_ = clBtnFace;
  color2_ = clWhite;
  color3_ = clAqua;
  horizontal_ = true;
  percent_ = 100;
}

// Every setter repaints, also for an unchanged value.
void TGPanel::SetActive(bool value) {
  active_ = value;
  Invalidate();
}

void TGPanel::SetColor_1(TColor value) {
  color1_ = value;
  Invalidate();
}

void TGPanel::SetColor_2(TColor value) {
  color2_ = value;
  Invalidate();
}

void TGPanel::SetColor_3(TColor value) {
  color3_ = value;
  Invalidate();
}

void TGPanel::SetHorizontal(bool value) {
  horizontal_ = value;
  Invalidate();
}

void TGPanel::SetPercent(int32_t value) {
  if (value < 1) value = 1;
  if (value > 99) value = 100;
  percent_ = value;
  Invalidate();
}

void TGPanel::Loaded() { TPanel::Loaded(); }

void TGPanel::Click() { TPanel::Click(); }

void TGPanel::KeyPress(uint32_t& key) { TPanel::KeyPress(key); }

void TGPanel::Paint() {
  TPanel::Paint();
  if (active_) PaintGradient();
}

void TGPanel::PaintGradient() {
  // Only raised and lowered bevels narrow the gradient; spaces and the border between
  // the bevels do not.
  int b = 0;
  if (BevelInner() == bvLowered || BevelInner() == bvRaised) b += BevelWidth();
  if (BevelOuter() == bvLowered || BevelOuter() == bvRaised) b += BevelWidth();
  const RECT client = ClientRect();
  const int w = (client.right - client.left) - 2 * b;
  const int h = (client.bottom - client.top) - 2 * b;
  // Multiplies in 64 bits so that a large length cannot overflow. A share that rounds down to 0
  // becomes 1: 2 percent of 30 pixels is 60 / 100 = 0, so the first segment gets one pixel.
  auto part = [this](int n) {
    int p = static_cast<int>(static_cast<int64_t>(n) * percent_ / 100);
    return p == 0 ? 1 : p;
  };
  if (percent_ == 100) {
    PaintSegment(color1_, color2_, b, b, w, h);
  } else if (horizontal_) {
    // The second segment takes what the first leaves, so rounding opens no gap: 201 pixels at 50
    // percent split into 100 and 101.
    const int first = part(w);
    PaintSegment(color1_, color2_, b, b, first, h);
    PaintSegment(color2_, color3_, b + first, b, w - first, h);
  } else {
    const int first = part(h);
    PaintSegment(color1_, color2_, b, b, w, first);
    PaintSegment(color2_, color3_, b, b + first, w, h - first);
  }
}

void TGPanel::PaintSegment(TColor from, TColor to, int x0, int y0, int w, int h) {
  if (from == to) return;  // compared as stored, system colours included
  const COLORREF a = ColorToRGB(from);
  const COLORREF z = ColorToRGB(to);
  // Channels are held in hundredths, lowest byte first; d becomes the largest difference among the
  // three.
  int start[3], delta[3];
  int d = 0;
  for (int c = 0; c < 3; ++c) {
    const int ac = static_cast<int>((a >> (8 * c)) & 0xFF);
    const int zc = static_cast<int>((z >> (8 * c)) & 0xFF);
    start[c] = 100 * ac;
    delta[c] = 100 * (zc - ac);
    d = std::max(d, std::abs(delta[c]));
  }
  const int length = horizontal_ ? w : h;
  if (d == 0 || length <= 0) return;
  // About one band per colour step: the length over the largest channel difference,
  // rounded up, and at least one pixel.
  const int band = static_cast<int64_t>(d) >= static_cast<int64_t>(length) * 100
                       ? 1
                       : static_cast<int>((static_cast<int64_t>(d / 100) + length - 1) * 100 / d);
  // Black to white over 700 pixels has d = 25500, so band is (255 + 699) * 100 / 25500 = 3 and
  // count is 233. Since band never exceeds length, count is at least 1 and the division by it
  // below cannot meet zero.
  const int count = length / band;
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  // The extra pass at i == count fills the remainder, here 700 - 699 = 1 pixel; when the bands fit
  // exactly its size is 0 and it is skipped.
  for (int i = 0; i <= count; ++i) {
    const int offset = i * band;
    const int size = i == count ? length - count * band : band;
    if (size <= 0) continue;
    COLORREF color = 0;
    for (int c = 0; c < 3; ++c) {
      // Dividing hundredths keeps the step's fraction: 255 levels over 200 bands step by 127
      // hundredths and reach 252 at band 199, where whole levels would step by 1 and reach 199.
      const int value = start[c] / 100 + ((delta[c] / count) * i) / 100;
      color |= static_cast<COLORREF>(value & 0xFF) << (8 * c);
    }
    canvas->Brush()->SetColor(static_cast<TColor>(color));
    if (horizontal_)
      canvas->FillRect(RECT{x0 + offset, y0, x0 + offset + size, y0 + h});
    else
      canvas->FillRect(RECT{x0, y0 + offset, x0 + w, y0 + offset + size});
  }
}

void GPanelInitialization() {
  Published<TGPanel>()
      .Boolean("Active", &TGPanel::SetActive)
      .Color("Color_1", &TGPanel::SetColor_1)
      .Color("Color_2", &TGPanel::SetColor_2)
      .Color("Color_3", &TGPanel::SetColor_3)
      .Boolean("Horizontal", &TGPanel::SetHorizontal)
      .Integer("Percent", &TGPanel::SetPercent);
  RegisterComponentClass<TGPanel>();
}

void GPanelFinalization() {}
