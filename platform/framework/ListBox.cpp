/*
 * Implements a single-selection list box that draws its own rows, border and scroll bar. Input
 * handlers reduce mouse and keyboard events to a row index and pass it to UserSelect, which sets
 * the selection, scrolls it into view and fires Click; setting the index from code takes the same
 * path without the click. The text list, itemIndex_ (-1 for no selection) and topIndex_ (first row
 * shown) are the shared state. Code that changes the entries corrects itemIndex_ first and then
 * calls ItemsChanged, which pulls topIndex_ back into range and repaints. Layout is computed
 * afresh from the bounds, row height and entry count, so painting and hit testing agree.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/framework/ListBox.h"

#include <algorithm>
#include <cstring>

#include "platform/framework/Properties.h"
#include "platform/rtl/RtlConsts.h"

namespace {

// Keys typed within this many milliseconds of each other extend the type-ahead prefix.
constexpr DWORD kTypeAheadMs = 1000;
// Lines one wheel notch scrolls.
constexpr int kWheelLines = 3;

bool StartsWithText(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareText(std::string_view(text).substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

const TIdentTable kListBorderStyleNames = {{"bsNone", bsNone}, {"bsSingle", bsSingle}};

// Entries that the locale comparison holds equal, such as those differing only in case, are put in
// byte order. Only identical strings compare as 0, so the sorted order does not depend on the
// order of insertion.
int CompareListText(const std::string& a, const std::string& b) {
  int c = AnsiCompareText(a, b);
  if (c != 0) return c;
  return a.compare(b);
}

TCustomListBox::TCustomListBox(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetTabStop(true);
  // Selection fires the click itself, as the entries change under the mouse.
  SetControlStyle((ControlStyle() | csOpaque) & ~csClickEvents);
}

TCustomListBox::~TCustomListBox() { BeginDestroy(); }

const std::string& TCustomListBox::Item(int index) const {
  if (index < 0 || index >= Count()) throw EInvalidOperation(Format(SListIndexError, index));
  return items_[static_cast<size_t>(index)];
}

// In a sorted list, upper_bound puts a duplicate after its equals; this relies on the list being
// ordered by the same comparison that SortItems uses. The selection stays on its entry: with entry
// 2 selected, an insertion at 1 moves itemIndex_ to 3, one at 3 leaves it. With no selection, -1
// is below every index and stays.
int TCustomListBox::AddItem(const std::string& text) {
  size_t at = items_.size();
  if (sorted_) {
    auto it = std::upper_bound(items_.begin(), items_.end(), text,
                               [](const std::string& a, const std::string& b) { return CompareListText(a, b) < 0; });
    at = static_cast<size_t>(it - items_.begin());
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), text);
  int index = static_cast<int>(at);
  if (itemIndex_ >= index) ++itemIndex_;
  ItemsChanged();
  return index;
}

void TCustomListBox::DeleteItem(int index) {
  Item(index);  // range check
  items_.erase(items_.begin() + index);
  // Deleting the selected entry leaves nothing selected rather than moving to a neighbour; a
  // selection further down moves up with its text.
  if (itemIndex_ == index) itemIndex_ = -1;
  else if (itemIndex_ > index) --itemIndex_;
  ItemsChanged();
}

void TCustomListBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
  topIndex_ = 0;
  ItemsChanged();
}

void TCustomListBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  if (sorted_) SortItems();
  itemIndex_ = -1;
  topIndex_ = 0;
  ItemsChanged();
}

void TCustomListBox::SetItemsText(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The bound is inclusive so that the last piece, which may be empty, is also seen; it is dropped
  // when empty, so a final line break adds no entry. "a\r\n\r\nb\r\n" gives "a", "" and "b": empty
  // lines in the middle are kept.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!(end == text.size() && line.empty())) lines.push_back(line);
    start = end + 1;
  }
  SetItems(std::move(lines));
}

void TCustomListBox::ItemsChanged() {
  topIndex_ = std::clamp(topIndex_, 0, MaxTopIndex());
  Invalidate();
}

void TCustomListBox::SortItems() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const std::string& a, const std::string& b) { return CompareListText(a, b) < 0; });
}

// Sorting moves the entries, so the selection is found again by its text; among duplicates the
// first one gets it. Switching sorting off leaves the entries in their present order.
void TCustomListBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  if (sorted_) {
    std::string selected = itemIndex_ >= 0 ? items_[static_cast<size_t>(itemIndex_)] : std::string();
    // Kept apart from the text, because a selected entry may itself be an empty string.
    bool had = itemIndex_ >= 0;
    SortItems();
    itemIndex_ = -1;
    if (had)
      for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)] == selected) {
          itemIndex_ = i;
          break;
        }
    ItemsChanged();
  }
}

int TCustomListBox::FindPrefix(const std::string& prefix, int start) const {
  int n = Count();
  if (n == 0 || prefix.empty()) return -1;
  // Brings any start into 0..n-1, negative ones included: with 5 entries, 5 becomes 0 and -1
  // becomes 4. KeyPress relies on this when it passes the index after the last entry.
  start = ((start % n) + n) % n;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    if (StartsWithText(items_[static_cast<size_t>(i)], prefix)) return i;
  }
  return -1;
}

void TCustomListBox::SetItemHeight(int value) {
  // The row height is a divisor in VisibleRows, ItemAtPos and SetBounds, so zero and negative
  // values are ignored.
  if (value <= 0 || value == itemHeight_) return;
  itemHeight_ = value;
  ApplyIntegralHeight();
  Invalidate();
}

void TCustomListBox::SetIntegralHeight(bool value) {
  integralHeight_ = value;
  ApplyIntegralHeight();
}

void TCustomListBox::SetBorderStyle(TFormBorderStyle value) {
  // Any style other than bsNone counts as bsSingle. The border is part of the height calculation,
  // hence the new rounding below.
  borderStyle_ = value == bsNone ? bsNone : bsSingle;
  ApplyIntegralHeight();
  Invalidate();
}

void TCustomListBox::SetBounds(int left, int top, int width, int height) {
  if (integralHeight_ && !Loading()) {
    int inner = std::max(0, height - 2 * BorderWidth());
    // Rounds down to whole rows between the borders. With a 2-pixel border and 13-pixel rows, a
    // height of 97 leaves 93 inside, which holds 7 rows, so the result is 91 + 4 = 95.
    height = inner / itemHeight_ * itemHeight_ + 2 * BorderWidth();
  }
  TCustomControl::SetBounds(left, top, width, height);
  topIndex_ = std::clamp(topIndex_, 0, MaxTopIndex());
}

// Rounds from the present height, not from the one first asked for, so a box shortened by a larger
// row height does not grow back when the rows get smaller again.
void TCustomListBox::ApplyIntegralHeight() {
  if (integralHeight_ && !Loading()) SetBounds(Left(), Top(), Width(), Height());
}

void TCustomListBox::Loaded() {
  TCustomControl::Loaded();
  // Rounding is held back during loading, when the row height and border may not have been read
  // yet, and is made up for here, after the base call.
  ApplyIntegralHeight();
}

void TCustomListBox::FontChanged() {
  TCustomControl::FontChanged();
  Invalidate();
}

RECT TCustomListBox::ItemsArea() {
  int b = BorderWidth();
  RECT r{b, b, std::max(b, Width() - b), std::max(b, Height() - b)};
  if (ScrollBarShown()) r.right = std::max(r.left, r.right - kScrollBarWidth);
  return r;
}

int TCustomListBox::VisibleRows() {
  int inner = Height() - 2 * BorderWidth();
  // A partly visible row is not counted, but the result is at least 1 even in a box lower than one
  // row, so paging and MakeVisible still have a step to work with.
  return std::max(1, inner / itemHeight_);
}

bool TCustomListBox::ScrollBarShown() {
  int inner = Height() - 2 * BorderWidth();
  return Count() * itemHeight_ > inner;
}

int TCustomListBox::MaxTopIndex() { return std::max(0, Count() - VisibleRows()); }

void TCustomListBox::SetTopIndex(int value) {
  value = std::clamp(value, 0, MaxTopIndex());
  if (value == topIndex_) return;
  topIndex_ = value;
  Invalidate();
}

// Scrolls no further than needed. With 5 rows from index 0, asking for entry 7 sets the top to 3,
// so that 7 becomes the last full row.
void TCustomListBox::MakeVisible(int index) {
  if (index < 0) return;
  if (index < topIndex_) SetTopIndex(index);
  else if (index >= topIndex_ + VisibleRows()) SetTopIndex(index - VisibleRows() + 1);
}

// An index out of range clears the selection. The scroll into view happens even when the index is
// unchanged, and no click is fired; that is left to UserSelect.
void TCustomListBox::SetItemIndex(int value) {
  if (value < 0 || value >= Count()) value = -1;
  if (value != itemIndex_) {
    itemIndex_ = value;
    Invalidate();
  }
  MakeVisible(itemIndex_);
}

void TCustomListBox::UserSelect(int index) {
  SetItemIndex(index);
  Click();
}

RECT TCustomListBox::ItemRect(int index) {
  RECT area = ItemsArea();
  int top = area.top + (index - topIndex_) * itemHeight_;
  return RECT{area.left, top, area.right, top + itemHeight_};
}

// With `existing`, a point outside the rows gives -1. Without it the result is clamped to
// 0..Count(), where Count() means below the last entry, so callers must limit it before using it
// as an index.
int TCustomListBox::ItemAtPos(POINT p, bool existing) {
  RECT area = ItemsArea();
  if (existing && !PtInRect(&area, p)) return -1;
  // Points above the area need their own case: integer division rounds toward zero, so 5 pixels
  // above would otherwise count as row 0.
  int row = p.y >= area.top ? (p.y - area.top) / itemHeight_ : -1;
  int index = topIndex_ + row;
  if (existing) return index >= 0 && index < Count() ? index : -1;
  return std::clamp(index, 0, Count());
}

// --- Painting ----------------------------------------------------------------------------

std::string TCustomListBox::DisplayText(int index) const { return items_[static_cast<size_t>(index)]; }

void TCustomListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  bool selected = state & odSelected;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(selected ? clHighlight : Color());
  c->FillRect(rect);
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(selected ? clHighlightText : (Enabled() ? Font()->Color() : clGrayText));
  std::string text = DisplayText(index);
  // Centres on the height of a fixed sample, so the text sits at the same level in each row
  // whatever its letters.
  int y = rect.top + (rect.bottom - rect.top - c->TextHeight("Ag")) / 2;
  c->TextRect(rect, rect.left + 2, y, text);
}

void TCustomListBox::Paint() {
  TCanvas* c = Canvas();
  RECT all{0, 0, Width(), Height()};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  RECT area = ItemsArea();
  // One more than the full rows, for the row that may be cut off at the bottom.
  int rows = VisibleRows() + 1;
  bool focused = Focused();
  for (int i = topIndex_; i < Count() && i < topIndex_ + rows; ++i) {
    RECT r = ItemRect(i);
    RECT clip;
    if (!IntersectRect(&clip, &r, &area)) continue;
    // The clip keeps a cut-off row from painting over the border; RestoreDC lifts it again before
    // the next row and the scroll bar.
    int saved = SaveDC(c->Handle());
    IntersectClipRect(c->Handle(), area.left, area.top, area.right, area.bottom);
    TOwnerDrawState state = 0;
    if (i == itemIndex_) state |= odSelected;
    if (i == itemIndex_ && focused) state |= odFocused;
    if (!Enabled()) state |= odDisabled;
    DrawItem(i, r, state);
    if (state & odFocused) DrawFocusRect(c->Handle(), &r);
    RestoreDC(c->Handle(), saved);
  }
  // With the focus but no selection, the first row shown carries the focus rectangle so that the
  // focus can still be seen.
  if (focused && itemIndex_ < 0 && Count() > 0) {
    RECT r = ItemRect(topIndex_);
    DrawFocusRect(c->Handle(), &r);
  }
  if (ScrollBarShown()) PaintScrollBar();
  if (BorderWidth() > 0) {
    // The flat look: a shadow line outside, the window colour inside.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(all);
    RECT inner{1, 1, Width() - 1, Height() - 1};
    c->Brush()->SetColor(Color());
    c->FrameRect(inner);
  }
}

RECT TCustomListBox::ScrollBarRect() {
  int b = BorderWidth();
  return RECT{std::max(b, Width() - b - kScrollBarWidth), b, Width() - b, Height() - b};
}

RECT TCustomListBox::ThumbRect() {
  RECT bar = ScrollBarRect();
  int arrow = kScrollBarWidth;
  int track = std::max(0, static_cast<int>(bar.bottom - bar.top) - 2 * arrow);
  int rows = VisibleRows();
  int n = std::max(1, Count());
  // The thumb's share of the track is the visible share of the entries: a 100-pixel track with 5
  // of 20 entries visible gives 25. It is kept to at least 8 pixels; min(8, track) keeps the lower
  // bound from passing the upper one on a very short track, as std::clamp requires.
  int thumb = std::clamp(track * rows / n, std::min(8, track), track);
  int range = MaxTopIndex();
  // At the last top index the thumb touches the end of the track. The range is 0 when a single
  // entry is taller than the box, which shows the bar with nothing to scroll.
  int pos = range > 0 ? (track - thumb) * topIndex_ / range : 0;
  int top = bar.top + arrow + pos;
  return RECT{bar.left, top, bar.right, top + thumb};
}

void TCustomListBox::PaintScrollBar() {
  TCanvas* c = Canvas();
  RECT bar = ScrollBarRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(bar);
  RECT up{bar.left, bar.top, bar.right, bar.top + kScrollBarWidth};
  RECT down{bar.left, bar.bottom - kScrollBarWidth, bar.right, bar.bottom};
  RECT thumb = ThumbRect();
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(up);
  c->FrameRect(down);
  c->Brush()->SetColor(cl3DLight);
  RECT inside{thumb.left + 1, thumb.top, thumb.right - 1, thumb.bottom};
  c->FillRect(inside);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(inside);
  // Arrow glyphs: small filled triangles.
  c->Pen()->SetColor(clBtnText);
  c->Brush()->SetColor(clBtnText);
  int cx = (bar.left + bar.right) / 2;
  int uy = (up.top + up.bottom) / 2 - 2, dy = (down.top + down.bottom) / 2 - 1;
  c->Polygon({POINT{cx - 4, uy + 3}, POINT{cx + 4, uy + 3}, POINT{cx, uy - 1}});
  c->Polygon({POINT{cx - 4, dy}, POINT{cx + 4, dy}, POINT{cx, dy + 4}});
}

// --- Mouse ---------------------------------------------------------------------------------

void TCustomListBox::ScrollBarPress(POINT p) {
  RECT bar = ScrollBarRect();
  RECT thumb = ThumbRect();
  if (p.y < bar.top + kScrollBarWidth) SetTopIndex(topIndex_ - 1);
  else if (p.y >= bar.bottom - kScrollBarWidth) SetTopIndex(topIndex_ + 1);
  else if (p.y < thumb.top) SetTopIndex(topIndex_ - VisibleRows());
  else if (p.y >= thumb.bottom) SetTopIndex(topIndex_ + VisibleRows());
  else {
    drag_ = Drag::Thumb;
    // Remembers where the thumb was gripped, so that it does not jump to the mouse on the first
    // move.
    dragOffset_ = p.y - thumb.top;
  }
}

void TCustomListBox::DragThumb(int y) {
  RECT bar = ScrollBarRect();
  RECT thumb = ThumbRect();
  int track = static_cast<int>(bar.bottom - bar.top) - 2 * kScrollBarWidth;
  int free = track - static_cast<int>(thumb.bottom - thumb.top);
  if (free <= 0) return;
  int pos = std::clamp(y - dragOffset_ - (bar.top + kScrollBarWidth), 0, free);
  // The inverse of the position in ThumbRect, rounded to the nearest row. With 75 free pixels and
  // a highest top index of 15, pixel 12 gives row 2 and pixel 13 gives row 3. The check above
  // rules out a division by zero.
  SetTopIndex((pos * MaxTopIndex() + free / 2) / free);
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && CanFocus() && !Focused()) SetFocus();
  // The second press of a double click neither selects nor starts a drag, so it does not fire
  // another click through UserSelect.
  if (button == mbLeft && !(shift & ssDouble)) {
    POINT p{x, y};
    RECT bar = ScrollBarRect();
    if (ScrollBarShown() && PtInRect(&bar, p)) {
      ScrollBarPress(p);
    } else {
      int index = ItemAtPos(p, true);
      // Set even when the press hits no entry, so a drag begun in the empty space can still select
      // once it reaches one.
      drag_ = Drag::Items;
      if (index >= 0) UserSelect(index);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::MouseMove(TShiftState shift, int x, int y) {
  if (drag_ == Drag::Thumb) {
    DragThumb(y);
  } else if (drag_ == Drag::Items && (shift & ssLeft) && Count() > 0) {
    RECT area = ItemsArea();
    int index;
    // Beyond the edges, the entry just outside the view is taken, and selecting it scrolls by one
    // row for each move. With the top at 4 and 5 rows, a move below selects 9 and the top becomes
    // 5.
    if (y < area.top) index = std::max(0, topIndex_ - 1);
    else if (y >= area.bottom) index = std::min(Count() - 1, topIndex_ + VisibleRows());
    else index = std::min(Count() - 1, ItemAtPos(POINT{area.left, y}, false));
    // Without this check each mouse move within the same row would fire another click.
    if (index != itemIndex_) UserSelect(index);
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) drag_ = Drag::None;
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomListBox::MouseWheelAction(TShiftState, int delta) {
  // A positive delta scrolls towards the start: two notches up lower the top index by 6, and
  // SetTopIndex clamps the result.
  SetTopIndex(topIndex_ - delta / WHEEL_DELTA * kWheelLines);
}

// --- Keyboard ------------------------------------------------------------------------------

void TCustomListBox::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // The base call comes first and may use up the key by setting it to 0. Combinations with Alt or
  // Ctrl are left alone.
  if (key == 0 || (shift & (ssAlt | ssCtrl))) return;
  int n = Count();
  int cur = itemIndex_;
  // One row less than the view, so that a row of the old page stays visible as context.
  int page = std::max(1, VisibleRows() - 1);
  int target = -2;
  switch (key) {
    case VK_UP:
    case VK_LEFT: target = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN:
    case VK_RIGHT: target = cur + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_PRIOR: target = cur < 0 ? 0 : cur - page; break;
    case VK_NEXT: target = cur < 0 ? page : cur + page; break;
    case VK_RETURN:
      if (cur >= 0) ItemActivated(cur);
      key = 0;
      return;
    default: return;
  }
  key = 0;
  // An empty list must leave before the clamp, whose upper bound would be -1.
  if (n == 0) return;
  target = std::clamp(target, 0, n - 1);
  // At either end the target equals the selection, as with Up on entry 0: no click is fired, but
  // the entry is scrolled back into view if it was out of sight.
  if (target != cur) UserSelect(target);
  else MakeVisible(cur);
}

void TCustomListBox::KeyPress(uint32_t& key) {
  TCustomControl::KeyPress(key);
  if (key < 0x20 || key == 0x7F) return;
  DWORD now = GetTickCount();
  // The unsigned difference stays correct when the tick count wraps around to 0.
  bool extend = !typed_.empty() && now - lastTypeTime_ <= kTypeAheadMs;
  lastTypeTime_ = now;
  std::string ch;
  AppendUtf8(ch, key);
  key = 0;
  // A repeated single letter steps through the entries that begin with it.
  if (extend && !(typed_ == ch)) typed_ += ch;
  else typed_ = ch;
  // A longer prefix searches from the selection itself, so an entry found by "b" is kept if it
  // also matches "be". A single letter starts one further on and so reaches the next match.
  int start = itemIndex_ < 0 ? 0 : (typed_.size() > ch.size() ? itemIndex_ : itemIndex_ + 1);
  int found = FindPrefix(typed_, start);
  if (found >= 0 && found != itemIndex_) UserSelect(found);
}

void TCustomListBox::DoEnter() {
  // The focus rectangle depends on Focused(), so gaining or losing the focus needs a repaint.
  Invalidate();
  TCustomControl::DoEnter();
}

void TCustomListBox::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

CORVATEL_COMPONENT_CLASS_IMPL(TCustomListBox, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TListBox, TCustomListBox)

void RegisterListBoxClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  // SetItemsText clears the selection and SetItemIndex rejects an index outside the present
  // entries, so ItemIndex takes effect only when it is set after Items.
  Published<TCustomListBox>()
      .String("Items", &TCustomListBox::SetItemsText)
      .Boolean("Sorted", &TCustomListBox::SetSorted)
      .Integer("ItemHeight", &TCustomListBox::SetItemHeight)
      .Boolean("IntegralHeight", &TCustomListBox::SetIntegralHeight)
      .Integer("ItemIndex", &TCustomListBox::SetItemIndex)
      .Enumeration("BorderStyle", &TCustomListBox::SetBorderStyle, kListBorderStyleNames);
  RegisterComponentClass<TListBox>();
}
