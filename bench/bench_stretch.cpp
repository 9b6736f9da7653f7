// Shrinking a 24-megapixel picture (6000 × 4000, 24 bits) into the 349 × 261 preview with
// StretchBlt, against libjpeg-turbo decoding a JPEG of the same size. The JPEG is made here
// from a synthetic image. Prints the ratio (stretch / decode); the target is below 0.2.

#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/winapi/WinGdi.h"

namespace {

// Times two StretchBlt modes and a JPEG decode as separate benchmarks, then divides their times.
// The source bitmap and the JPEG are each made once, and main asks for both before the benchmarks
// run, to keep that cost out of the timings. The reporter's times are looked up by benchmark name,
// so the strings in main must match the registered functions.
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kPreviewWidth = 349, kPreviewHeight = 261;

// Owns both handles and releases them in its destructor, so a copy would release them twice.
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
    // The DC goes first, because a bitmap still selected into a DC cannot be deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

// The picture is never deleted, so the reference stays valid until the process ends.
Picture& Source() {
  static Picture* picture = [] {
    auto* p = new Picture(kWidth, kHeight, 24);
    // DIB rows are padded to a multiple of 4 bytes; 6000 × 3 = 18000 already is one.
    const int stride = (kWidth * 3 + 3) & ~3;
    for (int y = 0; y < kHeight; ++y) {
      // A positive height makes the bitmap bottom-up, so the top row, y = 0, is stored last, at
      // index 3999.
      uint8_t* row = p->bits + int64_t(kHeight - 1 - y) * stride;
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = bench::Sample(x, y, c);
    }
    return p;
  }();
  return *picture;
}

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> file = bench::MakeJpeg(kWidth, kHeight);
  return file;
}

void Stretch(benchmark::State& state, int mode) {
  Picture& source = Source();
  Picture preview(kPreviewWidth, kPreviewHeight, 32);
  // The mode belongs to the destination DC and must be set before the stretch. HALFTONE averages
  // source pixels, while COLORONCOLOR drops the surplus ones.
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

void BM_JpegDecode(benchmark::State& state) { bench::RunJpegDecode(state, Jpeg()); }
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("%d x %d, 24 bits, into %d x %d; JPEG of %zu bytes\n", kWidth, kHeight,
              kPreviewWidth, kPreviewHeight, Jpeg().size());
  Source();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double jpeg = reporter.times["BM_JpegDecode"];
  for (const char* name : {"BM_StretchHalftone", "BM_StretchColorOnColor"}) {
    const double stretch = reporter.times[name];
    // Both times must be above zero, which also guards the division. The name is printed from its
    // fourth character, without "BM_".
    if (stretch > 0 && jpeg > 0)
      std::printf("ratio %s / libjpeg-turbo decode: %.3f (target < 0.2)\n", name + 3,
                  stretch / jpeg);
  }
  benchmark::Shutdown();
  return 0;
}
