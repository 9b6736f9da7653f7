// The image header chunk and the pixel store it owns: a bottom-up DIB section in a memory
// DC, the alpha plane and the low-byte plane of 16-bit samples.

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"
#include "platform/rtl/Math.h"

// Keeps a PNG header's fields together with the pixel memory they describe. Reading a header
// checks the fields and then calls AllocateImage, which derives the storage format from PngLayout
// and builds the planes, memory DC, palette and DIB section in that order. Copying follows the
// same route and then overwrites the blank store. The picture's canvas is pointed at the memory
// DC, so replacing or releasing the store also has to update the canvas. The row accessors at the
// end turn a top-down row number into an address in each plane.
CORVATEL_CHUNK_CLASS_IMPL(TChunkIHDR, TChunk)

namespace {

// Limit on each side as read from a stream; values up to it also fit the signed LONG fields of the
// bitmap header.
constexpr uint32_t kMaxDimension = 65535;

}  // namespace

// The fields are bits per pixel, palette use, alpha plane and low-byte plane. Samples of 16 bits
// keep their high byte in the DIB and the low byte in a separate plane, so 16-bit RGB still gives
// 24 bits per pixel. Depth 2 is widened to 4 because GDI bitmaps have no such format. An
// unsupported pair, such as type 3 with depth 16, falls out to the empty layout, whose zero
// bitsPerPixel callers treat as a rejection.
TPngLayout PngLayout(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
    case 0:
    case 3:
      switch (bitDepth) {
        case 1: return {1, true, false, false};
        case 2: return {4, true, false, false};
        case 4: return {4, true, false, false};
        case 8: return {8, true, false, false};
        case 16:
          if (colorType == 0) return {8, true, false, true};
          break;
      }
      break;
    case 2:
      if (bitDepth == 8) return {24, false, false, false};
      if (bitDepth == 16) return {24, false, false, true};
      break;
    case 4:
      if (bitDepth == 8) return {8, true, true, false};
      if (bitDepth == 16) return {8, true, true, true};
      break;
    case 6:
      if (bitDepth == 8) return {24, false, true, false};
      if (bitDepth == 16) return {24, false, true, true};
      break;
  }
  return {};
}

// Counts packed sample bytes without DIB padding. Only types 0 and 3 can end a row inside a byte,
// hence the rounding up: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes. An unknown colour type
// gives 0.
int64_t RowByteCount(int64_t pixels, uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
    case 0:
    case 3: return (pixels * bitDepth + 7) / 8;
    case 2: return (3 * pixels * bitDepth) / 8;
    case 4: return (2 * pixels * bitDepth) / 8;
    case 6: return (4 * pixels * bitDepth) / 8;
    default: return 0;
  }
}

HPALETTE CreateLogicalPalette(const std::vector<PALETTEENTRY>& entries) {
  // LOGPALETTE already contains one entry, so only size - 1 more are added; the test for empty
  // stops that subtraction from wrapping around.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (entries.empty() ? 0 : entries.size() - 1));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(entries.size());
  std::copy(entries.begin(), entries.end(), log->palPalEntry);
  return CreatePalette(log);
}

// Spreads the levels evenly over 0 to 255 and passes them through the gamma table as it stands
// now; a later change to the table does not alter this palette. At depth 4, entry 5 is 5 × 255 /
// 15 = 85 before gamma. Depth 16 uses 256 entries because the DIB holds only the high bytes. The
// caller owns the handle.
HPALETTE MakeGrayPalette(TChunkIHDR* header, uint8_t bitDepth) {
  const int count = bitDepth >= 16 ? 256 : 1 << bitDepth;
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
  const uint8_t* gamma = header->OwnerPicture->GammaLut;
  for (int i = 0; i < count; ++i) {
    const uint8_t level = gamma[MulDiv(i, 255, count - 1) & 0xFF];
    entries[static_cast<size_t>(i)] = {level, level, level, 0};
  }
  return CreateLogicalPalette(entries);
}

// The target is resized first so that it can hold every source entry. If the source cannot be
// queried or is empty, the target stays as it was.
void CopyPaletteEntries(HPALETTE source, HPALETTE target) {
  WORD count = 0;
  if (GetObject(source, sizeof(count), &count) == 0 || count == 0) return;
  ResizePalette(target, count);
  std::vector<PALETTEENTRY> entries(count);
  const UINT got = GetPaletteEntries(source, 0, count, entries.data());
  SetPaletteEntries(target, 0, got, entries.data());
}

// --- TChunkIHDR ----------------------------------------------------------------------------

TChunkIHDR::TChunkIHDR(TPngPicture* owner) : TChunk(owner) {}

// Releasing the store also touches the owner's canvas, so OwnerPicture must be null or still alive
// at this point.
TChunkIHDR::~TChunkIHDR() { ReleaseImage(); }

