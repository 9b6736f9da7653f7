#pragma once
// The scroll box: a container whose children scroll under two optional scroll bars. A bar
// shows when it is visible and the children reach past the client area; with tracking on,
// the children follow the thumb while it is dragged, otherwise when it is let go.

#include <memory>

#include "platform/framework/ExtCtrls.h"

enum TScrollBarKind { sbHorizontal, sbVertical };

class TScrollBox;
class TScrollBoxBar;

// The settings of one of a scroll box's bars.
class TControlScrollBar : public TPersistent {
  CORVATEL_CLASS(TControlScrollBar, TPersistent)
 public:
  TControlScrollBar(TScrollBox* box, TScrollBarKind kind) : box_(box), kind_(kind) {}
  TScrollBarKind Kind() const { return kind_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Tracking() const { return tracking_; }
  void SetTracking(bool value) { tracking_ = value; }
  // Pixels one arrow press scrolls.
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value < 1 ? 1 : value; }
  // Pixels scrolled out at the left or top.
  int Position() const { return position_; }
  void SetPosition(int value);
  // The extent of the children along the bar, client pixels of the unscrolled box.
  int Range() const;
  // Whether the bar is shown now.
  bool Shown() const;

 private:
  friend class TScrollBox;
  TScrollBox* box_;
  TScrollBarKind kind_;
  bool visible_ = true;
  bool tracking_ = false;
  int increment_ = 8;
  int position_ = 0;
};

class TScrollBox : public TCustomControl {
  CORVATEL_CLASS(TScrollBox, TCustomControl)
 public:
  static constexpr int kBarSize = 16;

  explicit TScrollBox(TComponent* owner);
  ~TScrollBox() override;

  TControlScrollBar* HorzScrollBar() { return horz_.get(); }
  TControlScrollBar* VertScrollBar() { return vert_.get(); }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  // Scrolls so that the control's whole rectangle shows, where it fits.
  void ScrollInView(TControl* control);
  // The client area left to the children: the bars take their strips.
  RECT ViewRect();
  // Inside the single border, also before the window exists.
  RECT ClientRect() override;

  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& message) override;
  void AlignControls(RECT& rect) override;
  void Paint() override;
  void MouseWheelAction(TShiftState shift, int delta) override;

 private:
  friend class TControlScrollBar;
  friend class TScrollBoxBar;
  void BarsChanged();
  void ScrollBy(TScrollBarKind kind, int newPosition);
  int ViewSize(TScrollBarKind kind);

  std::unique_ptr<TControlScrollBar> horz_;
  std::unique_ptr<TControlScrollBar> vert_;
  TScrollBoxBar* horzBar_ = nullptr;
  TScrollBoxBar* vertBar_ = nullptr;
  TFormBorderStyle borderStyle_ = bsSingle;
  bool updating_ = false;
};
