// ZSoft PCX pictures and the screen captures of the same layout: 1, 4, 8 and 24 bits per
// pixel, run-length or stored.

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ZeroedBuffer.h"

CORVATEL_CLASS_IMPL(TPCXGraphic, TBitmap)

struct TPCXHeader {
  uint8_t manufacturer = 0;
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bitsPerPixel = 0;
  uint16_t xMin = 0;
  uint16_t yMin = 0;
  uint16_t xMax = 0;
  uint16_t yMax = 0;
  uint8_t palette16[48] = {};  // 16 entries of red, green, blue
  uint8_t planes = 0;
  uint16_t bytesPerLine = 0;
  uint16_t paletteInfo = 0;
};

namespace {

constexpr size_t kHeaderSize = 128;
constexpr int64_t kTrailerSize = 769;  // the lead byte and 256 entries of red, green, blue
constexpr uint8_t kTrailerLead = 12;
constexpr uint8_t kRunLengthEncoding = 1;
constexpr uint16_t kGreyPaletteInfo = 2;
constexpr uint8_t kSystemPaletteVersion = 3;
// A run-length pair (count byte, value byte) stands for at most 63 bytes.
constexpr int64_t kMostUnpackedPerPackedByte = 32;

// The 16 system colours that version-3 pictures index, red, green, blue, in their order
// (the framework's 16-colour palette holds the two greys the other way round).
constexpr uint8_t kSystemColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255},   {255, 255, 255}};

TPCXHeader ParseHeader(const uint8_t* b) {
  TPCXHeader h;
  h.manufacturer = b[0];
  h.version = b[1];
  h.encoding = b[2];
  h.bitsPerPixel = b[3];
  h.xMin = ReadU16LE(b + 4);
  h.yMin = ReadU16LE(b + 6);
  h.xMax = ReadU16LE(b + 8);
  h.yMax = ReadU16LE(b + 10);
  std::memcpy(h.palette16, b + 16, sizeof h.palette16);
  h.planes = b[65];
  h.bytesPerLine = ReadU16LE(b + 66);
  h.paletteInfo = ReadU16LE(b + 68);
  return h;
}

bool PixelFormatFor(const TPCXHeader& h, TPixelFormat& format) {
  if (h.bitsPerPixel == 1 && h.planes == 1) format = pf1bit;
  else if (h.bitsPerPixel == 1 && h.planes == 4) format = pf4bit;
  else if (h.bitsPerPixel == 8 && h.planes == 1) format = pf8bit;
  else if (h.bitsPerPixel == 8 && h.planes == 3) format = pf24bit;
  else return false;
  return true;
}

// Each bit of a byte moved to the low bit of its own nibble, the leftmost pixel (bit 7) in
// the top nibble: four planes OR-ed together, each shifted by its plane number, give eight
// 4-bit pixels at once.
struct TNibbleSpread {
  uint32_t bits[256];
  constexpr TNibbleSpread() : bits() {
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) bits[b] |= uint32_t(1) << (28 - 4 * i);
  }
};
constexpr TNibbleSpread kNibbleSpread;

// One bitmap row from one stored row (planes × bytes-per-line bytes). Each plane gives at
// most min(what the row needs, bytes per line) bytes; pixels past a short plane are 0.
void ConvertRow(TPixelFormat format, std::span<const uint8_t> stored, size_t bytesPerLine, int32_t width,
                uint8_t* out) {
  const size_t w = size_t(width);
  switch (format) {
    case pf1bit:
    case pf8bit: {
      const size_t needed = format == pf1bit ? (w + 7) / 8 : w;
      const size_t taken = std::min(needed, bytesPerLine);
      if (taken > 0) std::memcpy(out, stored.data(), taken);
      std::memset(out + taken, 0, needed - taken);
      break;
    }
    case pf4bit: {
      const size_t groups = (w + 7) / 8;  // eight pixels: one byte of each plane, four out
      const size_t outBytes = (w + 1) / 2;
      const uint8_t* plane[4];
      for (int p = 0; p < 4; ++p) plane[p] = stored.data() + size_t(p) * bytesPerLine;
      for (size_t g = 0; g < groups; ++g) {
        uint32_t v = 0;
        if (g < bytesPerLine)
          for (int p = 0; p < 4; ++p) v |= kNibbleSpread.bits[plane[p][g]] << p;
        const uint8_t four[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        std::memcpy(out + 4 * g, four, std::min<size_t>(4, outBytes - 4 * g));
      }
      break;
    }
    case pf24bit: {
      const size_t taken = std::min(w, bytesPerLine);
      const std::span<const uint8_t> red = stored.subspan(0, taken);
      const std::span<const uint8_t> green = stored.subspan(bytesPerLine, taken);
      const std::span<const uint8_t> blue = stored.subspan(2 * bytesPerLine, taken);
      RGBPlanarToBGR(red, green, blue, {out, 3 * taken}, 8, int(3 * taken));
      std::memset(out + 3 * taken, 0, 3 * (w - taken));
      break;
    }
    default: break;
  }
}

}  // namespace

void TPCXGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  // A stream shorter than the header holds no PCX picture, not even an empty one.
  uint8_t headerBytes[kHeaderSize] = {};
  const int64_t got = stream.Read(headerBytes, kHeaderSize);
  int64_t dataSize = StreamRemaining(stream);
  const TPCXHeader h = ParseHeader(headerBytes);
  if (got < int64_t(kHeaderSize) || (h.manufacturer != 10 && h.manufacturer != 205))
    throw Exception(SPCXInvalidFile);

  TPixelFormat format = pf1bit;
  if (!PixelFormatFor(h, format)) throw Exception(SPCXWrongPixelFormat);
  SetPixelFormat(format);
  // The trailing palette's place is never picture data, whether or not it holds one.
  if (format == pf8bit) dataSize = std::max<int64_t>(0, dataSize - kTrailerSize);
  if (format != pf24bit) BuildPalette(stream, h);

  const int32_t width = int32_t(h.xMax) - int32_t(h.xMin) + 1;
  const int32_t height = int32_t(h.yMax) - int32_t(h.yMin) + 1;
  // A window whose maximum is below its minimum holds no pixels.
  if (width <= 0 || height <= 0) return;
  // The four layouts' bits per pixel are those of one plane times the planes.
  CheckPictureBudget(width, height, h.bitsPerPixel * h.planes);
  if (dataSize > INT32_MAX || !WithinPictureBudget(dataSize)) throw EOutOfMemory(SOutOfMemory);

  const size_t bytesPerLine = h.bytesPerLine;
  const size_t scanLine = size_t(h.planes) * bytesPerLine;
  TZeroedBuffer data(static_cast<size_t>(dataSize));
  stream.ReadBuffer(data.data(), dataSize);

  // The rows as one block of height × scan-line bytes, zero where the data do not reach;
  // only the part that the data can fill is held.
  TZeroedBuffer unpacked;
  std::span<const uint8_t> rows = data.span();
  if (h.encoding == kRunLengthEncoding) {
    const int64_t size = std::min(int64_t(height) * int64_t(scanLine), kMostUnpackedPerPackedByte * dataSize);
    if (size > INT32_MAX || !WithinPictureBudget(size)) throw EOutOfMemory(SOutOfMemory);
    unpacked = TZeroedBuffer(size_t(size));
    const uint8_t* source = data.data();
    TPCXRLE().Decode(source, unpacked.data(), int32_t(dataSize), int32_t(size));
    data = TZeroedBuffer();
    rows = unpacked.span();
  }

  SetSize(width, height);
  int64_t rowBytes = 0;
  CheckedRowBytes(width, h.bitsPerPixel * h.planes, rowBytes);
  std::vector<uint8_t> lastRow;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(ScanLine(y));
    const size_t offset = size_t(y) * scanLine;
    if (offset + scanLine <= rows.size()) {
      ConvertRow(format, rows.subspan(offset, scanLine), bytesPerLine, width, row);
    } else if (offset < rows.size()) {
      // The row the data end in: its missing bytes read as zeros.
      lastRow.assign(scanLine, 0);
      std::copy(rows.begin() + ptrdiff_t(offset), rows.end(), lastRow.begin());
      ConvertRow(format, lastRow, bytesPerLine, width, row);
    } else {
      std::memset(row, 0, size_t(rowBytes));
    }
  }
}

void TPCXGraphic::SaveToStream(TStream&) {}

void TPCXGraphic::BuildPalette(TStream& stream, const TPCXHeader& h) {
  TRasterPalette palette;
  if (h.version == kSystemPaletteVersion && PixelFormat() != pf1bit) {
    for (int i = 0; i < 16; ++i) palette.SetEntry(i, kSystemColours[i][0], kSystemColours[i][1], kSystemColours[i][2]);
    AssignRasterPalette(*this, palette);
    return;
  }
  switch (PixelFormat()) {
    case pf1bit:
      palette.SetEntry(0, 0, 0, 0);
      palette.SetEntry(1, 255, 255, 255);
      break;
    case pf4bit:
      for (int i = 0; i < 16; ++i) {
        const uint8_t* e = h.palette16 + 3 * i;
        if (h.paletteInfo == kGreyPaletteInfo) palette.SetEntry(i, uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16));
        else palette.SetEntry(i, e[0], e[1], e[2]);
      }
      break;
    default: {
      // A stream too short for the trailer has none; the picture then has no colours from
      // the file, and the bitmap keeps the palette it has.
      const int64_t position = stream.Position();
      const int64_t size = stream.Size();
      uint8_t trailer[kTrailerSize] = {};
      if (size >= kTrailerSize) {
        stream.SetPosition(size - kTrailerSize);
        stream.Read(trailer, kTrailerSize);
      }
      if (trailer[0] == kTrailerLead) {
        for (int i = 0; i < 256; ++i) palette.SetEntry(i, trailer[1 + 3 * i], trailer[2 + 3 * i], trailer[3 + 3 * i]);
      } else if (h.paletteInfo == kGreyPaletteInfo) {
        palette.SetGrey();
      } else {
        MessageBeep(MB_OK);
      }
      stream.SetPosition(position);
      break;
    }
  }
  AssignRasterPalette(*this, palette);
}
