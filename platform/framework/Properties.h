#pragma once
// Published properties and creatable component classes, registered by name so that the
// description reader can make components and set their properties.
//
// A class publishes its own properties once, usually in its unit's initialization:
//
//   Published<TImageAdapter>()
//       .Boolean("Center", &TImageAdapter::SetCenter)
//       .Integer("ZoomX", &TImageAdapter::SetZoomX)
//       .Event("OnProgress", &TImageAdapter::OnProgress);
//   RegisterComponentClass<TImageAdapter>();
//
// A lookup walks the class chain, so a class sees its ancestors' properties. Only
// setters are registered: descriptions are read, never written.

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/rtl/SysUtils.h"

class TGraphic;
class TPicture;

enum class TPropKind { Integer, Boolean, String, Enumeration, Set, Color, Component, Object, Picture, Event };

// Names of an enumeration's values, or of a set's members with their bit values.
using TIdentTable = std::vector<std::pair<const char*, int64_t>>;

// A value as it stands in a description.
struct TPropValue {
  enum Kind { Number, Ident, Text, Members, Graphic } kind = Number;
  int64_t number = 0;
  std::string text;                  // Ident, Text; Graphic: the class name
  std::vector<std::string> members;  // Members
  std::string file;                  // Graphic: the embedded file
};

// Raised by a property's setter for a value it cannot take; the reader adds the place.
CORVATEL_EXCEPTION(EPropertyError, Exception);

struct TPropInfo {
  std::string name;
  TPropKind kind = TPropKind::Integer;
  // Integer, Boolean, String, Enumeration, Set, Color.
  std::function<void(TObject*, const TPropValue&)> set;
  // Object: the nested object whose own properties are set in place.
  std::function<TPersistent*(TObject*)> object;
  // Component: false when the component is not of the class the setter takes.
  std::function<bool(TObject*, TComponent*)> setReference;
  // Picture: copies the graphic into the property's picture holder.
  std::function<void(TObject*, TGraphic*)> setGraphic;
  // Event: false when the handler's signature is not the event's.
  std::function<bool(TObject*, const std::any&)> bindEvent;
};

// Properties of one class, ancestors not included.
class TClassProperties {
 public:
  explicit TClassProperties(const TClass* cls) : cls_(cls) {}
  const TClass* Class() const { return cls_; }
  void Add(TPropInfo info);
  const TPropInfo* Find(const std::string& name) const;

 private:
  const TClass* cls_;
  std::vector<TPropInfo> props_;
};

using TComponentFactory = TComponent* (*)(TComponent* owner);

class TPropertyRegistry {
 public:
  // The framework's own classes are registered when the registry is first used.
  static TPropertyRegistry& Instance();
  TClassProperties& ClassProperties(const TClass* cls);
  // Through the class chain, the nearest class first, names without regard to case.
  const TPropInfo* FindProperty(const TClass* cls, const std::string& name) const;

  void RegisterClass(const TClass* cls, TComponentFactory factory);
  const TClass* FindClass(const std::string& name) const;
  TComponentFactory Factory(const TClass* cls) const;

 private:
  TPropertyRegistry() = default;
  std::vector<std::unique_ptr<TClassProperties>> tables_;
  std::vector<std::pair<const TClass*, TComponentFactory>> classes_;
};

// Helpers of the registration builder: value conversions with their checks.
namespace props {
int64_t ToInteger(const TPropValue& v, int64_t low, int64_t high);
bool ToBoolean(const TPropValue& v);
std::string ToString(const TPropValue& v);
int64_t ToEnum(const TPropValue& v, const TIdentTable& names);
int64_t ToSet(const TPropValue& v, const TIdentTable& names);
int32_t ToColor(const TPropValue& v);
void SetPicture(TPicture* picture, TGraphic* graphic);

template <typename T>
using Plain = std::remove_cvref_t<T>;
}  // namespace props

// Builder of one class's property table.
template <class C>
class TPublisher {
 public:
  explicit TPublisher(TClassProperties& table) : table_(table) {}

