// Reading a 4000 × 3000 run-length RGB SGI picture: the whole load against its run-length
// pass alone (every channel row of the file decoded into one row buffer, in the order the
// load reads them). Prints the ratio (load / pass), the median of paired runs; the target
// is 1.5 or less. Also the load against its own strided decoding alone, for comparison.

#include "bench/BenchSupport.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kChannels = 3;
constexpr size_t kHeaderSize = 512;

// SGI run-length packets of byte samples: a control byte c with bit 7 set is followed by
// c and 0x7F samples, else by one sample repeated c times; 0 ends the row.
void PackRow(const uint8_t* samples, int count, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && run < 127 && samples[i + run] == samples[i]) ++run;
    if (run > 2) {
      out.push_back(uint8_t(run));
      out.push_back(samples[i]);
      i += run;
      continue;
    }
    int n = 1;
    while (i + n < count && n < 127 && !(i + n + 2 < count && samples[i + n] == samples[i + n + 1] &&
                                          samples[i + n] == samples[i + n + 2]))
      ++n;
    out.push_back(uint8_t(0x80 | n));
    out.insert(out.end(), samples + i, samples + i + n);
    i += n;
  }
  out.push_back(0);
}

struct SgiFile {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> starts, lengths;  // entry row + channel × height
};

// A picture like a photograph with flat areas: each row alternates flat stretches (runs)
// with noisy ones (literals) of varying lengths, as the Targa benchmark's picture does.
const SgiFile& File() {
  static const SgiFile file = [] {
    SgiFile f;
    f.bytes.assign(kHeaderSize + 2 * size_t(kHeight) * kChannels * 4, 0);
    auto put16 = [&f](size_t at, int v) {
      f.bytes[at] = uint8_t(v >> 8);
      f.bytes[at + 1] = uint8_t(v);
    };
    put16(0, 474);
    f.bytes[2] = 1;  // run-length
    f.bytes[3] = 1;  // byte samples
    put16(4, 3);
    put16(6, kWidth);
    put16(8, kHeight);
    put16(10, kChannels);
    f.starts.resize(size_t(kHeight) * kChannels);
    f.lengths.resize(f.starts.size());
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint8_t> rows(size_t(kWidth) * kChannels);
    for (int y = 0; y < kHeight; ++y) {
      int x = 0;
      bool flat = (y & 1) != 0;
      while (x < kWidth) {
        const int length = 1 + int(next() >> 26);
        const uint32_t base = next();
        for (int i = 0; i < length && x < kWidth; ++i, ++x) {
          const uint32_t c = flat ? base : next();
          for (int ch = 0; ch < kChannels; ++ch) rows[size_t(ch) * kWidth + x] = uint8_t(c >> (8 + 8 * ch));
        }
        flat = !flat;
      }
      for (int ch = 0; ch < kChannels; ++ch) {
        const size_t entry = size_t(y) + size_t(ch) * kHeight;
        f.starts[entry] = uint32_t(f.bytes.size());
        PackRow(rows.data() + size_t(ch) * kWidth, kWidth, f.bytes);
        f.lengths[entry] = uint32_t(f.bytes.size() - f.starts[entry]);
      }
    }
    for (size_t i = 0; i < f.starts.size(); ++i) {
      WriteU32BE(f.bytes.data() + kHeaderSize + 4 * i, f.starts[i]);
      WriteU32BE(f.bytes.data() + kHeaderSize + 4 * (f.starts.size() + i), f.lengths[i]);
    }
    return f;
  }();
  return file;
}

void BM_SGIReader(benchmark::State& state) { bench::RunReader<TSGIGraphic>(state, File().bytes); }
BENCHMARK(BM_SGIReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every channel row of the file decoded into `row`: row after row, its channels in turn, as
// the load reads them, or in the tables' order (all rows of a channel, channel after
// channel). This file keeps a row's channels together, so the tables' order jumps through
// it and runs far slower than the load's own decoding; the load's order is the fair pass.
void RunLengthPass(std::vector<uint8_t>& row, bool tableOrder) {
  const SgiFile& f = File();
  TSGIRLE decoder;
  decoder.SampleSize = 1;
  for (size_t i = 0; i < f.starts.size(); ++i) {
    const size_t entry = tableOrder ? i : i / kChannels + (i % kChannels) * kHeight;
    const uint8_t* source = f.bytes.data() + f.starts[entry];
    decoder.Decode(source, row.data(), int32_t(f.lengths[entry]), kWidth);
    benchmark::DoNotOptimize(row.data());
  }
}

void RunPass(benchmark::State& state, bool tableOrder) {
  std::vector<uint8_t> row(kWidth);
  for (auto _ : state) RunLengthPass(row, tableOrder);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(File().bytes.size()));
}
void BM_SGIRunLengthPass(benchmark::State& state) { RunPass(state, false); }
BENCHMARK(BM_SGIRunLengthPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_SGIRunLengthPassTableOrder(benchmark::State& state) { RunPass(state, true); }
BENCHMARK(BM_SGIRunLengthPassTableOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The load's own decoding alone: every channel row decoded at a stride into one reused
// pixel row, as the load decodes them into the bitmap's rows. Where it runs faster than
// the plain pass, the target's ratio flatters the load; this one does not.
void StridedPass(std::vector<uint8_t>& row) {
  const SgiFile& f = File();
  TSGIRLE decoder;
  for (size_t i = 0; i < f.starts.size(); ++i) {
    const int channel = int(i % kChannels);
    const size_t entry = i / kChannels + size_t(channel) * kHeight;
    decoder.DecodeStrided(f.bytes.data() + f.starts[entry], row.data() + (2 - channel), int32_t(f.lengths[entry]),
                          kWidth, kChannels);
    benchmark::DoNotOptimize(row.data());
  }
}

void BM_BitmapSizing(benchmark::State& state) { bench::RunBitmapSizing(state, kWidth, kHeight, pf24bit); }
BENCHMARK(BM_BitmapSizing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The target's measure: the load and the pass in alternation, so that the shared machine's
// load falls on both alike.
bench::PairedTimes pairedTimes;
void BM_SGIAgainstRunLengthPass(benchmark::State& state) {
  std::vector<uint8_t> row(kWidth);
  pairedTimes.Run(
      state, [] { bench::LoadOnce<TSGIGraphic>(File().bytes); }, [&row] { RunLengthPass(row, false); });
}
BENCHMARK(BM_SGIAgainstRunLengthPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

bench::PairedTimes stridedTimes;
void BM_SGIAgainstStridedPass(benchmark::State& state) {
  std::vector<uint8_t> row(size_t(kWidth) * kChannels);
  stridedTimes.Run(
      state, [] { bench::LoadOnce<TSGIGraphic>(File().bytes); }, [&row] { StridedPass(row); });
}
BENCHMARK(BM_SGIAgainstStridedPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("SGI file: %d x %d, RGB, run-length, %zu bytes\n", kWidth, kHeight, File().bytes.size());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_SGIReader", "BM_SGIRunLengthPass", "none: unpaired, see below");
  reporter.PrintRatio("BM_SGIReader", "BM_SGIRunLengthPassTableOrder", "none: the pass in the tables' order");
  reporter.PrintRatio("BM_BitmapSizing", "BM_SGIRunLengthPass", "none: the bitmap's share");
  pairedTimes.Print("SGI load", "run-length pass", "<= 1.5");
  stridedTimes.Print("SGI load", "strided run-length pass", "none: the load's own decoding");
  benchmark::Shutdown();
  return 0;
}
