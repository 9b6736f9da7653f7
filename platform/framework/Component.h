#pragma once
// The component model: owners that free what they own, names unique within an owner,
// the loading state of a description being read, and notifications of insertion and
// removal.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

CORVATEL_EXCEPTION(EComponentError, Exception);

enum TComponentStateFlag : uint32_t {
  csLoading = 0x01,
  csReading = 0x02,
  csWriting = 0x04,
  csDestroying = 0x08,
  csDesigning = 0x10,  // never set: there is no form designer
};
using TComponentState = uint32_t;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  CORVATEL_CLASS(TComponent, TPersistent)
 public:
  // Enters the owner's list before any derived constructor body runs. When a derived
  // constructor throws, this base destructor takes the component out of the list again.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // An identifier (letter or '_' first, then letters, digits, '_'), unique among the
  // owner's components without regard to case; "" is allowed. EComponentError otherwise.
  virtual void SetName(const std::string& name);
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t value) { tag_ = value; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  // The owned component of that name, compared without regard to case; nullptr if none.
  TComponent* FindComponent(const std::string& name) const;

  TComponentState ComponentState() const { return state_; }
  bool Loading() const { return (state_ & csLoading) != 0; }
  bool Destroying() const { return (state_ & csDestroying) != 0; }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees the owned components, the last created first.
  void DestroyComponents();

  // `component` will tell this one when it goes, also when it has another owner.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Called once on each component of a description when the whole description is read.
  // The default clears csLoading.
  virtual void Loaded();

  // Used by the description reader around reading a component.
  void SetLoadingState(bool reading);
  // The description reader hands each component the component whose block holds it;
  // controls take it as their parent.
  virtual void SetParentComponent(TComponent* parent) { (void)parent; }

 protected:
  // Told of every component inserted into or removed from this one's owner tree and of
  // components this one asked to be told about. The default passes it to the owned
  // components and forgets free notifications of a component that goes.
  virtual void Notification(TComponent* component, TOperation operation);
  // Marks the component as going and frees its owned components while the members of
  // the most derived class still live: destructors of classes whose members the owned
  // components may use call it first.
  void BeginDestroy();
  void SetComponentState(TComponentState state) { state_ = state; }

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  int32_t tag_ = 0;
  TComponentState state_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
};

bool IsValidIdent(const std::string& name);

// In one .cpp, for a component class: its class reference, whose factory makes an
// instance without an owner. Descriptions create components through
// RegisterComponentClass (Properties.h), with the form as owner.
#define CORVATEL_COMPONENT_CLASS_IMPL(Name, Parent)                                                  \
  const TClass* Name::StaticClass() {                                                                \
    static const TClass cls{#Name, Parent::StaticClass(), []() -> TObject* { return new Name(nullptr); }}; \
    return &cls;                                                                                     \
  }
