// libFuzzer target: the picture holder's classes on arbitrary bytes. The input is one byte
// n (< 8), an extension of n bytes looked up in the file-format registry, then the file.
// Bad data must end in an Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/png/PngCodec.h"
#include "formats/raster/RasterFormats.h"
#include "fuzz/FuzzSupport.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Jpeg.h"
#include "platform/packs/GifPack.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  GifPackInitialization();
  PngCodecInitialization();
  JpegInitialization();
  RegisterGraphicClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || data[0] >= 8 || size < 1u + data[0]) return 0;
  std::string extension(reinterpret_cast<const char*>(data + 1), data[0]);
  TGraphicClass cls = TFileFormatsList::Instance().FindExt(extension);
  if (!cls || !cls->create) return 0;
  data += 1 + extension.size();
  size -= 1 + extension.size();
  std::unique_ptr<TObject> object(cls->create());
  auto* graphic = As<TGraphic>(object.get());
  if (!graphic) return 0;
  TBytesStream stream(data, int64_t(size));
  try {
    graphic->LoadFromStream(stream);
    // Pictures that decode on first use (JPEG) decode here.
    if (!graphic->Empty() && int64_t(graphic->Width()) * graphic->Height() <= (1 << 22)) {
      TBitmap target;
      target.SetSize(64, 64);
      RECT r{0, 0, 64, 64};
      target.Canvas()->StretchDraw(r, graphic);
    }
  } catch (const Exception&) {
  }
  return 0;
}
