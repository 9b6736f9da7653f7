/*
 * Builds modal message boxes from the framework's own form and buttons. One table ties each button
 * kind to its label and modal result, and its order is the order on screen. The TMessageForm
 * constructor does the whole layout once: it picks the buttons, measures the wrapped text, sizes
 * the form and stores the text rectangle that PaintWindow later draws into. Keys and the close box
 * then lead to a button's click or to cancelResult_. MessageDlg and ShowErrorReport wrap building,
 * showing and freeing in one call.
 */
#include "platform/framework/Dialogs.h"

#include <algorithm>
#include <memory>

#include "platform/framework/ControlLook.h"

CORVATEL_COMPONENT_CLASS_IMPL(TMessageForm, TForm)

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kTextGap = 10;

struct TButtonKind {
  TMsgDlgBtn button;
  const char* label;
  TModalResult result;
};

// In the order the buttons stand, left to right.
constexpr TButtonKind kButtonKinds[] = {
    {mbYes, "&Oui", mrYes},           {mbNo, "&Non", mrNo},
    {mbOK, "OK", mrOk},               {mbCancel, "Annuler", mrCancel},
    {mbAbort, "&Abandonner", mrAbort}, {mbRetry, "&Réessayer", mrRetry},
    {mbIgnore, "&Ignorer", mrIgnore}, {mbAll, "&Tous", mrAll},
    {mbNoToAll, "Non à to&ut", mrNoToAll}, {mbYesToAll, "Ou&i à tout", mrYesToAll},
    {mbHelp, "Ai&de", mrNone},
};

const TButtonKind& KindOf(TMsgDlgBtn b) {
  for (const TButtonKind& k : kButtonKinds)
    if (k.button == b) return k;
  // A value absent from the table gets the OK row, so callers can read a label and a result
  // without a check. The fallback goes by position: mbOK has to stay third in kButtonKinds.
  return kButtonKinds[2];
}

}  // namespace

const char* MsgDlgCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Avertissement";
    case mtError: return "Erreur";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    case mtCustom: break;
  }
  return "";
}

const char* MsgDlgButtonLabel(TMsgDlgBtn button) { return KindOf(button).label; }
TModalResult MsgDlgButtonResult(TMsgDlgBtn button) { return KindOf(button).result; }

void DrawMessageIcon(TCanvas* c, TMsgDlgType type, int x, int y) {
  if (type == mtCustom) return;
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  std::string sign;
  TColor signColor = clWhite;
  if (type == mtWarning) {
    // A yellow triangle with a dark edge.
    c->Pen()->SetColor(0x005A8C);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(0x00D7FF);
    c->Polygon({{x + 16, y + 1}, {x + 31, y + 29}, {x + 1, y + 29}});
    sign = "!";
    signColor = clBlack;
  } else {
    TColor disc = type == mtError ? 0x2020D0 : 0xC06020;
    c->Pen()->SetColor(disc);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(disc);
    c->Ellipse(x + 1, y + 1, x + 31, y + 31);
    if (type == mtError) {
      c->Pen()->SetColor(clWhite);
      // Three one-pixel strokes, shifted by -1, 0 and 1 across, thicken each arm of the cross. The
      // error icon has no letter, hence the return before the text code.
      for (int d = -1; d <= 1; ++d) {
        c->MoveTo(x + 10 + d, y + 10);
        c->LineTo(x + 22 + d, y + 22);
        c->MoveTo(x + 22 + d, y + 10);
        c->LineTo(x + 10 + d, y + 22);
      }
      return;
    }
    sign = type == mtConfirmation ? "?" : "i";
  }
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-20);
  c->Font()->SetStyle(fsBold);
  c->Font()->SetColor(signColor);
  SIZE s = c->TextExtent(sign);
  // On a disc the sign is centred on y + 16: a text height of 22 gives a top of y + 5. In the
  // triangle it has a fixed top, whatever the font's height.
  int top = type == mtWarning ? y + 8 : y + 16 - s.cy / 2;
  c->TextOut(x + 16 - s.cx / 2, top, sign);
}

