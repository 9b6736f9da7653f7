/*
 * Shows a text link and opens its address on a click. An address goes to the installed opener if
 * there is one, else to the current screen, and last to the desktop's xdg-open program.
 */
#include "platform/packs/UrlLabel.h"

#include "platform/screen/DesktopPrograms.h"
#include "platform/winapi/ScreenDevice.h"

const TIdentTable kUrlAlignmentNames = {
    {"taLeftJustify", uaLeftJustify}, {"taRightJustify", uaRightJustify}, {"taCenter", uaCenter}};
const TIdentTable kUrlLayoutNames = {{"tlTop", ulTop}, {"tlCenter", ulCenter}, {"tlBottom", ulBottom}};

namespace {

// A function-local static is built on first use, so an opener can be set even during static
// initialisation.
TUrlOpener& Opener() {
  static TUrlOpener opener;
  return opener;
}

}  // namespace

void SetUrlOpener(TUrlOpener opener) { Opener() = std::move(opener); }

bool OpenUrl(const std::string& url) {
  // A link that starts like an option would be read as one by the desktop's opener.
  if (url.empty() || url[0] == '-') return false;
  // An installed opener has the final say: if it returns false, the other routes are not tried.
  if (Opener()) return Opener()(url);
  if (ScreenDevice* screen = CurrentScreen(); screen && screen->OpenLink(url)) return true;
  return StartDesktopProgram({"xdg-open", url}) != 0;
}

TUrlLabel::TUrlLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  SetCursor(crHandPoint);
}

TUrlLabel::~TUrlLabel() { BeginDestroy(); }

void TUrlLabel::SetTransparent(bool v) {
  transparent_ = v;
  SetControlStyle(v ? (ControlStyle() & ~csOpaque) : (ControlStyle() | csOpaque));
  Invalidate();
}

void TUrlLabel::Click() {
  // The base class runs first, so a click handler that changes the address affects what is opened.
  TGraphicControl::Click();
  if (!url_.empty()) OpenUrl(url_);
}

void TUrlLabel::MouseEnter() {
  hovered_ = true;
  Invalidate();
}

void TUrlLabel::MouseLeave() {
  hovered_ = false;
  Invalidate();
}

void TUrlLabel::Paint() {
  TCanvas* c = Canvas();
  if (!transparent_) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(RECT{0, 0, Width(), Height()});
  }
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(hovered_ && Enabled() ? hoverColor_ : (Enabled() ? Font()->Color() : clGrayText));
  const std::string& text = Caption();
  SIZE ts = c->TextExtent(text);
  // With width 65 and 40 pixels of text, x is 12 when centred, 25 when right-aligned and otherwise
  // 0.
  int x = alignment_ == uaCenter ? (Width() - ts.cx) / 2 : alignment_ == uaRightJustify ? Width() - ts.cx : 0;
  int y = layout_ == ulCenter ? (Height() - ts.cy) / 2 : layout_ == ulBottom ? Height() - ts.cy : 0;
  c->TextRect(RECT{0, 0, Width(), Height()}, x, y, text);
}

CORVATEL_COMPONENT_CLASS_IMPL(TUrlLabel, TGraphicControl)
