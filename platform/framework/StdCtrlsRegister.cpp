// Published properties of the standard controls, panels, pictures and scroll boxes.

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Properties.h"
#include "platform/framework/ScrollBox.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/StdCtrlsMenu.h"

namespace {

// Ties published names to members, class by class, then registers the component classes. A name is
// a plain string that the compiler does not check against the member, so renaming a setter leaves
// it as it was, and a misspelt name still compiles.
void RegisterStdCtrls() {
  // Published on TCustomLabel, while the class registered below is TLabel; the edit, check box and
  // panel are split the same way.
  Published<TCustomLabel>()
      .Enumeration("Alignment", &TCustomLabel::SetAlignment, kAlignmentNames)
      .Enumeration("Layout", &TCustomLabel::SetLayout, kTextLayoutNames)
      .Boolean("Transparent", &TCustomLabel::SetTransparent)
      .Boolean("WordWrap", &TCustomLabel::SetWordWrap)
      .Boolean("ShowAccelChar", &TCustomLabel::SetShowAccelChar);
  // OnChange is bound as the event member itself, the other five through setters.
  Published<TCustomEdit>()
      .String("Text", &TCustomEdit::SetText)
      .Boolean("ReadOnly", &TCustomEdit::SetReadOnly)
      .Integer("MaxLength", &TCustomEdit::SetMaxLength)
      .Enumeration("BorderStyle", &TCustomEdit::SetBorderStyle, kEditBorderStyleNames)
      .Boolean("AutoSelect", &TCustomEdit::SetAutoSelect)
      .Event("OnChange", &TCustomEdit::OnChange);
  Published<TButton>()
      .Integer("ModalResult", &TButton::SetModalResult)
      .Boolean("Default", &TButton::SetDefault)
      .Boolean("Cancel", &TButton::SetCancel);
  Published<TCustomCheckBox>()
      .Boolean("Checked", &TCustomCheckBox::SetChecked)
      .Enumeration("State", &TCustomCheckBox::SetState, kCheckBoxStateNames)
      .Boolean("AllowGrayed", &TCustomCheckBox::SetAllowGrayed)
      .Enumeration("Alignment", &TCustomCheckBox::SetAlignment, kAlignmentNames);
  // Checked and Alignment are named again here because these setters belong to TRadioButton, not
  // to TCustomCheckBox.
  Published<TRadioButton>()
      .Boolean("Checked", &TRadioButton::SetChecked)
      .Enumeration("Alignment", &TRadioButton::SetAlignment, kAlignmentNames);
  Published<TCustomPanel>()
      .Enumeration("BevelInner", &TCustomPanel::SetBevelInner, kBevelCutNames)
      .Enumeration("BevelOuter", &TCustomPanel::SetBevelOuter, kBevelCutNames)
      .Integer("BevelWidth", &TCustomPanel::SetBevelWidth)
      .Integer("BorderWidth", &TCustomPanel::SetBorderWidth)
      .Enumeration("BorderStyle", &TCustomPanel::SetBorderStyle, kBorderStyleSingleNames)
      .Enumeration("Alignment", &TCustomPanel::SetAlignment, kAlignmentNames);
  Published<TImage>()
      .Picture("Picture", &TImage::Picture)
      .Boolean("Center", &TImage::SetCenter)
      .Boolean("Stretch", &TImage::SetStretch)
      .Boolean("Proportional", &TImage::SetProportional)
      .Boolean("Transparent", &TImage::SetTransparent);
  // The scroll bar gets properties but no registration below: TScrollBox publishes its two bars as
  // objects, under HorzScrollBar and VertScrollBar.
  Published<TControlScrollBar>()
      .Boolean("Visible", &TControlScrollBar::SetVisible)
      .Boolean("Tracking", &TControlScrollBar::SetTracking)
      .Integer("Increment", &TControlScrollBar::SetIncrement)
      .Integer("Position", &TControlScrollBar::SetPosition);
  Published<TScrollBox>()
      .Object("HorzScrollBar", &TScrollBox::HorzScrollBar)
      .Object("VertScrollBar", &TScrollBox::VertScrollBar)
      .Enumeration("BorderStyle", &TScrollBox::SetBorderStyle, kBorderStyleSingleNames);

  RegisterComponentClass<TLabel>();
  RegisterComponentClass<TEdit>();
  RegisterComponentClass<TButton>();
  RegisterComponentClass<TCheckBox>();
  RegisterComponentClass<TRadioButton>();
  RegisterComponentClass<TPanel>();
  RegisterComponentClass<TImage>();
  RegisterComponentClass<TScrollBox>();
}

}  // namespace

void StdCtrlsInitialization() {
  static bool done = false;
  if (done) return;
  // The flag is raised before the work, so a repeated or nested call returns at once and nothing
  // is registered twice.
  done = true;
  RegisterStdCtrls();
  // The function that opens a menu's window is handed over as a pointer at run time, so this call
  // has to come before the first popup.
  SetPopupPresenter(PresentPopupMenu);
}

// Nothing is undone: the registrations, the presenter and the done flag stay, so a later
// StdCtrlsInitialization does nothing.
void StdCtrlsFinalization() {}
