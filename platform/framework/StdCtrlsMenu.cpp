/*
 * Opens a popup menu as a borderless window, follows the mouse and keys, and runs the chosen item.
 * PresentPopupMenu closes a menu still open, builds the window, which measures the captions and
 * sets its own bounds, then shows it and takes the mouse capture. WndProc and KeyDown turn input
 * into Highlight, Step, Choose or CloseMenu, and Selectable keeps separators and disabled items
 * from being highlighted or run. openWindow names the one open window, and closing_ makes closing
 * a one-time step although it provokes further messages.
 */
#include "platform/framework/StdCtrlsMenu.h"

#include <algorithm>

#include "platform/framework/ControlLook.h"

CORVATEL_COMPONENT_CLASS_IMPL(TPopupMenuWindow, TCustomForm)

namespace {

// The coordinates are signed: with the capture held, a click 5 pixels left of the window arrives
// as x = -5, which an unsigned low word would give as 65531.
POINT PointFromLParam(LPARAM l) { return POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

TPopupMenuWindow* openWindow = nullptr;

bool IsSeparator(const TMenuItem* item) { return item->Caption() == "-"; }

// The selection's face: the highlight colour dimmed towards the menu colour (30 %).
COLORREF DimmedHighlight() {
  COLORREF h = GetSysColor(COLOR_HIGHLIGHT), m = GetSysColor(COLOR_MENU);
  // Adding 50 rounds to the nearest step: a = 0 and b = 255 give (17850 + 50) / 100 = 179 for
  // 178.5.
  auto mix = [](int a, int b) { return (a * 30 + b * 70 + 50) / 100; };
  return RGB(mix(GetRValue(h), GetRValue(m)), mix(GetGValue(h), GetGValue(m)), mix(GetBValue(h), GetBValue(m)));
}

void SetMenuFont(TFont* font) {
  font->SetName("Tahoma");
  font->SetHeight(-11);
  font->SetColor(clMenuText);
}

}  // namespace

TPopupMenuWindow* OpenPopupMenuWindow() { return openWindow; }

void PresentPopupMenu(TPopupMenu* menu, int x, int y) {
  if (openWindow) openWindow->CloseMenu();
  auto* window = new TPopupMenuWindow(Application, menu, x, y);
  window->Show();
  window->SetMouseCapture(true);
}

TPopupMenuWindow::TPopupMenuWindow(TComponent* owner, TPopupMenu* menu, int x, int y)
    : TCustomForm(owner), menu_(menu) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetColor(clMenu);
  SetMenuFont(Font());
  // The capture stays with the window while it is open: clicks outside arrive here too.
  SetControlStyle(ControlStyle() & ~(csCaptureMouse | csClickEvents | csDoubleClicks));
  menu_->FreeNotification(this);

  // The height starts at 2 for a one-pixel border above and below, matching ItemRect, whose first
  // band begins at 1. Two items and a separator give 2 + 20 + 20 + 7 = 49.
  int width = 80, height = 2;
  {
    TCanvas measure;
    HDC dc = GetDC(0);
    measure.SetHandle(dc);
    SetMenuFont(measure.Font());
    for (int i = 0; i < menu_->Count(); ++i) {
      TMenuItem* item = menu_->Items(i);
      height += IsSeparator(item) ? kSeparatorHeight : kItemHeight;
      // The text starts at kIconWidth + 8, as in PaintWindow, with 16 left after it: 60 pixels of
      // text make 108.
      width = std::max(width, kIconWidth + 8 + measure.TextWidth(StripAccelerator(item->Caption())) + 16);
    }
    // The canvas must let go of the DC before ReleaseDC gives it back.
    measure.SetHandle(0);
    ReleaseDC(0, dc);
  }
  // Kept on the screen: opened up or to the left where it would pass an edge.
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (x + width > sw) x = std::max(0, x - width);
  if (y + height > sh) y = std::max(0, y - height);
  SetBounds(x, y, width, height);
  openWindow = this;
}

TPopupMenuWindow::~TPopupMenuWindow() {
  BeginDestroy();
  if (openWindow == this) openWindow = nullptr;
  if (menu_) menu_->RemoveFreeNotification(this);
}

void TPopupMenuWindow::Notification(TComponent* component, TOperation operation) {
  TCustomForm::Notification(component, operation);
  if (operation == opRemove && component == menu_) {
    // Cleared before closing, so that neither the destructor nor a later paint reaches into the
    // dying menu.
    menu_ = nullptr;
    CloseMenu();
  }
}

RECT TPopupMenuWindow::ItemRect(int index) {
  int top = 1;
  for (int i = 0; menu_ && i < menu_->Count(); ++i) {
    int h = IsSeparator(menu_->Items(i)) ? kSeparatorHeight : kItemHeight;
    if (i == index) return RECT{1, top, Width() - 1, top + h};
    top += h;
  }
  return RECT{};
}

