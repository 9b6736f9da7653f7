#pragma once
// A panel painted with a colour gradient over its inner area, left to right or top to
// bottom, in one segment (Color_1 to Color_2) or two that meet at Percent of the length
// (then on to Color_3). Each segment is solid bands of equal width whose colours step
// evenly toward the segment's end colour.

#include <cstdint>

#include "platform/framework/ExtCtrls.h"

class TGPanel : public TPanel {
  CORVATEL_CLASS(TGPanel, TPanel)
 public:
  explicit TGPanel(TComponent* owner);
  ~TGPanel() override;

  void SetDefaults();

  // False: the control paints as a plain panel.
  bool Active() const { return active_; }
  void SetActive(bool value);
  TColor Color_1() const { return color1_; }
  void SetColor_1(TColor value);
  TColor Color_2() const { return color2_; }
  void SetColor_2(TColor value);
  TColor Color_3() const { return color3_; }
  void SetColor_3(TColor value);
  // True: left to right; false: top to bottom.
  bool Horizontal() const { return horizontal_; }
  void SetHorizontal(bool value);
  // The first segment's share of the length; 100 means a single segment. Values below 1
  // become 1, values above 99 become 100.
  int32_t Percent() const { return percent_; }
  void SetPercent(int32_t value);

  void Click() override;

 protected:
  void Paint() override;
  void PaintGradient();
  void Loaded() override;
  void KeyPress(uint32_t& key) override;

 private:
  void PaintSegment(TColor from, TColor to, int x0, int y0, int w, int h);

  bool active_ = true;
  TColor color1_ = clBtnFace;
  TColor color2_ = clWhite;
  TColor color3_ = clAqua;
  bool horizontal_ = true;
  int32_t percent_ = 100;
};

// Publishes the panel's properties and makes it creatable from form descriptions.
void GPanelInitialization();
void GPanelFinalization();
