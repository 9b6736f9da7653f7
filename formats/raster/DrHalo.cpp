// Dr. Halo images: 8-bit run-length rows, their colours in a palette file of the same name
// with the extension ".pal" beside the picture.

#include <algorithm>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

CORVATEL_CLASS_IMPL(TCUTGraphic, TBitmap)

namespace {

// The palette file: 512-byte blocks; block 0 holds the last palette index at offset 12 and
// the entries from offset 40; an entry (red, green, blue as 2-byte values, the low byte
// kept) never starts past offset 506 of its block, so further blocks start with an entry.
constexpr size_t kPaletteBlockSize = 512;
constexpr size_t kLastIndexOffset = 12;
constexpr size_t kFirstEntryOffset = 40;
constexpr size_t kLastEntryStart = 506;
constexpr size_t kPaletteEntrySize = 6;

}  // namespace

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
  paletteFile_ = ChangeFileExt(fileName, ".pal");
  TBitmap::LoadFromFile(fileName);
}

void TCUTGraphic::LoadPalette() {
  TRasterPalette palette;
  if (FileExists(paletteFile_)) {
    // Others may read and write the palette file while it is open.
    TFileStream file(paletteFile_, fmOpenRead | fmShareDenyNone);
    uint8_t block[kPaletteBlockSize];
    file.ReadBuffer(block, kPaletteBlockSize);
    const uint16_t count = uint16_t(ReadU16LE(block + kLastIndexOffset) + 1);
    // A palette holds 256 entries; entries past them are neither kept nor read.
    const int kept = std::min<int>(count, 256);
    size_t offset = kFirstEntryOffset;
    for (int i = 0; i < kept; ++i) {
      if (offset > kLastEntryStart) {
        file.ReadBuffer(block, kPaletteBlockSize);
        offset = 0;
      }
      palette.SetEntry(i, block[offset], block[offset + 2], block[offset + 4]);
      offset += kPaletteEntrySize;
    }
  } else {
    palette.SetGrey();
  }
  AssignRasterPalette(*this, palette);
}

void TCUTGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  SetPixelFormat(pf8bit);
  uint8_t header[6];
  stream.ReadBuffer(header, 2);
  const uint16_t width = ReadU16LE(header);
  stream.ReadBuffer(header + 2, 2);
  const uint16_t height = ReadU16LE(header + 2);
  stream.ReadBuffer(header + 4, 2);  // reserved
  CheckPictureBudget(width, height, 8);
  SetSize(width, height);
  LoadPalette();
  if (width == 0 || height == 0) return;

  // The rows are decoded from the rest of the stream, read at once; that buffer is held
  // to the picture budget like the picture itself.
  const int64_t rest = StreamRemaining(stream);
  if (!WithinPictureBudget(rest)) throw EOutOfMemory(SOutOfMemory);
  std::vector<uint8_t> packed(static_cast<size_t>(rest));
  stream.ReadBuffer(packed.data(), int64_t(packed.size()));
  TCUTRLE decoder;
  const uint8_t* cursor = packed.data();
  const uint8_t* const end = packed.data() + packed.size();
  // Each row moves the cursor past its zero byte, where the next row starts.
  for (int y = 0; y < height && cursor < end; ++y)
    decoder.Decode(cursor, static_cast<uint8_t*>(ScanLine(y)), int32_t(end - cursor), width);
}
