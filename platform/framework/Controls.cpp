/*
 * Implements the controls: their bounds, alignment, inherited colour and font, painting, mouse,
 * keyboard and focus. Window messages enter at StandardWndProc, which finds the control by its
 * window handle and calls its WindowProc, and from there WndProc turns them into virtual methods
 * and events. Controls without a window live on their parent's surface, so the parent paints them,
 * passes them mouse messages and holds the mouse capture for them. Windows are created on demand,
 * and the stored bounds serve until then and are brought in line with the real window afterwards.
 */
#include "platform/framework/Controls.h"

#include <algorithm>
#include <unordered_map>

#include "platform/framework/Forms.h"
#include "platform/framework/FormsConsts.h"
#include "platform/framework/Menus.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_COMPONENT_CLASS_IMPL(TControl, TComponent)
CORVATEL_COMPONENT_CLASS_IMPL(TWinControl, TControl)
CORVATEL_COMPONENT_CLASS_IMPL(TGraphicControl, TControl)
CORVATEL_COMPONENT_CLASS_IMPL(TCustomControl, TWinControl)

const TIdentTable kAlignNames = {{"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom}, {"alLeft", alLeft},
                                 {"alRight", alRight}, {"alClient", alClient}, {"alCustom", alCustom}};
const TIdentTable kCursorNames = {
    {"crDefault", crDefault},     {"crNone", crNone},         {"crArrow", crArrow},       {"crCross", crCross},
    {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW}, {"crSizeNS", crSizeNS},     {"crSizeNWSE", crSizeNWSE},
    {"crSizeWE", crSizeWE},       {"crUpArrow", crUpArrow},   {"crHourGlass", crHourGlass}, {"crNo", crNo},
    {"crAppStart", crAppStart},   {"crHelp", crHelp},         {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll}};

namespace {

// Maps window handles to controls without owning them. CreateHandle or the first message adds an
// entry, and DestroyHandle removes it. As a local static, the map is built on first use.
std::unordered_map<HWND, TWinControl*>& WindowMap() {
  static std::unordered_map<HWND, TWinControl*> map;
  return map;
}
// The control whose CreateWindowExA call is running. Messages sent during that call arrive before
// the handle is known and are matched to this control.
TWinControl* creatingControl = nullptr;

// The macros extract signed values, so positions left of or above the origin stay negative, as
// happens while the mouse is captured.
POINT PointFromLParam(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }
LPARAM LParamFromPoint(POINT p) { return MAKELPARAM(p.x, p.y); }

}  // namespace

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  if (GetKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (GetKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  return s;
}

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  // The mouse message flags carry no Alt bit, so Alt is read from the keyboard state.
  if (GetKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  return s;
}

// Climbs to the topmost parent; the result is null when that is not a form. A form without a
// parent yields itself, which is why callers test `form != this` before handing work to the form.
TCustomForm* GetParentForm(TControl* control) {
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm*>(control);
}

TControl* FindControlAtScreenPos(POINT screenPoint) {
  TWinControl* win = TWinControl::FindControl(WindowFromPoint(screenPoint));
  if (!win) return nullptr;
  POINT p = win->ScreenToClient(screenPoint);
  // WindowFromPoint sees just windows, so a windowless child under the point has to be looked up
  // in the client coordinates of its parent.
  if (TControl* c = win->ControlAtPos(p)) return c;
  return win;
}

// --- TControl -----------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
  // Messages go through this replaceable function, both from the window procedure and from
  // Perform. By default it calls the virtual WndProc, so the most derived class handles them.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  font_->OnChange = [this](TObject*) { FontObjectChanged(); };
}

TControl::~TControl() {
  // Frees the owned components while the members of this class still exist, as their notifications
  // can reach popupMenu_.
  BeginDestroy();
  if (Application) Application->ControlDestroyed(this);
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParentComponent(TComponent* parent) {
  if (auto* win = dynamic_cast<TWinControl*>(parent)) {
    SetParent(win);
    return;
  }
  // Reached for a null parent too, in which case the message gets an empty parent name.
  throw EComponentError(Format(SParentRequired, Name(), parent ? parent->Name() : std::string()));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation(SControlParentSetToSelf);
  if (parent_) parent_->RemoveControl(this);
  // InsertControl sets parent_ and passes on colour and font, so nothing is assigned here.
  if (parent) parent->InsertControl(this);
}

void TControl::StoreBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // This test also ends the round trip in which the parent's alignment calls SetBounds again with
  // the values already stored.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  // Invalidates the old place, and the second call after StoreBounds the new one; without the
  // first, the control would leave its image behind.
  Invalidate();
  StoreBounds(left, top, width, height);
  Invalidate();
  BoundsChanged();
  RequestAlign();
  if (resized) Resize();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

RECT TControl::ClientRect() { return RECT{0, 0, width_, height_}; }

// The difference between outer and client width is the border. With a width of 100 and a client
// width of 96, asking for 200 sets the width to 204.
void TControl::SetClientWidth(int v) { SetWidth(v + (width_ - ClientWidth())); }
void TControl::SetClientHeight(int v) { SetHeight(v + (height_ - ClientHeight())); }

// Adds up positions towards the root until a parent with a window can ask the system. At 10,20 in
// a parent whose client origin is 300,200 the result is 310,220.
POINT TControl::ClientOrigin() {
  if (!parent_) return POINT{left_, top_};
  POINT o = parent_->ClientOrigin();
  return POINT{o.x + left_, o.y + top_};
}

void TControl::SetAlign(TAlign value) {
  if (align_ == value) return;
  align_ = value;
  RequestAlign();
}

void TControl::RequestAlign() {
  if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  VisibleChanged();
  RequestAlign();
}

void TControl::VisibleChanged() {
  // A windowless control is seen through its parent's surface.
  if (parent_) parent_->Invalidate();
  // A control that has just been hidden must not remain the one recorded as under the mouse.
  if (!visible_ && Application && Application->MouseControl() == this) Application->UpdateMouseControl(nullptr);
}

bool TControl::Showing() { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  EnabledChanged();
}

void TControl::SetColorInternal(TColor value) {
  if (color_ == value) return;
  color_ = value;
  ColorChanged();
}

void TControl::SetColor(TColor value) {
  // A colour set explicitly ends the following of the parent; ParentColorChanged goes through
  // SetColorInternal so that the link survives.
  parentColor_ = false;
  SetColorInternal(value);
}

void TControl::SetParentColor(bool value) {
  parentColor_ = value;
  if (value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (parentColor_ && parent_) SetColorInternal(parent_->Color());
}

void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parentFont_ || !parent_) return;
  // Assign raises the font's change event, and this flag tells FontObjectChanged that the change
  // comes from the parent. Without it, the first inherited font would switch parentFont_ off.
  fontFromParent_ = true;
  font_->Assign(parent_->Font());
  fontFromParent_ = false;
}

void TControl::FontObjectChanged() {
  // A font set on the control itself stops it following its parent's.
  if (!fontFromParent_) parentFont_ = false;
  FontChanged();
}

void TControl::SetCursor(TCursor value) { cursor_ = value; }

void TControl::SetPopupMenu(TPopupMenu* menu) {
  popupMenu_ = menu;
  // The menu may belong to another owner, so this asks for word of its end; Notification then
  // clears the pointer.
  if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

void TControl::SetCaption(const std::string& value) {
  if (caption_ == value) return;
  caption_ = value;
  TextChanged();
}

void TControl::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  if (value) AdjustSize();
}

// The default keeps the size it is given. Derived classes can alter the two values or return false
// to leave the bounds alone.
bool TControl::CanAutoSize(int&, int&) { return true; }

void TControl::AdjustSize() {
  int w = width_, h = height_;
  if (CanAutoSize(w, h)) SetBounds(left_, top_, w, h);
}

void TControl::Invalidate() {
  // A windowless control invalidates its rectangle in the parent's window. A hidden one returns
  // here, which is why VisibleChanged invalidates the parent directly.
  if (!parent_ || !parent_->HandleAllocated() || !visible_) return;
  RECT r = BoundsRect();
  InvalidateRect(parent_->Handle(), &r, (controlStyle_ & csOpaque) ? FALSE : TRUE);
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

bool TControl::MouseCapture() {
  // A control with a window holds the capture itself. A windowless one has it when its parent's
  // window holds the system capture and names it in captureControl_.
  if (auto* win = dynamic_cast<TWinControl*>(this)) return win->HandleAllocated() && GetCapture() == win->Handle();
  if (!parent_) return false;
  return parent_->captureControl_ == this && GetCapture() == parent_->Handle();
}

void TControl::SetMouseCapture(bool value) {
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    if (value)
      SetCapture(win->Handle());
    else if (win->HandleAllocated() && GetCapture() == win->Handle())
      ReleaseCapture();
    return;
  }
  if (!parent_) return;
  if (value) {
    parent_->captureControl_ = this;
    // Handle creates the parent's window if there is none yet, so the capture always has a window
    // to go to.
    SetCapture(parent_->Handle());
  } else if (parent_->captureControl_ == this) {
    parent_->captureControl_ = nullptr;
    if (GetCapture() == parent_->Handle()) ReleaseCapture();
  }
}

// The end of the list is the front: PaintControls draws it last and ControlAtPos tests it first. A
// control with a window must also be raised in the system's window order.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  if (auto* win = dynamic_cast<TWinControl*>(this); win && win->HandleAllocated())
    SetWindowPos(win->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The call is synchronous, so pointers to the caller's locals may be passed in the parameters,
  // as the key previews do.
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseEnter() {}
void TControl::MouseLeave() {}

void TControl::DoContextPopup(POINT mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  return handled;
}

// The event comes first and can settle the matter through `handled`. Otherwise the nearest menu
// with AutoPopup is used, starting at this control and climbing through its parents, and this
// control is recorded as the one it was opened for.
void TControl::ShowContextMenu(POINT clientPos) {
  bool handled = false;
  DoContextPopup(clientPos, handled);
  if (handled) return;
  for (TControl* c = this; c; c = c->Parent()) {
    TPopupMenu* menu = c->PopupMenu();
    if (menu && menu->AutoPopup()) {
      POINT screen = ClientToScreen(clientPos);
      menu->SetPopupComponent(this);
      menu->Popup(screen.x, screen.y);
      return;
    }
  }
}

void TControl::HandleMouseButton(TMessage& m, TMouseButton button, bool down, bool dbl) {
  POINT p = PointFromLParam(m.LParam);
  TShiftState shift = KeysToShiftState(m.WParam);
  if (down) {
    // With the capture, the release arrives here even if the mouse has left the control.
    if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
    if (button == mbLeft) {
      SetControlStateFlag(csLButtonDown, true);
      // The second press of a double click does not set csClicked, so its release raises no
      // further Click.
      if (dbl) {
        if (controlStyle_ & csDoubleClicks) DblClick();
      } else if (controlStyle_ & csClickEvents) {
        SetControlStateFlag(csClicked, true);
      }
    }
    MouseDown(button, dbl ? (shift | ssDouble) : shift, p.x, p.y);
    return;
  }
  // The capture is given up before any handler runs, so a handler that opens another window does
  // not start with the mouse held here.
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  if (button == mbLeft) {
    SetControlStateFlag(csLButtonDown, false);
    if (controlState_ & csClicked) {
      // The flag is cleared before Click, so messages handled inside the click cannot raise it
      // again.
      SetControlStateFlag(csClicked, false);
      RECT r = ClientRect();
      // A press counts as a click just when it is released inside. PtInRect leaves out the right
      // and bottom edges, so in a control 80 wide x = 79 clicks and x = 80 does not.
      if (PtInRect(&r, p)) Click();
    }
  }
  MouseUp(button, shift, p.x, p.y);
  if (button == mbRight) ShowContextMenu(p);
}

void TControl::WndProc(TMessage& m) {
  // A disabled control drops mouse messages, except the wheel.
  if (!enabled_ && m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) return;
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      if (Application) Application->UpdateMouseControl(this);
      MouseMove(KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      return;
    case WM_LBUTTONDOWN: HandleMouseButton(m, mbLeft, true, false); return;
    case WM_LBUTTONDBLCLK: HandleMouseButton(m, mbLeft, true, true); return;
    case WM_LBUTTONUP: HandleMouseButton(m, mbLeft, false, false); return;
    case WM_RBUTTONDOWN: HandleMouseButton(m, mbRight, true, false); return;
    case WM_RBUTTONDBLCLK: HandleMouseButton(m, mbRight, true, true); return;
    case WM_RBUTTONUP: HandleMouseButton(m, mbRight, false, false); return;
    case WM_MBUTTONDOWN: HandleMouseButton(m, mbMiddle, true, false); return;
    case WM_MBUTTONDBLCLK: HandleMouseButton(m, mbMiddle, true, true); return;
    case WM_MBUTTONUP: HandleMouseButton(m, mbMiddle, false, false); return;
    case WM_CONTEXTMENU: return;  // right releases open the menus themselves
    case CM_MOUSEENTER: MouseEnter(); return;
    case CM_MOUSELEAVE: MouseLeave(); return;
    default: DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::Loaded() {
  TComponent::Loaded();
  // Takes the parent's colour and font once more now that the description is read, then asks for
  // the alignment that Realign refuses while a parent is loading.
  if (parentColor_) ParentColorChanged();
  if (parentFont_) ParentFontChanged();
  RequestAlign();
}

// --- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  BeginDestroy();
  // Children that belong to other owners leave this parent before the window goes.
  while (!controls_.empty()) RemoveControl(controls_.back());
  // This must happen here and not be left to ~TControl: there the object is no longer a
  // TWinControl, the cast in RemoveControl would fail, and the parent's tab list would keep a
  // dangling pointer. RemoveControl also destroys the window, so the next line matters for
  // controls without a parent.
  if (parent_) parent_->RemoveControl(this);
  if (handle_) DestroyHandle();
}

TWinControl* TWinControl::FindControl(HWND hwnd) {
  auto& map = WindowMap();
  auto it = map.find(hwnd);
  return it == map.end() ? nullptr : it->second;
}

LRESULT TWinControl::StandardWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = FindControl(hwnd);
  // The first message of a window under construction has no map entry yet. Binding the handle here
  // lets the control handle messages that arrive before CreateWindowExA returns.
  if (!control && creatingControl) {
    control = creatingControl;
    control->handle_ = hwnd;
    WindowMap()[hwnd] = control;
  }
  if (!control) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // While a form goes, its handlers (methods of a class already destroyed) stay silent.
  TCustomForm* form = GetParentForm(control);
  if (control->Destroying() || (form && form->Destroying())) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  // An exception must not unwind through the system code that called this procedure.
  try {
    control->WindowProc(m);
  } catch (...) {
    // Errors of handlers stop here, where the message was dispatched.
    if (Application) Application->HandleCurrentException(control);
  }
  return m.Result;
}

// Describes the window from the stored state, so properties set before the window exists take
// effect when it is created.
void TWinControl::CreateParams(TCreateParams& params) {
  params.caption = Caption();
  params.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (Visible()) params.style |= WS_VISIBLE;
  if (!Enabled()) params.style |= WS_DISABLED;
  if (tabStop_) params.style |= WS_TABSTOP;
  params.x = Left();
  params.y = Top();
  params.width = Width();
  params.height = Height();
  // Asking for the parent's handle creates the parent's window when needed.
  if (parent_) params.parent = parent_->Handle();
}

HWND TWinControl::Handle() {
  if (!handle_) CreateHandle();
  return handle_;
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  // A parent's window brings those of its children along.
  if (parent_ && !parent_->HandleAllocated()) {
    parent_->CreateHandle();
    // Creating the parent's window also creates those of its children, normally this one too, and
    // a second window must not be made.
    if (handle_) return;
  }
  TCreateParams params;
  CreateParams(params);
  std::string className = ClassName();
  WNDCLASSA existing;
  // Each class name is registered once, on its first window. All of them share StandardWndProc,
  // and CS_DBLCLKS is what makes the system send double click messages.
  if (!GetClassInfoA(0, className.c_str(), &existing)) {
    WNDCLASSA wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TWinControl::StandardWndProc;
    wc.lpszClassName = className.c_str();
    RegisterClassA(&wc);
  }
  // The previous value is restored afterwards, also on an exception, because a handler running
  // during the creation may create another window.
  TWinControl* saved = creatingControl;
  creatingControl = this;
  HWND hwnd = 0;
  try {
    hwnd = CreateWindowExA(params.exStyle, className.c_str(), params.caption.c_str(), params.style, params.x,
                           params.y, params.width, params.height, params.parent, 0, 0, nullptr);
  } catch (...) {
    creatingControl = saved;
    throw;
  }
  creatingControl = saved;
  if (!hwnd) throw EOutOfResources(SOutOfResources);
  // Repeats the binding for the case that no message arrived during the creation.
  handle_ = hwnd;
  WindowMap()[hwnd] = this;
  // Works on a copy, since creating a child's window can run code that changes controls_.
  for (TControl* c : std::vector<TControl*>(controls_))
    if (auto* win = dynamic_cast<TWinControl*>(c)) win->CreateHandle();
  // The system may have given the window other bounds than those asked for. CreateWnd follows
  // last, when this window and those of its children exist.
  UpdateBoundsFromWindow();
  CreateWnd();
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // While this is set, size and move messages do not touch the stored bounds, so RecreateWnd can
  // bring the window back where it was.
  destroyingHandle_ = true;
  // DestroyWindow takes the child windows with it, so the children clear their own handles and map
  // entries first.
  for (TControl* c : controls_)
    if (auto* win = dynamic_cast<TWinControl*>(c)) win->DestroyHandle();
  HWND h = handle_;
  captureControl_ = nullptr;
  DestroyWindow(h);
  // The entry is erased after DestroyWindow, so messages sent during the destruction still find
  // their control.
  WindowMap().erase(h);
  handle_ = 0;
  destroyingHandle_ = false;
}

void TWinControl::RecreateWnd() {
  if (!handle_) return;
  DestroyHandle();
  CreateHandle();
}

void TWinControl::UpdateBoundsFromWindow() {
  if (!handle_) return;
  RECT r;
  if (!GetWindowRect(handle_, &r)) return;
  POINT topLeft{r.left, r.top};
  // GetWindowRect answers in screen coordinates, while Left and Top count from the parent's client
  // area. Without a parent, the screen position is kept.
  if (parent_ && parent_->HandleAllocated()) ::ScreenToClient(parent_->Handle(), &topLeft);
  int w = r.right - r.left, h = r.bottom - r.top;
  bool resized = w != Width() || h != Height();
  bool moved = topLeft.x != Left() || topLeft.y != Top();
  // Returning when nothing differs stops repeated size and move messages from realigning again and
  // again.
  if (!resized && !moved) return;
  StoreBounds(topLeft.x, topLeft.y, w, h);
  if (resized) {
    Realign();
    Resize();
  }
}

POINT TWinControl::ClientOrigin() {
  if (!handle_) return TControl::ClientOrigin();
  POINT p{0, 0};
  ::ClientToScreen(handle_, &p);
  return p;
}

RECT TWinControl::ClientRect() {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r;
  }
  return TControl::ClientRect();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // Without a window the stored bounds are all there is, and CreateParams passes them on later.
  if (!handle_) {
    bool resized = width != Width() || height != Height();
    if (left == Left() && top == Top() && !resized) return;
    StoreBounds(left, top, width, height);
    RequestAlign();
    if (resized) {
      Realign();
      Resize();
    }
    return;
  }
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  // This sends messages at once, and their handler may already store the new bounds and raise
  // Resize. In that case the comparison below finds no difference and Resize is not raised twice.
  SetWindowPos(handle_, 0, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // The window may refuse or adjust; its answer is what counts.
  bool resized = width != Width() || height != Height();
  StoreBounds(left, top, width, height);
  // Replaces the requested bounds with the real ones where the window differs.
  UpdateBoundsFromWindow();
  RequestAlign();
  if (resized) {
    Realign();
    Resize();
  }
}

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, (ControlStyle() & csOpaque) ? FALSE : TRUE);
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

bool TWinControl::Showing() {
  // Without a window the answer comes from the parents' flags; with one, IsWindowVisible takes
  // hidden ancestors into account.
  if (!handle_) return Visible() && (!parent_ || parent_->Showing());
  return IsWindowVisible(handle_) != FALSE;
}

void TWinControl::SetCaption(const std::string& value) {
  if (value == Caption()) return;
  TControl::SetCaption(value);
  if (handle_) SetWindowTextA(handle_, value.c_str());
}

void TWinControl::InsertControl(TControl* control) {
  // The parent and the list entry are set before CreateHandle, because the child's window needs
  // the parent's handle.
  control->parent_ = this;
  controls_.push_back(control);
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(win);
    // If this control has no window yet, the child's is created later together with it.
    if (handle_) win->CreateHandle();
  }
  if (control->ParentColor()) control->ParentColorChanged();
  if (control->ParentFont()) control->ParentFontChanged();
  control->Invalidate();
  Realign();
}

