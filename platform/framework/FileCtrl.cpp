/*
 * Turns the system's mount table into a list of drives and implements the drive box, folder list
 * and file list that browse it. A pick in the drive box goes through ChooseDrive to the folder
 * list's SetDrive; OpenFolder then rereads the subfolders, reports back through FolderChanged and
 * passes the folder to the file list. The way back ends at FolderChanged, which updates the drive
 * box without calling the folder list again. Folders are compared as plain strings, so they must
 * be in the form NormalizeFolder gives before they are stored. The controls hold plain pointers to
 * each other, which Notification clears on removal.
 */
#include "platform/framework/FileCtrl.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/framework/Properties.h"

namespace {

// File systems that hold no user files even when they come from a device.
bool IsPseudoFileSystem(const std::string& type) {
  static const char* const kPseudo[] = {"proc",    "sysfs",    "devpts",  "devtmpfs", "cgroup",  "cgroup2",
                                        "securityfs", "debugfs", "tracefs", "pstore",  "bpf",     "mqueue",
                                        "hugetlbfs", "configfs", "fusectl", "autofs",  "binfmt_misc",
                                        "efivarfs", "rpc_pipefs", "nsfs",   "squashfs", "overlay", "tmpfs",
                                        "ramfs",   "swap"};
  for (const char* p : kPseudo)
    if (type == p) return true;
  return false;
}

bool IsNetworkFileSystem(const std::string& type) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // also takes longer type names that begin with fuse.sshfs.
  return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smbfs" || type == "smb3" ||
         type.rfind("fuse.sshfs", 0) == 0;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Undoes the octal escapes of the mount table (\040 for a blank, \134 for '\').
std::string UnescapeMountField(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The length test comes first so that the three digits exist before they are read. A backslash
    // without three octal digits after it is copied unchanged.
    if (s[i] == '\\' && s.size() - i > 3 && IsOctal(s[i + 1]) && IsOctal(s[i + 2]) &&
        IsOctal(s[i + 3])) {
      // Each digit supplies three bits: \040 gives 0 + 4*8 + 0 = 32, the blank, and \134 gives 64
      // + 3*8 + 4 = 92, the backslash.
      out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Returns -1 for a character that is no hex digit, which UnescapeLabel uses as its validity test
// before it computes with the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the \xNN escapes of /dev/disk/by-label names.
std::string UnescapeLabel(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i > 3 && s[i + 1] == 'x' && HexValue(s[i + 2]) >= 0 && HexValue(s[i + 3]) >= 0) {
      // For \x20 this is 2*16 + 0 = 32, a blank.
      out += static_cast<char>(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3]));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Falls back to the path as given when it cannot be resolved, so callers can still compare it as
// text.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return path;
  return buffer;
}

std::string SystemLabelOf(const std::string& device) {
  DIR* dir = opendir("/dev/disk/by-label");
  if (!dir) return "";
  // The entries of by-label are symbolic links named after the labels. Both the device and each
  // link are resolved to their final path, so a device that is itself mounted through a link still
  // finds its label.
  std::string target = RealPath(device), label;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (RealPath("/dev/disk/by-label/" + name) == target) {
      label = UnescapeLabel(name);
      // Leaves the loop instead of returning, so that closedir still runs.
      break;
    }
  }
  closedir(dir);
  return label;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

struct FolderEntry {
  std::string name;
  bool directory;
};

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // The root already ends in a separator: "/" and "usr" give "/usr", while "/usr" and "lib" give
  // "/usr/lib".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The visible entries of a folder; empty when it cannot be read.
std::vector<FolderEntry> ReadEntries(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (IsHiddenName(name)) continue;
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder and a link whose
    // target is gone is left out.
    if (stat(JoinPath(folder, name).c_str(), &st) != 0) continue;
    // Sockets, pipes and device nodes match neither test and are dropped.
    if (S_ISDIR(st.st_mode)) entries.push_back({name, true});
    else if (S_ISREG(st.st_mode)) entries.push_back({name, false});
  }
  closedir(dir);
  return entries;
}

// The colour of a file type's glyph, by extension.
TColor GlyphColor(const std::string& name) {
  static const std::pair<const char*, TColor> kColors[] = {
      {".bmp", 0xC06000}, {".emf", 0x00A0A0}, {".wmf", 0x008080}, {".gif", 0x0080FF}, {".jpg", 0x3030D0},
      {".jpeg", 0x3030D0}, {".pcd", 0x00A000}, {".pcx", 0x808000}, {".png", 0xA000A0}, {".psd", 0xD08000},
      {".psp", 0x606060}, {".tga", 0x0060A0}, {".tif", 0x404090}, {".tiff", 0x404090}};
  // The table holds lower-case extensions and is compared exactly, so the name's extension is
  // lowered first.
  std::string ext = LowerCase(ExtractFileExt(name));
  for (auto& [e, c] : kColors)
    if (ext == e) return c;
  return clGray;
}

void DrawFileGlyph(TCanvas* c, int x, int y, TColor band) {
  c->Pen()->SetColor(clBtnShadow);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->Polygon({POINT{x, y}, POINT{x + 8, y}, POINT{x + 11, y + 3}, POINT{x + 11, y + 13}, POINT{x, y + 13}});
  c->Brush()->SetColor(band);
  c->FillRect(RECT{x + 2, y + 6, x + 10, y + 11});
}

void DrawFolderGlyph(TCanvas* c, int x, int y, bool open) {
  c->Pen()->SetColor(0x006090);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(0x20B0E0);
  c->Polygon({POINT{x, y + 1}, POINT{x + 5, y + 1}, POINT{x + 6, y + 3}, POINT{x + 13, y + 3}, POINT{x + 13, y + 11},
              POINT{x, y + 11}});
  // The open folder is the closed one with a lighter front flap drawn over it, so the flap has to
  // come second.
  if (open) {
    c->Brush()->SetColor(0x80E0FF);
    c->Polygon({POINT{x + 2, y + 5}, POINT{x + 15, y + 5}, POINT{x + 13, y + 11}, POINT{x, y + 11}});
  }
}

}  // namespace

