// SGI images: grey, RGB and RGBA pictures of 8- or 16-bit samples, stored as plain channel
// planes or as run-length rows found through two tables.

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"

CORVATEL_CLASS_IMPL(TSGIGraphic, TBitmap)

namespace {

constexpr size_t kHeaderSize = 512;
constexpr uint16_t kSGIMagic = 474;
constexpr uint8_t kRunLengthStorage = 1;

struct TSGIHeader {
  uint16_t magic = 0;
  uint8_t storage = 0;
  uint8_t bytesPerChannel = 0;
  uint16_t dimension = 0;
  uint16_t xSize = 0;
  uint16_t ySize = 0;
  uint16_t zSize = 0;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t colourMap = 0;
};

TSGIHeader ParseHeader(const uint8_t* b) {
  TSGIHeader h;
  h.magic = ReadU16BE(b);
  h.storage = b[2];
  h.bytesPerChannel = b[3];
  h.dimension = ReadU16BE(b + 4);
  h.xSize = ReadU16BE(b + 6);
  h.ySize = ReadU16BE(b + 8);
  h.zSize = ReadU16BE(b + 10);
  h.minimum = ReadU32BE(b + 12);
  h.maximum = ReadU32BE(b + 16);
  h.colourMap = ReadU32BE(b + 104);
  return h;
}

// The channels a picture of `zSize` channels gives: red, green, blue (and alpha), or
// channel 0 as grey for any other count.
int ChannelsRead(int zSize) { return zSize == 3 || zSize == 4 ? zSize : 1; }

// `count` big-endian 32-bit values from the stream; what it lacks reads as 0.
std::vector<uint32_t> ReadTable(TStream& stream, size_t count) {
  std::vector<uint8_t> bytes(count * 4);
  ReadZeroFilled(stream, bytes.data(), int64_t(bytes.size()));
  std::vector<uint32_t> table(count);
  for (size_t i = 0; i < count; ++i) table[i] = ReadU32BE(bytes.data() + 4 * i);
  return table;
}

}  // namespace

uint32_t TSGIGraphic::TableEntry(const std::vector<uint32_t>& table, int channel, int row) const {
  const size_t index = size_t(row) + size_t(channel) * ySize_;
  return index < table.size() ? table[index] : 0;
}

void TSGIGraphic::Read16BitRow(uint8_t* dest) {
  ReadZeroFilled(*stream_, scratch_.data(), int64_t(xSize_) * 2);
  for (size_t x = 0; x < xSize_; ++x) dest[x] = scratch_[2 * x];
}

void TSGIGraphic::ReadChannelRow(uint8_t* dest, int channel, int row) {
  if (runLength_) {
    size_t packed = 0;
    const uint8_t* source = ReadPackedRow(channel, row, packed);
    decoder_.Decode(source, dest, int32_t(packed), xSize_);
    return;
  }
  const int64_t planeRow = int64_t(channel) * ySize_ + row;
  stream_->SetPosition(start_ + int64_t(kHeaderSize) + planeRow * xSize_ * bytesPerChannel_);
  if (bytesPerChannel_ == 1)
    ReadZeroFilled(*stream_, dest, xSize_);
  else
    Read16BitRow(dest);
}

const uint8_t* TSGIGraphic::ReadPackedRow(int channel, int row, size_t& packed) {
  stream_->SetPosition(start_ + TableEntry(startTable_, channel, row));
  // The stored length may promise more than one row can hold; the scratch row is the limit.
  packed = std::min<uint64_t>(uint64_t(TableEntry(lengthTable_, channel, row)) * bytesPerChannel_, scratch_.size());
  ReadZeroFilled(*stream_, scratch_.data(), int64_t(packed));
  return scratch_.data();
}

