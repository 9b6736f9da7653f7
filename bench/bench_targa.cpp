// Decoding a 4000 × 3000 24-bit run-length Targa picture: the Targa reader against
// stb_image on the same bytes. Prints the ratio (ours / stb_image); the target is 1.0 or less.

#include "bench/BenchSupport.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A picture like a photograph with flat areas: each row alternates flat stretches (run
// packets) with noisy ones (raw packets) of varying lengths.
const std::vector<uint8_t>& TargaFile() {
  static const std::vector<uint8_t> file = [] {
    TTargaGraphic picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(kWidth, kHeight);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = static_cast<uint8_t*>(picture.ScanLine(y));
      int x = 0;
      bool flat = (y & 1) != 0;
      while (x < kWidth) {
        const int length = 1 + int(next() >> 26);  // 1 to 64 pixels
        const uint32_t base = next();
        for (int i = 0; i < length && x < kWidth; ++i, ++x) {
          const uint32_t c = flat ? base : next();
          row[3 * x] = uint8_t(c >> 8);
          row[3 * x + 1] = uint8_t(c >> 16);
          row[3 * x + 2] = uint8_t(c >> 24);
        }
        flat = !flat;
      }
    }
    TMemoryStream stream;
    picture.SaveToStream(stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
  }();
  return file;
}

void BM_TargaReader(benchmark::State& state) { bench::RunReader<TTargaGraphic>(state, TargaFile()); }
BENCHMARK(BM_TargaReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StbImage(benchmark::State& state) { bench::RunStbDecode(state, TargaFile(), kWidth, kHeight); }
BENCHMARK(BM_StbImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("Targa file: %d x %d, 24 bits, run-length, %zu bytes\n", kWidth, kHeight, TargaFile().size());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_TargaReader"];
  const double stb = reporter.times["BM_StbImage"];
  if (ours > 0 && stb > 0)
    std::printf("ratio Targa reader / stb_image: %.2f (target <= 1.0)\n", ours / stb);
  benchmark::Shutdown();
  return 0;
}
