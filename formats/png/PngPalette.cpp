// Palette, transparency and gamma chunks, and the installation of a palette into the
// header's image.

#include <algorithm>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkPLTE, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunkgAMA, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunktRNS, TChunk)

// A new gamma chunk holds the value 1, big-endian.
TChunkgAMA::TChunkgAMA(TPngPicture* owner) : TChunk(owner) {
  SetDataSize(4);
  const uint8_t one[4] = {0, 0, 0, 1};
  std::memcpy(Payload.data(), one, 4);
}

void TChunktRNS::SetKeyColor(COLORREF color) {
  std::memset(AlphaTable, 0, sizeof(AlphaTable));
  SingleColor = true;
  TChunkIHDR* header = HeaderChunk();
  const uint8_t red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
  switch (header->ColorType) {
    case 0:
      SetDataSize(2);
      AlphaTable[1] = red;
      break;
    case 2:
      SetDataSize(6);
      AlphaTable[1] = red;
      AlphaTable[3] = green;
      AlphaTable[5] = blue;
      break;
    case 3: {
      // Entries before the key colour are opaque, the key colour's entry transparent and
      // later entries opaque by omission. A colour outside the palette makes nothing
      // transparent rather than a chunk longer than the palette.
      const uint32_t used = std::min<uint32_t>(header->BitmapInfo.bmiHeader.biClrUsed, 256);
      uint32_t index = 0;
      while (index < used) {
        const RGBQUAD& q = header->BitmapInfo.bmiColors[index];
        if (q.rgbBlue == blue && q.rgbGreen == green && q.rgbRed == red) break;
        ++index;
      }
      if (index >= used) {
        std::memset(AlphaTable, 255, sizeof(AlphaTable));
        SingleColor = false;
        SetDataSize(0);
        break;
      }
      std::memset(AlphaTable, 255, index);
      SetDataSize(static_cast<int32_t>(index + 1));
      break;
    }
    default:
      break;
  }
  // The data mirrors the table, so the chunk is written as it now describes.
  if (PayloadSize > 0) std::memcpy(Payload.data(), AlphaTable, static_cast<size_t>(PayloadSize));
}

// --- Palettes of the picture ---------------------------------------------------------------

HPALETTE TPngPicture::Palette() { return RequireHeader()->PaletteHandle; }

void TPngPicture::SetPalette(HPALETTE value) { ReplacePalette(value, true); }

void TPngPicture::ReplacePalette(HPALETTE palette, bool copyEntries) {
  if (!HasHeader() && palette) DeleteObject(palette);
  TChunkIHDR* header = RequireHeader();
  if (!header->UsesPalette) {
    if (palette) DeleteObject(palette);
    return;
  }
  if (copyEntries) header->CopyPaletteToColorTable(palette);
  SelectPalette(header->MemoryDC, palette, FALSE);
  RealizePalette(header->MemoryDC);
  if (header->PaletteHandle && header->PaletteHandle != palette) DeleteObject(header->PaletteHandle);
  header->PaletteHandle = palette;
}
