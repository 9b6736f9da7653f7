/*
 * Keeps the tree of owners and owned components. A component joins its owner's list when
 * constructed and leaves it when destroyed, and an owner deletes whatever it still holds.
 * Insertions and removals travel down the tree through Notification. Components of different
 * owners can also be linked by free notifications, which are recorded on both sides so that either
 * one may go first.
 */
#include "platform/framework/Component.h"

#include <algorithm>

#include "platform/framework/FormsConsts.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_ABSTRACT_CLASS_IMPL(TComponent, TPersistent)

bool IsValidIdent(const std::string& name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  BeginDestroy();
  // Those that asked to hear of this component's end forget it; it forgets them.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    other->RemoveFreeNotification(this);
    // The link is already gone on both sides here. Only the TComponent part of the dying object is
    // left, so receivers may compare the pointer but not use it as its derived class.
    other->Notification(this, opRemove);
  }
  // The owner is null here when the owner itself is deleting this component, because
  // DestroyComponents removes it first.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::BeginDestroy() {
  if (!(state_ & csDestroying)) state_ |= csDestroying;
  DestroyComponents();
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EComponentError(Format(SListIndexError, index));
  return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Many components may have an empty name, so it matches none; this also lets SetName clear a
  // name without a duplicate error.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError(Format(SInvalidName, name));
  if (owner_) {
    TComponent* same = owner_->FindComponent(name);
    // Finding itself is allowed, so "edit1" can be renamed "Edit1".
    if (same && same != this) throw EComponentError(Format(SDuplicateName, name));
  }
  name_ = name;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_) component->owner_->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  // The notification goes out while the component is still in the list, so it is told as well.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // The list is read afresh each round, because a destructor may free other owned components.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    RemoveComponent(last);
    delete last;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    // The link is made on both sides. The entry is added before this call, so the call back finds
    // it and the recursion ends.
    component->FreeNotification(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it == freeNotifies_.end()) return;
  freeNotifies_.erase(it);
  component->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // A copy: a notified component may free others of the list.
  std::vector<TComponent*> owned = components_;
  // Each pointer is looked up in the live list before use, since an earlier notification may have
  // freed it.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    if (std::find(components_.begin(), components_.end(), *it) != components_.end())
      (*it)->Notification(component, operation);
}

void TComponent::Loaded() { state_ &= ~static_cast<TComponentState>(csLoading); }

void TComponent::SetLoadingState(bool reading) {
  if (reading)
    state_ |= csLoading | csReading;
  else
    state_ &= ~static_cast<TComponentState>(csReading);
}
