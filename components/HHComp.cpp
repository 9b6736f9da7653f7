/*
 * Connects a form to its help file. Loaded saves the form's key-down handler, puts a KeyHook in
 * its place and builds the full path; F1 then reaches FormKeyDown, which takes the topic from
 * FocusedHelpContext. ShowHelp uses the same path, so it depends on Loaded having run.
 */
#include "components/HHComp.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Properties.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

CORVATEL_COMPONENT_CLASS_IMPL(THHComp, TComponent)

THHComp::THHComp(TComponent* owner) : TComponent(owner) {}

THHComp::~THHComp() {
  HtmlHelpA(0, fullHelpPath_.c_str(), HH_CLOSE_ALL, 0);
  // Normally the form goes with the component; one that stays must not call into it.
  if (form_ && !form_->Destroying()) {
    // The target is null once a handler of another type has been assigned, and self tells this
    // hook from another instance's.
    const KeyHook* hook = form_->OnKeyDown.target<KeyHook>();
    if (hook && hook->self == this) form_->OnKeyDown = oldKeyDown_;
  }
}

void THHComp::Loaded() {
  TComponent::Loaded();
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  if (!form) throw EInvalidCast(SInvalidCast);
  form_ = form;
  if (form->OnKeyDown) oldKeyDown_ = form->OnKeyDown;
  form->OnKeyDown = KeyHook{this};
  // With key preview the form sees keys before the focused control; without it, F1 pressed in a
  // child control would not arrive here.
  form->SetKeyPreview(true);
  const std::string exe = Application ? Application->ExeName() : std::string();
  fullHelpPath_ = ExtractFilePath(exe) + helpFile_;
}

void THHComp::ShowHelp() {
  // Without a file name the path would name the program's folder, which is no help file.
  if (helpFile_.empty()) return;
  HtmlHelpA(Application ? Application->Handle() : 0, fullHelpPath_.c_str(), HH_DISPLAY_INDEX, 0);
}

// The nearest nonzero context wins: the focused control, then its owner, then the form.
int THHComp::FocusedHelpContext(TCustomForm* form) const {
  int context = 0;
  TWinControl* focused = form->ActiveControl();
  if (focused) {
    context = focused->HelpContext();
    if (context == 0)
      if (auto* owner = dynamic_cast<TControl*>(focused->Owner()); owner && owner->HelpContext() != 0)
        context = owner->HelpContext();
  }
  if (context == 0) context = form->HelpContext();
  return context;
}

void THHComp::FormKeyDown(TObject* sender, WORD& key, TShiftState shift) {
  if (key == VK_F1 && !(shift & (ssShift | ssCtrl | ssAlt)) && form_) {
    const int context = FocusedHelpContext(form_);
    if (!helpFile_.empty())
      HtmlHelpA(Application ? Application->Handle() : 0, fullHelpPath_.c_str(), HH_HELP_CONTEXT,
                static_cast<DWORD_PTR>(static_cast<uint32_t>(context)));
    // Cleared even without a help file, so the previous handler receives 0 for F1.
    key = 0;
  }
  if (oldKeyDown_) oldKeyDown_(sender, key, shift);
}

void HHCompInitialization() {
  Published<THHComp>().String("HelpFile", &THHComp::SetHelpFile);
  RegisterComponentClass<THHComp>();
}

void HHCompFinalization() {}
