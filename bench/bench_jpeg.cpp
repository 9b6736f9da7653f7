// The preview of a 24-megapixel JPEG (6000 × 4000) in the 349 × 261 preview, through the
// JPEG picture class (load, then the first draw with its scaled decode), against a plain
// full-size libjpeg-turbo decode of the same file. The JPEG is made here from a synthetic
// image. Prints the ratio (preview / decode); the target is at most 1.2.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Before jpeglib.h, whose configuration defines TRUE and FALSE only when they are missing.
#include "platform/framework/Jpeg.h"

#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kPreviewWidth = 349, kPreviewHeight = 261;

// A smooth picture with some detail, so the JPEG is of a realistic size.
uint8_t Sample(int x, int y, int channel) {
  return uint8_t((x * (channel + 1) / 23 + y * (3 - channel) / 17 + ((x ^ y) & 15)) & 0xFF);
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
      const int y = int(c.next_scanline);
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

// What the viewer does on selecting the file: load (header only), then paint the preview.
void BM_PreviewDraw(benchmark::State& state) {
  const std::vector<uint8_t>& file = Jpeg();
  TBitmap preview;
  preview.SetPixelFormat(pf32bit);
  preview.SetSize(kPreviewWidth, kPreviewHeight);
  TCanvas* canvas = preview.Canvas();
  for (auto _ : state) {
    TJPEGImage jpeg;
    TBytesStream stream(file.data(), static_cast<int64_t>(file.size()));
    jpeg.LoadFromStream(stream);
    canvas->StretchDraw(RECT{0, 0, kPreviewWidth, kPreviewHeight}, &jpeg);
    benchmark::DoNotOptimize(preview.ScanLine(0));
  }
}
BENCHMARK(BM_PreviewDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
  std::printf("%d x %d JPEG of %zu bytes, previewed at %d x %d\n", kWidth, kHeight, Jpeg().size(),
              kPreviewWidth, kPreviewHeight);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double preview = reporter.times["BM_PreviewDraw"];
  const double decode = reporter.times["BM_JpegDecode"];
  if (preview > 0 && decode > 0)
    std::printf("ratio PreviewDraw / libjpeg-turbo decode: %.3f (target <= 1.2)\n", preview / decode);
  benchmark::Shutdown();
  return 0;
}
