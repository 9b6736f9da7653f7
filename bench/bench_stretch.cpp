// Shrinking a 24-megapixel picture (6000 × 4000, 24 bits) into the 349 × 261 preview with
// StretchBlt, against libjpeg-turbo decoding a JPEG of the same size. The JPEG is made here
// from a synthetic image. Prints the ratio (stretch / decode); the target is below 0.2.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Before jpeglib.h, whose configuration defines TRUE and FALSE only when they are missing.
#include "platform/winapi/WinGdi.h"

#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kPreviewWidth = 349, kPreviewHeight = 261;

// A smooth picture with some detail, so the JPEG is of a realistic size.
uint8_t Sample(int x, int y, int channel) {
  return uint8_t((x * (channel + 1) / 23 + y * (3 - channel) / 17 + ((x ^ y) & 15)) & 0xFF);
}

struct Picture {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  uint8_t* bits = nullptr;
  Picture(int width, int height, int bpp) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, WORD(bpp), BI_RGB,
                                      0, 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &p, 0, 0);
    bits = static_cast<uint8_t*>(p);
    dc = CreateCompatibleDC(0);
    SelectObject(dc, bitmap);
  }
  ~Picture() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

Picture& Source() {
  static Picture* picture = [] {
    auto* p = new Picture(kWidth, kHeight, 24);
    const int stride = (kWidth * 3 + 3) & ~3;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = p->bits + int64_t(kHeight - 1 - y) * stride;
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = Sample(x, y, c);
    }
    return p;
  }();
  return *picture;
}

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> file = [] {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    while (c.next_scanline < c.image_height) {
      int y = int(c.next_scanline);
      for (int x = 0; x < kWidth; ++x)
        for (int ch = 0; ch < 3; ++ch) row[size_t(3 * x + ch)] = Sample(x, y, ch);
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
  }();
  return file;
}

void Stretch(benchmark::State& state, int mode) {
  Picture& source = Source();
  Picture preview(kPreviewWidth, kPreviewHeight, 32);
  SetStretchBltMode(preview.dc, mode);
  for (auto _ : state) {
    StretchBlt(preview.dc, 0, 0, kPreviewWidth, kPreviewHeight, source.dc, 0, 0, kWidth, kHeight,
               SRCCOPY);
    benchmark::DoNotOptimize(preview.bits[0]);
  }
}

void BM_StretchHalftone(benchmark::State& state) { Stretch(state, HALFTONE); }
BENCHMARK(BM_StretchHalftone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StretchColorOnColor(benchmark::State& state) { Stretch(state, COLORONCOLOR); }
BENCHMARK(BM_StretchColorOnColor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_JpegDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = Jpeg();
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[1] = {pixels.data() + size_t(d.output_scanline) * kWidth * 3};
      jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels[0]);
  }
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's time per iteration, so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("%d x %d, 24 bits, into %d x %d; JPEG of %zu bytes\n", kWidth, kHeight,
              kPreviewWidth, kPreviewHeight, Jpeg().size());
  Source();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double jpeg = reporter.times["BM_JpegDecode"];
  for (const char* name : {"BM_StretchHalftone", "BM_StretchColorOnColor"}) {
    const double stretch = reporter.times[name];
    if (stretch > 0 && jpeg > 0)
      std::printf("ratio %s / libjpeg-turbo decode: %.3f (target < 0.2)\n", name + 3,
                  stretch / jpeg);
  }
  benchmark::Shutdown();
  return 0;
}
