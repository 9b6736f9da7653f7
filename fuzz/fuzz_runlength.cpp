// libFuzzer target: the run-length decoders on arbitrary bytes. Byte 0 chooses the
// decoder (PackBits, PCX, SGI bytes, SGI words, Dr. Halo, RLA), bytes 1 and 2 the room
// (little-endian), the rest is packed data. Output buffers are exactly the room, so the
// sanitizer sees any write past it. The Dr. Halo decoder decodes row after row from one
// buffer as its reader does, and must move the pointer forward and never past the end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "formats/raster/RasterCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t room = size_t(data[1] | (data[2] << 8));
  const uint8_t* packed = data + 3;
  const uint8_t* const end = data + size;
  auto out = std::make_unique<uint8_t[]>(room);
  std::unique_ptr<TDecoder> decoder;
  switch (data[0] % 6) {
    case 0: decoder = std::make_unique<TPackbitsRLE>(); break;
    case 1: decoder = std::make_unique<TPCXRLE>(); break;
    case 2:
    case 3: {
      auto sgi = std::make_unique<TSGIRLE>();
      sgi->SampleSize = data[0] % 6 == 2 ? 1 : 2;
      decoder = std::move(sgi);
      break;
    }
    case 4: {
      TCUTRLE cut;
      const uint8_t* cursor = packed;
      while (cursor < end) {
        const uint8_t* before = cursor;
        cut.Decode(cursor, out.get(), int32_t(end - cursor), int32_t(room));
        if (cursor <= before || cursor > end) std::abort();
      }
      return 0;
    }
    default: decoder = std::make_unique<TRLADecoder>(); break;
  }
  const uint8_t* source = packed;
  decoder->Decode(source, out.get(), int32_t(end - packed), int32_t(room));
  if (source != packed) std::abort();
  return 0;
}