const TIdentTable kTextCaseNames = {{"tcLowerCase", tcLowerCase}, {"tcUpperCase", tcUpperCase}};

// --- Mount points ----------------------------------------------------------------------

std::vector<TDriveInfo> ParseMountTable(const std::string& table,
                                        const std::function<std::string(const std::string&)>& labelOf) {
  std::vector<TDriveInfo> drives;
  // Runs parallel to drives: devices[i] is the source of drives[i], or empty when no label is to
  // be looked up. Every insertion and removal must touch both vectors.
  std::vector<std::string> devices;
  std::istringstream in(table);
  std::string line;
  bool root = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string source, point, type;
    // Only the first three fields matter; the rest of the line is ignored, and a line with fewer
    // is skipped.
    if (!(fields >> source >> point >> type)) continue;
    // Unescaping must follow the split into fields. A mount point written as /media/my\040disk
    // would otherwise fall apart at its blank.
    source = UnescapeMountField(source);
    point = UnescapeMountField(point);
    if (point.empty() || point[0] != '/') continue;
    // Both conditions count: a squashfs image mounted from /dev/loop0 has a device as its source
    // but is still refused for its type.
    bool fromDevice = source.rfind("/dev/", 0) == 0 && !IsPseudoFileSystem(type);
    // The root is kept whatever its type or source, for example when it is an overlay.
    if (point != "/" && !fromDevice && !IsNetworkFileSystem(type)) continue;
    // A later mount on the same point hides the earlier one.
    auto it = std::find_if(drives.begin(), drives.end(), [&](const TDriveInfo& d) { return d.mountPoint == point; });
    if (it != drives.end()) {
      // The index is taken from the iterator before drives.erase makes that iterator invalid.
      devices.erase(devices.begin() + (it - drives.begin()));
      drives.erase(it);
    }
    if (point == "/") root = true;
    drives.push_back({point, ""});
    devices.push_back(fromDevice ? source : "");
  }
  // Guarantees a root entry, so even an empty table yields one drive.
  if (!root) {
    drives.push_back({"/", ""});
    devices.push_back("");
  }
  // Labels are fetched only after hidden mounts have been removed, so no lookup is spent on them.
  // An empty labelOf leaves the labels blank.
  for (size_t i = 0; i < drives.size(); ++i)
    if (!devices[i].empty() && labelOf) drives[i].label = labelOf(devices[i]);
  std::vector<size_t> order(drives.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indexes rather than the drives themselves. Comparing the root with itself yields false,
  // as a sort predicate must.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (drives[a].mountPoint == "/") return drives[b].mountPoint != "/";
    if (drives[b].mountPoint == "/") return false;
    return drives[a].mountPoint < drives[b].mountPoint;
  });
  std::vector<TDriveInfo> sorted;
  for (size_t i : order) sorted.push_back(drives[i]);
  return sorted;
}

