// Loading a 4000 × 3000 RGB TIFF written by libtiff (LZW with horizontal differencing, 8
// rows a strip) into its bitmap:
// - the TIFF reader from the file's bytes against libtiff decoding every strip of the same
//   bytes with TIFFReadEncodedStrip into one buffer (target: ratio 0.9 or less); both write
//   into fresh memory each time, the two run in alternation and the median of the paired
//   ratios is printed;
// - the peak resident memory of one load from the file in a fresh process, against the
//   bitmap plus one strip (target: at most 1.5 × the bitmap plus one strip).

#include "bench/BenchSupport.h"
#include "bench/FreshProcess.h"
#include "bench/LibTiffSupport.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kRowsPerStrip = 8;
constexpr const char* kMemoryProbe = "--tiff-memory-probe";

struct TiffFile {
  bench::TempTiff file;
  std::vector<uint8_t> bytes;
};

const TiffFile& File() {
  static TiffFile file = [] {
    TiffFile f;
    f.file = bench::WriteLibTiffRgb("corvatel-bench-tiff", kWidth, kHeight, kRowsPerStrip, true);
    std::ifstream in(f.file.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return f;
  }();
  return file;
}

// libtiff over bytes in memory, mapped as it maps a file it reads.
struct MemoryTiff {
  const std::vector<uint8_t>* bytes;
  toff_t at = 0;
};
tmsize_t ReadMemory(thandle_t h, void* buffer, tmsize_t size) {
  auto* m = static_cast<MemoryTiff*>(h);
  const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(m->bytes->size()) - tmsize_t(std::min<toff_t>(m->at, m->bytes->size())));
  if (n <= 0) return 0;
  std::memcpy(buffer, m->bytes->data() + m->at, size_t(n));
  m->at += toff_t(n);
  return n;
}
tmsize_t WriteMemory(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekMemory(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<MemoryTiff*>(h);
  m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : m->bytes->size() + offset;
  return m->at;
}
int CloseMemory(thandle_t) { return 0; }
toff_t SizeMemory(thandle_t h) { return static_cast<MemoryTiff*>(h)->bytes->size(); }
int MapMemory(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<MemoryTiff*>(h);
  *base = const_cast<uint8_t*>(m->bytes->data());
  *size = m->bytes->size();
  return 1;
}
void UnmapMemory(thandle_t, void*, toff_t) {}

// libtiff's decode of every strip into one buffer of the whole picture.
std::unique_ptr<uint8_t[]> LibTiffDecode(const std::vector<uint8_t>& bytes) {
  MemoryTiff m{&bytes};
  TIFF* tif = TIFFClientOpen("memory", "r", &m, ReadMemory, WriteMemory, SeekMemory, CloseMemory, SizeMemory,
                             MapMemory, UnmapMemory);
  const tmsize_t stripSize = TIFFStripSize(tif);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(kWidth) * 3 * kHeight]);
  const uint32_t strips = TIFFNumberOfStrips(tif);
  for (uint32_t s = 0; s < strips; ++s) {
    const tmsize_t offset = tmsize_t(s) * stripSize;
    TIFFReadEncodedStrip(tif, s, pixels.get() + offset, -1);
  }
  TIFFClose(tif);
  return pixels;
}

std::unique_ptr<TTIFFGraphic> Load(const std::vector<uint8_t>& bytes) {
  TBytesStream stream(bytes.data(), int64_t(bytes.size()));
  auto picture = std::make_unique<TTIFFGraphic>();
  picture->LoadFromStream(stream);
  return picture;
}

bool OutputsAgree() {
  const auto ours = Load(File().bytes);
  const auto theirs = LibTiffDecode(File().bytes);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* bgr = static_cast<const uint8_t*>(ours->ScanLine(y));
    const uint8_t* rgb = theirs.get() + size_t(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x)
      if (bgr[3 * x] != rgb[3 * x + 2] || bgr[3 * x + 1] != rgb[3 * x + 1] || bgr[3 * x + 2] != rgb[3 * x]) return false;
  }
  return true;
}

bench::PairedTimes times;

void BM_TiffLoad(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = File().bytes;
  times.Run(
      state,
      [&] {
        auto picture = Load(bytes);
        benchmark::DoNotOptimize(picture->ScanLine(0));
      },
      [&] {
        auto pixels = LibTiffDecode(bytes);
        benchmark::DoNotOptimize(pixels.get());
      });
}
BENCHMARK(BM_TiffLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The child's side: one load from the file, the peak of its resident set measured from
// just before it.
int MemoryProbe(const char* path) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the high-water mark starts again here
  const long before = bench::StatusKiB("VmRSS");
  long peak = 0;
  {
    TFileStream stream(path, fmOpenRead);
    TTIFFGraphic picture;
    picture.LoadFromStream(stream);
    peak = bench::StatusKiB("VmHWM");
  }
  const double bitmap = double(kWidth) * 3 * kHeight, strip = double(kWidth) * 3 * kRowsPerStrip;
  const double load = double(peak - before) * 1024;
  std::printf("peak memory of one load in a fresh process: %.1f MB; bitmap %.1f MB, one strip %.3f MB\n", load / 1e6,
              bitmap / 1e6, strip / 1e6);
  std::printf("ratio load / (1.5 x bitmap + one strip): %.3f (target <= 1.0)\n", load / (1.5 * bitmap + strip));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kMemoryProbe) == 0) return MemoryProbe(argv[2]);
  benchmark::Initialize(&argc, argv);
  std::printf("TIFF file: %d x %d RGB, LZW with predictor 2, %d rows a strip, %zu bytes\n", kWidth, kHeight,
              kRowsPerStrip, File().bytes.size());
  if (!OutputsAgree()) {
    std::printf("the TIFF reader's pixels differ from libtiff's\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  times.Print("TIFF reader", "libtiff TIFFReadEncodedStrip", "<= 0.9");
  bench::RunThisProgram({kMemoryProbe, File().file.path});
  benchmark::Shutdown();
  return 0;
}
