#include "app/Zooms.h"

TViewForm* ViewForm = nullptr;

CORVATEL_COMPONENT_CLASS_IMPL(TViewForm, TForm)

TViewForm::TViewForm(TComponent* owner) : TForm(owner) { LoadDescription("forms/Zooms.form", TBindings()); }
