/*
 * Keeps a stack of started units, pushing each one only after its initialization has returned, so
 * one that raises is not finalized itself.
 */
#include "platform/framework/Units.h"

namespace {
std::vector<TUnit>& Started() {
  static std::vector<TUnit> started;
  return started;
}
}  // namespace

void InitializeUnits(const std::vector<TUnit>& units) {
  for (const TUnit& unit : units) {
    try {
      if (unit.initialization) unit.initialization();
    } catch (...) {
      FinalizeUnits();
      throw;
    }
    Started().push_back(unit);
  }
}

void FinalizeUnits() {
  auto& started = Started();
  while (!started.empty()) {
    TUnit unit = started.back();
    // Popped before the call, so a finalization that raises is not run again.
    started.pop_back();
    if (unit.finalization) unit.finalization();
  }
}
