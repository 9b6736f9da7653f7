#pragma once
// The TIFF files of the benchmarks that measure against libtiff: a photograph-like RGB
// picture written by libtiff itself, in a temporary file that is removed with its owner.

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"

namespace bench {

struct TempTiff {
  std::string path;
  TempTiff() = default;
  TempTiff(TempTiff&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
  TempTiff& operator=(TempTiff&& other) noexcept {
    std::swap(path, other.path);
    return *this;
  }
  TempTiff(const TempTiff&) = delete;
  ~TempTiff() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// A width × height RGB picture of PhotoRow rows, LZW, `rowsPerStrip` rows a strip (0:
// libtiff's default), with horizontal differencing when asked.
inline TempTiff WriteLibTiffRgb(const char* prefix, int width, int height, uint32_t rowsPerStrip, bool predictor) {
  TempTiff file;
  std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  file.path = name;
  TIFF* out = TIFFOpen(name.c_str(), "w");
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (predictor) TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : TIFFDefaultStripSize(out, 0));
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    PhotoRow(y, 3, row);
    TIFFWriteScanline(out, row.data(), uint32_t(y), 0);
  }
  TIFFClose(out);
  return file;
}

}  // namespace bench
