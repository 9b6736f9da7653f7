/*
 * Implements a bevelled container and a picture control. In the panel, BevelsWidth is the measure
 * of the frame: AlignControls uses it to keep children inside, FaceRect to give the inner area,
 * and PaintBevels goes through the same widths ring by ring. The single border is a window style
 * outside the client area, painted over flat once the base class has handled the message. In the
 * image, changes of the picture come back through OnChange to PictureChanged, and Paint draws into
 * the rectangle DestRect works out.
 */
#include "platform/framework/ExtCtrls.h"

#include <algorithm>

#include "platform/framework/ControlLook.h"

CORVATEL_COMPONENT_CLASS_IMPL(TCustomPanel, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TPanel, TCustomPanel)
CORVATEL_COMPONENT_CLASS_IMPL(TImage, TGraphicControl)

const TIdentTable kBevelCutNames = {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
// Two names are enough: SetBorderStyle turns each value other than bsNone into bsSingle.
const TIdentTable kBorderStyleSingleNames = {{"bsNone", bsNone}, {"bsSingle", bsSingle}};

void PaintFlatClientEdge(HWND hwnd) {
  RECT wr;
  if (!GetWindowRect(hwnd, &wr)) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  {
    TCanvas c;
    c.SetHandle(dc);
    RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    look::SingleBorder(&c, r);
    c.SetHandle(0);
  }
  ReleaseDC(hwnd, dc);
}

// --- TCustomPanel ------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 41);
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
  SetColor(clBtnFace);
  SetParentColor(false);
}

TCustomPanel::~TCustomPanel() { BeginDestroy(); }

// A bevel of kind bvSpace counts too. With both bevels on, a bevel width of 2 and a border width
// of 3, the result is 3 + 2 + 2 = 7.
int TCustomPanel::BevelsWidth() const {
  int w = borderWidth_;
  if (bevelOuter_ != bvNone) w += bevelWidth_;
  if (bevelInner_ != bvNone) w += bevelWidth_;
  return w;
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  if (bevelInner_ == value) return;
  bevelInner_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (bevelOuter_ == value) return;
  bevelOuter_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(TBevelWidth value) {
  value = std::max(1, value);
  if (bevelWidth_ == value) return;
  bevelWidth_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int value) {
  value = std::max(0, value);
  if (borderWidth_ == value) return;
  borderWidth_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TFormBorderStyle value) {
  if (value != bsNone) value = bsSingle;
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border is an extended style set in CreateParams, so an existing window is made anew;
  // without one, the stored value waits for the first creation.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

RECT TCustomPanel::ClientRect() {
  if (HandleAllocated() || borderStyle_ == bsNone) return TCustomControl::ClientRect();
  // There is no window to ask yet, so the two-pixel border on each side is taken off by hand: the
  // initial 185 x 41 gives 181 x 37.
  return RECT{0, 0, std::max(0, Width() - 4), std::max(0, Height() - 4)};
}

void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (borderStyle_ == bsSingle) params.exStyle |= WS_EX_CLIENTEDGE;
}

void TCustomPanel::WndProc(TMessage& m) {
  // The base class goes first so that the system's own edge is already there; painted earlier, the
  // flat border would be covered by it.
  TCustomControl::WndProc(m);
  if (m.Msg == WM_NCPAINT && borderStyle_ == bsSingle && HandleAllocated()) PaintFlatClientEdge(Handle());
}

void TCustomPanel::AlignControls(RECT& rect) {
  int inset = BevelsWidth();
  InflateRect(&rect, -inset, -inset);
  TCustomControl::AlignControls(rect);
}

void TCustomPanel::PaintBevels(RECT& r) {
  TCanvas* c = Canvas();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    for (int i = 0; i < bevelWidth_; ++i) {
      if (cut == bvSpace) InflateRect(&r, -1, -1);
      else look::BevelLine(c, r, cut == bvRaised);
    }
  };
  bevel(bevelOuter_);
  if (borderWidth_ > 0) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    for (int i = 0; i < borderWidth_; ++i) {
      c->FrameRect(r);
      InflateRect(&r, -1, -1);
    }
  }
  bevel(bevelInner_);
}

RECT TCustomPanel::FaceRect() {
  RECT r = ClientRect();
  InflateRect(&r, -BevelsWidth(), -BevelsWidth());
  return r;
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  // r comes back reduced to the face, and the fill and the caption use what is left.
  PaintBevels(r);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
  if (alignment_ == taCenter) format |= DT_CENTER;
  if (alignment_ == taRightJustify) format |= DT_RIGHT;
  look::Caption(c, r, Caption(), format, Enabled(), Font()->Color());
}

// --- TImage ------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() {
  BeginDestroy();
  // The handler captures this, and picture_ outlives this body as a member, so the link is cut
  // first.
  picture_->OnChange = nullptr;
}

void TImage::SetCenter(bool value) {
  if (center_ == value) return;
  center_ = value;
  Invalidate();
}

void TImage::SetStretch(bool value) {
  if (stretch_ == value) return;
  stretch_ = value;
  Invalidate();
}

void TImage::SetProportional(bool value) {
  if (proportional_ == value) return;
  proportional_ = value;
  Invalidate();
}

void TImage::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  // More than a repaint: the graphic has to take over the flag, and the csOpaque style is worked
  // out again.
  PictureChanged();
}

void TImage::PictureChanged() {
  if (TGraphic* g = picture_->Graphic(); g && !g->Empty() && g->Transparent() != transparent_) {
    // Setting it signals a change again; the flag is then in agreement.
    g->SetTransparent(transparent_);
    return;
  }
  if (AutoSize() && picture_->Width() > 0 && picture_->Height() > 0) AdjustSize();
  TGraphic* g = picture_->Graphic();
  bool opaque = g && !g->Empty() && !g->Transparent() && !stretch_ && !center_ &&
                picture_->Width() >= Width() && picture_->Height() >= Height();
  SetControlStyle(opaque ? (ControlStyle() | csOpaque) : (ControlStyle() & ~csOpaque));
  Invalidate();
}

bool TImage::CanAutoSize(int& newWidth, int& newHeight) {
  if (picture_->Width() <= 0 || picture_->Height() <= 0) return false;
  newWidth = picture_->Width();
  newHeight = picture_->Height();
  return true;
}

RECT TImage::DestRect() {
  int pw = picture_->Width(), ph = picture_->Height();
  int cw = Width(), ch = Height();
  int w = pw, h = ph;
  // Proportional alone only shrinks a picture too large for the control; together with stretch_ it
  // also enlarges a small one.
  if (stretch_ || (proportional_ && (pw > cw || ph > ch))) {
    if (proportional_ && pw > 0 && ph > 0) {
      // The largest size of the picture's proportions that fits.
      if (static_cast<int64_t>(cw) * ph <= static_cast<int64_t>(ch) * pw) {
        // A 200 x 100 picture in a 105 x 105 control: 105 * 100 <= 105 * 200, so the width is the
        // limit and h is 100 * 105 / 200 = 52. Centring then moves it down by (105 - 52) / 2 = 26.
        // The 64-bit products keep large sizes from overflowing.
        w = cw;
        h = static_cast<int>(static_cast<int64_t>(ph) * cw / pw);
      } else {
        h = ch;
        w = static_cast<int>(static_cast<int64_t>(pw) * ch / ph);
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  RECT r{0, 0, w, h};
  // For a picture larger than the control the offset is negative, so both sides are cropped
  // evenly.
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  Canvas()->StretchDraw(DestRect(), g);
}
