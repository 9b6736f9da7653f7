// TIFF pictures: the header, the first image file directory and its tag queries, and the
// loading of the picture's strips into the bitmap.

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TTIFFGraphic, TBitmap)

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kEntrySize = 12;
constexpr uint16_t kMotorola = 0x4D4D;  // "MM"
constexpr uint16_t kVersion = 42;

enum TIFFType : uint16_t {
  ttByte = 1, ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5,
  ttSByte = 6, ttUndefined = 7, ttSShort = 8, ttSLong = 9,
};

enum TIFFTag : uint16_t {
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagPredictor = 317,
  tagColorMap = 320,
  tagExtraSamples = 338,
};

enum Photometric { phWhiteIsZero = 0, phBlackIsZero = 1, phRGB = 2, phPalette = 3, phSeparated = 5, phYCbCr = 6, phCIELab = 8 };

constexpr uint32_t kNoCompression = 1, kLZW = 5, kPackBits = 32773;
constexpr uint32_t kHorizontalDifferencing = 2;

// Packed bytes of a strip decoded for each byte of its rows at most: LZW needs at most two
// 12-bit codes a byte even with a clear code after every one, PackBits two bytes.
constexpr int64_t kMostPackedBytesPerByte = 4;

// Sizes and counts of 2^31 or more do not fit the bitmap's 32-bit signed numbers.
constexpr uint32_t kLargestCount = uint32_t(INT32_MAX);

// Bytes one value occupies where values are read from an offset; 0 for types whose values
// are not read.
size_t ItemSize(uint16_t type) {
  switch (type) {
    case ttByte:
    case ttAscii:
    case ttSByte: return 1;
    case ttShort:
    case ttSShort: return 2;
    case ttLong:
    case ttSLong: return 4;
    default: return 0;
  }
}

