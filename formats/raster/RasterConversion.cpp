// Byte order and row colour conversion.

#include "formats/raster/RasterConversion.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Math.h"

namespace {

// Turns rows of raster samples into the bytes a bitmap row holds: swapped words, blue-green-red
// pixels from interleaved or planar RGB, CMYK and L*a*b*, and rows restored from stored
// differences. The exported converters first cut their sample count to what source and destination
// hold, then loop over whole pixels. 8-bit RGB has plain byte loops, while other samples pass
// through the helpers here. 16-bit samples are read in machine order, so big-endian data must go
// through SwapShort first, and nothing is kept between calls.
uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// Bytes of one sample for a BitsPerSample, 0 for the values the converters refuse.
size_t SampleBytes(int bitsPerSample) { return bitsPerSample == 8 ? 1 : bitsPerSample == 16 ? 2 : 0; }

// Whole pixels of `perPixel` samples in `count`, capped by what each span holds.
size_t PixelCount(int count, int perPixel, size_t sourceBytes, size_t sourcePixelBytes, size_t destBytes,
                  size_t destPixelBytes) {
  // Tested before the cast below, which would turn a negative count into a huge size_t.
  if (count <= 0) return 0;
  // The count is in samples, not pixels: 10 samples at 3 a pixel give 3 pixels, and the last
  // sample is dropped.
  return std::min({size_t(count) / size_t(perPixel), sourceBytes / sourcePixelBytes, destBytes / destPixelBytes});
}

// The 8-bit rows of the common cases, free of the per-sample width test; the compiler
// turns these loops into byte shuffles where the processor has AVX2.
__attribute__((target_clones("avx2", "default")))
void SwapRedBlue8(const uint8_t* __restrict s, uint8_t* __restrict d, size_t n) {
  // Source and destination must not overlap: in place, d[0] would overwrite the red byte before
  // d[2] reads it.
  for (size_t i = 0; i < n; ++i, s += 3, d += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}
__attribute__((target_clones("avx2", "default")))
void InterleaveBGR8(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b,
                    uint8_t* __restrict d, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 3) {
    d[0] = b[i];
    d[1] = g[i];
    d[2] = r[i];
  }
}
__attribute__((target_clones("avx2", "default")))
void InterleaveBGRA8(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b,
                     const uint8_t* __restrict a, uint8_t* __restrict d, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4) {
    d[0] = b[i];
    d[1] = g[i];
    d[2] = r[i];
    d[3] = a[i];
  }
}

// Sample i of a row of 8- or 16-bit samples, reduced to 8 bits.
uint8_t Sample8(const uint8_t* row, size_t i, size_t bytes) {
  // The low byte is dropped without rounding: 0x80FF gives 0x80.
  return bytes == 1 ? row[i] : uint8_t(Word(row + 2 * i) >> 8);
}
// Sample i at full width.
int32_t SampleFull(const uint8_t* row, size_t i, size_t bytes) { return bytes == 1 ? row[i] : Word(row + 2 * i); }

uint8_t ClampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// One CMYK component; `full` is 255 for 8-bit samples and 65535 for 16-bit ones, where the
// sum is reduced to 8 bits as a whole.
uint8_t CmykComponent(int32_t ink, int32_t black, int32_t full) {
  // The two coverages combine as ink + black − ink × black / full, so full ink stays full whatever
  // the black. For 8-bit 128 and 128 that is 128 − 64 + 128 = 192, stored as 63. A plain int32_t
  // product of two 16-bit samples could overflow.
  const int32_t sum = ink - MulDiv(ink, black, full) + black;
  return ClampByte(255 - (full == 255 ? sum : sum / 256));
}

// Takes amounts of ink, 0 being none, so four zeros give white. Each ink darkens its complement:
// yellow sets blue, magenta green and cyan red.
void StoreCmyk(uint8_t* bgr, int32_t c, int32_t m, int32_t y, int32_t k, size_t bytes) {
  const int32_t full = bytes == 1 ? 255 : 65535;
  bgr[0] = CmykComponent(y, k, full);
  bgr[1] = CmykComponent(m, k, full);
  bgr[2] = CmykComponent(c, k, full);
}

