#pragma once
// The flat spin edits: a flat one-line edit with two arrow buttons on its right. The
// arrows and the Up and Down keys step the value by Increment within MinValue..MaxValue;
// a typed value is brought into the range when the edit loses the focus, and a text that
// is no number gives MinValue.

#include <string>

#include "platform/framework/Controls.h"

class TFlatSpinEditBase : public TCustomControl {
  CORVATEL_CLASS(TFlatSpinEditBase, TCustomControl)
 public:
  static constexpr int kButtonWidth = 15;

  explicit TFlatSpinEditBase(TComponent* owner, int digits = 0);
  ~TFlatSpinEditBase() override;

  const std::string& Text() const { return text_; }
  void SetText(const std::string& value);
  TColor ColorFlat() const { return colorFlat_; }
  void SetColorFlat(TColor v) { colorFlat_ = v; Invalidate(); }
  TColor ColorFocused() const { return colorFocused_; }
  void SetColorFocused(TColor v) { colorFocused_ = v; Invalidate(); }
  TColor ColorBorder() const { return colorBorder_; }
  void SetColorBorder(TColor v) { colorBorder_ = v; Invalidate(); }
  int CaretPos() const { return caret_; }

  // The text's value in the range; MinValue for a text that is no number.
  double ValueAsDouble() const;
  void SetValueAsDouble(double value);
  double MinAsDouble() const { return min_; }
  double MaxAsDouble() const { return max_; }
  void SetRange(double low, double high);
  double IncrementAsDouble() const { return increment_; }
  void SetIncrementAsDouble(double v) { increment_ = v; }
  // One step up (+1) or down (-1) from the current value.
  void Step(int direction);

  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(uint32_t& key) override;
  void DoEnter() override;
  void DoExit() override;

 private:
  std::string FormatValue(double v) const;
  bool ParseText(double& value) const;
  double Clamp(double v) const;
  void Changed();

  int digits_;  // decimals shown; 0 for whole numbers
  std::string text_;
  int caret_ = 0;
  bool selectAll_ = false;
  double min_ = 0, max_ = 0, increment_ = 1;
  TColor colorFlat_ = clWhite;
  TColor colorFocused_ = clWhite;
  TColor colorBorder_ = 0x7F7F7F;
};

class TFlatIntSpinEdit : public TFlatSpinEditBase {
  CORVATEL_CLASS(TFlatIntSpinEdit, TFlatSpinEditBase)
 public:
  explicit TFlatIntSpinEdit(TComponent* owner) : TFlatSpinEditBase(owner, 0) {}
  int Value() const { return static_cast<int>(ValueAsDouble()); }
  void SetValue(int v) { SetValueAsDouble(v); }
  int MinValue() const { return static_cast<int>(MinAsDouble()); }
  void SetMinValue(int v) { SetRange(v, MaxAsDouble()); }
  int MaxValue() const { return static_cast<int>(MaxAsDouble()); }
  void SetMaxValue(int v) { SetRange(MinAsDouble(), v); }
  int Increment() const { return static_cast<int>(IncrementAsDouble()); }
  void SetIncrement(int v) { SetIncrementAsDouble(v); }
};

class TFlatFloatSpinEdit : public TFlatSpinEditBase {
  CORVATEL_CLASS(TFlatFloatSpinEdit, TFlatSpinEditBase)
 public:
  explicit TFlatFloatSpinEdit(TComponent* owner) : TFlatSpinEditBase(owner, 2) {}
  double Value() const { return ValueAsDouble(); }
  void SetValue(double v) { SetValueAsDouble(v); }
  void SetMinValue(double v) { SetRange(v, MaxAsDouble()); }
  void SetMaxValue(double v) { SetRange(MinAsDouble(), v); }
  void SetIncrement(double v) { SetIncrementAsDouble(v); }
  void SetMinValueInt(int v) { SetMinValue(v); }
  void SetMaxValueInt(int v) { SetMaxValue(v); }
  void SetIncrementInt(int v) { SetIncrement(v); }
  void SetValueInt(int v) { SetValue(v); }
};
