#pragma once
// The standard controls: labels, one-line edits, push buttons, check boxes and radio
// buttons, drawn in the flat light look (ControlLook.h) and worked with the mouse and the
// keyboard as their Windows counterparts are.

#include <cstdint>
#include <string>

#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// --- TLabel ------------------------------------------------------------------------------
class TCustomLabel : public TGraphicControl {
  CORVATEL_CLASS(TCustomLabel, TGraphicControl)
 public:
  explicit TCustomLabel(TComponent* owner);
  ~TCustomLabel() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  // Paints no background: the parent shows through around the letters.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  // '&' underlines the next letter; off: shown as it is.
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);

  bool CanAutoSize(int& newWidth, int& newHeight) override;

 protected:
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;
  void Loaded() override;

 private:
  UINT DrawFormat() const;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
};

class TLabel : public TCustomLabel {
  CORVATEL_CLASS(TLabel, TCustomLabel)
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// --- TEdit -------------------------------------------------------------------------------
class TCustomEdit : public TCustomControl {
  CORVATEL_CLASS(TCustomEdit, TCustomControl)
 public:
  explicit TCustomEdit(TComponent* owner);
  ~TCustomEdit() override;

  // The text is the caption; setting it by code puts the caret at its end and fires OnChange.
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& value) { SetCaption(value); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  // 0: no limit. In bytes of UTF-8, whole characters only.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value) { maxLength_ = value < 0 ? 0 : value; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }

  // Selection in bytes of the text, always on character boundaries.
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int value);
  void SetSelLength(int value);
  std::string SelText() const;
  // Replaces the selection (typing, pasting); honours MaxLength, ignores ReadOnly.
  void SetSelText(const std::string& value);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  // The caret's byte position (the moving end of the selection).
  int CaretPos() const { return caret_; }

  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void TextChanged() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(uint32_t& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoEnter() override;
  void DoExit() override;
  virtual void Change();

 private:
  int BorderWidth() const { return borderStyle_ == bsNone ? 0 : 2; }
  int TextLeft() const { return BorderWidth() + 1; }
  int PositionAt(int x);
  int XOf(int position);
  void MoveCaret(int position, bool extend);
  void ScrollToCaret();
  void ReplaceText(const std::string& text, int caret);

  bool readOnly_ = false;
  int maxLength_ = 0;
  TFormBorderStyle borderStyle_ = bsSingle;
  bool autoSelect_ = true;
  int anchor_ = 0;  // the fixed end of the selection
  int caret_ = 0;
  int scroll_ = 0;  // pixels of text scrolled out at the left
  bool selecting_ = false;
  bool settingText_ = false;
};

class TEdit : public TCustomEdit {
  CORVATEL_CLASS(TEdit, TCustomEdit)
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

// --- Buttons -----------------------------------------------------------------------------
// What the push button, the check box and the radio button share: pressing with the mouse
// (click on release inside), Space, the caption's accelerator and the hot state.
class TButtonControl : public TCustomControl {
  CORVATEL_CLASS(TButtonControl, TCustomControl)
 public:
  explicit TButtonControl(TComponent* owner);
  ~TButtonControl() override;
  bool Pressed() const { return pressed_; }
  bool Hot() const { return hot_; }

  // The caption's accelerator letter (see AcceleratorOf), or 0.
  char Accelerator() const;

 protected:
  // The button was pushed by mouse, Space or accelerator.
  virtual void Activate() { Click(); }
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void DoEnter() override;
  void DoExit() override;
  void WndProc(TMessage& message) override;

 private:
  void SetPressed(bool value);
  bool pressed_ = false;
  bool tracking_ = false;
  bool hot_ = false;
  bool spaceDown_ = false;
};

class TButton : public TButtonControl {
  CORVATEL_CLASS(TButton, TButtonControl)
 public:
  explicit TButton(TComponent* owner);
  ~TButton() override;

  // Set on the form when the button is pushed.
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult value) { modalResult_ = value; }
  // Enter on the form pushes the default button; Esc pushes the cancel button.
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  void Click() override;

 protected:
  void Paint() override;
  // Enter pushes a focused button, as Space does.
  void KeyDown(WORD& key, TShiftState shift) override;
  void WndProc(TMessage& message) override;

 private:
  TModalResult modalResult_ = mrNone;
  bool default_ = false;
  bool cancel_ = false;
};

class TCustomCheckBox : public TButtonControl {
  CORVATEL_CLASS(TCustomCheckBox, TButtonControl)
 public:
  explicit TCustomCheckBox(TComponent* owner);
  ~TCustomCheckBox() override;
  bool Checked() const { return state_ == cbChecked; }
  // By code: fires nothing; the user's changes fire OnClick.
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState value);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  TAlignment Alignment() const { return alignment_; }  // taRightJustify: caption right of box
  void SetAlignment(TAlignment value);

 protected:
  void Activate() override;
  void Paint() override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  CORVATEL_CLASS(TCheckBox, TCustomCheckBox)
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

// Radio buttons of one parent exclude each other. OnClick fires when the user makes the
// button checked, by mouse or keyboard, never when a checked button is clicked again, and
// not when Checked is set by code; the arrow keys move the focus and the check to the
// previous or next sibling, as a group does.
class TRadioButton : public TButtonControl {
  CORVATEL_CLASS(TRadioButton, TButtonControl)
 public:
  explicit TRadioButton(TComponent* owner);
  ~TRadioButton() override;
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

 protected:
  void Activate() override;
  void Paint() override;
  void KeyDown(WORD& key, TShiftState shift) override;

 private:
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

// Registers the standard controls, panels, pictures and scroll boxes with the description
// reader. Idempotent.
void StdCtrlsInitialization();
void StdCtrlsFinalization();

extern const TIdentTable kAlignmentNames;
extern const TIdentTable kTextLayoutNames;
extern const TIdentTable kEditBorderStyleNames;
extern const TIdentTable kCheckBoxStateNames;