  template <class B, typename V>
  TPublisher& Integer(const char* name, void (B::*setter)(V)) {
    using T = props::Plain<V>;
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
    int64_t lo, hi;
    if constexpr (std::is_integral_v<T>) {
      lo = static_cast<int64_t>(std::numeric_limits<T>::min());
      hi = std::numeric_limits<T>::max() > static_cast<uint64_t>(INT64_MAX)
               ? INT64_MAX
               : static_cast<int64_t>(std::numeric_limits<T>::max());
    } else {
      lo = INT32_MIN;
      hi = INT32_MAX;
    }
    return Add(name, TPropKind::Integer, [setter, lo, hi](TObject* o, const TPropValue& v) {
      (Self(o)->*setter)(static_cast<T>(props::ToInteger(v, lo, hi)));
    });
  }
  template <class B>
  TPublisher& Boolean(const char* name, void (B::*setter)(bool)) {
    return Add(name, TPropKind::Boolean,
               [setter](TObject* o, const TPropValue& v) { (Self(o)->*setter)(props::ToBoolean(v)); });
  }
  template <class B, typename V>
  TPublisher& String(const char* name, void (B::*setter)(V)) {
    return Add(name, TPropKind::String,
               [setter](TObject* o, const TPropValue& v) { (Self(o)->*setter)(props::ToString(v)); });
  }
  template <class B, typename V>
  TPublisher& Enumeration(const char* name, void (B::*setter)(V), const TIdentTable& names) {
    return Add(name, TPropKind::Enumeration, [setter, &names](TObject* o, const TPropValue& v) {
      (Self(o)->*setter)(static_cast<props::Plain<V>>(props::ToEnum(v, names)));
    });
  }
  template <class B, typename V>
  TPublisher& Set(const char* name, void (B::*setter)(V), const TIdentTable& names) {
    return Add(name, TPropKind::Set, [setter, &names](TObject* o, const TPropValue& v) {
      (Self(o)->*setter)(static_cast<props::Plain<V>>(props::ToSet(v, names)));
    });
  }
  template <class B, typename V>
  TPublisher& Color(const char* name, void (B::*setter)(V)) {
    return Add(name, TPropKind::Color,
               [setter](TObject* o, const TPropValue& v) { (Self(o)->*setter)(props::ToColor(v)); });
  }
  // A reference to another component of the description, resolved when reading ends.
  template <class B, typename T>
  TPublisher& Component(const char* name, void (B::*setter)(T*)) {
    TPropInfo info;
    info.name = name;
    info.kind = TPropKind::Component;
    info.setReference = [setter](TObject* o, TComponent* c) {
      T* target = nullptr;
      if (c) {
        target = dynamic_cast<T*>(c);
        if (!target) return false;
      }
      (Self(o)->*setter)(target);
      return true;
    };
    table_.Add(std::move(info));
    return *this;
  }
  // A nested object, filled in place through its own properties ("Font.Name").
  template <class B, typename T>
  TPublisher& Object(const char* name, T* (B::*getter)()) {
    TPropInfo info;
    info.name = name;
    info.kind = TPropKind::Object;
    info.object = [getter](TObject* o) -> TPersistent* { return (Self(o)->*getter)(); };
    table_.Add(std::move(info));
    return *this;
  }
  template <class B>
  TPublisher& Picture(const char* name, TPicture* (B::*getter)()) {
    TPropInfo info;
    info.name = name;
    info.kind = TPropKind::Picture;
    info.setGraphic = [getter](TObject* o, TGraphic* g) { props::SetPicture((Self(o)->*getter)(), g); };
    table_.Add(std::move(info));
    return *this;
  }
  // A picture object the component holds itself (a glyph bitmap, an icon), filled by
  // assignment from the one the description names.
  template <class B, typename T>
  TPublisher& Graphic(const char* name, T* (B::*getter)()) {
    TPropInfo info;
    info.name = name;
    info.kind = TPropKind::Picture;
    info.setGraphic = [getter](TObject* o, TGraphic* g) { (Self(o)->*getter)()->Assign(g); };
    table_.Add(std::move(info));
    return *this;
  }
  // An event held in a std::function member.
  template <class B, typename E>
  TPublisher& Event(const char* name, E B::*member) {
    TPropInfo info;
    info.name = name;
    info.kind = TPropKind::Event;
    info.bindEvent = [member](TObject* o, const std::any& handler) {
      const E* fn = std::any_cast<E>(&handler);
      if (!fn) return false;
      Self(o)->*member = *fn;
      return true;
    };
    table_.Add(std::move(info));
    return *this;
  }
  // An event with a setter of its own.
  template <class B, typename E>
  TPublisher& EventSetter(const char* name, void (B::*setter)(E)) {
    using F = props::Plain<E>;
    TPropInfo info;
    info.name = name;
    info.kind = TPropKind::Event;
    info.bindEvent = [setter](TObject* o, const std::any& handler) {
      const F* fn = std::any_cast<F>(&handler);
      if (!fn) return false;
      (Self(o)->*setter)(*fn);
      return true;
    };
    table_.Add(std::move(info));
    return *this;
  }

 private:
  static C* Self(TObject* o) { return static_cast<C*>(o); }
  TPublisher& Add(const char* name, TPropKind kind, std::function<void(TObject*, const TPropValue&)> set) {
    TPropInfo info;
    info.name = name;
    info.kind = kind;
    info.set = std::move(set);
    table_.Add(std::move(info));
    return *this;
  }
  TClassProperties& table_;
};

template <class C>
TPublisher<C> Published() {
  return TPublisher<C>(TPropertyRegistry::Instance().ClassProperties(C::StaticClass()));
}

// Makes C creatable by its class name from descriptions.
template <class C>
void RegisterComponentClass() {
  TPropertyRegistry::Instance().RegisterClass(
      C::StaticClass(), [](TComponent* owner) -> TComponent* { return new C(owner); });
}
