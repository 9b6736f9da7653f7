// Palette, transparency and gamma chunks, and the installation of a palette into the
// header's image.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkPLTE, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunkgAMA, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunktRNS, TChunk)

namespace {

[[noreturn]] void IncompatibleChunks() { TPngPicture::Fail<EPngError>(PngMessages::CannotAssignChunkText); }

// The largest sample value of a bit depth.
uint32_t MaxSample(uint8_t bitDepth) { return bitDepth >= 16 ? 0xFFFFu : (1u << bitDepth) - 1; }

// The first palette index whose alpha is 0, or -1.
int32_t TransparentIndex(const TChunktRNS& chunk) {
  for (int32_t i = 0; i < chunk.PayloadSize && i < 256; ++i)
    if (chunk.AlphaTable[i] == 0) return i;
  return -1;
}

}  // namespace

// --- TChunkPLTE ------------------------------------------------------------------------------

void TChunkPLTE::CopyFrom(TChunk* source) {
  auto* other = As<TChunkPLTE>(source);
  if (!other) IncompatibleChunks();
  EntryCount = other->EntryCount;
  // The colours travel with the header's image; the data goes along for the pictures that
  // write the chunk as they read it (a truecolour picture's suggested palette).
  TChunk::CopyFrom(source);
}

bool TChunkPLTE::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  if (PayloadSize % 3 != 0 || PayloadSize / 3 > 256)
    TPngPicture::Fail<EPNGInvalidPalette>(PngMessages::InvalidPaletteText);
  EntryCount = PayloadSize / 3;
  const uint8_t* gamma = OwnerPicture->GammaLut;
  const uint8_t* data = Payload.data();
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(EntryCount));
  for (int32_t i = 0; i < EntryCount; ++i)
    entries[static_cast<size_t>(i)] = {gamma[data[3 * i]], gamma[data[3 * i + 1]], gamma[data[3 * i + 2]], 0};
  // No logical palette has zero entries: an empty chunk leaves the header's palette alone
  // rather than take it away.
  if (HPALETTE palette = entries.empty() ? HPALETTE(0) : CreateLogicalPalette(entries))
    OwnerPicture->SetPalette(palette);
  return true;
}

bool TChunkPLTE::WriteToStream(TStream& stream) {
  TChunkIHDR* header = HeaderChunk();
  // Only a palette picture keeps its colours in the header; any other writes the chunk as
  // it was read, rather than entries it does not have.
  if (header->ColorType != 3 || !header->PaletteHandle) return TChunk::WriteToStream(stream);
  if (EntryCount == 0) EntryCount = static_cast<int32_t>(header->BitmapInfo.bmiHeader.biClrUsed);
  EntryCount = std::clamp(EntryCount, 0, 256);
  SetDataSize(EntryCount * 3);
  PALETTEENTRY entries[256] = {};
  GetPaletteEntries(header->PaletteHandle, 0, 256, entries);
  const uint8_t* inverse = OwnerPicture->InverseGammaLut;
  uint8_t* data = Payload.data();
  for (int32_t i = 0; i < EntryCount; ++i) {
    data[3 * i] = inverse[entries[i].peRed];
    data[3 * i + 1] = inverse[entries[i].peGreen];
    data[3 * i + 2] = inverse[entries[i].peBlue];
  }
  return TChunk::WriteToStream(stream);
}

uint32_t TChunkPLTE::EntryAt(int32_t index) const {
  if (index < 0 || index >= EntryCount || index > 255)
    TPngPicture::Fail<EPngError>(PngMessages::UnknownPaletteEntryText);
  const RGBQUAD& q = HeaderChunk()->BitmapInfo.bmiColors[index];
  return uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
}

// --- TChunkgAMA ------------------------------------------------------------------------------

// A new gamma chunk holds the value 1.
TChunkgAMA::TChunkgAMA(TPngPicture* owner) : TChunk(owner) { SetGammaValue(1); }

void TChunkgAMA::CopyFrom(TChunk* source) {
  if (!As<TChunkgAMA>(source)) IncompatibleChunks();
  // The value lives in the data; the tables are not recomputed.
  TChunk::CopyFrom(source);
}

uint32_t TChunkgAMA::GammaValue() const { return PayloadSize == 4 ? ReadU32BE(Payload.data()) : 0; }

void TChunkgAMA::SetGammaValue(uint32_t value) {
  if (PayloadSize != 4) SetDataSize(4);
  WriteU32BE(Payload.data(), value);
}

