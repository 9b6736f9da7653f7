// Colours, pens, brushes, fonts, the canvas and the abstract picture class.

#include "platform/framework/Graphics.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/framework/BitmapImage.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

// Wraps GDI drawing in objects that create their handles on first use. Changing a setting that is
// part of a pen, brush or font drops its handle and fires OnChange; the canvas answers by putting
// the DC's former object back, and only then is the old handle deleted. At the next drawing call
// RequiredState selects what is missing and reapplies colours and modes. Painting calls are framed
// by Changing and Changed, so an owner can prepare the surface and react afterwards. Colour names,
// palettes and the base behaviour of pictures are handled here too.
CORVATEL_ABSTRACT_CLASS_IMPL(TGraphicsObject, TPersistent)
CORVATEL_CLASS_IMPL(TPen, TGraphicsObject)
CORVATEL_CLASS_IMPL(TBrush, TGraphicsObject)
CORVATEL_CLASS_IMPL(TFont, TGraphicsObject)
CORVATEL_CLASS_IMPL(TCanvas, TPersistent)
CORVATEL_ABSTRACT_CLASS_IMPL(TGraphic, TPersistent)

namespace {
constexpr const char* SNoCanvasHandle = "Le canevas ne permet pas de dessiner";
}  // namespace

// --- Colours ---------------------------------------------------------------------------

COLORREF ColorToRGB(TColor color) {
  // The sign bit marks a system colour whose index is in the low byte: 0x80000005, negative as a
  // signed value, becomes GetSysColor(5), the window background.
  if (color < 0) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color);
}

namespace {
struct ColorName {
  const char* name;
  TColor value;
};
constexpr ColorName kColorNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText},
    {"clBtnText", clBtnText}, {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight}, {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight}, {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
};
}  // namespace

// Tries the names first, then reads the text as a number, so 255 is accepted as pure red. On
// false, color keeps its former value.
bool IdentToColor(const std::string& text, TColor& color) {
  for (const ColorName& entry : kColorNames) {
    if (SameText(text, entry.name)) {
      color = entry.value;
      return true;
    }
  }
  int32_t value = 0;
  if (!TryStrToInt(text, value)) return false;
  color = value;
  return true;
}

// --- Palettes ----------------------------------------------------------------------------

HPALETTE PaletteFromEntries(const PALETTEENTRY* entries, int count) {
  // An empty list gives the null palette. The count ends up in a WORD, so callers must stay within
  // 65535.
  if (count <= 0) return 0;
  // The entries start inside LOGPALETTE, which already declares one, so the block has room for one
  // more than needed: 16 entries take 8 + 64 = 72 bytes.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + size_t(count) * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(count);
  std::copy_n(entries, count, log->palPalEntry);
  return CreatePalette(log);
}

