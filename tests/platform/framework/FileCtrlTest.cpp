/*
 * Tests the file, folder and drive lists against a scratch tree on disk, and the plain functions
 * that parse mount tables, repair names for display and compare names. The lists start in the
 * process's current directory and opening a folder changes it, so the fixture moves into the tree
 * before it creates any control and restores the old directory afterwards. Counters and logs
 * filled by event handlers show which actions fired an event and what the lists held at that
 * moment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/FileCtrl.h"
#include "platform/framework/Forms.h"
#include "platform/screen/HeadlessScreen.h"

namespace fs = std::filesystem;

namespace {

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = fs::current_path();
    // The process id keeps test processes that run at the same time apart; leftovers under the
    // same name are removed first.
    root = fs::temp_directory_path() / ("corvatel-lists-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Sub" / "deep");
    fs::create_directories(root / "alpha");
    fs::create_directories(root / ".hidden");
    // The names mix letter cases, put .tif beside .tiff and include a hidden file, for the sorting
    // and mask tests. The pair a.png and A.png needs a file system that tells case apart.
    for (const char* name : {"b.BMP", "a.png", "A.png", "c.tif", "x.tiff", "notes.txt", ".secret.png", "Z.Jpg"})
      std::ofstream(root / name) << "x";
    std::ofstream(root / "Sub" / "inner.png") << "x";
    fs::current_path(root);
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    FileCtrlInitialization();
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 400, 300);
  }
  void TearDown() override {
    FormsFinalization();
    screen.reset();
    // Leaves the tree before deleting it, so that the process does not stay in a folder that no
    // longer exists.
    fs::current_path(saved);
    fs::remove_all(root);
  }
  TFileListBox* NewFileList() {
    auto* list = new TFileListBox(form);
    list->SetParent(form);
    list->SetBounds(200, 10, 175, 116);
    return list;
  }
  void ClickAt(TControl* c, int x, int y) {
    POINT p = c->ClientToScreen(POINT{x, y});
    screen->Click(p.x, p.y);
  }

  fs::path saved, root;
  std::unique_ptr<HeadlessScreen> screen;
  TForm* form = nullptr;
  std::vector<std::string> errors;
};

}  // namespace

TEST_F(ListsTest, FileListReadsWhenItsWindowIsMadeAndFollowsItsMask) {
  TFileListBox* list = NewFileList();
  EXPECT_EQ(list->Count(), 0) << "nothing is read before the window exists";
  form->Show();
  // Sorted without regard to case, ties by bytes; hidden files and folders left out.
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"A.png", "a.png", "b.BMP", "c.tif", "notes.txt", "x.tiff", "Z.Jpg"}));
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  // Masks ignore letter case, are separated by semicolons and lose the spaces around them; one
  // that matches nothing gives an empty list.
  const Case cases[] = {
      {"*.TIF", {"c.tif"}},  // whole names: x.tiff does not match
      {"*.PNG;*.jpg", {"A.png", "a.png", "Z.Jpg"}},
      {" *.bmp ; *.txt", {"b.BMP", "notes.txt"}},
      {"*.psp", {}},
  };
  for (const Case& c : cases) {
    list->SetMask(c.mask);
    EXPECT_EQ(list->Items(), c.names) << c.mask;
  }
  EXPECT_EQ(fs::path(GetCurrentDir()), root);
}

TEST_F(ListsTest, FileListSelectionByCodeIsSilentAndByUserFiresClick) {
  TFileListBox* list = NewFileList();
  // The mask leaves four names, A.png, a.png, b.BMP and c.tif, at indexes 0 to 3, which the
  // numbers below refer to.
  list->SetMask("*.png;*.bmp;*.tif");
  form->Show();
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  list->SetItemIndex(1);
  EXPECT_EQ(list->FileName(), (root / "a.png").string());
  list->SetItemIndex(list->Count());  // one past the end leaves none selected
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->FileName(), "");
  EXPECT_EQ(clicks, 0);

  list->SetFocus();
  screen->KeyPress(VK_DOWN);  // from none to the first
  EXPECT_EQ(list->ItemIndex(), 0);
  screen->KeyPress(VK_END);
  EXPECT_EQ(list->ItemIndex(), 3);
  screen->KeyPress(VK_DOWN);  // already last: no change, no click
  EXPECT_EQ(clicks, 2);
  screen->TypeText("b");
  EXPECT_EQ(list->Item(list->ItemIndex()), "b.BMP");
  // Skips 2 pixels and one 16-pixel row, then goes halfway down the next: y = 26 is in row 1. This
  // is the fourth click event, after Down, End and the typed letter.
  ClickAt(list, 20, 2 + 16 * 1 + 8);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(clicks, 4);

  // A new file shows after Update, which leaves nothing selected.
  std::ofstream(root / "new.png") << "x";
  list->SetMask("*.png;*.bmp;*.tif");  // same text: no re-read
  EXPECT_EQ(list->Count(), 4);
  list->Update();
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(ListsTest, FileNameAtTheRootHasOneSeparator) {
  TFileListBox* list = NewFileList();
  form->Show();
  list->SetDirectory("/");
  list->SetMask("*");
  if (list->Count() == 0) GTEST_SKIP() << "no files in /";
  list->SetItemIndex(0);
  EXPECT_EQ(list->FileName(), "/" + list->Item(0));
}

TEST_F(ListsTest, FolderListUpdatesItsFileListBeforeItsChangeEvent) {
  auto* dirs = new TDirectoryListBox(form);
  dirs->SetParent(form);
  dirs->SetBounds(10, 10, 175, 116);
  TFileListBox* files = NewFileList();
  std::vector<std::string> log;
  // Records the state of the file list while the event runs, so the entry itself proves that the
  // list had already been read for the new folder.
  dirs->OnChange = [&](TObject*) { log.push_back("change:" + files->Directory() + ":" + std::to_string(files->Count())); };
  dirs->SetFileList(files);
  form->Show();
  EXPECT_TRUE(log.empty()) << "no change at creation or binding";
  // Path from the root to the folder, then its visible subfolders in order.
  int last = dirs->Count() - 1;
  EXPECT_EQ(dirs->Item(last - 1), "alpha");
  EXPECT_EQ(dirs->Item(last), "Sub");
  EXPECT_EQ(dirs->GetItemPath(dirs->ItemIndex()), root.string());
  EXPECT_EQ(dirs->Item(0), "/");

  dirs->SetFocus();
  screen->KeyPress(VK_END);  // selects "Sub" without opening it
  EXPECT_EQ(dirs->Directory(), root.string());
  screen->KeyPress(VK_RETURN);
  EXPECT_EQ(dirs->Directory(), (root / "Sub").string());
  ASSERT_EQ(log.size(), 1u);
  // Sub holds inner.png and the folder deep; only the file counts, hence 1.
  EXPECT_EQ(log[0], "change:" + (root / "Sub").string() + ":1");
  EXPECT_EQ(fs::path(GetCurrentDir()), root / "Sub");

  // A double click on an open folder of the path goes back up.
  int row = dirs->ItemIndex() - 1;
  RECT r = dirs->ItemRect(row);
  POINT p = dirs->ClientToScreen(POINT{r.left + 30, r.top + 8});
  screen->DoubleClick(p.x, p.y);
  EXPECT_EQ(dirs->Directory(), root.string());
  EXPECT_EQ(log.size(), 2u);
  // A folder removed while it is listed cannot be read again: the list is empty, and no
  // error is raised.
  fs::create_directories(root / "Sub" / "gone");
  std::ofstream(root / "Sub" / "gone" / "x.bmp") << "x";
  dirs->SetDirectory((root / "Sub" / "gone").string());
  ASSERT_EQ(files->Count(), 1);
  fs::remove_all(root / "Sub" / "gone");
  files->Update();
  EXPECT_EQ(files->Count(), 0);
  EXPECT_TRUE(errors.empty());

  std::string out = CORVATEL_TEST_OUTPUT;
  fs::create_directories(out);
  dirs->SetDirectory(root.string());
  files->SetShowGlyphs(true);
  files->SetItemIndex(2);
  screen->ProcessMessages();
  EXPECT_TRUE(screen->SaveWindowImage(form->Handle(), out + "/folder-and-file-lists.png"));
}

TEST(MountTable, KeepsTheRootAndRealDevicesWithTheirLabels) {
  const std::string table =
      "overlay / overlay rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "/dev/sdb1 /media/my\\040stick vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "server:/export /net nfs4 rw 0 0\n";
  // Four of the seven lines remain: the root, although its device is only called overlay, the two
  // /dev partitions and the network mount. The result is ordered by mount point, and the octal
  // escape \040 becomes a space.
  auto drives = ParseMountTable(table, [](const std::string& dev) { return dev == "/dev/sdb1" ? "Stick" : ""; });
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0].mountPoint, "/");
  EXPECT_EQ(drives[1].mountPoint, "/home");
  EXPECT_EQ(drives[2].mountPoint, "/media/my stick");
  EXPECT_EQ(drives[2].label, "Stick");
  EXPECT_EQ(drives[3].mountPoint, "/net");
  // A mount point must match whole folder names, so /homeless belongs to the root although it
  // begins with /home. Where several match, as for /home/user, the longest wins.
  EXPECT_EQ(DriveOfPath(drives, "/home/user"), "/home");
  EXPECT_EQ(DriveOfPath(drives, "/homeless"), "/");
}

TEST_F(ListsTest, DriveBoxUpperCasesOnlyLabelsAndMovesTheFolderList) {
  auto* drive = new TDriveComboBox(form);
  drive->SetParent(form);
  drive->SetBounds(10, 140, 200, 19);
  auto* dirs = new TDirectoryListBox(form);
  dirs->SetParent(form);
  dirs->SetBounds(10, 170, 175, 116);
  drive->SetDrives({{"/", ""}, {root.string(), "Photos"}});
  drive->SetTextCase(tcUpperCase);
  drive->SetDirList(dirs);
  EXPECT_EQ(drive->DriveText(1), root.string() + " [PHOTOS]");
  // Binding the folder list selects the drive that holds its folder: here entry 1, since the list
  // starts in the scratch tree.
  EXPECT_EQ(drive->Drive(), root.string());
  int changes = 0;
  dirs->OnChange = [&](TObject*) { ++changes; };
  form->Show();
  drive->SetFocus();
  screen->KeyPress(VK_HOME);
  EXPECT_EQ(drive->Drive(), "/");
  EXPECT_EQ(dirs->Directory(), "/");
  EXPECT_EQ(changes, 1);
  // The list opens with a click and a click on an entry picks it.
  ClickAt(drive, 5, 5);
  ASSERT_TRUE(drive->DroppedDown());
  screen->ProcessMessages();
  fs::create_directories(CORVATEL_TEST_OUTPUT);
  EXPECT_TRUE(screen->SaveScreenImage(std::string(CORVATEL_TEST_OUTPUT) + "/drive-box.png"));
  // Below the box, which is 19 high, come 1 pixel of the list's edge and rows of 16: y = 19 + 1 +
  // 16 + 8 = 44 is the middle of the second entry.
  POINT p = drive->ClientToScreen(POINT{10, 19 + 1 + 16 + 8});
  screen->MouseMove(p.x, p.y);
  screen->Click(p.x, p.y);
  EXPECT_FALSE(drive->DroppedDown());
  EXPECT_EQ(drive->Drive(), root.string());
  EXPECT_EQ(dirs->Directory(), root.string());
  EXPECT_EQ(changes, 2);
}

TEST(DisplayName, ReplacesInvalidBytes) {
  EXPECT_EQ(DisplayName("caf\xC3\xA9.png"), "caf\xC3\xA9.png");
  // Each bad byte gives its own U+FFFD, which is EF BF BD in UTF-8, so the two bytes of the
  // unfinished sequence below give two marks.
  EXPECT_EQ(DisplayName("bad\xFF.png"), "bad\xEF\xBF\xBD.png");
  EXPECT_EQ(DisplayName("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(DisplayName("cut\xE2\x82"), "cut\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ListsTest, BothListsSortNamesWithoutCaseOrAccents) {
  fs::path folder = root / "noms";
  for (const char* name : {"wide", "\xC3\x89t\xC3\xA9", "eau", "Zoo"}) fs::create_directories(folder / name);
  // Literals are split where an a or c follows an escape: both are hex digits and would be read as
  // part of it.
  for (const char* name : {"wide.tga", "\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage.bmp", "Eau.png", "\xC3\xA7" "a.gif", "cabane.png",
                           "\xC3\xA9" "cole.bmp", "ete.bmp", "ETE.bmp", "\xC3\xA9t\xC3\xA9.bmp"})
    std::ofstream(folder / name) << "x";
  auto* dirs = new TDirectoryListBox(form);
  dirs->SetParent(form);
  dirs->SetBounds(10, 10, 175, 116);
  TFileListBox* files = NewFileList();
  dirs->SetFileList(files);
  form->Show();
  dirs->SetDirectory(folder.string());
  // A space sorts before a full stop, so the longer name with a space comes ahead of ETE.bmp;
  // likewise the full stop in the first name sorts before the b of cabane.png.
  EXPECT_EQ(files->Items(), (std::vector<std::string>{"\xC3\xA7" "a.gif", "cabane.png", "Eau.png", "\xC3\xA9" "cole.bmp",
                                                      "\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage.bmp", "ETE.bmp", "ete.bmp",
                                                      "\xC3\xA9t\xC3\xA9.bmp", "wide.tga"}))
      << "names alike but for case and accents keep the order of their bytes";
  // Whatever order the folder gives them in.
  EXPECT_LT(CompareListText("ETE.bmp", "ete.bmp"), 0);
  EXPECT_LT(CompareListText("ete.bmp", "\xC3\xA9t\xC3\xA9.bmp"), 0);
  EXPECT_GT(CompareListText("\xC3\xA9t\xC3\xA9.bmp", "ETE.bmp"), 0);
  // The rows of the path come first, so the last four items are the subfolders made above.
  std::vector<std::string> subfolders(dirs->Items().end() - 4, dirs->Items().end());
  EXPECT_EQ(subfolders, (std::vector<std::string>{"eau", "\xC3\x89t\xC3\xA9", "wide", "Zoo"}));
}
