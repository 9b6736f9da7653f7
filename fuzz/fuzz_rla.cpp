// libFuzzer target: the Wavefront RLA reader on arbitrary bytes. Bad data must end in an
// Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>

#include "formats/raster/RasterFormats.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return LoadForFuzzing<TRLAGraphic>(data, size);
}
