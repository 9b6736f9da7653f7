// libFuzzer target: the Autodesk reader on arbitrary bytes. Bad data must end in an
// Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// A short file legitimately sizes its bitmap up to the memory budget (the rows it lacks
// read as zeros); such headers are left to the unit tests so that each run stays fast.
constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 6 && uint64_t(data[2] | (data[3] << 8)) * uint64_t(data[4] | (data[5] << 8)) > kMaxFuzzPixels)
    return 0;
  TBytesStream stream(data, int64_t(size));
  TAutodeskGraphic graphic;
  try {
    graphic.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
