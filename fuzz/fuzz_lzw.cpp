// libFuzzer target: the TIFF and GIF LZW decoders on arbitrary bytes. Byte 0 chooses the
// decoder (bit 4: GIF, with the low four bits as its minimum code size), bytes 1 and 2 the
// room (little-endian), the rest is packed data. Each input is decoded twice with one
// decoder, as the TIFF reader decodes strip after strip, the second time with half the
// room. Output buffers are exactly the room, so the sanitizer sees any write past it;
// the only error allowed is the invalid-opcode Exception.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "formats/raster/RasterCompression.h"
#include "platform/rtl/SysUtils.h"

namespace {

void DecodeInto(TDecoder& decoder, const uint8_t* packed, size_t size, size_t room) {
  auto out = std::make_unique<uint8_t[]>(room);
  const uint8_t* source = packed;
  try {
    decoder.Decode(source, out.get(), int32_t(size), int32_t(room));
  } catch (const Exception&) {
  }
  if (source != packed) std::abort();  // only TCUTRLE moves Source
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t room = size_t(data[1] | (data[2] << 8));
  const uint8_t* packed = data + 3;
  const size_t packedSize = size - 3;
  std::unique_ptr<TDecoder> decoder;
  if (data[0] & 0x10) {
    auto gif = std::make_unique<TGIFLZW>();
    gif->InitialCodeSize = data[0] & 0x0F;
    decoder = std::move(gif);
  } else {
    decoder = std::make_unique<TTIFFLZW>();
  }
  DecodeInto(*decoder, packed, packedSize, room);
  DecodeInto(*decoder, packed, packedSize, room / 2);
  return 0;
}