void TSGIGraphic::DecodeInterleaved(uint8_t* pixels, const uint8_t* previous, int channels, int row) {
  for (int c = 0; c < channels; ++c) {
    size_t packed = 0;
    const uint8_t* source = ReadPackedRow(c, row, packed);
    // Blue, green, red (alpha): red goes to byte 2 of each pixel.
    const size_t at = c < 3 ? size_t(2 - c) : 3;
    const size_t written = size_t(decoder_.DecodeStrided(source, pixels + at, int32_t(packed), xSize_, channels));
    // A cut row keeps, past its end, the samples of the row decoded before it (0 for the first).
    for (size_t x = written; x < xSize_; ++x) pixels[x * channels + at] = previous ? previous[x * channels + at] : 0;
  }
}

void TSGIGraphic::ReadAndDecode(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha, int row) {
  uint8_t* const channels[] = {red, green, blue, alpha};
  for (int c = 0; c < 4; ++c)
    if (channels[c]) ReadChannelRow(channels[c], c, row);
}

void TSGIGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  stream_ = &stream;
  start_ = stream.Position();

  uint8_t headerBytes[kHeaderSize];
  ReadZeroFilled(stream, headerBytes, kHeaderSize);
  const TSGIHeader h = ParseHeader(headerBytes);
  if (h.magic != kSGIMagic) throw Exception(SSGIInvalidImage);

  xSize_ = h.xSize;
  ySize_ = h.ySize;
  // Samples are bytes or 16-bit words; any size other than 1 is read as words.
  bytesPerChannel_ = h.bytesPerChannel == 1 ? 1 : 2;
  const int channels = ChannelsRead(h.zSize);
  const int bitsPerPixel = channels == 1 ? 8 : 8 * channels;
  CheckPictureBudget(h.xSize, h.ySize, bitsPerPixel);
  scratch_.assign(size_t(3) * h.xSize * bytesPerChannel_, 0);

  runLength_ = h.storage == kRunLengthStorage;
  decoder_.SampleSize = uint8_t(bytesPerChannel_);
  startTable_.clear();
  lengthTable_.clear();
  if (runLength_) {
    // Only the entries of the channels read: they open each table, channel after channel.
    const size_t entries = size_t(h.ySize) * h.zSize;
    const size_t used = size_t(h.ySize) * std::min<int>(channels, h.zSize);
    startTable_ = ReadTable(stream, used);
    stream.SetPosition(start_ + int64_t(kHeaderSize) + int64_t(entries) * 4);
    lengthTable_ = ReadTable(stream, used);
  }

  SetPixelFormat(channels == 4 ? pf32bit : channels == 3 ? pf24bit : pf8bit);
  if (channels == 1) {
    TRasterPalette grey;
    grey.SetGrey();
    AssignRasterPalette(*this, grey);
  }
  SetSize(h.xSize, h.ySize);
  if (h.xSize == 0 || h.ySize == 0) return;

  std::vector<uint8_t> planes(size_t(4) * h.xSize, 0);
  uint8_t* red = planes.data();
  uint8_t* green = red + h.xSize;
  uint8_t* blue = green + h.xSize;
  uint8_t* alpha = blue + h.xSize;
  const size_t width = h.xSize;
  // Run-length byte samples in colour are decoded straight into the bitmap's rows.
  const bool interleaved = runLength_ && bytesPerChannel_ == 1 && channels != 1;
  for (int i = 0; i < h.ySize; ++i) {
    uint8_t* row = static_cast<uint8_t*>(ScanLine(h.ySize - 1 - i));
    if (interleaved) {
      DecodeInterleaved(row, i > 0 ? static_cast<const uint8_t*>(ScanLine(h.ySize - i)) : nullptr, channels, i);
    } else if (channels == 1) {
      ReadAndDecode(row, nullptr, nullptr, nullptr, i);
    } else if (channels == 3) {
      ReadAndDecode(red, green, blue, nullptr, i);
      RGBPlanarToBGR({red, width}, {green, width}, {blue, width}, {row, 3 * width}, 8, int(3 * width));
    } else {
      ReadAndDecode(red, green, blue, alpha, i);
      RGBAPlanarToBGRA({red, width}, {green, width}, {blue, width}, {alpha, width}, {row, 4 * width}, 8,
                       int(4 * width));
    }
  }
  scratch_.clear();
  scratch_.shrink_to_fit();
}
