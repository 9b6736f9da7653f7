/*
 * Builds a component tree from a textual form description, under a root the caller already made.
 * Lexer cuts the text into tokens; Reader pulls them with one token of lookahead, creating
 * components and setting plain properties at once. References and events are queued, because they
 * may name something further down, and Finish settles them after the last token, then fills the
 * bound form fields and ends the loading state. Syntax faults go through Lexer::Fail, which throws
 * EFormReadError. Nothing is rolled back on a throw, so a root whose reading failed is half
 * filled.
 */
#include "platform/framework/FormReader.h"

#include <memory>

#include "platform/framework/FormsConsts.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Properties.h"

EFormReadError::EFormReadError(const std::string& file, int line, const std::string& name,
                               const std::string& message)
    : Exception(file + ":" + IntToStr(line) + ": " + message), file_(file), line_(line), name_(name),
      reason_(message) {}

// Scans in order of registration, so of two entries with one name the first wins. The pointer
// leads into the vector and holds until the next Bind adds an entry.
const TBindings::Field* TBindings::FindField(const std::string& name) const {
  for (auto& f : fields_)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

const TBindings::Handler* TBindings::FindHandler(const std::string& name) const {
  for (auto& h : handlers_)
    if (SameText(h.name, name)) return &h;
  return nullptr;
}

void ThrowResourceNotFound(const std::string& resourceName) {
  throw EFormReadError(resourceName, 0, resourceName, Format(SResourceNotFound, resourceName));
}

namespace {

struct Token {
  enum Kind { End, Ident, Number, Text, Symbol } kind = End;
  std::string text;  // Ident, Text; Symbol: the character
  int64_t number = 0;
  int line = 1;
};

class Lexer {
 public:
  Lexer(std::string_view text, const std::string& file) : s_(text), file_(file) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a byte-order mark some editors write
  }

  Token Next() {
    SkipBlanks();
    Token t;
    t.line = line_;
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    // The first character settles the kind. A minus opens a number only when a digit or $ follows:
    // -5 and -$1F are numbers, while - 5 falls to the last branch and fails.
    if (IsLetter(c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && (IsLetter(s_[pos_]) || IsDigit(s_[pos_]))) ++pos_;
      t.kind = Token::Ident;
      t.text = std::string(s_.substr(start, pos_ - start));
    } else if (IsDigit(c) || c == '$' || (c == '-' && pos_ + 1 < s_.size() && (IsDigit(s_[pos_ + 1]) || s_[pos_ + 1] == '$'))) {
      ReadNumber(t);
    } else if (c == '"') {
      ReadString(t);
    } else if (c == '{' || c == '}' || c == '=' || c == '[' || c == ']' || c == ',' || c == '.') {
      t.kind = Token::Symbol;
      t.text = std::string(1, c);
      ++pos_;
    } else {
      Fail(t.line, std::string(1, c), Format(SExpected, std::string("un nom, une valeur ou un symbole")));
    }
    return t;
  }

  [[noreturn]] void Fail(int line, const std::string& name, const std::string& message) const {
    throw EFormReadError(file_, line, name, message);
  }

 private:
  static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void SkipBlanks() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Reads sign, optional $ and digits. For -$1F the base becomes 16, the value runs 1, then 1 * 16
  // + 15 = 31, and the token gets -31.
  void ReadNumber(Token& t) {
    t.kind = Token::Number;
    size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int base = 10;
    if (pos_ < s_.size() && s_[pos_] == '$') {
      base = 16;
      ++pos_;
    }
    // The limit is tested before each digit is added, so value stays at or below 2^40 * 16 + 15.
    // The 64-bit arithmetic can't wrap and the negation below fits an int64_t.
    uint64_t value = 0;
    size_t digits = 0;
    bool tooLong = false;
    while (pos_ < s_.size()) {
      int d = base == 16 ? HexValue(s_[pos_]) : (IsDigit(s_[pos_]) ? s_[pos_] - '0' : -1);
      if (d < 0) break;
      // Numbers of a description are at most 32 bits wide; far longer ones are a fault.
      if (value > (UINT64_C(1) << 40))
        tooLong = true;
      else
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      ++pos_;
      ++digits;
    }
    std::string spelled(s_.substr(start, pos_ - start));
    if (tooLong) Fail(t.line, spelled, Format(SExpected, std::string("un nombre de 32 bits")));
    // No digits means a bare $ or -$. A letter right behind, as in 12ab or $1G, is refused here;
    // otherwise the text would split into a number and a name.
    if (digits == 0 || (pos_ < s_.size() && IsLetter(s_[pos_])))
      Fail(t.line, spelled, Format(SExpected, std::string("un nombre")));
    t.number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    t.text = spelled;
  }

  // Enters on the opening quote and collects the decoded text. A line feed fails both plain and
  // after a backslash, so a string never spans lines and line_ needs no change here.
  void ReadString(Token& t) {
    t.kind = Token::Text;
    ++pos_;
    while (true) {
      if (pos_ >= s_.size() || s_[pos_] == '\n') Fail(t.line, t.text, Format(SExpected, std::string("\"")));
      char c = s_[pos_++];
      if (c == '"') break;
      if (c == '\\') {
        if (pos_ >= s_.size()) Fail(t.line, t.text, Format(SExpected, std::string("\"")));
        char e = s_[pos_++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case '"': t.text += '"'; break;
          case '\\': t.text += '\\'; break;
          default: Fail(t.line, std::string("\\") + e, Format(SExpected, std::string("\\n, \\t, \\\" ou \\\\")));
        }
        continue;
      }
      t.text += c;
    }
  }

  std::string_view s_;
  const std::string& file_;
  size_t pos_ = 0;
  int line_ = 1;
};

struct ReferenceFixup {
  TObject* object;
  const TPropInfo* prop;
  std::string target;
  int line;
};

struct EventFixup {
  TObject* object;
  const TPropInfo* prop;
  std::string handler;
  int line;
};

// Recursive-descent reader for one run: tok_ is the next token not yet used, and created_ and the
// two queues are never emptied, so each text needs a new Reader.
class Reader {
 public:
  Reader(TComponent* root, std::string_view text, const std::string& file, const TBindings& bindings,
         const TResourceLookup& lookup)
      : root_(root), lex_(text, file), bindings_(bindings), lookup_(lookup) {}

  void Run() {
    Advance();
    Token cls = Expect(Token::Ident, "un nom de classe");
    bool known = false;
    // The class written may be the root's own or one of its ancestors, so a derived form can read
    // a description made out for its base.
    for (const TClass* c = root_->ClassType(); c; c = c->parent)
      if (SameText(c->name, cls.text)) known = true;
    if (!known) lex_.Fail(cls.line, cls.text, Format(SWrongRootClass, cls.text));
    Token name = Expect(Token::Ident, "un nom de composant");
    // Set before the name and the first property, so that setters already see a loading form.
    // TCustomForm::SetVisible, for one, then merely stores the value.
    root_->SetLoadingState(true);
    SetName(root_, name);
    ReadBlock(root_);
    if (tok_.kind != Token::End) lex_.Fail(tok_.line, tok_.text, Format(SExpected, std::string("la fin du texte")));
    Finish(tok_.line);
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  bool IsSymbol(char c) const { return tok_.kind == Token::Symbol && tok_.text[0] == c; }
  Token Expect(Token::Kind kind, const char* what) {
    if (tok_.kind != kind) lex_.Fail(tok_.line, tok_.text, Format(SExpected, std::string(what)));
    Token t = tok_;
    Advance();
    return t;
  }
  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) lex_.Fail(tok_.line, tok_.text, Format(SExpected, std::string("« ") + c + " »"));
    Advance();
  }

  void SetName(TComponent* c, const Token& name) {
    try {
      c->SetName(name.text);
    } catch (const EComponentError& e) {
      lex_.Fail(name.line, name.text, e.Message());
    }
  }

  // One token after the first name tells the cases apart: a second name, as in TPopupMenu
  // PopupMenu1, starts a component; anything else must continue a property, with a dot or =. Text
  // that ends inside the block fails, as End is no name.
  void ReadBlock(TComponent* component) {
    ExpectSymbol('{');
    while (!IsSymbol('}')) {
      if (tok_.kind != Token::Ident) lex_.Fail(tok_.line, tok_.text, Format(SExpected, std::string("une propriété ou un composant")));
      Token first = tok_;
      Advance();
      if (tok_.kind == Token::Ident)
        ReadComponent(component, first);
      else
        ReadAssignment(component, first);
    }
    Advance();
  }

  // The root owns the new component, while its parent is the container of the block. The order
  // matters: loading state first, then name and parent, then the nested block, so the inner
  // components get a parent that is itself in place.
  void ReadComponent(TComponent* container, const Token& cls) {
    Token name = tok_;
    Advance();
    TPropertyRegistry& registry = TPropertyRegistry::Instance();
    const TClass* type = registry.FindClass(cls.text);
    if (!type) lex_.Fail(cls.line, cls.text, Format(SClassNotFound, cls.text));
    // Constructors may refuse with errors of their own (a silent abort among them): those
    // end the reading as they are.
    TComponent* c = registry.Factory(type)(root_);
    c->SetLoadingState(true);
    created_.push_back(c);
    SetName(c, name);
    try {
      c->SetParentComponent(container);
    } catch (const EComponentError& e) {
      lex_.Fail(name.line, name.text, e.Message());
    }
    ReadBlock(c);
  }

  // Follows a dotted path to the object that really holds the property. For Font.Name, Find yields
  // Font on the component, prop->object steps to the font, the second Find yields Name there, and
  // Apply gets the font as target.
  void ReadAssignment(TComponent* component, const Token& first) {
    TObject* target = component;
    std::string path = first.text;
    const TPropInfo* prop = Find(target, first);
    while (IsSymbol('.')) {
      if (prop->kind != TPropKind::Object) lex_.Fail(first.line, path, Format(SUnknownProperty, path));
      target = prop->object(target);
      Advance();
      Token part = Expect(Token::Ident, "un nom de propriété");
      path += "." + part.text;
      if (!target) lex_.Fail(part.line, path, Format(SUnknownProperty, path));
      prop = Find(target, part, path);
    }
    ExpectSymbol('=');
    int line = tok_.line;
    TPropValue value = ReadValue();
    Apply(target, prop, value, path, line);
  }

  const TPropInfo* Find(TObject* target, const Token& name, const std::string& path = {}) {
    const TPropInfo* p = TPropertyRegistry::Instance().FindProperty(target->ClassType(), name.text);
    const std::string& shown = path.empty() ? name.text : path;
    if (!p) lex_.Fail(name.line, shown, Format(SUnknownProperty, shown));
    return p;
  }

  // Judges by the shape of the tokens alone; whether the value suits the property is left to
  // Apply. A name followed by a string becomes a Graphic, which is unambiguous because no
  // statement begins with a string.
  TPropValue ReadValue() {
    TPropValue v;
    if (tok_.kind == Token::Number) {
      v.kind = TPropValue::Number;
      v.number = tok_.number;
      Advance();
    } else if (tok_.kind == Token::Text) {
      v.kind = TPropValue::Text;
      v.text = tok_.text;
      Advance();
    } else if (tok_.kind == Token::Ident) {
      v.kind = TPropValue::Ident;
      v.text = tok_.text;
      Advance();
      if (tok_.kind == Token::Text) {
        v.kind = TPropValue::Graphic;
        v.file = tok_.text;
        Advance();
      }
    } else if (IsSymbol('[')) {
      v.kind = TPropValue::Members;
      Advance();
      while (!IsSymbol(']')) {
        if (!v.members.empty()) ExpectSymbol(',');
        v.members.push_back(Expect(Token::Ident, "un nom").text);
      }
      Advance();
    } else {
      lex_.Fail(tok_.line, tok_.text, Format(SExpected, std::string("une valeur")));
    }
    return v;
  }

  // Components and events are only queued here, as their targets may come later in the text. The
  // remaining plain kinds go to the property's own setter, whose EPropertyError is given the path
  // and line.
  void Apply(TObject* target, const TPropInfo* prop, const TPropValue& value, const std::string& path, int line) {
    switch (prop->kind) {
      case TPropKind::Component:
        if (value.kind != TPropValue::Ident) BadValue(path, line, "un nom de composant");
        references_.push_back({target, prop, value.text, line});
        return;
      case TPropKind::Event:
        if (value.kind != TPropValue::Ident) BadValue(path, line, "un nom de méthode");
        events_.push_back({target, prop, value.text, line});
        return;
      case TPropKind::Object:
        BadValue(path, line, "une propriété de l'objet");
      case TPropKind::Picture:
        if (value.kind != TPropValue::Graphic) BadValue(path, line, "une classe d'image et un fichier");
        ApplyPicture(target, prop, value, line);
        return;
      default:
        try {
          prop->set(target, value);
        } catch (const EPropertyError& e) {
          BadValue(path, line, e.Message());
        }
    }
  }

  [[noreturn]] void BadValue(const std::string& path, int line, const std::string& expected) {
    lex_.Fail(line, path, Format(SInvalidPropertyValue, path) + " (" + Format(SExpected, expected) + ")");
  }

  // Creates the graphic by class name, loads it from the looked-up bytes and lends it to the
  // property. The unique_ptr deletes it on return, so the pointer passed to setGraphic is good for
  // that call alone.
  void ApplyPicture(TObject* target, const TPropInfo* prop, const TPropValue& value, int line) {
    TGraphicClass cls = TFileFormatsList::Instance().FindClassName(value.text);
    if (!cls || !cls->create) lex_.Fail(line, value.text, Format(SClassNotFound, value.text));
    const void* data = nullptr;
    int64_t size = 0;
    if (!lookup_ || !lookup_(value.file, data, size)) lex_.Fail(line, value.file, Format(SResourceNotFound, value.file));
    std::unique_ptr<TObject> made(cls->create());
    TGraphic* graphic = As<TGraphic>(made.get());
    if (!graphic) lex_.Fail(line, value.text, Format(SClassNotFound, value.text));
    try {
      TBytesStream stream(data, size);
      graphic->LoadFromStream(stream);
    } catch (const Exception& e) {
      lex_.Fail(line, value.file, e.Message());
    }
    prop->setGraphic(target, graphic);
  }

  TComponent* FindByName(const std::string& name) {
    if (SameText(root_->Name(), name)) return root_;
    return root_->FindComponent(name);
  }

  // The line passed in is that of the end of the text, for fields that have no line of their own.
  // References come before events and fields, and Loaded runs when all links stand.
  void Finish(int lastLine) {
    for (auto& r : references_) {
      TComponent* c = FindByName(r.target);
      if (!c) lex_.Fail(r.line, r.target, Format(SComponentNotFound, r.target));
      if (!r.prop->setReference(r.object, c)) lex_.Fail(r.line, r.target, Format(SWrongComponentClass, r.target, r.prop->name));
    }
    for (auto& e : events_) {
      const TBindings::Handler* h = bindings_.FindHandler(e.handler);
      if (!h) lex_.Fail(e.line, e.handler, Format(SMethodNotFound, e.handler));
      std::any handler;
      // make fails when the root is not the form class given to On; bindEvent when the event
      // refuses the handler. Both give the same message.
      if (!h->make(root_, handler) || !e.prop->bindEvent(e.object, handler))
        lex_.Fail(e.line, e.handler, Format(SWrongHandlerType, e.handler, e.prop->name));
    }
    for (auto& f : bindings_.Fields()) {
      TComponent* c = root_->FindComponent(f.name);
      if (!c) lex_.Fail(lastLine, f.name, Format(SFieldNotFound, f.name));
      if (!f.assign(root_, c)) lex_.Fail(lastLine, f.name, Format(SWrongComponentClass, f.name, f.name));
    }
    root_->SetLoadingState(false);
    // Two passes: the state is cleared on all components before the first Loaded, so a Loaded that
    // reaches another component finds it out of loading.
    for (TComponent* c : created_) c->SetLoadingState(false);
    for (TComponent* c : created_) c->Loaded();
    root_->Loaded();
  }

  TComponent* root_;
  Lexer lex_;
  const TBindings& bindings_;
  const TResourceLookup& lookup_;
  Token tok_;
  std::vector<TComponent*> created_;
  std::vector<ReferenceFixup> references_;
  std::vector<EventFixup> events_;
};

}  // namespace

void ReadDescription(TComponent* root, std::string_view text, const std::string& fileName,
                     const TBindings& bindings, const TResourceLookup& lookup) {
  // The temporary Reader lives until Run returns, so the references it keeps to the arguments
  // hold.
  Reader(root, text, fileName, bindings, lookup).Run();
}
