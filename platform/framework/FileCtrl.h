#pragma once
// The drive, folder and file lists. A drive box drives its folder list, which drives its
// file list: choosing a drive or opening a folder makes the bound file list read the new
// folder first, and then the folder list fires OnChange.
//
// Drives are the mounted file systems that hold files: the root and real devices (and
// network shares), not proc, sys and the like, shown as their mount points with the volume
// label where there is one. Folders and files are listed without hidden entries (a leading
// dot) and sorted by name without regard to case or accents (CompareListText). A folder that
// cannot be read lists as empty.

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/ListBox.h"

// --- Mount points ----------------------------------------------------------------------
struct TDriveInfo {
  std::string mountPoint;  // "/" or "/media/usb"
  std::string label;       // volume label, "" when none
};
// The drives from a mount table in the /proc/self/mounts layout (fields separated by
// blanks, octal escapes such as \040 in names); labels through `labelOf(device)`.
std::vector<TDriveInfo> ParseMountTable(const std::string& table,
                                        const std::function<std::string(const std::string&)>& labelOf);
// The drives of this system, root first, then by mount point.
std::vector<TDriveInfo> SystemDrives();
// The mount point among `drives` that holds `path` (the longest prefix), "/" when none.
std::string DriveOfPath(const std::vector<TDriveInfo>& drives, const std::string& path);

// An absolute folder path without "." / ".." parts or a trailing separator (the root keeps
// its "/"); relative paths are taken from the current directory.
std::string NormalizeFolder(const std::string& path);
// The text a name shows: invalid UTF-8 bytes become U+FFFD.
std::string DisplayName(const std::string& bytes);

class TDirectoryListBox;
class TDriveComboBox;

// --- File list ---------------------------------------------------------------------------
class TFileListBox : public TCustomListBox {
  CORVATEL_CLASS(TFileListBox, TCustomListBox)
 public:
  static constexpr const char* kDefaultMask = "*.*";

  explicit TFileListBox(TComponent* owner);
  ~TFileListBox() override;

  const std::string& Directory() const { return directory_; }
  // Reads the folder when the window exists (else when it is made).
  void SetDirectory(const std::string& value);
  // ';'-separated patterns, matched against whole names without regard to case.
  const std::string& Mask() const { return mask_; }
  // Reads the folder again only when the text differs.
  void SetMask(const std::string& value);
  bool ShowGlyphs() const { return showGlyphs_; }
  void SetShowGlyphs(bool value);
  // Reads the folder again with the current mask; no entry stays selected.
  void Update() override;
  void Repaint() override;
  // Folder, separator and selected name (one separator at the root); "" when none.
  std::string FileName();
  // True when `name` matches one of the mask's patterns.
  bool MatchesFileMask(const std::string& name) const;

 protected:
  void CreateWnd() override;
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;
  std::string DisplayText(int index) const override;

 private:
  void ReadFolder();

  std::string directory_;
  std::string mask_ = kDefaultMask;
  bool showGlyphs_ = false;
  bool read_ = false;
};

// --- Folder list -------------------------------------------------------------------------
class TDirectoryListBox : public TCustomListBox {
  CORVATEL_CLASS(TDirectoryListBox, TCustomListBox)
 public:
  static constexpr int kIndent = 8;
  static constexpr int kGlyphWidth = 18;

  explicit TDirectoryListBox(TComponent* owner);
  ~TDirectoryListBox() override;

  const std::string& Directory() const { return directory_; }
  // Shows the folder; a change tells the bound file list (which reads it) and then fires
  // OnChange.
  void SetDirectory(const std::string& value);
  // Shows the root folder of a drive (a mount point).
  void SetDrive(const std::string& mountPoint);
  TFileListBox* FileList() const { return fileList_; }
  // Binding hands the list its folder; it fires no OnChange.
  void SetFileList(TFileListBox* value);
  // The full path of an entry.
  std::string GetItemPath(int index) const;
  // How deep an entry stands (0 for the root) and whether it is on the path to the
  // current folder (an open folder) or a subfolder of it.
  int ItemLevel(int index) const;
  bool ItemOpen(int index) const;

  TNotifyEvent OnChange;

 protected:
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;
  void ItemActivated(int index) override;
  void DblClick() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDriveComboBox;
  void ReadFolder();
  void OpenFolder(const std::string& path);

  std::string directory_;
  std::vector<std::string> paths_;  // the full path of each entry
  int pathLength_ = 0;              // entries from the root to the current folder
  TFileListBox* fileList_ = nullptr;
  TDriveComboBox* driveCombo_ = nullptr;
};

// --- Drive box ---------------------------------------------------------------------------
enum TTextCase { tcLowerCase, tcUpperCase };

class TDriveComboBox : public TCustomControl {
  CORVATEL_CLASS(TDriveComboBox, TCustomControl)
 public:
  explicit TDriveComboBox(TComponent* owner);
  ~TDriveComboBox() override;

  // The drives shown (SystemDrives() at creation); tests may set their own.
  const std::vector<TDriveInfo>& Drives() const { return drives_; }
  void SetDrives(std::vector<TDriveInfo> drives);
  // The mount point of the chosen drive.
  const std::string& Drive() const { return drive_; }
  // Chooses the drive (the one holding `value`); the bound folder list shows its root.
  void SetDrive(const std::string& value);
  TDirectoryListBox* DirList() const { return dirList_; }
  void SetDirList(TDirectoryListBox* value);
  TTextCase TextCase() const { return textCase_; }
  void SetTextCase(TTextCase value);
  // The text of a drive: its mount point, and its label in brackets in the text case.
  std::string DriveText(int index) const;
  int ItemIndex() const;
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value);

  bool DroppedDown() const { return dropDown_ != 0; }
  void SetDroppedDown(bool value);

  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDirectoryListBox;
  static LRESULT DropDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void PaintDropDown(HDC dc);
  void ChooseDrive(int index, bool notify);
  // The folder list moved to another drive.
  void FolderChanged(const std::string& directory);

  std::vector<TDriveInfo> drives_;
  std::string drive_;
  TDirectoryListBox* dirList_ = nullptr;
  TTextCase textCase_ = tcLowerCase;
  int itemHeight_ = 16;
  HWND dropDown_ = 0;
  int hot_ = -1;  // the highlighted entry of the open list
};

// Registers the list box and the lists with the description reader.
void FileCtrlInitialization();
void FileCtrlFinalization();

extern const TIdentTable kTextCaseNames;
