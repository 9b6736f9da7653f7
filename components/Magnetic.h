#pragma once
// Moves its owner form when the user drags the form's own client area (every point where
// no child window lies) with the left button, snaps the form's edges to the outer edges of
// chosen target windows within MagEffect pixels, keeps it on the primary screen, and can
// answer the border hit test so that a borderless form resizes from a 5-pixel band. It
// does this from a message handler of its own, put in front of the form's.

#include <cstdint>

#include "platform/framework/Forms.h"

// The target windows that attract the form.
class TMagOption : public TPersistent {
  CORVATEL_CLASS(TMagOption, TPersistent)
 public:
  // The taskbar, the top-level window of class "Shell_TrayWnd".
  bool MagTray() const { return magTray_; }
  void SetMagTray(bool value) { magTray_ = value; }
  // A top-level file-browser window, of class "CabinetWClass".
  bool MagExplorer() const { return magExplorer_; }
  void SetMagExplorer(bool value) { magExplorer_ = value; }
  // The component's custom target window; nothing sets that window, so this never acts.
  bool MagCustom() const { return magCustom_; }
  void SetMagCustom(bool value) { magCustom_ = value; }

 private:
  bool magTray_ = true;
  bool magExplorer_ = false;
  bool magCustom_ = false;
};

class TMagnetic : public TComponent {
  CORVATEL_CLASS(TMagnetic, TComponent)
 public:
  // The owner must be a form; any other owner leaves the component inert.
  explicit TMagnetic(TComponent* owner);
  ~TMagnetic() override;

  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  // Answer the border hit test; after construction true exactly for a bsNone form.
  bool CanResize() const { return canResize_; }
  void SetCanResize(bool value) { canResize_ = value; }
  // The component keeps its own set: assigning copies the three flags.
  TMagOption* MagOption() { return &magOption_; }
  void SetMagOption(const TMagOption* value);
  // The snap distance in pixels.
  int32_t MagEffect() const { return magEffect_; }
  void SetMagEffect(int32_t value) { magEffect_ = value; }

  // Snaps the candidate top-left corner (screen coordinates) to the targets, then clamps
  // it to the primary screen, which wins.
  void SnapPosition(POINT& candidate);

 protected:
  void FormWndProc(TMessage& message);
  void WMLButtonDown(TMessage& message);
  void WMMouseMove(TMessage& message);
  void WMNCHitTest(TMessage& message);

 private:
  // The handler put in front of the form's; recognisable, so that destruction gives the
  // form its handler back only while this one is still in place.
  struct Hook {
    TMagnetic* self;
    void operator()(TMessage& message) const { self->FormWndProc(message); }
  };
  void EndDrag(TMessage& message);
  static void ReadTarget(HWND window, RECT& rect);

  bool active_ = true;
  bool canResize_ = false;
  POINT press_{0, 0};
  POINT candidate_{0, 0};
  int32_t magEffect_ = 10;
  TMagOption magOption_;
  TCustomForm* form_ = nullptr;
  TWndMethod oldWndProc_;
  HWND trayWindow_ = 0;
  HWND explorerWindow_ = 0;
  RECT trayRect_{};
  RECT explorerRect_{};
  RECT customRect_{};
  HWND customWindow_ = 0;
  // A drag runs from a press on the form's own area to the release or the loss of the
  // capture, so a release the form never sees cannot leave it following the pointer.
  bool dragging_ = false;
};

// Publishes the component's properties and makes it creatable from form descriptions.
void MagneticInitialization();
void MagneticFinalization();
