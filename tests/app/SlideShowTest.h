#pragma once
// The program on the headless screen, started in a folder of pictures the test writes,
// for the tests of the slide show, the details dialog and the colour swatch.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ImageAdapter.h"
#include "app/Informations.h"
#include "app/Programme.h"
#include "app/Units.h"
#include "app/Zooms.h"
#include "platform/framework/FileCtrl.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Timer.h"
#include "platform/packs/ShadeButton.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

namespace fs = std::filesystem;

// What one step of the show left behind: the list's selection and the widths of the
// pictures in the preview and in the view (0 when empty).
struct Step {
  uint64_t at = 0;
  int index = 0;
  int preview = 0;
  int view = 0;
  bool operator==(const Step&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << "{index " << s.index << ", preview " << s.preview << ", view " << s.view << "}";
}

inline int PictureWidth(TImageAdapter* adapter) {
  return adapter->Picture()->Graphic() ? adapter->Picture()->Width() : 0;
}

class ProgramScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("corvatel-show-" + std::to_string(getpid()));
    fs::remove_all(root_);
    NewFolder();
  }

  void TearDown() override {
    Stop();
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // A fresh, empty folder for the next start.
  void NewFolder() {
    folder_ = root_ / std::to_string(folders_++);
    fs::create_directories(folder_);
  }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  // A 24-bit BMP file; `pixel` gives each pixel's colour (row 0 at the top).
  void WriteBmp(const std::string& name, int w, int h, const std::function<COLORREF(int, int)>& pixel) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
    std::vector<uint8_t> b(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        COLORREF c = pixel(x, y);
        size_t at = 54 + static_cast<size_t>((h - 1 - y) * stride + x * 3);
        b[at] = GetBValue(c);
        b[at + 1] = GetGValue(c);
        b[at + 2] = GetRValue(c);
      }
    WriteBytes(name, b);
  }
  void WriteBmp(const std::string& name, int w, int h, COLORREF color) {
    WriteBmp(name, w, h, [color](int, int) { return color; });
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Starts the program in the folder as a new process would (the generator unseeded) and
  // shows the main window. With `captureErrors` the default error report only records.
  void Start(bool captureErrors = true, const std::vector<TUnit>& extraUnits = {}) {
    fs::current_path(folder_);
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    RandSeed() = 0;
    StartProgram(extraUnits);
    started_ = true;
    if (captureErrors)
      Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    PrincipalForm->Show();
    screen->ProcessMessages();
    RecordSteps();
  }

  void Stop() {
    if (started_) StopProgram();
    started_ = false;
    screen.reset();
    steps.clear();
    skippedTicks = 0;
    errors.clear();
  }

  // Every step of the show that ran to its end; a tick that comes while a step is still
  // under way (its report open) must change nothing. After each step the detail store
  // describes the picture the preview holds.
  void RecordSteps() {
    TTimer* timer = PrincipalForm->Timer1;
    TNotifyEvent step = timer->OnTimer;
    timer->OnTimer = [this, step](TObject* sender) {
      const int index = PrincipalForm->FileListBox1->ItemIndex();
      TGraphic* view = ViewForm->ImageAdapter1->Picture()->Graphic();
      ++depth_;
      step(sender);
      --depth_;
      if (depth_ > 0) {
        ++skippedTicks;
        EXPECT_EQ(index, PrincipalForm->FileListBox1->ItemIndex());
        EXPECT_EQ(view, ViewForm->ImageAdapter1->Picture()->Graphic());
        return;
      }
      steps.push_back(Step{screen->NowMs(), PrincipalForm->FileListBox1->ItemIndex(),
                           PictureWidth(PrincipalForm->ImageAdapter1), PictureWidth(ViewForm->ImageAdapter1)});
      if (steps.back().preview > 0) {
        EXPECT_EQ(PrincipalForm->LabelLARGEUR->Caption(), IntToStr(steps.back().preview) + " pixels");
      }
    };
  }

  POINT Centre(TControl* c) { return c->ClientToScreen(POINT{c->Width() / 2, c->Height() / 2}); }
  void ClickOn(TControl* c, MouseButton button = MouseButton::Left) {
    POINT p = Centre(c);
    screen->Click(p.x, p.y, button);
  }

  // Presses "Débuter"; `whileOpen` runs each time the view's loop waits, until it closes.
  void RunShow(const std::function<void()>& whileOpen) {
    startedAt = screen->NowMs();
    screen->SetIdleHook(whileOpen);
    ClickOn(PrincipalForm->ShadeButton5);
    screen->SetIdleHook(nullptr);
  }
  // The right click on the view, from inside its loop.
  void CloseView() { ClickOn(ViewForm, MouseButton::Right); }

  std::unique_ptr<HeadlessScreen> screen;
  std::vector<Step> steps;
  int skippedTicks = 0;
  std::vector<std::string> errors;
  uint64_t startedAt = 0;

 private:
  fs::path previous_;
  fs::path root_;
  fs::path folder_;
  int folders_ = 0;
  bool started_ = false;
  int depth_ = 0;
};

// A colour gradient, for pictures a person looks at.
inline COLORREF Gradient(int x, int y) {
  return RGB(static_cast<BYTE>(x * 255 / 299), static_cast<BYTE>(y * 255 / 199), static_cast<BYTE>(255 - x * 255 / 299));
}

inline std::string TestOutput(const std::string& name) {
  fs::create_directories(CORVATEL_TEST_OUTPUT);
  return (fs::path(CORVATEL_TEST_OUTPUT) / name).string();
}

}  // namespace
