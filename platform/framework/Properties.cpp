/*
 * Keeps a table of settable properties per class and maps class names to factories, so that a
 * description can be turned into components. Registration fills the tables through
 * ClassProperties() and Add(); a reader then uses FindClass(), Factory() and FindProperty(). The
 * props functions check a described value and convert it for the setter, raising EPropertyError
 * when it does not fit.
 */
#include "platform/framework/Properties.h"

#include "platform/framework/FormsConsts.h"
#include "platform/framework/Graphics.h"

void RegisterFrameworkClasses();  // FrameworkClasses.cpp

void TClassProperties::Add(TPropInfo info) {
  // Publishing a name again replaces the entry, so names stay unique within a class, whatever
  // their case.
  for (auto& p : props_)
    if (SameText(p.name, info.name)) {
      p = std::move(info);
      return;
    }
  props_.push_back(std::move(info));
}

const TPropInfo* TClassProperties::Find(const std::string& name) const {
  for (auto& p : props_)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

TPropertyRegistry& TPropertyRegistry::Instance() {
  static TPropertyRegistry registry;
  static bool registered = false;
  if (!registered) {
    // Set before the call, because Published() and RegisterComponentClass() come back through
    // Instance() and would otherwise start the registration again.
    registered = true;
    RegisterFrameworkClasses();
  }
  return registry;
}

TClassProperties& TPropertyRegistry::ClassProperties(const TClass* cls) {
  for (auto& t : tables_)
    if (t->Class() == cls) return *t;
  // Each table has its own allocation, so the reference a TPublisher holds stays valid while
  // tables_ grows.
  tables_.push_back(std::make_unique<TClassProperties>(cls));
  return *tables_.back();
}

const TPropInfo* TPropertyRegistry::FindProperty(const TClass* cls, const std::string& name) const {
  for (const TClass* c = cls; c; c = c->parent)
    for (auto& t : tables_)
      if (t->Class() == c)
        if (const TPropInfo* p = t->Find(name)) return p;
  return nullptr;
}

void TPropertyRegistry::RegisterClass(const TClass* cls, TComponentFactory factory) {
  for (auto& entry : classes_)
    if (entry.first == cls) {
      entry.second = factory;
      return;
    }
  classes_.emplace_back(cls, factory);
}

const TClass* TPropertyRegistry::FindClass(const std::string& name) const {
  for (auto& entry : classes_)
    if (SameText(entry.first->name, name)) return entry.first;
  return nullptr;
}

TComponentFactory TPropertyRegistry::Factory(const TClass* cls) const {
  // Only the exact class matches; an ancestor's factory would create the wrong type.
  for (auto& entry : classes_)
    if (entry.first == cls) return entry.second;
  return nullptr;
}

namespace props {

int64_t ToInteger(const TPropValue& v, int64_t low, int64_t high) {
  if (v.kind != TPropValue::Number) throw EPropertyError("entier");
  if (v.number < low || v.number > high) throw EPropertyError("hors limites");
  return v.number;
}

bool ToBoolean(const TPropValue& v) {
  if (v.kind == TPropValue::Ident) {
    if (SameText(v.text, "True")) return true;
    if (SameText(v.text, "False")) return false;
  }
  throw EPropertyError("True ou False");
}

std::string ToString(const TPropValue& v) {
  if (v.kind != TPropValue::Text) throw EPropertyError("chaîne");
  return v.text;
}

int64_t ToEnum(const TPropValue& v, const TIdentTable& names) {
  if (v.kind == TPropValue::Ident)
    for (auto& [name, value] : names)
      if (SameText(v.text, name)) return value;
  throw EPropertyError("énumération");
}

int64_t ToSet(const TPropValue& v, const TIdentTable& names) {
  if (v.kind != TPropValue::Members) throw EPropertyError("ensemble");
  int64_t bits = 0;
  for (auto& member : v.members) {
    TPropValue one;
    one.kind = TPropValue::Ident;
    one.text = member;
    // Members are joined by their bit values: 1 and 4 give 5. An empty set gives 0, and one
    // unknown name rejects the whole value.
    bits |= ToEnum(one, names);
  }
  return bits;
}

int32_t ToColor(const TPropValue& v) {
  if (v.kind == TPropValue::Number) {
    // The range admits both spellings of a colour with the top bit set: 4278190080 and -16777216
    // give the same 32 bits.
    if (v.number < INT32_MIN || v.number > UINT32_MAX) throw EPropertyError("hors limites");
    return static_cast<int32_t>(static_cast<uint32_t>(v.number));
  }
  TColor color = 0;
  if (v.kind == TPropValue::Ident && IdentToColor(v.text, color)) return color;
  throw EPropertyError("couleur");
}

void SetPicture(TPicture* picture, TGraphic* graphic) {
  if (picture) picture->SetGraphic(graphic);
}

}  // namespace props