std::vector<TDriveInfo> SystemDrives() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream table;
  // If the table cannot be opened the text stays empty, and ParseMountTable then returns just the
  // root.
  if (in) table << in.rdbuf();
  return ParseMountTable(table.str(), SystemLabelOf);
}

std::string DriveOfPath(const std::vector<TDriveInfo>& drives, const std::string& path) {
  std::string best = "/";
  for (const TDriveInfo& d : drives) {
    const std::string& m = d.mountPoint;
    // The character after the prefix must be a separator: /media/usb holds /media/usb/a but not
    // /media/usb2. The root needs its own case because its separator is part of the mount point.
    bool inside = m == "/" || path == m || (path.size() > m.size() && path.compare(0, m.size(), m) == 0 &&
                                            path[m.size()] == '/');
    if (inside && m.size() > best.size()) best = m;
  }
  return best;
}

std::string NormalizeFolder(const std::string& path) {
  std::filesystem::path p(path.empty() ? GetCurrentDir() : path);
  if (p.is_relative()) p = std::filesystem::path(GetCurrentDir()) / p;
  // The normalization works on the text alone, so the folder need not exist and symbolic links are
  // not followed: "/a/b/../c/" becomes "/a/c/", and the loop below then strips the last separator.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "/" : s;
}

std::string DisplayName(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    uint32_t cp = 0;
    // The loop has no step of its own and relies on NextUtf8 to move i forward. A valid sequence
    // is copied byte for byte from start; a failed one adds a single replacement character.
    if (NextUtf8(bytes, i, cp)) out.append(bytes, start, i - start);
    else out += "\xEF\xBF\xBD";
  }
  return out;
}

// --- TFileListBox --------------------------------------------------------------------------

TFileListBox::TFileListBox(TComponent* owner) : TCustomListBox(owner) {
  // The folder is only noted here; reading it waits for CreateWnd, which checks read_.
  directory_ = NormalizeFolder(GetCurrentDir());
  SetSorted(true);
}

// Called in the destructor body, where virtual calls still reach this class's overrides; in the
// base destructor they no longer would.
TFileListBox::~TFileListBox() { BeginDestroy(); }

void TFileListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  // A window that is created again keeps the list already read, unless SetDirectory has cleared
  // read_ in the meantime.
  if (!read_) ReadFolder();
}

void TFileListBox::SetDirectory(const std::string& value) {
  directory_ = NormalizeFolder(value);
  // There is no test for an unchanged folder, so setting the same one again rereads it.
  if (HandleAllocated()) ReadFolder();
  else read_ = false;
}

void TFileListBox::SetMask(const std::string& value) {
  if (value == mask_) return;
  mask_ = value;
  if (HandleAllocated()) ReadFolder();
}

void TFileListBox::SetShowGlyphs(bool value) {
  showGlyphs_ = value;
  Invalidate();
}

void TFileListBox::Update() {
  ReadFolder();
  TCustomListBox::Update();
}

void TFileListBox::Repaint() {
  Invalidate();
  // The qualified call skips this class's Update, which would read the folder again just to
  // repaint.
  TCustomListBox::Update();
}

