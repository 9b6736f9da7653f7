// Run-length decoding of 4000 × 3000 24-bit pictures against a memcpy of the same number
// of bytes: TPackbitsRLE over PackBits rows as TIFF and Photoshop writers pack them,
// TPCXRLE over the picture as one PCX stream of planar rows. Two pictures: a drawn one
// (flat panels, edges, text, as PCX files mostly hold) and a photograph-like one, where
// PCX needs a packet for every byte or two. Target: 3 × the memcpy or less. Each
// decoder's output is first checked against the picture; each runs in alternation with
// the memcpy and the median of the paired ratios is printed.

#include "bench/BenchSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/raster/RasterCompression.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr size_t kRowBytes = size_t(kWidth) * 3;

using RowMaker = void (*)(int, int, std::vector<uint8_t>&);

// A picture as the readers see it once unpacked: interleaved RGB rows for PackBits, rows
// of red, green and blue planes for PCX; and both packed.
struct Picture {
  std::vector<uint8_t> interleaved, planar, packbits, pcx;
};

std::vector<uint8_t> PackBits(const std::vector<uint8_t>& pixels);
std::vector<uint8_t> PcxRle(const std::vector<uint8_t>& pixels);

Picture MakePicture(RowMaker makeRow) {
  Picture p;
  std::vector<uint8_t> row(kRowBytes);
  for (int y = 0; y < kHeight; ++y) {
    makeRow(y, 3, row);
    p.interleaved.insert(p.interleaved.end(), row.begin(), row.end());
  }
  p.planar.resize(p.interleaved.size());
  for (size_t y = 0; y < size_t(kHeight); ++y)
    for (size_t x = 0; x < size_t(kWidth); ++x)
      for (size_t c = 0; c < 3; ++c) p.planar[y * kRowBytes + c * kWidth + x] = p.interleaved[y * kRowBytes + 3 * x + c];
  p.packbits = PackBits(p.interleaved);
  p.pcx = PcxRle(p.planar);
  return p;
}

const Picture& Drawn() {
  static const Picture picture = MakePicture(bench::DrawnRow);
  return picture;
}
const Picture& Photo() {
  static const Picture picture = MakePicture(bench::PhotoRow);
  return picture;
}

// The equal bytes from p[i] on, up to `most`, within a row.
size_t RunAt(const uint8_t* p, size_t i, size_t most) {
  size_t run = 1;
  while (i + run < kRowBytes && run < most && p[i + run] == p[i]) ++run;
  return run;
}

// PackBits as the usual writers do it, row by row: runs of three or more equal bytes, the
// rest in literals of up to 128.
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  for (size_t row = 0; row < pixels.size(); row += kRowBytes) {
    const uint8_t* p = pixels.data() + row;
    size_t i = 0;
    while (i < kRowBytes) {
      const size_t run = RunAt(p, i, 128);
      if (run >= 3) {
        out.push_back(uint8_t(1 - int(run)));
        out.push_back(p[i]);
        i += run;
        continue;
      }
      size_t literal = 0;
      while (i + literal < kRowBytes && literal < 128) {
        const size_t j = i + literal;
        if (j + 2 < kRowBytes && p[j] == p[j + 1] && p[j] == p[j + 2]) break;
        ++literal;
      }
      out.push_back(uint8_t(literal - 1));
      out.insert(out.end(), p + i, p + i + literal);
      i += literal;
    }
  }
  return out;
}

// PCX run-length as ZSoft describes it: runs of up to 63 equal bytes within a scan line,
// a single byte below 0xC0 standing for itself.
std::vector<uint8_t> PcxRle(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  for (size_t row = 0; row < pixels.size(); row += kRowBytes) {
    const uint8_t* p = pixels.data() + row;
    size_t i = 0;
    while (i < kRowBytes) {
      const size_t run = RunAt(p, i, 63);
      if (run > 1 || p[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
      out.push_back(p[i]);
      i += run;
    }
  }
  return out;
}

void DecodeAll(TDecoder& decoder, const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
  const uint8_t* source = packed.data();
  decoder.Decode(source, out.data(), int32_t(packed.size()), int32_t(out.size()));
}

bench::PairedTimes packbitsDrawn, pcxDrawn, packbitsPhoto, pcxPhoto;

template <class Decoder>
void RunAgainstMemcpy(benchmark::State& state, bench::PairedTimes& times, const std::vector<uint8_t>& packed,
                      const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> ours(pixels.size()), copy(pixels.size());
  Decoder decoder;
  times.Run(
      state,
      [&] {
        DecodeAll(decoder, packed, ours);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        std::memcpy(copy.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(copy.data());
      });
}

void BM_PackBitsDrawn(benchmark::State& state) {
  RunAgainstMemcpy<TPackbitsRLE>(state, packbitsDrawn, Drawn().packbits, Drawn().interleaved);
}
void BM_PcxDrawn(benchmark::State& state) { RunAgainstMemcpy<TPCXRLE>(state, pcxDrawn, Drawn().pcx, Drawn().planar); }
void BM_PackBitsPhoto(benchmark::State& state) {
  RunAgainstMemcpy<TPackbitsRLE>(state, packbitsPhoto, Photo().packbits, Photo().interleaved);
}
void BM_PcxPhoto(benchmark::State& state) { RunAgainstMemcpy<TPCXRLE>(state, pcxPhoto, Photo().pcx, Photo().planar); }
BENCHMARK(BM_PackBitsDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_PcxDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_PackBitsPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_PcxPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

template <class Decoder>
bool Agrees(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out(pixels.size());
  Decoder decoder;
  DecodeAll(decoder, packed, out);
  return out == pixels;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto [name, picture] : {std::pair{"drawn", &Drawn()}, std::pair{"photograph-like", &Photo()}})
    std::printf("%s %d x %d, 24 bits (%zu bytes): PackBits %zu bytes, output %s; PCX %zu bytes, output %s\n", name,
                kWidth, kHeight, picture->interleaved.size(), picture->packbits.size(),
                Agrees<TPackbitsRLE>(picture->packbits, picture->interleaved) ? "agrees" : "DIFFERS",
                picture->pcx.size(), Agrees<TPCXRLE>(picture->pcx, picture->planar) ? "agrees" : "DIFFERS");
  benchmark::RunSpecifiedBenchmarks();
  packbitsDrawn.Print("TPackbitsRLE (drawn)", "memcpy", "<= 3");
  pcxDrawn.Print("TPCXRLE (drawn)", "memcpy", "<= 3");
  packbitsPhoto.Print("TPackbitsRLE (photograph-like)", "memcpy", "<= 3");
  pcxPhoto.Print("TPCXRLE (photograph-like)", "memcpy", "<= 3");
  benchmark::Shutdown();
  return 0;
}
