// Portable any-maps: plain (decimal text) and raw bitmaps, grey maps and pixel maps.

#include <algorithm>
#include <climits>
#include <cstring>

#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

CORVATEL_CLASS_IMPL(TPPMGraphic, TBitmap)

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Only the magic's two characters of the first line are ever looked at, and comment lines
// are thrown away, so a line keeps no more than this: a file without line ends cannot
// grow a line with its size.
constexpr size_t kKeptLineBytes = 16;

// Each plain sample takes at least a digit and the byte that ends it.
constexpr uint64_t kLeastPlainSampleBytes = 2;

}  // namespace

void TPPMGraphic::Refill() {
  // At or past the end: a refill would deliver nothing, so the data are used up.
  if (stream_->Position() >= stream_->Size()) throw Exception(SPPMStreamReadError);
  index_ = 0;
  stream_->Read(buffer_, kBufferSize);
}

uint8_t TPPMGraphic::ReadByte() {
  if (index_ == kBufferSize) Refill();
  return buffer_[index_++];
}

uint8_t TPPMGraphic::PeekByte() const { return index_ < kBufferSize ? buffer_[index_] : 0; }

void TPPMGraphic::ReadBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    if (index_ == kBufferSize) Refill();
    const size_t take = std::min(count, kBufferSize - index_);
    std::memcpy(out, buffer_ + index_, take);
    index_ += take;
    out += take;
    count -= take;
  }
}

void TPPMGraphic::ReadPixelsAsBGR(uint8_t* out, size_t pixels) {
  while (pixels > 0) {
    if (kBufferSize - index_ < 3) {  // a pixel split by a refill
      const uint8_t red = ReadByte(), green = ReadByte(), blue = ReadByte();
      out[0] = blue;
      out[1] = green;
      out[2] = red;
      out += 3;
      --pixels;
      continue;
    }
    const size_t take = std::min(pixels, (kBufferSize - index_) / 3);
    RGBToBGR({buffer_ + index_, take * 3}, {out, take * 3}, 8, int(take * 3));
    index_ += take * 3;
    out += take * 3;
    pixels -= take;
  }
}

std::string TPPMGraphic::ReadLine() {
  std::string line;
  bool comment = false;
  for (;;) {
    const uint8_t c = ReadByte();
    if (c == '\r' || c == '\n') {
      if (c == '\r' && PeekByte() == '\n') ++index_;
      break;
    }
    if (c == '#') comment = true;
    if (!comment && line.size() < kKeptLineBytes) line.push_back(char(c));
  }
  return line;
}

uint32_t TPPMGraphic::ReadNumber() {
  uint8_t c = ReadByte();
  while (!IsDigit(c)) {
    if (c == '#') ReadLine();
    c = ReadByte();
  }
  uint64_t value = 0;
  do {
    value = value * 10 + (c - '0');
    if (value > UINT32_MAX) throw Exception(SPPMInvalidFile);
    c = ReadByte();
  } while (IsDigit(c));
  return uint32_t(value);
}

void TPPMGraphic::BuildPalette(bool twoColour) {
  TRasterPalette palette;
  if (twoColour) {
    palette.SetEntry(0, 255, 255, 255);
    palette.SetEntry(1, 0, 0, 0);
  } else {
    palette.SetGrey();
  }
  AssignRasterPalette(*this, palette);
}

void TPPMGraphic::RequireBufferedBytes(uint64_t count) {
  // What the buffer still holds, and what the refills can bring: whole blocks until the
  // stream's end, the last one padded by the buffer's earlier bytes.
  const uint64_t remaining = uint64_t(StreamRemaining(*stream_));
  const uint64_t blocks = (remaining + kBufferSize - 1) / kBufferSize;
  if (count > (kBufferSize - index_) + blocks * kBufferSize) throw Exception(SPPMStreamReadError);
}

void TPPMGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  stream_ = &stream;
  index_ = kBufferSize;

  const std::string magic = ReadLine();
  if (magic.empty() || magic[0] != 'P') throw Exception(SPPMInvalidFile);
  const int kind = StrToInt(magic.substr(1, 1));
  if (kind < 1 || kind > 6) return;

  const bool bitmapKind = kind == 1 || kind == 4;
  const bool greyKind = kind == 2 || kind == 5;
  const int bitsPerPixel = bitmapKind ? 1 : greyKind ? 8 : 24;
  SetPixelFormat(bitmapKind ? pf1bit : greyKind ? pf8bit : pf24bit);
  const uint32_t width = ReadNumber();
  const uint32_t height = ReadNumber();
  if (!bitmapKind) ReadNumber();  // the maximum value: samples are taken as bytes
  if (bitmapKind || greyKind) BuildPalette(bitmapKind);

  // A bitmap side is a 32-bit signed number; past it no bitmap can be made, even an empty one.
  if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) throw EOutOfMemory(SOutOfMemory);
  CheckPictureBudget(width, height, bitsPerPixel);
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t rowBytes = bitmapKind ? (uint64_t(width) + 7) / 8 : uint64_t(width) * (bitsPerPixel / 8);
  if (kind <= 3)
    RequireBufferedBytes(pixels * (kind == 3 ? 3 : 1) * kLeastPlainSampleBytes);
  else
    RequireBufferedBytes(rowBytes * height);
  SetSize(int32_t(width), int32_t(height));
  if (width == 0 || height == 0) return;

  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(ScanLine(int32_t(y)));
    switch (kind) {
      case 1: {
        uint8_t bits = 0;
        int count = 0;
        for (uint32_t x = 0; x < width; ++x) {
          bits = uint8_t((bits << 1) | (ReadNumber() & 1));
          if (++count == 8) {
            *row++ = bits;
            bits = 0;
            count = 0;
          }
        }
        if (count > 0) *row = uint8_t(bits << (8 - count));
        break;
      }
      case 2:
        for (uint32_t x = 0; x < width; ++x) row[x] = uint8_t(ReadNumber());
        break;
      case 3:
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t red = uint8_t(ReadNumber()), green = uint8_t(ReadNumber()), blue = uint8_t(ReadNumber());
          row[3 * x] = blue;
          row[3 * x + 1] = green;
          row[3 * x + 2] = red;
        }
        break;
      case 6:
        ReadPixelsAsBGR(row, width);
        break;
      default:  // 4 and 5: the row's bytes as they are
        ReadBytes(row, size_t(rowBytes));
        break;
    }
  }
}
