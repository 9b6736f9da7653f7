#pragma once
// TObject and class references: the run-time type information that the picture registry,
// assignment errors and component creation rely on.

#include <string>

class TObject;

// A class reference: name, parent and, for classes that can be made without arguments,
// a factory. Each class has exactly one, reached through StaticClass().
struct TClass {
  const char* name;
  const TClass* parent;
  TObject* (*create)();  // nullptr for abstract classes

  bool InheritsFrom(const TClass* other) const {
    for (const TClass* c = this; c; c = c->parent)
      if (c == other) return true;
    return false;
  }
};

class TObject {
 public:
  virtual ~TObject() = default;
  static const TClass* StaticClass();
  virtual const TClass* ClassType() const { return StaticClass(); }
  std::string ClassName() const { return ClassType()->name; }
  bool InheritsFrom(const TClass* cls) const { return ClassType()->InheritsFrom(cls); }
};

// In the class body: CORVATEL_CLASS(TBitmap, TGraphic)
#define CORVATEL_CLASS(Name, Parent)                          \
 public:                                                      \
  static const TClass* StaticClass();                         \
  const TClass* ClassType() const override { return Name::StaticClass(); }

// In one .cpp: CORVATEL_CLASS_IMPL(TBitmap, TGraphic) for a class with a default
// constructor, CORVATEL_ABSTRACT_CLASS_IMPL for one without.
#define CORVATEL_CLASS_IMPL(Name, Parent)                                            \
  const TClass* Name::StaticClass() {                                                \
    static const TClass cls{#Name, Parent::StaticClass(), []() -> TObject* { return new Name(); }}; \
    return &cls;                                                                     \
  }
#define CORVATEL_ABSTRACT_CLASS_IMPL(Name, Parent)                  \
  const TClass* Name::StaticClass() {                               \
    static const TClass cls{#Name, Parent::StaticClass(), nullptr}; \
    return &cls;                                                    \
  }

// A checked downcast: nullptr when obj is not of class T.
template <typename T>
T* As(TObject* obj) {
  return obj && obj->InheritsFrom(T::StaticClass()) ? static_cast<T*>(obj) : nullptr;
}
