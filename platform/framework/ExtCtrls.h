#pragma once
// Panels and picture controls.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/StdCtrls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelWidth = int;

// A container with bevels, an optional single border (two pixels on each side, outside
// the client area) and a centred caption. Descendants draw their own face in Paint.
class TCustomPanel : public TCustomControl {
  CORVATEL_CLASS(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* owner);
  ~TCustomPanel() override;

  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  TBevelWidth BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(TBevelWidth value);
  // Space between the outer and the inner bevel.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // Pixels the bevels take on each side of the client area.
  int BevelsWidth() const;
  // Inside the single border, also before the window exists.
  RECT ClientRect() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& message) override;
  void AlignControls(RECT& rect) override;
  // Bevels, face and caption; descendants may paint their own.
  void Paint() override;
  // The area inside the bevels, in client coordinates.
  RECT FaceRect();
  void PaintBevels(RECT& rect);

 private:
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  TBevelWidth bevelWidth_ = 1;
  int borderWidth_ = 0;
  TFormBorderStyle borderStyle_ = bsNone;
  TAlignment alignment_ = taCenter;
};

class TPanel : public TCustomPanel {
  CORVATEL_CLASS(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// Shows a picture: at its top-left corner, centred, or stretched to the control
// (proportionally if asked); with AutoSize the control takes the picture's size.
class TImage : public TGraphicControl {
  CORVATEL_CLASS(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() { return picture_.get(); }
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);
  // Passed on to the picture: its transparent colour lets the parent show through.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // Where the picture is drawn, in client coordinates.
  RECT DestRect();

  bool CanAutoSize(int& newWidth, int& newHeight) override;

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool center_ = false;
  bool stretch_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
};

// Paints the flat single border of a window with a client edge over the core's 3-D one.
void PaintFlatClientEdge(HWND hwnd);

extern const TIdentTable kBevelCutNames;
extern const TIdentTable kBorderStyleSingleNames;
