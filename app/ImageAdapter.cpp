/*
 * Turns changes in a held picture or in the display settings into a repaint, and paints the
 * picture into a rectangle computed from both. The holder's change signal and the setters for
 * layout, transparency and zoom meet in HandlePictureChange, which updates size, transparency,
 * opacity and palette and then invalidates. Paint draws through ComputeDrawRect, while loading
 * progress can bypass the paint cycle through PaintNow. The drawing_ flag, set for the length of
 * Paint, tells the change and palette code not to request another paint and to realise the palette
 * at once.
 */
#include "app/ImageAdapter.h"

#include <cmath>
#include <limits>

#include "platform/framework/Forms.h"
#include "platform/framework/Icon.h"
#include "platform/framework/Metafile.h"
#include "platform/framework/Properties.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_COMPONENT_CLASS_IMPL(TImageAdapter, TGraphicControl)

namespace {

// Truncation toward zero; values past the 32-bit range stop at its ends instead of
// being undefined.
int32_t TruncToInt(long double value) {
  // NaN fails both range comparisons below and would otherwise reach the cast, which is undefined
  // for it.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t ClampToInt(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The picture's size grown by a zoom in percent, minus the picture's size. The quotient
// and the product are both formed in extended precision, as the zoom rules want.
int64_t ZoomDelta(int32_t size, int32_t percent) {
  // At 150 percent a size of 261 gives 391.5, cut to 391, so the delta is 130. At 100 percent the
  // delta is 0, and below that it is negative.
  long double factor = static_cast<long double>(percent) / 100.0L;
  return static_cast<int64_t>(TruncToInt(static_cast<long double>(size) * factor)) - size;
}

}  // namespace

TImageAdapter::TImageAdapter(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() | csReplicatable);
  picture_ = std::make_unique<TPicture>();
  // The holder must exist before the zoom setters below run, since they call HandlePictureChange,
  // which reads it.
  picture_->OnChange = [this](TObject* sender) { HandlePictureChange(sender); };
  picture_->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                const RECT& r, const std::string& msg) {
    HandleLoadProgress(sender, stage, percent, redraw, r, msg);
  };
  center_ = true;
  proportional_ = true;
  stretch_ = false;
  SetHeight(105);
  SetWidth(105);
  SetZoomX(100);
  SetZoomY(100);
  SetZoomEven(true);
}

TImageAdapter::~TImageAdapter() { picture_.reset(); }

void TImageAdapter::SetPicture(TPicture* value) { picture_->Assign(value); }

void TImageAdapter::ChangeSetting(bool& setting, bool value) {
  if (setting == value) return;
  setting = value;
  HandlePictureChange(this);
}

void TImageAdapter::SetCenter(bool value) { ChangeSetting(center_, value); }
void TImageAdapter::SetProportional(bool value) { ChangeSetting(proportional_, value); }
void TImageAdapter::SetStretch(bool value) { ChangeSetting(stretch_, value); }
void TImageAdapter::SetTransparent(bool value) { ChangeSetting(transparent_, value); }

void TImageAdapter::SetZoomX(int32_t value) {
  if (zoomX_ == value) return;
  zoomX_ = value;
  // Written directly rather than through SetZoomY, so that one change of zoom causes one
  // HandlePictureChange.
  if (zoomEven_) zoomY_ = value;
  HandlePictureChange(this);
}

void TImageAdapter::SetZoomY(int32_t value) {
  if (zoomY_ == value) return;
  zoomY_ = value;
  if (zoomEven_) zoomX_ = value;
  HandlePictureChange(this);
}

void TImageAdapter::SetZoomEven(bool value) {
  if (zoomEven_ == value) return;
  zoomEven_ = value;
  if (value) zoomY_ = zoomX_;
  HandlePictureChange(this);
}

