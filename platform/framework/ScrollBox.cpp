/*
 * Scrolls a box by moving its child controls, while position_ in each TControlScrollBar records
 * how far they have been moved. BarsChanged() decides from the children's extent and the client
 * size which bars show, then places them. Input on a TScrollBoxBar, the wheel and ScrollInView()
 * end in ScrollBy(), which limits the position and shifts the children. Moving children or bars
 * can bring control back to BarsChanged(), so the updating_ flag makes such nested calls return at
 * once.
 */
#include "platform/framework/ScrollBox.h"

#include <algorithm>

#include "platform/framework/ControlLook.h"

CORVATEL_ABSTRACT_CLASS_IMPL(TControlScrollBar, TPersistent)
CORVATEL_COMPONENT_CLASS_IMPL(TScrollBox, TCustomControl)

// One painted scroll bar of a scroll box: two arrow buttons and a thumb on a track.
class TScrollBoxBar : public TCustomControl {
  CORVATEL_CLASS(TScrollBoxBar, TCustomControl)
 public:
  TScrollBoxBar(TScrollBox* box, TScrollBarKind kind) : TCustomControl(box), box_(box), kind_(kind) {
    SetControlStyle((ControlStyle() | csOpaque) & ~(csClickEvents | csDoubleClicks));
  }
  explicit TScrollBoxBar(TComponent* owner) : TCustomControl(owner) {}
  ~TScrollBoxBar() override { BeginDestroy(); }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  // The bar keeps no position of its own; it reads the box's settings each time, so the two cannot
  // drift apart.
  TControlScrollBar* Settings() const {
    return kind_ == sbHorizontal ? box_->HorzScrollBar() : box_->VertScrollBar();
  }
  int Length() const { return kind_ == sbHorizontal ? Width() : Height(); }
  int Along(int x, int y) const { return kind_ == sbHorizontal ? x : y; }
  int TrackLength() const { return std::max(0, Length() - 2 * TScrollBox::kBarSize); }
  int Page() const { return box_->ViewSize(kind_); }
  int MaxPosition() const { return std::max(0, Settings()->Range() - Page()); }
  // The thumb takes the share of the track that the view takes of the content: a track of 100, a
  // page of 50 and a range of 200 give 25. The product is formed in 64 bits so that large ranges
  // do not overflow, and the range counts as at least 1 to avoid dividing by zero.
  int ThumbLength() const {
    int range = std::max(1, Settings()->Range());
    return std::clamp(static_cast<int>(static_cast<int64_t>(TrackLength()) * Page() / range), 8, TrackLength());
  }
  // The thumb's start on the track for a position.
  int ThumbStart(int position) const {
    int free = TrackLength() - ThumbLength();
    int max = MaxPosition();
    return TScrollBox::kBarSize + (max > 0 ? static_cast<int>(static_cast<int64_t>(free) * position / max) : 0);
  }
  // The reverse of ThumbStart(): 30 pixels past the button, with 75 free and a largest position of
  // 150, is position 60. Division rounds down, so with long content neighbouring positions share a
  // pixel.
  int PositionOfThumb(int start) const {
    int free = TrackLength() - ThumbLength();
    if (free <= 0) return 0;
    int offset = std::clamp(start - TScrollBox::kBarSize, 0, free);
    return static_cast<int>(static_cast<int64_t>(offset) * MaxPosition() / free);
  }
  // A stretch along the bar over its full thickness, which lets painting ignore the direction.
  RECT Part(int from, int to) const {
    return kind_ == sbHorizontal ? RECT{from, 0, to, Height()} : RECT{0, from, Width(), to};
  }

  TScrollBox* box_ = nullptr;
  TScrollBarKind kind_ = sbVertical;
  bool dragging_ = false;
  int grab_ = 0;       // where in the thumb it was taken
  int dragStart_ = 0;  // the thumb's start while dragged without tracking
};
CORVATEL_COMPONENT_CLASS_IMPL(TScrollBoxBar, TCustomControl)

