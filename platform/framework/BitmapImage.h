#pragma once
// The bitmap's image and the pixel-format helpers shared by the bitmap, its file reader and
// writer, and the icon. Private to platform/framework.

#include <cstdint>
#include <vector>

#include "platform/framework/Graphics.h"

// One bottom-up DIB section with its colour table, and the bitmap's palette. Width, height
// and format are kept while there is no DIB (a size of 0, or a format set before sizing).
class TBitmapImage {
 public:
  TBitmapImage() = default;
  TBitmapImage(const TBitmapImage&) = delete;
  TBitmapImage& operator=(const TBitmapImage&) = delete;
  ~TBitmapImage();

  HBITMAP dib = 0;
  uint8_t* bits = nullptr;
  int64_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  TPixelFormat format = pfDevice;
  HPALETTE palette = 0;          // owned
  std::vector<RGBQUAD> colors;   // the DIB colour table, 2^bits entries for 8 bits or less
};

bool IsPaletted(TPixelFormat format);
// `count` colours from the palette's entries; entries past its size are black.
std::vector<RGBQUAD> PaletteColors(HPALETTE palette, int count);
// A new palette of `count` entries; 0 for none.
HPALETTE PaletteFromEntries(const PALETTEENTRY* entries, int count);
HPALETTE PaletteFromColors(const RGBQUAD* colors, int count);