uint32_t ItemMask(size_t size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

// True when the entry's values do not fit in its four Value bytes, which then hold their offset.
bool ValuesAtOffset(const TIFFDirEntry& e) { return uint64_t(e.Count) * ItemSize(e.Type) > 4; }

uint16_t Swap16(uint32_t v) { return uint16_t(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }

uint32_t ReadItem(const uint8_t* p, size_t size, bool motorola) {
  switch (size) {
    case 1: return p[0];
    case 2: return motorola ? ReadU16BE(p) : ReadU16LE(p);
    default: return motorola ? ReadU32BE(p) : ReadU32LE(p);
  }
}

// How the rows of one layout reach the bitmap.
struct TLayout {
  TPixelFormat format = pfCustom;  // pfCustom: the bitmap keeps its format
  TRowConverter convert = nullptr;  // nullptr: the row's bytes are copied
  // Samples of a pixel the conversion takes, the first ones of each pixel; 0 takes the row
  // as it is stored.
  int samples = 0;
};

TLayout ChooseLayout(int64_t colourSamples, uint32_t photometric, uint32_t bitsPerSample, uint32_t extraSamples) {
  switch (colourSamples) {
    case 1:
      switch (bitsPerSample) {
        case 1: return {pf1bit, nullptr, 1};
        case 4: return {pf4bit, nullptr, 1};
        case 8: return {pf8bit, nullptr, 1};
        case 16: return {pf8bit, &Convert16To8, 1};
        default: return {pfCustom, nullptr, 1};
      }
    case 3:
      switch (photometric) {
        case phRGB: return extraSamples > 0 ? TLayout{pf32bit, &RGBAToBGRA, 4} : TLayout{pf24bit, &RGBToBGR, 3};
        case phYCbCr: return {pf24bit, nullptr, 3};
        case phCIELab: return {pf24bit, &CIELabToBGR, 3};  // 8-bit samples only, whatever the file's
        default: return {};
      }
    case 4:
      switch (photometric) {
        case phRGB: return {pf32bit, &RGBAToBGRA, 4};
        case phSeparated: return {pf24bit, &CMYKToBGR, 4};
        default: return {};
      }
    default: return {pfDevice, nullptr, 0};
  }
}

// Horizontal differencing undone over a row of interleaved samples: each sample adds the
// one a pixel before it. 16-bit samples (in machine order by then) add as words, and 8-bit
// rows of other than 1, 3 or 4 samples a pixel step by their own pixel size; other sample
// sizes take the byte predictors, as 8-bit ones do.
struct TPredictor {
  int samplesPerPixel = 0;
  int bitsPerSample = 0;

  void Apply(std::span<uint8_t> row, int count) const {
    if (bitsPerSample == 16) return UndoPredictor16(row, samplesPerPixel, count);
    switch (samplesPerPixel) {
      case 3: return UndoPredictor3(row, count);
      case 4: return UndoPredictor4(row, count);
      case 0:
      case 1: return UndoPredictor1(row, count);
      default:
        if (bitsPerSample == 8) return UndoPredictorN(row, samplesPerPixel, count);
        return UndoPredictor1(row, count);
    }
  }
};

// The first `keep` samples of each pixel of a row of `samplesPerPixel`, packed together,
// for samples of whole bytes.
void PackSamples(std::span<const uint8_t> row, std::span<uint8_t> out, int64_t width, int samplesPerPixel,
                 int keep, size_t sampleBytes) {
  const size_t from = size_t(samplesPerPixel) * sampleBytes, to = size_t(keep) * sampleBytes;
  const size_t pixels = std::min<size_t>({size_t(width), row.size() / from, out.size() / to});
  for (size_t x = 0; x < pixels; ++x) std::memcpy(&out[x * to], &row[x * from], to);
}

// One row of a strip on its way into its bitmap row: its 16-bit samples to machine order,
// the differencing undone, packed to the samples the conversion takes, then converted or
// copied. It never reads past the strip's row nor writes past the bitmap's.
class TRowPipeline {
 public:
  TRowPipeline(const TLayout& layout, int32_t width, int samplesPerPixel, uint32_t bitsPerSample, bool motorola,
               bool predictor)
      : layout_(layout),
        width_(width),
        samplesPerPixel_(samplesPerPixel),
        bitsPerSample_(bitsPerSample),
        swap16_(motorola && bitsPerSample == 16),
        predictor_(predictor),
        undoPredictor_{samplesPerPixel, int(bitsPerSample)},
        sampleBytes_(bitsPerSample == 8 ? 1 : bitsPerSample == 16 ? 2 : 0) {
    // Pixels that hold more samples than the conversion takes are packed to those first.
    if (layout.samples > 0 && samplesPerPixel > layout.samples && sampleBytes_ > 0)
      packed_.resize(size_t(width) * size_t(layout.samples) * sampleBytes_);
    const int64_t samples = int64_t(width) * (packed_.empty() ? samplesPerPixel : layout.samples);
    convertCount_ = int(std::min<int64_t>(samples, INT_MAX));
  }

  void Put(std::span<uint8_t> row, std::span<uint8_t> target) {
    if (swap16_) SwapShort(row.data(), row.size() / 2);
    if (predictor_) undoPredictor_.Apply(row, width_ - 1);
    std::span<const uint8_t> source = row;
    if (!packed_.empty()) {
      PackSamples(row, packed_, width_, samplesPerPixel_, layout_.samples, sampleBytes_);
      source = packed_;
    }
    if (layout_.convert)
      layout_.convert(source, target, int(bitsPerSample_ & 0xFF), convertCount_);
    else
      std::memcpy(target.data(), source.data(), std::min(source.size(), target.size()));
  }

 private:
  TLayout layout_;
  int32_t width_;
  int samplesPerPixel_;
  uint32_t bitsPerSample_;
  bool swap16_, predictor_;
  TPredictor undoPredictor_;
  size_t sampleBytes_;
  std::vector<uint8_t> packed_;
  int convertCount_ = 0;
};

}  // namespace

TTIFFGraphic::TTIFFGraphic() { SetPixelFormat(pf24bit); }

void TTIFFGraphic::SaveToStream(TStream&) {}

bool TTIFFGraphic::Motorola() const { return header_.ByteOrder == kMotorola; }

int64_t TTIFFGraphic::FilePosition(uint32_t offset) const {
  return int64_t(uint32_t(uint64_t(basePosition_) + offset));
}

// --- Header and directory ------------------------------------------------------------------

void TTIFFGraphic::ReadHeaderAndDirectory(TStream& stream) {
  basePosition_ = stream.Position();
  directory_.clear();

  uint8_t h[kHeaderSize];
  stream.ReadBuffer(h, kHeaderSize);
  header_.ByteOrder = ReadU16LE(h);
  const bool motorola = Motorola();
  header_.Version = uint16_t(ReadItem(h + 2, 2, motorola));
  header_.FirstIFD = ReadItem(h + 4, 4, motorola);
  if (header_.Version != kVersion) throw Exception(STIFFInvalidFile);

  stream.SetPosition(FilePosition(header_.FirstIFD));
  uint8_t countBytes[2];
  stream.ReadBuffer(countBytes, 2);
  const size_t count = ReadItem(countBytes, 2, motorola);
  // The exact read below would fail just the same; checking first allocates nothing for it.
  if (StreamRemaining(stream) < int64_t(count * kEntrySize)) throw EReadError(SReadError);
  std::vector<uint8_t> bytes(count * kEntrySize);
  stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));

  // Entries are taken as the bytes lie, in Intel order; SwapDirectory turns a Motorola
  // directory round.
  directory_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes.data() + i * kEntrySize;
    TIFFDirEntry& e = directory_[i];
    e.Tag = ReadU16LE(b);
    e.Type = ReadU16LE(b + 2);
    e.Count = ReadU32LE(b + 4);
    e.Value = ReadU32LE(b + 8);
  }
  if (motorola) SwapDirectory();
}

