/*
 * Holds one process-wide binding: the library handle, a flag, and addresses stored at the same
 * indices as their names.
 */
#include "components/VisualStylesApi.h"

namespace {

HMODULE gLibrary = 0;
bool gLoaded = false;
std::array<FARPROC, kThemeFunctionNames.size()> gFunctions{};

}  // namespace

void LoadThemeLibrary() {
  gLoaded = false;
  const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  gLibrary = LoadLibraryA("uxtheme.dll");
  SetErrorMode(previous);
  // Cleared before the early return, so after a failed load each lookup yields nullptr.
  gFunctions.fill(nullptr);
  if (!gLibrary) return;
  for (size_t i = 0; i < kThemeFunctionNames.size(); ++i) gFunctions[i] = GetProcAddress(gLibrary, kThemeFunctionNames[i]);
  gLoaded = true;
}

void FreeThemeLibrary() {
  // The flag makes a repeated call, or one after a failed load, harmless.
  if (!gLoaded) return;
  gLoaded = false;
  FreeLibrary(gLibrary);
}

bool ThemeLibraryLoaded() { return gLoaded; }
HMODULE ThemeLibrary() { return gLibrary; }
FARPROC ThemeFunction(size_t index) { return index < gFunctions.size() ? gFunctions[index] : nullptr; }

void VisualStylesApiInitialization() { LoadThemeLibrary(); }
void VisualStylesApiFinalization() { FreeThemeLibrary(); }