bool TFileListBox::MatchesFileMask(const std::string& name) const {
  std::string_view rest(mask_);
  bool any = false;
  while (true) {
    size_t semi = rest.find(';');
    // With no semicolon left, semi is npos and substr takes the whole rest. "*.bmp; *.gif" yields
    // "*.bmp" and, after trimming, "*.gif".
    std::string pattern = Trim(rest.substr(0, semi));
    if (!pattern.empty()) {
      any = true;
      // "*.*" stands for every name, dotted or not.
      if (pattern == "*.*" || MatchesMask(name, pattern)) return true;
    }
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  // A mask without a single pattern, such as "" or " ; ", lets every name through.
  return !any;
}

void TFileListBox::ReadFolder() {
  // Reading also changes the current directory of the whole process, which NormalizeFolder uses
  // for relative paths.
  read_ = true;
  std::vector<std::string> names;
  for (const FolderEntry& e : ReadEntries(directory_))
    if (!e.directory && MatchesFileMask(e.name)) names.push_back(e.name);
  SetItems(std::move(names));
  // Relative names of the listed files then open from here.
  SetCurrentDir(directory_);
}

std::string TFileListBox::FileName() {
  if (ItemIndex() < 0) return "";
  return JoinPath(directory_, Item(ItemIndex()));
}

// The items keep the raw bytes of the names and only the shown text is repaired. FileName
// therefore still gives the exact path of a file whose name is not valid UTF-8.
std::string TFileListBox::DisplayText(int index) const { return DisplayName(Items()[static_cast<size_t>(index)]); }

void TFileListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  if (!showGlyphs_) {
    TCustomListBox::DrawItem(index, rect, state);
    return;
  }
  // The glyph stands on the list's colour; only the name shows the selection.
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(RECT{rect.left, rect.top, rect.left + 16, rect.bottom});
  // Centres the glyph in the row: a row 16 high leaves (16 - 14) / 2 = 1 pixel above it.
  int gy = rect.top + (rect.bottom - rect.top - 14) / 2;
  DrawFileGlyph(c, rect.left + 2, gy, GlyphColor(Items()[static_cast<size_t>(index)]));
  TCustomListBox::DrawItem(index, RECT{rect.left + 16, rect.top, rect.right, rect.bottom}, state);
}

// --- TDirectoryListBox ---------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TCustomListBox(owner) {
  directory_ = NormalizeFolder(GetCurrentDir());
  ReadFolder();
}

TDirectoryListBox::~TDirectoryListBox() { BeginDestroy(); }

void TDirectoryListBox::ReadFolder() {
  // paths_ must match the list items index by index. For "/usr/lib" the items are "/", "usr",
  // "lib" and then the subfolders, and the paths are "/", "/usr", "/usr/lib" and so on.
  paths_.clear();
  std::vector<std::string> texts;
  paths_.push_back("/");
  texts.push_back("/");
  size_t pos = 1;
  // For "/usr/lib", pos 1 finds the slash at 4 and adds "usr"; pos 5 finds none, so the end at 8
  // serves and "lib" is added. For the root itself the loop does not run.
  while (pos < directory_.size()) {
    size_t slash = directory_.find('/', pos);
    if (slash == std::string::npos) slash = directory_.size();
    texts.push_back(directory_.substr(pos, slash - pos));
    paths_.push_back(directory_.substr(0, slash));
    pos = slash + 1;
  }
  pathLength_ = static_cast<int>(paths_.size());
  std::vector<std::string> subs;
  for (const FolderEntry& e : ReadEntries(directory_))
    if (e.directory) subs.push_back(e.name);
  // Only the subfolders are sorted, before they are appended; sorting the whole list would break
  // up the path at its top and its match with paths_.
  std::sort(subs.begin(), subs.end(), [](const std::string& a, const std::string& b) { return CompareListText(a, b) < 0; });
  for (const std::string& s : subs) {
    texts.push_back(s);
    paths_.push_back(JoinPath(directory_, s));
  }
  SetItems(std::move(texts));
  // Selects the current folder, the last entry of the path part.
  SetItemIndex(pathLength_ - 1);
}

void TDirectoryListBox::SetDirectory(const std::string& value) {
  std::string dir = NormalizeFolder(value);
  if (dir == directory_) return;
  OpenFolder(dir);
}

void TDirectoryListBox::OpenFolder(const std::string& path) {
  // Expects a normalized path. The drive box is brought up to date first, then the file list, so
  // an OnChange handler finds all three controls on the new folder.
  directory_ = path;
  ReadFolder();
  if (driveCombo_) driveCombo_->FolderChanged(directory_);
  if (fileList_) fileList_->SetDirectory(directory_);
  if (OnChange) OnChange(this);
}

