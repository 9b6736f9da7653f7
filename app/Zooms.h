#pragma once
// The full-screen view of the slide show: a borderless window over the whole primary
// screen, on top of every other, with the taskbar hidden while it is open. The main
// window's timer runs the show and loads each picture into ImageAdapter1; a click here
// pauses or resumes it, a right click closes the view.

#include "platform/framework/Forms.h"

class TImageAdapter;
class TPopupMenu;

class TViewForm : public TForm {
  CORVATEL_CLASS(TViewForm, TForm)
 public:
  explicit TViewForm(TComponent* owner);
  ~TViewForm() override;

  // Handlers bound by the description.
  void FormShow(TObject* sender);
  void FormActivate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void ImageAdapter1Click(TObject* sender);
  void PopupMenu1Popup(TObject* sender);

  // The components of the description.
  TImageAdapter* ImageAdapter1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
};

extern TViewForm* ViewForm;

// The class name of the taskbar's window, hidden while the view is open.
inline constexpr const char* kTaskbarClassName = "Shell_TrayWnd";