void TScrollBoxBar::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(ClientRect());
  const int b = TScrollBox::kBarSize;
  int len = Length();
  auto arrow = [&](RECT r, bool forward) {
    look::ButtonFace(c, r, false, false, false, true);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    std::vector<POINT> tri;
    if (kind_ == sbHorizontal)
      tri = forward ? std::vector<POINT>{{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}}
                    : std::vector<POINT>{{cx + 2, cy - 4}, {cx - 2, cy}, {cx + 2, cy + 4}};
    else
      tri = forward ? std::vector<POINT>{{cx - 4, cy - 2}, {cx, cy + 2}, {cx + 4, cy - 2}}
                    : std::vector<POINT>{{cx - 4, cy + 2}, {cx, cy - 2}, {cx + 4, cy + 2}};
    c->Pen()->SetColor(clBtnText);
    c->Brush()->SetColor(clBtnText);
    c->Polygon(tri);
  };
  arrow(Part(0, b), false);
  arrow(Part(len - b, len), true);
  if (MaxPosition() <= 0) return;
  // Without tracking the position stays as it was until the button is released, so the thumb is
  // drawn where the mouse has dragged it.
  int start = dragging_ && !Settings()->Tracking() ? dragStart_ : ThumbStart(Settings()->Position());
  RECT thumb = Part(start, start + ThumbLength());
  c->Brush()->SetColor(clBtnShadow);
  c->FillRect(thumb);
}

void TScrollBoxBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  int p = Along(x, y);
  const int b = TScrollBox::kBarSize;
  int pos = Settings()->Position();
  int start = ThumbStart(pos);
  // Tested from the ends inwards: arrow buttons step by the increment, the track beside the thumb
  // moves by a page, and what remains is the thumb. Targets may lie out of range here, since
  // ScrollBy() limits them.
  if (p < b) {
    box_->ScrollBy(kind_, pos - Settings()->Increment());
  } else if (p >= Length() - b) {
    box_->ScrollBy(kind_, pos + Settings()->Increment());
  } else if (p < start) {
    box_->ScrollBy(kind_, pos - Page());
  } else if (p >= start + ThumbLength()) {
    box_->ScrollBy(kind_, pos + Page());
  } else {
    dragging_ = true;
    // With the thumb starting at 40, a press at 50 stores 10. MouseMove() subtracts it, so the
    // thumb does not jump to the pointer.
    grab_ = p - start;
    dragStart_ = start;
  }
  Invalidate();
}

void TScrollBoxBar::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  int free = TrackLength() - ThumbLength();
  // Kept up to date with tracking too, because MouseUp() takes the final position from it.
  dragStart_ = std::clamp(Along(x, y) - grab_, TScrollBox::kBarSize, TScrollBox::kBarSize + std::max(0, free));
  if (Settings()->Tracking()) box_->ScrollBy(kind_, PositionOfThumb(dragStart_));
  Invalidate();
}

void TScrollBoxBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft || !dragging_) return;
  dragging_ = false;
  // Without tracking, this is where the drag reaches the box.
  box_->ScrollBy(kind_, PositionOfThumb(dragStart_));
  Invalidate();
}

// --- TControlScrollBar -------------------------------------------------------------------

void TControlScrollBar::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // Brings the children back to their unscrolled places, as the user would have no bar left to do
  // it with.
  if (!value) SetPosition(0);
  box_->BarsChanged();
}

void TControlScrollBar::SetPosition(int value) { box_->ScrollBy(kind_, value); }

int TControlScrollBar::Range() const {
  int range = 0;
  for (int i = 0; i < box_->ControlCount(); ++i) {
    TControl* c = box_->Controls(i);
    if (!c->Visible() || c == box_->horzBar_ || c == box_->vertBar_) continue;
    int end = kind_ == sbHorizontal ? c->Left() + c->Width() : c->Top() + c->Height();
    // Children stand shifted by the position, so adding it back gives the unscrolled extent. A
    // control 100 wide, placed at 20 and scrolled by 30, ends at 90 and counts as 120.
    range = std::max(range, end + position_);
  }
  return range;
}