bool TChunkIHDR::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  // The fixed fields take 13 bytes; a longer payload is accepted and its tail is not read.
  if (PayloadSize < 13) TPngPicture::Fail<EPngInvalidIHDR>(PngMessages::InvalidIhdrText);
  const uint8_t* p = Payload.data();
  Width = ReadU32BE(p);
  Height = ReadU32BE(p + 4);
  BitDepth = p[8];
  ColorType = p[9];
  CompressionMethod = p[10];
  FilterMethod = p[11];
  InterlaceMethod = p[12];
  if (Width > kMaxDimension || Height > kMaxDimension)
    TPngPicture::Fail<EPNGSizeExceeds>(PngMessages::SizeExceedsText);
  if (CompressionMethod != 0) TPngPicture::Fail<EPNGUnknownCompression>(PngMessages::UnknownCompressionText);
  if (InterlaceMethod > 1) TPngPicture::Fail<EPNGUnknownInterlace>(PngMessages::UnknownInterlaceText);
  // No pixel store exists without a layout.
  if (Width == 0 || Height == 0 || PngLayout(ColorType, BitDepth).bitsPerPixel == 0)
    TPngPicture::Fail<EPngInvalidIHDR>(PngMessages::InvalidIhdrText);
  // The picture holds its own copy because WriteToStream takes the interlace method from there,
  // not from InterlaceMethod.
  OwnerPicture->Interlacing = InterlaceMethod;
  AllocateImage();
  return true;
}

bool TChunkIHDR::WriteToStream(TStream& stream) {
  // 2-bit images live in 4-bit DIBs; from now on the picture says so. A grey key colour
  // follows its level p to the 4-bit level 5p the pixels hold, so that it still names them.
  if (BitDepth == 2) {
    // The change is permanent for this object, so row sizes computed afterwards follow the wider
    // depth: 10 pixels take 5 bytes instead of 3. It also keeps a second write from scaling the
    // key again.
    BitDepth = 4;
    auto* trns = static_cast<TChunktRNS*>(OwnerPicture->ChunkList->FindByClass(TChunktRNS::ChunkClass()));
    // A key of at most 3 has a zero high byte, so changing the low byte is enough: 2 becomes 10.
    // The table and the raw payload are updated together to keep them in agreement.
    if (ColorType == 0 && trns && trns->PayloadSize >= 2 && ReadU16BE(trns->AlphaTable) <= 3) {
      trns->AlphaTable[1] = uint8_t(trns->AlphaTable[1] * 5);
      trns->Payload[1] = trns->AlphaTable[1];
    }
  }
  SetDataSize(13);
  uint8_t* p = Payload.data();
  WriteU32BE(p, Width);
  WriteU32BE(p + 4, Height);
  p[8] = BitDepth;
  p[9] = ColorType;
  p[10] = CompressionMethod;
  p[11] = FilterMethod;
  p[12] = OwnerPicture->Interlacing;
  return TChunk::WriteToStream(stream);
}

