// Photoshop documents: the composite image that follows the header, the colour-mode data,
// the image resources and the layer information, raw or PackBits-compressed.

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TPSDGraphic, TBitmap)

namespace {

constexpr size_t kHeaderSize = 26;
constexpr char kSignature[4] = {'8', 'B', 'P', 'S'};
constexpr uint16_t kPackBits = 1;
// The longest run a PackBits packet of two bytes stands for.
constexpr int64_t kPackBitsRun = 128;

enum TPSDColorMode : uint16_t {
  kModeBitmap = 0,
  kModeGreyscale = 1,
  kModeIndexed = 2,
  kModeRGB = 3,
  kModeCMYK = 4,
  kModeDuotone = 8,
  kModeLab = 9,
};

struct TPSDHeader {
  uint8_t signature[4] = {};
  uint16_t version = 0;
  uint16_t channels = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint16_t depth = 0;
  uint16_t colorMode = 0;
};

TPSDHeader ParseHeader(const uint8_t* b) {
  TPSDHeader h;
  std::memcpy(h.signature, b, 4);
  h.version = ReadU16BE(b + 4);
  h.channels = ReadU16BE(b + 12);
  h.rows = ReadU32BE(b + 14);
  h.columns = ReadU32BE(b + 18);
  h.depth = ReadU16BE(b + 22);
  h.colorMode = ReadU16BE(b + 24);
  return h;
}

// How a colour mode is stored and shown. Modes without a path (multichannel and the rest)
// get a bitmap of the header's size whose pixels are not read.
enum class TPixelPath { None, SinglePlane, Planar };
struct TModeLayout {
  TPixelPath path = TPixelPath::None;
  TPixelFormat format = pfDevice;
  int bitsPerPixel = 32;  // the device's format, at most
  int planes = 0;         // the channel planes the picture is made of
};

TModeLayout LayoutOf(uint16_t colorMode) {
  switch (colorMode) {
    case kModeBitmap: return {TPixelPath::SinglePlane, pf1bit, 1, 1};
    case kModeGreyscale:
    case kModeIndexed:
    case kModeDuotone: return {TPixelPath::SinglePlane, pf8bit, 8, 1};
    case kModeRGB:
    case kModeLab: return {TPixelPath::Planar, pf24bit, 24, 3};
    case kModeCMYK: return {TPixelPath::Planar, pf24bit, 24, 4};
    default: return {};
  }
}

// The bytes of one stored row of one channel. Single-plane pictures of 16 bits keep two
// bytes a sample and show the high-order one; planar samples take depth div 8 bytes.
int64_t FileRowBytes(const TPSDHeader& h, const TModeLayout& layout) {
  if (h.colorMode == kModeBitmap) return (int64_t(h.columns) + 7) / 8;
  if (layout.path == TPixelPath::SinglePlane) return int64_t(h.columns) * (h.depth == 16 ? 2 : 1);
  return int64_t(h.columns) * (h.depth / 8);
}

uint16_t ReadU16(TStream& stream) {
  uint8_t b[2];
  stream.ReadBuffer(b, 2);
  return ReadU16BE(b);
}

uint32_t ReadU32(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return ReadU32BE(b);
}

// Moves past a section by its length; a length that runs past the end shows as the read
// error of the next read.
void SkipSection(TStream& stream) { stream.Seek(int64_t(ReadU32(stream)), soCurrent); }

// Data that the stream cannot hold is refused with the read error its read would raise,
// before a buffer or the bitmap is sized for it.
void RequireRemaining(TStream& stream, int64_t bytes) {
  if (bytes > StreamRemaining(stream)) throw EReadError(SReadError);
}

// Buffers whose sizes come from the file are held to the picture budget and to the sizes
// a decoder takes.
void CheckBufferSize(int64_t bytes) {
  if (bytes > INT32_MAX || !WithinPictureBudget(bytes)) throw EOutOfMemory(SOutOfMemory);
}

std::vector<uint8_t> AllocateBuffer(int64_t bytes) {
  CheckBufferSize(bytes);
  return std::vector<uint8_t>(size_t(bytes), 0);
}

// The next `bytes` of the stream, read in full into a buffer of their own (not cleared
// first: the read fills it or raises).
std::unique_ptr<uint8_t[]> ReadWhole(TStream& stream, int64_t bytes) {
  CheckBufferSize(bytes);
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(bytes));
  stream.ReadBuffer(buffer.get(), bytes);
  return buffer;
}

