// Row conversion: one reconstructed PNG row into the pixel store's DIB row, alpha row and
// low-byte row, with the gamma table on truecolour samples. Each colour type and bit depth
// has a sequential converter (a full row) and an interlaced one (an Adam7 pass row spread
// over its image row).

#include <cstring>

#include "formats/png/PngCodec.h"

namespace {

const uint8_t* GammaOf(const TChunkIDAT& chunk) { return chunk.OwnerPicture->GammaLut; }

// --- Sequential converters -------------------------------------------------------------------

// The DIB holds the file's own packing: the row is copied, spare bits included.
void CopyIndices(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t*) {
  std::memcpy(d, s, static_cast<size_t>(c.RowLength));
}

// Each 2-bit level p becomes the 4-bit level 5p of the 16-level grey palette.
void Grey2To4(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t*) {
  for (int32_t i = 0; i < c.RowLength; ++i) {
    const unsigned b = s[i];
    d[2 * i] = uint8_t((5 * (b >> 6)) << 4 | 5 * ((b >> 4) & 3));
    d[2 * i + 1] = uint8_t((5 * ((b >> 2) & 3)) << 4 | 5 * (b & 3));
  }
}

void Index2To4(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t*) {
  for (int32_t i = 0; i < c.RowLength; ++i) {
    const unsigned b = s[i];
    d[2 * i] = uint8_t((b >> 6) << 4 | ((b >> 4) & 3));
    d[2 * i + 1] = uint8_t(((b >> 2) & 3) << 4 | (b & 3));
  }
}

void Grey16(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t* l) {
  for (int32_t x = 0; x < c.Columns; ++x) {
    d[x] = s[2 * x];
    l[x] = s[2 * x + 1];
  }
}

template <bool Identity>
void Rgb8(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t*) {
  const uint8_t* g = GammaOf(c);
  for (int32_t x = 0; x < c.Columns; ++x, s += 3, d += 3) {
    const uint8_t r = s[0], gr = s[1], b = s[2];
    d[0] = Corrected<Identity>(g, b);
    d[1] = Corrected<Identity>(g, gr);
    d[2] = Corrected<Identity>(g, r);
  }
}

void Rgb16(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t* l) {
  const uint8_t* g = GammaOf(c);
  for (int32_t x = 0; x < c.Columns; ++x, s += 6, d += 3, l += 3) {
    d[0] = g[s[4]], d[1] = g[s[2]], d[2] = g[s[0]];
    l[0] = g[s[5]], l[1] = g[s[3]], l[2] = g[s[1]];
  }
}

void GreyAlpha8(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t*) {
  for (int32_t x = 0; x < c.Columns; ++x) {
    d[x] = s[2 * x];
    a[x] = s[2 * x + 1];
  }
}

void GreyAlpha16(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t* l) {
  for (int32_t x = 0; x < c.Columns; ++x) {
    d[x] = s[4 * x];
    l[x] = s[4 * x + 1];
    a[x] = s[4 * x + 2];
  }
}

template <bool Identity>
void Rgba8(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t*) {
  const uint8_t* g = GammaOf(c);
  for (int32_t x = 0; x < c.Columns; ++x, s += 4, d += 3) {
    // One load for the pixel's four bytes: red in the low byte.
    const uint32_t v = ReadU32LE(s);
    d[0] = Corrected<Identity>(g, uint8_t(v >> 16));
    d[1] = Corrected<Identity>(g, uint8_t(v >> 8));
    d[2] = Corrected<Identity>(g, uint8_t(v));
    a[x] = uint8_t(v >> 24);
  }
}

void Rgba16(const TChunkIDAT& c, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t* l) {
  const uint8_t* g = GammaOf(c);
  for (int32_t x = 0; x < c.Columns; ++x, s += 8, d += 3, l += 3) {
    d[0] = g[s[4]], d[1] = g[s[2]], d[2] = g[s[0]];
    l[0] = g[s[5]], l[1] = g[s[3]], l[2] = g[s[1]];
    a[x] = s[6];
  }
}

// --- Interlaced converters ---------------------------------------------------------------------
// Pixel k of the pass row lands in image column first column + k × column step, for as long
// as that column lies inside the image.

// Packed samples of Bits bits: sample k of the source row, ORed into the zero-filled DIB row
// at column x (Out bits per DIB pixel); Map turns the sample into the stored value.
template <int Bits, int Out, uint8_t (*Map)(unsigned)>
void PassPacked(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t*) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  int32_t k = 0;
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, ++k) {
    const int32_t from = Bits * k, to = Out * x;
    const unsigned v = (s[from >> 3] >> (8 - Bits - (from & 7))) & ((1u << Bits) - 1);
    d[to >> 3] = uint8_t(d[to >> 3] | (Map(v) << (8 - Out - (to & 7))));
  }
}

