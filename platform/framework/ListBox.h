#pragma once
// The list box: one column of text entries with at most one selected, chosen with the
// mouse, the arrow keys, Home, End, Page Up, Page Down or by typing the start of an entry.
// It paints its own vertical scroll bar when the entries do not fit. OnClick fires for
// every selection the user makes; setting ItemIndex by code fires nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"

// Sorting order of lists, as a French reader expects: without regard to case or accents
// (AnsiCompareText), ties broken by the exact bytes, so the order is the same in every run.
// <0, 0, >0.
int CompareListText(const std::string& a, const std::string& b);

enum TOwnerDrawStateFlag : uint32_t { odSelected = 0x01, odFocused = 0x02, odDisabled = 0x04 };
using TOwnerDrawState = uint32_t;

class TCustomListBox : public TCustomControl {
  CORVATEL_CLASS(TCustomListBox, TCustomControl)
 public:
  static constexpr int kScrollBarWidth = 16;

  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;

  // --- Entries ---------------------------------------------------------------------------
  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The entry's text; EListError-like EInvalidOperation outside the entries.
  const std::string& Item(int index) const;
  // Adds an entry (in its sorted place when Sorted) and returns its index.
  int AddItem(const std::string& text);
  void DeleteItem(int index);
  void ClearItems();
  // Replaces every entry (sorted when Sorted); no entry stays selected.
  void SetItems(std::vector<std::string> items);
  // Lines of text, as a description gives them ("a\nb").
  void SetItemsText(const std::string& text);
  // The first entry from `start` on (wrapping) that begins with `prefix` without regard to
  // case, or -1.
  int FindPrefix(const std::string& prefix, int start) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value);
  // The height is kept a whole number of entries (the border included).
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool value);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);

  // --- Selection and scrolling -----------------------------------------------------------
  int ItemIndex() const { return itemIndex_; }
  // By code: fires nothing; a value outside the entries leaves none selected.
  void SetItemIndex(int value);
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int value);
  // Entries that fit whole in the client area (at least 1).
  int VisibleRows();
  // The entry under a client point, or -1; with `existing` false, the place an entry
  // there would have (may be Count()).
  int ItemAtPos(POINT p, bool existing);
  // Where an entry is drawn, in client coordinates (may lie outside the view).
  RECT ItemRect(int index);
  // The area the entries are drawn in: inside the border, left of the scroll bar.
  RECT ItemsArea();
  bool ScrollBarShown();

  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void Paint() override;
  // Draws one entry into `rect` of Canvas(); the default fills it and writes the text.
  virtual void DrawItem(int index, const RECT& rect, TOwnerDrawState state);
  // The text an entry shows (the stored text by default).
  virtual std::string DisplayText(int index) const;
  // The user chose `index` (may be the same as before); selects it and fires Click().
  virtual void UserSelect(int index);
  // Enter on an entry; nothing by default.
  virtual void ItemActivated(int) {}
  // The entries changed by code.
  virtual void ItemsChanged();

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseWheelAction(TShiftState shift, int delta) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(uint32_t& key) override;
  void DoEnter() override;
  void DoExit() override;
  void Loaded() override;
  void FontChanged() override;

 private:
  enum class Drag { None, Items, Thumb };
  int BorderWidth() const { return borderStyle_ == bsNone ? 0 : 2; }
  int MaxTopIndex();
  void MakeVisible(int index);
  void ApplyIntegralHeight();
  void SortItems();
  RECT ScrollBarRect();
  RECT ThumbRect();
  void ScrollBarPress(POINT p);
  void DragThumb(int y);
  void PaintScrollBar();

  std::vector<std::string> items_;
  bool sorted_ = false;
  int itemHeight_ = 16;
  bool integralHeight_ = false;
  TFormBorderStyle borderStyle_ = bsSingle;
  int itemIndex_ = -1;
  int topIndex_ = 0;
  Drag drag_ = Drag::None;
  int dragOffset_ = 0;
  std::string typed_;
  DWORD lastTypeTime_ = 0;
};

class TListBox : public TCustomListBox {
  CORVATEL_CLASS(TListBox, TCustomListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

// Registers the list box with the description reader (also done by FileCtrlInitialization).
void RegisterListBoxClasses();

extern const TIdentTable kListBorderStyleNames;
