/*
 * Gives forms, the application and the screen their behaviour on a Win32-style window and message
 * system. A form registers with Screen when built and leaves it when destroyed; Application pumps
 * the message queue for both the main loop and ShowModal, and its own window deletes released
 * forms. Until a form has a window, its properties are merely kept and its outer size is worked
 * out from the wanted client size; afterwards changes act on the window or have it made anew.
 * FormsInitialization must run before the first form, or that form is missing from the screen's
 * list.
 */
#include "platform/framework/Forms.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/framework/FormsConsts.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/winapi/ScreenDevice.h"

CORVATEL_COMPONENT_CLASS_IMPL(TCustomForm, TWinControl)
CORVATEL_COMPONENT_CLASS_IMPL(TForm, TCustomForm)
CORVATEL_COMPONENT_CLASS_IMPL(TApplication, TComponent)
CORVATEL_COMPONENT_CLASS_IMPL(TScreen, TComponent)

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

const TIdentTable kBorderStyleNames = {{"bsNone", bsNone},     {"bsSingle", bsSingle},
                                       {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog},
                                       {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
const TIdentTable kBorderIconNames = {
    {"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}, {"biHelp", biHelp}};
const TIdentTable kPositionNames = {{"poDesigned", poDesigned},         {"poDefault", poDefault},
                                    {"poDefaultPosOnly", poDefaultPosOnly}, {"poDefaultSizeOnly", poDefaultSizeOnly},
                                    {"poScreenCenter", poScreenCenter}, {"poDesktopCenter", poDesktopCenter},
                                    {"poMainFormCenter", poMainFormCenter}, {"poOwnerFormCenter", poOwnerFormCenter}};
const TIdentTable kWindowStateNames = {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}};
const TIdentTable kFormStyleNames = {
    {"fsNormal", fsNormal}, {"fsMDIChild", fsMDIChild}, {"fsMDIForm", fsMDIForm}, {"fsStayOnTop", fsStayOnTop}};

// A point is added when the last byte sorts above '.', as letters, digits and UTF-8 bytes do:
// "Fichier absent" gains one, "Absent!" does not, while "Absent ?" does, since ? lies above the
// point. The unsigned cast keeps bytes from 0x80 up from comparing as negative.
std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
    return message + ".";
  return message;
}

HCURSOR CursorHandle(TCursor cursor) {
  uintptr_t id = IDC_ARROW;
  switch (cursor) {
    case crNone: return 0;
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass: id = IDC_WAIT; break;
    case crNo: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: break;
  }
  return LoadCursorA(0, id);
}

// --- TCustomForm --------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  StoreVisible(false);
  SetParentColor(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks);
  StoreBounds(0, 0, 320, 240);
  icon_->OnChange = [this](TObject*) { UpdateWindowIcon(); };
  if (Screen) Screen->AddForm(this);
}

// Merges the icon's colour image and its 1-bit mask into one array of 32-bit pixels. A set mask
// bit makes a pixel 0, fully clear; the others get a full alpha byte.
void TCustomForm::UpdateWindowIcon() {
  if (!HandleAllocated()) return;
  TBitmap* image = icon_->Empty() ? nullptr : icon_->Image();
  TBitmap* mask = icon_->Empty() ? nullptr : icon_->Mask();
  if (!image || image->Empty()) {
    SetWindowIconPixels(Handle(), nullptr, 0, 0);
    return;
  }
  const int w = image->Width(), h = image->Height();
  const bool masked = mask && mask->Width() == w && mask->Height() == h;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint32_t*>(image->ScanLine(y));
    const auto* bits = masked ? static_cast<const uint8_t*>(mask->ScanLine(y)) : nullptr;
    for (int x = 0; x < w; ++x) {
      // Eight pixels to a byte, leftmost in the top bit: x = 10 reads byte 1 with 0x80 >> 2 =
      // 0x20.
      const bool clear = bits && (bits[x >> 3] & (0x80 >> (x & 7)));
      pixels[size_t(y) * size_t(w) + size_t(x)] = clear ? 0 : (row[x] | 0xFF000000u);
    }
  }
  SetWindowIconPixels(Handle(), pixels.data(), w, h);
}

