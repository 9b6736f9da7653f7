#pragma once
// What the benchmarks share: a synthetic picture, a JPEG made from it, the plain
// libjpeg-turbo decode every JPEG ratio is measured against, and a reporter that keeps the
// times so a benchmark can print its ratio against its reference.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Before jpeglib.h, whose configuration defines TRUE and FALSE only when they are missing.
#include "platform/winapi/WinTypes.h"

#include <jpeglib.h>
#include <stb/stb_image.h>

#include "platform/rtl/Classes.h"

namespace bench {

// A smooth picture with some detail, so a JPEG of it is of a realistic size.
inline uint8_t Sample(int x, int y, int channel) {
  return uint8_t((x * (channel + 1) / 23 + y * (3 - channel) / 17 + ((x ^ y) & 15)) & 0xFF);
}

// An RGB JPEG of the synthetic picture, quality 90.
inline std::vector<uint8_t> MakeJpeg(int width, int height) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int ch = 0; ch < 3; ++ch) row[size_t(3 * x + ch)] = Sample(x, y, ch);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

// The reference: a plain full-size RGB decode into `pixels` (width × height × 3 bytes).
inline void DecodeJpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const size_t stride = size_t(d.output_width) * 3;
  pixels.resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {pixels.data() + size_t(d.output_scanline) * stride};
    jpeg_read_scanlines(&d, rows, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

// The reference benchmark's body: one plain decode of `file` per iteration.
inline void RunJpegDecode(benchmark::State& state, const std::vector<uint8_t>& file) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    DecodeJpeg(file, pixels);
    benchmark::DoNotOptimize(pixels[0]);
  }
}

// One load of `file` by a fresh object of the picture class per iteration.
template <typename TPictureClass>
void RunReader(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    TBytesStream stream(file.data(), int64_t(file.size()));
    TPictureClass picture;
    picture.LoadFromStream(stream);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// One stb_image decode of `file` per iteration, in the file's own channels; the benchmark
// that includes stb_image's implementation chooses the formats it knows.
inline void RunStbDecode(benchmark::State& state, const std::vector<uint8_t>& file, int width, int height) {
  for (auto _ : state) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
    if (!pixels || w != width || h != height) state.SkipWithError("stb_image could not read the file");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Keeps each run's time per iteration, so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints "ratio A / B: r (target)" when both ran.
  void PrintRatio(const std::string& measured, const std::string& reference, const char* target) {
    const double a = times[measured], b = times[reference];
    if (a > 0 && b > 0)
      std::printf("ratio %s / %s: %.3f (target %s)\n", measured.c_str(), reference.c_str(), a / b, target);
  }
  std::map<std::string, double> times;
};

}  // namespace bench
