#include "app/Informations.h"

#include "app/ImageAdapter.h"
#include "app/Programme.h"
#include "components/TitleBar.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"
#include "platform/rtl/SysUtils.h"

TInformationForm* InformationForm = nullptr;

CORVATEL_COMPONENT_CLASS_IMPL(TInformationForm, TForm)

namespace {

const TBindings& InformationBindings() {
  using F = TInformationForm;
  static const TBindings bindings = [] {
    TBindings b;
    b.Bind("Panel4", &F::Panel4)
        .Bind("ImageAdapter1", &F::ImageAdapter1)
        .Bind("PopupMenu1", &F::PopupMenu1)
        .Bind("Label5", &F::Label5)
        .Bind("Label1", &F::Label1)
        .Bind("Label3", &F::Label3)
        .Bind("Label15", &F::Label15)
        .Bind("Label6", &F::Label6)
        .Bind("Label2", &F::Label2)
        .Bind("Label13", &F::Label13)
        .Bind("Label14", &F::Label14)
        .Bind("Label8", &F::Label8)
        .Bind("Label4", &F::Label4)
        .Bind("Label9", &F::Label9)
        .Bind("Label11", &F::Label11)
        .Bind("Label10", &F::Label10)
        .Bind("Label12", &F::Label12)
        .Bind("Titlebar1", &F::Titlebar1);
    b.On("FormShow", &F::FormShow).On("PopupMenu1Popup", &F::PopupMenu1Popup);
    return b;
  }();
  return bindings;
}

}  // namespace

TInformationForm::TInformationForm(TComponent* owner) : TForm(owner) {
  LoadDescription("forms/Informations.form", InformationBindings());
}

TInformationForm::~TInformationForm() {
  // The components go while the form's members are still whole.
  BeginDestroy();
}

// Every showing replaces the copy and the texts. The store describes the preview's
// picture, also after a slide show, whose steps record it as the selection does.
void TInformationForm::FormShow(TObject*) {
  const TPrincipalForm* main = PrincipalForm;
  ImageAdapter1->SetPicture(main->ImageAdapter1->Picture());
  Label1->SetCaption(ExtractFileName(main->FileEdit->Text()));
  Label2->SetCaption(main->LabelFormat->Caption());
  Label15->SetCaption(main->LabelRepertoire->Caption());
  Label4->SetCaption(main->LabelLARGEUR->Caption());
  Label11->SetCaption(main->LabelHauteur->Caption());
  Label12->SetCaption(main->LabelTAILLE->Caption());
  Label14->SetCaption(main->LabelDate->Caption());
}

// The menu has no items: the right click only closes the dialog.
void TInformationForm::PopupMenu1Popup(TObject*) { Close(); }
