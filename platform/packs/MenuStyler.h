/*
 * Holds the settings as plain values behind inline accessors. A setter stores its argument and
 * does nothing else, with no range check, no notice and no repaint, so settings can be given in
 * any order. The target flags are kept together as one bit mask. The font departs from the
 * pattern: it is owned here and handed out by pointer, to be changed in place.
 */
#pragma once
// The menu-style component: its settings are published and kept as the description gives
// them. The controls of this platform already draw in the flat light look these settings
// ask for, so restyling at load time changes nothing further.

#include <cstdint>
#include <memory>

#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Properties.h"

// What the styler restyles.
enum TMenuStylerTarget : uint32_t {
  // Each flag is a single bit, so flags combine with OR: stMainMenu and stEdit together are
  // 0x0011. A new flag needs a free bit, an entry in the name table and, to be on by default, a
  // place in the default mask.
  stMainMenu = 0x0001, stPopupMenu = 0x0002, stToolBar = 0x0004, stControlBar = 0x0008,
  stEdit = 0x0010, stMaskEdit = 0x0020, stMemo = 0x0040, stRichEdit = 0x0080,
  stCheckBox = 0x0100, stRadioButton = 0x0200, stButton = 0x0400, stBitBtn = 0x0800,
  stSpeedButton = 0x1000, stPanel = 0x2000, stGroupBox = 0x4000,
};

class TMenuStyler : public TComponent {
  CORVATEL_CLASS(TMenuStyler, TComponent)
 public:
  explicit TMenuStyler(TComponent* owner);
  ~TMenuStyler() override;

  bool Active() const { return active_; }
  void SetActive(bool v) { active_ = v; }
  bool AutoDetect() const { return autoDetect_; }
  void SetAutoDetect(bool v) { autoDetect_ = v; }
  uint32_t Targets() const { return targets_; }
  // Replaces the whole mask rather than adding to it, and keeps bits that match no flag.
  void SetTargets(uint32_t v) { targets_ = v; }
  int DimLevel() const { return dimLevel_; }
  void SetDimLevel(int v) { dimLevel_ = v; }
  int GrayLevel() const { return grayLevel_; }
  void SetGrayLevel(int v) { grayLevel_ = v; }
  int IconWidth() const { return iconWidth_; }
  void SetIconWidth(int v) { iconWidth_ = v; }
  // The component keeps ownership, so callers must not delete the font or hold the pointer beyond
  // the component's life.
  TFont* MenuFont() { return menuFont_.get(); }

  TColor MenuColor() const { return menuColor_; }
  void SetMenuColor(TColor v) { menuColor_ = v; }
  TColor IconBackColor() const { return iconBackColor_; }
  void SetIconBackColor(TColor v) { iconBackColor_ = v; }
  TColor MenuBarColor() const { return menuBarColor_; }
  void SetMenuBarColor(TColor v) { menuBarColor_ = v; }
  TColor SelectedColor() const { return selectedColor_; }
  void SetSelectedColor(TColor v) { selectedColor_ = v; }
  TColor SelectedBorderColor() const { return selectedBorderColor_; }
  void SetSelectedBorderColor(TColor v) { selectedBorderColor_ = v; }
  TColor SelectedTextColor() const { return selectedTextColor_; }
  void SetSelectedTextColor(TColor v) { selectedTextColor_ = v; }
  TColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(TColor v) { disabledColor_ = v; }
  TColor SeparatorColor() const { return separatorColor_; }
  void SetSeparatorColor(TColor v) { separatorColor_ = v; }
  TColor CheckedColor() const { return checkedColor_; }
  void SetCheckedColor(TColor v) { checkedColor_ = v; }

  bool DrawSelect() const { return drawSelect_; }
  void SetDrawSelect(bool v) { drawSelect_ = v; }
  bool UseDimColor() const { return useDimColor_; }
  void SetUseDimColor(bool v) { useDimColor_ = v; }
  bool UseSystemColors() const { return useSystemColors_; }
  void SetUseSystemColors(bool v) { useSystemColors_ = v; }
  bool Gradient() const { return gradient_; }
  void SetGradient(bool v) { gradient_ = v; }
  bool FlatMenu() const { return flatMenu_; }
  void SetFlatMenu(bool v) { flatMenu_ = v; }
  bool DrawMenuBar() const { return drawMenuBar_; }
  void SetDrawMenuBar(bool v) { drawMenuBar_ = v; }
  bool OverrideOwnerDraw() const { return overrideOwnerDraw_; }
  void SetOverrideOwnerDraw(bool v) { overrideOwnerDraw_ = v; }

 private:
  bool active_ = true;
  bool autoDetect_ = true;
  // All fifteen target flags, 0x0001 to 0x4000, combined.
  uint32_t targets_ = 0x7FFF;
  int dimLevel_ = 30;
  int grayLevel_ = 10;
  int iconWidth_ = 24;
  // Created in the constructor and not replaced afterwards, so the getter has a font to return
  // from the start.
  std::unique_ptr<TFont> menuFont_;
  TColor menuColor_ = clMenu, iconBackColor_ = clBtnFace, menuBarColor_ = clBtnFace,
         selectedColor_ = clHighlight, selectedBorderColor_ = clHighlight, selectedTextColor_ = clMenuText,
         disabledColor_ = clInactiveCaption, separatorColor_ = clBtnFace, checkedColor_ = clHighlight;
  bool drawSelect_ = true, useDimColor_ = true, useSystemColors_ = false, gradient_ = false, flatMenu_ = false,
       drawMenuBar_ = false, overrideOwnerDraw_ = false;
};

// This declaration gives the table external linkage; a const object defined at namespace scope
// would otherwise be local to its source file.
extern const TIdentTable kMenuStylerTargetNames;
