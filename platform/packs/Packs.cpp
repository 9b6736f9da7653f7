/*
 * Describes the pack components to the property system, one function for each group. Each
 * Published chain ties a property name, as a description spells it, to the member that receives
 * the value, and RegisterComponentClass then registers the class itself. The start-up function
 * runs the groups once for the life of the process, and the closing function only removes the URL
 * opener.
 */
#include "platform/packs/Packs.h"

#include "platform/framework/Properties.h"
#include "platform/packs/FlatSpinEdit.h"
#include "platform/packs/MenuStyler.h"
#include "platform/packs/ShadeButton.h"
#include "platform/packs/UrlLabel.h"

namespace {

// The colour set is described but not registered as a component class, because it occurs only as a
// part of a button, reached through the button's Object entries.
void RegisterShade() {
  Published<TShadeColors>()
      .Color("Face", &TShadeColors::SetFace)
      .Color("Gradient", &TShadeColors::SetGradient)
      .Color("Dark", &TShadeColors::SetDark)
      .Color("Light", &TShadeColors::SetLight)
      .Color("Border", &TShadeColors::SetBorder)
      .Color("Text", &TShadeColors::SetText);
  // Object and Picture entries name a getter instead of a setter: the button creates and owns
  // these parts, so their contents are filled in place and the parts are not replaced. Note that
  // Gradient is a switch here but a colour in the colour set.
  Published<TShadeButton>()
      .Enumeration("ColorScheme", &TShadeButton::SetColorScheme, kShadeColorSchemeNames)
      .Object("Colors", &TShadeButton::Colors)
      .Object("ColorsOver", &TShadeButton::ColorsOver)
      .Object("ColorsDown", &TShadeButton::ColorsDown)
      .Object("ColorsDisabled", &TShadeButton::ColorsDisabled)
      .Color("FocusColor", &TShadeButton::SetFocusColor)
      .Boolean("Style3D", &TShadeButton::SetStyle3D)
      .Boolean("Gradient", &TShadeButton::SetGradientOn)
      .Boolean("HotTrack", &TShadeButton::SetHotTrack)
      .Integer("Spacing", &TShadeButton::SetSpacing)
      .Boolean("TransparentGlyph", &TShadeButton::SetTransparentGlyph)
      .Picture("Glyph", &TShadeButton::Glyph);
  // Lists just what the panel adds; its gradient starts from the Color property that the panel has
  // from its base class.
  Published<TShadePanel>()
      .Color("GradientColor", &TShadePanel::SetGradientColor)
      .Boolean("Vertical", &TShadePanel::SetVertical);
  RegisterComponentClass<TShadeButton>();
  RegisterComponentClass<TShadePanel>();
}

void RegisterSpinEdits() {
  // Properties common to both spin edits are described once on their base, which is not itself
  // registered as a component class.
  Published<TFlatSpinEditBase>()
      .String("Text", &TFlatSpinEditBase::SetText)
      .Color("ColorFlat", &TFlatSpinEditBase::SetColorFlat)
      .Color("ColorFocused", &TFlatSpinEditBase::SetColorFocused)
      .Color("ColorBorder", &TFlatSpinEditBase::SetColorBorder)
      .Event("OnChange", &TFlatSpinEditBase::OnChange);
  Published<TFlatIntSpinEdit>()
      .Integer("MinValue", &TFlatIntSpinEdit::SetMinValue)
      .Integer("MaxValue", &TFlatIntSpinEdit::SetMaxValue)
      .Integer("Increment", &TFlatIntSpinEdit::SetIncrement)
      .Integer("Value", &TFlatIntSpinEdit::SetValue);
  // Descriptions give the float edit's bounds as whole numbers.
  Published<TFlatFloatSpinEdit>()
      .Integer("MinValue", &TFlatFloatSpinEdit::SetMinValueInt)
      .Integer("MaxValue", &TFlatFloatSpinEdit::SetMaxValueInt)
      .Integer("Increment", &TFlatFloatSpinEdit::SetIncrementInt)
      .Integer("Value", &TFlatFloatSpinEdit::SetValueInt);
  RegisterComponentClass<TFlatIntSpinEdit>();
  RegisterComponentClass<TFlatFloatSpinEdit>();
}

void RegisterOthers() {
  // The name tables translate the texts into the label's own enumerations, so the text taCenter
  // selects uaCenter. A new enumerator needs an entry in its table.
  Published<TUrlLabel>()
      .String("Url", &TUrlLabel::SetUrl)
      .Color("HoverColor", &TUrlLabel::SetHoverColor)
      .Enumeration("Alignment", &TUrlLabel::SetAlignment, kUrlAlignmentNames)
      .Enumeration("Layout", &TUrlLabel::SetLayout, kUrlLayoutNames)
      .Boolean("Transparent", &TUrlLabel::SetTransparent);
  RegisterComponentClass<TUrlLabel>();
  // Targets is a Set because several flags can be on together, and it relies on each value in its
  // name table being a separate bit. MenuFont goes by its getter, since the styler owns the font.
  Published<TMenuStyler>()
      .Boolean("Active", &TMenuStyler::SetActive)
      .Boolean("AutoDetect", &TMenuStyler::SetAutoDetect)
      .Set("Targets", &TMenuStyler::SetTargets, kMenuStylerTargetNames)
      .Integer("DimLevel", &TMenuStyler::SetDimLevel)
      .Integer("GrayLevel", &TMenuStyler::SetGrayLevel)
      .Integer("IconWidth", &TMenuStyler::SetIconWidth)
      .Object("MenuFont", &TMenuStyler::MenuFont)
      .Color("MenuColor", &TMenuStyler::SetMenuColor)
      .Color("IconBackColor", &TMenuStyler::SetIconBackColor)
      .Color("MenuBarColor", &TMenuStyler::SetMenuBarColor)
      .Color("SelectedColor", &TMenuStyler::SetSelectedColor)
      .Color("SelectedBorderColor", &TMenuStyler::SetSelectedBorderColor)
      .Color("SelectedTextColor", &TMenuStyler::SetSelectedTextColor)
      .Color("DisabledColor", &TMenuStyler::SetDisabledColor)
      .Color("SeparatorColor", &TMenuStyler::SetSeparatorColor)
      .Color("CheckedColor", &TMenuStyler::SetCheckedColor)
      .Boolean("DrawSelect", &TMenuStyler::SetDrawSelect)
      .Boolean("UseDimColor", &TMenuStyler::SetUseDimColor)
      .Boolean("UseSystemColors", &TMenuStyler::SetUseSystemColors)
      .Boolean("Gradient", &TMenuStyler::SetGradient)
      .Boolean("FlatMenu", &TMenuStyler::SetFlatMenu)
      .Boolean("DrawMenuBar", &TMenuStyler::SetDrawMenuBar)
      .Boolean("OverrideOwnerDraw", &TMenuStyler::SetOverrideOwnerDraw);
  RegisterComponentClass<TMenuStyler>();
}

}  // namespace

void PacksInitialization() {
  // Set before the work starts, so a nested call during registration returns at once as well. It
  // is not cleared by PacksFinalization, so a later start does not register the classes a second
  // time.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterShade();
  RegisterSpinEdits();
  RegisterOthers();
}

// Empties the process-wide opener, so that it no longer holds whatever the host installed.
// Registrations made at start-up stay in place.
void PacksFinalization() { SetUrlOpener(nullptr); }
