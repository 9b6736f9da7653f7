// Image data chunks.

#include <cstring>

#include "formats/png/PngCodec.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkIDAT, TChunk)

bool TChunkIDAT::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  // The image data of a file is one zlib stream cut into consecutive chunks: join them,
  // each checked, so that writing the picture back loses none of it.
  for (;;) {
    const int64_t mark = stream.Position();
    uint8_t frame[8];
    if (ReadUpTo(stream, frame, 8) != 8 || !SameChunkName(frame + 4, "IDAT")) {
      stream.SetPosition(mark);
      break;
    }
    const uint32_t partLength = ReadU32BE(frame);
    if (partLength > kMaxChunkLength - static_cast<uint32_t>(PayloadSize)) {
      stream.SetPosition(mark);  // the loader refuses or skips it
      break;
    }
    TChunk part(OwnerPicture);
    part.ReadFromStream(stream, frame + 4, partLength);
    const int32_t start = PayloadSize;
    SetDataSize(PayloadSize + part.PayloadSize);
    if (part.PayloadSize > 0)
      std::memcpy(Payload.data() + start, part.Payload.data(), static_cast<size_t>(part.PayloadSize));
  }
  return true;
}