// Expects L* spread over 0 to 255 and a* and b* as signed bytes, the form PrepareRows gives them;
// a byte of 200 there means −56.
void StoreLab(uint8_t* bgr, uint8_t lByte, uint8_t aByte, uint8_t bByte) {
  const double L = lByte / 2.55, a = int8_t(aByte), b = int8_t(bByte);
  const double fy = (L + 16) / 116;
  double X, Y, Z;
  // Dark colours use the straight part of the L*a*b* curve. Its divisors are the 500 and 200 of
  // the other branch times the slope 7.787, and both branches give Y of about 0.008856 at the
  // limit, so no step shows.
  if (L < 7.9996) {
    Y = L / 903.3;
    X = Y + a / 3893.5;
    Z = Y - b / 1557.4;
  } else {
    const double fx = fy + a / 500, fz = fy - b / 200;
    X = fx * fx * fx;
    Y = fy * fy * fy;
    Z = fz * fz * fz;
  }
  // X, Y and Z are relative to white, where each is 1. The factors of each row add up to about 1,
  // so L* = 100 with a* = b* = 0 gives 255 in all three colours. Strong colours can leave 0 to
  // 255, hence the clamping below.
  const double red = 255 * (2.998 * X - 1.458 * Y - 0.541 * Z);
  const double green = 255 * (-0.952 * X + 1.893 * Y + 0.059 * Z);
  const double blue = 255 * (0.099 * X - 0.198 * Y + 1.099 * Z);
  bgr[0] = RoundClampByte(blue);
  bgr[1] = RoundClampByte(green);
  bgr[2] = RoundClampByte(red);
}

// Each sample is stored as its difference from the one n places before, the same component of the
// previous pixel. The first pixel is kept as it is, and up to `count` pixels after it are
// restored.
void UndoPredictor(std::span<uint8_t> row, int count, size_t n) {
  // A row of no more than one pixel has nothing to add, and the test keeps row.size() − n from
  // wrapping.
  if (count <= 0 || row.size() <= n) return;
  const size_t end = std::min(n * size_t(count), row.size() - n);
  // Must run upwards, since row[i] has to be restored before it is added. Sums wrap at 256: with n
  // = 1, the bytes 10, 5, 250 become 10, 15, 9.
  for (size_t i = 0; i < end; ++i) row[i + n] = uint8_t(row[i + n] + row[i]);
}

}  // namespace

// Count is in 16-bit words, not bytes. Working bytewise, it takes any alignment, and a second call
// restores the first order.
void SwapShort(void* Values, size_t Count) {
  uint8_t* p = static_cast<uint8_t*>(Values);
  for (size_t i = 0; i < Count; ++i, p += 2) std::swap(p[0], p[1]);
}

void SwapLong(void* Values, size_t Count) {
  uint8_t* p = static_cast<uint8_t*>(Values);
  for (size_t i = 0; i < Count; ++i, p += 4) {
    uint32_t v;
    // Copied through a local so that the values need not be aligned to 4 bytes.
    std::memcpy(&v, p, 4);
    v = SwapLongValue(v);
    std::memcpy(p, &v, 4);
  }
}

uint32_t SwapLongValue(uint32_t Value) { return __builtin_bswap32(Value); }

// The bit depth is ignored: the source is taken as 16-bit words in machine order.
void Convert16To8(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int, int Count) {
  const size_t n = PixelCount(Count, 1, Source.size(), 2, Dest.size(), 1);
  for (size_t i = 0; i < n; ++i) Dest[i] = uint8_t(Word(&Source[2 * i]) >> 8);
}

