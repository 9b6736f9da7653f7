/*
 * Provides scaled division, rounding, a pseudo-random generator and the size checks that bound a
 * picture's memory. The checks stack: CheckedPictureBytes gets the padded row from
 * CheckedStrideBytes and passes it to CheckedImageBytes, and they measure against one process-wide
 * budget. That budget is atomic, whereas the random seed is a plain shared variable.
 */
#include "platform/rtl/Math.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdlib>

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = static_cast<int64_t>(a) * b;
  bool negative = (product < 0) != (c < 0);
  // Magnitudes are taken in unsigned arithmetic, because negating INT32_MIN as a 32-bit int would
  // overflow.
  uint64_t p = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  uint64_t d = c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  uint64_t q = p / d, r = p % d;
  // Same as 2r >= d: 5 × 1 / 2 has q = 2 and r = 1, and gives 3; -5 gives -3.
  if (r >= d - r) ++q;  // halves away from zero
  // The negative side reaches one further, to -2147483648.
  if (q > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX))) return -1;
  return negative ? static_cast<int32_t>(0 - q) : static_cast<int32_t>(q);
}

int64_t RoundHalfEven(Extended value) {
  // nearbyint rounds in the current mode, which the program never changes from
  // round-to-nearest-even.
  return static_cast<int64_t>(std::nearbyintl(value));
}

uint32_t& RandSeed() {
  static uint32_t seed = 0;
  return seed;
}

int32_t Random(int32_t n) {
  uint32_t& seed = RandSeed();
  seed = seed * 134775813u + 1u;
  // For positive n this scales the seed into 0..n-1. From seed 0, Random(100) gives 0, then 3.
  return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
}

namespace {

std::atomic<int64_t> pictureMemoryBudget{kDefaultPictureMemoryBudget};

}  // namespace

int64_t PictureMemoryBudget() { return pictureMemoryBudget.load(std::memory_order_relaxed); }

int64_t SetPictureMemoryBudget(int64_t bytes) {
  return pictureMemoryBudget.exchange(std::max<int64_t>(bytes, 1), std::memory_order_relaxed);
}

bool WithinPictureBudget(int64_t bytes) { return bytes >= 0 && bytes <= PictureMemoryBudget(); }

bool CheckedRowBytes(int64_t width, int bitsPerPixel, int64_t& bytes) {
  if (width < 0 || bitsPerPixel <= 0 || bitsPerPixel > 64) return false;
  // Past the budget in pixels, the product below could overflow.
  if (!WithinPictureBudget(width)) return false;
  // Rounds up to whole bytes: 10 pixels of 24 bits are 240 bits, so 30 bytes.
  bytes = (width * bitsPerPixel + 7) / 8;
  return WithinPictureBudget(bytes);
}

bool CheckedStrideBytes(int64_t width, int bitsPerPixel, int64_t& bytes) {
  if (width < 0 || bitsPerPixel <= 0 || bitsPerPixel > 64) return false;
  if (!WithinPictureBudget(width)) return false;
  // Rounds up to whole 32-bit words: the same 240 bits take 8 words, so 32 bytes.
  bytes = (width * bitsPerPixel + 31) / 32 * 4;
  return WithinPictureBudget(bytes);
}

bool CheckedImageBytes(int64_t rowBytes, int64_t height, int64_t& bytes) {
  if (rowBytes < 0 || height < 0) return false;
  // Divide before multiplying so the test itself cannot overflow.
  if (rowBytes != 0 && height > PictureMemoryBudget() / rowBytes) return false;
  bytes = rowBytes * height;
  return true;
}

bool CheckedPictureBytes(int64_t width, int64_t height, int bitsPerPixel, int64_t& bytes) {
  int64_t stride = 0;
  // The height is tested only once the row has passed, and `bytes` is left untouched on failure.
  return CheckedStrideBytes(width, bitsPerPixel, stride) && CheckedImageBytes(stride, height, bytes);
}