void TTIFFGraphic::SwapDirectory() {
  for (TIFFDirEntry& e : directory_) {
    e.Tag = Swap16(e.Tag);
    e.Type = Swap16(e.Type);
    e.Count = SwapLongValue(e.Count);
    const size_t size = ItemSize(e.Type);
    if (size > 0 && ValuesAtOffset(e)) {
      e.Value = SwapLongValue(e.Value);  // an offset, whatever the type
    } else if (e.Type == ttLong || e.Type == ttSLong) {
      e.Value = SwapLongValue(e.Value);
    } else if (e.Type == ttShort || e.Type == ttSShort) {
      // One value, or two held in the entry, the first in the low bits as in Intel order.
      const uint32_t first = Swap16(e.Value), second = Swap16(e.Value >> 16);
      e.Value = e.Count == 2 ? first | (second << 16) : first;
    } else if (size == 1 && e.Count >= 2) {
      // Two to four bytes in the entry: already in file order, the first in the low bits.
    } else {
      e.Value = 0;
    }
  }
}

bool TTIFFGraphic::LookupTag(uint16_t tag, size_t& index) const {
  // The first entry whose tag is not below the sought one.
  size_t low = 0, high = directory_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (directory_[middle].Tag < tag)
      low = middle + 1;
    else
      high = middle;
  }
  index = low;
  return low < directory_.size() && directory_[low].Tag == tag;
}

uint32_t TTIFFGraphic::ReadTagValue(uint16_t tag, uint32_t defaultValue) const {
  size_t index = 0;
  if (!LookupTag(tag, index)) return defaultValue;
  const TIFFDirEntry& e = directory_[index];
  if (e.Count != 1) return e.Value;
  switch (e.Type) {
    case ttByte: return e.Value & 0xFF;
    case ttShort:
    case ttSShort: return e.Value & 0xFFFF;
    case ttLong:
    case ttSLong: return e.Value;
    default: return defaultValue;
  }
}

uint32_t TTIFFGraphic::ReadTagValueCount(uint16_t tag, uint32_t defaultValue) const {
  size_t index = 0;
  if (!LookupTag(tag, index)) return defaultValue;
  const TIFFDirEntry& e = directory_[index];
  switch (e.Type) {
    case ttByte: return e.Count & 0xFF;
    case ttShort:
    case ttSShort: return e.Count & 0xFFFF;
    case ttLong:
    case ttSLong: return e.Count;
    default: return defaultValue;
  }
}

std::vector<uint32_t> TTIFFGraphic::ReadTagValues(TStream& stream, uint16_t tag) const {
  std::vector<uint32_t> values;
  size_t index = 0;
  if (!LookupTag(tag, index)) return values;
  const TIFFDirEntry& e = directory_[index];
  const size_t size = ItemSize(e.Type);
  if (e.Count == 0) return values;
  if (e.Count == 1) {
    values.push_back(size == 0 ? e.Value : e.Value & ItemMask(size));
    return values;
  }
  if (size == 0) {
    values.push_back(0);
    return values;
  }
  if (!ValuesAtOffset(e)) {
    for (uint32_t i = 0; i < e.Count; ++i) values.push_back((e.Value >> (8 * size * i)) & ItemMask(size));
    return values;
  }

  const int64_t position = FilePosition(e.Value);
  stream.SetPosition(position);
  const int64_t available = std::max<int64_t>(0, stream.Size() - position);
  const uint64_t present = std::min<uint64_t>(e.Count, (uint64_t(available) + size - 1) / size);
  std::vector<uint8_t> bytes(present * size, 0);  // a value cut by the stream's end keeps 0s
  stream.Read(bytes.data(), int64_t(bytes.size()));
  values.reserve(present + 1);
  for (uint64_t i = 0; i < present; ++i) values.push_back(ReadItem(&bytes[i * size], size, Motorola()));
  if (present < e.Count) values.push_back(0);
  return values;
}

// --- Palette --------------------------------------------------------------------------------

