#pragma once
// Byte order and row colour conversion shared by the TIFF, Photoshop, SGI and RLA readers.
// All routines are stateless: they allocate nothing and raise nothing.
//
// Row converters turn one row of file samples into one bitmap row: blue, green, red (24
// bits) or blue, green, red, alpha (32 bits), or 8-bit grey. Count is the row's number of
// samples summed over the channels (pixels × samples per pixel); whole pixels are
// converted, a remainder is ignored, and never more pixels than both Source and Dest
// hold, so a converter cannot pass either row. BitsPerSample is 8 or 16 where it is used;
// with any other value nothing is written and Dest keeps its contents. 16-bit samples are
// words in machine order (readers of big-endian files swap them first) and become 8-bit
// by keeping their high-order byte. Computed components are rounded to the nearest
// integer, halves to even, and clamped to 0..255.

#include <cstddef>
#include <cstdint>
#include <span>

// --- Byte order ----------------------------------------------------------------------------
// In place over Count values, which need no particular alignment; a Count of 0 changes
// nothing.
void SwapShort(void* Values, size_t Count);
void SwapLong(void* Values, size_t Count);
uint32_t SwapLongValue(uint32_t Value);

// --- Interleaved rows ----------------------------------------------------------------------
// One shape for all, so that a reader can hold the one it chose and call it row by row.
using TRowConverter = void (*)(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample,
                               int Count);

// 16-bit grey to 8-bit grey, whatever BitsPerSample says: Dest[i] = high byte of word i.
void Convert16To8(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count);
// Red, green, blue to 24-bit.
void RGBToBGR(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count);
// Red, green, blue, alpha to 32-bit.
void RGBAToBGRA(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count);
// Cyan, magenta, yellow, black (0 no ink, the maximum full ink) to 24-bit:
// red = 255 − (C − MulDiv(C, K, max) + K) [div 256 for 16 bits], green from M, blue from Y.
void CMYKToBGR(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count);
// CIE L*a*b*, always 8 bits: L* unsigned (0..255 for 0..100), a* and b* signed bytes;
// white point 1, 1, 1 and no gamma curve.
void CIELabToBGR(std::span<const uint8_t> Source, std::span<uint8_t> Dest, int BitsPerSample, int Count);

// --- Planar rows ---------------------------------------------------------------------------
// One span per channel at the current row of its plane (1 or 2 bytes a pixel); Count is
// 3 or 4 × pixels as above, and no plane is read past its span.
void RGBPlanarToBGR(std::span<const uint8_t> Red, std::span<const uint8_t> Green, std::span<const uint8_t> Blue,
                    std::span<uint8_t> Dest, int BitsPerSample, int Count);
// Red, green, blue, alpha planes to 32-bit (the SGI and RLA readers' channel rows).
void RGBAPlanarToBGRA(std::span<const uint8_t> Red, std::span<const uint8_t> Green, std::span<const uint8_t> Blue,
                      std::span<const uint8_t> Alpha, std::span<uint8_t> Dest, int BitsPerSample, int Count);
void CMYKPlanarToBGR(std::span<const uint8_t> Cyan, std::span<const uint8_t> Magenta,
                     std::span<const uint8_t> Yellow, std::span<const uint8_t> Black, std::span<uint8_t> Dest,
                     int BitsPerSample, int Count);
// Always 8 bits; BitsPerSample is ignored.
void CIELabPlanarToBGR(std::span<const uint8_t> L, std::span<const uint8_t> A, std::span<const uint8_t> B,
                       std::span<uint8_t> Dest, int BitsPerSample, int Count);

// --- Horizontal differencing undone ------------------------------------------------------
// Rows of 8-bit samples with 1, 3 or 4 samples a pixel; the caller passes Width − 1 as
// Count. Byte i + n := byte i + n + byte i (mod 256) for i = 0 .. n × Count − 1, in order,
// never past the end of Row.
using TRowPredictor = void (*)(std::span<uint8_t> Row, int Count);
void UndoPredictor1(std::span<uint8_t> Row, int Count);
void UndoPredictor3(std::span<uint8_t> Row, int Count);
void UndoPredictor4(std::span<uint8_t> Row, int Count);
// The same for any number n of 8-bit samples a pixel, as grey with alpha (n = 2) or RGB
// with two extra samples (n = 5) need; nothing for n below 1.
void UndoPredictorN(std::span<uint8_t> Row, int SamplesPerPixel, int Count);
// 16-bit samples, as words in machine order, n a pixel: word i + n := word i + n + word i
// (mod 65536) for i = 0 .. n × Count − 1, never past the end of Row.
void UndoPredictor16(std::span<uint8_t> Row, int SamplesPerPixel, int Count);
