#include "tests/app/SlideShowTest.h"

#include "platform/framework/Dialogs.h"
#include "platform/framework/StdCtrls.h"
#include "platform/packs/FlatSpinEdit.h"
#include "platform/packs/ShadeButton.h"

namespace {

enum Mode { kNormal, kPermanent, kRandom };

void ChooseMode(Mode mode) {
  TRadioButton* buttons[] = {PrincipalForm->RadioButton1, PrincipalForm->RadioButton2, PrincipalForm->RadioButton3};
  buttons[mode]->SetChecked(true);
}

// Three pictures told apart by their widths 11, 12 and 13; the kinds of file are named by
// the entries' extensions.
const std::vector<COLORREF> kColours = {RGB(200, 40, 40), RGB(40, 200, 40), RGB(40, 40, 200)};

class SlideShow : public ProgramScreen {
 protected:
  // Entries "a.<ext>", "b.<ext>", "c.<ext>"; a .bmp is a picture of width 11 + its place,
  // a .psp has no picture class, a .png holds bytes no PNG reader accepts.
  void WriteEntries(const std::vector<std::string>& extensions) {
    for (size_t i = 0; i < extensions.size(); ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i)) + "." + extensions[i];
      if (extensions[i] == "bmp")
        WriteBmp(name, 11 + static_cast<int>(i), 8, kColours[i % kColours.size()]);
      else
        WriteBytes(name, {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', ' ', 'h', 'e', 'r', 'e'});
    }
  }

