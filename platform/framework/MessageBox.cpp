/*
 * Builds and runs a small modal dialog whose size is computed from its text. The constructor
 * splits the text into lines, measures them on the screen's device context and places the button
 * under them; PaintWindow splits the text again and draws it beside a disc. The button's click and
 * the form's Enter and Escape keys all end the dialog with the same result, mrOk.
 */
#include "platform/framework/MessageBox.h"

#include <algorithm>
#include <memory>

CORVATEL_COMPONENT_CLASS_IMPL(TMessageBoxButton, TCustomControl)
CORVATEL_COMPONENT_CLASS_IMPL(TMessageBoxForm, TForm)

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Empty lines are kept: "a\n\nb" gives three lines, "a\n" gives "a" and an empty one, and an empty
// text gives one empty line, so the caller has at least one line to lay out.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

TMessageBoxButton::TMessageBoxButton(TComponent* owner) : TCustomControl(owner) {
  SetTabStop(true);
  SetCaption("OK");
}

void TMessageBoxButton::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  c->Brush()->SetColor(Focused() ? clHighlight : clBtnShadow);
  c->FrameRect(r);
  c->Brush()->SetStyle(bsClear);
  SIZE s = c->TextExtent(Caption());
  c->TextOut((r.right - s.cx) / 2, (r.bottom - s.cy) / 2, Caption());
}

void TMessageBoxButton::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (key == VK_SPACE) Click();
}

TMessageBoxForm::TMessageBoxForm(TComponent* owner, const std::string& text, const std::string& caption, UINT flags)
    : TForm(owner), text_(text), flags_(flags) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetCaption(caption);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  Font()->SetName("MS Sans Serif");

  // The size follows the text, measured with the form's font.
  int textWidth = 0, lineHeight = 13;
  std::vector<std::string> lines = SplitLines(text_);
  {
    TCanvas measure;
    HDC dc = GetDC(0);
    measure.SetHandle(dc);
    measure.Font()->Assign(Font());
    for (auto& line : lines) {
      // A space stands in for an empty line, so that it is measured with a real line height;
      // PaintWindow does the same when it steps down.
      SIZE s = measure.TextExtent(line.empty() ? std::string(" ") : line);
      textWidth = std::max<int>(textWidth, s.cx);
      lineHeight = std::max<int>(lineHeight, s.cy);
    }
    // The canvas lets go of the handle before the screen's device context is released.
    measure.SetHandle(0);
    ReleaseDC(0, dc);
  }
  int textHeight = lineHeight * static_cast<int>(lines.size());
  // Text starts at 56 (two margins and the icon) and keeps two margins on its right. A text 100
  // pixels wide needs 48 + 32 + 100 = 180, which the next line raises to 200.
  int clientWidth = std::max(kMargin * 4 + kIconSize + textWidth, kButtonWidth + 2 * kMargin);
  clientWidth = std::max(clientWidth, 200);
  // The taller of icon and text decides: for one line of 13 pixels, 12 + 32 + 12 puts the button
  // at 56, and the client height becomes 56 + 23 + 12 = 91.
  int top = kMargin + std::max(kIconSize, textHeight) + kMargin;
  SetClientWidth(clientWidth);
  SetClientHeight(top + kButtonHeight + kMargin);

  button_ = new TMessageBoxButton(this);
  button_->SetParent(this);
  button_->SetBounds((clientWidth - kButtonWidth) / 2, top, kButtonWidth, kButtonHeight);
  button_->OnClick = [this](TObject*) { SetModalResult(mrOk); };
  SetActiveControl(button_);
}

void TMessageBoxForm::PaintWindow(HDC dc) {
  TCanvas c;
  c.SetHandle(dc);
  c.Font()->Assign(Font());
  // The icon: a disc in the colour of the kind of message, with its sign.
  UINT kind = flags_ & 0xF0;
  // Any kind other than error and warning, questions included, gets the blue disc.
  TColor disc = kind == MB_ICONERROR ? clRed : kind == MB_ICONWARNING ? clYellow : clBlue;
  c.Pen()->SetColor(kind == MB_ICONWARNING ? clBlack : clWhite);
  c.Brush()->SetColor(disc);
  c.Ellipse(kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize);
  c.Pen()->SetWidth(3);
  if (kind == MB_ICONERROR) {
    c.MoveTo(kMargin + 10, kMargin + 10);
    c.LineTo(kMargin + 22, kMargin + 22);
    c.MoveTo(kMargin + 22, kMargin + 10);
    c.LineTo(kMargin + 10, kMargin + 22);
  }
  c.Pen()->SetWidth(1);
  // With a clear brush the text is written without a filled box behind it.
  c.Brush()->SetStyle(bsClear);
  int y = kMargin;
  for (auto& line : SplitLines(text_)) {
    c.TextOut(kMargin * 2 + kIconSize, y, line);
    y += c.TextHeight(line.empty() ? std::string(" ") : line);
  }
  c.SetHandle(0);
}

void TMessageBoxForm::KeyDown(WORD& key, TShiftState shift) {
  TForm::KeyDown(key, shift);
  if (key == VK_RETURN || key == VK_ESCAPE) {
    SetModalResult(mrOk);
    // A zeroed key tells later handlers that it has been used.
    key = 0;
  }
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  // The form is destroyed when the function is left, also when ShowModal throws.
  auto box = std::make_unique<TMessageBoxForm>(Application, text, caption, flags);
  return box->ShowModal();
}

void ShowErrorReport(const std::string& message) {
  ShowMessageBox(ErrorReportText(message), Application ? Application->Title() : std::string(), MB_OK | MB_ICONERROR);
}
