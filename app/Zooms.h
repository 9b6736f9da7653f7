#pragma once
// The full-screen view; it gets its components and behaviour with the slide show.

#include "platform/framework/Forms.h"

class TViewForm : public TForm {
  CORVATEL_CLASS(TViewForm, TForm)
 public:
  explicit TViewForm(TComponent* owner);
};

extern TViewForm* ViewForm;
