// libFuzzer target: the Targa reader on arbitrary bytes. Bad data must end in an
// Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// Headers of huge pictures that read no pixels (unknown image types or pixel sizes)
// legitimately size a bitmap up to the memory budget; they are left to the unit tests so
// that each run stays fast.
constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 16 && uint64_t(data[12] | (data[13] << 8)) * uint64_t(data[14] | (data[15] << 8)) > kMaxFuzzPixels)
    return 0;
  TBytesStream stream(data, int64_t(size));
  TTargaGraphic graphic;
  try {
    graphic.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