// OnDestroy runs first, while the form, its controls and its window are still whole, and its
// exceptions are caught because one leaving a destructor would end the program. Leaving Screen's
// list also leaves a CM_RELEASE still in the queue without effect: ApplicationWndProc no longer
// finds the form.
TCustomForm::~TCustomForm() {
  if (OnDestroy && !Destroying()) {
    try {
      OnDestroy(this);
    } catch (...) {
      if (Application) Application->HandleCurrentException(this);
    }
  }
  BeginDestroy();
  if (Screen) Screen->RemoveForm(this);
  if (Application) Application->FormDestroyed(this);
  if (HandleAllocated()) DestroyHandle();
}

// Replaces the base style with one built from border, icons and form style. ClientRect and
// ApplyFrameToClientSize call it before any window exists just to measure the frame, so it must
// not need a handle.
void TCustomForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.parent = 0;
  params.style = WS_CLIPCHILDREN;
  params.exStyle = 0;
  if (!Enabled()) params.style |= WS_DISABLED;
  switch (borderStyle_) {
    case bsNone: params.style |= WS_POPUP; break;
    case bsSingle: params.style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: params.style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      params.style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      params.exStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      params.style |= WS_CAPTION | WS_BORDER;
      params.exStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      params.style |= WS_CAPTION | WS_THICKFRAME;
      params.exStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (borderStyle_ != bsNone) {
    if (borderIcons_ & biSystemMenu) params.style |= WS_SYSMENU;
    if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
      if (borderIcons_ & biMinimize) params.style |= WS_MINIMIZEBOX;
      if (borderIcons_ & biMaximize) params.style |= WS_MAXIMIZEBOX;
    }
    if ((borderIcons_ & biHelp) && borderStyle_ == bsDialog) params.exStyle |= WS_EX_CONTEXTHELP;
  }
  if (formStyle_ == fsStayOnTop) params.exStyle |= WS_EX_TOPMOST;
}

void TCustomForm::CreateWnd() {
  // From now on the window's own frame decides the client size.
  wantedClientWidth_ = wantedClientHeight_ = -1;
  UpdateWindowIcon();
}

// Without a window, the client size is the outer size less the frame. Adjusting an empty rectangle
// yields the frame alone: a result of {-3, -22, 3, 3} is 6 wide and 25 high, so a 320 x 240 form
// has 314 x 215 inside.
RECT TCustomForm::ClientRect() {
  if (HandleAllocated()) return TWinControl::ClientRect();
  TCreateParams params;
  CreateParams(params);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, params.style, FALSE, params.exStyle);
  int w = Width() - (frame.right - frame.left), h = Height() - (frame.bottom - frame.top);
  return RECT{0, 0, std::max(0, w), std::max(0, h)};
}

// Recomputes the outer size from the wanted client size, where a negative value means none was
// asked for. As the wish itself is kept, ClientWidth and BorderStyle may come in either order: 632
// with a frame 6 wide gives 638, and after a change to no frame 632 again.
void TCustomForm::ApplyFrameToClientSize() {
  if (HandleAllocated()) return;
  int cw = wantedClientWidth_, ch = wantedClientHeight_;
  if (cw < 0 && ch < 0) return;
  TCreateParams params;
  CreateParams(params);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, params.style, FALSE, params.exStyle);
  int w = cw >= 0 ? cw + (frame.right - frame.left) : Width();
  int h = ch >= 0 ? ch + (frame.bottom - frame.top) : Height();
  SetBounds(Left(), Top(), w, h);
}

void TCustomForm::SetClientWidth(int v) {
  if (HandleAllocated()) {
    TWinControl::SetClientWidth(v);
    return;
  }
  wantedClientWidth_ = v;
  ApplyFrameToClientSize();
}

void TCustomForm::SetClientHeight(int v) {
  if (HandleAllocated()) {
    TWinControl::SetClientHeight(v);
    return;
  }
  wantedClientHeight_ = v;
  ApplyFrameToClientSize();
}