void TWinControl::RemoveControl(TControl* control) {
  // Must run while parent_ is still set, as a windowless control is erased through its parent.
  control->Invalidate();
  if (captureControl_ == control) captureControl_ = nullptr;
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    TCustomForm* form = GetParentForm(this);
    // The form must not keep an active control that sits inside the part being removed.
    if (form && win->ContainsControl(form->ActiveControl())) form->ActiveChanged(nullptr);
    win->DestroyHandle();
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), win), tabList_.end());
  }
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  control->parent_ = nullptr;
  Realign();
}

bool TWinControl::ContainsControl(TControl* control) {
  for (TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled) {
  // Searches from front to back, so the control seen on top wins. Children with windows are
  // skipped, since the system sends them their own mouse messages.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c)) continue;
    if (!c->Visible() || (!c->Enabled() && !allowDisabled)) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, p)) return c;
  }
  return nullptr;
}

int TWinControl::TabOrder() {
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The limit is taken after the control has left the list. Among four controls, a value of 10 is
  // clamped to 3, which puts it last.
  value = std::clamp(value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + value, this);
}

bool TWinControl::CanFocus() {
  // One hidden or disabled parent is enough to rule out the focus.
  for (TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() { return handle_ && GetFocus() == handle_; }

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  // A control on a form leaves the focus change to the form; the form itself, or a control without
  // one, sets it directly.
  if (form && form != this) {
    form->FocusControl(this);
    return;
  }
  if (!CanFocus()) throw EInvalidOperation(SCannotFocus);
  ::SetFocus(Handle());
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) {
  // Every focusable window under this one, in tab order, depth first.
  std::vector<TWinControl*> order;
  // The lambda calls itself, which needs the named std::function. Each control is listed before
  // its children.
  std::function<void(TWinControl*)> collect = [&](TWinControl* w) {
    for (TWinControl* c : w->tabList_) {
      order.push_back(c);
      collect(c);
    }
  };
  collect(this);
  if (order.empty()) return nullptr;
  int n = static_cast<int>(order.size());
  auto it = std::find(order.begin(), order.end(), current);
  // If `current` is not in the list, the start is chosen so that the first step lands on the first
  // control going forward (n - 1 + 1 wraps to 0) or on the last one going back.
  int start = it == order.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - order.begin());
  // The last step comes back to the start, so the current control is returned when no other
  // qualifies.
  for (int step = 1; step <= n; ++step) {
    // The second modulo repairs negative remainders: with n = 5, start 1 and three steps back, -2
    // becomes 3.
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    TWinControl* c = order[static_cast<size_t>(i)];
    if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop)) next->SetFocus();
}