void TDirectoryListBox::SetDrive(const std::string& mountPoint) {
  std::string dir = NormalizeFolder(mountPoint);
  // Without a drive box the given folder is the only known drive, which reduces the test below to
  // whether the current folder lies inside it.
  std::vector<TDriveInfo> drives = driveCombo_ ? driveCombo_->Drives() : std::vector<TDriveInfo>{{dir, ""}};
  // Keeps the place within a drive: choosing /media/usb while /media/usb/photos is open changes
  // nothing. With both mounts known, choosing "/" from there does open the root, because the
  // longer mount point owns the folder.
  if (DriveOfPath(drives, directory_) == dir) return;  // already on that drive
  OpenFolder(dir);
}

void TDirectoryListBox::SetFileList(TFileListBox* value) {
  if (fileList_ == value) return;
  if (fileList_) fileList_->RemoveFreeNotification(this);
  fileList_ = value;
  if (fileList_) {
    fileList_->FreeNotification(this);
    // A file list that already shows this folder is spared a second read.
    if (fileList_->Directory() != directory_) fileList_->SetDirectory(directory_);
  }
}

void TDirectoryListBox::Notification(TComponent* component, TOperation operation) {
  TCustomListBox::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == fileList_) fileList_ = nullptr;
  if (component == driveCombo_) driveCombo_ = nullptr;
}

std::string TDirectoryListBox::GetItemPath(int index) const {
  // The result of Item is discarded; the indexing of paths_ that follows does no range check of
  // its own.
  Item(index);
  return paths_[static_cast<size_t>(index)];
}

// Entries on the path are one level deeper each, and the subfolders share the next level. In
// "/usr/lib" the path has levels 0, 1 and 2, and every subfolder has level 3.
int TDirectoryListBox::ItemLevel(int index) const { return index < pathLength_ ? index : pathLength_; }
bool TDirectoryListBox::ItemOpen(int index) const { return index < pathLength_; }

void TDirectoryListBox::ItemActivated(int index) {
  std::string path = GetItemPath(index);
  // Activating the current folder again neither rereads it nor fires OnChange.
  if (path != directory_) OpenFolder(path);
}

void TDirectoryListBox::DblClick() {
  if (ItemIndex() >= 0) ItemActivated(ItemIndex());
  TCustomListBox::DblClick();
}

void TDirectoryListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  bool selected = state & odSelected;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(rect);
  // At level 3 the glyph starts 2 + 3*8 = 26 pixels from the left edge of the row.
  int x = rect.left + 2 + ItemLevel(index) * kIndent;
  DrawFolderGlyph(c, x, rect.top + (rect.bottom - rect.top - 12) / 2, ItemOpen(index));
  std::string text = DisplayName(Items()[static_cast<size_t>(index)]);
  int tx = x + kGlyphWidth;
  int w = c->TextWidth(text) + 4;
  // The selection covers only the name with two pixels on each side, cut off at the edge of the
  // row.
  RECT box{tx - 2, rect.top, std::min<LONG>(rect.right, tx - 2 + w), rect.bottom};
  if (selected) {
    c->Brush()->SetColor(clHighlight);
    c->FillRect(box);
  }
  // A clear brush keeps the text from painting over the selection box.
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(selected ? clHighlightText : (Enabled() ? Font()->Color() : clGrayText));
  c->TextRect(RECT{tx - 2, rect.top, rect.right, rect.bottom}, tx, rect.top + (rect.bottom - rect.top - c->TextHeight("Ag")) / 2,
              text);
}

// --- TDriveComboBox ------------------------------------------------------------------------

namespace {
constexpr const char* kDropDownClass = "CorvatelDriveDropDown";
constexpr int kButtonWidth = 16;
}  // namespace

TDriveComboBox::TDriveComboBox(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 145, 19);
  SetColor(clWindow);
  SetTabStop(true);
  SetControlStyle((ControlStyle() | csOpaque) & ~csClickEvents);
  drives_ = SystemDrives();
  // Needs drives_ to be filled already, as the drive is found by searching them.
  drive_ = DriveOfPath(drives_, NormalizeFolder(GetCurrentDir()));
}

TDriveComboBox::~TDriveComboBox() {
  BeginDestroy();
  // The open list's window holds a pointer to this object, so it must be gone before the object
  // is.
  SetDroppedDown(false);
}

void TDriveComboBox::SetDrives(std::vector<TDriveInfo> drives) {
  drives_ = std::move(drives);
  // The drive is worked out again from the open folder, since the old one may not be among the new
  // drives. OnChange is not fired.
  drive_ = DriveOfPath(drives_, dirList_ ? dirList_->Directory() : NormalizeFolder(GetCurrentDir()));
  Invalidate();
}