void RGBToBGR(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count) {
  const size_t bytes = SampleBytes(BitsPerSample);
  // A depth other than 8 or 16 leaves Dest untouched, with no error raised.
  if (bytes == 0) return;
  const size_t n = PixelCount(Count, 3, Source.size(), 3 * bytes, Dest.size(), 3);
  if (bytes == 1) return SwapRedBlue8(Source.data(), Dest.data(), n);
  const uint8_t* s = Source.data();
  uint8_t* d = Dest.data();
  for (size_t i = 0; i < n; ++i, d += 3) {
    d[0] = Sample8(s, 3 * i + 2, bytes);
    d[1] = Sample8(s, 3 * i + 1, bytes);
    d[2] = Sample8(s, 3 * i, bytes);
  }
}

void RGBAToBGRA(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count) {
  const size_t bytes = SampleBytes(BitsPerSample);
  if (bytes == 0) return;
  const size_t n = PixelCount(Count, 4, Source.size(), 4 * bytes, Dest.size(), 4);
  const uint8_t* s = Source.data();
  uint8_t* d = Dest.data();
  for (size_t i = 0; i < n; ++i, d += 4) {
    d[0] = Sample8(s, 4 * i + 2, bytes);
    d[1] = Sample8(s, 4 * i + 1, bytes);
    d[2] = Sample8(s, 4 * i, bytes);
    d[3] = Sample8(s, 4 * i + 3, bytes);
  }
}

// Four samples go in for three bytes out, so Count is 4 × width while Dest needs 3 × width.
// Samples keep their full width here because CmykComponent reduces only the finished sum.
void CMYKToBGR(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count) {
  const size_t bytes = SampleBytes(BitsPerSample);
  if (bytes == 0) return;
  const size_t n = PixelCount(Count, 4, Source.size(), 4 * bytes, Dest.size(), 3);
  const uint8_t* s = Source.data();
  for (size_t i = 0; i < n; ++i)
    StoreCmyk(&Dest[3 * i], SampleFull(s, 4 * i, bytes), SampleFull(s, 4 * i + 1, bytes),
              SampleFull(s, 4 * i + 2, bytes), SampleFull(s, 4 * i + 3, bytes), bytes);
}

// Takes byte samples whatever depth is passed, so 16-bit data must be reduced beforehand.
void CIELabToBGR(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int, int Count) {
  const size_t n = PixelCount(Count, 3, Source.size(), 3, Dest.size(), 3);
  for (size_t i = 0; i < n; ++i) StoreLab(&Dest[3 * i], Source[3 * i], Source[3 * i + 1], Source[3 * i + 2]);
}

// Count covers the samples of all three planes together: a row of 100 pixels passes 300, while
// each 16-bit plane holds 200 bytes.
void RGBPlanarToBGR(std::span<const uint8_t> Red, std::span<const uint8_t> Green, std::span<const uint8_t> Blue,
                    std::span<uint8_t> Dest, int BitsPerSample, int Count) {
  const size_t bytes = SampleBytes(BitsPerSample);
  if (bytes == 0) return;
  // The shortest plane limits the row, so no plane is read past its end.
  const size_t planeBytes = std::min({Red.size(), Green.size(), Blue.size()});
  const size_t n = PixelCount(Count, 3, planeBytes, bytes, Dest.size(), 3);
  if (bytes == 1) return InterleaveBGR8(Red.data(), Green.data(), Blue.data(), Dest.data(), n);
  for (size_t i = 0; i < n; ++i) {
    Dest[3 * i] = Sample8(Blue.data(), i, bytes);
    Dest[3 * i + 1] = Sample8(Green.data(), i, bytes);
    Dest[3 * i + 2] = Sample8(Red.data(), i, bytes);
  }
}