uint8_t Same(unsigned v) { return uint8_t(v); }
uint8_t FiveTimes(unsigned v) { return uint8_t(5 * v); }

void PassGrey16(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t* l) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 2) {
    d[x] = s[0];
    l[x] = s[1];
  }
}

void PassRgb8(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t*) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  const uint8_t* g = GammaOf(c);
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 3) {
    d[3 * x] = g[s[2]], d[3 * x + 1] = g[s[1]], d[3 * x + 2] = g[s[0]];
  }
}

void PassRgb16(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t*, uint8_t* l) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  const uint8_t* g = GammaOf(c);
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 6) {
    d[3 * x] = g[s[4]], d[3 * x + 1] = g[s[2]], d[3 * x + 2] = g[s[0]];
    l[3 * x] = g[s[5]], l[3 * x + 1] = g[s[3]], l[3 * x + 2] = g[s[1]];
  }
}

void PassGreyAlpha8(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t*) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 2) {
    d[x] = s[0];
    a[x] = s[1];
  }
}

void PassGreyAlpha16(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t* l) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 4) {
    d[x] = s[0];
    l[x] = s[1];
    a[x] = s[2];
  }
}

void PassRgba8(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t*) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  const uint8_t* g = GammaOf(c);
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 4) {
    d[3 * x] = g[s[2]], d[3 * x + 1] = g[s[1]], d[3 * x + 2] = g[s[0]];
    a[x] = s[3];
  }
}

void PassRgba16(const TChunkIDAT& c, int pass, const uint8_t* s, uint8_t* d, uint8_t* a, uint8_t* l) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  const uint8_t* g = GammaOf(c);
  for (int32_t x = p.firstColumn; x < c.Columns; x += p.columnStep, s += 8) {
    d[3 * x] = g[s[4]], d[3 * x + 1] = g[s[2]], d[3 * x + 2] = g[s[0]];
    l[3 * x] = g[s[5]], l[3 * x + 1] = g[s[3]], l[3 * x + 2] = g[s[1]];
    a[x] = s[6];
  }
}

}  // namespace

TRowConverter SequentialRowConverter(const TChunkIDAT& chunk, uint8_t colorType, uint8_t bitDepth) {
  const bool identity = IsIdentityTable(GammaOf(chunk));
  switch (colorType) {
    case 0:
    case 3:
      if (bitDepth == 2) return colorType == 0 ? Grey2To4 : Index2To4;
      if (bitDepth == 16) return colorType == 0 ? Grey16 : nullptr;
      return CopyIndices;
    case 2: return bitDepth == 16 ? Rgb16 : identity ? Rgb8<true> : Rgb8<false>;
    case 4: return bitDepth == 16 ? GreyAlpha16 : GreyAlpha8;
    case 6: return bitDepth == 16 ? Rgba16 : identity ? Rgba8<true> : Rgba8<false>;
    default: return nullptr;
  }
}

TPassRowConverter InterlacedRowConverter(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
    case 0:
    case 3:
      switch (bitDepth) {
        case 1: return PassPacked<1, 1, Same>;
        case 2: return colorType == 0 ? PassPacked<2, 4, FiveTimes> : PassPacked<2, 4, Same>;
        case 4: return PassPacked<4, 4, Same>;
        case 8: return PassPacked<8, 8, Same>;
        case 16: return colorType == 0 ? PassGrey16 : nullptr;
        default: return nullptr;
      }
    case 2: return bitDepth == 16 ? PassRgb16 : PassRgb8;
    case 4: return bitDepth == 16 ? PassGreyAlpha16 : PassGreyAlpha8;
    case 6: return bitDepth == 16 ? PassRgba16 : PassRgba8;
    default: return nullptr;
  }
}
