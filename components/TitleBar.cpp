/*
 * Shows or hides the owner form's caption by changing its window style and then its height by one
 * caption height. SetVisible picks ShowCaption or HideCaption, and both get the form from
 * OwnerForm and leave a bsNone form alone.
 */
#include "components/TitleBar.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Properties.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_COMPONENT_CLASS_IMPL(TTitlebar, TComponent)

TTitlebar::TTitlebar(TComponent* owner) : TComponent(owner) {}

TTitlebar::~TTitlebar() = default;

void TTitlebar::Loaded() { TComponent::Loaded(); }

void TTitlebar::SetVisible(bool value) {
  if (value)
    ShowCaption();
  else
    HideCaption();
  // Stored last, because both methods read visible_ as the previous state.
  visible_ = value;
}

// Without an owner the result is null and the callers do nothing; an owner that is not a form
// raises EInvalidCast.
TCustomForm* TTitlebar::OwnerForm() const {
  if (!Owner()) return nullptr;
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  if (!form) throw EInvalidCast(SInvalidCast);
  return form;
}

void TTitlebar::HideCaption() {
  TCustomForm* form = OwnerForm();
  if (!form) return;
  const TFormBorderStyle border = form->BorderStyle();
  if (border == bsNone || border == bsToolWindow || border == bsSizeToolWin) return;
  const HWND window = form->Handle();
  const LONG_PTR style = GetWindowLongA(window, GWL_STYLE);
  // WS_CAPTION combines WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a window with
  // just one of them has no caption.
  if ((style & WS_CAPTION) != WS_CAPTION) return;
  LONG_PTR without = style & ~static_cast<LONG_PTR>(WS_CAPTION);
  if (border == bsDialog)
    without |= DS_MODALFRAME | WS_DLGFRAME;
  else
    without |= WS_BORDER;
  SetWindowLongA(window, GWL_STYLE, without);
  // The changes of height make the new frame take effect. A window re-created with its
  // caption while Visible was already False gets its old outer height back, and with it
  // the client height it was designed for.
  if (!visible_) form->SetHeight(form->Height() + GetSystemMetrics(SM_CYCAPTION));
  // With a 23-pixel caption, a height of 400 ends at 377 if visible_ was true, and goes to 423 and
  // back to 400 if it was false.
  form->SetHeight(form->Height() - GetSystemMetrics(SM_CYCAPTION));
  form->Refresh();
}

void TTitlebar::ShowCaption() {
  if (visible_) return;
  TCustomForm* form = OwnerForm();
  if (!form) return;
  const TFormBorderStyle border = form->BorderStyle();
  if (border == bsNone) return;
  const HWND window = form->Handle();
  const LONG_PTR style = GetWindowLongA(window, GWL_STYLE);
  // A window that already has its caption must not grow by another caption height.
  if ((style & WS_CAPTION) == WS_CAPTION) return;
  if (border == bsSingle || border == bsSizeable)
    SetWindowLongA(window, GWL_STYLE, style | WS_CAPTION);
  else if (border == bsDialog)
    SetWindowLongA(window, GWL_STYLE, style | WS_CAPTION | DS_MODALFRAME);
  form->SetHeight(form->Height() + GetSystemMetrics(SM_CYCAPTION));
  form->Refresh();
}

void TitleBarInitialization() {
  Published<TTitlebar>().Boolean("Visible", &TTitlebar::SetVisible);
  RegisterComponentClass<TTitlebar>();
}

void TitleBarFinalization() {}
