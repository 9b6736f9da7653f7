// Truevision Targa pictures: reading raw and run-length files of types 1, 2, 3, 9, 10 and
// 11, and writing run-length files.

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/raster/ByteCursor.h"
#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterFormats.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TTargaGraphic, TBitmap)

static_assert(kTargaWarningOk == mrOk);

TTargaWarningDialog TargaWarningDialog = [](const std::string& message) {
  return MessageDlg(message, mtWarning, mbOKCancel);
};

namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTopDownBit = 0x20;
constexpr int kPacketPixels = 128;
constexpr size_t kMaxImageIDLength = 255;

struct TTargaHeader {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t colorMapOrigin = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelSize = 0;
  uint8_t imageDescriptor = 0;
};

TTargaHeader ParseHeader(const uint8_t* b) {
  TTargaHeader h;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.colorMapOrigin = ReadU16LE(b + 3);
  h.colorMapLength = ReadU16LE(b + 5);
  h.colorMapEntrySize = b[7];
  h.xOrigin = ReadU16LE(b + 8);
  h.yOrigin = ReadU16LE(b + 10);
  h.width = ReadU16LE(b + 12);
  h.height = ReadU16LE(b + 14);
  h.pixelSize = b[16];
  h.imageDescriptor = b[17];
  return h;
}

void StoreHeader(const TTargaHeader& h, uint8_t* b) {
  b[0] = h.idLength;
  b[1] = h.colorMapType;
  b[2] = h.imageType;
  WriteU16LE(b + 3, h.colorMapOrigin);
  WriteU16LE(b + 5, h.colorMapLength);
  b[7] = h.colorMapEntrySize;
  WriteU16LE(b + 8, h.xOrigin);
  WriteU16LE(b + 10, h.yOrigin);
  WriteU16LE(b + 12, h.width);
  WriteU16LE(b + 14, h.height);
  b[16] = h.pixelSize;
  b[17] = h.imageDescriptor;
}

bool IsRawType(int type) { return type >= 1 && type <= 3; }
bool IsRunLengthType(int type) { return type >= 9 && type <= 11; }
bool IsGreyType(int type) { return type == 3 || type == 11; }

int ColorMapEntryBytes(int entrySize) {
  switch (entrySize) {
    case 24: return 3;
    case 32: return 4;
    default: return 2;  // 15 and 16 bits, and anything else
  }
}

TPixelFormat PixelFormatFor(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return pf8bit;
    case 2: return pf15bit;
    case 3: return pf24bit;
    default: return pf32bit;
  }
}

// The colour map's entries in file order; a map of more than 256 entries is read past,
// its first 256 kept. Bytes the stream does not deliver read as 0.
void ReadColorMap(TStream& stream, const TTargaHeader& h, TRasterPalette& palette) {
  const int entryBytes = ColorMapEntryBytes(h.colorMapEntrySize);
  const int kept = std::min<int>(h.colorMapLength, 256);
  std::vector<uint8_t> bytes(size_t(kept) * entryBytes, 0);
  stream.Read(bytes.data(), int64_t(bytes.size()));
  for (int i = 0; i < kept; ++i) {
    const uint8_t* e = bytes.data() + size_t(i) * entryBytes;
    if (entryBytes == 2) {
      const uint16_t w = ReadU16LE(e);
      palette.SetEntry(i, uint8_t(((w >> 10) & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3),
                       uint8_t((w & 0x1F) << 3));
    } else {
      palette.SetEntry(i, e[2], e[1], e[0]);
    }
  }
  if (h.colorMapLength > kept) stream.Seek(int64_t(h.colorMapLength - kept) * entryBytes, soCurrent);
}

void SkipColorMap(TStream& stream, const TTargaHeader& h) {
  stream.Seek(int64_t(h.colorMapLength) * ColorMapEntryBytes(h.colorMapEntrySize), soCurrent);
}

// The fewest bytes that can hold the picture's rows: raw rows in full, run-length rows as
// one run packet per 128 pixels. A file with less than that is damaged, and refusing it
// here keeps a header from sizing a bitmap that no data backs.
int64_t LeastImageDataBytes(const TTargaHeader& h, int p) {
  if (IsRawType(h.imageType)) return int64_t(h.width) * p * h.height;
  const int64_t packets = (int64_t(h.width) + kPacketPixels - 1) / kPacketPixels;
  return packets * (1 + p) * h.height;
}

}  // namespace

