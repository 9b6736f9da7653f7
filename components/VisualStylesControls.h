#pragma once
// The visual-styles component: no properties, no behaviour beyond the rules of its
// construction. A form carries at most one; a second one, or one whose owner is not a
// form, beeps and aborts silently (EAbort), which ends the creation of a form whose
// description holds it.

#include "platform/framework/Component.h"

class TVisualStyles : public TComponent {
  CORVATEL_CLASS(TVisualStyles, TComponent)
 public:
  explicit TVisualStyles(TComponent* owner);
};

// Makes the component creatable from form descriptions.
void VisualStylesControlsInitialization();
void VisualStylesControlsFinalization();
