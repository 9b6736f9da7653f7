// Loading a 4000 × 3000 24-bit run-length PCX picture against its run-length pass alone
// (TPCXRLE over the same data into a zero-filled block of all rows), so that the rest of
// the load, plane merging and the bitmap above all, shows. Prints the ratio (load / pass);
// the target is 1.5 or less, the median of paired runs.

#include "bench/BenchSupport.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ZeroedBuffer.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr size_t kHeaderSize = 128;
constexpr size_t kBytesPerLine = kWidth;  // even already
constexpr size_t kScanLine = 3 * kBytesPerLine;

void PutU16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Run-length packs one plane line the way PCX writers do: runs of up to 63 equal bytes,
// and single bytes of 0xC0 or more as runs of one.
void PackLine(const uint8_t* line, size_t length, std::vector<uint8_t>& out) {
  for (size_t x = 0; x < length;) {
    size_t run = 1;
    while (x + run < length && run < 63 && line[x + run] == line[x]) ++run;
    if (run > 1 || line[x] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(line[x]);
    x += run;
  }
}

// A picture like a photograph with flat areas: each row alternates flat stretches (runs)
// with noisy ones (single bytes) of varying lengths, the three planes alike.
const std::vector<uint8_t>& PcxFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> out(kHeaderSize, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    PutU16(out, 8, kWidth - 1);
    PutU16(out, 10, kHeight - 1);
    out[65] = 3;
    PutU16(out, 66, int(kBytesPerLine));
    PutU16(out, 68, 1);
    std::vector<uint8_t> scan(kScanLine);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int y = 0; y < kHeight; ++y) {
      size_t x = 0;
      bool flat = (y & 1) != 0;
      while (x < kBytesPerLine) {
        const size_t length = 1 + (next() >> 26);  // 1 to 64 pixels
        const uint32_t base = next();
        for (size_t i = 0; i < length && x < kBytesPerLine; ++i, ++x) {
          const uint32_t c = flat ? base : next();
          for (int p = 0; p < 3; ++p) scan[p * kBytesPerLine + x] = uint8_t(c >> (8 * (p + 1)));
        }
        flat = !flat;
      }
      for (int p = 0; p < 3; ++p) PackLine(scan.data() + p * kBytesPerLine, kBytesPerLine, out);
    }
    return out;
  }();
  return file;
}

void LoadOnce(benchmark::State& state) {
  const std::vector<uint8_t>& file = PcxFile();
  TBytesStream stream(file.data(), int64_t(file.size()));
  TPCXGraphic picture;
  picture.LoadFromStream(stream);
  if (picture.Width() != kWidth || picture.Height() != kHeight) state.SkipWithError("the reader could not read the file");
  benchmark::DoNotOptimize(picture.ScanLine(0));
}

void BM_PCXReader(benchmark::State& state) {
  for (auto _ : state) LoadOnce(state);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PcxFile().size()));
}
BENCHMARK(BM_PCXReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The pass alone, in one piece: a zero-filled block of all rows, made as the bitmap's store
// is made, then TPCXRLE over the data (the load decodes the same stream a band of rows at
// a time).
void RunLengthPass() {
  const std::vector<uint8_t>& file = PcxFile();
  TZeroedBuffer rows(kScanLine * kHeight);
  const uint8_t* source = file.data() + kHeaderSize;
  TPCXRLE().Decode(source, rows.data(), int32_t(file.size() - kHeaderSize), int32_t(rows.size()));
  benchmark::DoNotOptimize(rows.data());
  benchmark::ClobberMemory();
}

void BM_PCXRunLengthPass(benchmark::State& state) {
  for (auto _ : state) RunLengthPass();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PcxFile().size()));
}
BENCHMARK(BM_PCXRunLengthPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The decoder alone, into a block made once and kept: the pass without its allocation.
void BM_PCXRunLengthDecoder(benchmark::State& state) {
  const std::vector<uint8_t>& file = PcxFile();
  std::vector<uint8_t> rows(kScanLine * kHeight, 0);
  for (auto _ : state) {
    const uint8_t* source = file.data() + kHeaderSize;
    TPCXRLE().Decode(source, rows.data(), int32_t(file.size() - kHeaderSize), int32_t(rows.size()));
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_PCXRunLengthDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The target's measure: the load and the pass in alternation, so that the shared machine's
// load falls on both alike.
bench::PairedTimes pairedTimes;
void BM_PCXAgainstRunLengthPass(benchmark::State& state) {
  pairedTimes.Run(state, [&state] { LoadOnce(state); }, [] { RunLengthPass(); });
}
BENCHMARK(BM_PCXAgainstRunLengthPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("PCX file: %d x %d, 24 bits in three planes, run-length, %zu bytes\n", kWidth, kHeight, PcxFile().size());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_PCXReader", "BM_PCXRunLengthPass", "none: unpaired, see below");
  reporter.PrintRatio("BM_PCXReader", "BM_PCXRunLengthDecoder", "none: the decoder without its block");
  pairedTimes.Print("PCX load", "run-length pass", "<= 1.5");
  benchmark::Shutdown();
  return 0;
}
