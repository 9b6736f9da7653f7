#pragma once
// Arithmetic helpers of the run-time library.

#include <cstdint>
#include <limits>

// Extended precision is long double: the 80-bit x87 format on x86-64.
using Extended = long double;

// a × b / c with a 64-bit intermediate, rounded to the nearest integer with halves away
// from zero; -1 when c is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// A colour component computed with fractional coefficients: rounded to the nearest
// integer, halves to the even neighbour, then clamped to 0..255. Inline, since the
// converting readers call it for every sample.
inline uint8_t RoundClampByte(Extended value) {
  // Adding 1.5 × 2^(mantissa bits - 1) leaves no fraction bits, so the sum is rounded to an
  // integer in the default mode (nearest, halves to even), and taking it away again gives
  // that integer: the result of nearbyintl without its saving and restoring of the
  // floating-point state. The clamp then works on a double, which converts to an integer
  // without switching the x87 unit's rounding mode.
  static_assert(std::numeric_limits<Extended>::digits <= 64);
  constexpr Extended kRound =
      Extended(1.5) * Extended(uint64_t(1) << (std::numeric_limits<Extended>::digits - 1));
  const double rounded = static_cast<double>((value + kRound) - kRound);
  const double clamped = rounded > 0 ? (rounded < 255 ? rounded : 255) : 0;  // NaN gives 0
  return static_cast<uint8_t>(static_cast<int>(clamped));
}

// Round to nearest with halves to even, as a 64-bit integer.
int64_t RoundHalfEven(Extended value);

// The process-wide pseudo-random generator, never seeded by the program: the seed starts
// at 0; each draw sets seed := seed × 134775813 + 1 (mod 2^32) and returns the high 32 bits
// of seed × n.
uint32_t& RandSeed();
int32_t Random(int32_t n);

// The memory budget for one picture. Every picture class and the bitmap hold what a
// header asks for to it before anything is allocated: WithinPictureBudget is the one
// check, and the checked sizes below stop at it too. The program keeps the default;
// tests and fuzz targets lower it.
//
// The check only answers; the error is raised by the layer that asked, in the class its
// own callers already catch:
// - GDI returns no handle, as the Windows API reports any creation that fails;
// - the bitmap, the icon and the GIF pack raise EOutOfResources, the platform's error for
//   a bitmap image the system cannot make;
// - the raster readers raise EOutOfMemory, the platform's memory error, which the viewer
//   lets through to the default error report unchanged; they check before their own
//   buffers, where no bitmap has been asked for yet;
//   the TIFF reader alone refuses a picture past the budget as "Invalid TIFF file.",
//   with the other directory values no real file holds;
// - the PNG codec raises EPNGOutMemory, since every codec error is one of its own classes;
// - the JPEG image raises EJPEG and a metafile EInvalidGraphic, as every other failure of
//   theirs.
constexpr int64_t kDefaultPictureMemoryBudget = int64_t(1) << 30;
int64_t PictureMemoryBudget();
// Sets the budget (at least 1 byte) and returns the previous one.
int64_t SetPictureMemoryBudget(int64_t bytes);
// True when `bytes` (not negative) of one picture stay inside the budget.
bool WithinPictureBudget(int64_t bytes);

// Bytes of one row of `width` pixels of `bitsPerPixel`, unpadded (whole bytes) or padded
// to 32 bits; false when a size is negative or the result passes the budget.
bool CheckedRowBytes(int64_t width, int bitsPerPixel, int64_t& bytes);
bool CheckedStrideBytes(int64_t width, int bitsPerPixel, int64_t& bytes);
// rowBytes × height, false on overflow or past the budget.
bool CheckedImageBytes(int64_t rowBytes, int64_t height, int64_t& bytes);
// The pixel memory of a width × height picture of `bitsPerPixel` in rows padded to 32 bits
// (a DIB's layout); false when a size is negative or the picture passes the budget.
bool CheckedPictureBytes(int64_t width, int64_t height, int bitsPerPixel, int64_t& bytes);
