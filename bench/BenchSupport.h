#pragma once
// What the benchmarks share: synthetic pictures, a JPEG made from one, the plain
// libjpeg-turbo decode every JPEG ratio is measured against, a reporter that keeps the
// times so a benchmark can print its ratio against its reference, and paired timing of two
// decoders in alternation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Before jpeglib.h, whose configuration defines TRUE and FALSE only when they are missing.
#include "platform/winapi/WinTypes.h"

#include <jpeglib.h>
#include <stb/stb_image.h>

#include "platform/framework/Graphics.h"
#include "platform/rtl/Classes.h"

namespace bench {

// A smooth picture with some detail, so a JPEG of it is of a realistic size.
inline uint8_t Sample(int x, int y, int channel) {
  return uint8_t((x * (channel + 1) / 23 + y * (3 - channel) / 17 + ((x ^ y) & 15)) & 0xFF);
}

// Row y of a photograph-like picture, `channels` samples a pixel: smooth shading with a
// little sensor noise, so that it packs about as well as a photograph does.
inline void PhotoRow(int y, int channels, std::vector<uint8_t>& row) {
  const int width = int(row.size()) / channels;
  for (int x = 0; x < width; ++x) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
    h ^= h >> 15;
    h *= 2654435761u;
    h ^= h >> 13;
    for (int c = 0; c < channels; ++c) {
      const double v = 128 + 70 * std::sin(x * (0.003 + 0.001 * c) + y * 0.002) +
                       40 * std::cos((x - y) * 0.0015 * (c + 1));
      const int noise = int((h >> (8 * c)) & 3) - 1;
      row[size_t(x) * channels + c] = uint8_t(std::clamp(int(v) + noise, 0, 255));
    }
  }
}

// Row y of a drawn picture, as screen captures and paint programs make them: flat panels
// with straight edges, a banded gradient, and a strip of small detail like text.
inline void DrawnRow(int y, int channels, std::vector<uint8_t>& row) {
  const int width = int(row.size()) / channels;
  for (int x = 0; x < width; ++x) {
    uint8_t rgb[3] = {236, 233, 216};  // the background
    if ((x / 500 + y / 400) % 3 == 0) {
      rgb[0] = uint8_t(40 + 50 * (x / 500)), rgb[1] = uint8_t(90 + 30 * (y / 400)), rgb[2] = 200;
    } else if (y % 400 < 60) {
      rgb[0] = rgb[1] = rgb[2] = uint8_t(255 - (y % 400) / 4 * 4);  // a title bar's bands
    } else if (x % 500 > 40 && x % 500 < 300 && (y % 20) < 12) {
      const bool ink = ((x * 7 + y * 3) % 11) < 4 && (x / 6) % 5 != 0;  // lines of "text"
      if (ink) rgb[0] = rgb[1] = rgb[2] = 0;
    }
    for (int c = 0; c < channels; ++c) row[size_t(x) * channels + c] = rgb[c % 3];
  }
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

// One load of `file` by a fresh object of the picture class.
template <typename TPictureClass>
void LoadOnce(const std::vector<uint8_t>& file) {
  TBytesStream stream(file.data(), int64_t(file.size()));
  TPictureClass picture;
  picture.LoadFromStream(stream);
  benchmark::DoNotOptimize(picture.ScanLine(0));
}

// One load of `file` by a fresh object of the picture class per iteration.
template <typename TPictureClass>
void RunReader(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) LoadOnce<TPictureClass>(file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The floor under any reader of such a picture: sizing the bitmap, fresh each time, and
// writing each of its rows once. A new bitmap reads as zero before anything touches its
// memory, so its cost falls on the first writes, which every reader makes.
inline void RunBitmapSizing(benchmark::State& state, int width, int height, TPixelFormat format) {
  const int bits = format == pf1bit ? 1 : format == pf4bit ? 4 : format == pf8bit ? 8
                 : format == pf15bit || format == pf16bit ? 16 : format == pf24bit ? 24 : 32;
  const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
  for (auto _ : state) {
    TBitmap picture;
    picture.SetPixelFormat(format);
    picture.SetSize(width, height);
    for (int y = 0; y < height; ++y) std::memset(picture.ScanLine(y), 0xFF, rowBytes);
    benchmark::DoNotOptimize(picture.ScanLine(0));
    benchmark::ClobberMemory();
  }
}

// One stb_image decode of `file`, in the file's own channels; the benchmark that includes
// stb_image's implementation chooses the formats it knows.
inline void StbDecodeOnce(benchmark::State& state, const std::vector<uint8_t>& file, int width, int height) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
  if (!pixels || w != width || h != height) state.SkipWithError("stb_image could not read the file");
  benchmark::DoNotOptimize(pixels);
  stbi_image_free(pixels);
}

// The same, once per iteration.
inline void RunStbDecode(benchmark::State& state, const std::vector<uint8_t>& file, int width, int height) {
  for (auto _ : state) StbDecodeOnce(state, file, width, height);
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

// Times two decoders on the same input in alternation, once each per iteration, so that a
// change in a shared machine's load falls on both sides alike. The ratio printed is the
// median of the per-iteration ratios.
class PairedTimes {
 public:
  template <class Ours, class Reference>
  void Run(benchmark::State& state, Ours ours, Reference reference) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      ours();
      const auto t1 = Clock::now();
      reference();
      const auto t2 = Clock::now();
      const double a = std::chrono::duration<double>(t1 - t0).count();
      const double b = std::chrono::duration<double>(t2 - t1).count();
      ours_.push_back(a);
      reference_.push_back(b);
      state.SetIterationTime(a + b);
    }
    state.counters["ours_ms"] = Median(ours_) * 1e3;
    state.counters["reference_ms"] = Median(reference_) * 1e3;
  }
  double MedianRatio() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours_.size(); ++i) ratios.push_back(ours_[i] / reference_[i]);
    return Median(ratios);
  }
  // "ratio A / B: r (median of n paired runs, target t)"
  void Print(const char* ours, const char* reference, const char* target) const {
    if (ours_.empty()) return;
    std::printf("ratio %s / %s: %.3f (median of %zu paired runs: %.1f ms / %.1f ms; target %s)\n", ours, reference,
                MedianRatio(), ours_.size(), Median(ours_) * 1e3, Median(reference_) * 1e3, target);
  }

 private:
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::vector<double> ours_, reference_;
};

}  // namespace bench