void TCustomForm::StyleChanged() {
  if (HandleAllocated()) {
    if (!Loading()) RecreateWnd();
  } else {
    ApplyFrameToClientSize();
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  StyleChanged();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
  if (borderIcons_ == value) return;
  borderIcons_ = value;
  StyleChanged();
}

void TCustomForm::SetPosition(TPosition value) {
  if (position_ == value) return;
  position_ = value;
  // The window takes a new position rule only when it is made again.
  if (HandleAllocated() && !Loading()) RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (formStyle_ == value) return;
  bool topmost = value == fsStayOnTop;
  formStyle_ = value;
  if (HandleAllocated())
    SetWindowPos(Handle(), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState value) {
  if (windowState_ == value) return;
  TWindowState old = windowState_;
  windowState_ = value;
  if (!HandleAllocated() || !IsWindowVisible(Handle())) return;
  switch (value) {
    case wsMaximized: Maximize(SW_MAXIMIZE); break;
    case wsMinimized: ShowWindow(Handle(), SW_MINIMIZE); break;
    case wsNormal:
      ShowWindow(Handle(), SW_RESTORE);
      if (old == wsMaximized)
        SetBounds(normalBounds_.left, normalBounds_.top, normalBounds_.right - normalBounds_.left,
                  normalBounds_.bottom - normalBounds_.top);
      break;
  }
}

// Remembers the bounds for the way back to wsNormal, then covers the screen. The screen rectangle
// starts at 0, 0, so its right and bottom serve as width and height.
void TCustomForm::Maximize(int showCommand) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT bounds = BoundsRect();
  // Shown again while maximised, the form covers the screen already: its normal bounds stay.
  if (!EqualRect(&bounds, &screen)) normalBounds_ = bounds;
  ShowWindow(Handle(), showCommand);
  SetBounds(screen.left, screen.top, screen.right, screen.bottom);
}

// While loading, while the form is inactive or when clearing, the control is only remembered; the
// WM_ACTIVATE branch of WndProc gives it the focus later. FreeNotification lets Notification clear
// the pointer when the control dies.
void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == activeControl_) return;
  if (Loading() || !active_ || !control) {
    activeControl_ = control;
    if (control) control->FreeNotification(this);
    return;
  }
  FocusControl(control);
}

// The check comes before any change, so a refused control leaves activeControl_ as it was.
void TCustomForm::FocusControl(TWinControl* control) {
  if (!control->CanFocus()) throw EInvalidOperation(SCannotFocus);
  activeControl_ = control;
  control->FreeNotification(this);
  if (active_ && HandleAllocated()) ::SetFocus(control->Handle());
}

void TCustomForm::ActiveChanged(TWinControl* control) {
  activeControl_ = control;
  if (control) control->FreeNotification(this);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == activeControl_) activeControl_ = nullptr;
}

void TCustomForm::Loaded() { TWinControl::Loaded(); }

bool TCustomForm::Showing() { return Visible() && HandleAllocated() && IsWindowVisible(Handle()); }

// Centres by half the difference in size: on a 1024 wide screen a form of 320 gets x = 352. Around
// a form at 100 that is 600 wide, it gets 100 + 280 / 2 = 240. The designed and default positions
// leave the bounds alone.
void TCustomForm::ApplyPosition() {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int x = Left(), y = Top();
  TCustomForm* around = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      x = (sw - Width()) / 2;
      y = (sh - Height()) / 2;
      break;
    case poOwnerFormCenter:
    case poMainFormCenter:
      // An owner that is not a form, the application among them, means the main form.
      if (position_ == poOwnerFormCenter) around = dynamic_cast<TCustomForm*>(Owner());
      if (!around && Application) around = Application->MainForm();
      if (!around || around == this) {
        x = (sw - Width()) / 2;
        y = (sh - Height()) / 2;
        break;
      }
      x = around->Left() + (around->Width() - Width()) / 2;
      y = around->Top() + (around->Height() - Height()) / 2;
      // Kept on the screen where it fits.
      if (x + Width() > sw) x = sw - Width();
      if (y + Height() > sh) y = sh - Height();
      // The lower limits come last. A form 1200 wide on a 1024 screen gets x = -176 from the test
      // above and 0 here, so its top left corner stays in view.
      if (x < 0) x = 0;
      if (y < 0) y = 0;
      break;
    default:
      return;
  }
  SetBounds(x, y, Width(), Height());
}

