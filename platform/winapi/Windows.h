#pragma once
// The whole Windows-shaped core: window half (WinUser.h) and GDI (WinGdi.h).
#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WinTypes.h"
#include "platform/winapi/WinUser.h"
