#pragma once
// The program's start and end: the units in their fixed order, the application object,
// its title and the three windows.

#include <vector>

#include "platform/framework/Units.h"

inline constexpr const char* kApplicationTitle = " CORVATEL 1.0";

// Every unit the program starts, in order; the picture registrations run as the picture
// holder expects them (built-in entries, GIF pack, PNG, JPEG, raster classes).
std::vector<TUnit> ProgramUnits();

// Starts the units (then `extraUnits`, for tests), initialises the application, sets its
// title and creates the main window, the full-screen view and the details dialog.
void StartProgram(const std::vector<TUnit>& extraUnits = {});
// Runs the finalizations in reverse; the application and its windows go with its unit.
void StopProgram();
