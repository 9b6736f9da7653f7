// libFuzzer target: the PNG picture's loader on arbitrary bytes. Bad data must end in an
// Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>

#include "formats/png/PngCodec.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  PngCodecInitialization();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytesStream stream(data, int64_t(size));
  TPngPicture picture;
  try {
    picture.LoadFromStream(stream);
    // A picture that loaded is copied and written again.
    TPngPicture copy;
    copy.Assign(&picture);
    TMemoryStream out;
    copy.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