void TCustomForm::SetVisible(bool value) {
  if (value == Visible() && (!value || (HandleAllocated() && IsWindowVisible(Handle())))) return;
  if (Loading()) {
    StoreVisible(value);
    return;
  }
  if (value) {
    HandleNeeded();
    // Stored before OnShow runs, so that a Hide inside the handler clears it again and the test
    // after DoShow can stop the showing. ApplyPosition follows the handler, so a size set there
    // counts for the centring.
    StoreVisible(true);
    DoShow();
    if (!Visible()) return;  // OnShow hid the form again
    ApplyPosition();
    if (windowState_ == wsMaximized)
      Maximize(SW_SHOWMAXIMIZED);
    else
      ShowWindow(Handle(), SW_SHOW);
    SetActiveWindow(Handle());
    if (!active_) {
      // Some screens activate without telling; the form learns it here then.
      if (GetActiveWindow() == Handle()) Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    }
  } else {
    StoreVisible(false);
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    DoHide();
  }
}

void TCustomForm::Show() {
  SetVisible(true);
  if (HandleAllocated()) BringWindowToTop(Handle());
}

void TCustomForm::DoShow() {
  try {
    if (OnShow) OnShow(this);
  } catch (...) {
    if (Application) Application->HandleCurrentException(this);
  }
}

void TCustomForm::DoHide() {
  try {
    if (OnHide) OnHide(this);
  } catch (...) {
    if (Application) Application->HandleCurrentException(this);
  }
}

void TCustomForm::DoCreate() {
  try {
    if (OnCreate) OnCreate(this);
  } catch (...) {
    if (Application) Application->HandleCurrentException(this);
  }
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::SetModalResult(TModalResult value) {
  modalResult_ = value;
  // The loop may be waiting for a message: give it one to look at the result.
  if (modal_ && value != mrNone && HandleAllocated()) PostMessageA(Handle(), WM_NULL, 0, 0);
}

// For a modal form only the result is set; the ShowModal loop then asks CloseQuery and OnClose
// through CloseModal. Otherwise the action starts as caHide and OnClose may change it. Closing the
// main form ends the application on any action but caNone.
void TCustomForm::Close() {
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    // Release, not delete: this form's own method, and perhaps one of its handlers, is still
    // running.
    Release();
  }
}

// A refusal, from CloseQuery or by caNone, puts modalResult_ back to mrNone, which keeps the
// ShowModal loop going.
void TCustomForm::CloseModal() {
  TCloseAction action = caHide;
  try {
    if (!CloseQuery())
      action = caNone;
    else
      DoClose(action);
  } catch (...) {
    // A failing close handler is reported; the form still closes.
    if (Application) Application->HandleCurrentException(this);
    action = caHide;
  }
  if (action == caNone) modalResult_ = mrNone;
}

// Runs a message loop of its own until modalResult_ is set and CloseModal accepts it. The form
// must be hidden, enabled and not modal already. Other visible forms are disabled meanwhile, which
// is what makes it modal.
TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || modal_) throw EInvalidOperation(SCannotShowModal);
  if (GetCapture()) ReleaseCapture();
  modal_ = true;
  HWND activeBefore = GetActiveWindow();
  // Lists just the windows disabled by this call. With nested modal forms, those the outer one
  // disabled are skipped and stay disabled when the inner one ends.
  std::vector<HWND> disabled;
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f == this || !f->HandleAllocated()) continue;
      HWND h = f->Handle();
      if (IsWindowVisible(h) && IsWindowEnabled(h)) {
        EnableWindow(h, FALSE);
        disabled.push_back(h);
      }
    }
  // The other windows are enabled before this one is hidden; with none enabled, the system could
  // hand activation to another program. IsWindow guards against windows destroyed while the loop
  // ran.
  auto restore = [&] {
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, TRUE);
    if (HandleAllocated()) Hide();
    if (activeBefore && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
    modal_ = false;
  };
  modalResult_ = mrNone;
  try {
    Show();
    while (true) {
      // A result set by OnShow is already there, and waiting for a message first could block.
      if (modalResult_ == mrNone) Application->HandleMessage();
      if (Application->Terminated()) modalResult_ = mrCancel;
      if (modalResult_ != mrNone) {
        CloseModal();
        // An ending application takes its modal forms along, whatever they answer:
        // a refusal here would spin the loop for ever on a queue that stays empty.
        if (Application->Terminated()) modalResult_ = mrCancel;
        if (modalResult_ != mrNone) break;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  // Copied first, as restore hides the form and OnHide may change modalResult_.
  TModalResult result = modalResult_;
  restore();
  return result;
}

// Posts the form's address instead of deleting it, so the caller can go on using the form until
// the message is dispatched.
void TCustomForm::Release() {
  if (Application) PostMessageA(Application->Handle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

// The form sees the key before the control when keyPreview_ is set; a handler that sets key to 0
// has consumed it.
bool TCustomForm::PreviewKeyDown(WORD& key, TShiftState shift) {
  if (!keyPreview_) return false;
  KeyDown(key, shift);
  return key == 0;
}

void TCustomForm::KeyDown(WORD& key, TShiftState shift) { TWinControl::KeyDown(key, shift); }

namespace {

// Asks the children depth first, in control order, and stops at the first that answers with a
// non-zero result. A hidden or disabled control is skipped with everything inside it.
bool OfferDialogKey(TWinControl* parent, WORD key) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible() || !c->Enabled()) continue;
    if (c->Perform(CM_DIALOGKEY, key, 0) != 0) return true;
    if (auto* win = dynamic_cast<TWinControl*>(c); win && OfferDialogKey(win, key)) return true;
  }
  return false;
}

}  // namespace

bool TCustomForm::DialogKey(WORD key) { return OfferDialogKey(this, key); }

bool TCustomForm::PreviewMouseWheel(TShiftState shift, int delta, POINT pos) {
  return DoMouseWheel(shift, delta, pos);
}

bool TCustomForm::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
  return TWinControl::DoMouseWheel(shift, wheelDelta, mousePos);
}

void TCustomForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ACTIVATE:
      if (LOWORD(m.WParam) != WA_INACTIVE) {
        // active_ and Screen are set before Activate, so the handler sees the form as active, and
        // a repeated WM_ACTIVATE does not fire OnActivate again.
        bool was = active_;
        active_ = true;
        if (Screen) Screen->SetActiveForm(this);
        if (!was) {
          try {
            Activate();
          } catch (...) {
            if (Application) Application->HandleCurrentException(this);
          }
        }
        // Without an active control, the first of the tab order takes the focus.
        if (!activeControl_ || !activeControl_->CanFocus())
          if (TWinControl* first = FindNextControl(nullptr, true, true)) activeControl_ = first;
        if (activeControl_ && activeControl_->CanFocus() && activeControl_->HandleAllocated()) {
          if (GetFocus() != activeControl_->Handle()) ::SetFocus(activeControl_->Handle());
        } else if (HandleAllocated() && !IsChild(Handle(), GetFocus()) && GetFocus() != Handle()) {
          ::SetFocus(Handle());
        }
      } else if (active_) {
        active_ = false;
        // Another form may have registered as active first; its entry must not be wiped.
        if (Screen && Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
        Deactivate();
      }
      m.Result = 0;
      return;
    // Handled in full here: the default treatment of WM_CLOSE destroys the window, whereas Close
    // may refuse or merely hide.
    case WM_CLOSE:
      Close();
      return;
    case WM_QUERYNEWPALETTE: {
      // Realises the palettes the controls ask for; on 32-bit surfaces there is nothing to map.
      bool any = false;
      for (int i = 0; i < ControlCount(); ++i)
        if (HPALETTE pal = Controls(i)->GetPalette()) {
          HDC dc = GetDC(Handle());
          HPALETTE old = SelectPalette(dc, pal, FALSE);
          RealizePalette(dc);
          SelectPalette(dc, old, FALSE);
          ReleaseDC(Handle(), dc);
          any = true;
        }
      m.Result = any ? 1 : 0;
      return;
    }
    default:
      break;
  }
  TWinControl::WndProc(m);
}

// --- TApplication ---------------------------------------------------------------------------

namespace {

// Deletes released forms. The pointer is compared with Screen's list before use, so a second
// Release of one form, or one destroyed in the meantime, is dropped.
LRESULT ApplicationWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CM_RELEASE) {
    auto* form = reinterpret_cast<TCustomForm*>(lParam);
    bool alive = false;
    if (Screen)
      for (int i = 0; i < Screen->FormCount(); ++i) alive = alive || Screen->Forms(i) == form;
    if (alive) delete form;
    return 0;
  }
  // Default handling would destroy the window that Release posts to.
  if (msg == WM_CLOSE) return 0;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  std::string exe = ExeName();
  std::string name = ExtractFileName(exe);
  title_ = ChangeFileExt(name, "");
}