TMessageForm::TMessageForm(TComponent* owner, const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons)
    : TForm(owner), message_(message), type_(type) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  SetColor(clBtnFace);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  const char* caption = MsgDlgCaption(type);
  SetCaption(*caption ? std::string(caption) : (Application ? Application->Title() : std::string()));

  // The mask is 0x7FF, one bit for each kind up to mbHelp. A set with none of them becomes OK
  // only, so kinds_ is never empty; front() and the n - 1 gaps below rely on that.
  if ((buttons & ((1u << (mbHelp + 1)) - 1)) == 0) buttons = mbOKOnly;
  for (const TButtonKind& k : kButtonKinds)
    if (buttons & MsgDlgButton(k.button)) kinds_.push_back(k.button);
  // With none of these three, as in mbAbortRetryIgnore, cancelResult_ keeps its initial mrCancel
  // and no button is marked as cancel: KeyDown then swallows Esc, while the close box still
  // answers mrCancel.
  if (buttons & MsgDlgButton(mbCancel)) cancelResult_ = mrCancel;
  else if (buttons & MsgDlgButton(mbNo)) cancelResult_ = mrNo;
  else if (buttons & MsgDlgButton(mbOK)) cancelResult_ = mrOk;

  // The text wraps at half the screen's width; the dialog takes the size it needs.
  int maxTextWidth = std::max(200, GetSystemMetrics(SM_CXSCREEN) / 2);
  RECT text{0, 0, maxTextWidth, 0};
  {
    TCanvas measure;
    HDC dc = GetDC(0);
    measure.SetHandle(dc);
    measure.Font()->Assign(Font());
    measure.TextExtent("");
    std::string shown = message_.empty() ? std::string(" ") : message_;
    // DT_CALCRECT draws nothing and sets text to the space needed. The other flags have to match
    // those in PaintWindow, or the lines would break differently from what was measured.
    DrawTextA(dc, shown.data(), static_cast<int>(shown.size()), &text,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    // The DC is only borrowed, so the canvas lets go of it before ReleaseDC and before its own
    // destructor.
    measure.SetHandle(0);
    ReleaseDC(0, dc);
  }
  int iconWidth = type_ == mtCustom ? 0 : kIconSize + kTextGap;
  int textWidth = text.right - text.left, textHeight = text.bottom - text.top;
  int n = static_cast<int>(kinds_.size());
  // For Yes, No and Cancel this is 3 * 75 + 2 * 6 = 237. With an icon and text 100 wide and 13
  // high, the client width is max(142, 237) + 24 = 261, buttonTop is 12 + 32 + 12 + 4 = 60 and the
  // text starts at 12 + 19 / 2 = 21.
  int buttonsWidth = n * kButtonWidth + (n - 1) * kButtonGap;
  int clientWidth = std::max(iconWidth + textWidth, buttonsWidth) + 2 * kMargin;
  int bodyHeight = std::max(type_ == mtCustom ? 0 : kIconSize, textHeight);
  int buttonTop = kMargin + bodyHeight + kMargin + 4;
  SetClientWidth(clientWidth);
  SetClientHeight(buttonTop + kButtonHeight + kMargin);
  int textTop = kMargin + std::max(0, (type_ == mtCustom ? 0 : kIconSize) - textHeight) / 2;
  textRect_ = RECT{kMargin + iconWidth, textTop, kMargin + iconWidth + textWidth, textTop + textHeight};

  // The default button: OK, else Yes, else the first.
  TMsgDlgBtn defaultKind = kinds_.front();
  if (buttons & MsgDlgButton(mbOK)) defaultKind = mbOK;
  else if (buttons & MsgDlgButton(mbYes)) defaultKind = mbYes;
  int x = (clientWidth - buttonsWidth) / 2;
  for (TMsgDlgBtn kind : kinds_) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetCaption(KindOf(kind).label);
    b->SetBounds(x, buttonTop, kButtonWidth, kButtonHeight);
    b->SetModalResult(KindOf(kind).result);
    b->SetDefault(kind == defaultKind);
    b->SetCancel(KindOf(kind).result == cancelResult_);
    x += kButtonWidth + kButtonGap;
    // Pushed once per entry of kinds_, in the same order, so one index serves both vectors;
    // FindButton depends on it.
    buttons_.push_back(b);
    if (kind == defaultKind) SetActiveControl(b);
  }
}

TMessageForm::~TMessageForm() { BeginDestroy(); }

TButton* TMessageForm::FindButton(TMsgDlgBtn button) const {
  for (size_t i = 0; i < kinds_.size(); ++i)
    if (kinds_[i] == button) return buttons_[i];
  return nullptr;
}

void TMessageForm::PaintWindow(HDC dc) {
  TCanvas c;
  c.SetHandle(dc);
  c.Font()->Assign(Font());
  struct Reset {
    TCanvas& c;
    ~Reset() { c.SetHandle(0); }
  } reset{c};
  look::Caption(&c, textRect_, message_, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS, true, Font()->Color());
  DrawMessageIcon(&c, type_, kMargin, kMargin);
}

void TMessageForm::KeyDown(WORD& key, TShiftState shift) {
  TForm::KeyDown(key, shift);
  if (key == 0) return;
  TButton* target = nullptr;
  if (key == VK_ESCAPE) {
    for (TButton* b : buttons_)
      if (b->Cancel()) target = b;
    if (!target) {
      key = 0;
      return;
    }
  } else if (key == VK_RETURN) {
    target = dynamic_cast<TButton*>(ActiveControl());
    if (!target)
      for (TButton* b : buttons_)
        if (b->Default()) target = b;
  } else if (key == VK_LEFT || key == VK_RIGHT) {
    SelectNext(ActiveControl(), key == VK_RIGHT, false);
    key = 0;
    return;
  } else if (((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) && !(shift & ssCtrl)) {
    for (TButton* b : buttons_)
      if (b->Accelerator() == static_cast<char>(key)) {
        target = b;
        break;
      }
  }
  if (!target) return;
  key = 0;
  target->Click();
}

void TMessageForm::WndProc(TMessage& m) {
  if (m.Msg == WM_CLOSE && Modal()) {
    // The close box answers as Esc does.
    SetModalResult(cancelResult_);
    m.Result = 0;
    return;
  }
  TForm::WndProc(m);
}

TMessageForm* CreateMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons) {
  return new TMessageForm(Application, message, type, buttons);
}

TModalResult MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  // The application object is the owner, yet the form is deleted here on return, also when
  // ShowModal throws.
  std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(message, type, buttons));
  dialog->SetHelpContext(helpContext);
  return dialog->ShowModal();
}

void ShowErrorReport(const std::string& message) {
  std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(ErrorReportText(message), mtError, mbOKOnly));
  // Replaces the "Erreur" that the constructor took from mtError.
  dialog->SetCaption(Application ? Application->Title() : std::string());
  dialog->ShowModal();
}
