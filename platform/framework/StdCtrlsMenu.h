#pragma once
// The window of an open popup menu: the items in a column in the flat menu look, one
// highlighted under the mouse or by the arrow keys. A click or Enter on an enabled item
// closes the menu and runs the item; Esc, a click outside or another window's activation
// closes it with nothing run. Captions "-" are separators.

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"

class TPopupMenuWindow : public TCustomForm {
  CORVATEL_CLASS(TPopupMenuWindow, TCustomForm)
 public:
  static constexpr int kItemHeight = 20;
  static constexpr int kSeparatorHeight = 7;
  static constexpr int kIconWidth = 24;

  TPopupMenuWindow(TComponent* owner, TPopupMenu* menu, int x, int y);
  explicit TPopupMenuWindow(TComponent* owner) : TCustomForm(owner) {}
  ~TPopupMenuWindow() override;

  TPopupMenu* Menu() const { return menu_; }
  int Highlighted() const { return highlighted_; }
  // The item's band in client coordinates.
  RECT ItemRect(int index);
  // Closes the window and then runs the item, if it may run.
  void Choose(int index);
  void CloseMenu();

 protected:
  void PaintWindow(HDC dc) override;
  void WndProc(TMessage& message) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int ItemAt(POINT p);
  bool Selectable(int index) const;
  void Highlight(int index);
  void Step(int direction);

  TPopupMenu* menu_ = nullptr;
  int highlighted_ = -1;
  bool closing_ = false;
};

// The menu window now open, or nullptr.
TPopupMenuWindow* OpenPopupMenuWindow();
// Opens a menu's window at a screen point; the presenter of TPopupMenu.
void PresentPopupMenu(TPopupMenu* menu, int x, int y);
