/*
 * Implements a component whose constructor checks where it is placed, and registers its class for
 * creation by name.
 */
#include "components/VisualStylesControls.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Properties.h"

CORVATEL_COMPONENT_CLASS_IMPL(TVisualStyles, TComponent)

TVisualStyles::TVisualStyles(TComponent* owner) : TComponent(owner) {
  auto refuse = [] {
    MessageBeep(0);
    Abort();
  };
  if (!dynamic_cast<TCustomForm*>(owner)) refuse();
  // The new component is already among the owner's, so one match is itself.
  int count = 0;
  for (int i = 0; i < owner->ComponentCount() && count < 2; ++i)
    if (dynamic_cast<TVisualStyles*>(owner->Components(i))) ++count;
  if (count >= 2) refuse();
}

void VisualStylesControlsInitialization() { RegisterComponentClass<TVisualStyles>(); }

void VisualStylesControlsFinalization() {}
