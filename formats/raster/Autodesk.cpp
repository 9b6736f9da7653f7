// Old-style Autodesk cels and pictures: a 32-byte header, a 256-entry palette of 6-bit
// components, then one palette index a pixel, top row first.

#include <algorithm>
#include <cstring>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"

CORVATEL_CLASS_IMPL(TAutodeskGraphic, TBitmap)

namespace {

constexpr uint16_t kAutodeskMagic = 0x9119;
constexpr size_t kHeaderRestSize = 30;
constexpr size_t kPaletteSize = 256 * 3;

}  // namespace

void TAutodeskGraphic::LoadFromStream(TStream& stream) {
  uint8_t magic[2];
  ReadZeroFilled(stream, magic, sizeof magic);
  if (ReadU16LE(magic) != kAutodeskMagic) throw Exception(SAutodeskOldStyleOnly);

  uint8_t header[kHeaderRestSize];
  ReadZeroFilled(stream, header, sizeof header);
  const uint16_t width = ReadU16LE(header);       // file offset 2
  const uint16_t height = ReadU16LE(header + 2);  // file offset 4

  // Components of 0 to 63 are widened by a shift within the byte: 64 and above lose their
  // high bits, as the format's own readers do.
  uint8_t colours[kPaletteSize];
  ReadZeroFilled(stream, colours, sizeof colours);
  TRasterPalette palette;
  for (int i = 0; i < 256; ++i)
    palette.SetEntry(i, uint8_t(colours[3 * i] << 2), uint8_t(colours[3 * i + 1] << 2),
                     uint8_t(colours[3 * i + 2] << 2));

  SetPixelFormat(pf8bit);
  AssignRasterPalette(*this, palette);
  CheckPictureBudget(width, height, 8);
  SetSize(width, height);
  if (width == 0) return;

  // Once the stream runs dry the rows that remain are zeros; nothing more is asked of it.
  bool dry = false;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(ScanLine(y));
    if (dry) {
      std::memset(row, 0, width);
      continue;
    }
    dry = ReadZeroFilled(stream, row, width) < width;
  }
}
