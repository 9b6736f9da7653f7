/*
 * Keeps the items of a context menu and opens it through a presenter function registered from
 * outside. Menu and items hold plain pointers to each other, so each destructor undoes the link
 * from its own side. Popup runs the OnPopup handler, then passes a menu that has items to the
 * presenter.
 */
#include "platform/framework/Menus.h"

#include <algorithm>

#include "platform/framework/FormsConsts.h"

CORVATEL_COMPONENT_CLASS_IMPL(TMenuItem, TComponent)
CORVATEL_COMPONENT_CLASS_IMPL(TPopupMenu, TComponent)

namespace {
TPopupPresenter popupPresenter = nullptr;
}  // namespace

void SetPopupPresenter(TPopupPresenter presenter) { popupPresenter = presenter; }

void TPopupMenu::ShowItems(int x, int y) {
  if (popupPresenter) popupPresenter(this, x, y);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  BeginDestroy();
  if (menu_) menu_->Remove(this);
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  auto* menu = dynamic_cast<TPopupMenu*>(parent);
  if (!menu) throw EComponentError(Format(SParentRequired, Name(), parent ? parent->Name() : std::string()));
  menu->Add(this);
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

TPopupMenu::~TPopupMenu() {
  BeginDestroy();
  // Without this, an item destroyed later would call Remove on a menu that is gone.
  for (TMenuItem* item : items_) item->menu_ = nullptr;
}

void TPopupMenu::Add(TMenuItem* item) {
  // An item sits in one menu at a time; adding it again to the same menu moves it to the end.
  if (item->menu_) item->menu_->Remove(item);
  items_.push_back(item);
  item->menu_ = this;
}

void TPopupMenu::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  if (item->menu_ == this) item->menu_ = nullptr;
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  // The handler runs before the test for items, so it can still fill the menu or empty it.
  if (OnPopup) OnPopup(this);
  if (!items_.empty()) ShowItems(x, y);
}
