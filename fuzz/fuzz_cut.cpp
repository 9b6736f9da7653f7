// libFuzzer target: the Dr. Halo reader with its palette file on arbitrary bytes. The
// input is a 2-byte length n (little-endian), n bytes of palette file, then the picture;
// both are written to a folder of the target's own and the picture is loaded from its
// file, so that the palette file beside it is read too. Bad data must end in an
// Exception, never a crash, a hang or a runaway allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/raster/RasterFormats.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string folder;

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  char name[] = "/tmp/fuzz_cut.XXXXXX";
  if (!mkdtemp(name)) std::abort();
  folder = name;
  std::atexit([] {
    std::remove((folder + "/p.pal").c_str());
    std::remove((folder + "/p.cut").c_str());
    std::remove(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t paletteSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  WriteFile(folder + "/p.pal", data + 2, paletteSize);
  WriteFile(folder + "/p.cut", data + 2 + paletteSize, size - 2 - paletteSize);
  TCUTGraphic graphic;
  try {
    graphic.LoadFromFile(folder + "/p.cut");
  } catch (const Exception&) {
  }
  return 0;
}
