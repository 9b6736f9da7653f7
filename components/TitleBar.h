#pragma once
// Removes its owner form's caption bar and puts it back, through the window's style bits
// and the form's height, so that the client area keeps its size. Visible records what the
// component last did; each change tests the window's actual style again, which also mends
// a window that the framework re-created with its caption.

#include "platform/framework/Component.h"

class TCustomForm;

class TTitlebar : public TComponent {
  CORVATEL_CLASS(TTitlebar, TComponent)
 public:
  explicit TTitlebar(TComponent* owner);
  ~TTitlebar() override;

  bool Visible() const { return visible_; }
  // Stored in every case, also when the window is left as it is. EInvalidCast for an
  // owner that is not a form.
  void SetVisible(bool value);

 protected:
  void Loaded() override;
  void HideCaption();
  void ShowCaption();

 private:
  // The owner as a form; nullptr without an owner.
  TCustomForm* OwnerForm() const;

  bool visible_ = true;
};

// Publishes the component's property and makes it creatable from form descriptions.
void TitleBarInitialization();
void TitleBarFinalization();
