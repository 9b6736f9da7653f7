#pragma once
// Controls: the visual components. TControl holds bounds, alignment, colour, font and the
// mouse events; TWinControl adds a window of the core (child order, focus, keyboard);
// TGraphicControl is windowless and paints on its parent's surface; TCustomControl is a
// windowed control with a canvas.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Properties.h"
#include "platform/winapi/Windows.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;

// --- Messages ---------------------------------------------------------------------------
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
using TWndMethod = std::function<void(TMessage&)>;

// Messages of the framework itself, sent to a control's WindowProc.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_RELEASE = CM_BASE + 33;
// The key preview: a form sees key releases and characters before its focused control.
constexpr UINT CM_PREVIEWKEYUP = CM_BASE + 80;
constexpr UINT CM_PREVIEWCHAR = CM_BASE + 81;
// Enter or Esc that the focused control left, offered to the controls of its form
// (WParam: the key); Result 1 when one took it.
constexpr UINT CM_DIALOGKEY = CM_BASE + 82;

// --- Enumerations and sets -------------------------------------------------------------
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : uint32_t {
  ssShift = 0x01, ssAlt = 0x02, ssCtrl = 0x04, ssLeft = 0x08, ssRight = 0x10, ssMiddle = 0x20, ssDouble = 0x40
};
using TShiftState = uint32_t;

using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22;

enum TControlStyleFlag : uint32_t {
  csAcceptsControls = 0x0001, csCaptureMouse = 0x0002, csClickEvents = 0x0008, csFramed = 0x0010,
  csSetCaption = 0x0020, csOpaque = 0x0040, csDoubleClicks = 0x0080, csFixedWidth = 0x0100,
  csFixedHeight = 0x0200, csReplicatable = 0x0800, csNoStdEvents = 0x1000,
};
using TControlStyle = uint32_t;

enum TControlStateFlag : uint32_t {
  csLButtonDown = 0x01, csClicked = 0x02, csFocusing = 0x20, csCreating = 0x40, csAligning = 0x80,
};
using TControlState = uint32_t;

// --- Events -----------------------------------------------------------------------------
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, uint32_t& key)>;  // a code point
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheelDelta, POINT mousePos, bool& handled)>;
using TContextPopupEvent = std::function<void(TObject* sender, POINT mousePos, bool& handled)>;

// The shift state now, from the keyboard and the mouse buttons.
TShiftState KeyboardShiftState();
TShiftState KeysToShiftState(WPARAM keys);

class TControl : public TComponent {
  CORVATEL_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  void SetParentComponent(TComponent* parent) override;

  // Bounds in the parent's client coordinates (screen coordinates for a form).
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
  virtual RECT ClientRect();
  int ClientWidth() { return ClientRect().right; }
  int ClientHeight() { return ClientRect().bottom; }
  virtual void SetClientWidth(int v);
  virtual void SetClientHeight(int v);
  virtual POINT ClientOrigin();  // the client area's top-left corner on the screen
  POINT ClientToScreen(POINT p) { POINT o = ClientOrigin(); return POINT{p.x + o.x, p.y + o.y}; }
  POINT ScreenToClient(POINT p) { POINT o = ClientOrigin(); return POINT{p.x - o.x, p.y - o.y}; }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent up to a shown window.
  virtual bool Showing();
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  TFont* Font() { return font_.get(); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int value) { helpContext_ = value; }
  const std::string& Caption() const { return caption_; }
  virtual void SetCaption(const std::string& value);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value) { showHint_ = value; }

  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle value) { controlStyle_ = value; }
  TControlState ControlState() const { return controlState_; }

  bool AutoSize() const { return autoSize_; }
  virtual void SetAutoSize(bool value);
  // Asked with a proposed size before an automatic resize; false keeps the size.
  virtual bool CanAutoSize(int& newWidth, int& newHeight);
  void AdjustSize();

  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  virtual HPALETTE GetPalette() { return 0; }

  bool MouseCapture();
  void SetMouseCapture(bool value);
  void BringToFront();

  // Replaceable message handler; WndProc by default. Windowless controls receive their
  // mouse messages here too, in their own coordinates.
  TWndMethod WindowProc;
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

  virtual void Click();
  virtual void DblClick();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TContextPopupEvent OnContextPopup;
  TNotifyEvent OnResize;

 protected:
  virtual void WndProc(TMessage& message);
  // What happens to a message no handler took: nothing for a windowless control.
  virtual void DefaultHandler(TMessage& message);
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void DoContextPopup(POINT mousePos, bool& handled);
  // Offers the wheel to OnMouseWheel; true when handled.
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos);
  // The control's own reaction to a wheel turn nobody handled.
  virtual void MouseWheelAction(TShiftState, int) {}
  virtual void Resize();

  virtual void BoundsChanged() {}
  virtual void VisibleChanged();
  virtual void EnabledChanged() { Invalidate(); }
  virtual void ColorChanged() { Invalidate(); }
  virtual void FontChanged() { Invalidate(); }
  virtual void TextChanged() { Invalidate(); }
  virtual void MouseEnter();
  virtual void MouseLeave();
  // The parent's colour or font changed: take them when following the parent.
  virtual void ParentColorChanged();
  virtual void ParentFontChanged();
  void RequestAlign();
  void SetControlStateFlag(uint32_t flag, bool on) {
    controlState_ = on ? (controlState_ | flag) : (controlState_ & ~flag);
  }
  // Sets the stored bounds without telling a window (used when the window told us).
  void StoreBounds(int left, int top, int width, int height);
  void StoreVisible(bool value) { visible_ = value; }
  void SetColorInternal(TColor value);
  void ShowContextMenu(POINT clientPos);

  TWinControl* parent_ = nullptr;

 private:
  friend class TWinControl;
  void HandleMouseButton(TMessage& m, TMouseButton button, bool down, bool dbl);
  void FontObjectChanged();

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clWindow;
  bool parentColor_ = true;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  bool fontFromParent_ = false;
  TCursor cursor_ = crDefault;
  TPopupMenu* popupMenu_ = nullptr;
  int helpContext_ = 0;
  std::string caption_;
  std::string hint_;
  bool showHint_ = false;
  bool autoSize_ = false;
  TControlStyle controlStyle_ = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  TControlState controlState_ = 0;
};

