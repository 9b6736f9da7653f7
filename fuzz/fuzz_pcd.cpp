// libFuzzer target: the Photo-CD reader. Bad data must end in an Exception, never a crash,
// a hang or a runaway allocation.
//
// A pack's base image ends past 786 KB, beyond what a fuzz input holds, so the input
// drives a pack: the first byte 0 makes the rest the whole file; otherwise the first byte
// is the orientation byte, the next two cut the pack short by up to 64 KB, and the rest
// overwrites the base image from its first row pair.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr size_t kBase = 0x30000, kOrientation = 0x2F84B;
constexpr size_t kPackSize = kBase + 3 * 768 * 512 / 2;

void Load(const uint8_t* data, size_t size) {
  TBytesStream stream(data, int64_t(size));
  TPCDGraphic graphic;
  try {
    graphic.LoadFromStream(stream);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] == 0) {
    Load(data + 1, size - 1);
    return 0;
  }
  static std::vector<uint8_t> pack;
  pack.assign(kPackSize, 0x80);
  std::memcpy(pack.data() + 0x800, "PCD_IPI", 7);
  pack[kOrientation] = data[0];
  size_t cut = 0;
  if (size >= 3) {
    cut = size_t(data[1] | (data[2] << 8));
    std::memcpy(pack.data() + kBase, data + 3, std::min(size - 3, kPackSize - kBase));
  }
  Load(pack.data(), kPackSize - cut);
  return 0;
}
