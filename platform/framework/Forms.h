#pragma once
// Forms, the application object and the screen object.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/framework/Controls.h"
#include "platform/framework/FormReader.h"
#include "platform/framework/Icon.h"

enum TFormBorderStyle { bsNone = 0, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint32_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint32_t;
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& error)>;

class TCustomForm : public TWinControl {
  CORVATEL_CLASS(TCustomForm, TWinControl)
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons value);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value);
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState value);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle value);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool value) { keyPreview_ = value; }
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  bool Active() const { return active_; }
  TModalResult ModalResult() const { return modalResult_; }
  // On a modal form, a result other than mrNone ends its loop.
  void SetModalResult(TModalResult value);
  bool Modal() const { return modal_; }
  // The window's icon, as the description gives it.
  TIcon* Icon() { return icon_.get(); }
  // Hands the icon to the window, for the screen to show.
  void UpdateWindowIcon();

  void SetClientWidth(int v) override;
  void SetClientHeight(int v) override;
  RECT ClientRect() override;
  void SetVisible(bool value) override;
  bool Showing() override;

  void Show();
  void Hide() { SetVisible(false); }
  // Asks OnCloseQuery and OnClose; a modal form ends its loop with mrCancel, the main
  // form ends the application, others hide (or go, with caFree).
  void Close();
  // Runs a nested loop with the other windows disabled until ModalResult is set.
  virtual TModalResult ShowModal();
  // Frees the form once the messages now waiting have been handled.
  void Release();
  bool CloseQuery();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Reads the embedded description of this form, then runs OnCreate. Called by the
  // constructors of the program's form classes.
  void LoadDescription(const std::string& resourceName, const TBindings& bindings) {
    ReadDescriptionResource(this, resourceName, bindings);
    DoCreate();
  }
  void LoadDescriptionText(std::string_view text, const std::string& fileName, const TBindings& bindings,
                           const TResourceLookup& lookup) {
    ReadDescription(this, text, fileName, bindings, lookup);
    DoCreate();
  }
  // Runs OnCreate; an error goes to the default error report and the form stays.
  void DoCreate();

  // Sets up the form's focus when it becomes active.
  void FocusControl(TWinControl* control);
  void ActiveChanged(TWinControl* control);
  // The key preview: the form's own key handling before the focused control's.
  bool PreviewKeyDown(WORD& key, TShiftState shift);
  bool PreviewMouseWheel(TShiftState shift, int delta, POINT pos);
  // Offers Enter or Esc to the shown, enabled controls (CM_DIALOGKEY); true when taken.
  bool DialogKey(WORD key);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& message) override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoClose(TCloseAction& action);

 private:
  void ApplyPosition();
  void ApplyFrameToClientSize();
  void CloseModal();
  void StyleChanged();
  // Shows the window maximised over the whole screen, keeping the bounds to restore.
  void Maximize(int showCommand);

  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  TFormStyle formStyle_ = fsNormal;
  bool keyPreview_ = false;
  TWinControl* activeControl_ = nullptr;
  bool active_ = false;
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool showing_ = false;
  // The client size a description asked for, kept while the frame may still change.
  int wantedClientWidth_ = -1;
  int wantedClientHeight_ = -1;
  RECT normalBounds_{};
  std::unique_ptr<TIcon> icon_ = std::make_unique<TIcon>();
};

class TForm : public TCustomForm {
  CORVATEL_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

class TApplication : public TComponent {
  CORVATEL_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  void Initialize();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value);
  // The hidden window of the application: owner of the forms' taskbar entry.
  HWND Handle();
  TCustomForm* MainForm() const { return mainForm_; }
  std::string ExeName() const;

  // Creates a form owned by the application; the first one becomes the main form. The
  // reference (a window global) holds the form already while its constructor reads the
  // description and runs OnCreate, so handlers reached from there find it.
  template <class F>
  void CreateForm(F*& reference) {
    void* memory = ::operator new(sizeof(F));
    reference = static_cast<F*>(memory);
    F* form = nullptr;
    try {
      form = new (memory) F(this);
    } catch (...) {
      reference = nullptr;
      ::operator delete(memory);
      throw;
    }
    if (!mainForm_) {
      mainForm_ = form;
      form->HandleNeeded();
    }
  }

  // Shows the main form and handles messages until the application ends.
  void Run();
  // Handles the messages waiting now.
  void ProcessMessages();
  // Handles one message, or waits for one when none is there.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The default error report: OnException when assigned, else a modal message box with
  // the title as caption; EAbort shows nothing.
  void HandleException(TObject* sender, const std::exception& error);
  void HandleCurrentException(TObject* sender);
  void ShowException(const std::exception& error);

  // The control under the mouse; tells the controls it enters and leaves.
  void UpdateMouseControl(TControl* control);
  TControl* MouseControl() const { return mouseControl_; }
  void ControlDestroyed(TControl* control);
  void FormDestroyed(TCustomForm* form);

  TExceptionEvent OnException;
  TNotifyEvent OnIdle;

 private:
  bool ProcessMessage();
  void Idle();

  std::string title_;
  TCustomForm* mainForm_ = nullptr;
  HWND handle_ = 0;
  bool terminated_ = false;
  TControl* mouseControl_ = nullptr;
};

class TScreen : public TComponent {
  CORVATEL_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  int Width() const;   // of the primary screen
  int Height() const;
  TCustomForm* ActiveForm() const { return activeForm_; }
  TWinControl* ActiveControl() const;
  TCursor Cursor() const { return cursor_; }
  // A cursor other than crDefault shows over every control.
  void SetCursor(TCursor value);
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }

  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form) { activeForm_ = form; }

 private:
  std::vector<TCustomForm*> forms_;
  TCustomForm* activeForm_ = nullptr;
  TCursor cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

// The framework's unit start-up: makes the application and screen objects; the
// finalization frees them with the forms the application owns. First in the unit list,
// so that the other units' finalizations run while the forms still live.
void FormsInitialization();
void FormsFinalization();

// The text of the default error report for a message: a full stop is added when the
// message is not empty and its last byte sorts after '.'.
std::string ErrorReportText(const std::string& message);

// Maps a control's cursor to a system cursor.
HCURSOR CursorHandle(TCursor cursor);

extern const TIdentTable kBorderStyleNames;
extern const TIdentTable kBorderIconNames;
extern const TIdentTable kPositionNames;
extern const TIdentTable kWindowStateNames;
extern const TIdentTable kFormStyleNames;
