#pragma once
// A minimal modal message box: an icon, the text and one OK button. The application's
// default error report shows its errors here; richer dialogs may replace the looks.

#include <string>

#include "platform/framework/Forms.h"

class TMessageBoxButton : public TCustomControl {
  CORVATEL_CLASS(TMessageBoxButton, TCustomControl)
 public:
  explicit TMessageBoxButton(TComponent* owner);

 protected:
  void Paint() override;
  void KeyDown(WORD& key, TShiftState shift) override;
};

class TMessageBoxForm : public TForm {
  CORVATEL_CLASS(TMessageBoxForm, TForm)
 public:
  // `flags`: MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION or MB_ICONQUESTION.
  TMessageBoxForm(TComponent* owner, const std::string& text, const std::string& caption, UINT flags);
  explicit TMessageBoxForm(TComponent* owner) : TMessageBoxForm(owner, "", "", MB_OK) {}
  const std::string& Text() const { return text_; }
  TMessageBoxButton* Button() const { return button_; }

 protected:
  void PaintWindow(HDC dc) override;
  void KeyDown(WORD& key, TShiftState shift) override;

 private:
  std::string text_;
  UINT flags_;
  TMessageBoxButton* button_ = nullptr;
};

// Shows the box modally, centred on the screen; returns mrOk.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);
// The default error report: the message (ErrorReportText) under the application's title,
// with the error icon.
void ShowErrorReport(const std::string& message);
