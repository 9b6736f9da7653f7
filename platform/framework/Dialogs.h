#pragma once
// Message dialogs: an icon for the kind of message, the text, and a row of buttons with
// their French labels. A dialog is a form like any other: a caller may set its Position
// before ShowModal, and frees it afterwards. Esc and the close box give the result of
// "Annuler", else of "&Non", else of "OK"; a button's letter after '&' pushes it, with
// or without Alt; Enter pushes the focused button.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/StdCtrls.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
// A set of TMsgDlgBtn: bit (1 << button).
using TMsgDlgButtons = uint32_t;

constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn b) { return 1u << b; }
constexpr TMsgDlgButtons mbYesNo = MsgDlgButton(mbYes) | MsgDlgButton(mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgDlgButton(mbCancel);
constexpr TMsgDlgButtons mbYesAllNoAllCancel = mbYesNoCancel | MsgDlgButton(mbYesToAll) | MsgDlgButton(mbNoToAll);
constexpr TMsgDlgButtons mbOKCancel = MsgDlgButton(mbOK) | MsgDlgButton(mbCancel);
constexpr TMsgDlgButtons mbAbortRetryIgnore = MsgDlgButton(mbAbort) | MsgDlgButton(mbRetry) | MsgDlgButton(mbIgnore);
constexpr TMsgDlgButtons mbAbortIgnore = MsgDlgButton(mbAbort) | MsgDlgButton(mbIgnore);
constexpr TMsgDlgButtons mbOKOnly = MsgDlgButton(mbOK);

// The dialog's caption for a kind of message ("" for mtCustom: the application's title).
const char* MsgDlgCaption(TMsgDlgType type);
// A button's label, with its '&' marker.
const char* MsgDlgButtonLabel(TMsgDlgBtn button);
// The modal result a button gives (mrNone for mbHelp).
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);

class TMessageForm : public TForm {
  CORVATEL_CLASS(TMessageForm, TForm)
 public:
  TMessageForm(TComponent* owner, const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons);
  explicit TMessageForm(TComponent* owner) : TMessageForm(owner, "", mtInformation, mbOKOnly) {}
  ~TMessageForm() override;

  const std::string& Message() const { return message_; }
  TMsgDlgType DialogType() const { return type_; }
  // The buttons in the order shown, left to right.
  const std::vector<TButton*>& Buttons() const { return buttons_; }
  // The button of a kind, or nullptr when the dialog has none.
  TButton* FindButton(TMsgDlgBtn button) const;
  // What Esc and the close box give.
  TModalResult CancelResult() const { return cancelResult_; }

 protected:
  void PaintWindow(HDC dc) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void WndProc(TMessage& message) override;

 private:
  std::string message_;
  TMsgDlgType type_;
  std::vector<TButton*> buttons_;
  std::vector<TMsgDlgBtn> kinds_;
  TModalResult cancelResult_ = mrCancel;
  RECT textRect_{};
};

// Builds the dialog, owned by the application object; the caller shows it and frees it.
TMessageForm* CreateMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons);
// Builds, shows modally centred on the screen, frees; returns the modal result.
TModalResult MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// The application's default error report: the message (ErrorReportText) in an error
// dialog with one "OK" button, under the application's title.
void ShowErrorReport(const std::string& message);

// Draws the icon of a kind of message, 32 × 32 at `x`, `y`.
void DrawMessageIcon(TCanvas* canvas, TMsgDlgType type, int x, int y);
