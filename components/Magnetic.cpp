/*
 * Puts a message handler in front of the owner form's own to drag, snap and resize the form.
 * FormWndProc hands mouse, capture and hit-test messages to methods that first call the saved
 * handler and then add their part; other messages go straight to the saved one. A press records
 * the pointer and the target rectangles, each move places the form through SnapPosition, and
 * EndDrag stops it.
 */
#include "components/Magnetic.h"

#include <cstdlib>

#include "platform/framework/Properties.h"

CORVATEL_CLASS_IMPL(TMagOption, TPersistent)
CORVATEL_COMPONENT_CLASS_IMPL(TMagnetic, TComponent)

TMagnetic::TMagnetic(TComponent* owner) : TComponent(owner) {
  form_ = dynamic_cast<TCustomForm*>(owner);
  if (!form_) return;
  // The form's handler must be saved before it is replaced, because every message is still passed
  // on to it.
  oldWndProc_ = form_->WindowProc;
  form_->WindowProc = Hook{this};
  canResize_ = form_->BorderStyle() == bsNone;
}

TMagnetic::~TMagnetic() {
  if (!form_) return;
  // Someone who put a handler in front of ours since keeps it: ours is theirs to call.
  const Hook* hook = form_->WindowProc.target<Hook>();
  if (hook && hook->self == this) form_->WindowProc = oldWndProc_;
}

void TMagnetic::SetMagOption(const TMagOption* value) {
  if (!value) return;
  magOption_.SetMagTray(value->MagTray());
  magOption_.SetMagExplorer(value->MagExplorer());
  magOption_.SetMagCustom(value->MagCustom());
}

void TMagnetic::FormWndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST: WMNCHitTest(m); break;
    case WM_MOUSEMOVE: WMMouseMove(m); break;
    case WM_LBUTTONDOWN: WMLButtonDown(m); break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: EndDrag(m); break;
    default: oldWndProc_(m); break;
  }
}

void TMagnetic::ReadTarget(HWND window, RECT& rect) {
  // Reading into a local keeps the previous rectangle when GetWindowRect fails.
  RECT r;
  if (GetWindowRect(window, &r)) rect = r;
}

void TMagnetic::WMLButtonDown(TMessage& m) {
  oldWndProc_(m);
  if (!active_) return;
  // Kept in client coordinates, as WMMouseMove expects. The target rectangles below are read once
  // per press, so a target that moves during the drag still attracts at its old place.
  press_ = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  dragging_ = true;
  if (magOption_.MagCustom() && customWindow_) ReadTarget(customWindow_, customRect_);
  if (magOption_.MagExplorer()) {
    explorerWindow_ = FindWindowA("CabinetWClass", nullptr);
    if (explorerWindow_) ReadTarget(explorerWindow_, explorerRect_);
  }
  if (magOption_.MagTray()) {
    trayWindow_ = FindWindowA("Shell_TrayWnd", nullptr);
    if (trayWindow_) ReadTarget(trayWindow_, trayRect_);
  }
}

void TMagnetic::EndDrag(TMessage& m) {
  oldWndProc_(m);
  dragging_ = false;
}

void TMagnetic::WMMouseMove(TMessage& m) {
  oldWndProc_(m);
  if (!active_ || !dragging_) return;
  // The high bit tells whether the button is down now; a move arriving without it ends the drag
  // before the form is placed.
  if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
    dragging_ = false;
    return;
  }
  // Client coordinates travel with the form, so the distance from press_ is the step still to
  // make. Pressed at x 40 and now at 55, a form at 200 goes to 215, which brings the pointer back
  // to 40.
  candidate_.x = form_->Left() + GET_X_LPARAM(m.LParam) - press_.x;
  candidate_.y = form_->Top() + GET_Y_LPARAM(m.LParam) - press_.y;
  SnapPosition(candidate_);
  form_->SetBounds(candidate_.x, candidate_.y, form_->Width(), form_->Height());
}

void TMagnetic::SnapPosition(POINT& p) {
  if (!active_ || !form_) return;
  const int e = magEffect_;
  const int w = form_->Width(), h = form_->Height();
  auto snap = [&](const RECT& r) {
    // The axes snap independently, so a corner can catch on both. With e = 10 and a target bottom
    // at 100, a top edge at 108 moves to 100, while one at 110 stays.
    if (std::abs(r.bottom - p.y) < e)
      p.y = r.bottom;
    else if (std::abs(p.y + h - r.top) < e)
      p.y = r.top - h;
    if (std::abs(r.right - p.x) < e)
      p.x = r.right;
    else if (std::abs(p.x + w - r.left) < e)
      p.x = r.left - w;
  };
  // Each target works on the position the one before it left, so a later target can override an
  // earlier one.
  if (magOption_.MagCustom() && customWindow_) snap(customRect_);
  if (magOption_.MagExplorer() && explorerWindow_) snap(explorerRect_);
  if (magOption_.MagTray() && trayWindow_) snap(trayRect_);
  // The screen's edges last, so that the form never leaves the screen; for a form too
  // wide or too tall for it, the right and bottom edges win.
  const int sw = Screen ? Screen->Width() : GetSystemMetrics(SM_CXSCREEN);
  const int sh = Screen ? Screen->Height() : GetSystemMetrics(SM_CYSCREEN);
  // On a screen 1920 wide with w = 800 and e = 10, x below 10 becomes 0 and x above 1110 becomes
  // 1120.
  if (p.x < e) p.x = 0;
  if (p.x > sw - w - e) p.x = sw - w;
  if (p.y < e) p.y = 0;
  if (p.y > sh - h - e) p.y = sh - h;
}

void TMagnetic::WMNCHitTest(TMessage& m) {
  // The saved handler answers first, and its result stands for points outside the resize band.
  oldWndProc_(m);
  if (!form_ || form_->WindowState() != wsNormal || !canResize_) return;
  const POINT p = form_->ScreenToClient(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
  const int x = p.x, y = p.y, w = form_->Width(), h = form_->Height();
  const bool left = x < 5, top = y < 5, right = x > w - 5, bottom = y > h - 5;
  // Corners come before sides, since a point such as (3, 2) is both left and top and would
  // otherwise resize one side only.
  if (left && top) m.Result = HTTOPLEFT;
  else if (right && top) m.Result = HTTOPRIGHT;
  else if (right && bottom) m.Result = HTBOTTOMRIGHT;
  else if (left && bottom) m.Result = HTBOTTOMLEFT;
  else if (left) m.Result = HTLEFT;
  else if (top) m.Result = HTTOP;
  else if (right) m.Result = HTRIGHT;
  else if (bottom) m.Result = HTBOTTOM;
}

void MagneticInitialization() {
  Published<TMagOption>()
      .Boolean("MagTray", &TMagOption::SetMagTray)
      .Boolean("MagExplorer", &TMagOption::SetMagExplorer)
      .Boolean("MagCustom", &TMagOption::SetMagCustom);
  Published<TMagnetic>()
      .Boolean("Active", &TMagnetic::SetActive)
      .Boolean("CanResize", &TMagnetic::SetCanResize)
      .Object("MagOption", &TMagnetic::MagOption)
      .Integer("MagEffect", &TMagnetic::SetMagEffect);
  RegisterComponentClass<TMagnetic>();
}

void MagneticFinalization() {}