// Builds the palette on the first call and hands out that same shared handle afterwards, so
// callers must not delete it.
HPALETTE SystemPalette16() {
  // The first and last eight entries of the classic 20-colour system palette.
  static const HPALETTE palette = [] {
    static constexpr PALETTEENTRY entries[16] = {
        {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
        {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
        {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
        {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
    return PaletteFromEntries(entries, 16);
  }();
  return palette;
}

// The result is a separate GDI object for the caller to delete; a null, unreadable or empty
// palette gives 0.
HPALETTE CopyPalette(HPALETTE palette) {
  if (!palette) return 0;
  WORD count = 0;
  // For a palette, GetObject writes just the number of entries, as a WORD, which is why the
  // entries need a second call.
  if (GetObject(palette, sizeof(count), &count) == 0 || count == 0) return 0;
  std::vector<PALETTEENTRY> entries(count);
  GetPaletteEntries(palette, 0, count, entries.data());
  return PaletteFromEntries(entries.data(), count);
}

// --- Pens, brushes, fonts ----------------------------------------------------------------

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

namespace {
// A changed setting drops the handle after the owner had its chance to deselect it.
void DropHandle(HGDIOBJ& handle, bool owned, const std::function<void()>& changed) {
  // Cleared before the callback, so a listener that asks for the handle again gets one built from
  // the new settings instead of the one about to go.
  HGDIOBJ old = handle;
  handle = 0;
  changed();
  // Comes last because GDI does not delete a pen or brush that is still selected into a DC.
  if (owned) DeleteObject(old);
}

template <typename T, typename V>
void ChangeSetting(T& field, V value, HGDIOBJ& handle, const std::function<void()>& changed) {
  // An equal value keeps the handle and tells nobody, which spares a needless rebuild.
  if (field == value) return;
  field = value;
  DropHandle(handle, true, changed);
}
}  // namespace

TPen::TPen() = default;
TPen::~TPen() { DeleteObject(handle_); }

// Copies settings but never the handle, so each pen deletes only what it created. Listeners are
// told even when the settings were equal already.
void TPen::Assign(TPersistent* source) {
  if (auto* pen = As<TPen>(source)) {
    color_ = pen->color_;
    width_ = pen->width_;
    style_ = pen->style_;
    mode_ = pen->mode_;
    DropHandle(handle_, true, [this] { Changed(); });
    return;
  }
  TGraphicsObject::Assign(source);
}

void TPen::SetColor(TColor v) { ChangeSetting(color_, v, handle_, [this] { Changed(); }); }
void TPen::SetWidth(int v) { ChangeSetting(width_, v, handle_, [this] { Changed(); }); }
void TPen::SetStyle(TPenStyle v) { ChangeSetting(style_, v, handle_, [this] { Changed(); }); }
// The mode belongs to the DC, not to the GDI pen, so the handle survives; RequiredState applies
// the mode with SetROP2.
void TPen::SetMode(TPenMode v) {
  if (mode_ == v) return;
  mode_ = v;
  Changed();
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed by TPenStyle, so the order here must follow that enumeration.
    static constexpr UINT styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT,
                                      PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    handle_ = CreatePen(static_cast<int>(styles[style_]), width_, ColorToRGB(color_));
  }
  return handle_;
}

TBrush::TBrush() = default;
TBrush::~TBrush() {
  // A clear brush holds a stock object, which is not its own to delete.
  if (ownsHandle_) DeleteObject(handle_);
}

void TBrush::Assign(TPersistent* source) {
  if (auto* brush = As<TBrush>(source)) {
    color_ = brush->color_;
    style_ = brush->style_;
    // The exchange resets the flag before the callback runs. If a listener creates a new handle
    // there, the flag that Handle sets for it stays in place, while DropHandle still knows whether
    // the old one was owned.
    DropHandle(handle_, std::exchange(ownsHandle_, false), [this] { Changed(); });
    return;
  }
  TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor v) {
  if (color_ == v) return;
  color_ = v;
  DropHandle(handle_, std::exchange(ownsHandle_, false), [this] { Changed(); });
}

void TBrush::SetStyle(TBrushStyle v) {
  if (style_ == v) return;
  style_ = v;
  DropHandle(handle_, std::exchange(ownsHandle_, false), [this] { Changed(); });
}

HBRUSH TBrush::Handle() {
  if (!handle_) {
    // Indexed by TBrushStyle; the two leading zeros only fill the places of the clear and solid
    // styles, which have branches of their own.
    static constexpr int hatches[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL,
                                      HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
    if (style_ == bsClear) {
      handle_ = GetStockObject(NULL_BRUSH);
      ownsHandle_ = false;
    } else if (style_ == bsSolid) {
      handle_ = CreateSolidBrush(ColorToRGB(color_));
      ownsHandle_ = true;
    } else {
      handle_ = CreateHatchBrush(hatches[style_], ColorToRGB(color_));
      ownsHandle_ = true;
    }
  }
  return handle_;
}

TFont::TFont() = default;
TFont::~TFont() { DeleteObject(handle_); }

void TFont::Assign(TPersistent* source) {
  if (auto* font = As<TFont>(source)) {
    name_ = font->name_;
    height_ = font->height_;
    color_ = font->color_;
    style_ = font->style_;
    charset_ = font->charset_;
    pitch_ = font->pitch_;
    DropHandle(handle_, true, [this] { Changed(); });
    return;
  }
  TGraphicsObject::Assign(source);
}

void TFont::SetName(const std::string& v) {
  ChangeSetting(name_, v, handle_, [this] { Changed(); });
}
// Sizes are reckoned at a fixed 96 dpi, whatever the screen. MulDiv rounds, so a height of -13 is
// 9.75 points and reads as 10.
int TFont::Size() const { return -MulDiv(height_, 72, 96); }
// The negative height asks GDI for character height without internal leading: 10 points give
// 13.33, stored as -13.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, 96, 72)); }
void TFont::SetHeight(int v) { ChangeSetting(height_, v, handle_, [this] { Changed(); }); }
void TFont::SetColor(TColor v) {
  // The colour is the DC's text colour, not part of the font object.
  if (color_ == v) return;
  color_ = v;
  Changed();
}
void TFont::SetStyle(TFontStyles v) { ChangeSetting(style_, v, handle_, [this] { Changed(); }); }
void TFont::SetCharset(int v) { ChangeSetting(charset_, v, handle_, [this] { Changed(); }); }
void TFont::SetPitch(TFontPitch v) { ChangeSetting(pitch_, v, handle_, [this] { Changed(); }); }

HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTA log{};
    log.lfHeight = height_;
    log.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    log.lfItalic = (style_ & fsItalic) ? 1 : 0;
    log.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    log.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    log.lfCharSet = static_cast<BYTE>(charset_);
    // 1 and 2 are GDI's fixed and variable pitch; 0 leaves the pitch to the font mapper.
    log.lfPitchAndFamily = pitch_ == fpFixed ? 1 : pitch_ == fpVariable ? 2 : 0;
    // The structure starts zeroed and the copy stops one byte short, so the name stays terminated;
    // anything past 31 bytes is cut.
    std::strncpy(log.lfFaceName, name_.c_str(), sizeof(log.lfFaceName) - 1);
    handle_ = CreateFontIndirectA(&log);
  }
  return handle_;
}

// --- Canvas ----------------------------------------------------------------------------

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()) {
  // The canvas relies on these three hooks to deselect an object before its handle is deleted, so
  // nothing else may take over OnChange on its pen, brush or font.
  pen_->OnChange = [this](TObject*) { PenChanged(); };
  brush_->OnChange = [this](TObject*) { BrushChanged(); };
  font_->OnChange = [this](TObject*) { FontChanged(); };
}

// Runs before the members are destroyed, so the DC has its former objects back when pen, brush and
// font delete their handles.
TCanvas::~TCanvas() { DeselectHandles(); }

// Asks CreateHandle for a DC on demand and throws if there is still none, so drawing code can use
// the result without a check.
HDC TCanvas::Handle() {
  if (!handle_) CreateHandle();
  if (!handle_) throw EInvalidOperation(SNoCanvasHandle);
  return handle_;
}

void TCanvas::SetHandle(HDC dc) {
  if (dc == handle_) return;
  // Must precede the assignment, as the former objects have to go back into the DC they came from.
  DeselectHandles();
  handle_ = dc;
  penPos_ = POINT{};
}

void TCanvas::DeselectHandles() {
  if (handle_) {
    if (penSelected_) SelectObject(handle_, oldPen_);
    if (brushSelected_) SelectObject(handle_, oldBrush_);
    if (fontSelected_) SelectObject(handle_, oldFont_);
  }
  // Reset even without a DC: the saved objects belong to the old one, and the next RequiredState
  // has to select everything afresh.
  penSelected_ = brushSelected_ = fontSelected_ = false;
  oldPen_ = oldBrush_ = oldFont_ = 0;
}

// Called from within DropHandle, while the old pen still exists. oldPen_ is kept, since the DC
// will need it again; the cleared flag makes RequiredState select the new pen.
void TCanvas::PenChanged() {
  if (handle_ && penSelected_) {
    SelectObject(handle_, oldPen_);
    penSelected_ = false;
  }
}

void TCanvas::BrushChanged() {
  if (handle_ && brushSelected_) {
    SelectObject(handle_, oldBrush_);
    brushSelected_ = false;
  }
}

void TCanvas::FontChanged() {
  if (handle_ && fontSelected_) {
    SelectObject(handle_, oldFont_);
    fontSelected_ = false;
  }
}

// Brings the DC in line with pen, brush and font before drawing or measuring. Handles are selected
// only when their flag is down; colours and modes are set on every call.
void TCanvas::RequiredState() {
  HDC dc = Handle();
  if (!penSelected_) {
    HGDIOBJ previous = SelectObject(dc, pen_->Handle());
    // Saved once per DC, so that DeselectHandles gives back the object the DC arrived with and not
    // one of the canvas's own.
    if (!oldPen_) oldPen_ = previous;
    penSelected_ = true;
  }
  if (!brushSelected_) {
    HGDIOBJ previous = SelectObject(dc, brush_->Handle());
    if (!oldBrush_) oldBrush_ = previous;
    brushSelected_ = true;
  }
  if (!fontSelected_) {
    HGDIOBJ previous = SelectObject(dc, font_->Handle());
    if (!oldFont_) oldFont_ = previous;
    fontSelected_ = true;
  }
  // Indexed by TPenMode, so the order must follow that enumeration.
  static constexpr int rops[] = {R2_BLACK,       R2_WHITE,       R2_NOP,         R2_NOT,
                                 R2_COPYPEN,     R2_NOTCOPYPEN,  R2_MERGEPENNOT, R2_MASKPENNOT,
                                 R2_MERGENOTPEN, R2_MASKNOTPEN,  R2_MERGEPEN,    R2_NOTMERGEPEN,
                                 R2_MASKPEN,     R2_NOTMASKPEN,  R2_XORPEN,      R2_NOTXORPEN};
  SetROP2(dc, rops[pen_->Mode()]);
  SetBkColor(dc, ColorToRGB(brush_->Color()));
  // With a clear brush, text leaves the surface visible between its strokes; otherwise the brush
  // colour fills the gaps.
  SetBkMode(dc, brush_->Style() == bsClear ? TRANSPARENT : OPAQUE);
  SetTextColor(dc, ColorToRGB(font_->Color()));
}

RECT TCanvas::ClipRect() {
  RECT r{};
  GetClipBox(Handle(), &r);
  return r;
}

// Painting methods call this before fetching the DC, so a listener may still replace it with
// SetHandle and the drawing goes to the new one.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  // Right and bottom lie just outside the picture: 20 pixels wide at x = 5 gives 5 to 25.
  RECT r{x, y, x + graphic->Width(), y + graphic->Height()};
  StretchDraw(r, graphic);
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  // Called for its effect alone: it creates the DC, or throws before the picture starts drawing.
  Handle();  // pictures bring their own drawing state
  graphic->Draw(this, rect);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect) {
  if (!source) return;
  Changing();
  HDC from = source->Handle();
  // StretchBlt wants sizes, not corners, so a rectangle from 10 to 30 passes 20; differing sizes
  // scale the copy.
  StretchBlt(Handle(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, from,
             sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
             sourceRect.bottom - sourceRect.top, copyMode_);
  Changed();
}

void TCanvas::FillRect(const RECT& rect) {
  Changing();
  // The brush is passed explicitly below, but a hatched one also needs the background colour set
  // here for the gaps between its lines.
  RequiredState();
  ::FillRect(Handle(), &rect, brush_->Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& rect) {
  Changing();
  RequiredState();
  ::FrameRect(Handle(), &rect, brush_->Handle());
  Changed();
}

// The pen draws the outline and the brush fills the inside; GDI leaves out the right and bottom
// edges.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState();
  ::Rectangle(Handle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState();
  ::Ellipse(Handle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::Polygon(const std::vector<POINT>& points) {
  // Returns before Changing, so an empty list triggers no event.
  if (points.empty()) return;
  Changing();
  RequiredState();
  ::Polygon(Handle(), points.data(), static_cast<int>(points.size()));
  Changed();
}

// Unlike Polygon it neither closes nor fills the shape, and the pen position stays where it was.
void TCanvas::Polyline(const std::vector<POINT>& points) {
  if (points.empty()) return;
  Changing();
  RequiredState();
  ::Polyline(Handle(), points.data(), static_cast<int>(points.size()));
  Changed();
}

// Paints nothing, hence no Changing or Changed.
void TCanvas::MoveTo(int x, int y) {
  RequiredState();
  MoveToEx(Handle(), x, y, nullptr);
  penPos_ = POINT{x, y};
}

// Starts at the DC's current position, and GDI leaves the end point itself undrawn. penPos_
// mirrors the new position.
void TCanvas::LineTo(int x, int y) {
  Changing();
  RequiredState();
  ::LineTo(Handle(), x, y);
  penPos_ = POINT{x, y};
  Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequiredState();
  HDC dc = Handle();
  TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &extent);
  // The pen ends up right after the text, on the same y: text 45 wide at x = 10 leaves it at 55.
  penPos_ = POINT{x + extent.cx, y};
  MoveToEx(dc, penPos_.x, penPos_.y, nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const std::string& text) {
  Changing();
  RequiredState();
  UINT options = ETO_CLIPPED;
  // Fills the whole rectangle with the brush colour behind the text; with a clear brush the text
  // is only clipped.
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(Handle(), x, y, options, &rect, text.data(), static_cast<UINT>(text.size()),
              nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const std::string& text) {
  // Selects the font first, as GDI measures with whatever font the DC holds.
  RequiredState();
  SIZE size{};
  GetTextExtentPoint32A(Handle(), text.data(), static_cast<int>(text.size()), &size);
  return size;
}

TColor TCanvas::Pixel(int x, int y) {
  COLORREF c = GetPixel(Handle(), x, y);
  // GDI reports a point outside the clipping region as CLR_INVALID; callers see -1, which no plain
  // RGB value equals.
  return c == static_cast<COLORREF>(CLR_INVALID) ? -1 : static_cast<TColor>(c);
}

// Skips RequiredState because neither pen, brush nor font takes part.
void TCanvas::SetPixel(int x, int y, TColor color) {
  Changing();
  ::SetPixel(Handle(), x, y, ColorToRGB(color));
  Changed();
}

// Only counts, so calls may nest; an Unlock without its Lock is ignored and the count never drops
// below zero.
void TCanvas::Lock() { ++lockCount_; }
void TCanvas::Unlock() {
  if (lockCount_ > 0) --lockCount_;
}

// --- The abstract picture class ----------------------------------------------------------

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed(this);
}

// The two directions differ: true goes through Changed and notifies even if the flag was already
// set, while false clears it silently, as after a save.
void TGraphic::SetModified(bool value) {
  if (value)
    Changed(this);
  else
    modified_ = false;
}

// The argument is ignored: whichever object reported the change, the listener receives the picture
// itself.
void TGraphic::Changed(TObject*) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

// Passes the report on with its sender unchanged, and does nothing when no handler is assigned.
void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone,
                        bool redrawNow, const RECT& r, const std::string& msg) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}