void TTIFFGraphic::ReadColorMap(TStream& stream, int bitsPerPixel) {
  const size_t n = size_t(1) << bitsPerPixel;
  stream.SetPosition(FilePosition(ReadTagValue(tagColorMap, 0)));
  uint8_t bytes[768 * 2];
  stream.ReadBuffer(bytes, int64_t(3 * n * 2));
  for (size_t i = 0; i < 3 * n; ++i) colorMap_[i] = uint16_t(ReadItem(&bytes[2 * i], 2, Motorola()));
}

void TTIFFGraphic::BuildPalette(int bitsPerPixel, int photometric) {
  const int entries = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : 256;
  TRasterPalette palette;
  for (int i = 0; i < entries; ++i) palette.SetEntry(i, 0, 0, 0);
  switch (photometric) {
    case phWhiteIsZero:
    case phBlackIsZero: {
      // Black to white in equal steps, but 4-bit greys step by 16, so the lightest is 240.
      const int step = entries == 2 ? 255 : entries == 16 ? 16 : 1;
      for (int i = 0; i < entries; ++i) {
        const uint8_t grey = uint8_t((photometric == phWhiteIsZero ? entries - 1 - i : i) * step);
        palette.SetEntry(i, grey, grey, grey);
      }
      break;
    }
    case phPalette:
      // A colour map is read only for up to 8 bits a pixel; wider pictures stay black.
      if (bitsPerPixel >= 0 && bitsPerPixel <= 8) {
        const int n = 1 << bitsPerPixel;
        palette = TRasterPalette();
        for (int i = 0; i < n; ++i)
          palette.SetEntry(i, uint8_t(colorMap_[i] >> 8), uint8_t(colorMap_[n + i] >> 8),
                           uint8_t(colorMap_[2 * n + i] >> 8));
      }
      break;
    default: break;
  }
  AssignRasterPalette(*this, palette);
}

// --- Loading --------------------------------------------------------------------------------

void TTIFFGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  ReadHeaderAndDirectory(stream);
  LoadPicture(stream);
}