  // Runs a show until `count` steps have run or the timer has stopped, then closes it.
  void RunSteps(size_t count) {
    RunShow([&] {
      if (steps.size() >= count || !PrincipalForm->Timer1->Enabled()) CloseView();
    });
  }
};

TEST_F(SlideShow, OrderedModesStepThroughTheList) {
  struct Case {
    const char* what;
    Mode mode;
    std::vector<std::string> entries;
    int interval;
    size_t stepsToRun;
    std::vector<Step> expected;  // index, preview width, view width
    bool stops;
  };
  const std::vector<Case> cases = {
      {"normal stops on the last entry", kNormal, {"bmp", "bmp", "bmp"}, 5000, 5,
       {{0, 1, 12, 12}, {0, 2, 13, 13}}, true},
      {"permanent clears the selection after the last entry and wraps", kPermanent, {"bmp", "bmp", "bmp"}, 2000, 5,
       {{0, 1, 12, 12}, {0, -1, 13, 13}, {0, 0, 11, 11}, {0, 1, 12, 12}, {0, -1, 13, 13}}, false},
      {"normal: a .psp blanks the view, the preview keeps its picture", kNormal, {"bmp", "psp", "bmp"}, 5000, 5,
       {{0, 1, 11, 0}, {0, 2, 13, 13}}, true},
      {"permanent: a .psp blanks the view", kPermanent, {"bmp", "psp", "bmp"}, 5000, 4,
       {{0, 1, 11, 0}, {0, -1, 13, 13}, {0, 0, 11, 11}, {0, 1, 11, 0}}, false},
      {"normal stops on a last entry that is a .psp", kNormal, {"bmp", "bmp", "psp"}, 5000, 5,
       {{0, 1, 12, 12}, {0, 2, 12, 0}}, true},
      {"permanent: after a last .psp one step finds no entry, then entry 0", kPermanent, {"bmp", "bmp", "psp"}, 5000, 4,
       {{0, 1, 12, 12}, {0, 2, 12, 0}, {0, -1, 12, 0}, {0, 0, 11, 11}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewFolder();
    WriteEntries(c.entries);
    Start();
    ChooseMode(c.mode);
    PrincipalForm->Coeff->SetValue(c.interval);
    bool stoppedWithViewOpen = false;
    RunShow([&] {
      if (!PrincipalForm->Timer1->Enabled()) stoppedWithViewOpen = ViewForm->Visible();
      if (steps.size() >= c.stepsToRun || !PrincipalForm->Timer1->Enabled()) CloseView();
    });
    std::vector<Step> got = steps;
    for (size_t i = 0; i < got.size(); ++i) {
      // A step every interval, the first one interval after the view was shown.
      EXPECT_EQ(got[i].at, startedAt + (i + 1) * static_cast<uint64_t>(c.interval));
      got[i].at = 0;
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(stoppedWithViewOpen, c.stops);
    // The detail store describes the picture the preview was left with.
    const int shown = got.back().preview - 11;
    EXPECT_EQ(PrincipalForm->FileEdit->Text(), PathOf(std::string(1, char('a' + shown)) + ".bmp"));
    EXPECT_TRUE(errors.empty());
    Stop();
  }
}

TEST_F(SlideShow, RandomOrderRepeatsInEveryRun) {
  // The unseeded generator over three entries draws 0, 0, 2, 0, 0, 2, 0, 0, 1, 1.
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::vector<Step> expected;
  };
  const std::vector<Case> cases = {
      {"three pictures",
       {"bmp", "bmp", "bmp"},
       {{0, 0, 11, 11}, {0, 0, 11, 11}, {0, 2, 13, 13}, {0, 0, 11, 11}, {0, 0, 11, 11}, {0, 2, 13, 13},
        {0, 0, 11, 11}, {0, 0, 11, 11}, {0, 1, 12, 12}, {0, 1, 12, 12}}},
      // The drawn .psp leaves the selection where it was and blanks the view.
      {"a .psp entry",
       {"bmp", "psp", "bmp"},
       {{0, 0, 11, 11}, {0, 0, 11, 11}, {0, 2, 13, 13}, {0, 0, 11, 11}, {0, 0, 11, 11}, {0, 2, 13, 13},
        {0, 0, 11, 11}, {0, 0, 11, 11}, {0, 0, 11, 0}, {0, 0, 11, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewFolder();
    WriteEntries(c.entries);
    std::vector<std::vector<Step>> runs;
    for (int run = 0; run < 2; ++run) {
      Start();
      ChooseMode(kRandom);
      RunSteps(c.expected.size());
      for (Step& s : steps) s.at = 0;
      runs.push_back(steps);
      EXPECT_TRUE(errors.empty());
      Stop();
    }
    EXPECT_EQ(runs[0], c.expected);
    EXPECT_EQ(runs[1], c.expected);
  }
}

TEST_F(SlideShow, DamagedFileIsReportedOnceWhileTheShowWaits) {
  struct Case {
    const char* what;
    Mode mode;
    std::vector<std::string> entries;
    size_t stepsToRun;
    std::vector<Step> expected;
    bool stops;  // on the damaged entry, so no tick comes while its report is open
  };
  // A .png entry is damaged: both pictures keep what they showed, the selection has moved
  // in the ordered modes and stays in "Aléatoire".
  const std::vector<Case> cases = {
      {"normal", kNormal, {"bmp", "png", "bmp"}, 5, {{0, 1, 11, 11}, {0, 2, 13, 13}}, false},
      {"normal: a damaged last entry ends the show", kNormal, {"bmp", "bmp", "png"}, 5,
       {{0, 1, 12, 12}, {0, 2, 12, 12}}, true},
      {"permanent", kPermanent, {"bmp", "png", "bmp"}, 3, {{0, 1, 11, 11}, {0, -1, 13, 13}, {0, 0, 11, 11}}, false},
      {"random", kRandom, {"bmp", "png", "bmp"}, 9,
       {{0, 0, 11, 11}, {0, 0, 11, 11}, {0, 2, 13, 13}, {0, 0, 11, 11}, {0, 0, 11, 11}, {0, 2, 13, 13},
        {0, 0, 11, 11}, {0, 0, 11, 11}, {0, 0, 11, 11}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewFolder();
    WriteEntries(c.entries);
    Start(/*captureErrors=*/false);
    ChooseMode(c.mode);
    std::vector<TMessageForm*> reports;
    std::string reportCaption;
    int waitsWithReport = 0;
    size_t stepsWhenReported = 0;
    bool stoppedWithViewOpen = false;
    RunShow([&] {
      if (auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
        if (reports.empty() || reports.back() != box) {
          reports.push_back(box);
          reportCaption = box->Caption();
          stepsWhenReported = steps.size();
        }
        // Leave it open while several intervals pass, then answer it.
        if (++waitsWithReport % 4 == 0) screen->KeyPress(VK_RETURN);
        return;
      }
      if (!PrincipalForm->Timer1->Enabled()) stoppedWithViewOpen = ViewForm->Visible();
      if (steps.size() >= c.stepsToRun || !PrincipalForm->Timer1->Enabled()) CloseView();
    });
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(reportCaption, " CORVATEL 1.0");
    if (c.stops) {
      EXPECT_EQ(skippedTicks, 0);
      EXPECT_TRUE(stoppedWithViewOpen);
      EXPECT_EQ(steps.size(), stepsWhenReported + 1);
    } else {
      EXPECT_GE(skippedTicks, 2);
      // The failed step ends when its report is answered; the show then goes on.
      EXPECT_EQ(stepsWhenReported + 1 < c.stepsToRun, steps.size() > stepsWhenReported + 1);
    }
    for (Step& s : steps) s.at = 0;
    EXPECT_EQ(steps, c.expected);
    Stop();
  }
}

TEST_F(SlideShow, ViewCoversTheScreenOverTheHiddenTaskbarUntilItCloses) {
  WriteEntries({"bmp", "bmp", "bmp"});
  Start();
  HWND taskbar = screen->Taskbar();
  ASSERT_TRUE(IsWindowVisible(taskbar));
  bool checked = false;
  RunShow([&] {
    if (!checked) {
      checked = true;
      // Before the first step: a copy of the preview's picture, full screen, on top.
      EXPECT_TRUE(steps.empty());
      EXPECT_EQ(PictureWidth(ViewForm->ImageAdapter1), 11);
      EXPECT_NE(ViewForm->ImageAdapter1->Picture()->Graphic(), PrincipalForm->ImageAdapter1->Picture()->Graphic());
      EXPECT_FALSE(IsWindowVisible(taskbar));
      RECT r = ViewForm->BoundsRect();
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.top, 0);
      EXPECT_EQ(r.right, 1024);
      EXPECT_EQ(r.bottom, 768);
      EXPECT_TRUE(GetWindowLongA(ViewForm->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
      EXPECT_EQ(ViewForm->BorderStyle(), bsNone);
      EXPECT_EQ(ViewForm->Color(), clBtnFace);
      EXPECT_EQ(screen->ClientPixel(ViewForm->Handle(), 1023, 767), ColorToRGB(clBtnFace));
      EXPECT_EQ(screen->ClientPixel(ViewForm->Handle(), 512, 384), RGB(200, 40, 40));
    }
    if (steps.size() == 1) CloseView();
  });
  EXPECT_TRUE(checked);
  EXPECT_FALSE(ViewForm->Visible());
  EXPECT_TRUE(IsWindowVisible(taskbar));
  EXPECT_FALSE(PrincipalForm->Timer1->Enabled());
  // The preview and the list stay where the show left them; the view keeps its picture.
  EXPECT_EQ(PrincipalForm->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(PictureWidth(PrincipalForm->ImageAdapter1), 12);
  EXPECT_EQ(PictureWidth(ViewForm->ImageAdapter1), 12);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SlideShow, ClickPausesAndResumesWithAFullInterval) {
  WriteEntries({"bmp", "bmp", "bmp"});
  Start();
  ChooseMode(kPermanent);
  // Something else that ticks, so that time passes while the show is paused.
  TTimer clock(nullptr);
  clock.SetInterval(1300);
  uint64_t pausedAt = 0, resumedAt = 0;
  RunShow([&] {
    TTimer* timer = PrincipalForm->Timer1;
    if (steps.size() == 1 && !pausedAt) {
      pausedAt = screen->NowMs();
      ClickOn(ViewForm);
    } else if (pausedAt && !resumedAt && screen->NowMs() >= pausedAt + 3000) {
      EXPECT_FALSE(timer->Enabled());
      EXPECT_EQ(steps.size(), 1u);
      resumedAt = screen->NowMs();
      ClickOn(ViewForm);
    } else if (steps.size() == 2) {
      CloseView();
    }
  });
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_GT(resumedAt, pausedAt);
  EXPECT_EQ(steps[1].at, resumedAt + 5000);
  EXPECT_EQ(steps[1].index, -1);  // entry 2 shown, the selection cleared for the wrap
  EXPECT_EQ(steps[1].view, 13);
}

TEST_F(SlideShow, EmptyPreviewStartsNothing) {
  WriteEntries({"psp"});
  Start();
  ASSERT_EQ(PrincipalForm->ImageAdapter1->Picture()->Graphic(), nullptr);
  // Neither window opens: a modal loop here would find no hook and fail the test.
  ClickOn(PrincipalForm->ShadeButton5);
  EXPECT_FALSE(ViewForm->Visible());
  EXPECT_FALSE(PrincipalForm->Timer1->Enabled());
  POINT p = Centre(PrincipalForm->ImageAdapter1);
  screen->DoubleClick(p.x, p.y);
  EXPECT_FALSE(InformationForm->Visible());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