TApplication::~TApplication() {
  BeginDestroy();
  mainForm_ = nullptr;
  if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
  handle_ = 0;
}

void TApplication::Initialize() { Handle(); }

// Makes the window on first use, and again if it was destroyed. The class is registered once, as a
// second registration of the same name would fail.
HWND TApplication::Handle() {
  if (handle_ && IsWindow(handle_)) return handle_;
  WNDCLASSA existing;
  if (!GetClassInfoA(0, "TApplication", &existing)) {
    WNDCLASSA wc;
    wc.lpfnWndProc = &ApplicationWndProc;
    wc.lpszClassName = "TApplication";
    RegisterClassA(&wc);
  }
  handle_ = CreateWindowExA(WS_EX_TOOLWINDOW, "TApplication", title_.c_str(), WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
  return handle_;
}

void TApplication::SetTitle(const std::string& value) {
  title_ = value;
  if (handle_ && IsWindow(handle_)) SetWindowTextA(handle_, value.c_str());
}

std::string TApplication::ExeName() const {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  while (!terminated_) HandleMessage();
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  if (!ProcessMessage()) Idle();
}

void TApplication::Idle() {
  POINT p;
  if (GetCursorPos(&p)) UpdateMouseControl(FindControlAtScreenPos(p));
  if (OnIdle) {
    try {
      OnIdle(this);
    } catch (...) {
      HandleCurrentException(this);
    }
  }
  if (!terminated_ && !HasPendingMessages()) WaitMessage();
}

// Just posts WM_QUIT: terminated_ becomes true when ProcessMessage takes it from the queue, so Run
// goes on until then.
void TApplication::Terminate() {
  PostQuitMessage(0);
}

// EAbort is the silent exception and goes unreported. Others go to OnException or, without one, to
// ShowException; nothing thrown while reporting gets out.
void TApplication::HandleException(TObject* sender, const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error)) return;
  try {
    if (OnException)
      OnException(sender, error);
    else
      ShowException(error);
  } catch (...) {
    // The report itself failed: nothing more can be said.
  }
}

// Must be called inside a catch block: the bare throw raises the current exception again to learn
// its type, and without one it ends the program. Whatever is not a std::exception is reported as
// SOperationAborted.
void TApplication::HandleCurrentException(TObject* sender) {
  try {
    throw;
  } catch (const std::exception& e) {
    HandleException(sender, e);
  } catch (...) {
    HandleException(sender, Exception(SOperationAborted));
  }
}

void TApplication::ShowException(const std::exception& error) { ShowErrorReport(error.what()); }

void TApplication::UpdateMouseControl(TControl* control) {
  if (control == mouseControl_) return;
  TControl* old = mouseControl_;
  mouseControl_ = control;
  try {
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    // The leave handler may have destroyed the new control or moved on; mouseControl_ then differs
    // and no enter message is sent.
    if (control && mouseControl_ == control) control->Perform(CM_MOUSEENTER, 0, 0);
  } catch (...) {
    HandleCurrentException(control ? static_cast<TObject*>(control) : old);
  }
}

// Without this, the next UpdateMouseControl would send CM_MOUSELEAVE to a dead control.
void TApplication::ControlDestroyed(TControl* control) {
  if (mouseControl_ == control) mouseControl_ = nullptr;
}

void TApplication::FormDestroyed(TCustomForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

// --- TScreen ------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}
TScreen::~TScreen() { BeginDestroy(); }

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TWinControl* TScreen::ActiveControl() const { return activeForm_ ? activeForm_->ActiveControl() : nullptr; }

void TScreen::SetCursor(TCursor value) {
  cursor_ = value;
  ::SetCursor(CursorHandle(value == crDefault ? crArrow : value));
}

void TScreen::AddForm(TCustomForm* form) { forms_.push_back(form); }

// The active form is dropped too, so ActiveControl never follows a pointer to a removed form.
void TScreen::RemoveForm(TCustomForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (activeForm_ == form) activeForm_ = nullptr;
}

void FormsInitialization() {
  if (!Screen) Screen = new TScreen(nullptr);
  if (!Application) Application = new TApplication(nullptr);
}

void FormsFinalization() {
  // Application goes first, so that any form destroyed with it can still leave Screen's list.
  delete Application;
  Application = nullptr;
  delete Screen;
  Screen = nullptr;
}