// Count is 4 × width, alpha included, and alpha is copied without being multiplied into the
// colours.
void RGBAPlanarToBGRA(std::span<const uint8_t> Red, std::span<const uint8_t> Green, std::span<const uint8_t> Blue,
                      std::span<const uint8_t> Alpha, std::span<uint8_t> Dest, int BitsPerSample, int Count) {
  const size_t bytes = SampleBytes(BitsPerSample);
  if (bytes == 0) return;
  const size_t planeBytes = std::min({Red.size(), Green.size(), Blue.size(), Alpha.size()});
  const size_t n = PixelCount(Count, 4, planeBytes, bytes, Dest.size(), 4);
  if (bytes == 1) return InterleaveBGRA8(Red.data(), Green.data(), Blue.data(), Alpha.data(), Dest.data(), n);
  for (size_t i = 0; i < n; ++i) {
    Dest[4 * i] = Sample8(Blue.data(), i, bytes);
    Dest[4 * i + 1] = Sample8(Green.data(), i, bytes);
    Dest[4 * i + 2] = Sample8(Red.data(), i, bytes);
    Dest[4 * i + 3] = Sample8(Alpha.data(), i, bytes);
  }
}

// The planes hold ink amounts; Photoshop's inverted samples are turned round by PrepareRows before
// they come here.
void CMYKPlanarToBGR(std::span<const uint8_t> Cyan, std::span<const uint8_t> Magenta,
                     std::span<const uint8_t> Yellow, std::span<const uint8_t> Black, std::span<uint8_t> Dest,
                     int BitsPerSample, int Count) {
  const size_t bytes = SampleBytes(BitsPerSample);
  if (bytes == 0) return;
  const size_t planeBytes = std::min({Cyan.size(), Magenta.size(), Yellow.size(), Black.size()});
  const size_t n = PixelCount(Count, 4, planeBytes, bytes, Dest.size(), 3);
  for (size_t i = 0; i < n; ++i)
    StoreCmyk(&Dest[3 * i], SampleFull(Cyan.data(), i, bytes), SampleFull(Magenta.data(), i, bytes),
              SampleFull(Yellow.data(), i, bytes), SampleFull(Black.data(), i, bytes), bytes);
}

// A and B must already be signed bytes, and one byte of each plane makes a pixel at any depth
// passed.
void CIELabPlanarToBGR(std::span<const uint8_t> L, std::span<const uint8_t> A, std::span<const uint8_t> B,
                       std::span<uint8_t> Dest, int, int Count) {
  const size_t planeBytes = std::min({L.size(), A.size(), B.size()});
  const size_t n = PixelCount(Count, 3, planeBytes, 1, Dest.size(), 3);
  for (size_t i = 0; i < n; ++i) StoreLab(&Dest[3 * i], L[i], A[i], B[i]);
}

void UndoPredictor1(std::span<uint8_t> Row, int Count) { UndoPredictor(Row, Count, 1); }
void UndoPredictor3(std::span<uint8_t> Row, int Count) { UndoPredictor(Row, Count, 3); }
void UndoPredictor4(std::span<uint8_t> Row, int Count) { UndoPredictor(Row, Count, 4); }

void UndoPredictorN(std::span<uint8_t> Row, int SamplesPerPixel, int Count) {
  // Zero or fewer samples per pixel leave the row as it is.
  if (SamplesPerPixel > 0) UndoPredictor(Row, Count, size_t(SamplesPerPixel));
}

void UndoPredictor16(std::span<uint8_t> Row, int SamplesPerPixel, int Count) {
  // Distances and limits are counted in words here, so an odd last byte is left alone.
  const size_t n = size_t(std::max(SamplesPerPixel, 0)), words = Row.size() / 2;
  if (n == 0 || Count <= 0 || words <= n) return;
  const size_t end = std::min(n * size_t(Count), words - n);
  uint8_t* p = Row.data();
  for (size_t i = 0; i < end; ++i) {
    // Added as whole words so that a carry reaches the high byte: 0x00FF + 0x0001 gives 0x0100.
    // This needs machine order, and sums wrap at 65536.
    const uint16_t sum = uint16_t(Word(p + 2 * (i + n)) + Word(p + 2 * i));
    std::memcpy(p + 2 * (i + n), &sum, 2);
  }
}
