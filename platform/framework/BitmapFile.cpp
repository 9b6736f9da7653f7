// Windows and OS/2 bitmap files: reading (1 to 32 bits, uncompressed, RLE and bit fields,
// either row order) and writing (BM header, 40-byte info header, colour table, rows
// bottom-up).

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/framework/BitmapImage.h"
#include "platform/framework/Graphics.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;       // OS/2 1.x
constexpr uint32_t kInfoHeaderSize = 40;       // Windows 3
constexpr uint32_t kLargestHeaderSize = 124;   // Windows V5
constexpr uint32_t kOs2HeaderSize = 64;        // OS/2 2.x; 16 to 64 bytes may be present
constexpr DWORD BI_ALPHABITFIELDS = 6;

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidBitmap); }

// A bounded cursor over bytes read from the file.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  bool Has(size_t n) const { return n <= Remaining(); }
  uint8_t U8() {
    if (!Has(1)) Invalid();
    return data_[pos_++];
  }
  uint16_t U16() {
    if (!Has(2)) Invalid();
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) Invalid();
    uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) |
                 (uint32_t(data_[pos_ + 2]) << 16) | (uint32_t(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  void Skip(size_t n) {
    if (!Has(n)) Invalid();
    pos_ += n;
  }
  const uint8_t* Here() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct BmpHeader {
  uint32_t headerSize = 0;
  bool core = false;  // OS/2 1.x: 3-byte colour entries, 16-bit sizes
  bool os2v2 = false;
  int32_t width = 0;
  int32_t height = 0;  // always positive; topDown tells the row order
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = BI_RGB;
  uint32_t sizeImage = 0;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasMasks = false;
};

void ReadExactly(TStream& stream, void* buffer, int64_t count) {
  if (stream.Read(buffer, count) != count) Invalid();
}

// The info header: the 4-byte size has been read, `rest` holds the others.
BmpHeader ParseInfoHeader(uint32_t headerSize, const std::vector<uint8_t>& rest) {
  BmpHeader h;
  h.headerSize = headerSize;
  ByteCursor c(rest.data(), rest.size());
  if (headerSize == kCoreHeaderSize) {
    h.core = true;
    h.width = c.U16();
    h.height = c.U16();
    c.U16();  // planes
    h.bitCount = c.U16();
    return h;
  }
  h.os2v2 = headerSize != kInfoHeaderSize && headerSize != 52 && headerSize != 56 &&
            headerSize != 108 && headerSize != kLargestHeaderSize;
  int32_t width = static_cast<int32_t>(c.U32());
  int32_t height = static_cast<int32_t>(c.U32());
  c.U16();  // planes
  h.bitCount = c.U16();
  // The OS/2 2.x header may stop after any field; missing ones are zero.
  auto field = [&c]() -> uint32_t { return c.Has(4) ? c.U32() : 0; };
  h.compression = field();
  h.sizeImage = field();
  field();  // horizontal resolution
  field();  // vertical resolution
  h.colorsUsed = field();
  field();  // important colours
  if (!h.os2v2 && headerSize >= 52) {
    for (int i = 0; i < 3; ++i) h.masks[i] = c.U32();
    if (headerSize >= 56) h.masks[3] = c.U32();
    h.hasMasks = true;
  }
  if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) Invalid();
  h.width = width;
  h.topDown = height < 0;
  h.height = height < 0 ? -height : height;
  return h;
}

// Bit fields: shift and width of one mask, for scaling its value to 8 bits.
struct Field {
  int shift = 0;
  int bits = 0;
  explicit Field(uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  uint8_t Scale(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    // Repeat the bits to fill the byte, so the largest value maps to 255.
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
      out = (out << bits) | v;
      filled += bits;
    }
    return static_cast<uint8_t>(out >> (filled - 8));
  }
};

// RLE8 and RLE4: runs and escapes, rows bottom-up; pixels past the row end are dropped and
// decoding stops at the end of the bitmap or of the data.
void DecodeRle(TBitmap& bitmap, const BmpHeader& h, const uint8_t* data, size_t size) {
  const bool four = h.compression == BI_RLE4;
  ByteCursor c(data, size);
  int32_t x = 0, y = 0;  // y counts rows from the bottom
  uint8_t* row = static_cast<uint8_t*>(bitmap.ScanLine(h.height - 1));
  // x stops at the width: pixels past it are dropped, and it cannot run away.
  auto put = [&](unsigned index) {
    if (x >= h.width) return;
    if (row) {
      if (four) {
        uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | (index & 0x0F))
                       : static_cast<uint8_t>((byte & 0x0F) | ((index & 0x0F) << 4));
      } else {
        row[x] = static_cast<uint8_t>(index);
      }
    }
    ++x;
  };
  auto moveToRow = [&](int32_t newY) {
    y = newY;
    row = y < h.height ? static_cast<uint8_t*>(bitmap.ScanLine(h.height - 1 - y)) : nullptr;
  };
  while (c.Has(2) && y < h.height) {
    unsigned count = c.U8();
    unsigned value = c.U8();
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) {
        if (four)
          put((i & 1) ? (value & 0x0F) : (value >> 4));
        else
          put(value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      moveToRow(y + 1);
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      if (!c.Has(2)) return;
      unsigned dx = c.U8(), dy = c.U8();
      x = static_cast<int32_t>(std::min<int64_t>(int64_t(x) + dx, h.width));
      if (dy) moveToRow(y + static_cast<int32_t>(dy));
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      size_t bytes = four ? (value + 1) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (!c.Has(bytes)) return;
      const uint8_t* p = c.Here();
      for (unsigned i = 0; i < value; ++i) {
        if (four)
          put((i & 1) ? (p[i >> 1] & 0x0F) : (p[i >> 1] >> 4));
        else
          put(p[i]);
      }
      c.Skip(std::min(padded, c.Remaining()));
    }
  }
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t available = stream.Size() - start;
  if (available < kFileHeaderSize + 4) Invalid();

  uint8_t fileHeader[kFileHeaderSize + 4];
  ReadExactly(stream, fileHeader, sizeof(fileHeader));
  ByteCursor fc(fileHeader, sizeof(fileHeader));
  if (fc.U8() != 'B' || fc.U8() != 'M') Invalid();
  fc.U32();  // file size: often wrong, the stream's size is used instead
  fc.U32();  // reserved
  const uint32_t dataOffset = fc.U32();
  const uint32_t headerSize = fc.U32();
  if (headerSize != kCoreHeaderSize && (headerSize < 16 || headerSize > kLargestHeaderSize))
    Invalid();
  if (int64_t(kFileHeaderSize) + headerSize > available) Invalid();

  std::vector<uint8_t> rest(headerSize - 4);
  ReadExactly(stream, rest.data(), static_cast<int64_t>(rest.size()));
  BmpHeader h = ParseInfoHeader(headerSize, rest);
  if (h.core && (h.width == 0 || h.height == 0)) Invalid();

  // Which layouts are supported.
  const uint16_t bpp = h.bitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
  const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
  const bool fields = !h.os2v2 && (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS);
  if (h.compression != BI_RGB && !rle && !fields) Invalid();
  if (h.compression == BI_RLE8 && bpp != 8) Invalid();
  if (h.compression == BI_RLE4 && bpp != 4) Invalid();
  if (fields && bpp != 16 && bpp != 32) Invalid();
  if (rle && h.topDown) Invalid();

  int64_t position = kFileHeaderSize + headerSize;  // relative to start
  if (fields && !h.hasMasks) {
    const int count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
    if (position + 4 * count > available) Invalid();
    uint8_t raw[16];
    ReadExactly(stream, raw, 4 * count);
    ByteCursor mc(raw, 4 * count);
    for (int i = 0; i < count; ++i) h.masks[i] = mc.U32();
    position += 4 * count;
  }

  // The colour table: as many entries as declared, but no more than fit before the pixels.
  std::vector<RGBQUAD> colors;
  if (bpp <= 8) {
    const uint32_t tableMax = 1u << bpp;
    uint32_t count = (h.colorsUsed == 0 || h.colorsUsed > tableMax) ? tableMax : h.colorsUsed;
    const int entrySize = h.core ? 3 : 4;
    int64_t room = available - position;
    if (dataOffset > position) room = std::min<int64_t>(room, dataOffset - position);
    count = static_cast<uint32_t>(std::min<int64_t>(count, room / entrySize));
    if (count == 0) Invalid();
    std::vector<uint8_t> table(count * entrySize);
    ReadExactly(stream, table.data(), static_cast<int64_t>(table.size()));
    colors.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = &table[i * entrySize];
      colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    position += int64_t(count) * entrySize;
  }
  if (dataOffset >= position && dataOffset < available) position = dataOffset;

  // Pixel format: direct copies where the file's layout is the DIB's own.
  TPixelFormat format = pf24bit;
  bool convert = false;
  switch (bpp) {
    case 1: format = pf1bit; break;
    case 4: format = pf4bit; break;
    case 8: format = pf8bit; break;
    case 16:
      format = pf15bit;
      if (fields) {
        if (h.masks[0] == 0xF800 && h.masks[1] == 0x07E0 && h.masks[2] == 0x001F)
          format = pf16bit;
        else if (!(h.masks[0] == 0x7C00 && h.masks[1] == 0x03E0 && h.masks[2] == 0x001F))
          format = pf24bit, convert = true;
      }
      break;
    case 24: format = pf24bit; break;
    case 32:
      format = pf32bit;
      convert = fields && !(h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF);
      break;
  }

  // Uncompressed rows must all be there (the last one may lack its padding): a header that
  // claims more is damaged, whatever its size. Width and bits fit 64 bits without overflow.
  const int64_t dataSize = available - position;
  {
    const int64_t rawStride = (int64_t(h.width) * bpp + 31) / 32 * 4;
    const int64_t rawRow = (int64_t(h.width) * bpp + 7) / 8;
    if (!rle && (dataSize < rawRow || (dataSize - rawRow) / rawStride < h.height - 1)) Invalid();
    if (rle && dataSize < 2) Invalid();
  }
  int64_t stride = 0, rowBytes = 0, imageBytes = 0;
  if (!CheckedStrideBytes(h.width, bpp, stride) || !CheckedRowBytes(h.width, bpp, rowBytes) ||
      !CheckedImageBytes(stride, h.height, imageBytes))
    throw EOutOfResources(SOutOfResources);

  TBitmap loaded;
  loaded.SetPixelFormat(format);
  if (!colors.empty()) {
    loaded.SetPalette(PaletteFromColors(colors.data(), static_cast<int>(colors.size())));
  }
  loaded.SetWidth(h.width);
  loaded.SetHeight(h.height);

  stream.SetPosition(start + position);
  if (rle) {
    // Two bytes a pixel (runs of one, over the whole padded row as some encoders write it)
    // and an escape a row is the longest useful encoding; anything after it is not read.
    // Within the budget checked above this cannot overflow.
    const int64_t paddedPixels = stride * 8 / bpp;
    const int64_t useful = std::min(PictureMemoryBudget(), 2 * (paddedPixels + 2) * h.height + 2);
    const int64_t want = std::min(dataSize, useful);
    std::vector<uint8_t> data(static_cast<size_t>(want));
    const int64_t got = stream.Read(data.data(), want);
    DecodeRle(loaded, h, data.data(), static_cast<size_t>(std::max<int64_t>(got, 0)));
  } else {
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    const Field red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    for (int32_t i = 0; i < h.height; ++i) {
      const int64_t want = i == h.height - 1 ? rowBytes : stride;
      ReadExactly(stream, row.data(), want);
      const int32_t y = h.topDown ? i : h.height - 1 - i;
      auto* out = static_cast<uint8_t*>(loaded.ScanLine(y));
      if (!convert) {
        std::memcpy(out, row.data(), static_cast<size_t>(rowBytes));
        continue;
      }
      for (int32_t x = 0; x < h.width; ++x) {
        uint32_t v = bpp == 16 ? uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8)
                               : uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) |
                                     (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 3]) << 24);
        const int n = format == pf32bit ? 4 : 3;
        out[n * x] = blue.Scale(v);
        out[n * x + 1] = green.Scale(v);
        out[n * x + 2] = red.Scale(v);
        if (n == 4) out[4 * x + 3] = alpha.Scale(v);
      }
    }
  }

  ReleaseCanvasContext();
  loaded.ReleaseCanvasContext();
  image_.swap(loaded.image_);
  SetPaletteModified(true);
  Changed(this);
}

