// The preview of a 24-megapixel JPEG (6000 × 4000) in the 349 × 261 preview, through the
// JPEG picture class (load, then the first draw with its scaled decode), against a plain
// full-size libjpeg-turbo decode of the same file. The JPEG is made here from a synthetic
// image. Prints the ratio (preview / decode); the target is at most 1.2.

#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/framework/Jpeg.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kPreviewWidth = 349, kPreviewHeight = 261;

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> file = bench::MakeJpeg(kWidth, kHeight);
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

void BM_JpegDecode(benchmark::State& state) { bench::RunJpegDecode(state, Jpeg()); }
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("%d x %d JPEG of %zu bytes, previewed at %d x %d\n", kWidth, kHeight, Jpeg().size(),
              kPreviewWidth, kPreviewHeight);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double preview = reporter.times["BM_PreviewDraw"];
  const double decode = reporter.times["BM_JpegDecode"];
  if (preview > 0 && decode > 0)
    std::printf("ratio PreviewDraw / libjpeg-turbo decode: %.3f (target <= 1.2)\n", preview / decode);
  benchmark::Shutdown();
  return 0;
}