// Needs Width, Height, BitDepth and ColorType to be set. An earlier store is dropped first, and
// each failure past that point raises an exception with no partial store left behind.
void TChunkIHDR::AllocateImage() {
  std::memset(&BitmapInfo, 0, sizeof(BitmapInfo));
  ReleaseImage();

  const TPngLayout layout = PngLayout(ColorType, BitDepth);
  if (layout.bitsPerPixel == 0 || Width == 0 || Height == 0)
    TPngPicture::Fail<EPngInvalidIHDR>(PngMessages::InvalidIhdrText);
  UsesPalette = layout.usesPalette;

  // Every plane is sized in 64 bits and the whole store is held to the picture budget
  // before the first allocation.
  int64_t stride = 0, pixelBytes = 0, alphaBytes = 0, lowBytes = 0;
  // The order of the tests matters, since the pixel size is computed from the stride found just
  // before. The alpha plane has one byte per pixel and no row padding.
  if (!CheckedStrideBytes(Width, layout.bitsPerPixel, stride) ||
      !CheckedImageBytes(stride, Height, pixelBytes) ||
      (layout.hasAlpha && !CheckedImageBytes(Width, Height, alphaBytes)))
    TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  // Same size and stride as the pixels, so one row offset serves both planes.
  if (layout.hasLowBytes) lowBytes = pixelBytes;
  if (!WithinPictureBudget(pixelBytes + alphaBytes + lowBytes))
    TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);

  BITMAPINFOHEADER& h = BitmapInfo.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = static_cast<LONG>(Width);
  // A positive height makes the DIB bottom-up, which PixelRow and LowByteRow depend on.
  h.biHeight = static_cast<LONG>(Height);
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(layout.bitsPerPixel);
  h.biCompression = BI_RGB;
  Stride = static_cast<int32_t>(stride);

  try {
    if (layout.hasAlpha) {
      // Alpha starts at 0, fully transparent, until something writes it.
      alphaPlane_.assign(static_cast<size_t>(alphaBytes), 0);
      AlphaData = alphaPlane_.data();
    }
    if (layout.hasLowBytes) {
      lowBytePlane_.assign(static_cast<size_t>(lowBytes), 0);
      LowByteData = lowBytePlane_.data();
    }
  } catch (const std::bad_alloc&) {
    ReleaseImage();
    TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  }

  MemoryDC = CreateCompatibleDC(0);
  if (!MemoryDC) {
    ReleaseImage();
    TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  }
  OwnerPicture->Canvas->SetHandle(MemoryDC);

  // The palette must be ready before CreateDIBSection, which takes its initial colour table from
  // BitmapInfo. With no DIB section yet, CopyPaletteToColorTable fills only BitmapInfo.
  if (UsesPalette) {
    const UINT entries = 1u << layout.bitsPerPixel;
    PaletteHandle = ColorType == 3 ? CreateHalftonePalette(MemoryDC) : MakeGrayPalette(this, BitDepth);
    if (!PaletteHandle) {
      ReleaseImage();
      TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
    }
    // Fits the palette to the DIB's depth rather than the PNG's: a 1-bit image keeps 2 of the
    // halftone entries, while a depth-2 grey palette grows from 4 to 16.
    ResizePalette(PaletteHandle, entries);
    h.biClrUsed = entries;
    SelectPalette(MemoryDC, PaletteHandle, FALSE);
    RealizePalette(MemoryDC);
    CopyPaletteToColorTable(PaletteHandle);
  }

  void* bits = nullptr;
  DibSection = CreateDIBSection(MemoryDC, &BitmapInfo, DIB_RGB_COLORS, &bits, 0, 0);
  if (!DibSection || !bits) {
    ReleaseImage();
    TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  }
  // The bits belong to the DIB section and vanish with it; they are not freed separately.
  PixelData = static_cast<uint8_t*>(bits);
  SelectObject(MemoryDC, DibSection);
  // A new DIB section is zero-filled already: black or index 0, as the interlaced decoder
  // relies on.
}

// Copes with a partly built store and with repeated calls, since each handle is tested before use
// and cleared afterwards. The palette and the alpha and low-byte planes are left alone, which lets
// ReplaceStore keep the palette.
void TChunkIHDR::DeleteDeviceContext() {
  // The canvas must not keep a DC that is about to die.
  if (MemoryDC && OwnerPicture && OwnerPicture->Canvas && OwnerPicture->Canvas->HandleAllocated() &&
      OwnerPicture->Canvas->Handle() == MemoryDC)
    OwnerPicture->Canvas->SetHandle(0);
  // The DC goes first, so that nothing is still selected into it.
  if (MemoryDC) DeleteDC(MemoryDC);
  if (DibSection) DeleteObject(DibSection);
  MemoryDC = 0;
  DibSection = 0;
  PixelData = nullptr;
}

void TChunkIHDR::ReleaseImage() {
  DeleteDeviceContext();
  // Deleted after the DC, because the palette may still be selected into it until then.
  if (PaletteHandle) DeleteObject(PaletteHandle);
  PaletteHandle = 0;
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<uint8_t>().swap(alphaPlane_);
  std::vector<uint8_t>().swap(lowBytePlane_);
  AlphaData = nullptr;
  LowByteData = nullptr;
}

// Takes ownership of both handles and of the planes. The current DC and bitmap are deleted first,
// so the arguments must be different ones, and `pixels` must point into `dib` with rows `stride`
// bytes apart. Dimensions, BitmapInfo and palette are not changed, and `dib` is not selected into
// `dc` here.
void TChunkIHDR::ReplaceStore(HDC dc, HBITMAP dib, uint8_t* pixels, int32_t stride, std::vector<uint8_t> alpha,
                              std::vector<uint8_t> lowBytes) {
  DeleteDeviceContext();
  MemoryDC = dc;
  DibSection = dib;
  PixelData = pixels;
  Stride = stride;
  alphaPlane_ = std::move(alpha);
  lowBytePlane_ = std::move(lowBytes);
  // Pointers are taken after the move, and an absent plane becomes null because the row accessors
  // test for that.
  AlphaData = alphaPlane_.empty() ? nullptr : alphaPlane_.data();
  LowByteData = lowBytePlane_.empty() ? nullptr : lowBytePlane_.data();
  OwnerPicture->Canvas->SetHandle(MemoryDC);
}