int TDriveComboBox::ItemIndex() const {
  for (size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i].mountPoint == drive_) return static_cast<int>(i);
  // Reached when drive_ is missing from the list, for instance the "/" that DriveOfPath returns
  // when nothing fits. Paint then shows no text.
  return -1;
}

std::string TDriveComboBox::DriveText(int index) const {
  const TDriveInfo& d = drives_.at(static_cast<size_t>(index));
  if (d.label.empty()) return DisplayName(d.mountPoint);
  // Only the label changes case, as mount points are case-sensitive paths: "/media/usb" with the
  // label "DATA" shows as "/media/usb [data]" in lower case.
  std::string label = textCase_ == tcUpperCase ? UpperCase(d.label) : LowerCase(d.label);
  return DisplayName(d.mountPoint) + " [" + DisplayName(label) + "]";
}

void TDriveComboBox::SetTextCase(TTextCase value) {
  textCase_ = value;
  Invalidate();
}

void TDriveComboBox::SetItemHeight(int value) {
  // The height must stay positive because DropDownProc divides by it to find the row under the
  // mouse.
  if (value > 0) itemHeight_ = value;
}

void TDriveComboBox::SetDrive(const std::string& value) {
  std::string point = DriveOfPath(drives_, NormalizeFolder(value));
  for (size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i].mountPoint == point) {
      // Passing false keeps this box's OnChange silent when code sets the drive; the folder list
      // may still fire its own.
      ChooseDrive(static_cast<int>(i), false);
      return;
    }
}

void TDriveComboBox::ChooseDrive(int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(drives_.size())) return;
  const std::string& point = drives_[static_cast<size_t>(index)].mountPoint;
  if (point == drive_) return;
  // Must be set before the folder list is told. Its OpenFolder calls back into FolderChanged,
  // which then finds the drive already current.
  drive_ = point;
  Invalidate();
  if (dirList_) dirList_->SetDrive(drive_);
  if (notify && OnChange) OnChange(this);
}

void TDriveComboBox::FolderChanged(const std::string& directory) {
  std::string point = DriveOfPath(drives_, directory);
  if (point != drive_) {
    drive_ = point;
    Invalidate();
  }
}

void TDriveComboBox::SetDirList(TDirectoryListBox* value) {
  if (dirList_ == value) return;
  if (dirList_) {
    // The link runs both ways, so the old folder list must forget this box before the new one is
    // bound.
    dirList_->driveCombo_ = nullptr;
    dirList_->RemoveFreeNotification(this);
  }
  dirList_ = value;
  if (dirList_) {
    dirList_->driveCombo_ = this;
    dirList_->FreeNotification(this);
    // Binding takes the drive from the folder list's current folder and leaves that folder
    // unchanged.
    FolderChanged(dirList_->Directory());
  }
}

void TDriveComboBox::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == dirList_) dirList_ = nullptr;
}

void TDriveComboBox::Paint() {
  TCanvas* c = Canvas();
  RECT all{0, 0, Width(), Height()};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(all);
  RECT button{Width() - 1 - kButtonWidth, 1, Width() - 1, Height() - 1};
  c->Brush()->SetColor(DroppedDown() ? clBtnShadow : clBtnFace);
  c->FillRect(button);
  c->Pen()->SetColor(clBtnText);
  c->Brush()->SetColor(clBtnText);
  int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  c->Polygon({POINT{cx - 3, cy - 1}, POINT{cx + 3, cy - 1}, POINT{cx, cy + 2}});
  int index = ItemIndex();
  if (index < 0) return;
  RECT text{3, 2, button.left - 1, Height() - 2};
  // While the list is open the highlight belongs to its rows, so the box itself is drawn
  // unselected.
  bool focused = Focused() && !DroppedDown();
  if (focused) {
    c->Brush()->SetColor(clHighlight);
    c->FillRect(text);
  }
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(focused ? clHighlightText : Font()->Color());
  int y = (Height() - c->TextHeight("Ag")) / 2;
  c->TextRect(text, text.left + 2, y, DriveText(index));
  if (focused) DrawFocusRect(c->Handle(), &text);
}

void TDriveComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    SetDroppedDown(!DroppedDown());
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TDriveComboBox::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // The inherited handler runs first and may set the key to 0 to consume it. The branches below
  // set it to 0 for the same reason.
  if (key == 0) return;
  int n = static_cast<int>(drives_.size());
  if (n == 0) return;
  int cur = std::max(0, ItemIndex());
  if (DroppedDown()) {
    // Without a highlighted row, movement starts from the current drive.
    int hot = hot_ < 0 ? cur : hot_;
    switch (key) {
      case VK_UP: hot_ = std::max(0, hot - 1); break;
      case VK_DOWN: hot_ = std::min(n - 1, hot + 1); break;
      case VK_HOME: hot_ = 0; break;
      case VK_END: hot_ = n - 1; break;
      case VK_RETURN: {
        int pick = hot;
        // The list is closed before the choice is made, so OnChange handlers run with it closed.
        SetDroppedDown(false);
        ChooseDrive(pick, true);
        break;
      }
      case VK_ESCAPE:
      case VK_F4: SetDroppedDown(false); break;
      default: return;
    }
    // Return, Escape and F4 have closed the list by now, leaving no window to redraw.
    if (dropDown_) InvalidateRect(dropDown_, nullptr, FALSE);
    key = 0;
    return;
  }
  if (key == VK_F4 || (key == VK_DOWN && (shift & ssAlt))) {
    SetDroppedDown(true);
    key = 0;
    return;
  }
  int target = -1;
  switch (key) {
    case VK_UP: case VK_LEFT: target = cur - 1; break;
    case VK_DOWN: case VK_RIGHT: target = cur + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    default: return;
  }
  key = 0;
  // Clamping stops the movement at either end: Up on the first drive gives -1, then 0, and
  // ChooseDrive returns early because the drive is unchanged.
  ChooseDrive(std::clamp(target, 0, n - 1), true);
}

void TDriveComboBox::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TDriveComboBox::DoExit() {
  SetDroppedDown(false);
  Invalidate();
  TCustomControl::DoExit();
}

void TDriveComboBox::SetDroppedDown(bool value) {
  if (value == DroppedDown()) return;
  if (!value) {
    // The members are reset before the window is touched. Releasing the capture and destroying the
    // window send messages to DropDownProc, which then no longer treats the window as the open
    // list, and a nested call to close returns at once.
    HWND h = dropDown_;
    dropDown_ = 0;
    hot_ = -1;
    if (GetCapture() == h) ReleaseCapture();
    DestroyWindow(h);
    Invalidate();
    return;
  }
  if (!HandleAllocated() || drives_.empty()) return;
  WNDCLASSA existing;
  // The window class is shared by all drive boxes and registered only once.
  if (!GetClassInfoA(0, kDropDownClass, &existing)) {
    WNDCLASSA wc;
    wc.lpfnWndProc = &TDriveComboBox::DropDownProc;
    wc.lpszClassName = kDropDownClass;
    RegisterClassA(&wc);
  }
  POINT origin = ClientToScreen(POINT{0, Height()});
  // The window is at most eight rows high. Three drives at height 16 need 3*16 + 2 = 50 pixels,
  // the 2 being the frame above and below.
  int rows = std::min<int>(static_cast<int>(drives_.size()), 8);
  HWND owner = GetParentForm(this) ? GetParentForm(this)->Handle() : 0;
  // The list must not take the activation, because the keyboard focus stays on the box and its
  // KeyDown moves the highlight.
  dropDown_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kDropDownClass, "", WS_POPUP,
                              origin.x, origin.y, Width(), rows * itemHeight_ + 2, owner, 0, 0, nullptr);
  if (!dropDown_) return;
  // Messages sent during creation arrive before this pointer is set, and DropDownProc gives them
  // the default handling.
  SetWindowLongA(dropDown_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  hot_ = ItemIndex();
  ShowWindow(dropDown_, SW_SHOWNA);
  // With the mouse captured, presses outside the list also reach DropDownProc, which closes it.
  SetCapture(dropDown_);
  Invalidate();
}

