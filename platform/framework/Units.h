#pragma once
// Unit start-up: each unit that registers or binds something at start names an
// initialization and a finalization. main() runs the initializations in the fixed unit
// order; at exit the finalizations run in the reverse order, before the application
// object frees the forms. Nothing relies on the order of static constructors.

#include <vector>

struct TUnit {
  const char* name;
  void (*initialization)();  // may be nullptr
  void (*finalization)();    // may be nullptr
};

// Runs the initializations in order. When one raises, the units already started are
// finalized and the error passes on.
void InitializeUnits(const std::vector<TUnit>& units);
// Runs the finalizations of the started units, the last started first; once.
void FinalizeUnits();