// Converts from the palette's red-first entries to the blue-first order of a DIB colour table, and
// records the number obtained as biClrUsed.
void TChunkIHDR::CopyPaletteToColorTable(HPALETTE palette) {
  PALETTEENTRY entries[256];
  const UINT count = GetPaletteEntries(palette, 0, 256, entries);
  BitmapInfo.bmiHeader.biClrUsed = count;
  for (UINT i = 0; i < count && i < 256; ++i)
    BitmapInfo.bmiColors[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  // The DIB section keeps a colour table of its own: keep it in step for blits from the DC.
  if (DibSection && MemoryDC && count > 0) SetDIBColorTable(MemoryDC, 0, count, BitmapInfo.bmiColors);
}

// The source must be a different object, since AllocateImage discards this one's pixels before
// anything is copied.
void TChunkIHDR::CopyFrom(TChunk* source) {
  auto* other = As<TChunkIHDR>(source);
  if (!other) TPngPicture::Fail<EPngError>(PngMessages::CannotAssignChunkText);
  Width = other->Width;
  Height = other->Height;
  BitDepth = other->BitDepth;
  ColorType = other->ColorType;
  CompressionMethod = other->CompressionMethod;
  FilterMethod = other->FilterMethod;
  InterlaceMethod = other->InterlaceMethod;
  AllocateImage();
  // A source without an image (never read) leaves the copy's blank store as it is.
  if (!other->PixelData || other->Stride != Stride) return;
  const size_t pixelBytes = static_cast<size_t>(Stride) * Height;
  std::memcpy(PixelData, other->PixelData, pixelBytes);
  if (AlphaData && other->AlphaData) std::memcpy(AlphaData, other->AlphaData, static_cast<size_t>(Width) * Height);
  if (LowByteData && other->LowByteData) std::memcpy(LowByteData, other->LowByteData, pixelBytes);
  // Replaces the default colours set by AllocateImage. The DIB section took those defaults when it
  // was created, so the table has to be pushed into it again below.
  std::memcpy(BitmapInfo.bmiColors, other->BitmapInfo.bmiColors, sizeof(BitmapInfo.bmiColors));
  if (other->PaletteHandle && PaletteHandle) CopyPaletteEntries(other->PaletteHandle, PaletteHandle);
  if (UsesPalette && MemoryDC) SetDIBColorTable(MemoryDC, 0, BitmapInfo.bmiHeader.biClrUsed, BitmapInfo.bmiColors);
}

// --- Row access on the picture ---------------------------------------------------------------

void TPngPicture::RowGeometry(int64_t& rowLength, int32_t& filterStep) const {
  // Both results are defined even without a header: length 0 and step 0.
  rowLength = 0;
  filterStep = 0;
  if (!HasHeader()) return;
  const TChunkIHDR* h = RequireHeader();
  rowLength = RowByteCount(h->Width, h->ColorType, h->BitDepth);
  const int d = h->BitDepth;
  // The step is the distance in bytes to the same sample of the previous pixel, as PNG row filters
  // need it: 3 × 16 / 8 = 6 for 16-bit RGB. Pixels smaller than a byte use 1.
  switch (h->ColorType) {
    case 0: filterStep = d == 16 ? 2 : 1; break;
    case 2: filterStep = 3 * d / 8; break;
    case 4: filterStep = 2 * d / 8; break;
    case 6: filterStep = 4 * d / 8; break;
    default: filterStep = 1; break;
  }
  if (filterStep < 1) filterStep = 1;
}

// Row 0 is the top of the picture but lies last in memory: with a height of 10 it is stored row 9.
// `y` is not checked against the height.
uint8_t* TPngPicture::PixelRow(int32_t y) const {
  const TChunkIHDR* h = RequireHeader();
  if (!h->PixelData) return nullptr;
  return h->PixelData + (static_cast<int64_t>(h->Height) - 1 - y) * h->Stride;
}

uint8_t* TPngPicture::LowByteRow(int32_t y) const {
  const TChunkIHDR* h = RequireHeader();
  if (!h->LowByteData) return nullptr;
  return h->LowByteData + (static_cast<int64_t>(h->Height) - 1 - y) * h->Stride;
}

// Unlike the other two planes, alpha is stored top-down with rows exactly Width bytes apart, so
// `y` is not flipped.
uint8_t* TPngPicture::AlphaRow(int32_t y) const {
  const TChunkIHDR* h = RequireHeader();
  if ((h->ColorType != 4 && h->ColorType != 6) || !h->AlphaData) return nullptr;
  return h->AlphaData + static_cast<int64_t>(y) * h->Width;
}

// Makes both tables the identity. Palettes already built keep the levels they were given.
void TPngPicture::ResetGamma() {
  for (int i = 0; i < 256; ++i) {
    GammaLut[i] = static_cast<uint8_t>(i);
    InverseGammaLut[i] = static_cast<uint8_t>(i);
  }
}