void TDriveComboBox::PaintDropDown(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Font()->Assign(Font());
  RECT client;
  GetClientRect(dropDown_, &client);
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
    // Rows lie inside the one-pixel frame: at height 16, row 2 runs from 33 to 49. The hit test in
    // DropDownProc uses the same offset of 1.
    RECT r{1, 1 + i * itemHeight_, client.right - 1, 1 + (i + 1) * itemHeight_};
    bool hot = i == hot_;
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(hot ? clHighlight : Color());
    canvas.FillRect(r);
    canvas.Brush()->SetStyle(bsClear);
    canvas.Font()->SetColor(hot ? clHighlightText : Font()->Color());
    canvas.TextRect(r, r.left + 3, r.top + (itemHeight_ - canvas.TextHeight("Ag")) / 2, DriveText(i));
  }
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnShadow);
  canvas.FrameRect(client);
  // Detaches the device context before the local canvas is destroyed, since it belongs to the
  // BeginPaint and EndPaint pair of the caller.
  canvas.SetHandle(0);
}

LRESULT TDriveComboBox::DropDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TDriveComboBox*>(GetWindowLongA(hwnd, GWL_USERDATA));
  // Also covers a list that is being closed: dropDown_ is already 0 while its window still
  // receives messages.
  if (!self || self->dropDown_ != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      self->PaintDropDown(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // These macros keep the sign, which matters because captured mouse positions can lie left of
      // or above the window.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client;
      GetClientRect(hwnd, &client);
      bool inside = PtInRect(&client, p);
      // At height 16, y = 33 gives 32 / 16 = row 2. On the top frame, -1 / 16 truncates to row 0;
      // on the bottom frame of three rows, y = 49 gives 3, which the next test turns into -1.
      int row = inside ? (p.y - 1) / self->itemHeight_ : -1;
      if (row >= static_cast<int>(self->drives_.size())) row = -1;
      if (msg == WM_MOUSEMOVE) {
        // Outside the rows the last highlight stays.
        if (row >= 0 && row != self->hot_) {
          self->hot_ = row;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
      } else if (msg == WM_LBUTTONDOWN && !inside) {
        // A press elsewhere closes the list without a choice.
        self->SetDroppedDown(false);
      } else if (msg == WM_LBUTTONUP && row >= 0) {
        // The choice falls on release, so pressing on the box, dragging to a row and letting go
        // there picks it.
        self->SetDroppedDown(false);
        // An exception from a handler must not pass through the window procedure into the system's
        // message dispatch, so it is reported here.
        try {
          self->ChooseDrive(row, true);
        } catch (...) {
          if (Application) Application->HandleCurrentException(self);
        }
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam names the window that gains the capture. Closing is posted rather than done at
      // once, so the window is not destroyed in the middle of the capture change.
      if (static_cast<HWND>(lParam) != hwnd) PostMessageA(hwnd, WM_CANCELMODE, 0, 0);
      return 0;
    case WM_CANCELMODE:
      self->SetDroppedDown(false);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

CORVATEL_COMPONENT_CLASS_IMPL(TFileListBox, TCustomListBox)
CORVATEL_COMPONENT_CLASS_IMPL(TDirectoryListBox, TCustomListBox)
CORVATEL_COMPONENT_CLASS_IMPL(TDriveComboBox, TCustomControl)

void FileCtrlInitialization() {
  // Stands before the guard, so it runs on every call, while the registrations below run once.
  RegisterListBoxClasses();
  static bool done = false;
  if (done) return;
  done = true;
  Published<TFileListBox>()
      .String("Mask", &TFileListBox::SetMask)
      .String("Directory", &TFileListBox::SetDirectory)
      .Boolean("ShowGlyphs", &TFileListBox::SetShowGlyphs);
  Published<TDirectoryListBox>()
      .String("Directory", &TDirectoryListBox::SetDirectory)
      .Component("FileList", &TDirectoryListBox::SetFileList)
      .Event("OnChange", &TDirectoryListBox::OnChange);
  Published<TDriveComboBox>()
      .Component("DirList", &TDriveComboBox::SetDirList)
      .Enumeration("TextCase", &TDriveComboBox::SetTextCase, kTextCaseNames)
      .Integer("ItemHeight", &TDriveComboBox::SetItemHeight)
      .Event("OnChange", &TDriveComboBox::OnChange);
  RegisterComponentClass<TFileListBox>();
  RegisterComponentClass<TDirectoryListBox>();
  RegisterComponentClass<TDriveComboBox>();
}

void FileCtrlFinalization() {}
