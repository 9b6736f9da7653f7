#pragma once
// Opens the compiled help file (.chm) in the program's folder through HtmlHelpA: on its
// index (ShowHelp), and at the help context of the focused control when the user presses
// F1 in the owner form. Every help window closes when the component goes.

#include <string>

#include "platform/framework/Controls.h"

class THHComp : public TComponent {
  CORVATEL_CLASS(THHComp, TComponent)
 public:
  explicit THHComp(TComponent* owner);
  ~THHComp() override;

  // Relative to the program's folder; the full path is fixed when the form is loaded.
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& value) { helpFile_ = value; }
  const std::string& FullHelpPath() const { return fullHelpPath_; }

  // Opens the help file on its index.
  void ShowHelp();
  // The form's key-down handler: F1 without Shift, Ctrl or Alt opens the help at the
  // focused control's context and is consumed; every key then goes on to the form's
  // previous handler.
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);

 protected:
  // Takes over the owner form's key-down event; EInvalidCast for an owner that is not a
  // form.
  void Loaded() override;

 private:
  // The handler put in place of the form's; recognisable, so that destruction gives the
  // form its handler back only while this one is still in place.
  struct KeyHook {
    THHComp* self;
    void operator()(TObject* sender, WORD& key, TShiftState shift) const { self->FormKeyDown(sender, key, shift); }
  };
  int FocusedHelpContext(TCustomForm* form) const;

  std::string helpFile_;
  std::string fullHelpPath_;
  TKeyEvent oldKeyDown_;
  TCustomForm* form_ = nullptr;
};

// Publishes the component's property and makes it creatable from form descriptions.
void HHCompInitialization();
void HHCompFinalization();