void TTIFFGraphic::LoadPicture(TStream& stream) {
  const uint32_t photometric = ReadTagValue(tagPhotometric, 0) & 0xFF;
  const uint32_t stripCount = ReadTagValueCount(tagStripOffsets, 1);
  const std::vector<uint32_t> rowsPerStrip = ReadTagValues(stream, tagRowsPerStrip);
  const uint32_t stripOffsetsValue = ReadTagValue(tagStripOffsets, 0);
  const uint32_t stripByteCountsValue = ReadTagValue(tagStripByteCounts, 0);
  const int samplesPerPixel = int(ReadTagValue(tagSamplesPerPixel, 1) & 0xFF);
  const std::vector<uint32_t> bitsValues = ReadTagValues(stream, tagBitsPerSample);
  const uint32_t bitsPerSample = bitsValues.empty() ? 1 : bitsValues[0];
  const int bitsPerPixel = uint8_t(uint8_t(bitsPerSample) * samplesPerPixel);

  if (stripCount > kLargestCount) throw Exception(STIFFInvalidFile);
  const std::vector<uint32_t> stripOffsets = ReadStripTable(stream, tagStripOffsets, stripOffsetsValue, stripCount);
  const std::vector<uint32_t> stripByteCounts =
      ReadStripTable(stream, tagStripByteCounts, stripByteCountsValue, stripCount);

  const uint32_t extraSamples = ReadTagValueCount(tagExtraSamples, 0);
  const int64_t colourSamples = int64_t(samplesPerPixel) - int64_t(extraSamples);
  const TLayout layout = ChooseLayout(colourSamples, photometric, bitsPerSample, extraSamples);
  if (layout.format != pfCustom) SetPixelFormat(layout.format);

  if (colourSamples == 1) {
    if (photometric == phPalette && bitsPerPixel <= 8) ReadColorMap(stream, bitsPerPixel);
    BuildPalette(bitsPerPixel, int(photometric));
  }

  const uint32_t imageWidth = ReadTagValue(tagImageWidth, 0), imageLength = ReadTagValue(tagImageLength, 0);
  if (imageWidth > kLargestCount || imageLength > kLargestCount) throw Exception(STIFFInvalidFile);
  // A picture past the budget is refused as a damaged file: no real TIFF asks for it.
  int64_t pictureBytes = 0;
  if (!CheckedPictureBytes(imageWidth, imageLength, BitsPerPixel(PixelFormat()), pictureBytes))
    throw Exception(STIFFInvalidFile);
  SetSize(int32_t(imageWidth), int32_t(imageLength));
  const int32_t width = Width(), height = Height();
  if (width == 0 || height == 0) throw Exception(STIFFInvalidFile);

  const int64_t rowBytes = (int64_t(width) * bitsPerPixel + 7) / 8;
  const size_t bitmapRowBytes = (size_t(width) * BitsPerPixel(PixelFormat()) + 7) / 8;
  const std::vector<uint32_t> stripRows = stripCount == 1 ? std::vector<uint32_t>{uint32_t(height)} : rowsPerStrip;

  TRowPipeline pipeline(layout, width, samplesPerPixel, bitsPerSample, Motorola(),
                        ReadTagValue(tagPredictor, 0) == kHorizontalDifferencing);

  std::unique_ptr<TDecoder> decoder;
  switch (ReadTagValue(tagCompression, 0) & 0xFFFF) {
    case kNoCompression: break;
    case kLZW: decoder = std::make_unique<TTIFFLZW>(); break;
    case kPackBits: decoder = std::make_unique<TPackbitsRLE>(); break;
    default: throw Exception(STIFFUnknownCompression);
  }

  // Strips are read until the bitmap's rows are filled: the ones after it would fill
  // nothing, and a strip of no rows has nothing to decode into.
  std::vector<uint8_t> strip, packed;
  int32_t y = 0;
  for (uint32_t s = 0; s < stripCount && y < height; ++s) {
    int64_t rows = stripRows.empty() ? height : s < stripRows.size() ? stripRows[s] : stripRows.back();
    rows = std::min<int64_t>(rows, height);
    int64_t stripSize = 0;
    if (!CheckedImageBytes(rowBytes, rows, stripSize)) throw EOutOfMemory(SOutOfMemory);
    if (stripSize == 0) continue;
    stream.SetPosition(FilePosition(stripOffsets[s]));
    strip.assign(size_t(stripSize), 0);

    if (decoder) {
      // Bytes past the stream's end count as 0; a few are kept so that a code cut by the
      // end still completes, and none are allocated that the stream cannot fill. No encoder
      // needs more than a few packed bytes for each byte of the strip's rows: a strip that
      // claims more is decoded no further, so strips that all point at one long stretch of
      // data cannot make the work grow with the square of the file's size.
      constexpr int64_t kEndPadding = 8;
      const int64_t claimed = std::min<int64_t>(stripByteCounts[s], kMostPackedBytesPerByte * stripSize + 64);
      packed.assign(size_t(std::min(claimed, StreamRemaining(stream) + kEndPadding)), 0);
      stream.Read(packed.data(), int64_t(packed.size()));
      const uint8_t* source = packed.data();
      decoder->Decode(source, strip.data(), int32_t(std::min<int64_t>(int64_t(packed.size()), INT32_MAX)),
                      int32_t(stripSize));
    } else {
      stream.Read(strip.data(), stripSize);
    }

    for (int64_t position = 0; y < height && position < stripSize; position += rowBytes, ++y)
      pipeline.Put(std::span<uint8_t>(strip.data() + position, size_t(rowBytes)),
                   std::span<uint8_t>(static_cast<uint8_t*>(ScanLine(y)), bitmapRowBytes));
  }
}

std::vector<uint32_t> TTIFFGraphic::ReadStripTable(TStream& stream, uint16_t tag, uint32_t value,
                                                   uint32_t stripCount) const {
  if (stripCount == 0) return {};
  if (stripCount == 1) return {value};
  size_t index = 0;
  const bool shortItems =
      LookupTag(tag, index) && (directory_[index].Type == ttShort || directory_[index].Type == ttSShort);
  const size_t size = shortItems ? 2 : 4;
  std::vector<uint32_t> table;
  if (uint64_t(stripCount) * size <= 4) {
    // Two SHORT values held in the entry, the first in the low bits.
    for (uint32_t i = 0; i < stripCount; ++i) table.push_back((value >> (16 * i)) & 0xFFFF);
    return table;
  }
  stream.SetPosition(FilePosition(value));
  const int64_t bytesNeeded = int64_t(stripCount) * int64_t(size);
  // The exact read would fail just the same; checking first allocates nothing for it.
  if (StreamRemaining(stream) < bytesNeeded) throw EReadError(SReadError);
  std::vector<uint8_t> bytes(static_cast<size_t>(bytesNeeded));
  stream.ReadBuffer(bytes.data(), bytesNeeded);
  table.resize(stripCount);
  for (uint32_t i = 0; i < stripCount; ++i) table[i] = ReadItem(&bytes[size_t(i) * size], size, Motorola());
  return table;
}