RECT TImageAdapter::ComputeDrawRect() {
  const int32_t pw = picture_->Width();
  const int32_t ph = picture_->Height();
  const RECT client = ClientRect();
  const int32_t cw = client.right - client.left;
  const int32_t ch = client.bottom - client.top;

  // Fit: shrink only, never enlarge.
  int32_t w = pw, h = ph;
  if (proportional_ && (w > cw || h > ch)) {
    // A picture with a zero side has no usable ratio, and a zero height would divide by zero; it
    // takes the whole client size instead.
    if (w <= 0 || h <= 0) {
      w = cw;
      h = ch;
    } else {
      // The ratio is a double; the products and quotients with the client size are
      // extended precision, which decides cases such as 261 × (1/3) = 86.99….
      const double a = static_cast<double>(w) / static_cast<double>(h);
      const long double ax = a;
      // The longer side is fitted first and the other follows from the ratio; if that still
      // overflows, the other side decides. A 300 x 200 picture in a 105 x 50 client first becomes
      // 105 x 70, then 75 x 50.
      if (w > h) {
        w = cw;
        h = TruncToInt(static_cast<long double>(cw) / ax);
        if (h > ch) {
          h = ch;
          w = TruncToInt(static_cast<long double>(ch) * ax);
        }
      } else {
        h = ch;
        w = TruncToInt(static_cast<long double>(ch) * ax);
        if (w > cw) {
          w = cw;
          h = TruncToInt(static_cast<long double>(cw) / ax);
        }
      }
    }
  }

  // The edges are kept in 64 bits so that the centring and zoom sums cannot overflow before the
  // final clamp.
  int64_t left = 0, top = 0, right = w, bottom = h;
  if (stretch_) {
    right = cw;
    bottom = ch;
  } else if (center_) {
    // Negative when the picture is larger than the client: width 200 in a client of 100 gives -50,
    // so the edges are -50 and 150 and both sides are cut equally.
    const int64_t dx = (static_cast<int64_t>(cw) - w) / 2;
    const int64_t dy = (static_cast<int64_t>(ch) - h) / 2;
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  } else {
    // This branch uses the picture's full size and stretching uses the client's, so the
    // proportional fit above affects only the centred case.
    right = pw;
    bottom = ph;
  }

  // The zoom always adds a size computed from the picture's own size.
  const int64_t dx = ZoomDelta(pw, zoomX_);
  const int64_t dy = ZoomDelta(ph, zoomY_);
  if (center_) {
    // Half the delta goes to each side, keeping the centre in place. A picture 300 wide, fitted to
    // 0..105 and zoomed to 150 percent, has a delta of 150 and ends at -75..180.
    left -= dx / 2;
    right += dx / 2;
    top -= dy / 2;
    bottom += dy / 2;
  } else {
    right += dx;
    bottom += dy;
  }
  return RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

TCanvas* TImageAdapter::BitmapCanvas() {
  if (!picture_->Graphic()) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(Width());
    bitmap->SetHeight(Height());
    // The local bitmap is freed at the end of this block, so the canvas is taken below from the
    // graphic the holder has, not from this one.
    picture_->SetGraphic(bitmap.get());
  }
  if (auto* bitmap = As<TBitmap>(picture_->Graphic())) return bitmap->Canvas();
  throw EInvalidOperation(SChangeIconSize);
}

HPALETTE TImageAdapter::GetPalette() {
  TGraphic* graphic = picture_ ? picture_->Graphic() : nullptr;
  return graphic ? graphic->Palette() : 0;
}

bool TImageAdapter::CanAutoSize(int& newWidth, int& newHeight) {
  const TAlign align = Align();
  // Alignments not named in these two tests, such as alClient, leave both proposed sizes as they
  // came in.
  if (align == alNone || align == alLeft || align == alRight) newWidth = picture_->Width();
  if (align == alNone || align == alTop || align == alBottom) newHeight = picture_->Height();
  return true;
}

void TImageAdapter::Paint() {
  if (!picture_) return;
  // The earlier value is put back rather than false, so a nested paint does not clear the flag for
  // the outer one. The destructor of Restore does this also when drawing throws.
  const bool wasDrawing = drawing_;
  drawing_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{drawing_, wasDrawing};
  Canvas()->StretchDraw(ComputeDrawRect(), picture_->Graphic());
}

void TImageAdapter::MouseMove(TShiftState shift, int x, int y) { TGraphicControl::MouseMove(shift, x, y); }

void TImageAdapter::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TImageAdapter::MouseLeave() {
  if (OnMouseExit) OnMouseExit(this);
}