int TPopupMenuWindow::ItemAt(POINT p) {
  for (int i = 0; menu_ && i < menu_->Count(); ++i) {
    RECT r = ItemRect(i);
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

bool TPopupMenuWindow::Selectable(int index) const {
  if (!menu_ || index < 0 || index >= menu_->Count()) return false;
  TMenuItem* item = menu_->Items(index);
  return !IsSeparator(item) && item->Enabled();
}

void TPopupMenuWindow::Highlight(int index) {
  if (!Selectable(index)) index = -1;
  if (index == highlighted_) return;
  highlighted_ = index;
  Invalidate();
}

void TPopupMenuWindow::Step(int direction) {
  if (!menu_ || menu_->Count() == 0) return;
  int n = menu_->Count();
  int i = highlighted_;
  for (int tries = 0; tries < n; ++tries) {
    // With nothing highlighted, Down starts at the first item and Up at the last. Adding n keeps
    // the remainder from going negative: of 4 items, up from 0 gives (0 - 1 + 4) % 4 = 3. The
    // limit of n tries ends the search when no item can be selected.
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    if (Selectable(i)) {
      Highlight(i);
      return;
    }
  }
}

void TPopupMenuWindow::CloseMenu() {
  if (closing_) return;
  // Set first, because dropping the capture and hiding send messages that lead back here, and
  // Release must run once.
  closing_ = true;
  if (openWindow == this) openWindow = nullptr;
  SetMouseCapture(false);
  if (HandleAllocated()) Hide();
  Release();
}

void TPopupMenuWindow::Choose(int index) {
  // The item is looked up before closing and clicked after it, so its handler runs with the
  // capture given up and may open another menu.
  TMenuItem* item = Selectable(index) ? menu_->Items(index) : nullptr;
  CloseMenu();
  if (item) item->Click();
}

void TPopupMenuWindow::KeyDown(WORD& key, TShiftState shift) {
  TCustomForm::KeyDown(key, shift);
  switch (key) {
    case VK_UP: Step(-1); break;
    case VK_DOWN: Step(1); break;
    case VK_RETURN: Choose(highlighted_); break;
    case VK_ESCAPE: CloseMenu(); break;
    default: {
      // The letter after '&' chooses its item.
      for (int i = 0; menu_ && i < menu_->Count(); ++i)
        if (Selectable(i) && AcceleratorOf(menu_->Items(i)->Caption()) == static_cast<char>(key)) {
          key = 0;
          Choose(i);
          return;
        }
      return;
    }
  }
  key = 0;
}

void TPopupMenuWindow::WndProc(TMessage& m) {
  // Once closing, mouse and capture messages no longer reach the cases below, so the window cannot
  // choose a second time.
  if (closing_ && m.Msg != WM_PAINT && m.Msg != WM_NCPAINT) {
    TCustomForm::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_MOUSEMOVE: {
      POINT p = PointFromLParam(m.LParam);
      Highlight(ItemAt(p));
      return;
    }
    // A press only closes, and only outside the window. Items are chosen on release, and a release
    // over a separator or a disabled item leaves the menu open.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      POINT p = PointFromLParam(m.LParam);
      RECT client = ClientRect();
      if (!PtInRect(&client, p)) CloseMenu();
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      int i = ItemAt(PointFromLParam(m.LParam));
      if (Selectable(i)) Choose(i);
      return;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // For WM_CAPTURECHANGED, LParam is the window gaining the capture. Losing it to another
      // window closes the menu, as clicks outside would no longer arrive.
      if (static_cast<HWND>(m.LParam) != Handle()) CloseMenu();
      return;
    case WM_ACTIVATE:
      TCustomForm::WndProc(m);
      if (LOWORD(m.WParam) == WA_INACTIVE) CloseMenu();
      return;
    default:
      TCustomForm::WndProc(m);
  }
}

void TPopupMenuWindow::PaintWindow(HDC dc) {
  TCanvas c;
  c.SetHandle(dc);
  // Detaches the canvas from the caller's DC even when an exception leaves the method; declared
  // after c, it runs before c is destroyed.
  struct Reset {
    TCanvas& c;
    ~Reset() { c.SetHandle(0); }
  } reset{c};
  RECT all = ClientRect();
  c.Brush()->SetColor(clMenu);
  c.FillRect(all);
  c.Brush()->SetColor(clBtnFace);
  c.FillRect(RECT{1, 1, 1 + kIconWidth, all.bottom - 1});
  look::FlatFrame(&c, all, false);
  SetMenuFont(c.Font());
  for (int i = 0; menu_ && i < menu_->Count(); ++i) {
    TMenuItem* item = menu_->Items(i);
    RECT r = ItemRect(i);
    if (IsSeparator(item)) {
      c.Pen()->SetColor(clBtnShadow);
      int y = (r.top + r.bottom) / 2;
      c.MoveTo(kIconWidth + 4, y);
      c.LineTo(r.right - 2, y);
      continue;
    }
    if (i == highlighted_) {
      RECT sel = r;
      InflateRect(&sel, -1, 0);
      c.Brush()->SetStyle(bsSolid);
      c.Brush()->SetColor(static_cast<TColor>(DimmedHighlight()));
      c.FillRect(sel);
      c.Brush()->SetColor(clHighlight);
      c.FrameRect(sel);
    }
    RECT text{kIconWidth + 8, r.top, r.right - 8, r.bottom};
    look::Caption(&c, text, item->Caption(), DT_SINGLELINE | DT_VCENTER, true,
                  item->Enabled() ? clMenuText : clInactiveCaption);
  }
}
