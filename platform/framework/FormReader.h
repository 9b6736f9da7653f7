#pragma once
// The form-description reader.
//
// A description is UTF-8 text. It holds one component, the root (the form), written as
// its class, its name and a block; inside a block come property assignments and nested
// components, in any order:
//
//   // a comment runs to the end of the line
//   TPrincipalForm PrincipalForm {
//     ClientWidth = 632                    // integers: decimal, or $hex
//     Caption = " CORVATEL 1.0"            // strings: "..." with \" \\ \n \t escapes
//     KeyPreview = True                    // True / False
//     BorderStyle = bsDialog               // enumeration names
//     BorderIcons = []                     // sets: [biSystemMenu, biMinimize]
//     Color = clBtnFace                    // colours: cl names, $00BBGGRR or decimal
//     Font.Name = "MS Sans Serif"          // nested objects are filled in place
//     OnCreate = FormCreate                // events: a handler of the form's table
//     TImageAdapter ImageAdapter1 {        // a component: class, name, block
//       PopupMenu = PopupMenu1             // references by name, also forward ones
//       Picture = TBitmap "forms/Swatch.bmp"  // a picture class and an embedded file
//     }
//     TPopupMenu PopupMenu1 { }
//   }
//
// Reading: the root and every component are in the csLoading and csReading states while
// the text is read. Components are created in description order, all owned by the root;
// a control's parent is the component whose block holds it. Properties are set in order
// as they are met. When the text is read, references are resolved, events bound to the
// form's handlers, the form's fields filled, csReading cleared, and Loaded called on
// each component in description order and then on the root. Any fault raises
// EFormReadError naming the file, the line and the name at fault; errors that a
// component's constructor or setter raises itself (a silent abort among them) pass as
// they are. Write the root's own properties before its components: a component may need
// the form's window while it is read, and a window made then keeps the frame it was made
// with.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/rtl/SysUtils.h"

class EFormReadError : public Exception {
 public:
  EFormReadError(const std::string& file, int line, const std::string& name, const std::string& message);
  const std::string& File() const { return file_; }
  int Line() const { return line_; }
  const std::string& Name() const { return name_; }  // the class, property or handler at fault
  const std::string& Reason() const { return reason_; }

 private:
  std::string file_;
  int line_;
  std::string name_;
  std::string reason_;
};

// What a form class gives the reader: its component fields and its event handlers.
class TBindings {
 public:
  struct Field {
    std::string name;
    std::function<bool(TComponent* root, TComponent* component)> assign;  // false: wrong class
  };
  struct Handler {
    std::string name;
    std::function<bool(TComponent* root, std::any& handler)> make;  // false: wrong root
  };

  template <class F, class T>
  TBindings& Bind(const char* name, T* F::*member) {
    fields_.push_back({name, [member](TComponent* root, TComponent* c) {
                         F* form = dynamic_cast<F*>(root);
                         T* typed = dynamic_cast<T*>(c);
                         if (!form || !typed) return false;
                         form->*member = typed;
                         return true;
                       }});
    return *this;
  }
  template <class F, typename... A>
  TBindings& On(const char* name, void (F::*method)(A...)) {
    handlers_.push_back({name, [method](TComponent* root, std::any& out) {
                           F* form = dynamic_cast<F*>(root);
                           if (!form) return false;
                           out = std::function<void(A...)>(
                               [form, method](A... args) { (form->*method)(std::forward<A>(args)...); });
                           return true;
                         }});
    return *this;
  }

  const Field* FindField(const std::string& name) const;
  const Handler* FindHandler(const std::string& name) const;
  const std::vector<Field>& Fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
  std::vector<Handler> handlers_;
};

// The bytes of a file named in a description (pictures); false when there is none.
using TResourceLookup = std::function<bool(const std::string& name, const void*& data, int64_t& size)>;

// Reads `text` into `root`; `fileName` names it in error messages.
void ReadDescription(TComponent* root, std::string_view text, const std::string& fileName,
                     const TBindings& bindings, const TResourceLookup& lookup);

// Reads the description embedded under `resourceName` (e.g. "forms/Programme.form"),
// with its pictures from the embedded files. Inline so that the resource table is linked
// by the program or test that reads, not by this library.
#if __has_include("resources/Resources.h")
#include "resources/Resources.h"
inline bool LookupEmbeddedResource(const std::string& name, const void*& data, int64_t& size) {
  const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
  if (!res) return false;
  data = res->data;
  size = static_cast<int64_t>(res->size);
  return true;
}
void ThrowResourceNotFound(const std::string& resourceName);
inline void ReadDescriptionResource(TComponent* root, const std::string& resourceName,
                                    const TBindings& bindings) {
  const void* data = nullptr;
  int64_t size = 0;
  if (!LookupEmbeddedResource(resourceName, data, size)) ThrowResourceNotFound(resourceName);
  ReadDescription(root, std::string_view(static_cast<const char*>(data), static_cast<size_t>(size)),
                  resourceName, bindings, LookupEmbeddedResource);
}
#endif
