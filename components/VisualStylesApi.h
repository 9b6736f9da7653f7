#pragma once
// The binding of the visual-styles library, uxtheme.dll: loaded at start with the
// addresses of 46 of its functions, released at exit. The library may be missing, or lack
// some names; the program runs on either way, since nothing calls through the addresses.

#include <array>
#include <cstddef>

#include "platform/winapi/Windows.h"

inline constexpr std::array<const char*, 46> kThemeFunctionNames = {
    "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeText",
    "GetThemeBackgroundContentRect", "GetThemeBackgroundExtent", "GetThemeTextExtent",
    "GetThemePartSize", "GetThemeTextMetrics", "GetThemeBackgroundRegion", "HitTestThemeBackground",
    "DrawThemeEdge", "DrawThemeIcon", "IsThemePartDefined", "IsThemeBackgroundPartiallyTransparent",
    "GetThemeColor", "GetThemeMetric", "GetThemeString", "GetThemeBool", "GetThemeInt",
    "GetThemeEnumValue", "GetThemePosition", "GetThemeFont", "GetThemeRect", "GetThemeMargins",
    "GetThemeIntList", "SetWindowTheme", "GetThemeFilename", "GetThemeSysColor",
    "GetThemeSysColorBrush", "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont",
    "GetThemeSysString", "GetThemeSysInt", "IsThemeActive", "IsAppThemed", "GetWindowTheme",
    "EnableThemeDialogTexture", "IsThemeDialogTextureEnabled", "GetThemeAppProperties",
    "SetThemeAppProperties", "GetCurrentThemeName", "GetThemeDocumentationProperty",
    "DrawThemeParentBackground", "EnableTheming"};

// Loads the library without the system's error box and looks up every name; run once by
// the unit's initialization, before the forms are made.
void LoadThemeLibrary();
// Releases the library when it was loaded.
void FreeThemeLibrary();

// The state of the binding.
bool ThemeLibraryLoaded();
HMODULE ThemeLibrary();
// The address looked up for kThemeFunctionNames[index]; none when missing.
FARPROC ThemeFunction(size_t index);

void VisualStylesApiInitialization();
void VisualStylesApiFinalization();
