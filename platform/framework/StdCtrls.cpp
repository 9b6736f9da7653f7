/*
 * Implements labels, one-line edits, push buttons, check boxes and radio buttons as controls that
 * paint themselves. Input handlers change a few state fields and call Invalidate, and Paint later
 * draws from those fields alone. In the edit, typing, pasting and deleting all pass through
 * SetSelText to ReplaceText, which raises a flag so that TextChanged can tell them from text set
 * by code. Edit positions are byte offsets into UTF-8 and have to stay on character boundaries.
 * The buttons share one press tracker that ends in the virtual Activate, where check boxes and
 * radio buttons update their state before Click runs.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/framework/StdCtrls.h"

#include <algorithm>

#include "platform/framework/Clipbrd.h"
#include "platform/framework/ControlLook.h"
#include "platform/framework/Properties.h"

CORVATEL_COMPONENT_CLASS_IMPL(TCustomLabel, TGraphicControl)
CORVATEL_COMPONENT_CLASS_IMPL(TLabel, TCustomLabel)
CORVATEL_COMPONENT_CLASS_IMPL(TCustomEdit, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TEdit, TCustomEdit)
CORVATEL_COMPONENT_CLASS_IMPL(TButtonControl, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TButton, TButtonControl)
CORVATEL_COMPONENT_CLASS_IMPL(TCustomCheckBox, TButtonControl)
CORVATEL_COMPONENT_CLASS_IMPL(TCheckBox, TCustomCheckBox)
CORVATEL_COMPONENT_CLASS_IMPL(TRadioButton, TButtonControl)

const TIdentTable kAlignmentNames = {
    {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};
const TIdentTable kTextLayoutNames = {{"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}};
// Only two styles have names here; BorderWidth gives every style but bsNone the same 2 pixels.
const TIdentTable kEditBorderStyleNames = {{"bsNone", bsNone}, {"bsSingle", bsSingle}};
const TIdentTable kCheckBoxStateNames = {{"cbUnchecked", cbUnchecked}, {"cbChecked", cbChecked}, {"cbGrayed", cbGrayed}};

namespace {

// Measures text in a font without a control's DC.
SIZE MeasureText(TFont* font, const std::string& text, UINT format, int width) {
  TCanvas measure;
  HDC dc = GetDC(0);
  measure.SetHandle(dc);
  measure.Font()->Assign(font);
  // The result is dropped: the call is made for its effect on the DC, because DrawTextA below
  // works on the raw handle and not through the canvas.
  measure.TextExtent("");
  RECT r{0, 0, width, 0};
  // Empty text still needs a line height, so a sample with an ascender and a descender stands in.
  // The width returned is then the one passed in. The edit's Paint relies on this to get its line
  // height.
  if (text.empty()) {
    r.bottom = measure.TextHeight("Ag");
  } else {
    // With DT_CALCRECT nothing is drawn. A single line widens the rectangle to fit, so a width of
    // 0 will do; with DT_WORDBREAK the given width is the wrapping width and the height grows.
    DrawTextA(dc, text.data(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  }
  // The canvas lets go of the DC before it is released, so its destructor does not work on a dead
  // handle.
  measure.SetHandle(0);
  ReleaseDC(0, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// UTF-8 continuation bytes have the form 10xxxxxx. In C3 A9, one two-byte character, A9 & C0 gives
// 80 and so continues, while C3 & C0 gives C0 and so starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps over one whole character. In the bytes 61 C3 A9 62, position 1 goes to 2, finds a
// continuation byte there and ends at 3. At the end of the text it stays put.
int NextChar(const std::string& s, int pos) {
  int n = static_cast<int>(s.size());
  if (pos >= n) return n;
  ++pos;
  while (pos < n && IsContinuation(s[static_cast<size_t>(pos)])) ++pos;
  return pos;
}

// The reverse of NextChar: in 61 C3 A9 62, position 3 goes to 2, a continuation byte, and on to 1.
// At 0 it stays put.
int PrevChar(const std::string& s, int pos) {
  if (pos <= 0) return 0;
  --pos;
  while (pos > 0 && IsContinuation(s[static_cast<size_t>(pos)])) --pos;
  return pos;
}

// Clamps any number into the text, then backs out of the middle of a character: in 61 C3 A9 62, 2
// becomes 1 and 99 becomes 4. The end of the text counts as a boundary.
int SnapToChar(const std::string& s, int pos) {
  pos = std::clamp(pos, 0, static_cast<int>(s.size()));
  while (pos > 0 && pos < static_cast<int>(s.size()) && IsContinuation(s[static_cast<size_t>(pos)])) --pos;
  return pos;
}

// Bytes from 0x80 up count as word characters, so a non-ASCII letter does not split a word for
// Ctrl+Left and Ctrl+Right. The unsigned cast matters because isalnum is undefined for negative
// values.
bool IsWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) || c == '_';
}

}  // namespace

// --- TCustomLabel ------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  SetControlStyle(ControlStyle() | csOpaque);
  SetAutoSize(true);
}

TCustomLabel::~TCustomLabel() { BeginDestroy(); }

void TCustomLabel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  // csOpaque is kept as the opposite of transparent_, matching the constructor, and Paint fills
  // the background only when transparent_ is off.
  SetControlStyle(value ? (ControlStyle() & ~csOpaque) : (ControlStyle() | csOpaque));
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value) {
  if (showAccelChar_ == value) return;
  showAccelChar_ = value;
  AdjustSize();
  Invalidate();
}

// Measuring and painting both take their flags from here, so the computed size fits what is drawn.
// Left alignment needs no flag.
UINT TCustomLabel::DrawFormat() const {
  UINT format = wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  if (!showAccelChar_) format |= DT_NOPREFIX;
  if (alignment_ == taCenter) format |= DT_CENTER;
  if (alignment_ == taRightJustify) format |= DT_RIGHT;
  return format | DT_EXPANDTABS;
}

bool TCustomLabel::CanAutoSize(int& newWidth, int& newHeight) {
  // The alignment flags are masked out because only the extent is wanted. When wrapping, the
  // present width is the line width and stays as it is, and only the height follows the text;
  // otherwise both follow.
  SIZE s = MeasureText(Font(), Caption(), DrawFormat() & ~(DT_CENTER | DT_RIGHT), wordWrap_ ? Width() : 0);
  if (!wordWrap_) newWidth = s.cx;
  newHeight = s.cy;
  return true;
}

// While a description is read the size waits for Loaded, so the order of the settings
// does not matter.
void TCustomLabel::TextChanged() {
  if (AutoSize() && !Loading()) AdjustSize();
  Invalidate();
}

void TCustomLabel::FontChanged() {
  if (AutoSize() && !Loading()) AdjustSize();
  Invalidate();
}

// Does once the fitting that TextChanged and FontChanged put off while loading.
void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  if (AutoSize()) AdjustSize();
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  RECT r{0, 0, Width(), Height()};
  if (!transparent_) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  UINT format = DrawFormat();
  if (layout_ != tlTop) {
    // DrawTextA centres single lines only; measure to place wrapped text too.
    SIZE s = MeasureText(Font(), Caption(), format & ~(DT_CENTER | DT_RIGHT), wordWrap_ ? Width() : 0);
    // Height 40 with text 16 high leaves 24: centred text starts at 12, bottom text at 24. If the
    // text is taller than the label this is negative and the text starts above the top edge.
    int free = Height() - s.cy;
    r.top += layout_ == tlCenter ? free / 2 : free;
  }
  look::Caption(c, r, Caption(), format, Enabled(), Font()->Color());
}

// --- TCustomEdit -------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  SetCursor(crIBeam);
  SetControlStyle((ControlStyle() | csOpaque) & ~(csSetCaption | csClickEvents));
}

TCustomEdit::~TCustomEdit() { BeginDestroy(); }

// The style also moves the text: TextLeft is 3 pixels with a border and 1 without.
void TCustomEdit::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  Invalidate();
}

// The caret may lie on either side of the anchor: anchor 7 and caret 3 give start 3 and length 4.
int TCustomEdit::SelStart() const { return std::min(anchor_, caret_); }
int TCustomEdit::SelLength() const { return std::abs(caret_ - anchor_); }

// Collapses the selection to the new position, so to select a range by code call this first and
// SetSelLength after it.
void TCustomEdit::SetSelStart(int value) {
  int p = SnapToChar(Text(), value);
  anchor_ = caret_ = p;
  ScrollToCaret();
  Invalidate();
}

// Keeps the start and puts the caret at the far end. A negative length counts as 0, and an end
// inside a character moves back to that character's start.
void TCustomEdit::SetSelLength(int value) {
  int start = SelStart();
  anchor_ = start;
  caret_ = SnapToChar(Text(), start + std::max(0, value));
  if (caret_ < start) caret_ = start;
  ScrollToCaret();
  Invalidate();
}

std::string TCustomEdit::SelText() const {
  return Text().substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

void TCustomEdit::SetSelText(const std::string& value) {
  std::string insert = value;
  // One line only: the text stops at the first line break.
  size_t nl = insert.find_first_of("\r\n");
  if (nl != std::string::npos) insert.resize(nl);
  std::string text = Text();
  int start = SelStart();
  // The selection goes first, so the bytes it frees count as room under MaxLength.
  text.erase(static_cast<size_t>(start), static_cast<size_t>(SelLength()));
  if (maxLength_ > 0) {
    int room = maxLength_ - static_cast<int>(text.size());
    // With no room left nothing is inserted, but the selection is still removed. Room can be
    // negative, because text set by code is not cut to MaxLength.
    if (room <= 0) {
      insert.clear();
    } else if (static_cast<int>(insert.size()) > room) {
      // Cuts on a character boundary: with room for 2 bytes, a one-byte letter followed by a
      // three-byte character is cut to 1 byte, since byte 2 lies inside the second character.
      insert.resize(static_cast<size_t>(SnapToChar(insert, room)));
    }
  }
  text.insert(static_cast<size_t>(start), insert);
  ReplaceText(text, start + static_cast<int>(insert.size()));
}

void TCustomEdit::ReplaceText(const std::string& text, int caret) {
  settingText_ = true;
  // Clears the flag on every way out, also when an exception leaves the function.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{settingText_};
  // Compared before SetCaption, since afterwards Text() already holds the new value.
  bool changed = text != Text();
  TCustomControl::SetCaption(text);
  anchor_ = caret_ = SnapToChar(text, caret);
  ScrollToCaret();
  Invalidate();
  // Announced last, so a handler finds the caret and selection already settled, and not at all
  // when the text came out the same.
  if (changed) Change();
}

void TCustomEdit::TextChanged() {
  if (!settingText_) {
    // Set by code: the caret goes to the end, the change is announced.
    anchor_ = caret_ = static_cast<int>(Text().size());
    // Starts again from an unscrolled view, and ScrollToCaret then scrolls just far enough to show
    // the end.
    scroll_ = 0;
    ScrollToCaret();
    Invalidate();
    // Text read from a description is taken without firing OnChange.
    if (!Loading()) Change();
    return;
  }
  Invalidate();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::SelectAll() {
  anchor_ = 0;
  caret_ = static_cast<int>(Text().size());
  ScrollToCaret();
  Invalidate();
}

// Does not look at ReadOnly; the callers in this class test it before they come here.
void TCustomEdit::ClearSelection() {
  if (SelLength() > 0) SetSelText("");
}

void TCustomEdit::CopyToClipboard() {
  if (SelLength() > 0) Clipboard()->SetAsText(SelText());
}

// On a read-only edit this does not even copy. The copy has to come before the clearing, which
// drops the selection.
void TCustomEdit::CutToClipboard() {
  if (readOnly_ || SelLength() == 0) return;
  CopyToClipboard();
  ClearSelection();
}

void TCustomEdit::PasteFromClipboard() {
  if (readOnly_ || !Clipboard()->HasFormat(CF_TEXT)) return;
  // Going through SetSelText gives pasted text the same limits as typing: first line only, and no
  // more than MaxLength allows.
  SetSelText(Clipboard()->AsText());
}

// Gives the client x of the left edge of the character at a position. With TextLeft 3, scroll_ 10
// and 50 pixels of text before it, that is 43. DT_NOPREFIX makes '&' count as an ordinary letter.
int TCustomEdit::XOf(int position) {
  if (position <= 0) return TextLeft() - scroll_;
  SIZE s = MeasureText(Font(), Text().substr(0, static_cast<size_t>(position)), DT_SINGLELINE | DT_NOPREFIX, 0);
  return TextLeft() - scroll_ + s.cx;
}

int TCustomEdit::PositionAt(int x) {
  // Positions grow to the right: search the last one left of x, then take the nearer of it
  // and the next, so a long text costs few measurements.
  const std::string& text = Text();
  int lo = 0, hi = static_cast<int>(text.size());
  while (lo < hi) {
    // Rounding up keeps mid above lo: 3 and 4 give 4. If mid falls inside a character, snapping
    // can take it back to lo, so the next boundary is used instead. Either way each round narrows
    // the range and the loop ends.
    int mid = SnapToChar(text, lo + (hi - lo + 1) / 2);
    if (mid <= lo) mid = NextChar(text, lo);
    if (XOf(mid) <= x) lo = mid;
    else hi = PrevChar(text, mid) < lo ? lo : PrevChar(text, mid);
  }
  int next = NextChar(text, lo);
  // With edges at 20 and 28, x = 25 takes the right one and x = 24, a tie, the left. Left of the
  // text this gives 0, past its end the end.
  if (next != lo && std::abs(XOf(next) - x) < std::abs(x - XOf(lo))) return next;
  return lo;
}

void TCustomEdit::ScrollToCaret() {
  // The text margin counts on both sides: width 121 with TextLeft 3 leaves 115. The floor of 1
  // covers controls narrower than their margins.
  int inner = std::max(1, Width() - 2 * TextLeft());
  int x = XOf(caret_) + scroll_ - TextLeft();  // caret's offset in the unscrolled text
  // Scrolls by the least that shows the caret. With 115 pixels inside, a caret at offset 200 sets
  // scroll_ to 85; moving it back to 40 then sets scroll_ to 40.
  if (x - scroll_ > inner) scroll_ = x - inner;
  if (x < scroll_) scroll_ = x;
  if (scroll_ < 0) scroll_ = 0;
}

// Takes any position and snaps it. When extending, the anchor stays and the selection grows or
// shrinks; otherwise the anchor follows and the selection collapses.
void TCustomEdit::MoveCaret(int position, bool extend) {
  caret_ = SnapToChar(Text(), position);
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  Invalidate();
}

void TCustomEdit::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  const std::string& text = Text();
  bool ext = (shift & ssShift) != 0;
  bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case VK_LEFT: {
      // With a selection and no Shift, the arrow only collapses it to its left end, without a
      // further step.
      if (!ext && SelLength() > 0) {
        MoveCaret(SelStart(), false);
      } else {
        int p = PrevChar(text, caret_);
        // Skips separators to the left, then the word itself. In "foo bar" from 7, p starts at 6
        // and stops at 4, because the byte before it is a space.
        if (ctrl) {
          while (p > 0 && !IsWordChar(text[static_cast<size_t>(p)])) p = PrevChar(text, p);
          while (p > 0 && IsWordChar(text[static_cast<size_t>(PrevChar(text, p))])) p = PrevChar(text, p);
        }
        MoveCaret(p, ext);
      }
      break;
    }
    case VK_RIGHT: {
      if (!ext && SelLength() > 0) {
        MoveCaret(SelStart() + SelLength(), false);
      } else {
        int p = NextChar(text, caret_);
        // Skips the rest of the word, then the separators after it. In "foo bar" from 0, p starts
        // at 1, reaches 3 and ends at 4.
        if (ctrl) {
          int n = static_cast<int>(text.size());
          while (p < n && IsWordChar(text[static_cast<size_t>(p)])) p = NextChar(text, p);
          while (p < n && !IsWordChar(text[static_cast<size_t>(p)])) p = NextChar(text, p);
        }
        MoveCaret(p, ext);
      }
      break;
    }
    case VK_HOME: MoveCaret(0, ext); break;
    case VK_END: MoveCaret(static_cast<int>(text.size()), ext); break;
    case VK_DELETE:
      if (ext) {
        CutToClipboard();
      } else if (!readOnly_) {
        // With nothing selected, the caret steps over the next character while the anchor stays,
        // which selects just that character for ClearSelection. At the end of the text nothing
        // gets selected and nothing is removed.
        if (SelLength() == 0) caret_ = NextChar(text, caret_);
        ClearSelection();
      }
      break;
    case VK_INSERT:
      if (ext) PasteFromClipboard();
      else if (ctrl) CopyToClipboard();
      break;
    default:
      // AltGr arrives as Ctrl+Alt on Windows, so with Alt down the key is left alone and can still
      // type a character.
      if (ctrl && !(shift & ssAlt)) {
        if (key == 'A') SelectAll();
        else if (key == 'C') CopyToClipboard();
        else if (key == 'X') CutToClipboard();
        else if (key == 'V') PasteFromClipboard();
        else return;
        break;
      }
      return;
  }
  // Zero marks the key as used. Keys this edit has no use for return earlier with their value
  // intact.
  key = 0;
}

void TCustomEdit::KeyPress(uint32_t& key) {
  TCustomControl::KeyPress(key);
  // The inherited handling may have swallowed the key by zeroing it.
  if (key == 0) return;
  if (key == 8) {  // Backspace
    if (!readOnly_) {
      // The same trick as Delete, to the left: the caret steps back over a whole character, so a
      // two-byte letter goes in one press.
      if (SelLength() == 0) caret_ = PrevChar(Text(), caret_);
      ClearSelection();
    }
    key = 0;
    return;
  }
  // Control characters (Enter, Escape, Tab, Ctrl+letter) are not text.
  if (key < 0x20 || key == 0x7F || (key >= 0xD800 && key <= 0xDFFF) || key > 0x10FFFF) return;
  // A read-only edit still consumes the character; it just inserts nothing.
  if (!readOnly_) {
    std::string s;
    AppendUtf8(s, key);
    SetSelText(s);
  }
  key = 0;
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    // Taking the focus runs DoEnter, which would select all the text when autoSelect_ is on, so
    // the setting is off for the length of that call.
    if (!Focused() && CanFocus()) {
      bool autoSelect = autoSelect_;
      autoSelect_ = false;  // a click places the caret rather than selecting all
      SetFocus();
      autoSelect_ = autoSelect;
    }
    // A double click does not start a drag, so small mouse moves after it leave the whole text
    // selected.
    if (shift & ssDouble) {
      SelectAll();
    } else {
      MoveCaret(PositionAt(x), (shift & ssShift) != 0);
      selecting_ = true;
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomEdit::MouseMove(TShiftState shift, int x, int y) {
  // The anchor stays where the press put it, so dragging back past it selects to the left. Only x
  // matters, as there is a single line.
  if (selecting_) MoveCaret(PositionAt(x), true);
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) selecting_ = false;
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomEdit::DoEnter() {
  if (autoSelect_) SelectAll();
  Invalidate();
  TCustomControl::DoEnter();
}

// Ends a drag but keeps the selection; Paint just does not show it while the focus is elsewhere.
void TCustomEdit::DoExit() {
  selecting_ = false;
  Invalidate();
  TCustomControl::DoExit();
}

void TCustomEdit::Paint() {
  TCanvas* c = Canvas();
  RECT r{0, 0, Width(), Height()};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (borderStyle_ != bsNone) {
    RECT b = r;
    look::FlatFrame(c, b, Focused());
    // This ring, one pixel in, has the background colour and lies within the 2 pixels BorderWidth
    // counts, so the clipped text stays off it.
    InflateRect(&b, -1, -1);
    c->Brush()->SetColor(Color());
    c->FrameRect(b);
  }
  RECT inner = r;
  InflateRect(&inner, -BorderWidth(), -BorderWidth());
  // Scrolled text starts left of the control, where XOf(0) is negative, and would otherwise run
  // over the border.
  IntersectClipRect(c->Handle(), inner.left, inner.top, inner.right, inner.bottom);
  const std::string& text = Text();
  int lineHeight = MeasureText(Font(), "", DT_SINGLELINE, 0).cy;
  int y = (Height() - lineHeight) / 2;
  TColor textColor = Enabled() ? Font()->Color() : clGrayText;
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(textColor);
  // The whole text is drawn in its normal colours first; the selected part is then painted over it
  // at the same measured place.
  c->TextOut(XOf(0), y, text);
  bool focused = Focused();
  if (focused && SelLength() > 0) {
    int x1 = XOf(SelStart()), x2 = XOf(SelStart() + SelLength());
    RECT sel{x1, y, x2, y + lineHeight};
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(sel);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clHighlightText);
    c->TextOut(x1, y, SelText());
  }
  // The caret is a plain line drawn with the rest, so each caret move has to call Invalidate to
  // show.
  if (focused) {
    int x = XOf(caret_);
    c->Pen()->SetColor(clWindowText);
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psSolid);
    c->MoveTo(x, y);
    c->LineTo(x, y + lineHeight);
  }
}

// --- TButtonControl ----------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TCustomControl(owner) {
  SetTabStop(true);
  // Pressing is tracked here: the click fires on release inside, also after a quick
  // second press.
  SetControlStyle((ControlStyle() | csOpaque) & ~(csClickEvents | csDoubleClicks));
}

TButtonControl::~TButtonControl() { BeginDestroy(); }

char TButtonControl::Accelerator() const { return AcceleratorOf(Caption()); }

void TButtonControl::SetPressed(bool value) {
  // MouseMove calls this for each move of a held press, so leaving early avoids needless repaints.
  if (pressed_ == value) return;
  pressed_ = value;
  Invalidate();
}

void TButtonControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    if (!Focused() && CanFocus()) SetFocus();
    tracking_ = true;
    SetPressed(true);
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TButtonControl::MouseMove(TShiftState shift, int x, int y) {
  if (tracking_) {
    RECT r = ClientRect();
    // While the press is held the button comes up when the pointer leaves it and goes down again
    // when it returns; tracking_ stays on throughout.
    SetPressed(PtInRect(&r, POINT{x, y}) != 0);
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TButtonControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  bool activate = false;
  // A release counts only if the press began on this button, and it activates only if it lands
  // inside.
  if (button == mbLeft && tracking_) {
    tracking_ = false;
    RECT r = ClientRect();
    activate = PtInRect(&r, POINT{x, y}) != 0;
    SetPressed(false);
  }
  TCustomControl::MouseUp(button, shift, x, y);
  // Comes last, so a click handler finds the button already released.
  if (activate) Activate();
}

void TButtonControl::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (key == VK_SPACE && !(shift & (ssAlt | ssCtrl))) {
    spaceDown_ = true;
    SetPressed(true);
    key = 0;
  }
}

void TButtonControl::KeyUp(WORD& key, TShiftState shift) {
  TCustomControl::KeyUp(key, shift);
  // If the focus moves on while Space is held, DoExit has cleared the flag here, and the next
  // button never saw the press, so the release pushes neither.
  if (key == VK_SPACE && spaceDown_) {
    spaceDown_ = false;
    SetPressed(false);
    key = 0;
    Activate();
  }
}

void TButtonControl::MouseEnter() {
  hot_ = true;
  Invalidate();
  TCustomControl::MouseEnter();
}

void TButtonControl::MouseLeave() {
  hot_ = false;
  Invalidate();
  TCustomControl::MouseLeave();
}

void TButtonControl::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TButtonControl::DoExit() {
  spaceDown_ = false;
  SetPressed(false);
  Invalidate();
  TCustomControl::DoExit();
}

void TButtonControl::WndProc(TMessage& m) {
  // The capture goes before the release arrives, so only a cancelled mode ends the press.
  if (m.Msg == WM_CANCELMODE) {
    tracking_ = false;
    SetPressed(false);
  }
  TCustomControl::WndProc(m);
}

// --- TButton -----------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 75, 25); }

TButton::~TButton() { BeginDestroy(); }

void TButton::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  Invalidate();
}

void TButton::Click() {
  // The form's result is set before the inherited Click, so code run by that click can still
  // change it.
  if (modalResult_ != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::KeyDown(WORD& key, TShiftState shift) {
  TButtonControl::KeyDown(key, shift);
  // Enter acts at once on the key press, whereas Space waits for its release.
  if (key == VK_RETURN && !(shift & (ssAlt | ssCtrl))) {
    key = 0;
    Activate();
  }
}

void TButton::WndProc(TMessage& m) {
  if (m.Msg == CM_DIALOGKEY) {
    const WORD key = static_cast<WORD>(m.WParam);
    if ((key == VK_RETURN && default_) || (key == VK_ESCAPE && cancel_)) {
      Click();
      // A result of 1 reports the key as taken; for other keys the result is left as it came.
      m.Result = 1;
    }
    return;
  }
  TButtonControl::WndProc(m);
}

void TButton::Paint() {
  TCanvas* c = Canvas();
  RECT r{0, 0, Width(), Height()};
  bool focused = Focused();
  // A focused button gets the same emphasis as the default one.
  look::ButtonFace(c, r, Pressed(), Hot(), focused || default_, Enabled());
  RECT text = r;
  if (Pressed()) OffsetRect(&text, 1, 1);
  look::Caption(c, text, Caption(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, Enabled(), Font()->Color());
}

// --- TCustomCheckBox ---------------------------------------------------------------------

namespace {

// Box and caption places of check boxes and radio buttons.
void BoxLayout(const TControl* c, TAlignment alignment, int& boxX, int& boxY, RECT& caption) {
  int h = c->Height();
  boxY = (h - look::kBoxSize) / 2;
  // The alignment names the caption's side: taLeftJustify puts the box at the right edge, other
  // values put it at the left, with 4 pixels between box and caption.
  if (alignment == taLeftJustify) {
    boxX = c->Width() - look::kBoxSize;
    caption = RECT{0, 0, boxX - 4, h};
  } else {
    boxX = 0;
    caption = RECT{look::kBoxSize + 4, 0, c->Width(), h};
  }
}

void PaintBoxCaption(TCanvas* c, TControl* control, const RECT& rect, bool focused) {
  look::Caption(c, rect, control->Caption(), DT_VCENTER | DT_SINGLELINE, control->Enabled(),
                control->Font()->Color());
  if (!focused || control->Caption().empty()) return;
  RECT calc{0, 0, 0, 0};
  const std::string& text = control->Caption();
  c->TextExtent("");
  DrawTextA(c->Handle(), text.data(), static_cast<int>(text.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
  // Repeats the vertical centring of the caption: a place 17 high with text 13 high gives top 2
  // and bottom 15. The focus frame is one pixel wider at each side but is cut off at the caption's
  // right edge.
  int top = rect.top + (rect.bottom - rect.top - calc.bottom) / 2;
  RECT focus{rect.left - 1, top, std::min<int>(rect.left + calc.right + 1, rect.right), top + calc.bottom};
  look::FocusRect(c, focus);
}

}  // namespace

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 97, 17); }

TCustomCheckBox::~TCustomCheckBox() { BeginDestroy(); }

void TCustomCheckBox::SetState(TCheckBoxState value) {
  if (state_ == value) return;
  state_ = value;
  Invalidate();
}

void TCustomCheckBox::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

// Writes the state directly and calls Click afterwards, so the handler sees the new state. With
// allowGrayed_ the round is unchecked, checked, grayed; without it a grayed box still goes to
// unchecked.
void TCustomCheckBox::Activate() {
  switch (state_) {
    case cbUnchecked: state_ = cbChecked; break;
    case cbChecked: state_ = allowGrayed_ ? cbGrayed : cbUnchecked; break;
    case cbGrayed: state_ = cbUnchecked; break;
  }
  Invalidate();
  Click();
}

void TCustomCheckBox::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(RECT{0, 0, Width(), Height()});
  int x, y;
  RECT caption;
  BoxLayout(this, alignment_, x, y, caption);
  // The grayed state shows as a ticked box in the disabled look.
  look::CheckBox(c, x, y, state_ != cbUnchecked, Hot() || Pressed(), Enabled() && state_ != cbGrayed);
  PaintBoxCaption(c, this, caption, Focused());
}

// --- TRadioButton ------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 113, 17); }

TRadioButton::~TRadioButton() { BeginDestroy(); }

void TRadioButton::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // Checking one button unchecks its siblings, hidden and disabled ones too. Those calls pass
  // false, so they do not loop over the siblings again. Unchecking a button by code checks no
  // other, which can leave the group with none checked.
  if (value && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); other && other != this)
        other->SetChecked(false);
  }
  Invalidate();
}

void TRadioButton::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

void TRadioButton::Activate() {
  if (checked_) return;
  SetChecked(true);
  Click();
}

void TRadioButton::KeyDown(WORD& key, TShiftState shift) {
  TButtonControl::KeyDown(key, shift);
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) return;
  if (!Parent()) return;
  bool forward = key == VK_RIGHT || key == VK_DOWN;
  // Siblings in tab order, wrapping around.
  std::vector<TRadioButton*> group;
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* r = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); r && r->Visible() && r->Enabled())
      group.push_back(r);
  // The stable sort keeps buttons with equal TabOrder in the parent's order.
  std::stable_sort(group.begin(), group.end(), [](TRadioButton* a, TRadioButton* b) { return a->TabOrder() < b->TabOrder(); });
  auto it = std::find(group.begin(), group.end(), this);
  if (it == group.end() || group.size() < 2) return;
  size_t i = static_cast<size_t>(it - group.begin());
  size_t n = group.size();
  // With three buttons, forward from 2 gives 0 and back from 0 gives (0 + 3 - 1) % 3 = 2. Adding n
  // first keeps the unsigned index from wrapping below zero.
  TRadioButton* next = group[forward ? (i + 1) % n : (i + n - 1) % n];
  key = 0;
  if (next->CanFocus()) next->SetFocus();
  // The check moves even if the focus could not, and Activate does nothing when that button is
  // already checked, so no click fires then.
  next->Activate();
}

void TRadioButton::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(RECT{0, 0, Width(), Height()});
  int x, y;
  RECT caption;
  BoxLayout(this, alignment_, x, y, caption);
  look::RadioBox(c, x, y, checked_, Hot() || Pressed(), Enabled());
  PaintBoxCaption(c, this, caption, Focused());
}