// Tells whether the bar is on screen now, while visible_ only permits it to appear when the
// content needs it.
bool TControlScrollBar::Shown() const {
  TScrollBoxBar* bar = kind_ == sbHorizontal ? box_->horzBar_ : box_->vertBar_;
  return bar && bar->Visible();
}

// --- TScrollBox --------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner)
    : TCustomControl(owner),
      horz_(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      vert_(std::make_unique<TControlScrollBar>(this, sbVertical)) {
  SetControlStyle(ControlStyle() | csAcceptsControls);
  // SetBounds() and the parenting of the bars can reach BarsChanged() before both bars are ready;
  // the flag holds it off.
  updating_ = true;
  SetBounds(0, 0, 185, 41);
  horzBar_ = new TScrollBoxBar(this, sbHorizontal);
  vertBar_ = new TScrollBoxBar(this, sbVertical);
  for (TScrollBoxBar* bar : {horzBar_, vertBar_}) {
    bar->SetVisible(false);
    bar->SetParent(this);
  }
  updating_ = false;
}

TScrollBox::~TScrollBox() { BeginDestroy(); }

void TScrollBox::SetBorderStyle(TFormBorderStyle value) {
  // Every style other than bsNone counts as bsSingle.
  if (value != bsNone) value = bsSingle;
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The edge is a window style given in CreateParams(), so an existing window is made anew.
  if (HandleAllocated()) RecreateWnd();
  BarsChanged();
}

RECT TScrollBox::ClientRect() {
  if (HandleAllocated() || borderStyle_ == bsNone) return TCustomControl::ClientRect();
  // Before the window exists, the client edge is allowed for by hand, 2 pixels a side: 185 by 41
  // gives 181 by 37.
  return RECT{0, 0, std::max(0, Width() - 4), std::max(0, Height() - 4)};
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (borderStyle_ == bsSingle) params.exStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::WndProc(TMessage& m) {
  TCustomControl::WndProc(m);
  // Painted after the inherited handling, which would otherwise draw over it.
  if (m.Msg == WM_NCPAINT && borderStyle_ == bsSingle && HandleAllocated()) PaintFlatClientEdge(Handle());
}

void TScrollBox::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  BarsChanged();
}

int TScrollBox::ViewSize(TScrollBarKind kind) {
  RECT v = ViewRect();
  return kind == sbHorizontal ? v.right - v.left : v.bottom - v.top;
}

// The part of the client area not covered by shown bars; it shrinks to zero but never turns inside
// out.
RECT TScrollBox::ViewRect() {
  RECT r = ClientRect();
  if (vertBar_ && vertBar_->Visible()) r.right = std::max(r.left, r.right - kBarSize);
  if (horzBar_ && horzBar_->Visible()) r.bottom = std::max(r.top, r.bottom - kBarSize);
  return r;
}

void TScrollBox::AlignControls(RECT& rect) {
  // Aligned children are laid out in the view, not beneath the bars. The bars are checked
  // afterwards, since the layout may have changed the range.
  RECT view = ViewRect();
  rect.right = std::min(rect.right, view.right);
  rect.bottom = std::min(rect.bottom, view.bottom);
  TCustomControl::AlignControls(rect);
  BarsChanged();
}

void TScrollBox::BarsChanged() {
  if (updating_ || !horzBar_ || !vertBar_ || Destroying()) return;
  updating_ = true;
  // Clears the flag even if a call below throws; left set, it would block every later update.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  RECT client = ClientRect();
  int cw = client.right - client.left, ch = client.bottom - client.top;
  bool showH = false, showV = false;
  // Each bar narrows the other's view: settle in two rounds.
  for (int round = 0; round < 2; ++round) {
    // Take a client of 100 by 100, bars of 16, and content 110 wide and 90 high. The first round
    // shows only the horizontal bar; that leaves a height of 84, so the second round adds the
    // vertical one.
    showV = vert_->visible_ && vert_->Range() > ch - (showH ? kBarSize : 0);
    showH = horz_->visible_ && horz_->Range() > cw - (showV ? kBarSize : 0);
  }
  vertBar_->SetBounds(cw - kBarSize, 0, kBarSize, ch - (showH ? kBarSize : 0));
  horzBar_->SetBounds(0, ch - kBarSize, cw - (showV ? kBarSize : 0), kBarSize);
  vertBar_->SetVisible(showV);
  horzBar_->SetVisible(showH);
  // Keeps children from covering the bars, which are siblings in the same parent.
  if (showV) vertBar_->BringToFront();
  if (showH) horzBar_->BringToFront();
  updating_ = false;
  // A view that grew may leave the position past its end.
  ScrollBy(sbHorizontal, horz_->position_);
  ScrollBy(sbVertical, vert_->position_);
  horzBar_->Invalidate();
  vertBar_->Invalidate();
}

void TScrollBox::ScrollBy(TScrollBarKind kind, int newPosition) {
  TControlScrollBar* s = kind == sbHorizontal ? horz_.get() : vert_.get();
  if (!s) return;
  // A bar that is not shown allows only position 0, so hiding one scrolls its direction back to
  // the start.
  int max = s->Shown() ? std::max(0, s->Range() - ViewSize(kind)) : 0;
  newPosition = std::clamp(newPosition, 0, max);
  // Going from position 30 to 50 gives -20, and a child at 100 moves to 80.
  int delta = s->position_ - newPosition;
  if (delta == 0) return;
  s->position_ = newPosition;
  bool was = updating_;
  // Holds BarsChanged() off while some children have moved and others have not, when Range() would
  // be wrong. The old value is put back afterwards, so an outer update keeps its hold.
  updating_ = true;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // The bars are children too, but must stay at the edges. Hidden children do move, so they are
    // in the right place when shown again.
    if (c == horzBar_ || c == vertBar_) continue;
    if (kind == sbHorizontal) c->SetLeft(c->Left() + delta);
    else c->SetTop(c->Top() + delta);
  }
  updating_ = was;
  Invalidate();
  (kind == sbHorizontal ? horzBar_ : vertBar_)->Invalidate();
}

