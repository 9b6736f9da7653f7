// libFuzzer target: the run-length decoders on arbitrary bytes. Byte 0 chooses the
// decoder (PackBits, PCX, SGI bytes, SGI words, Dr. Halo, RLA), bytes 1 and 2 the room
// (little-endian), the rest is packed data. Output buffers are exactly the room, so the
// sanitizer sees any write past it. The Dr. Halo decoder decodes row after row from one
// buffer as its reader does, and must move the pointer forward and never past the end. The
// PCX stream is decoded a second time piece after piece (byte 0 also choosing the pieces'
// size), resuming where each call says it stopped, and must give the same bytes; and once
// more through the portable block loop, which must agree with the shuffling one. SGI byte
// rows are decoded again at a stride, which must give the same samples.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
  if (auto* pcx = dynamic_cast<TPCXRLE*>(decoder.get())) {
    const size_t packedSize = size_t(end - packed), total = pcx->Written;
    if (pcx->Consumed > packedSize || total > room || pcx->CutRun > 63) std::abort();
    TPCXRLE portable;
    portable.PortableBlocks = true;
    auto plain = std::make_unique<uint8_t[]>(room);
    const uint8_t* start = packed;
    portable.Decode(start, plain.get(), int32_t(packedSize), int32_t(room));
    if (portable.Consumed != pcx->Consumed || portable.Written != total || portable.CutRun != pcx->CutRun ||
        (pcx->CutRun > 0 && portable.CutValue != pcx->CutValue) || std::memcmp(plain.get(), out.get(), total) != 0)
      std::abort();
    const size_t piece = 1 + data[0] / 6 % 80;
    auto again = std::make_unique<uint8_t[]>(room);
    TPCXRLE pieces;
    size_t at = 0, written = 0, cutRun = 0;
    uint8_t cutValue = 0;
    while (written < room) {
      const size_t part = std::min(piece, room - written);
      const size_t rest = std::min(cutRun, part);
      std::memset(again.get() + written, cutValue, rest);
      cutRun -= rest;
      const uint8_t* from = packed + at;
      pieces.Decode(from, again.get() + written + rest, int32_t(packedSize - at), int32_t(part - rest));
      at += pieces.Consumed;
      written += rest + pieces.Written;
      if (pieces.CutRun > 0) cutRun = pieces.CutRun, cutValue = pieces.CutValue;
      if (rest + pieces.Written < part) break;
    }
    if (written != total || std::memcmp(again.get(), out.get(), total) != 0) std::abort();
  }
  if (data[0] % 6 == 2 && room > 0) {
    // The strided form must write the plain form's samples and nothing between them.
    const int stride = 2 + data[0] / 6 % 3;
    const size_t span = (room - 1) * size_t(stride) + 1;
    auto spread = std::make_unique<uint8_t[]>(span);
    auto plain = std::make_unique<uint8_t[]>(room);
    std::memset(spread.get(), 0xA5, span);
    std::memset(plain.get(), 0xA5, room);
    source = packed;
    decoder->Decode(source, plain.get(), int32_t(end - packed), int32_t(room));
    auto& sgi = static_cast<TSGIRLE&>(*decoder);
    const size_t written = size_t(sgi.DecodeStrided(packed, spread.get(), int32_t(end - packed), int32_t(room), stride));
    if (written > room) std::abort();
    for (size_t i = 0; i < span; ++i) {
      const bool sample = i % size_t(stride) == 0;
      const uint8_t want = sample && i / size_t(stride) < written ? plain[i / size_t(stride)] : 0xA5;
      if (spread[i] != want) std::abort();
    }
    for (size_t k = written; k < room; ++k)
      if (plain[k] != 0xA5) std::abort();
  }
  return 0;
}
