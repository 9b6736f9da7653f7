#include "app/Informations.h"

TInformationForm* InformationForm = nullptr;

CORVATEL_COMPONENT_CLASS_IMPL(TInformationForm, TForm)

TInformationForm::TInformationForm(TComponent* owner) : TForm(owner) { LoadDescription("forms/Informations.form", TBindings()); }
