// libFuzzer target: the PNG picture's loader on arbitrary bytes, then what the viewer does
// with a picture that loaded: ask its transparency, draw it (at its size, stretched and far
// past the destination), copy it and write it. Bad data must end in an Exception, never a
// crash, a hang or a runaway allocation.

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
    picture.Transparent();
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(40, 30);
    const int32_t w = picture.Width(), h = picture.Height();
    for (const RECT& r : {RECT{0, 0, w, h}, RECT{3, 2, 37, 29}, RECT{-5000, -7000, 30000, 20000}, RECT{30, 20, 0, 0}})
      picture.Draw(target.Canvas(), r);
    TPngPicture copy;
    copy.Assign(&picture);
    TMemoryStream out;
    copy.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