int64_t SumOf(std::span<const uint16_t> counts) {
  int64_t sum = 0;
  for (uint16_t c : counts) sum += c;
  return sum;
}

// The pixel data of one load: the byte counts of every row of every channel (channel by
// channel) and the decoder, when the data are PackBits-compressed.
struct TPixelData {
  std::unique_ptr<TPackbitsRLE> decoder;
  std::vector<uint16_t> byteCounts;

  // The packed bytes of the channels read: the first channel's for a single plane, all
  // of them for planes.
  int64_t PackedSize(const TPSDHeader& h, const TModeLayout& layout) const {
    const std::span<const uint16_t> counts(byteCounts);
    return SumOf(layout.path == TPixelPath::SinglePlane ? counts.first(h.rows) : counts);
  }
};

TPixelData ReadCompression(TStream& stream, const TPSDHeader& h) {
  TPixelData data;
  if (ReadU16(stream) != kPackBits) return data;  // any other value is raw data
  data.decoder = std::make_unique<TPackbitsRLE>();
  const int64_t count = int64_t(h.channels) * h.rows;
  RequireRemaining(stream, count * 2);
  data.byteCounts.resize(size_t(count));
  stream.ReadBuffer(data.byteCounts.data(), count * 2);
  SwapShort(data.byteCounts.data(), data.byteCounts.size());
  return data;
}

// The bytes the pixels take in the stream: raw rows in full (of every channel, for
// planes), or the packed rows, and for these at least one two-byte run packet for each
// 128 bytes of every row shown, so that a header cannot size a bitmap that no data backs.
// The picture's size is within the budget here, so none of the products overflows.
int64_t PixelBytes(const TPSDHeader& h, const TModeLayout& layout, const TPixelData& data) {
  const int64_t rowBytes = FileRowBytes(h, layout);
  const int64_t storedRows = int64_t(h.rows) * (layout.path == TPixelPath::Planar ? h.channels : 1);
  if (!data.decoder) return rowBytes * storedRows;
  const int64_t leastPacked = (rowBytes + kPackBitsRun - 1) / kPackBitsRun * 2 * h.rows * layout.planes;
  return std::max(data.PackedSize(h, layout), leastPacked);
}

// The first channel into the bitmap's rows; further channels stay unread.
void ReadSinglePlane(TBitmap& bitmap, TStream& stream, const TPSDHeader& h, const TModeLayout& layout,
                     const TPixelData& data) {
  const int64_t fileRowBytes = FileRowBytes(h, layout);
  // 16-bit rows go through a buffer that keeps the high-order byte of each sample, which
  // comes first in the file.
  const bool wide = h.colorMode != kModeBitmap && h.depth == 16;
  std::vector<uint8_t> wideRow = AllocateBuffer(wide ? fileRowBytes : 0);
  auto rowFor = [&](int y) { return wide ? wideRow.data() : static_cast<uint8_t*>(bitmap.ScanLine(y)); };
  auto finishRow = [&](int y) {
    if (!wide) return;
    uint8_t* out = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (uint32_t x = 0; x < h.columns; ++x) out[x] = wideRow[2 * size_t(x)];
  };
  const int rows = int(h.rows);
  if (!data.decoder) {
    for (int y = 0; y < rows; ++y) {
      stream.ReadBuffer(rowFor(y), fileRowBytes);
      finishRow(y);
    }
    return;
  }
  const std::unique_ptr<uint8_t[]> packed = ReadWhole(stream, data.PackedSize(h, layout));
  const uint8_t* next = packed.get();
  for (int y = 0; y < rows; ++y) {
    const uint16_t count = data.byteCounts[size_t(y)];
    const uint8_t* source = next;
    data.decoder->Decode(source, rowFor(y), count, int32_t(fileRowBytes));
    next += count;
    finishRow(y);
  }
}

// The packed rows of one plane, read from the stream a window at a time. The planes of a
// row lie far apart in the file; reading each plane's rows in large pieces costs less
// than holding all of the packed data at once, which for a photograph is about as large
// as the picture.
class TPackedPlane {
 public:
  // The plane's packed rows are the `size` bytes at stream position `start`.
  TPackedPlane(TStream& stream, int64_t start, int64_t size) : stream_(stream), next_(start), left_(size) {}

