// Loading a 4000 × 3000 single-image GIF: the GIF reader against giflib's DGifSlurp on the
// same bytes. Prints the ratio (ours / giflib); the target is 0.9 or less.

#include "bench/BenchSupport.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A read cursor over bytes it does not own; `at` starts at 0 and never passes the file's size.
struct TMemoryReader {
  const std::vector<uint8_t>* file;
  size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<TMemoryReader*>(gif->UserData);
  // Clamping to what is left keeps the copy inside the file: with 10 bytes, `at` 8 and a request
  // for 4, n is 2. At the end it is 0, which giflib sees as a short read.
  const size_t n = std::min(size_t(count), reader->file->size() - reader->at);
  std::memcpy(out, reader->file->data() + reader->at, n);
  reader->at += n;
  return int(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// A 256-colour picture like a quantised photograph: smooth areas with noise on them, so
// that the table fills and clears many times, written by giflib itself.
const std::vector<uint8_t>& GifFile() {
  // Built once, on the first call, and shared by both benchmarks so that they decode identical
  // bytes.
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> out;
    int error = 0;
    // giflib keeps the address of `out` and appends through it until the close, so `out` must stay
    // in place until then.
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
    GifColorType colours[256];
    // Entry 100 becomes (100, 188, 155), since 700 & 0xFF is 188.
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t((i * 7) & 0xFF), uint8_t(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> row(kWidth);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Unsigned overflow wraps, and the fixed seed makes the noise, and so the file, the same
        // on every run. The top two bits are used because the low bits of such a generator repeat
        // quickly.
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 30);  // 0 to 3
        // The index wraps rather than saturates: a sample of 255 with noise 3 gives 2.
        row[x] = GifPixelType((bench::Sample(x, y, 0) + noise) & 0xFF);
      }
      EGifPutLine(gif, row.data(), kWidth);
    }
    // Closing writes the GIF trailer, so `out` is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
  }();
  return file;
}

void BM_GIFReader(benchmark::State& state) {
  const std::vector<uint8_t>& file = GifFile();
  for (auto _ : state) {
    // A new stream and picture each time start from the first byte and put construction and
    // destruction inside the measured time.
    TBytesStream stream(file.data(), int64_t(file.size()));
    TGIFGraphic picture;
    picture.LoadFromStream(stream);
    if (picture.Width() != kWidth || picture.Height() != kHeight) state.SkipWithError("the reader could not read the file");
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_GIFReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DGifSlurp(benchmark::State& state) {
  const std::vector<uint8_t>& file = GifFile();
  for (auto _ : state) {
    TMemoryReader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    // The order matters: a null handle never reaches DGifSlurp, and ImageCount is read only once
    // the whole file is decoded.
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) {
      state.SkipWithError("giflib could not read the file");
      break;
    }
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    // Frees the decoded raster too, matching the picture's destruction in the other loop.
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_DGifSlurp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Asking for the size here encodes the file before any timing begins.
  std::printf("GIF file: %d x %d, 256 colours, one image, %zu bytes\n", kWidth, kHeight, GifFile().size());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names must equal the registered functions, as they are the keys of the stored times; if a
  // filter leaves one out, nothing is printed. Times of 45 and 50 ms would give 0.900.
  reporter.PrintRatio("BM_GIFReader", "BM_DGifSlurp", "<= 0.9");
  benchmark::Shutdown();
  return 0;
}
