// Published properties of the framework's own classes, registered when the property
// registry is first used.

#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Timer.h"

namespace {

// Ties the property names found in form descriptions to the C++ members that carry them out. Each
// Published chain opens the entry of one class and links names to setters, to getters of owned
// objects or to event fields. RegisterFrameworkClasses is the way in: it enters the component and
// font properties itself, then calls RegisterControls for controls, forms, timers and menus.
// Renaming a string here breaks the descriptions that use it, while the compiler checks just the
// member behind it.
const TIdentTable kFontStyleNames = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
// Used with Enumeration, as a font has one pitch at a time; the styles above go with Set because
// they are bits, which TFont::Handle tests one by one.
const TIdentTable kFontPitchNames = {{"fpDefault", fpDefault}, {"fpVariable", fpVariable}, {"fpFixed", fpFixed}};

void RegisterControls() {
  // SetClientWidth, SetClientHeight and SetVisible are virtual, so through these same entries a
  // form runs the overrides of TCustomForm.
  Published<TControl>()
      .Integer("Left", &TControl::SetLeft)
      .Integer("Top", &TControl::SetTop)
      .Integer("Width", &TControl::SetWidth)
      .Integer("Height", &TControl::SetHeight)
      .Integer("ClientWidth", &TControl::SetClientWidth)
      .Integer("ClientHeight", &TControl::SetClientHeight)
      .Enumeration("Align", &TControl::SetAlign, kAlignNames)
      .Boolean("Visible", &TControl::SetVisible)
      .Boolean("Enabled", &TControl::SetEnabled)
      .Color("Color", &TControl::SetColor)
      .Boolean("ParentColor", &TControl::SetParentColor)
      .Object("Font", &TControl::Font)
      .Boolean("ParentFont", &TControl::SetParentFont)
      .Enumeration("Cursor", &TControl::SetCursor, kCursorNames)
      .Component("PopupMenu", &TControl::SetPopupMenu)
      .Integer("HelpContext", &TControl::SetHelpContext)
      .String("Caption", &TControl::SetCaption)
      .String("Hint", &TControl::SetHint)
      .Boolean("ShowHint", &TControl::SetShowHint)
      .Boolean("AutoSize", &TControl::SetAutoSize)
      .Event("OnClick", &TControl::OnClick)
      .Event("OnDblClick", &TControl::OnDblClick)
      .Event("OnMouseDown", &TControl::OnMouseDown)
      .Event("OnMouseUp", &TControl::OnMouseUp)
      .Event("OnMouseMove", &TControl::OnMouseMove)
      .Event("OnMouseWheel", &TControl::OnMouseWheel)
      .Event("OnContextPopup", &TControl::OnContextPopup)
      .Event("OnResize", &TControl::OnResize);
  // Events pass a pointer to the public field that holds the handler, whereas plain properties go
  // through their setter.
  Published<TWinControl>()
      .Boolean("TabStop", &TWinControl::SetTabStop)
      .Integer("TabOrder", &TWinControl::SetTabOrder)
      .Boolean("DoubleBuffered", &TWinControl::SetDoubleBuffered)
      .Event("OnKeyDown", &TWinControl::OnKeyDown)
      .Event("OnKeyUp", &TWinControl::OnKeyUp)
      .Event("OnKeyPress", &TWinControl::OnKeyPress)
      .Event("OnEnter", &TWinControl::OnEnter)
      .Event("OnExit", &TWinControl::OnExit);
  // BorderIcons is a Set since its values are separate bits: biSystemMenu with biMaximize gives 1
  // + 4 = 5. Icon names a getter because the form owns its TIcon.
  Published<TCustomForm>()
      .Enumeration("BorderStyle", &TCustomForm::SetBorderStyle, kBorderStyleNames)
      .Set("BorderIcons", &TCustomForm::SetBorderIcons, kBorderIconNames)
      .Enumeration("Position", &TCustomForm::SetPosition, kPositionNames)
      .Enumeration("WindowState", &TCustomForm::SetWindowState, kWindowStateNames)
      .Enumeration("FormStyle", &TCustomForm::SetFormStyle, kFormStyleNames)
      .Boolean("KeyPreview", &TCustomForm::SetKeyPreview)
      .Component("ActiveControl", &TCustomForm::SetActiveControl)
      .Graphic("Icon", &TCustomForm::Icon)
      .Event("OnCreate", &TCustomForm::OnCreate)
      .Event("OnDestroy", &TCustomForm::OnDestroy)
      .Event("OnShow", &TCustomForm::OnShow)
      .Event("OnHide", &TCustomForm::OnHide)
      .Event("OnActivate", &TCustomForm::OnActivate)
      .Event("OnDeactivate", &TCustomForm::OnDeactivate)
      .Event("OnClose", &TCustomForm::OnClose)
      .Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
  Published<TTimer>()
      .Boolean("Enabled", &TTimer::SetEnabled)
      .Integer("Interval", &TTimer::SetInterval)
      .Event("OnTimer", &TTimer::OnTimer);
  Published<TPopupMenu>().Boolean("AutoPopup", &TPopupMenu::SetAutoPopup).Event("OnPopup", &TPopupMenu::OnPopup);
  Published<TMenuItem>()
      .String("Caption", &TMenuItem::SetCaption)
      .Boolean("Enabled", &TMenuItem::SetEnabled)
      .Event("OnClick", &TMenuItem::OnClick);

  // TForm is registered without a Published chain of its own because it adds no property to
  // TCustomForm.
  RegisterComponentClass<TTimer>();
  RegisterComponentClass<TPopupMenu>();
  RegisterComponentClass<TMenuItem>();
  RegisterComponentClass<TForm>();
}

}  // namespace

void RegisterFrameworkClasses() {
  Published<TComponent>().Integer("Tag", &TComponent::SetTag);
  // Height and Size end in the same field, as SetSize converts points to a height, so the one
  // applied last wins: Size 8 stores a height of -11.
  Published<TFont>()
      .String("Name", &TFont::SetName)
      .Integer("Height", &TFont::SetHeight)
      .Integer("Size", &TFont::SetSize)
      .Color("Color", &TFont::SetColor)
      .Set("Style", &TFont::SetStyle, kFontStyleNames)
      .Integer("Charset", &TFont::SetCharset)
      .Enumeration("Pitch", &TFont::SetPitch, kFontPitchNames);
  RegisterControls();
}
