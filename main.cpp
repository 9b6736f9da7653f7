// Corvatel: a picture viewer and slide-show program.

#include <cstdio>
#include <exception>

#include "app/Units.h"
#include "platform/framework/Forms.h"
#include "platform/screen/SdlScreen.h"

int main() {
  try {
    // The screen comes first and stays until the windows are gone.
    SdlScreen screen;
    try {
      StartProgram();
      Application->Run();
    } catch (...) {
      StopProgram();
      throw;
    }
    StopProgram();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "corvatel: %s\n", error.what());
    return 1;
  }
  return 0;
}