void TImageAdapter::HandleLoadProgress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                       const RECT& r, const std::string& msg) {
  // A palette change has already queued a message to the form, so Update is enough; otherwise the
  // picture is painted directly. OnProgress is raised in either case, after the repaint.
  if (incrementalDisplay_ && redrawNow) {
    if (ApplyPaletteChange())
      Update();
    else
      PaintNow();
  }
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TImageAdapter::HandlePictureChange(TObject*) {
  // An empty picture leaves the bounds alone, so an auto-sized control does not collapse to
  // nothing.
  if (AutoSize() && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  if (TGraphic* graphic = picture_->Graphic()) {
    if (!As<TMetafile>(graphic) && !As<TIcon>(graphic)) graphic->SetTransparent(transparent_);
    // The graphic may have been replaced while it signalled its change.
    graphic = picture_->Graphic();
    if (graphic) {
      // Recomputed on every change, so a flag set for an earlier picture or setting does not
      // linger.
      const bool opaque = !graphic->Transparent() && stretch_ && !proportional_;
      SetControlStyle(opaque ? (ControlStyle() | csOpaque) : (ControlStyle() & ~csOpaque));
      if (ApplyPaletteChange() && drawing_) Update();
    }
  } else {
    SetControlStyle(ControlStyle() & ~csOpaque);
  }
  // Invalidating from inside Paint would request a further paint each time the graphic signals a
  // change while being drawn.
  if (!drawing_) Invalidate();
}

bool TImageAdapter::ApplyPaletteChange() {
  TGraphic* graphic = picture_->Graphic();
  if (!Visible() || Loading() || !graphic || !graphic->PaletteModified()) return false;
  // Without a palette there is nothing to realise; clearing the flag spares later calls the same
  // check.
  if (!graphic->Palette()) {
    graphic->SetPaletteModified(false);
    return false;
  }
  TCustomForm* form = GetParentForm(this);
  if (form && form->Active() && form->HandleAllocated()) {
    // During painting the message is sent, so it is handled before drawing goes on; otherwise it
    // is posted and handled later. If the form is missing, inactive or has no window, the modified
    // flag stays set and a later call tries again.
    if (drawing_)
      SendMessageA(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
    else
      PostMessageA(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
    graphic->SetPaletteModified(false);
    return true;
  }
  return false;
}

void TImageAdapter::PaintNow() {
  TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated() || !Visible()) return;
  HWND window = parent->Handle();
  // The control has no window of its own, so it borrows the parent's device context. Release
  // restores the saved state before giving it back, on every way out.
  HDC dc = GetDC(window);
  if (!dc) return;
  struct Release {
    HWND window;
    HDC dc;
    int saved;
    ~Release() {
      RestoreDC(dc, saved);
      ReleaseDC(window, dc);
    }
  } release{window, dc, SaveDC(dc)};
  const RECT r = BoundsRect();
  // The clip must be set before the origin moves: the bounds are in the parent's coordinates and
  // would be shifted twice afterwards. For a control at (40, 30), the new origin makes its own (0,
  // 0) land there.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  SetViewportOrgEx(dc, origin.x + r.left, origin.y + r.top, nullptr);
  Perform(WM_PAINT, static_cast<WPARAM>(dc), 0);
}

void ImageAdapterInitialization() {
  // Properties are registered with their setters, so a loaded value gets the same handling as one
  // set in code. While ZoomEven is on, loading ZoomX 150 and then ZoomY 200 leaves both at 200.
  Published<TImageAdapter>()
      .Boolean("Center", &TImageAdapter::SetCenter)
      .Picture("Picture", &TImageAdapter::Picture)
      .Boolean("IncrementalDisplay", &TImageAdapter::SetIncrementalDisplay)
      .Boolean("Proportional", &TImageAdapter::SetProportional)
      .Boolean("Stretch", &TImageAdapter::SetStretch)
      .Boolean("Transparent", &TImageAdapter::SetTransparent)
      .Integer("ZoomX", &TImageAdapter::SetZoomX)
      .Integer("ZoomY", &TImageAdapter::SetZoomY)
      .Boolean("ZoomEven", &TImageAdapter::SetZoomEven)
      .Event("OnProgress", &TImageAdapter::OnProgress)
      .Event("OnMouseExit", &TImageAdapter::OnMouseExit);
  RegisterComponentClass<TImageAdapter>();
}

void ImageAdapterFinalization() {}