  // The next `count` bytes of the plane: one row's, so below 64 KiB.
  const uint8_t* Take(size_t count) {
    if (count > filled_ - at_) Refill();
    const uint8_t* p = window_.data() + at_;
    at_ += std::min(count, filled_ - at_);
    return p;
  }

 private:
  // Keeps what is left of the window and reads on after it, as much as fits: always the
  // rest of a row, since the rows' counts add up to the plane's size.
  void Refill() {
    // No larger than the plane: a small picture reads its plane at once.
    if (window_.empty()) window_.resize(size_t(std::min<int64_t>(left_, kWindow)));
    const size_t kept = filled_ - at_;
    std::memmove(window_.data(), window_.data() + at_, kept);
    const size_t bytes = size_t(std::min<int64_t>(left_, int64_t(window_.size() - kept)));
    stream_.SetPosition(next_);
    stream_.ReadBuffer(window_.data() + kept, int64_t(bytes));
    next_ += int64_t(bytes);
    left_ -= int64_t(bytes);
    at_ = 0;
    filled_ = kept + bytes;
  }

  static constexpr int64_t kWindow = int64_t(1) << 18;  // four of the longest rows
  TStream& stream_;
  int64_t next_;
  int64_t left_;
  std::vector<uint8_t> window_;
  size_t at_ = 0, filled_ = 0;
};

// One row of each colour plane, in file order, brought to what the converters take:
// 16-bit samples to machine order (L*a*b* to its high-order bytes, the converter taking
// bytes), CMYK from its stored 255 − ink (every byte, so 65535 − ink for 16 bits) to ink,
// and the a* and b* of L*a*b* from their stored offset of 128 to signed bytes. Returns the
// bits a sample then has.
int PrepareRows(uint8_t* const rows[], const TPSDHeader& h, int planes, size_t rowBytes) {
  int bits = h.depth;
  if (bits == 16 && h.colorMode == kModeLab) {
    for (int p = 0; p < planes; ++p)
      for (size_t i = 0; i < rowBytes / 2; ++i) rows[p][i] = rows[p][2 * i];
    rowBytes /= 2;
    bits = 8;
  } else if (bits == 16) {
    for (int p = 0; p < planes; ++p) SwapShort(rows[p], rowBytes / 2);
  }
  if (h.colorMode == kModeCMYK) {
    for (int p = 0; p < 4; ++p)
      for (size_t i = 0; i < rowBytes; ++i) rows[p][i] = uint8_t(255 - rows[p][i]);
  } else if (h.colorMode == kModeLab) {
    for (int p = 1; p < 3; ++p)
      for (size_t i = 0; i < rowBytes; ++i) rows[p][i] = uint8_t(rows[p][i] - 128);
  }
  return bits;
}

// The colour planes, converted row by row into the bitmap. Planes past the ones the mode
// uses (alpha, spot colours) are neither read nor converted.
//
// PackBits rows are decoded one by one, each by its byte count, into a row of each plane:
// Photoshop packs every row on its own, so this gives the picture that one decoding of all
// the packed data into whole planes gives, without holding the planes (for a 4000 × 3000
// picture, their memory traffic costs more than the rest of the load). Raw planes are
// read whole and converted in place.
void ReadPlanes(TBitmap& bitmap, TStream& stream, const TPSDHeader& h, const TModeLayout& layout,
                const TPixelData& data) {
  // Samples of other depths convert nothing: the rows keep their contents. Their data
  // are not needed, and the stream holds them (checked before sizing).
  if (h.depth != 8 && h.depth != 16) return;
  const size_t rowBytes = size_t(FileRowBytes(h, layout));
  const size_t rows = h.rows;
  const int planes = layout.planes;

  // PackBits: one row of each plane, decoded from its packed rows. Raw: the planes used.
  std::unique_ptr<uint8_t[]> buffer;
  std::vector<TPackedPlane> packed;
  if (data.decoder) {
    CheckBufferSize(int64_t(planes) * int64_t(rowBytes));
    buffer = std::make_unique<uint8_t[]>(planes * rowBytes);
    const std::span<const uint16_t> counts(data.byteCounts);
    int64_t start = stream.Position();
    for (int p = 0; p < planes; ++p) {
      const int64_t size = SumOf(counts.subspan(p * rows, rows));
      packed.emplace_back(stream, start, size);
      start += size;
    }
  } else {
    buffer = ReadWhole(stream, int64_t(planes) * int64_t(rowBytes) * int64_t(rows));
  }

  const size_t width = h.columns;
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row[4] = {};
    for (int p = 0; p < planes; ++p) {
      if (!data.decoder) {
        row[p] = buffer.get() + (p * rows + y) * rowBytes;
        continue;
      }
      // Bytes that damaged data leave unwritten read as zeros, as in a fresh plane.
      row[p] = buffer.get() + p * rowBytes;
      std::fill(row[p], row[p] + rowBytes, 0);
      const uint16_t count = data.byteCounts[p * rows + y];
      const uint8_t* source = packed[size_t(p)].Take(count);
      data.decoder->Decode(source, row[p], count, int32_t(rowBytes));
    }
    const int bits = PrepareRows(row, h, planes, rowBytes);
    const size_t sampleRowBytes = bits == 8 ? width : rowBytes;
    auto plane = [&](int p) { return std::span<const uint8_t>(row[p], sampleRowBytes); };
    const std::span<uint8_t> out(static_cast<uint8_t*>(bitmap.ScanLine(int32_t(y))), 3 * width);
    switch (h.colorMode) {
      case kModeRGB: RGBPlanarToBGR(plane(0), plane(1), plane(2), out, bits, int(3 * width)); break;
      case kModeCMYK: CMYKPlanarToBGR(plane(0), plane(1), plane(2), plane(3), out, bits, int(4 * width)); break;
      default: CIELabPlanarToBGR(plane(0), plane(1), plane(2), out, bits, int(3 * width)); break;
    }
  }
}

}  // namespace