class TWinControl : public TControl {
  CORVATEL_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window, made on first use together with those of the parent and the children.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  void HandleNeeded() { Handle(); }
  // Destroys the window and makes it again with the current settings (children too).
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // The visible windowless child under a client point, topmost first.
  TControl* ControlAtPos(POINT p, bool allowDisabled = false);
  bool ContainsControl(TControl* control);

  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value) { tabStop_ = value; }
  int TabOrder();
  void SetTabOrder(int value);
  bool CanFocus();
  bool Focused();
  virtual void SetFocus();
  // The next control of the tab order after `current`, or nullptr.
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop);
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }

  RECT ClientRect() override;
  POINT ClientOrigin() override;
  void SetBounds(int left, int top, int width, int height) override;
  void Invalidate() override;
  void Update() override;
  void Realign();
  bool Showing() override;
  void SetCaption(const std::string& value) override;

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // The framework's control behind a window of the core, or nullptr.
  static TWinControl* FindControl(HWND hwnd);

 protected:
  struct TCreateParams {
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = 0;
  };
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateHandle();
  virtual void DestroyHandle();
  // Called once the window exists (and again after each re-creation).
  virtual void CreateWnd() {}
  void WndProc(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  // Paints the control itself into `dc` (client coordinates); the background is done.
  virtual void PaintWindow(HDC dc);
  void PaintHandler(TMessage& message);
  void PaintControls(HDC dc, const RECT& area);
  virtual void AlignControls(RECT& rect);
  void Loaded() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void ColorChanged() override;
  void FontChanged() override;
  virtual bool DoKeyDown(WORD& key, TShiftState shift);
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(uint32_t& key);
  virtual void DoEnter();
  virtual void DoExit();
  void UpdateBoundsFromWindow();

 private:
  friend class TControl;
  static LRESULT StandardWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool IsControlMouseMsg(TMessage& message);
  void UpdateShowing();
  void MouseWheelHandler(TMessage& message);

  HWND handle_ = 0;
  std::vector<TControl*> controls_;  // in z-order, bottom first; tab order for windows
  std::vector<TWinControl*> tabList_;
  TControl* captureControl_ = nullptr;
  bool tabStop_ = false;
  bool doubleBuffered_ = false;
  bool destroyingHandle_ = false;
  int alignLevel_ = 0;
};

class TGraphicControl : public TControl {
  CORVATEL_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  // A canvas over the parent's surface, origin at the control and clipped to it, valid
  // while the control paints.
  TCanvas* Canvas() { return canvas_.get(); }

 protected:
  virtual void Paint() {}
  void WndProc(TMessage& message) override;

 private:
  std::unique_ptr<TCanvas> canvas_;
};

class TCustomControl : public TWinControl {
  CORVATEL_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() { return canvas_.get(); }

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

 private:
  std::unique_ptr<TCanvas> canvas_;
};

// The form that holds the control (itself for a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);
// The framework's control under a screen point, windowless ones included.
TControl* FindControlAtScreenPos(POINT screenPoint);

// Names of the enumerations and sets used in descriptions.
extern const TIdentTable kAlignNames;
extern const TIdentTable kCursorNames;
