#pragma once
// Writes 32-bit BGRA pixels as an RGB PNG file for a person to look at. The image data is
// stored uncompressed, which keeps this free of any codec.

#include <cstdint>
#include <string>

bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height,
                  int strideBytes);