void TPSDGraphic::BuildPalette(int depth, int colorMode) {
  TRasterPalette palette;
  if (depth == 1) {
    palette.SetEntry(0, 255, 255, 255);
    palette.SetEntry(1, 0, 0, 0);
  } else {
    const int entries = depth == 4 ? 16 : 256;
    const bool grey = colorMode == kModeGreyscale || colorMode == kModeDuotone;
    for (int i = 0; i < entries; ++i) {
      if (grey) palette.SetEntry(i, uint8_t(i), uint8_t(i), uint8_t(i));
      else palette.SetEntry(i, colorTable_[i], colorTable_[256 + i], colorTable_[512 + i]);
    }
  }
  // When the system refuses the palette, the bitmap keeps the one it has.
  if (HPALETTE handle = CreatePalette(palette.Record())) SetPalette(handle);
}

void TPSDGraphic::LoadFromStream(TStream& stream) {
  uint8_t headerBytes[kHeaderSize];
  stream.ReadBuffer(headerBytes, kHeaderSize);
  const TPSDHeader h = ParseHeader(headerBytes);
  if (std::memcmp(h.signature, kSignature, sizeof kSignature) != 0) throw Exception(SPSDInvalidFile);
  const TModeLayout layout = LayoutOf(h.colorMode);
  // A file with fewer channels than its mode is made of holds no picture of that mode.
  if (h.channels < layout.planes) throw Exception(SPSDInvalidFile);
  if (layout.path != TPixelPath::None) SetPixelFormat(layout.format);

  const uint32_t colorDataLength = ReadU32(stream);
  if (h.colorMode == kModeIndexed) {
    const uint32_t kept = std::min<uint32_t>(colorDataLength, uint32_t(colorTable_.size()));
    stream.ReadBuffer(colorTable_.data(), kept);
    stream.Seek(int64_t(colorDataLength - kept), soCurrent);
  } else {
    stream.Seek(int64_t(colorDataLength), soCurrent);
  }
  if (layout.path == TPixelPath::SinglePlane) BuildPalette(h.depth, h.colorMode);

  SkipSection(stream);  // image resources
  SkipSection(stream);  // layer and mask information
  const TPixelData data = ReadCompression(stream, h);

  // The bitmap takes the header's size once the size is known to fit the budget and the
  // stream to hold the pixels read into it.
  if (h.columns > uint32_t(INT32_MAX) || h.rows > uint32_t(INT32_MAX)) throw EOutOfMemory(SOutOfMemory);
  CheckPictureBudget(h.columns, h.rows, layout.bitsPerPixel);
  if (layout.path != TPixelPath::None) RequireRemaining(stream, PixelBytes(h, layout, data));
  SetSize(int32_t(h.columns), int32_t(h.rows));
  if (Empty()) return;

  if (layout.path == TPixelPath::SinglePlane) ReadSinglePlane(*this, stream, h, layout, data);
  else if (layout.path == TPixelPath::Planar) ReadPlanes(*this, stream, h, layout, data);
}
