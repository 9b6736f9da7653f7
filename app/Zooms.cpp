#include "app/Zooms.h"

#include "app/ImageAdapter.h"
#include "app/Programme.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Timer.h"

TViewForm* ViewForm = nullptr;

CORVATEL_COMPONENT_CLASS_IMPL(TViewForm, TForm)

namespace {

const TBindings& ViewBindings() {
  using F = TViewForm;
  static const TBindings bindings = [] {
    TBindings b;
    b.Bind("ImageAdapter1", &F::ImageAdapter1).Bind("PopupMenu1", &F::PopupMenu1);
    b.On("FormShow", &F::FormShow)
        .On("FormActivate", &F::FormActivate)
        .On("FormClose", &F::FormClose)
        .On("ImageAdapter1Click", &F::ImageAdapter1Click)
        .On("PopupMenu1Popup", &F::PopupMenu1Popup);
    return b;
  }();
  return bindings;
}

}  // namespace

TViewForm::TViewForm(TComponent* owner) : TForm(owner) { LoadDescription("forms/Zooms.form", ViewBindings()); }

TViewForm::~TViewForm() {
  // The components go while the form's members are still whole.
  BeginDestroy();
}

void TViewForm::FormShow(TObject*) { ImageAdapter1->SetPicture(PrincipalForm->ImageAdapter1->Picture()); }

// Every activation, also a return from another window, covers the screen again.
void TViewForm::FormActivate(TObject*) {
  if (HWND taskbar = FindWindowA(kTaskbarClassName, nullptr)) ShowWindow(taskbar, SW_HIDE);
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetLeft(0);
  SetTop(0);
  SetHeight(Screen->Height());
  SetWidth(Screen->Width());
}

void TViewForm::FormClose(TObject*, TCloseAction&) {
  if (HWND taskbar = FindWindowA(kTaskbarClassName, nullptr)) ShowWindow(taskbar, SW_RESTORE);
  PrincipalForm->Timer1->SetEnabled(false);
}

// Pause or resume; a resumed show steps again one full interval later.
void TViewForm::ImageAdapter1Click(TObject*) {
  TTimer* timer = PrincipalForm->Timer1;
  timer->SetEnabled(!timer->Enabled());
}

// The menu has no items: the right click only closes the view.
void TViewForm::PopupMenu1Popup(TObject*) { Close(); }
