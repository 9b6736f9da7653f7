// Building a PNG picture from a Windows bitmap.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"
#include "platform/rtl/Math.h"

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
  // GDI writes 0 for "every entry"; the colour-used count keeps saying how many there are.
  BITMAPINFOHEADER& info = header->BitmapInfo.bmiHeader;
  if (header->UsesPalette && info.biClrUsed == 0) info.biClrUsed = 1u << info.biBitCount;
}

void TPngPicture::AssignBitmapHandle(HBITMAP bitmap, bool transparent, COLORREF transparentColor) {
  BITMAP record{};
  GetObject(bitmap, sizeof(record), &record);
  ClearChunks();
  // An empty bitmap (or a dead handle) gives an empty picture, not a broken header.
  if (record.bmWidth <= 0 || record.bmHeight == 0) return;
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
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < count; ++i) {
      const RGBQUAD& q = header->BitmapInfo.bmiColors[i];
      entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    }
    ReplacePalette(CreateLogicalPalette(entries), false);
  }
  if (transparency) transparency->SetKeyColor(transparentColor);
}

void TPngPicture::ResizeImage(int32_t width, int32_t height) {
  if (width < 1 || height < 1) Fail<EPNGInvalidNewSize>(PngMessages::InvalidNewSizeText);
  TChunkIHDR* header = RequireHeader();
  const int bits = header->BitmapInfo.bmiHeader.biBitCount;
  const bool alpha = header->AlphaData != nullptr;
  const bool lowBytes = header->LowByteData != nullptr;

  // The new store is held to the picture budget before anything is made, and nothing of
  // the old one changes until the new one exists.
  int64_t stride = 0, pixelBytes = 0, alphaBytes = 0;
  if (!CheckedStrideBytes(width, bits, stride) || !CheckedImageBytes(stride, height, pixelBytes) ||
      (alpha && !CheckedImageBytes(width, height, alphaBytes)) ||
      !WithinPictureBudget(pixelBytes + alphaBytes + (lowBytes ? pixelBytes : 0)))
    Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);

  BITMAPINFO info = header->BitmapInfo;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  HDC dc = CreateCompatibleDC(header->MemoryDC);
  void* bits_ = nullptr;
  HBITMAP dib = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits_, 0, 0) : 0;
  if (!dib || !bits_) {
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
    Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  }
  std::vector<uint8_t> newAlpha, newLow;
  try {
    if (alpha) newAlpha.assign(static_cast<size_t>(alphaBytes), 255);
    if (lowBytes) newLow.assign(static_cast<size_t>(pixelBytes), 0);
  } catch (const std::bad_alloc&) {
    DeleteObject(dib);
    DeleteDC(dc);
    Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  }
  SelectObject(dc, dib);
  if (header->PaletteHandle) {
    SelectPalette(dc, header->PaletteHandle, FALSE);
    RealizePalette(dc);
  }

  auto* pixels = static_cast<uint8_t*>(bits_);
  const int64_t oldStride = header->Stride;
  const int64_t rows = std::min<int64_t>(height, header->Height);
  const size_t span = static_cast<size_t>(std::min<int64_t>(stride, oldStride));
  for (int64_t y = 0; y < rows; ++y) {
    std::memcpy(pixels + (height - 1 - y) * stride, PixelRow(static_cast<int32_t>(y)), span);
    if (lowBytes)
      std::memcpy(newLow.data() + (height - 1 - y) * stride, LowByteRow(static_cast<int32_t>(y)), span);
    if (alpha)
      std::memcpy(newAlpha.data() + y * width, AlphaRow(static_cast<int32_t>(y)),
                  static_cast<size_t>(std::min<int64_t>(width, header->Width)));
  }

  header->ReplaceStore(dc, dib, pixels, static_cast<int32_t>(stride), std::move(newAlpha), std::move(newLow));
  header->Width = static_cast<uint32_t>(width);
  header->Height = static_cast<uint32_t>(height);
  header->BitmapInfo.bmiHeader.biWidth = width;
  header->BitmapInfo.bmiHeader.biHeight = height;
}