void TBitmap::SaveToStream(TStream& stream) {
  if (Empty()) return;
  const TBitmapImage& image = *image_;
  const int bpp = BitsPerPixel(image.format);
  const uint32_t tableEntries = bpp <= 8 ? (1u << bpp) : 0;
  const uint32_t masksBytes = image.format == pf16bit ? 12 : 0;
  const int64_t imageBytes = image.stride * image.height;
  const int64_t offset = kFileHeaderSize + kInfoHeaderSize + masksBytes + 4 * tableEntries;
  const int64_t fileSize = offset + imageBytes;

  std::vector<uint8_t> head;
  auto u16 = [&head](uint32_t v) {
    head.push_back(static_cast<uint8_t>(v));
    head.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&head](uint32_t v) {
    for (int i = 0; i < 4; ++i) head.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  head.push_back('B');
  head.push_back('M');
  u32(fileSize > 0xFFFFFFFFll ? 0 : static_cast<uint32_t>(fileSize));
  u32(0);
  u32(static_cast<uint32_t>(offset));
  u32(kInfoHeaderSize);
  u32(static_cast<uint32_t>(image.width));
  u32(static_cast<uint32_t>(image.height));
  u16(1);
  u16(static_cast<uint32_t>(bpp));
  u32(masksBytes ? BI_BITFIELDS : BI_RGB);
  u32(imageBytes > 0xFFFFFFFFll ? 0 : static_cast<uint32_t>(imageBytes));
  u32(0);
  u32(0);
  u32(tableEntries);
  u32(0);
  if (masksBytes) {
    u32(0xF800);
    u32(0x07E0);
    u32(0x001F);
  }
  for (uint32_t i = 0; i < tableEntries; ++i) {
    RGBQUAD q = i < image.colors.size() ? image.colors[i] : RGBQUAD{0, 0, 0, 0};
    head.push_back(q.rgbBlue);
    head.push_back(q.rgbGreen);
    head.push_back(q.rgbRed);
    head.push_back(0);
  }
  stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  // The DIB is bottom-up already, rows padded to 4 bytes as the file wants them.
  stream.WriteBuffer(image.bits, imageBytes);
}
