// Decoding a 4000 × 3000 raw pixel map (P6): the portable any-map reader against
// stb_image's PNM decode on the same bytes. Prints the ratio (ours / stb_image), the median
// of paired runs; the target is 0.9 or less.

#include "bench/BenchSupport.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNM
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::vector<uint8_t>& PixmapFile() {
  static const std::vector<uint8_t> file = [] {
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int channel = 0; channel < 3; ++channel) bytes.push_back(bench::Sample(x, y, channel));
    return bytes;
  }();
  return file;
}

void BM_PPMReader(benchmark::State& state) { bench::RunReader<TPPMGraphic>(state, PixmapFile()); }
BENCHMARK(BM_PPMReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StbImagePNM(benchmark::State& state) { bench::RunStbDecode(state, PixmapFile(), kWidth, kHeight); }
BENCHMARK(BM_StbImagePNM)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BitmapSizing(benchmark::State& state) { bench::RunBitmapSizing(state, kWidth, kHeight, pf24bit); }
BENCHMARK(BM_BitmapSizing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The target's measure: both decoders in alternation, so that the shared machine's load
// falls on both alike.
bench::PairedTimes pairedTimes;
void BM_PPMAgainstStbImage(benchmark::State& state) {
  pairedTimes.Run(
      state, [] { bench::LoadOnce<TPPMGraphic>(PixmapFile()); },
      [&state] { bench::StbDecodeOnce(state, PixmapFile(), kWidth, kHeight); });
}
BENCHMARK(BM_PPMAgainstStbImage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("P6 file: %d x %d, %zu bytes\n", kWidth, kHeight, PixmapFile().size());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_PPMReader", "BM_StbImagePNM", "none: unpaired, see below");
  reporter.PrintRatio("BM_BitmapSizing", "BM_StbImagePNM", "none: the bitmap's share");
  pairedTimes.Print("P6 reader", "stb_image", "<= 0.9");
  benchmark::Shutdown();
  return 0;
}
