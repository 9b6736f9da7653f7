// Loading a 4000 × 3000 RGB PackBits Photoshop file: the Photoshop reader against
// stb_image on the same bytes, in alternation, for a photograph-like picture (which
// PackBits hardly shrinks) and a drawn one. Prints the ratios (ours / stb_image); the
// target is 0.9 or less.

#include "bench/BenchSupport.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/Classes.h"

namespace {

// Draws each test picture, splits it into colour planes, packs it into a complete file in memory,
// and gives those same bytes to both decoders. The files are built once, on first use; main asks
// for them while comparing the decoded pixels, before the benchmarks start, so building them stays
// out of the timings. Each benchmark fills its own namespace-level record of times, which main
// prints once the run is over.
constexpr int kWidth = 4000, kHeight = 3000, kChannels = 3;

// High byte first, as the format stores numbers: 4000 (0x0FA0) becomes 0F A0. Bits above the low
// 16 are dropped, which PutU32 relies on for its second half.
void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  PutU16(b, v >> 16);
  PutU16(b, v);
}

// PackBits as Photoshop writes it: runs of 3 to 128 equal bytes, literals of up to 128.
void PackRow(const uint8_t* row, int n, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < n) {
    int run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    // A pair costs two bytes as a run and would split the literal around it, so it stays in the
    // literal.
    if (run >= 3) {
      // The header is 1 - run as a signed byte: 3 gives 0xFE and 128 gives 0x81. The value 0x80,
      // which PackBits readers skip as a no-op, cannot arise.
      out.push_back(uint8_t(1 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    int literal = 0;
    // A literal stops where three equal bytes begin: 5 6 7 7 7 packs to 01 05 06, then FE 07. The
    // run test above has ruled out such a triple at i itself, so at least one byte is taken and
    // the loop moves on.
    while (i + literal < n && literal < 128 &&
           !(i + literal + 2 < n && row[i + literal] == row[i + literal + 1] && row[i + literal] == row[i + literal + 2]))
      ++literal;
    out.push_back(uint8_t(literal - 1));
    out.insert(out.end(), row + i, row + i + literal);
    i += literal;
  }
}

// A Photoshop file of one of the benchmarks' pictures (bench::PhotoRow or DrawnRow).
std::vector<uint8_t> PsdFile(void (*drawRow)(int, int, std::vector<uint8_t>&)) {
  // The file holds a whole plane per channel, while drawRow gives interleaved pixels.
  std::vector<std::vector<uint8_t>> planes(kChannels, std::vector<uint8_t>(size_t(kWidth) * kHeight));
  std::vector<uint8_t> row(size_t(kWidth) * kChannels);
  for (int y = 0; y < kHeight; ++y) {
    drawRow(y, kChannels, row);
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < kChannels; ++ch) planes[ch][size_t(y) * kWidth + x] = row[size_t(x) * kChannels + ch];
  }
  std::vector<uint8_t> packed;
  std::vector<uint16_t> counts;
  for (int ch = 0; ch < kChannels; ++ch)
    for (int y = 0; y < kHeight; ++y) {
      const size_t before = packed.size();
      PackRow(planes[ch].data() + size_t(y) * kWidth, kWidth, packed);
      // Packing restarts at each row, so each has its own count. The worst case, all literals, is
      // 4000 + 32 header bytes = 4032, well within 16 bits.
      counts.push_back(uint16_t(packed.size() - before));
    }
  std::vector<uint8_t> b;
  for (char c : {'8', 'B', 'P', 'S'}) b.push_back(uint8_t(c));
  PutU16(b, 1);
  b.resize(b.size() + 6, 0);
  PutU16(b, kChannels);
  // Height comes before width in this header.
  PutU32(b, kHeight);
  PutU32(b, kWidth);
  PutU16(b, 8);
  PutU16(b, 3);  // RGB
  PutU32(b, 0);  // colour-mode data
  PutU32(b, 0);  // image resources
  PutU32(b, 0);  // layer and mask information
  PutU16(b, 1);  // PackBits
  // The counts of all 3 × 3000 rows, 18000 bytes, precede the packed data, in the same
  // channel-by-channel order.
  for (uint16_t c : counts) PutU16(b, c);
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> file = PsdFile(bench::PhotoRow);
  return file;
}
const std::vector<uint8_t>& Drawn() {
  static const std::vector<uint8_t> file = PsdFile(bench::DrawnRow);
  return file;
}

bench::PairedTimes photoTimes, drawnTimes;

void RunAgainstStbImage(benchmark::State& state, bench::PairedTimes& times, const std::vector<uint8_t>& file) {
  times.Run(
      state,
      [&] {
        // Stream and picture live inside the timed body, so their setup and release count, as
        // stb_image's allocation and free do below.
        TBytesStream stream(file.data(), int64_t(file.size()));
        TPSDGraphic picture;
        picture.LoadFromStream(stream);
        benchmark::DoNotOptimize(picture.ScanLine(0));
      },
      [&] {
        int w = 0, h = 0, channels = 0;
        // The final 0 asks for the file's own channel count, so no conversion is timed.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
        if (!pixels || w != kWidth || h != kHeight) state.SkipWithError("stb_image could not read the file");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
      });
}

void BM_PhotoAgainstStbImage(benchmark::State& state) { RunAgainstStbImage(state, photoTimes, Photo()); }
void BM_DrawnAgainstStbImage(benchmark::State& state) { RunAgainstStbImage(state, drawnTimes, Drawn()); }
BENCHMARK(BM_PhotoAgainstStbImage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_DrawnAgainstStbImage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// Both decoders must give the same picture for the times to compare.
bool PicturesAgree(const std::vector<uint8_t>& file) {
  TBytesStream stream(file.data(), int64_t(file.size()));
  TPSDGraphic picture;
  picture.LoadFromStream(stream);
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
  // A failed decode or wrong size makes this false, and the loops then never touch pixels.
  bool same = pixels && w == kWidth && h == kHeight;
  for (int y = 0; same && y < kHeight; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(picture.ScanLine(y));
    for (int x = 0; same && x < kWidth; ++x) {
      const stbi_uc* p = pixels + (size_t(y) * kWidth + x) * channels;
      // The bitmap's rows hold blue, green, red; stb_image gives red, green, blue, so the outer
      // two are compared crosswise.
      same = row[3 * x] == p[2] && row[3 * x + 1] == p[1] && row[3 * x + 2] == p[0];
    }
  }
  stbi_image_free(pixels);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto [name, file] : {std::pair{"photograph-like", &Photo()}, std::pair{"drawn", &Drawn()}})
    std::printf("%s Photoshop file: %d x %d, RGB, 8 bits, PackBits, %zu bytes; the decoders %s\n", name, kWidth,
                kHeight, file->size(), PicturesAgree(*file) ? "agree" : "DIFFER");
  benchmark::RunSpecifiedBenchmarks();
  photoTimes.Print("Photoshop reader (photograph-like)", "stb_image", "<= 0.9");
  drawnTimes.Print("Photoshop reader (drawn)", "stb_image", "<= 0.9");
  benchmark::Shutdown();
  return 0;
}
