#pragma once
// The details dialog; it gets its components and behaviour with the slide show.

#include "platform/framework/Forms.h"

class TInformationForm : public TForm {
  CORVATEL_CLASS(TInformationForm, TForm)
 public:
  explicit TInformationForm(TComponent* owner);
};

extern TInformationForm* InformationForm;