void TWinControl::Realign() {
  // Moving a child asks its parent to align again, and alignLevel_ cuts that recursion off.
  if (Loading() || Destroying() || alignLevel_ > 0) return;
  ++alignLevel_;
  RECT r = ClientRect();
  try {
    AlignControls(r);
  } catch (...) {
    // Without this, one exception would block every later alignment of this control.
    --alignLevel_;
    throw;
  }
  --alignLevel_;
}

void TWinControl::AlignControls(RECT& rect) {
  // Collects the visible children of one alignment, ordered from their edge inwards by present
  // position. The sort is stable, so children at the same position keep their list order.
  auto placed = [&](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == align && c->Visible()) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
      switch (align) {
        case alTop: return a->Top() < b->Top();
        case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
        case alLeft: return a->Left() < b->Left();
        case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
        default: return false;
      }
    });
    return list;
  };
  // Each group takes its strip from what the earlier ones left. In a 200 by 100 area with 20 at
  // the top, 10 at the bottom and 50 at the left, a client control gets position 50,20 and size
  // 150 by 70.
  for (TControl* c : placed(alTop)) {
    c->SetBounds(rect.left, rect.top, rect.right - rect.left, c->Height());
    // The height is read again after SetBounds, because a window may not have accepted the size
    // asked for.
    rect.top += c->Height();
  }
  for (TControl* c : placed(alBottom)) {
    rect.bottom -= c->Height();
    c->SetBounds(rect.left, rect.bottom, rect.right - rect.left, c->Height());
  }
  for (TControl* c : placed(alLeft)) {
    c->SetBounds(rect.left, rect.top, c->Width(), rect.bottom - rect.top);
    rect.left += c->Width();
  }
  for (TControl* c : placed(alRight)) {
    rect.right -= c->Width();
    c->SetBounds(rect.right, rect.top, c->Width(), rect.bottom - rect.top);
  }
  // Several client controls all receive the same remaining rectangle, with its size held at zero
  // when the strips have used up the space.
  for (TControl* c : placed(alClient))
    c->SetBounds(rect.left, rect.top, std::max<LONG>(0, rect.right - rect.left), std::max<LONG>(0, rect.bottom - rect.top));
}

