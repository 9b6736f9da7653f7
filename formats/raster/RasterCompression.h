#pragma once
// The decompressors and row codecs of the raster picture classes. Every routine takes its
// input and output as bounded spans: it reads only what its input holds and writes only
// what its output holds.

#include <cstddef>
#include <cstdint>
#include <span>

// --- Targa run-length rows --------------------------------------------------------------
// A packet is a header byte h and n = (h and 0x7F) + 1 pixels: with bit 7 set one pixel
// that stands for n equal ones, else n pixels.

// Bytes of one pixel for a Targa pixel size: 1, 2 (15 and 16 bits), 3, 4; 0 for others.
int TargaBytesPerPixel(int pixelSize);

// Unpacks one row into `row` (RowBytes bytes). A packet that runs past the row's end is
// cut there but counts whole, so the next row starts with the next packet. Returns the
// length of the packets consumed; writes nothing and returns 0 for an unknown pixel size.
// Stops early, leaving the rest of the row as it was, when `packed` ends inside a packet.
uint32_t DecodeTargaRLE(std::span<const uint8_t> packed, std::span<uint8_t> row, int pixelSize);

// Packs `pixelCount` pixels of `row` into `out`; returns the bytes written. The worst case,
// every pixel a one-pixel raw packet, needs pixelCount × (1 + bytesPerPixel) bytes; the
// encoder stops where `out` would overflow.
size_t EncodeTargaRLE(std::span<const uint8_t> row, std::span<uint8_t> out, int pixelCount,
                      int bytesPerPixel);

// Packet lengths at the first pixel of `pixels`, capped at 128 and at `remaining` (and at
// the pixels the span holds). CountDiffPixels: the pixels before the first one equal to
// its successor, never taking the last pixel along with others; 1 when one pixel remains.
// CountSamePixels: 1 plus the directly following pixels equal to the first.
int CountDiffPixels(std::span<const uint8_t> pixels, int bytesPerPixel, int remaining);
int CountSamePixels(std::span<const uint8_t> pixels, int bytesPerPixel, int remaining);
// The pixel's bytes as one big-endian integer (bytesPerPixel 1 to 4).
uint32_t GetTargaPixel(const uint8_t* pixel, int bytesPerPixel);