void TScrollBox::ScrollInView(TControl* control) {
  if (!control || control->Parent() != this) return;
  RECT view = ViewRect();
  // Scrolls just far enough to show the end, then lets the start win if the control is longer than
  // the view. With a view of 100 at position 30, a control from 90 to 150 gives 80; one from 90 to
  // 250 would lose its start at 180, so it gets 120.
  auto bring = [&](TScrollBarKind kind, int start, int end, int viewEnd) {
    TControlScrollBar* s = kind == sbHorizontal ? horz_.get() : vert_.get();
    int pos = s->position_;
    if (end > viewEnd) pos += end - viewEnd;
    if (start - (pos - s->position_) < 0) pos = s->position_ + start;
    ScrollBy(kind, pos);
  };
  bring(sbHorizontal, control->Left(), control->Left() + control->Width(), view.right);
  bring(sbVertical, control->Top(), control->Top() + control->Height(), view.bottom);
}

void TScrollBox::MouseWheelAction(TShiftState shift, int delta) {
  TControlScrollBar* s = (shift & ssShift) || !vert_->Shown() ? horz_.get() : vert_.get();
  if (!s->Shown()) return;
  // A notch of 120 moves three increments, and a positive delta goes towards the start: -240 with
  // an increment of 8 adds 48.
  s->SetPosition(s->Position() - delta / 120 * 3 * s->Increment());
}

void TScrollBox::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  // With both bars shown, the corner where they meet belongs to neither, so the box fills it.
  if (vertBar_->Visible() && horzBar_->Visible()) {
    RECT r = ClientRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{r.right - kBarSize, r.bottom - kBarSize, r.right, r.bottom});
  }
}
