/*
 * Reads textual form descriptions into component trees and checks the objects that result, or the
 * error that is raised. Two sample components publish properties of many kinds, and their
 * registration has to run before a description that uses them is read. Bindings tie component
 * names to fields of the root and handler names to its methods, while a lookup function supplies
 * files by name. Loaded calls and event handlers append to one shared log, so the order of calls
 * can be compared as a plain list of strings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/Controls.h"
#include "platform/framework/FormReader.h"
#include "platform/framework/Properties.h"

namespace {

// Shared by the components of all tests here, so a test that compares it clears it first.
std::vector<std::string> gEvents;

enum TShade { shLight, shDark };
// One bit for each member, so a set is the OR of its members: [mbTwo, mbFour] is 2 | 4 = 6.
enum TMember : uint32_t { mbOne = 1, mbTwo = 2, mbFour = 4 };
const TIdentTable kShadeNames = {{"shLight", shLight}, {"shDark", shDark}};
const TIdentTable kMemberNames = {{"mbOne", mbOne}, {"mbTwo", mbTwo}, {"mbFour", mbFour}};

// Carries one property for each kind of value the tests read. The setters only store, and the
// fields are public, so a test sees exactly what the reader passed in.
class TThing : public TComponent {
  CORVATEL_CLASS(TThing, TComponent)
 public:
  explicit TThing(TComponent* owner) : TComponent(owner) {}
  void SetCount(int32_t v) { count = v; }
  void SetFlag(bool v) { flag = v; }
  void SetText(const std::string& v) { text = v; }
  void SetShade(TShade v) { shade = v; }
  void SetMembers(uint32_t v) { members = v; }
  void SetColor(TColor v) { color = v; }
  // The parameter is one byte wide, so the reader has to check the range itself: 256 would
  // otherwise arrive here as 0.
  void SetSmall(uint8_t v) { small = v; }
  void SetLink(TComponent* v) { link = v; }
  // Hands out the object itself, so a dotted name such as Font.Height changes the font in place
  // and no setter is needed.
  TFont* Font() { return &font; }
  TPicture* Picture() { return &picture; }
  // Records the parent it is given, so the test can tell the enclosing block from the owner.
  void SetParentComponent(TComponent* p) override { parent = p; }
  void Loaded() override {
    // References are resolved and events bound before any Loaded runs.
    gEvents.push_back("loaded " + Name() + (link ? " linked" : "") + (OnPing ? " bound" : ""));
    TComponent::Loaded();
  }

  int32_t count = 0;
  bool flag = false;
  std::string text;
  TShade shade = shLight;
  // Starts non-empty, so reading 0 after an empty set proves that the reader really called the
  // setter.
  uint32_t members = mbOne;
  TColor color = clBlack;
  uint8_t small = 0;
  TComponent* link = nullptr;
  TComponent* parent = nullptr;
  TFont font;
  TPicture picture;
  TNotifyEvent OnPing;
  TMouseEvent OnPoke;
};
CORVATEL_COMPONENT_CLASS_IMPL(TThing, TComponent)

class TThingRoot : public TComponent {
  CORVATEL_CLASS(TThingRoot, TComponent)
 public:
  explicit TThingRoot(TComponent* owner) : TComponent(owner) {}
  void SetCount(int32_t v) { count = v; }
  void SetCaption(const std::string& v) { caption = v; }
  void Loaded() override {
    gEvents.push_back("loaded root");
    TComponent::Loaded();
  }
  // The cast is unchecked, so the sender must be a TComponent; the tests pass the component that
  // holds the event.
  void ThingPing(TObject* sender) { gEvents.push_back("ping " + static_cast<TComponent*>(sender)->Name()); }
  void ThingPoke(TObject*, TMouseButton button, TShiftState, int x, int y) {
    gEvents.push_back("poke " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  // Its parameters fit neither TNotifyEvent nor TMouseEvent. It exists to be named in a
  // description and refused.
  void WrongShape(TObject*, int) {}

  int32_t count = 0;
  std::string caption;
  TThing* Thing1 = nullptr;
  TThing* Thing2 = nullptr;
};
CORVATEL_COMPONENT_CLASS_IMPL(TThingRoot, TComponent)

void RegisterThings() {
  // Registration lasts for the whole process while several tests call this function, so the flag
  // makes the later calls do nothing.
  static bool done = false;
  if (done) return;
  done = true;
  // Each name is what a description writes before the equals sign. Plain values go through a
  // setter, Font and Picture through a getter that returns the object, and events straight into
  // the member.
  Published<TThing>()
      .Integer("Count", &TThing::SetCount)
      .Boolean("Flag", &TThing::SetFlag)
      .String("Text", &TThing::SetText)
      .Enumeration("Shade", &TThing::SetShade, kShadeNames)
      .Set("Members", &TThing::SetMembers, kMemberNames)
      .Color("Color", &TThing::SetColor)
      .Integer("Small", &TThing::SetSmall)
      .Component("Link", &TThing::SetLink)
      .Object("Font", &TThing::Font)
      .Picture("Picture", &TThing::Picture)
      .Event("OnPing", &TThing::OnPing)
      .Event("OnPoke", &TThing::OnPoke);
  Published<TThingRoot>().Integer("Count", &TThingRoot::SetCount).String("Caption", &TThingRoot::SetCaption);
  // The root class is not registered here, because the tests create the root themselves and the
  // reader fills it; TThing objects are created by class name.
  RegisterComponentClass<TThing>();
}

TBindings Bindings() {
  TBindings b;
  b.Bind("Thing1", &TThingRoot::Thing1)
      .Bind("Thing2", &TThingRoot::Thing2)
      .On("ThingPing", &TThingRoot::ThingPing)
      .On("ThingPoke", &TThingRoot::ThingPoke)
      .On("WrongShape", &TThingRoot::WrongShape);
  return b;
}

// Returns a pointer into a static map, so the bytes outlive the call. Entries of other names do
// not move when one is added, but looking up the same name again rewrites its string, so the
// earlier pointer must not be used after that.
bool FixtureLookup(const std::string& name, const void*& data, int64_t& size) {
  static std::map<std::string, std::string> cache;
  std::ifstream in(std::string(CORVATEL_FIXTURES) + "/forms/" + name, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  cache[name] = ss.str();
  data = cache[name].data();
  size = static_cast<int64_t>(cache[name].size());
  return true;
}

std::string ReadFixture(const std::string& name) {
  const void* data;
  int64_t size;
  // A missing fixture gives an empty string, the same as an empty file.
  if (!FixtureLookup(name, data, size)) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

TEST(Reader, ReadsEveryKindOfValueInOrder) {
  RegisterThings();
  gEvents.clear();
  auto root = std::make_unique<TThingRoot>(nullptr);
  ReadDescription(root.get(), ReadFixture("things.form"), "things.form", Bindings(), FixtureLookup);

  EXPECT_EQ(root->Name(), "Root");
  EXPECT_EQ(root->count, 7);
  EXPECT_EQ(root->caption, "Racine");
  ASSERT_EQ(root->ComponentCount(), 3);  // every component is owned by the root, in order
  TThing* t1 = root->Thing1;
  TThing* t2 = root->Thing2;
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(root->Components(0), t1);
  // Inner lies inside the block of Thing1, yet the root owns it. Its place between the two others
  // follows the order of the text.
  EXPECT_EQ(root->Components(1)->Name(), "Inner");
  EXPECT_EQ(root->Components(2), t2);

  EXPECT_EQ(t1->count, -42);
  EXPECT_TRUE(t1->flag);
  EXPECT_EQ(t1->text, "Déjà \"vu\"\\ok");
  EXPECT_EQ(t1->shade, shDark);
  EXPECT_EQ(t1->members, uint32_t(mbTwo | mbFour));
  EXPECT_EQ(t1->color, clBtnFace);
  EXPECT_EQ(t1->font.Name(), "Arial");
  EXPECT_EQ(t1->font.Height(), -13);
  EXPECT_EQ(t1->font.Style(), fsBold);
  // A forward reference: Thing2 is created after Thing1, so the link can be set only once both
  // exist.
  EXPECT_EQ(t1->link, t2);
  EXPECT_EQ(t2->link, root.get());
  EXPECT_EQ(t1->parent, root.get());
  auto* inner = static_cast<TThing*>(root->Components(1));
  EXPECT_EQ(inner->parent, t1);  // the block that holds it
  // TColor keeps red in the low byte, so this is red 255, green 128, blue 0, and 0xFF0000 further
  // down is pure blue.
  EXPECT_EQ(inner->color, 0x000080FF);
  EXPECT_EQ(inner->small, 255);
  EXPECT_EQ(inner->members, 0u);
  EXPECT_EQ(t2->color, 0xFF0000);

  // The picture: its class, loaded from the named file.
  ASSERT_NE(t1->picture.Graphic(), nullptr);
  EXPECT_EQ(t1->picture.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(t1->picture.Width(), 4);
  EXPECT_EQ(t1->picture.Height(), 2);

  // Loaded runs in description order, then on the root, with references and events set.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"loaded Thing1 linked bound", "loaded Inner",
                                               "loaded Thing2 linked bound", "loaded root"}));
  EXPECT_EQ(root->ComponentState(), 0u);
  EXPECT_EQ(t1->ComponentState(), 0u);

  gEvents.clear();
  t1->OnPing(t1);
  t2->OnPing(t2);
  // The right button has the value 1, which gives "poke 1 3,4" in the log.
  t1->OnPoke(t1, mbRight, 0, 3, 4);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"ping Thing1", "ping Thing2", "poke 1 3,4"}));
}

TEST(Reader, FaultsNameTheFileTheLineAndTheName) {
  RegisterThings();
  struct Case {
    const char* text;
    int line;
    const char* name;
  };
  const Case cases[] = {
      {"TThingRoot R {\n  TNoSuchClass X { }\n}", 2, "TNoSuchClass"},
      {"TThingRoot R {\n\n  Missing = 1\n}", 3, "Missing"},
      {"TThingRoot R {\n  TThing A {\n    Font.Nope = 1\n  }\n}", 3, "Font.Nope"},
      {"TThingRoot R {\n  TThing A { OnPing = NoHandler }\n}", 2, "NoHandler"},
      {"TThingRoot R {\n  TThing A { OnPing = WrongShape }\n}", 2, "WrongShape"},
      {"TThingRoot R {\n  TThing A { Link = Nobody }\n}", 2, "Nobody"},
      {"TThingRoot R {\n  TThing A { Count = \"seven\" }\n}", 2, "Count"},
      {"TThingRoot R {\n  TThing A { Shade = shPurple }\n}", 2, "Shade"},
      {"TThingRoot R {\n  TThing A { Members = [mbOne, mbNine] }\n}", 2, "Members"},
      {"TThingRoot R {\n  TThing A { Small = 256 }\n}", 2, "Small"},
      {"TThingRoot R {\n  TThing A { Flag = Yes }\n}", 2, "Flag"},
      {"TThingRoot R {\n  TThing A { Color = clNoColour }\n}", 2, "Color"},
      {"TThingRoot R {\n  TThing A { Picture = TNoGraphic \"red-4x2.bmp\" }\n}", 2, "TNoGraphic"},
      {"TThingRoot R {\n  TThing A { Picture = TBitmap \"absent.bmp\" }\n}", 2, "absent.bmp"},
      {"TThingRoot R {\n  TThing A { Picture = TBitmap \"things.form\" }\n}", 2, "things.form"},
      {"TThingRoot R {\n  TThing A { }\n  TThing a { }\n}", 3, "a"},
      {"TThingRoot R {\n  TThing A {\n    Text = \"open\n  }\n}", 3, "open"},
      {"TThingRoot R {\n  TThing A { Count = 99999999999999 }\n}", 2, "99999999999999"},
      {"TThingRoot R {\n  TThing A {\n}", 3, ""},
      {"TWrongRoot R { }", 1, "TWrongRoot"},
      {"TThingRoot R { } extra", 1, "extra"},
  };
  for (const Case& c : cases) {
    // A fresh root for each case, because a failed read may leave components behind whose names
    // would clash with the next text.
    auto root = std::make_unique<TThingRoot>(nullptr);
    try {
      // WrongShape is bound and NoHandler is not, which separates a handler of the wrong type from
      // an unknown one. No field is bound, so no missing component can cause the error instead.
      ReadDescription(root.get(), c.text, "case.form", TBindings().On("WrongShape", &TThingRoot::WrongShape), FixtureLookup);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const EFormReadError& e) {
      EXPECT_EQ(e.File(), "case.form") << c.text;
      EXPECT_EQ(e.Line(), c.line) << c.text << " -> " << e.Message();
      EXPECT_EQ(e.Name(), c.name) << c.text << " -> " << e.Message();
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with file and line.
      EXPECT_EQ(std::string(e.what()).rfind("case.form:" + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

// The binding asks for a component called Thing1 and the description has none, so the read fails
// rather than leaving the field null.
TEST(Reader, MissingFieldOfTheFormIsAFault) {
  RegisterThings();
  auto root = std::make_unique<TThingRoot>(nullptr);
  TBindings b;
  b.Bind("Thing1", &TThingRoot::Thing1);
  try {
    ReadDescription(root.get(), "TThingRoot R {\n  TThing Other { }\n}\n", "f.form", b, FixtureLookup);
    ADD_FAILURE();
  } catch (const EFormReadError& e) {
    EXPECT_EQ(e.Name(), "Thing1");
  }
}

TEST(Reader, ControlsTakeTheEnclosingWindowedControlAsParent) {
  auto root = std::make_unique<TWinControl>(nullptr);
  // A control inside a non-visual component has no window to live in.
  const char* bad = "TWinControl W {\n  TTimer T {\n    TControl C { }\n  }\n}";
  RegisterComponentClass<TControl>();
  RegisterComponentClass<TWinControl>();
  EXPECT_THROW(ReadDescription(root.get(), bad, "p.form", TBindings(), FixtureLookup), EFormReadError);

  auto form = std::make_unique<TWinControl>(nullptr);
  // The text starts with a UTF-8 byte order mark and mixes both kinds of line ending; the reader
  // has to accept all of it.
  ReadDescription(form.get(),
                  "\xEF\xBB\xBFTWinControl W {\r\n  TWinControl P {\n    TControl C { Left = 3 }\n  }\n  TControl D { }\n}",
                  "p.form", TBindings(), FixtureLookup);
  auto* p = static_cast<TWinControl*>(form->FindComponent("P"));
  auto* c = static_cast<TControl*>(form->FindComponent("C"));
  ASSERT_TRUE(p && c);
  EXPECT_EQ(c->Parent(), p);
  EXPECT_EQ(c->Owner(), form.get());
  EXPECT_EQ(c->Left(), 3);
  EXPECT_EQ(static_cast<TControl*>(form->FindComponent("D"))->Parent(), form.get());
  // P and D are direct children of the form. C counts under P, although the form owns it.
  EXPECT_EQ(form->ControlCount(), 2);
}

TEST(Reader, EmbeddedDescriptionThatIsMissingIsAFault) {
  auto root = std::make_unique<TThingRoot>(nullptr);
  try {
    ReadDescriptionResource(root.get(), "forms/NoSuchForm.form", TBindings());
    ADD_FAILURE();
  } catch (const EFormReadError& e) {
    // With no text to point into, the error carries the path of the resource as its name.
    EXPECT_EQ(e.Name(), "forms/NoSuchForm.form");
    EXPECT_NE(e.Message().find("introuvable"), std::string::npos);
  }
}