void TWinControl::VisibleChanged() {
  // SW_SHOWNA shows the window without activating it.
  if (handle_) ShowWindow(handle_, Visible() ? SW_SHOWNA : SW_HIDE);
  if (!Visible())
    if (TCustomForm* form = GetParentForm(this); form && form != this && ContainsControl(form->ActiveControl()))
      form->ActiveChanged(nullptr);
  TControl::VisibleChanged();
}

void TWinControl::EnabledChanged() {
  if (handle_) EnableWindow(handle_, Enabled() ? TRUE : FALSE);
  Invalidate();
}

void TWinControl::ColorChanged() {
  Invalidate();
  // Children that follow the parent's colour take it over and pass it on in turn, so a change runs
  // down the tree until a control with its own colour.
  for (TControl* c : controls_) c->ParentColorChanged();
}

void TWinControl::FontChanged() {
  Invalidate();
  for (TControl* c : controls_) c->ParentFontChanged();
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
}

void TWinControl::PaintControls(HDC dc, const RECT& area) {
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    RECT r = c->BoundsRect(), hit;
    // Children outside the area to repaint are skipped.
    if (!IntersectRect(&hit, &r, &area)) continue;
    int saved = SaveDC(dc);
    POINT org;
    GetViewportOrgEx(dc, &org);
    // The clip rectangle is in the parent's coordinates, so it must be set before the origin
    // moves.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    // The child then draws from 0,0. Adding the existing origin keeps an offset of the caller:
    // with the origin at 5,5, a child at 10,20 starts at 15,25.
    SetViewportOrgEx(dc, org.x + r.left, org.y + r.top, nullptr);
    try {
      // The device context travels in WParam, where TGraphicControl::WndProc picks it up.
      c->Perform(WM_PAINT, static_cast<WPARAM>(dc), 0);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintHandler(TMessage& m) {
  PAINTSTRUCT ps;
  // A device context in WParam means drawing the whole client area into it; otherwise BeginPaint
  // supplies one limited to the invalid area.
  HDC dc = m.WParam ? static_cast<HDC>(m.WParam) : BeginPaint(handle_, &ps);
  RECT area = m.WParam ? ClientRect() : ps.rcPaint;
  struct EndGuard {
    HWND h;
    PAINTSTRUCT* ps;
    bool own;
    // Ends the paint on exceptions too. A context passed in by the caller is left to the caller.
    ~EndGuard() {
      if (own) EndPaint(h, ps);
    }
  } guard{handle_, &ps, m.WParam == 0};
  // An opaque control has to cover its whole area itself, as nothing is filled for it.
  if (!(ControlStyle() & csOpaque)) {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  }
  int saved = SaveDC(dc);
  try {
    PaintWindow(dc);
  } catch (...) {
    RestoreDC(dc, saved);
    throw;
  }
  // Undoes what PaintWindow changed in the context before the windowless children are drawn on
  // top.
  RestoreDC(dc, saved);
  PaintControls(dc, area);
}

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* target = nullptr;
  // While a child holds the capture it gets every mouse message, even with the mouse outside its
  // bounds.
  if (captureControl_ && GetCapture() == handle_) {
    target = captureControl_;
  } else {
    target = ControlAtPos(PointFromLParam(m.LParam));
  }
  if (!target || target == this) return false;
  POINT p = PointFromLParam(m.LParam);
  TMessage child = m;
  // Shifts the position into the child's coordinates: 30,40 for a child at 10,25 becomes 20,15.
  // Under capture the values can be negative.
  child.LParam = LParamFromPoint(POINT{p.x - target->Left(), p.y - target->Top()});
  target->WindowProc(child);
  m.Result = child.Result;
  return true;
}

void TWinControl::MouseWheelHandler(TMessage& m) {
  TShiftState shift = KeysToShiftState(LOWORD(m.WParam));
  int delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
  POINT pos = PointFromLParam(m.LParam);
  TCustomForm* form = GetParentForm(this);
  // The form sees the wheel first, then the event, and last the control's own action. Each path
  // sets the result to 1 and none goes on to the default handler.
  if (form && form != this && form->PreviewMouseWheel(shift, delta, pos)) {
    m.Result = 1;
    return;
  }
  if (DoMouseWheel(shift, delta, pos)) {
    m.Result = 1;
    return;
  }
  MouseWheelAction(shift, delta);
  m.Result = 1;
}

// The key is passed by reference, and a handler sets it to 0 to consume it. Returns true when the
// key is used up, so WndProc skips Tab handling and the default handler.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->PreviewKeyDown(key, shift)) return true;
  KeyDown(key, shift);
  // Enter and Esc that the control left push the form's default or cancel button.
  if (key != 0 && form && form != this && (key == VK_RETURN || key == VK_ESCAPE) && !(shift & (ssAlt | ssCtrl)) &&
      form->DialogKey(key))
    key = 0;
  return key == 0;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(uint32_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      PaintHandler(m);
      return;
    case WM_ERASEBKGND:
      m.Result = 1;  // the paint handler fills the background
      return;
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE:
    case WM_MOVE:
      // Keeps the stored bounds in step when the window is moved or sized from outside SetBounds.
      if (!destroyingHandle_) UpdateBoundsFromWindow();
      DefaultHandler(m);
      return;
    case WM_SETFOCUS:
      // The form learns of its new active control before OnEnter runs.
      if (TCustomForm* form = GetParentForm(this); form && form != this) form->ActiveChanged(this);
      DoEnter();
      DefaultHandler(m);
      return;
    case WM_KILLFOCUS:
      DoExit();
      DefaultHandler(m);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      WORD key = static_cast<WORD>(m.WParam);
      if (DoKeyDown(key, KeyboardShiftState())) return;
      // Tab moves the focus if no handler consumed it, backwards with Shift.
      if (key == VK_TAB && m.Msg == WM_KEYDOWN) {
        if (TCustomForm* form = GetParentForm(this))
          form->SelectNext(this, !(KeyboardShiftState() & ssShift), true);
        return;
      }
      // A handler may have replaced the key, so the default handler gets the changed value.
      m.WParam = key;
      DefaultHandler(m);
      return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WORD key = static_cast<WORD>(m.WParam);
      TCustomForm* form = GetParentForm(this);
      // The form receives the address of the local key, so its handlers can change or clear it
      // before this control sees it. This works because Perform returns only after the handling.
      if (form && form != this && form->KeyPreview()) form->Perform(CM_PREVIEWKEYUP, reinterpret_cast<WPARAM>(&key), 0);
      if (key != 0) KeyUp(key, KeyboardShiftState());
      if (key == 0) return;
      m.WParam = key;
      DefaultHandler(m);
      return;
    }
    case WM_CHAR: {
      uint32_t key = static_cast<uint32_t>(m.WParam);
      TCustomForm* form = GetParentForm(this);
      if (form && form != this && form->KeyPreview()) form->Perform(CM_PREVIEWCHAR, reinterpret_cast<WPARAM>(&key), 0);
      if (key != 0) KeyPress(key);
      if (key == 0) return;
      m.WParam = key;
      DefaultHandler(m);
      return;
    }
    case WM_MOUSEWHEEL:
      MouseWheelHandler(m);
      return;
    case CM_PREVIEWKEYUP:
      KeyUp(*reinterpret_cast<WORD*>(m.WParam), KeyboardShiftState());
      return;
    case CM_PREVIEWCHAR:
      KeyPress(*reinterpret_cast<uint32_t*>(m.WParam));
      return;
    case WM_SETCURSOR: {
      // Borders and other parts outside the client area keep the system's cursors.
      if (LOWORD(static_cast<uintptr_t>(m.LParam)) != HTCLIENT) break;
      POINT p;
      GetCursorPos(&p);
      TControl* c = FindControlAtScreenPos(p);
      // A cursor set on Screen overrides the rest. Otherwise the control under the mouse decides,
      // which may be a windowless child, and crDefault ends up as the arrow.
      TCursor cursor = Screen && Screen->Cursor() != crDefault ? Screen->Cursor() : (c ? c->Cursor() : crDefault);
      ::SetCursor(CursorHandle(cursor == crDefault ? crArrow : cursor));
      m.Result = 1;
      return;
    }
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the windowless child must lose it too, or later
      // mouse messages could still be sent to it.
      if (static_cast<HWND>(m.LParam) != handle_) captureControl_ = nullptr;
      break;
    default:
      break;
  }
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
    // A disabled parent also keeps mouse messages from its windowless children, since this test
    // comes before they are passed on.
    if (!Enabled()) return;
    if (IsControlMouseMsg(m)) return;
  }
  TControl::WndProc(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (handle_) m.Result = DefWindowProcA(handle_, m.Msg, m.WParam, m.LParam);
}

// --- TGraphicControl, TCustomControl -----------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}

// Owned components are freed here, while canvas_ still exists.
TGraphicControl::~TGraphicControl() { BeginDestroy(); }

void TGraphicControl::WndProc(TMessage& m) {
  if (m.Msg == WM_PAINT && m.WParam) {
    HDC dc = static_cast<HDC>(m.WParam);
    // The canvas borrows the context for one paint. The guard below detaches it even if Paint
    // throws, so the canvas does not keep a handle past its life.
    canvas_->SetHandle(dc);
    canvas_->Font()->Assign(Font());
    struct Reset {
      TCanvas* c;
      ~Reset() { c->SetHandle(0); }
    } reset{canvas_.get()};
    Paint();
    return;
  }
  TControl::WndProc(m);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() { BeginDestroy(); }

// Runs inside PaintHandler, after the background is filled and before the windowless children are
// drawn.
void TCustomControl::PaintWindow(HDC dc) {
  canvas_->SetHandle(dc);
  canvas_->Font()->Assign(Font());
  struct Reset {
    TCanvas* c;
    ~Reset() { c->SetHandle(0); }
  } reset{canvas_.get()};
  Paint();
}
