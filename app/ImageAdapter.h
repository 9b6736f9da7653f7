#pragma once
// The program's picture control: a windowless control that owns a picture holder and
// paints the held picture into a rectangle computed from its settings (shrunk to fit
// with the aspect ratio kept, stretched, centred, zoomed in percent).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/Controls.h"
#include "platform/framework/Graphics.h"

class TImageAdapter : public TGraphicControl {
  CORVATEL_CLASS(TImageAdapter, TGraphicControl)
 public:
  explicit TImageAdapter(TComponent* owner);
  ~TImageAdapter() override;

  // The held picture, owned by the control.
  TPicture* Picture() { return picture_.get(); }
  // Copies the picture of `value` into the own holder.
  void SetPicture(TPicture* value);

  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  // Handed to the held picture, except metafiles and icons.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // Repaint while the holder reports loading progress.
  bool IncrementalDisplay() const { return incrementalDisplay_; }
  void SetIncrementalDisplay(bool value) { incrementalDisplay_ = value; }
  int32_t ZoomX() const { return zoomX_; }
  void SetZoomX(int32_t value);
  int32_t ZoomY() const { return zoomY_; }
  void SetZoomY(int32_t value);
  // ZoomX and ZoomY move together; switching it on copies ZoomX into ZoomY.
  bool ZoomEven() const { return zoomEven_; }
  void SetZoomEven(bool value);

  // Where the picture is drawn, in client coordinates; computed afresh on every call.
  RECT ComputeDrawRect();
  // The canvas of the held bitmap; an empty holder first gets a bitmap of the control's
  // size. EInvalidOperation when the holder keeps another kind of picture.
  TCanvas* BitmapCanvas();

  HPALETTE GetPalette() override;
  // Always yes; proposes the picture's width unless aligned to the top or bottom, and its
  // height unless aligned to the left or right.
  bool CanAutoSize(int& newWidth, int& newHeight) override;

  TProgressEvent OnProgress;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

 protected:
  void Paint() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  // The holder's progress handler.
  virtual void HandleLoadProgress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                  const RECT& r, const std::string& msg);
  // The holder's change handler, also run by the setters.
  void HandlePictureChange(TObject* sender);
  // Asks the active form to realise the picture's new palette; true when it did.
  bool ApplyPaletteChange();

 private:
  // Runs the paint operation now on the parent's surface, outside the paint cycle.
  void PaintNow();
  // Stores a changed setting and applies it as a picture change; an equal value does nothing.
  void ChangeSetting(bool& setting, bool value);

  std::unique_ptr<TPicture> picture_;
  bool center_ = false;
  bool proportional_ = false;
  bool stretch_ = false;
  bool transparent_ = false;
  bool incrementalDisplay_ = false;
  int32_t zoomX_ = 0;
  int32_t zoomY_ = 0;
  bool zoomEven_ = false;
  bool drawing_ = false;
};

// Publishes the control's properties and makes it creatable from form descriptions.
void ImageAdapterInitialization();
void ImageAdapterFinalization();