void TTargaGraphic::LoadFromStream(TStream& stream) {
  // A stream shorter than the header is no Targa file: read as zeros it would pass for an
  // empty picture. A short image ID or colour map still reads as zeros.
  uint8_t headerBytes[kHeaderSize] = {};
  if (stream.Read(headerBytes, kHeaderSize) < int64_t(kHeaderSize)) throw Exception(STargaInvalidImage);
  const TTargaHeader h = ParseHeader(headerBytes);
  const bool topDown = (h.imageDescriptor & kTopDownBit) != 0;

  imageID_.clear();
  if (h.idLength > 0) {
    char id[256];
    const int64_t got = stream.Read(id, h.idLength);
    imageID_.assign(id, size_t(std::max<int64_t>(got, 0)));
  }

  const int p = TargaBytesPerPixel(h.pixelSize);
  if (p > 0) SetPixelFormat(PixelFormatFor(p));

  if (h.colorMapType == 1 || IsGreyType(h.imageType)) {
    TRasterPalette palette;
    if (IsGreyType(h.imageType)) {
      palette.SetGrey();
      if (h.colorMapType == 1) SkipColorMap(stream, h);
    } else {
      ReadColorMap(stream, h, palette);
    }
    AssignRasterPalette(*this, palette);
  }

  const bool readsPixels = p > 0 && (IsRawType(h.imageType) || IsRunLengthType(h.imageType));
  if (readsPixels) {
    CheckPictureBudget(h.width, h.height, p * 8);
    if (StreamRemaining(stream) < LeastImageDataBytes(h, p)) throw Exception(STargaInvalidImage);
  }
  SetSize(h.width, h.height);
  if (!readsPixels || h.width == 0 || h.height == 0) return;

  const size_t rowBytes = size_t(h.width) * p;
  auto targetRow = [&](int i) { return static_cast<uint8_t*>(ScanLine(topDown ? i : h.height - 1 - i)); };

  if (IsRawType(h.imageType)) {
    for (int i = 0; i < h.height; ++i)
      if (stream.Read(targetRow(i), int64_t(rowBytes)) < int64_t(rowBytes))
        throw Exception(STargaInvalidImage);
    return;
  }

  // Each row reads a window that holds any row whose packets stay within it (one-pixel raw
  // packets take 2 × RowBytes for 8 bits) and steps back to the end of its last packet.
  // Bytes past a short read keep what the window held before (zeros at first).
  std::vector<uint8_t> window(2 * rowBytes, 0);
  for (int i = 0; i < h.height; ++i) {
    const int64_t got = stream.Read(window.data(), int64_t(window.size()));
    const uint32_t used = DecodeTargaRLE(window, std::span<uint8_t>(targetRow(i), rowBytes), h.pixelSize);
    stream.Seek(int64_t(used) - got, soCurrent);
  }
}

void TTargaGraphic::SaveToStream(TStream& stream) { SaveToStreamCompressed(stream, true); }

void TTargaGraphic::SaveToStreamCompressed(TStream& stream, bool compressed) {
  int p = 0;
  switch (PixelFormat()) {
    case pf1bit:
    case pf4bit:
      if (!TargaWarningDialog || TargaWarningDialog(STargaConvertPrompt) != kTargaWarningOk) return;
      SetPixelFormat(pf8bit);
      p = 1;
      break;
    case pf8bit: p = 1; break;
    case pf15bit:
    case pf16bit: p = 2; break;
    case pf24bit: p = 3; break;
    case pf32bit: p = 4; break;
    default: p = GetDeviceCaps(Canvas()->Handle(), BITSPIXEL) / 8; break;
  }
  // A display depth that gives no Targa pixel size (under 8 bits, or over 32) writes nothing.
  if (p < 1 || p > 4) return;
  if (Empty()) return;
  const int32_t width = Width(), height = Height();
  // The header holds 16-bit sizes; a larger picture cannot be written truthfully.
  if (width > 0xFFFF || height > 0xFFFF) throw Exception(STargaWriteError);

  const size_t idLength = std::min(imageID_.size(), kMaxImageIDLength);
  TTargaHeader h;
  h.idLength = uint8_t(idLength);
  h.colorMapType = p == 1 ? 1 : 0;
  h.imageType = uint8_t(compressed ? (p == 1 ? 9 : 10) : (p == 1 ? 1 : 2));
  h.colorMapLength = 256;
  h.colorMapEntrySize = 24;
  h.width = uint16_t(width);
  h.height = uint16_t(height);
  h.pixelSize = uint8_t(8 * p);
  // Rows go out top row first whatever the bitmap's memory order, so the file is top-down.
  h.imageDescriptor = kTopDownBit;

  uint8_t headerBytes[kHeaderSize];
  StoreHeader(h, headerBytes);
  stream.Write(headerBytes, kHeaderSize);
  if (idLength > 0) stream.Write(imageID_.data(), int64_t(idLength));

  if (p == 1) {
    PALETTEENTRY entries[256] = {};
    if (HPALETTE palette = Palette()) GetPaletteEntries(palette, 0, 256, entries);
    uint8_t map[256 * 3];
    for (int i = 0; i < 256; ++i) {
      map[3 * i] = entries[i].peBlue;
      map[3 * i + 1] = entries[i].peGreen;
      map[3 * i + 2] = entries[i].peRed;
    }
    stream.Write(map, sizeof map);
  }

  const size_t rowBytes = size_t(width) * p;
  std::vector<uint8_t> packed(compressed ? 2 * rowBytes : 0, 0);
  for (int32_t y = 0; y < height; ++y) {
    std::span<const uint8_t> row(static_cast<const uint8_t*>(ScanLine(y)), rowBytes);
    const uint8_t* data = row.data();
    size_t bytes = rowBytes;
    if (compressed) {
      bytes = EncodeTargaRLE(row, packed, width, p);
      data = packed.data();
    }
    if (stream.Write(data, int64_t(bytes)) < int64_t(bytes)) throw Exception(STargaWriteError);
  }
}
