/*
 * Supplies the table that pairs each target flag with its text name, and the constructor that
 * gives the menu font its starting look.
 */
#include "platform/packs/MenuStyler.h"

const TIdentTable kMenuStylerTargetNames = {
    {"stMainMenu", stMainMenu}, {"stPopupMenu", stPopupMenu}, {"stToolBar", stToolBar},
    {"stControlBar", stControlBar}, {"stEdit", stEdit}, {"stMaskEdit", stMaskEdit}, {"stMemo", stMemo},
    {"stRichEdit", stRichEdit}, {"stCheckBox", stCheckBox}, {"stRadioButton", stRadioButton},
    {"stButton", stButton}, {"stBitBtn", stBitBtn}, {"stSpeedButton", stSpeedButton}, {"stPanel", stPanel},
    {"stGroupBox", stGroupBox}};

TMenuStyler::TMenuStyler(TComponent* owner) : TComponent(owner), menuFont_(std::make_unique<TFont>()) {
  menuFont_->SetName("Tahoma");
  // By the GDI convention a negative height is the character height without internal leading, here
  // about 8 points at 96 dpi.
  menuFont_->SetHeight(-11);
  menuFont_->SetColor(clMenuText);
}

TMenuStyler::~TMenuStyler() = default;

CORVATEL_COMPONENT_CLASS_IMPL(TMenuStyler, TComponent)
