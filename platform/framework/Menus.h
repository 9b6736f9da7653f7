#pragma once
// Context menus. A right click offers the popup menu of the control under the mouse, or
// of the nearest parent that has one; OnPopup runs first, and a menu without items shows
// nothing.

#include <string>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"

class TPopupMenu;

// Shows a popup menu's items at a screen point; set by the standard controls' unit, so
// that the menu's looks live with the other controls'.
using TPopupPresenter = void (*)(TPopupMenu* menu, int x, int y);
void SetPopupPresenter(TPopupPresenter presenter);

class TMenuItem : public TComponent {
  CORVATEL_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value) { caption_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  TPopupMenu* Menu() const { return menu_; }
  void SetParentComponent(TComponent* parent) override;
  virtual void Click();

  TNotifyEvent OnClick;

 private:
  friend class TPopupMenu;
  std::string caption_;
  bool enabled_ = true;
  TPopupMenu* menu_ = nullptr;
};

class TPopupMenu : public TComponent {
  CORVATEL_CLASS(TPopupMenu, TComponent)
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool value) { autoPopup_ = value; }
  // The control whose right click opened the menu.
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* c) { popupComponent_ = c; }

  // At a screen point: runs OnPopup, then shows the items, if there are any.
  virtual void Popup(int x, int y);

  TNotifyEvent OnPopup;

 protected:
  // Shows the items at a screen point through the presenter the standard controls set
  // (nothing without one).
  virtual void ShowItems(int x, int y);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::vector<TMenuItem*> items_;
  TComponent* popupComponent_ = nullptr;
  bool autoPopup_ = true;
};
