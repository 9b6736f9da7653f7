// Photo-CD colour conversion: PhotoYCC to RGB of the 768 × 512 base image with the
// results of extended precision (the reader's PhotoYCCToBGR) against the same loop in
// double precision. Prints the ratio (extended / double); the target is 2.0 or less. For
// comparison, the loop with x87 arithmetic on every component.

#include "bench/BenchSupport.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "formats/raster/RasterFormats.h"

namespace {

constexpr int kWidth = 768, kHeight = 512;

struct Planes {
  std::vector<uint8_t> luma, c1, c2;
};

// Luma and widened chroma of a picture with smooth areas and detail.
const Planes& BaseImage() {
  static const Planes planes = [] {
    Planes p;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        p.luma.push_back(bench::Sample(x, y, 0));
        p.c1.push_back(uint8_t(96 + bench::Sample(x / 2, y, 1) / 2));
        p.c2.push_back(uint8_t(80 + bench::Sample(x / 2, y, 2) / 2));
      }
    return p;
  }();
  return planes;
}

// RoundClampByte in double precision.
inline uint8_t RoundClampDouble(double value) {
  constexpr double kRound = 1.5 * double(uint64_t(1) << (std::numeric_limits<double>::digits - 1));
  const double nearest = (value + kRound) - kRound;
  return static_cast<uint8_t>(static_cast<int>(nearest > 0 ? (nearest < 255 ? nearest : 255) : 0));
}

// The conversion's loop in precision Real.
template <typename Real, uint8_t (*Round)(Real)>
void PhotoYCCLoop(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i, out += 3) {
    const Real l = Real(1.3584L) * y[i];
    const Real d1 = int(u[i]) - 156, d2 = int(v[i]) - 137;
    out[0] = Round(l + Real(2.2179L) * d1);
    out[1] = Round(l - Real(0.9271435L) * d2 - Real(0.4302726L) * d1);
    out[2] = Round(l + Real(1.8215L) * d2);
  }
}

// The conversion of every row of the base image: convert(luma, c1, c2, bgr, pixels).
template <typename Convert>
void ConvertBaseImage(Convert convert, std::vector<uint8_t>& bgr) {
  const Planes& p = BaseImage();
  for (int y = 0; y < kHeight; ++y) {
    const size_t at = size_t(y) * kWidth;
    convert(p.luma.data() + at, p.c1.data() + at, p.c2.data() + at, bgr.data(), size_t(kWidth));
    benchmark::DoNotOptimize(bgr.data());
  }
  benchmark::ClobberMemory();
}

void PhotoYCCExtended(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, size_t count) {
  PhotoYCCToBGR({y, count}, {u, count}, {v, count}, {out, 3 * count});
}

bench::PairedTimes extendedTimes, x87Times;

// `ours` against the double loop, in alternation.
template <typename Convert>
void RunAgainstDouble(benchmark::State& state, bench::PairedTimes& times, Convert ours) {
  std::vector<uint8_t> a(size_t(kWidth) * 3), b(size_t(kWidth) * 3);
  times.Run(
      state, [&] { ConvertBaseImage(ours, a); },
      [&] { ConvertBaseImage(PhotoYCCLoop<double, RoundClampDouble>, b); });
}

void BM_PhotoYCCExtended(benchmark::State& state) { RunAgainstDouble(state, extendedTimes, PhotoYCCExtended); }
void BM_PhotoYCCx87(benchmark::State& state) {
  RunAgainstDouble(state, x87Times, PhotoYCCLoop<Extended, RoundClampByte>);
}
BENCHMARK(BM_PhotoYCCExtended)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);
BENCHMARK(BM_PhotoYCCx87)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("Photo-CD base image: %d x %d\n", kWidth, kHeight);
  benchmark::RunSpecifiedBenchmarks();
  extendedTimes.Print("PhotoYCCToBGR", "double loop", "<= 2.0");
  x87Times.Print("x87 loop", "double loop", "none, for comparison");
  benchmark::Shutdown();
  return 0;
}