Extended RaisePower(Extended base, Extended exponent) {
  if (exponent == 0) return 1;
  if (base == 0) return 0;
  return std::exp(exponent * std::log(base));
}

bool TChunkgAMA::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  // A value of 0, or data of another length than 4, says nothing: the tables stay.
  const uint32_t value = GammaValue();
  if (value == 0) return true;
  const Extended exponent = 1 / ((Extended(value) / 100000) * 2.2L);
  uint8_t* gamma = OwnerPicture->GammaLut;
  uint8_t* inverse = OwnerPicture->InverseGammaLut;
  for (int s = 0; s < 256; ++s) {
    const int64_t g = std::clamp<int64_t>(RoundHalfEven(RaisePower(Extended(s) / 255, exponent) * 255), 0, 255);
    gamma[s] = static_cast<uint8_t>(g);
    inverse[g] = static_cast<uint8_t>(s);
  }
  return true;
}

// --- TChunktRNS ------------------------------------------------------------------------------

void TChunktRNS::CopyFrom(TChunk* source) {
  auto* other = As<TChunktRNS>(source);
  if (!other) IncompatibleChunks();
  std::memcpy(AlphaTable, other->AlphaTable, sizeof(AlphaTable));
  SingleColor = other->SingleColor;
  TChunk::CopyFrom(source);
}

bool TChunktRNS::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  if (PayloadSize > 256) TPngPicture::Fail<EPNGInvalidPalette>(PngMessages::InvalidPaletteText);
  std::memset(AlphaTable, 255, sizeof(AlphaTable));
  std::memcpy(AlphaTable, Payload.data(), static_cast<size_t>(PayloadSize));
  switch (HeaderChunk()->ColorType) {
    case 0:
    case 2: SingleColor = true; break;
    case 3: {
      // One fully transparent entry and every other opaque is a key colour; anything else
      // is alpha per entry.
      int below = 0, zeros = 0;
      for (int32_t i = 0; i < PayloadSize; ++i) {
        below += AlphaTable[i] < 255;
        zeros += AlphaTable[i] == 0;
      }
      SingleColor = below == 1 && zeros == 1;
      break;
    }
    default: break;  // colour types with their own alpha
  }
  return true;
}

bool TChunktRNS::WriteToStream(TStream& stream) {
  const int32_t size = std::clamp(PayloadSize, 0, 256);
  SetDataSize(size);
  std::memcpy(Payload.data(), AlphaTable, static_cast<size_t>(size));
  return TChunk::WriteToStream(stream);
}

bool TChunktRNS::HasKey() const {
  if (!SingleColor) return false;
  const TChunkIHDR* header = HeaderChunk();
  const uint32_t most = MaxSample(header->BitDepth);
  switch (header->ColorType) {
    case 0: return PayloadSize >= 2 && ReadU16BE(AlphaTable) <= most;
    case 2:
      return PayloadSize >= 6 && ReadU16BE(AlphaTable) <= most && ReadU16BE(AlphaTable + 2) <= most &&
             ReadU16BE(AlphaTable + 4) <= most;
    case 3: return TransparentIndex(*this) >= 0 && OwnerPicture->ChunkList->FindByClass(TChunkPLTE::ChunkClass());
    default: return false;
  }
}

COLORREF TChunktRNS::KeyColor() const {
  if (!HasKey()) return 0;
  const TChunkIHDR* header = HeaderChunk();
  const uint8_t* gamma = OwnerPicture->GammaLut;
  // The pixel store holds the high byte of 16-bit samples and 2-bit grey as 5p: the key
  // takes the same form, so that it names the pixels the chunk names.
  auto stored = [header](const uint8_t* sample) -> uint8_t {
    if (header->BitDepth == 16) return sample[0];
    if (header->BitDepth == 2) return uint8_t(sample[1] * 5);
    return sample[1];
  };
  switch (header->ColorType) {
    case 0: {
      const uint8_t level = header->BitmapInfo.bmiColors[stored(AlphaTable)].rgbRed;
      return RGB(level, level, level);
    }
    case 2:
      return RGB(gamma[stored(AlphaTable)], gamma[stored(AlphaTable + 2)], gamma[stored(AlphaTable + 4)]);
    case 3: {
      auto* palette = static_cast<TChunkPLTE*>(OwnerPicture->ChunkList->FindByClass(TChunkPLTE::ChunkClass()));
      const int32_t index = TransparentIndex(*this);
      // An index past the palette shows black, and so does its key.
      if (index >= palette->EntryCount) return 0;
      const uint32_t entry = palette->EntryAt(index);
      return RGB(uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry));
    }
    default: return 0;
  }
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
