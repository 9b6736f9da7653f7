/*
 * Tests loading a form from a description text, and starting and stopping units in order. The
 * sample form's constructor binds names to members and handlers and then loads the text; the test
 * drives the running form from an idle hook, and the handlers write what happened to a log that is
 * compared after the main loop ends. Screen, framework, component classes and form must be set up
 * in that order before Run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Timer.h"
#include "platform/framework/Units.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(CORVATEL_FIXTURES) + "/forms/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The bytes stay in a static string, so the pointer handed out is good only until the next call. A
// missing file and an empty one both count as not found.
bool FixtureLookup(const std::string& name, const void*& data, int64_t& size) {
  static std::string bytes;
  bytes = Fixture(name);
  data = bytes.data();
  size = static_cast<int64_t>(bytes.size());
  return !bytes.empty();
}

class TSwatchControl : public TGraphicControl {
  CORVATEL_CLASS(TSwatchControl, TGraphicControl)
 public:
  explicit TSwatchControl(TComponent* owner) : TGraphicControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
  }
};
CORVATEL_COMPONENT_CLASS_IMPL(TSwatchControl, TGraphicControl)

class TBoxControl : public TCustomControl {
  CORVATEL_CLASS(TBoxControl, TCustomControl)
 public:
  explicit TBoxControl(TComponent* owner) : TCustomControl(owner) {}
};
CORVATEL_COMPONENT_CLASS_IMPL(TBoxControl, TCustomControl)

class TSampleForm : public TForm {
  CORVATEL_CLASS(TSampleForm, TForm)
 public:
  explicit TSampleForm(TComponent* owner) : TForm(owner) {
    // The bindings must be complete before the text is loaded, since they are what the loading
    // uses to resolve names to members and handlers.
    TBindings b;
    b.Bind("Panel1", &TSampleForm::Panel1)
        .Bind("Swatch1", &TSampleForm::Swatch1)
        .Bind("Swatch2", &TSampleForm::Swatch2)
        .Bind("Timer1", &TSampleForm::Timer1)
        .Bind("PopupMenu1", &TSampleForm::PopupMenu1)
        .On("FormCreate", &TSampleForm::FormCreate)
        .On("FormShow", &TSampleForm::FormShow)
        .On("FormKeyDown", &TSampleForm::FormKeyDown)
        .On("SwatchClick", &TSampleForm::SwatchClick)
        .On("Timer1Timer", &TSampleForm::Timer1Timer)
        .On("PopupMenu1Popup", &TSampleForm::PopupMenu1Popup);
    LoadDescriptionText(Fixture("sample.form"), "sample.form", b, FixtureLookup);
  }

  void FormCreate(TObject*) {
    log.push_back("create " + std::to_string(ClientWidth()) + "x" + std::to_string(ClientHeight()));
    Timer1->SetEnabled(true);
  }
  void FormShow(TObject*) { log.push_back("show"); }
  // Logs the key before clearing it: key is a reference, so afterwards only 0 would be left to
  // log.
  void FormKeyDown(TObject*, WORD& key, TShiftState) {
    log.push_back("key " + std::to_string(key));
    key = 0;
  }
  void SwatchClick(TObject* sender) { log.push_back("click " + static_cast<TComponent*>(sender)->Name()); }
  void Timer1Timer(TObject*) { ++ticks; }
  // Closing the main form here is what ends Application->Run in the test.
  void PopupMenu1Popup(TObject*) {
    log.push_back("popup");
    Close();
  }

  TBoxControl* Panel1 = nullptr;
  TSwatchControl* Swatch1 = nullptr;
  TSwatchControl* Swatch2 = nullptr;
  TTimer* Timer1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  std::vector<std::string> log;
  int ticks = 0;
};
CORVATEL_COMPONENT_CLASS_IMPL(TSampleForm, TForm)

}  // namespace

TEST(FormDescription, FormIsCreatedShownDrivenClosedAndDestroyed) {
  auto screen = std::make_unique<HeadlessScreen>(1024, 768);
  FormsInitialization();
  RegisterComponentClass<TBoxControl>();
  RegisterComponentClass<TSwatchControl>();

  TSampleForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_EQ(Application->MainForm(), form);
  EXPECT_EQ(form->Caption(), "Échantillon");
  EXPECT_EQ(form->log, (std::vector<std::string>{"create 300x200"}));
  EXPECT_EQ(form->Swatch1->Parent(), form->Panel1);
  EXPECT_EQ(form->PopupMenu(), form->PopupMenu1);
  EXPECT_EQ(form->Icon()->Width(), 16);
  // Aligned once the description was read: along the bottom of the client area.
  EXPECT_EQ(form->Swatch2->Top(), 180);
  EXPECT_EQ(form->Swatch2->Width(), 300);

  int step = 0;
  screen->SetIdleHook([&] {
    HWND h = form->Handle();
    // Takes one step each time the loop falls idle, so the input of one step is handled before the
    // next begins. From the third step on it waits for three timer ticks, then right-clicks to
    // open the menu whose handler closes the form.
    switch (step++) {
      case 0: {
        // Centred on the screen when shown; the colours painted where the description put them.
        RECT r;
        GetWindowRect(h, &r);
        EXPECT_EQ(r.left, (1024 - (r.right - r.left)) / 2);
        EXPECT_EQ(screen->ClientPixel(h, 20, 20), RGB(255, 0, 0));    // Swatch1 in Panel1
        EXPECT_EQ(screen->ClientPixel(h, 12, 12), RGB(255, 255, 255));  // Panel1
        EXPECT_EQ(screen->ClientPixel(h, 150, 190), RGB(0, 255, 0));  // Swatch2
        std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
        screen->SaveWindowImage(h, std::string(CORVATEL_TEST_OUTPUT) + "/sample-form.png");
        POINT p = form->Swatch1->ClientToScreen(POINT{10, 10});
        screen->Click(p.x, p.y);
        break;
      }
      case 1: {
        screen->KeyPress(VK_F2);
        break;
      }
      default:
        if (form->ticks >= 3) {
          POINT p = form->ClientToScreen(POINT{250, 50});
          screen->Click(p.x, p.y, MouseButton::Right);
        }
    }
  });
  Application->Run();
  screen->SetIdleHook(nullptr);
  // VK_F2 is 113. The form outlives its closing, so its log can still be read here, before
  // FormsFinalization.
  EXPECT_EQ(form->log, (std::vector<std::string>{"create 300x200", "show", "click Swatch1", "key 113", "popup"}));
  EXPECT_GE(form->ticks, 3);

  FormsFinalization();
  EXPECT_EQ(Application, nullptr);
  screen.reset();
}

TEST(Units, InitializeInOrderAndFinalizeInReverse) {
  // Static, so that the lambdas can reach it without a capture; cleared first because its contents
  // would survive into a repeated run in the same process.
  static std::vector<std::string> log;
  log.clear();
  std::vector<TUnit> units = {
      {"A", [] { log.push_back("init A"); }, [] { log.push_back("done A"); }},
      {"B", nullptr, [] { log.push_back("done B"); }},
      {"C", [] { log.push_back("init C"); }, nullptr},
  };
  // A unit without a start function still counts as started, so done B runs; C has nothing to run
  // at the end.
  InitializeUnits(units);
  FinalizeUnits();
  FinalizeUnits();  // once only
  EXPECT_EQ(log, (std::vector<std::string>{"init A", "init C", "done B", "done A"}));

  log.clear();
  std::vector<TUnit> failing = {
      {"A", [] { log.push_back("init A"); }, [] { log.push_back("done A"); }},
      {"B", [] { throw EConvertError("B"); }, [] { log.push_back("done B"); }},
  };
  // When B fails, the unit started before it is finished at once and the exception goes on to the
  // caller. B did not complete its start, so done B does not run.
  EXPECT_THROW(InitializeUnits(failing), EConvertError);
  EXPECT_EQ(log, (std::vector<std::string>{"init A", "done A"}));
}
