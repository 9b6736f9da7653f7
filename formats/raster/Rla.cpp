// Wavefront RLA images: the active window's rows, found through a table of row offsets,
// each row one run-length channel after another.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TRLAGraphic, TBitmap)

namespace {

constexpr size_t kHeaderSize = 740;

// The fields of the header that loading uses; the rest is text, or numbers not applied.
struct TRLAHeader {
  int16_t activeLeft = 0;
  int16_t activeRight = 0;
  int16_t activeBottom = 0;
  int16_t activeTop = 0;
  uint16_t colourChannels = 0;
  uint16_t matteChannels = 0;
};

TRLAHeader ParseHeader(const uint8_t* b) {
  TRLAHeader h;
  h.activeLeft = int16_t(ReadU16BE(b + 8));
  h.activeRight = int16_t(ReadU16BE(b + 10));
  h.activeBottom = int16_t(ReadU16BE(b + 12));
  h.activeTop = int16_t(ReadU16BE(b + 14));
  h.colourChannels = ReadU16BE(b + 20);
  h.matteChannels = ReadU16BE(b + 22);
  return h;
}

// Reads one channel of a row, a 2-byte length and that many packed bytes, and decodes it
// into `samples`. Every packet yields at least one sample for each two packed bytes, so
// bytes past twice the width cannot reach the row: they are checked to be there, as the
// whole channel is read exactly, and stepped over.
void ReadChannel(TStream& stream, TRLADecoder& decoder, std::vector<uint8_t>& packed, std::span<uint8_t> samples) {
  uint8_t lengthBytes[2];
  stream.ReadBuffer(lengthBytes, 2);
  const uint16_t length = ReadU16BE(lengthBytes);
  if (StreamRemaining(stream) < length) throw EReadError(SReadError);
  const size_t used = std::min<size_t>(length, packed.size());
  stream.ReadBuffer(packed.data(), int64_t(used));
  if (used < length) stream.Seek(int64_t(length - used), soCurrent);
  const uint8_t* source = packed.data();
  decoder.Decode(source, samples.data(), int32_t(used), int32_t(samples.size()));
}

}  // namespace

void TRLAGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  TStreamStart start(stream);

  uint8_t headerBytes[kHeaderSize];
  stream.ReadBuffer(headerBytes, kHeaderSize);
  const TRLAHeader h = ParseHeader(headerBytes);
  if (h.colourChannels != 3 && h.colourChannels != 4) throw Exception(SRLAMustBeRGB);

  const bool withAlpha = h.matteChannels != 0;
  SetPixelFormat(withAlpha ? pf32bit : pf24bit);
  const int32_t width = int32_t(h.activeRight) - h.activeLeft + 1;
  const int32_t height = std::abs(int32_t(h.activeBottom) - h.activeTop) + 1;
  const bool bottomUp = h.activeBottom < h.activeTop;
  // A window whose right edge lies left of its left edge holds no pixels.
  if (width <= 0) return;

  CheckPictureBudget(width, height, withAlpha ? 32 : 24);
  std::vector<uint8_t> tableBytes(size_t(height) * 4);
  stream.ReadBuffer(tableBytes.data(), int64_t(tableBytes.size()));
  std::vector<uint32_t> offsets(static_cast<size_t>(height));
  for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = ReadU32BE(tableBytes.data() + 4 * i);

  SetSize(width, height);
  TRLADecoder decoder;
  std::vector<uint8_t> packed(std::min<size_t>(2 * size_t(width), 0xFFFF));
  // A channel that decodes short keeps the previous row's samples past its end.
  std::vector<uint8_t> planes(size_t(4) * width, 0);
  const size_t w = size_t(width);
  const std::span<uint8_t> red(planes.data(), w), green(red.data() + w, w), blue(green.data() + w, w),
      alpha(blue.data() + w, w);

  for (int32_t i = 0; i < height; ++i) {
    start.Seek(offsets[size_t(i)]);
    uint8_t* row = static_cast<uint8_t*>(ScanLine(bottomUp ? height - 1 - i : i));
    ReadChannel(stream, decoder, packed, red);
    ReadChannel(stream, decoder, packed, green);
    ReadChannel(stream, decoder, packed, blue);
    if (withAlpha) {
      ReadChannel(stream, decoder, packed, alpha);
      RGBAPlanarToBGRA(red, green, blue, alpha, {row, 4 * w}, 8, int(4 * w));
    } else {
      RGBPlanarToBGR(red, green, blue, {row, 3 * w}, 8, int(3 * w));
    }
  }
}
