// libFuzzer target: the TIFF reader on arbitrary bytes. Bad data must end in an
// Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>

#include "formats/raster/RasterFormats.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytesStream stream(data, int64_t(size));
  TTIFFGraphic graphic;
  try {
    graphic.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
