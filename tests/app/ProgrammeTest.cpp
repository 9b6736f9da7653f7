/*
 * Runs the whole picture viewer on a simulated screen and checks what its main window shows,
 * stores and reports. The fixture gives each test a temporary folder of sample pictures and makes
 * it the current directory before the program starts, because the file list opens there. Input
 * goes through the screen at positions computed from the live controls, and the results are read
 * back from labels, the preview and a list of caught errors. The program's windows are globals, so
 * it is stopped before the screen is destroyed. Extra picture classes and early listeners enter as
 * units handed to StartProgram.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/ImageAdapter.h"
#include "app/Informations.h"
#include "app/Programme.h"
#include "app/Units.h"
#include "app/Zooms.h"
#include "formats/raster/RasterFormats.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/FileCtrl.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/Timer.h"
#include "components/GPanel.h"
#include "platform/packs/FlatSpinEdit.h"
#include "platform/packs/GifPack.h"
#include "platform/packs/ShadeButton.h"
#include "platform/rtl/DateUtils.h"
#include "platform/screen/HeadlessScreen.h"
#include "tests/app/VanishingBitmap.h"
#include "tests/support/ScopedTimeZone.h"

namespace fs = std::filesystem;

namespace {

// Counts its loads; registered for "bmp" after the program's own units, so it wins.
class TCountingBitmap : public TBitmap {
  CORVATEL_CLASS(TCountingBitmap, TBitmap)
 public:
  // Static, so the count carries over between tests in one process; a test that relies on it
  // resets it first.
  static inline int loads = 0;
  // Starts at -1 so that a registration that never ran differs from one that ran with 0 forms in
  // existence.
  static inline int formsAtRegistration = -1;
  void LoadFromStream(TStream& stream) override {
    // Counted before the base class reads, so a load that throws counts too.
    ++loads;
    TBitmap::LoadFromStream(stream);
  }
};
CORVATEL_CLASS_IMPL(TCountingBitmap, TBitmap)

void Write(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary: it closes at the end of the statement, so the bytes can be read as
  // soon as the function returns. An existing file is truncated.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets access and modification time alike, in whole seconds since 1970 UTC. The assertion returns
// from this helper only; the calling test is marked failed but runs on.
void SetModified(const fs::path& path, time_t when) {
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Keeps its trailing slash because callers append the bare file name.
const std::string kSamples = std::string(CORVATEL_SOURCE_DIR) + "/samples/";

// Each test gets a fresh instance, but the program's own globals are shared, so every start has to
// be matched by the stop in TearDown.
class ProgrammeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembered before the change of directory, so that TearDown can leave the folder before
    // deleting it.
    previousDir = fs::current_path();
    // The process id and the test name keep tests that run in parallel processes out of each
    // other's folder.
    folder = fs::temp_directory_path() / ("corvatel-app-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left; copy_file reports an
    // error when the target exists.
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    // Sorts first among these files, so it is the picture the program loads at start.
    fs::copy_file(kSamples + "sample.bmp", folder / "a.bmp");
    fs::copy_file(kSamples + "sample.jpg", folder / "Photo.Jpg");
    fs::copy_file(kSamples + "sample.wmf", folder / "m.wmf");
    fs::copy_file(kSamples + "sample.tga", folder / "t.tga");
    Write(folder / "b-empty.bmp", "");            // the bitmap class rejects it: invalid graphic
    Write(folder / "c-bad.png", "not a png file");  // the PNG codec's own error
    Write(folder / "d.psp", "no class reads this");
    // Must come before the program starts, as the file list takes its folder from the current
    // directory.
    fs::current_path(folder);
    screen = std::make_unique<HeadlessScreen>();
  }
  void TearDown() override {
    // Comes first, while the screen and the files still exist. It also runs after tests that never
    // started the program, such as the file query test.
    StopProgram();
    screen.reset();
    fs::current_path(previousDir);
    fs::remove_all(folder);
  }

  // The listener is installed only after StartProgram returns, so errors raised while the windows
  // are created do not land in the errors list. Tests that need those, or that look at the state
  // before the window is shown, call StartProgram themselves.
  void Start(const std::vector<TUnit>& extra = {}) {
    StartProgram(extra);
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    PrincipalForm->Show();
    screen->ProcessMessages();
  }

  // A click in the middle of a control, through the screen.
  void ClickControl(TControl* control, MouseButton button = MouseButton::Left) {
    // The point starts in the control's own coordinates and is turned into screen coordinates, so
    // the click follows the real layout. The control has to be visible and uncovered there.
    POINT p = control->ClientToScreen(POINT{control->Width() / 2, control->Height() / 2});
    screen->Click(p.x, p.y, button);
  }
  // Finds the entry by its exact name, case included. A missing name ends only this helper, not
  // the calling test.
  void ClickEntry(const std::string& name) {
    TFileListBox* list = PrincipalForm->FileListBox1;
    const auto& items = list->Items();
    auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    const int index = static_cast<int>(it - items.begin());
    // Scrolls the entry into view before its rectangle is asked for, since the rectangle depends
    // on the top index.
    list->SetTopIndex(index);
    RECT r = list->ItemRect(index);
    POINT p = list->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    screen->Click(p.x, p.y);
  }

  // The texts of the details area taken at one moment. The defaulted comparison covers every
  // field, so one check shows that nothing else changed, and Store{} stands for all fields empty.
  struct Store {
    std::string fileEdit, folder, height, width, size, format, date;
    bool operator==(const Store&) const = default;
  };
  Store Details() const {
    TPrincipalForm* f = PrincipalForm;
    // Filled by position: the order must follow the fields of Store, height before width. All are
    // strings, so a swap would still compile.
    return {f->FileEdit->Text(),    f->LabelRepertoire->Caption(), f->LabelHauteur->Caption(),
            f->LabelLARGEUR->Caption(), f->LabelTAILLE->Caption(),  f->LabelFormat->Caption(),
            f->LabelDate->Caption()};
  }
  bool PreviewEmpty() const { return PrincipalForm->ImageAdapter1->Picture()->Graphic() == nullptr; }

  fs::path previousDir, folder;
  std::unique_ptr<HeadlessScreen> screen;
  // Filled by a handler that holds a pointer to this fixture. Messages pile up until a test clears
  // them.
  std::vector<std::string> errors;
};

TEST_F(ProgrammeTest, StartRegistersFirstCreatesThreeWindowsAndLoadsTheFirstFileThreeTimes) {
  TCountingBitmap::loads = 0;
  // The first function registers the class and notes how many forms exist at that moment; the
  // second takes the class out again.
  TUnit counting{"Counting",
                 [] {
                   TCountingBitmap::formsAtRegistration = Screen->FormCount();
                   TPicture::RegisterFileFormat("bmp", "counted", TCountingBitmap::StaticClass());
                 },
                 [] { TPicture::UnregisterGraphicClass(TCountingBitmap::StaticClass()); }};
  // Started without the Start helper, so that the load count can be read between creating the
  // window and showing it.
  StartProgram({counting});
  Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  EXPECT_EQ(TCountingBitmap::formsAtRegistration, 0);
  EXPECT_EQ(Application->Title(), " CORVATEL 1.0");
  ASSERT_NE(PrincipalForm, nullptr);
  ASSERT_NE(ViewForm, nullptr);
  ASSERT_NE(InformationForm, nullptr);
  EXPECT_EQ(Application->MainForm(), PrincipalForm);
  // Only forms are collected, as the application may own other components; comparing the whole
  // vector checks their order as well as their number.
  std::vector<TComponent*> forms;
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (dynamic_cast<TCustomForm*>(Application->Components(i))) forms.push_back(Application->Components(i));
  EXPECT_EQ(forms, (std::vector<TComponent*>{PrincipalForm, ViewForm, InformationForm}));
  EXPECT_EQ(TCountingBitmap::loads, 2);  // FormCreate: directly, then through PremierClick
  PrincipalForm->Show();
  screen->ProcessMessages();
  EXPECT_EQ(TCountingBitmap::loads, 3);  // the show handler
  EXPECT_EQ(PrincipalForm->FileEdit->Text(), (folder / "a.bmp").string());
  EXPECT_TRUE(errors.empty());
}

// Lives outside the fixture because the unit's listener captures nothing.
std::vector<std::string> gReports;

TEST_F(ProgrammeTest, FirstFileWithItsClassesOwnErrorIsReportedByCreationAndAgainByShow) {
  // The digit sorts before "a.bmp", which makes this broken file the first entry.
  Write(folder / "0-bad.png", "not a png file");
  gReports.clear();
  // Listens to the default report from before the first window on.
  TUnit listen{"Listen",
               [] {
                 // Stays in place for the whole test, so it collects the report from creation and
                 // the one from showing. Calling Start would replace it.
                 Application->OnException = [](TObject*, const std::exception& e) { gReports.push_back(e.what()); };
               },
               nullptr};
  StartProgram({listen});
  EXPECT_EQ(gReports.size(), 1u);  // creation: the direct load; PremierClick did not run
  ASSERT_NE(InformationForm, nullptr) << "the windows are created all the same";
  PrincipalForm->Show();
  screen->ProcessMessages();
  EXPECT_EQ(gReports.size(), 2u);  // the show handler
  EXPECT_TRUE(PreviewEmpty());
  EXPECT_EQ(Details().fileEdit, "");
}

TEST_F(ProgrammeTest, StartStateMatchesTheLayout) {
  Start();
  TPrincipalForm* f = PrincipalForm;
  EXPECT_EQ(f->ClientWidth(), 632);
  EXPECT_EQ(f->ClientHeight(), 472);
  EXPECT_EQ(f->BorderStyle(), bsDialog);
  EXPECT_EQ(f->ShadeButton3->Caption(), "Sélectionner");
  EXPECT_TRUE(f->Panel1->Visible() && f->Panel2->Visible() && f->Panel3->Visible());
  EXPECT_FALSE(f->Panel4->Visible());
  EXPECT_TRUE(f->RadioButton1->Checked());
  EXPECT_EQ(f->FileListBox1->Mask(), kPictureFileMask);
  EXPECT_EQ(fs::path(f->FileListBox1->Directory()), folder);
  EXPECT_FALSE(f->Timer1->Enabled());
  EXPECT_EQ(f->Timer1->Interval(), 5000u);
  EXPECT_EQ(f->ImageAdapter1->Width(), 349);
  EXPECT_EQ(f->ImageAdapter1->Height(), 261);
  EXPECT_EQ(f->ImageAdapter2->Width(), 117);
  EXPECT_EQ(f->ImageAdapter2->Height(), 132);
  EXPECT_EQ(f->ImageAdapter2->Picture()->Width(), 117);
  EXPECT_EQ(f->Image4->Picture()->Width(), 91);
  EXPECT_EQ(f->Image4->Picture()->Height(), 401);
  EXPECT_FALSE(f->ShadePanel1->Visible());
  EXPECT_TRUE(f->DoubleBuffered());
  EXPECT_EQ(f->Coeff->Value(), 5000);
  // The banner strip: the button face at the top, orange at a fifth of its height.
  const POINT strip = f->GPanel->ClientToScreen(POINT{4, f->GPanel->ClientHeight() / 5});
  // The pixel is read in the form's client coordinates, so the panel's point goes through the
  // screen to the form.
  const POINT inWindow = f->ScreenToClient(strip);
  const COLORREF orange = screen->ClientPixel(f->Handle(), inWindow.x, inWindow.y);
  // Tolerances rather than one exact colour: red from 240 up, green from 112 to 144, blue up to
  // 16.
  EXPECT_GE(GetRValue(orange), 240);
  EXPECT_NEAR(GetGValue(orange), 128, 16);
  EXPECT_LE(GetBValue(orange), 16);
  // The first entry was loaded and stored.
  EXPECT_FALSE(PreviewEmpty());
  EXPECT_EQ(Details().fileEdit, (folder / "a.bmp").string());
  EXPECT_EQ(Details().format, "Bitmaps");
  EXPECT_TRUE(errors.empty());

  // The image goes to a folder fixed at build time, not the test's own, so it survives TearDown.
  fs::create_directories(CORVATEL_TEST_OUTPUT);
  EXPECT_TRUE(screen->SaveWindowImage(f->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/app-main-window.png"));
}

TEST_F(ProgrammeTest, SelectionStepOutcomes) {
  // The date label shows local time. At 22:00 UTC a zone two hours or more to the east would
  // already show 15/11/2023, so the zone is fixed before the first load.
  const ScopedTimeZone zone("UTC0");
  SetModified(folder / "a.bmp", 1699999200);  // 14/11/2023 22:00 UTC
  Start();
  const std::string a = (folder / "a.bmp").string();
  // The size is 160 x 120 pixels of 3 bytes, 57600, plus 54 bytes of bitmap headers: 57654. Height
  // stands before width, as in Store.
  const Store loaded{a, folder.string(), "120 pixels", "160 pixels", "57654 octets", "Bitmaps", "14/11/2023"};
  EXPECT_EQ(Details(), loaded);

  // Invalid graphic (bitmap rejects the data; no class for .psp): all empty, no message.
  for (const char* name : {"b-empty.bmp", "d.psp"}) {
    // Reloads the good picture in each round, so that the empty store is seen to replace a full
    // one.
    ClickEntry("a.bmp");
    ASSERT_EQ(Details(), loaded);
    ClickEntry(name);
    EXPECT_TRUE(PreviewEmpty()) << name;
    EXPECT_EQ(Details(), Store{}) << name;
    EXPECT_TRUE(errors.empty()) << name;
  }

  // Another error: reported; the preview and FileEdit empty, the other details stay.
  ClickEntry("a.bmp");
  ClickEntry("c-bad.png");
  EXPECT_TRUE(PreviewEmpty());
  // Expected after any error other than an invalid graphic: the path is cleared while the details
  // of the last good picture remain.
  Store kept = loaded;
  kept.fileEdit = "";
  EXPECT_EQ(Details(), kept);
  ASSERT_EQ(errors.size(), 1u);

  // A file gone since the listing: the open error, same store.
  errors.clear();
  ClickEntry("a.bmp");
  // Deleted behind the list's back; its entry is still there to be clicked.
  fs::remove(folder / "Photo.Jpg");
  ClickEntry("Photo.Jpg");
  EXPECT_TRUE(PreviewEmpty());
  EXPECT_EQ(Details(), kept);
  ASSERT_EQ(errors.size(), 1u);
  // Only the fixed part of the message is checked, not whatever surrounds it.
  EXPECT_NE(errors[0].find("Impossible d'ouvrir le fichier"), std::string::npos) << errors[0];

  // Without a listener the report is the application's message box.
  Application->OnException = nullptr;
  std::string caption;
  // The box is modal, so the click below does not return until something closes it. The hook must
  // therefore be set beforehand; it runs while the box waits.
  screen->SetIdleHook([&] {
    TCustomForm* box = Screen->ActiveForm();
    // Idle moments without the box are passed over, so the main window is never given a modal
    // result.
    if (!box || box == PrincipalForm) return;
    caption = box->Caption();
    box->SetModalResult(mrOk);
  });
  ClickEntry("c-bad.png");
  // Removed before the local caption it refers to goes out of scope.
  screen->SetIdleHook(nullptr);
  EXPECT_EQ(caption, " CORVATEL 1.0");
}

// The picture itself loads, so preview, format and width are new, but the file can no longer be
// found when its size and date are looked up. Size falls back to 0, while the date lookup throws:
// the date label keeps the text from a.bmp and the path ends up empty.
TEST_F(ProgrammeTest, UnreadableDateKeepsThePreviousDateAndReportsTheConversionError) {
  fs::copy_file(kSamples + "sample.bmp", folder / "z.pcd");
  StartProgram({app_test::VanishingPcdUnit((folder / "z.pcd").string())});
  Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  PrincipalForm->Show();
  screen->ProcessMessages();
  const Store before = Details();
  ClickEntry("z.pcd");
  EXPECT_FALSE(PreviewEmpty());
  const Store after = Details();
  EXPECT_EQ(after.fileEdit, "");
  EXPECT_EQ(after.format, "Kodak Photo CD");
  EXPECT_EQ(after.size, "0 octets");  // the search no longer finds it
  EXPECT_EQ(after.width, "160 pixels");
  EXPECT_EQ(after.date, before.date);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Argument incorrect pour l'encodage de date");
}

TEST_F(ProgrammeTest, MixedCaseExtensionsAndTheFormatTable) {
  Start();
  ClickEntry("Photo.Jpg");
  EXPECT_FALSE(PreviewEmpty());
  EXPECT_EQ(Details().format, "File Interchange Format");
  EXPECT_EQ(Details().width, "160 pixels");
  // Extensions match in any case, and only the last one of the file name counts: the dot in the
  // folder "a.b" is ignored. Unlisted ones such as "jpeg", "psp" or no extension at all give an
  // empty text.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"x.BMP", "Bitmaps"},           {"x.emf", "Enhanced Metafiles"},       {"x.Gif", "Compuserve Graphical"},
      {"x.jpg", "File Interchange Format"}, {"x.pcd", "Kodak Photo CD"},   {"x.PCX", "Paintbrush"},
      {"x.png", "Portable Network Graphics"}, {"x.psd", "Adobe Photoshop"}, {"x.tga", "Truevision Targa"},
      {"x.tif", "Tagged Image Files"}, {"a.b/x.wmf", "Windows Metafiles"},  {"x.psp", ""},
      {"x.jpeg", ""},                 {"noext", ""}};
  for (const auto& [name, text] : table) EXPECT_EQ(PictureFormatText(name), text) << name;
}

TEST_F(ProgrammeTest, FileQueriesGiveRealDatesAndSizes) {
  // Before 1980 the DOS form fails; the real date comes back, in local time.
  const fs::path old = folder / "old.bmp";
  fs::copy_file(kSamples + "sample.bmp", old);
  const ScopedTimeZone zone("PST8");
  // Noon UTC is 04:00 in this zone, eight hours behind, so the day is the same either way.
  SetModified(old, 172065600);  // 15/06/1975 12:00 UTC
  EXPECT_EQ(DateToStr(GetPictureFileDate(old.string())), "15/06/1975");
  // Second 0 is 16:00 on the day before in this zone. A date taken in UTC would read 01/01/1970,
  // so this case shows that local time is used.
  SetModified(old, 0);
  EXPECT_EQ(DateToStr(GetPictureFileDate(old.string())), "31/12/1969");
  // Only the conversion error is caught here; any other exception type leaves the test body and
  // fails it.
  try {
    GetPictureFileDate((folder / "missing.bmp").string());
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Argument incorrect pour l'encodage de date");
  }

  // Sizes of 2 GiB and more stay whole (a sparse file costs no disk).
  const fs::path big = folder / "big.bmp";
  // The file must exist before it can be resized. The new size, 3221225477 bytes, is beyond a
  // signed 32-bit integer, whose limit is 2147483647.
  Write(big, "");
  fs::resize_file(big, (int64_t{3} << 30) + 5);
  EXPECT_EQ(GetPictureFileSize(big.string()), (int64_t{3} << 30) + 5);
  EXPECT_EQ(GetPictureFileSize((folder / "missing.bmp").string()), 0);
  EXPECT_EQ(GetPictureFileSize((folder / "a.bmp").string()), static_cast<int64_t>(fs::file_size(folder / "a.bmp")));

  // Each name is its own file: neighbours that differ in case or that a mask would take
  // never lend their size.
  const std::vector<std::pair<std::string, size_t>> neighbours = {
      {"n.bmp", 3}, {"N.BMP", 5}, {"x?.bmp", 7}, {"xy.bmp", 11}, {"[z].bmp", 13}, {"z.bmp", 17}};
  for (const auto& [name, size] : neighbours) Write(folder / name, std::string(size, 'x'));
  // A second loop, because all neighbours have to exist before the first size is asked for.
  for (const auto& [name, size] : neighbours)
    EXPECT_EQ(GetPictureFileSize((folder / name).string()), static_cast<int64_t>(size)) << name;
}

TEST_F(ProgrammeTest, EmptyFolderLeavesPreviewAndStoreEmptyWithoutMessage) {
  // Chosen before the start, so that the very first load already meets an empty list.
  fs::current_path(folder / "sub");
  Start();
  EXPECT_EQ(PrincipalForm->FileListBox1->Count(), 0);
  EXPECT_TRUE(PreviewEmpty());
  EXPECT_EQ(Details(), Store{});
  EXPECT_TRUE(errors.empty());
}

TEST_F(ProgrammeTest, RootFolderPictureKeepsItsSeparator) {
  // The process id keeps the name apart from other files in the shared root folder.
  const std::string name = "corvatel-root-" + std::to_string(getpid()) + ".bmp";
  const std::string path = "/" + name;
  std::error_code ec;
  // The error code form does not throw, so a refused copy leads to a skipped test rather than a
  // failed one.
  fs::copy_file(kSamples + "sample.bmp", path, ec);
  if (ec) GTEST_SKIP() << "the root folder is not writable here";
  Start();
  PrincipalForm->FileListBox1->SetDirectory("/");
  // Narrows the list to this one file, which makes it the first entry whatever else the root
  // holds.
  PrincipalForm->FileListBox1->SetMask(name);
  PrincipalForm->PremierClick(nullptr);
  // Read before the file is deleted, and the file is deleted before the checks, so a failed check
  // leaves nothing behind in the root. Joining "/" and the name must not give "//name".
  const Store stored = Details();
  fs::remove(path);
  EXPECT_EQ(stored.fileEdit, path);
  EXPECT_EQ(stored.folder, "/");
  EXPECT_EQ(stored.format, "Bitmaps");
}

// The kinds of file the list shows, in the order of the format buttons.
constexpr const char* kListedKinds[] = {"bmp", "emf", "gif", "jpg", "pcd", "pcx",
                                        "png", "psd", "psp", "tga", "tif", "wmf"};

TEST_F(ProgrammeTest, EveryFormatButtonFiltersByItsOwnMask) {
  // One picture of each kind in a folder of its own, read by one bitmap class whatever its
  // extension, so that every button's first entry loads.
  fs::current_path(folder / "sub");
  for (const char* kind : kListedKinds)
    fs::copy_file(kSamples + "sample.bmp", folder / "sub" / (std::string("f.") + kind));
  // One class is registered for all twelve extensions and withdrawn by a single call, since
  // unregistering goes by class.
  TUnit anyKind{"AnyKind",
                [] {
                  for (const char* kind : kListedKinds)
                    TPicture::RegisterFileFormat(kind, "counted", TCountingBitmap::StaticClass());
                },
                [] { TPicture::UnregisterGraphicClass(TCountingBitmap::StaticClass()); }};
  StartProgram({anyKind});
  Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  PrincipalForm->Show();
  screen->ProcessMessages();
  TPrincipalForm* f = PrincipalForm;
  // Brings up Panel4, hidden at start, before the format buttons are clicked.
  ClickControl(f->ShadeButton3);
  ASSERT_TRUE(f->Panel4->Visible());

  // Holds pointers to members, so the table can name buttons without a form; f->*row.button then
  // picks the button of the running window.
  struct Row {
    TRadioButton* TPrincipalForm::*button;
    const char* caption;
    const char* mask;
  };
  const Row rows[] = {
      {&TPrincipalForm::RadioButton4, "Images BMP", "*.BMP"},   {&TPrincipalForm::RadioButton5, "Images EMF", "*.EMF"},
      {&TPrincipalForm::RadioButton6, "Images GIF", "*.GIF"},   {&TPrincipalForm::RadioButton7, "Images JPG", "*.JPG"},
      {&TPrincipalForm::RadioButton8, "Images PCD", "*.PCD"},   {&TPrincipalForm::RadioButton9, "Images PCX", "*.PCX"},
      {&TPrincipalForm::RadioButton10, "Images PNG", "*.PNG"},  {&TPrincipalForm::RadioButton11, "Images PSD", "*.PSD"},
      {&TPrincipalForm::RadioButton12, "Images PSP", "*.PSP"},  {&TPrincipalForm::RadioButton13, "Images TGA", "*.TGA"},
      {&TPrincipalForm::RadioButton14, "Images TIF", "*.TIF"},  {&TPrincipalForm::RadioButton15, "Images WMF", "*.WMF"},
  };
  // Row i belongs to kListedKinds[i], so both tables must keep the same order: row 0 is "*.BMP"
  // and expects "f.bmp".
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    TRadioButton* button = f->*row.button;
    SCOPED_TRACE(row.caption);
    EXPECT_EQ(button->Caption(), row.caption);
    EXPECT_FALSE(button->Checked());
    ClickControl(button);
    EXPECT_TRUE(button->Checked());
    EXPECT_EQ(f->FileListBox1->Mask(), row.mask);
    const std::string entry = std::string("f.") + kListedKinds[i];
    EXPECT_EQ(f->FileListBox1->Items(), std::vector<std::string>{entry});
    EXPECT_EQ(Details().fileEdit, (folder / "sub" / entry).string());
    // For "f.psp" the expected text is empty even though the picture loads here: the text comes
    // from the extension, not from the class that read the file.
    EXPECT_EQ(Details().format, PictureFormatText(entry));
    EXPECT_FALSE(PreviewEmpty());
  }

  // "Réinitialiser": the full mask, the first entry, and no format button left checked, so
  // that the last format filters again at the first click.
  ClickControl(f->ShadeButton4);
  EXPECT_EQ(f->FileListBox1->Mask(), kPictureFileMask);
  // One file of each kind, so the full mask has to let all twelve through.
  EXPECT_EQ(f->FileListBox1->Count(), 12);
  EXPECT_EQ(Details().fileEdit, (folder / "sub" / "f.bmp").string());
  for (const Row& row : rows) EXPECT_FALSE((f->*row.button)->Checked()) << row.caption;
  ClickControl(f->RadioButton15);
  EXPECT_EQ(f->FileListBox1->Mask(), "*.WMF");
  EXPECT_EQ(Details().fileEdit, (folder / "sub" / "f.wmf").string());
  // A click on the checked button fires nothing.
  f->FileListBox1->SetMask(kPictureFileMask);
  // Puts a second between this click and the previous one on the same button, so that the two do
  // not count as a double click. Had the handler run, the mask would be "*.WMF" again.
  screen->Advance(1000);
  ClickControl(f->RadioButton15);
  EXPECT_EQ(f->FileListBox1->Mask(), kPictureFileMask);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ProgrammeTest, RefreshAndPanelSwap) {
  Start();
  TPrincipalForm* f = PrincipalForm;
  ClickControl(f->ShadeButton3);
  EXPECT_EQ(f->ShadeButton3->Caption(), "Masquer");
  EXPECT_TRUE(f->Panel4->Visible());
  EXPECT_FALSE(f->Panel1->Visible() || f->Panel2->Visible() || f->Panel3->Visible());

  // Refresh shows a file added since, then loads the first entry.
  ClickControl(f->RadioButton15);  // WMF
  EXPECT_EQ(f->FileListBox1->Items(), std::vector<std::string>{"m.wmf"});
  // Sorts before "m.wmf", so after the refresh the first entry is the new file, and loading it
  // proves that the list was read again before the load.
  fs::copy_file(kSamples + "sample.wmf", folder / "0.wmf");
  ClickControl(f->ShadeButton2);
  EXPECT_EQ(f->FileListBox1->Items(), (std::vector<std::string>{"0.wmf", "m.wmf"}));
  EXPECT_EQ(Details().fileEdit, (folder / "0.wmf").string());
  EXPECT_EQ(Details().format, "Windows Metafiles");

  ClickControl(f->ShadeButton3);
  EXPECT_EQ(f->ShadeButton3->Caption(), "Sélectionner");
  EXPECT_FALSE(f->Panel4->Visible());
  EXPECT_TRUE(f->Panel1->Visible() && f->Panel2->Visible() && f->Panel3->Visible());
  EXPECT_TRUE(errors.empty());
}

// The raster module registers "gif" after the GIF pack's "GIF": a listed .gif file is read
// by the raster class, while the banner, named by its class in the form, keeps the pack's.
TEST_F(ProgrammeTest, GifFilesOpenThroughTheRasterClassAndTheBannerKeepsThePacks) {
  fs::copy_file(kSamples + "sample.gif", folder / "sub" / "g.GIF");
  fs::copy_file(kSamples + "sample.pcx", folder / "sub" / "p.pcx");
  Start();
  ASSERT_NE(PrincipalForm->Image4->Picture()->Graphic(), nullptr);
  // Compares the exact class, so a graphic of a derived class would not pass.
  EXPECT_EQ(PrincipalForm->Image4->Picture()->Graphic()->ClassType(), TGifPackImage::StaticClass());
  // Set on the list directly; the test then clicks each entry itself and does not depend on what a
  // folder change loads.
  PrincipalForm->FileListBox1->SetDirectory((folder / "sub").string());
  // Both tuples must have the same type for the loop's list to form, so the two StaticClass
  // results have to share one pointer type.
  for (auto [entry, cls, format] : {std::tuple{"g.GIF", TGIFGraphic::StaticClass(), "Compuserve Graphical"},
                                    std::tuple{"p.pcx", TPCXGraphic::StaticClass(), "Paintbrush"}}) {
    ClickEntry(entry);
    ASSERT_FALSE(PreviewEmpty()) << entry;
    EXPECT_EQ(PrincipalForm->ImageAdapter1->Picture()->Graphic()->ClassType(), cls) << entry;
    EXPECT_EQ(Details().format, format);
    EXPECT_EQ(Details().width, "160 pixels");
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(ProgrammeTest, ChangingFolderLoadsTheNewFoldersFirstPicture) {
  // The only picture in the subfolder, of another kind than a.bmp, so path, class and format all
  // change with the folder.
  fs::copy_file(kSamples + "sample.tga", folder / "sub" / "s.tga");
  Start();
  TDirectoryListBox* folders = PrincipalForm->DirectoryListBox1;
  // Finds the folder's row by its full path, scrolls it into view and double-clicks its middle. A
  // path that is not listed leaves the index at -1, and the assertion then ends this lambda only.
  auto openFolder = [&](const fs::path& path) {
    int index = -1;
    for (int i = 0; i < folders->Count(); ++i)
      if (fs::path(folders->GetItemPath(i)) == path) index = i;
    ASSERT_GE(index, 0) << path;
    folders->SetTopIndex(index);
    const RECT r = folders->ItemRect(index);
    const POINT p = folders->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    screen->Advance(1000);  // a double click of its own, not the end of an earlier one
    screen->DoubleClick(p.x, p.y);
  };
  openFolder(folder / "sub");
  EXPECT_EQ(fs::path(PrincipalForm->FileListBox1->Directory()), folder / "sub");
  EXPECT_EQ(PrincipalForm->ImageAdapter1->Picture()->Graphic()->ClassType(), TTargaGraphic::StaticClass());
  EXPECT_EQ(Details().fileEdit, (folder / "sub" / "s.tga").string());
  EXPECT_EQ(Details().folder, (folder / "sub").string());
  EXPECT_EQ(Details().format, "Truevision Targa");
  openFolder(folder);
  EXPECT_EQ(Details().fileEdit, (folder / "a.bmp").string());
  EXPECT_EQ(Details().folder, folder.string());
  EXPECT_TRUE(errors.empty());
}

TEST_F(ProgrammeTest, QuitConfirmation) {
  Start();
  struct Answer {
    const char* how;
    bool quits;
  };
  // The accepting answer comes last because it ends the program; the two refusals must leave it
  // running for the next round.
  for (const Answer& answer : {Answer{"escape", false}, Answer{"&Non", false}, Answer{"&Oui", true}}) {
    SCOPED_TRACE(answer.how);
    screen->Advance(1000);  // each press of "Quitter" a single click
    bool seen = false;
    // The question is modal, so the click on the button returns only once this hook has answered.
    // The hook can run several times for one dialog.
    screen->SetIdleHook([&] {
      auto* dialog = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      if (!dialog || seen) return;
      // Set before the answer is sent, so an idle turn during the key press or click does not
      // answer again.
      seen = true;
      EXPECT_EQ(dialog->Message(), kQuitQuestion);
      // Fixes the length apart from the shared constant compared above; size() counts bytes, not
      // characters.
      EXPECT_EQ(dialog->Message().size(), 53u);
      EXPECT_EQ(dialog->Caption(), "Confirmation");
      ASSERT_EQ(dialog->Buttons().size(), 2u);
      EXPECT_EQ(dialog->Buttons()[0]->Caption(), "&Oui");
      EXPECT_EQ(dialog->Buttons()[1]->Caption(), "&Non");
      // Centred on the main window.
      RECT d, m;
      GetWindowRect(dialog->Handle(), &d);
      GetWindowRect(PrincipalForm->Handle(), &m);
      // One pixel of slack for the halving of odd sizes.
      EXPECT_NEAR((d.left + d.right) / 2, (m.left + m.right) / 2, 1);
      EXPECT_NEAR((d.top + d.bottom) / 2, (m.top + m.bottom) / 2, 1);
      if (std::string(answer.how) == "escape") {
        screen->KeyPress(VK_ESCAPE);
      } else {
        ClickControl(dialog->FindButton(answer.quits ? mbYes : mbNo));
      }
    });
    ClickControl(PrincipalForm->ShadeButton6);
    // The hook refers to variables of this round, so it goes before they do.
    screen->SetIdleHook(nullptr);
    Application->ProcessMessages();  // closing the main window posts the loop's end
    EXPECT_TRUE(seen);
    EXPECT_EQ(Application->Terminated(), answer.quits);
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

TEST_F(ProgrammeTest, RightClickOnThePreviewAsksToQuitAndElsewhereNot) {
  Start();
  int asked = 0;
  // Counts each question and refuses it, so the program keeps running and the click that raised
  // the question can return.
  screen->SetIdleHook([&] {
    if (auto* dialog = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
      ++asked;
      dialog->SetModalResult(mrNo);
    }
  });
  // The other places come first, while the count still has to be 0; the preview then adds exactly
  // one.
  ClickControl(PrincipalForm->GPanel, MouseButton::Right);
  ClickControl(PrincipalForm->FileListBox1, MouseButton::Right);
  EXPECT_EQ(asked, 0);
  ClickControl(PrincipalForm->ImageAdapter1, MouseButton::Right);
  EXPECT_EQ(asked, 1);
  screen->SetIdleHook(nullptr);
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(ProgrammeTest, MouseWheelScrollsNoList) {
  // Thirty more pictures, p100.bmp to p129.bmp, to give the list more entries than it has rows.
  for (int i = 0; i < 30; ++i)
    fs::copy_file(kSamples + "sample.bmp", folder / ("p" + std::to_string(100 + i) + ".bmp"));
  Start();
  TFileListBox* list = PrincipalForm->FileListBox1;
  // Without rows to scroll to, a top index of 0 would prove nothing.
  ASSERT_GT(list->Count(), list->VisibleRows());
  TWinControl* folders = PrincipalForm->DirectoryListBox1;
  // The pointer stays over the file list in both rounds and only the focus moves, so neither the
  // control under the pointer nor the focused one may react. The cast gives both pointers the one
  // type the list needs.
  for (TWinControl* focus : {static_cast<TWinControl*>(list), folders}) {
    focus->SetFocus();
    POINT p = list->ClientToScreen(POINT{20, 20});
    // A delta of -120 is one notch downwards, the direction in which a list at its top could move.
    screen->Wheel(p.x, p.y, -120);
    screen->Wheel(p.x, p.y, -120);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_EQ(PrincipalForm->DirectoryListBox1->TopIndex(), 0);
  }
}

}  // namespace
