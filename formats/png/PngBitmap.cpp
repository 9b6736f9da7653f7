// PNG pictures and Windows bitmaps: copies into a bitmap and back, resizing the pixel store,
// and reading and writing single pixels.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

namespace {

// The pixel depths a Windows bitmap can have.
bool IsBitmapDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The `bits`-bit value of pixel x of a packed row, most significant bits first.
unsigned PackedValue(const uint8_t* row, int64_t x, int bits) {
  const int64_t at = x * bits;
  return (row[at >> 3] >> (8 - bits - (at & 7))) & ((1u << bits) - 1);
}

void StorePackedValue(uint8_t* row, int64_t x, int bits, unsigned value) {
  const int64_t at = x * bits;
  const int shift = int(8 - bits - (at & 7));
  const unsigned mask = ((1u << bits) - 1) << shift;
  row[at >> 3] = uint8_t((row[at >> 3] & ~mask) | ((value << shift) & mask));
}

// The entry nearest to `color` among the first `limit` entries of the palette, by the
// squared distance of red, green and blue, the first of equals winning; -1 for none. A
// palette may hold more entries than the pixels can address.
int NearestEntry(HPALETTE palette, int limit, COLORREF color) {
  PALETTEENTRY entries[256];
  const int count = static_cast<int>(GetPaletteEntries(palette, 0, static_cast<UINT>(std::min(limit, 256)), entries));
  int best = -1, bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const int dr = entries[i].peRed - GetRValue(color), dg = entries[i].peGreen - GetGValue(color),
              db = entries[i].peBlue - GetBValue(color);
    const int distance = dr * dr + dg * dg + db * db;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace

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
  // A dead handle or an empty bitmap has nothing to make a header of: the picture stays as
  // it was.
  if (GetObject(bitmap, sizeof(record), &record) == 0 || record.bmWidth <= 0 || record.bmHeight == 0 ||
      !IsBitmapDepth(record.bmBitsPixel))
    throw EConvertError(Format(SAssignError, "TBitmap", ClassName()));
  ClearChunks();
  try {
    BuildFromBitmap(bitmap, record, transparent, transparentColor);
  } catch (...) {
    // A half-built picture is not kept.
    ClearChunks();
    throw;
  }
}

void TPngPicture::BuildFromBitmap(HBITMAP bitmap, const BITMAP& record, bool transparent, COLORREF transparentColor) {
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

// --- Copies into a bitmap ------------------------------------------------------------------------

TPixelFormat PixelFormatForCopy(TPngPicture& picture) {
  const TChunkIHDR* header = picture.RequireHeader();
  if (picture.TransparencyKind() == ptrAlpha) return pf24bit;
  switch (header->BitDepth) {
    case 1: return pf1bit;
    case 2:
    case 4: return pf4bit;
    case 8:
    case 16:
      if (header->ColorType == 0 || header->ColorType == 2) return pf24bit;
      if (header->ColorType == 3) return pf8bit;
      break;
  }
  throw Exception("");
}

void TPngPicture::AssignTo(TPersistent* dest) {
  if (auto* png = As<TPngPicture>(dest)) {
    png->CopyFromPNG(this);
    return;
  }
  if (auto* bitmap = As<TBitmap>(dest); bitmap && HasHeader()) {
    CopyIntoBitmap(*bitmap);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TPngPicture::CopyIntoBitmap(TBitmap& bitmap) {
  const TPixelFormat format = PixelFormatForCopy(*this);
  bitmap.SetPixelFormat(format);
  bitmap.SetWidth(Width());
  bitmap.SetHeight(Height());
  // A bitmap of indices takes the picture's own colours, so that every pixel keeps its
  // colour rather than the nearest one of a palette it never had.
  const TChunkIHDR* header = RequireHeader();
  if ((format == pf1bit || format == pf4bit || format == pf8bit) && header->PaletteHandle)
    bitmap.SetPalette(CopyPalette(header->PaletteHandle));
  Draw(bitmap.Canvas(), RECT{0, 0, Width(), Height()});
  if (TransparencyKind() == ptrSingleColor) {
    bitmap.SetTransparentColor(static_cast<TColor>(KeyColor()));
    bitmap.SetTransparent(true);
  }
}

// --- Pixel access --------------------------------------------------------------------------------

COLORREF TPngPicture::ReadPixel(int32_t x, int32_t y) {
  if (x < 0 || x >= Width() || y < 0 || y >= Height()) return 0;
  const TChunkIHDR* header = RequireHeader();
  const uint8_t* row = PixelRow(y);
  if (!row) return 0;
  switch (header->ColorType) {
    case 0:
    case 3: {
      const int bits = header->BitmapInfo.bmiHeader.biBitCount;
      const unsigned value = PackedValue(row, x, bits);
      if (header->ColorType == 0) {
        // The level of a b-bit grey value on the 8-bit scale: 255v for 1 bit, v × (2^b + 1)
        // otherwise (17v for 4 bits, v for 8).
        const uint8_t level = GammaLut[(bits == 1 ? value * 255 : value * ((1u << bits) + 1)) & 255];
        return RGB(level, level, level);
      }
      // A palette picture without a palette chunk has no entry to show.
      const auto* palette = static_cast<const TChunkPLTE*>(ChunkList->FindByClass(TChunkPLTE::ChunkClass()));
      if (!palette) Fail<EPngError>(PngMessages::UnknownPaletteEntryText);
      const uint32_t entry = palette->EntryAt(static_cast<int32_t>(value));
      return RGB(uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry));
    }
    case 4: return RGB(row[x], row[x], row[x]);
    default: {
      const uint8_t* p = row + 3 * int64_t(x);
      return RGB(p[2], p[1], p[0]);
    }
  }
}

void TPngPicture::WritePixel(int32_t x, int32_t y, COLORREF color) {
  if (x < 0 || x >= Width() || y < 0 || y >= Height()) return;
  const TChunkIHDR* header = RequireHeader();
  uint8_t* row = PixelRow(y);
  if (!row) return;
  // A 16-bit sample written here is the stored byte times 256, as a picture without low
  // bytes writes it.
  uint8_t* low = LowByteRow(y);
  switch (header->ColorType) {
    case 0:
    case 3: {
      const int bits = header->BitmapInfo.bmiHeader.biBitCount;
      if (!header->PaletteHandle) return;
      const int index = NearestEntry(header->PaletteHandle, 1 << bits, ColorToRGB(static_cast<TColor>(color)));
      if (index < 0) return;
      StorePackedValue(row, x, bits, static_cast<unsigned>(index));
      if (low) low[x] = 0;
      break;
    }
    case 4:
      row[x] = GetRValue(color);
      if (low) low[x] = 0;
      break;
    default: {
      uint8_t* p = row + 3 * int64_t(x);
      p[2] = GetRValue(color);
      p[1] = GetGValue(color);
      p[0] = GetBValue(color);
      if (low) std::memset(low + 3 * int64_t(x), 0, 3);
      break;
    }
  }
}
