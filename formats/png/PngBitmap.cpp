// Building a PNG picture from a Windows bitmap.

#include <cstdlib>

#include "formats/png/PngCodec.h"

void HeaderFromBitmap(TChunkIHDR* header, HBITMAP bitmap, const BITMAP& record) {
  header->Width = static_cast<uint32_t>(record.bmWidth < 0 ? 0 : record.bmWidth);
  header->Height = static_cast<uint32_t>(std::abs(static_cast<int64_t>(record.bmHeight)));
  if (record.bmBitsPixel < 16) {
    header->BitDepth = static_cast<uint8_t>(record.bmBitsPixel);
    header->ColorType = 3;
  } else {
    header->BitDepth = 8;
    header->ColorType = 2;
  }
  header->CompressionMethod = 0;
  header->InterlaceMethod = 0;
  header->AllocateImage();
  HDC dc = CreateCompatibleDC(0);
  GetDIBits(dc, bitmap, 0, header->Height, header->PixelData, &header->BitmapInfo, DIB_RGB_COLORS);
  DeleteDC(dc);
}

void TPngPicture::AssignBitmapHandle(HBITMAP bitmap, bool transparent, COLORREF transparentColor) {
  BITMAP record{};
  GetObject(bitmap, sizeof(record), &record);
  ClearChunks();
  // Each chunk joins the list as soon as it exists, so an error leaves nothing unowned.
  auto* header = new TChunkIHDR(this);
  ChunkList->Append(header);
  HeaderFromBitmap(header, bitmap, record);

  TChunkPLTE* palette = nullptr;
  if (header->UsesPalette) {
    palette = new TChunkPLTE(this);
    ChunkList->Append(palette);
  }
  TChunktRNS* transparency = nullptr;
  if (transparent) {
    transparency = new TChunktRNS(this);
    ChunkList->Append(transparency);
  }
  ChunkList->Append(new TChunkIDAT(this));
  ChunkList->Append(new TChunkIEND(this));

  if (palette) {
    const int count = 1 << header->BitmapInfo.bmiHeader.biBitCount;
    palette->EntryCount = count;
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count - 1));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
      const RGBQUAD& q = header->BitmapInfo.bmiColors[i];
      log->palPalEntry[i] = {q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    ReplacePalette(CreatePalette(log), false);
  }
  if (transparency) transparency->SetKeyColor(transparentColor);
}
