/*
 * Checks component ownership, notification, naming and loading state by letting small test
 * components write what happens to them into a shared log. `TLogged` records events under its
 * name, `TRefusing` fails halfway through construction, and `TProbe` reports what its destructor
 * sees. The log outlives a single test, so those that read it empty it first, often again after
 * setup so that it holds just the events of the deletion under test. Components are created with
 * plain `new` because their owner frees them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Component.h"

namespace {

// Records constructions, destructions and notifications in one log.
std::vector<std::string> gLog;

// The log entries carry names, so the name is set before the creation is logged. The destructor
// body runs before that of `TComponent`, which frees owned components, so an owner's entry comes
// ahead of theirs and its name is still readable.
class TLogged : public TComponent {
 public:
  TLogged(TComponent* owner, const std::string& name) : TComponent(owner) {
    SetName(name);
    gLog.push_back("create " + name);
  }
  ~TLogged() override { gLog.push_back("destroy " + Name()); }
  void Loaded() override {
    TComponent::Loaded();
    gLog.push_back("loaded " + Name());
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // A component's notification about itself is left out; " +" marks an insertion and " -" a
    // removal.
    if (component != this)
      gLog.push_back(Name() + (operation == opInsert ? " +" : " -") + component->Name());
  }
};

// Throws from its constructor body, after its base has entered the owner's list.
class TRefusing : public TComponent {
 public:
  explicit TRefusing(TComponent* owner) : TComponent(owner) {
    // Takes the last place in the owner's list as proof that the base constructor has already
    // inserted this component.
    seenInOwner = owner && owner->ComponentCount() > 0 && owner->Components(owner->ComponentCount() - 1) == this;
    child = new TLogged(this, "Inner");
    // Once this is thrown, the destructor of this class does not run, but that of the finished
    // `TComponent` base does. The base therefore has to leave the owner's list and free `child`.
    throw EAbort();
  }
  // Static because the object is gone by the time the test can look.
  static inline bool seenInOwner = false;
  TLogged* child = nullptr;
};

// Its findings go into the caller's variables, since the probe does not survive to be asked. It
// keeps its own pointer to the owner because `Owner()` is expected to be null in the destructor,
// and reads the state through it, so the owner must still exist then.
class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, bool& ownerDestroying, bool& outOfList)
      : TComponent(owner), watched_(owner), ownerDestroying_(ownerDestroying), outOfList_(outOfList) {}
  ~TProbe() override {
    ownerDestroying_ = (watched_->ComponentState() & csDestroying) != 0;
    outOfList_ = Owner() == nullptr;
  }

 private:
  TComponent* watched_;
  bool& ownerDestroying_;
  bool& outOfList_;
};

}  // namespace

TEST(Component, OwnerFreesItsComponentsLastCreatedFirst) {
  gLog.clear();
  {
    auto owner = std::make_unique<TLogged>(nullptr, "Owner");
    new TLogged(owner.get(), "A");
    auto* b = new TLogged(owner.get(), "B");
    new TLogged(b, "B1");
    new TLogged(owner.get(), "C");
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->Owner(), owner.get());
    gLog.clear();
  }
  // The owner's own destructor body runs first; then C, B (with B1), A go, newest first.
  std::vector<std::string> destroyed;
  // Keeps the destructions and drops the removal notices logged between them.
  for (auto& line : gLog)
    if (line.rfind("destroy", 0) == 0) destroyed.push_back(line);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"destroy Owner", "destroy C", "destroy B", "destroy B1", "destroy A"}));
}

TEST(Component, OwnerAndSiblingsHearOfInsertionAndRemoval) {
  gLog.clear();
  auto owner = std::make_unique<TLogged>(nullptr, "Owner");
  auto* a = new TLogged(owner.get(), "A");
  auto* b = new TLogged(owner.get(), "B");
  gLog.clear();
  delete b;
  // The owner is told, and passes it on to every owned component.
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "Owner -B"), gLog.end());
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "A -B"), gLog.end());
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), a);
}

TEST(Component, FreeNotificationReachesAComponentOfAnotherOwner) {
  gLog.clear();
  auto ownerA = std::make_unique<TLogged>(nullptr, "OwnerA");
  auto ownerB = std::make_unique<TLogged>(nullptr, "OwnerB");
  auto* watcher = new TLogged(ownerA.get(), "Watcher");
  auto* watched = new TLogged(ownerB.get(), "Watched");
  // Registers the watcher with a component outside its own owner's tree, which would otherwise
  // have no reason to tell it anything.
  watched->FreeNotification(watcher);
  gLog.clear();
  delete watched;
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "Watcher -Watched"), gLog.end());
  // Once gone, nothing dangles: freeing the watcher later tells nobody.
  delete watcher;
}

TEST(Component, ConstructorThatThrowsLeavesTheOwnerClean) {
  gLog.clear();
  auto owner = std::make_unique<TLogged>(nullptr, "Owner");
  EXPECT_THROW(new TRefusing(owner.get()), EAbort);
  EXPECT_TRUE(TRefusing::seenInOwner);  // it was in the list while its body ran
  EXPECT_EQ(owner->ComponentCount(), 0);
  // What the partly built component owned went with it.
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "destroy Inner"), gLog.end());
}

TEST(Component, NamesAreIdentifiersUniqueInTheOwnerWithoutRegardToCase) {
  auto owner = std::make_unique<TLogged>(nullptr, "Owner");
  auto* a = new TLogged(owner.get(), "Button1");
  auto* b = new TLogged(owner.get(), "Other");
  EXPECT_EQ(owner->FindComponent("BUTTON1"), a);
  EXPECT_EQ(owner->FindComponent("missing"), nullptr);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  // Differs from the sibling "Button1" in case alone and so counts as taken.
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  // Rejected for a leading digit, a space, a letter outside ASCII and a hyphen.
  for (const char* bad : {"1abc", "a b", "é", "a-b"}) EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
  // The empty name is allowed, and since searching for "" finds nothing, an unnamed component
  // cannot be looked up.
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
  b->SetName("_ok2");
  EXPECT_EQ(owner->FindComponent("_OK2"), b);
}

TEST(Component, StateFollowsReadingLoadingAndDestruction) {
  auto owner = std::make_unique<TLogged>(nullptr, "Owner");
  owner->SetLoadingState(true);
  EXPECT_EQ(owner->ComponentState() & (csLoading | csReading), csLoading | csReading);
  // Ending the reading phase clears `csReading` but leaves `csLoading` set until `Loaded` is
  // called.
  owner->SetLoadingState(false);
  EXPECT_EQ(owner->ComponentState() & (csLoading | csReading), csLoading);
  owner->Loaded();
  EXPECT_EQ(owner->ComponentState(), 0u);

  // While the owner goes, its components see it destroying, from outside its list.
  bool ownerDestroying = false, outOfList = false;
  auto* going = new TLogged(nullptr, "Going");
  // Owned by `going`, so the delete below frees it and its destructor fills in the two variables.
  new TProbe(going, ownerDestroying, outOfList);
  delete going;
  EXPECT_TRUE(ownerDestroying);
  EXPECT_TRUE(outOfList);
}
