// LZW decoding against the reference libraries on the same files:
// - the strips of a 4000 × 3000 RGB photograph-like TIFF written by libtiff: TTIFFLZW
//   against libtiff's TIFFReadEncodedStrip (target: ratio 0.9 or less);
// - a 4000 × 3000 8-bit GIF frame written by giflib: TGIFLZW (with the joining of the
//   sub-blocks the GIF reader does) against giflib's DGifGetLine loop (target 0.9 or less).
// Each decoder's output is first checked against its reference's; the two run in
// alternation and the median of the paired ratios is printed.

#include "bench/BenchSupport.h"
#include "bench/LibTiffSupport.h"

#include <gif_lib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/raster/RasterCompression.h"

namespace {

// At this size the TIFF decodes to 36,000,000 bytes and the GIF to 12,000,000, both well inside
// the int32_t lengths the decoders are called with.
constexpr int kWidth = 4000, kHeight = 3000;

// --- TIFF ----------------------------------------------------------------------------------

struct TiffFile {
  bench::TempTiff file;
  TIFF* tif = nullptr;
  std::vector<std::vector<uint8_t>> raw;  // the packed strips, for our decoder
  tmsize_t stripSize = 0;
  // The destructor body runs before the members are destroyed, so libtiff closes its handle while
  // `file` still exists.
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
};

// Built on the first call and kept for the whole run; an open `tif` marks it as done, so later
// calls cost no file work.
TiffFile& Tiff() {
  static TiffFile f;
  if (f.tif) return f;
  f.file = bench::WriteLibTiffRgb("corvatel-bench-lzw", kWidth, kHeight, 0, false);
  f.tif = TIFFOpen(f.file.path.c_str(), "r");
  f.stripSize = TIFFStripSize(f.tif);
  for (uint32_t s = 0; s < TIFFNumberOfStrips(f.tif); ++s) {
    std::vector<uint8_t> strip(size_t(TIFFRawStripSize(f.tif, s)));
    // Reads the strip as stored, without decompressing it, so our decoder gets the same packed
    // bytes libtiff decodes.
    TIFFReadRawStrip(f.tif, s, strip.data(), tmsize_t(strip.size()));
    f.raw.push_back(std::move(strip));
  }
  return f;
}

// Our decoding of strip s, cut to that strip's rows as libtiff's is.
tmsize_t StripBytes(TiffFile& f, uint32_t s) {
  uint32_t rowsPerStrip = 0;
  TIFFGetField(f.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // The last strip may be short. With 64 rows a strip, strip 46 starts at row 2944 and holds
  // min(64, 56) = 56 rows, or 672,000 bytes. A rows-per-strip value above the height gives one
  // strip of 3000 rows.
  const uint32_t rows = std::min<uint32_t>(rowsPerStrip, uint32_t(kHeight) - s * rowsPerStrip);
  return tmsize_t(rows) * kWidth * 3;
}

// At namespace scope because the benchmark functions fill them and main prints them after the run.
bench::PairedTimes tiffTimes, gifTimes;

void BM_TiffLzw(benchmark::State& state) {
  TiffFile& f = Tiff();
  std::vector<uint8_t> ours(size_t(f.stripSize)), theirs(size_t(f.stripSize));
  std::vector<tmsize_t> sizes;
  // Worked out ahead so that the tag lookups stay outside the timed decoding.
  for (uint32_t s = 0; s < f.raw.size(); ++s) sizes.push_back(StripBytes(f, s));
  TTIFFLZW decoder;
  tiffTimes.Run(
      state,
      [&] {
        for (size_t s = 0; s < f.raw.size(); ++s) {
          const uint8_t* source = f.raw[s].data();
          decoder.Decode(source, ours.data(), int32_t(f.raw[s].size()), int32_t(sizes[s]));
          benchmark::DoNotOptimize(ours.data());
        }
      },
      [&] {
        for (uint32_t s = 0; s < f.raw.size(); ++s) {
          // libtiff fetches the packed strip through its own handle as part of this call, while
          // our side starts from bytes already in memory.
          TIFFReadEncodedStrip(f.tif, s, theirs.data(), f.stripSize);
          benchmark::DoNotOptimize(theirs.data());
        }
      });
}
BENCHMARK(BM_TiffLzw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

bool TiffOutputsAgree() {
  TiffFile& f = Tiff();
  std::vector<uint8_t> ours(size_t(f.stripSize)), theirs(size_t(f.stripSize));
  TTIFFLZW decoder;
  for (uint32_t s = 0; s < f.raw.size(); ++s) {
    const tmsize_t n = StripBytes(f, s);
    const uint8_t* source = f.raw[s].data();
    decoder.Decode(source, ours.data(), int32_t(f.raw[s].size()), int32_t(n));
    // The returned count also checks StripBytes, and a libtiff error (-1) counts as a
    // disagreement.
    if (TIFFReadEncodedStrip(f.tif, s, theirs.data(), f.stripSize) != n) return false;
    if (std::memcmp(ours.data(), theirs.data(), size_t(n)) != 0) return false;
  }
  return true;
}

// --- GIF -----------------------------------------------------------------------------------

struct MemoryFile {
  std::vector<uint8_t> bytes;
  // Read position, moved only by ReadFromMemory and never past the end, so the subtraction there
  // cannot wrap.
  size_t at = 0;
};

int WriteToMemory(GifFileType* gif, const GifByteType* data, int length) {
  auto* file = static_cast<MemoryFile*>(gif->UserData);
  file->bytes.insert(file->bytes.end(), data, data + length);
  // giflib takes any count other than the one asked for as a failed write.
  return length;
}

int ReadFromMemory(GifFileType* gif, GifByteType* data, int length) {
  auto* file = static_cast<MemoryFile*>(gif->UserData);
  const size_t n = std::min(size_t(length), file->bytes.size() - file->at);
  std::memcpy(data, file->bytes.data() + file->at, n);
  file->at += n;
  return int(n);
}

const std::vector<uint8_t>& GifFile() {
  static const std::vector<uint8_t> bytes = [] {
    MemoryFile file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, WriteToMemory, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    // The colours only fill the table: both decoders are compared on palette indices, not on
    // colours.
    for (int i = 0; i < 256; ++i) map->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i / 2)};
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<uint8_t> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
      bench::PhotoRow(y, 1, row);
      EGifPutLine(gif, row.data(), kWidth);
    }
    // Closing writes the GIF trailer, so it must come before the bytes are returned. giflib copied
    // the colour map, so ours is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return file.bytes;
  }();
  return bytes;
}

// What the GIF reader does before decoding: find the image, join its sub-blocks.
void DecodeGifOurs(const std::vector<uint8_t>& file, std::vector<uint8_t>& joined, std::vector<uint8_t>& pixels) {
  size_t at = 13;
  // The signature and screen descriptor take 13 bytes. Low flag bits of 7 mean 2 << 7 = 256
  // colours, 768 bytes, so `at` becomes 781.
  if (file[10] & 0x80) at += 3 * size_t(2 << (file[10] & 7));
  while (file[at] == 0x21) {
    // Skips the introducer and label, then the sub-blocks by their length bytes up to the zero
    // terminator.
    at += 2;
    while (file[at] != 0) at += file[at] + 1u;
    ++at;
  }
  at += 10;  // image descriptor, no local table
  const uint8_t minCodeSize = file[at++];
  // clear() keeps the capacity, so repeated runs reuse the buffer instead of growing it again.
  joined.clear();
  while (at < file.size() && file[at] != 0) {
    // Copies the data without its length byte, as LZW codes may straddle two sub-blocks.
    joined.insert(joined.end(), file.begin() + at + 1, file.begin() + at + 1 + file[at]);
    at += file[at] + 1u;
  }
  TGIFLZW decoder;
  decoder.InitialCodeSize = minCodeSize;
  const uint8_t* source = joined.data();
  decoder.Decode(source, pixels.data(), int32_t(joined.size()), int32_t(pixels.size()));
}

void DecodeGifLib(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels) {
  // MemoryFile owns its bytes, so each call copies the packed file before decoding.
  MemoryFile file{bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&file, ReadFromMemory, &error);
  GifRecordType type;
  do {
    DGifGetRecordType(gif, &type);
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      DGifGetExtension(gif, &code, &ext);
      while (ext) DGifGetExtensionNext(gif, &ext);
    }
  } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
  // Must precede the first DGifGetLine, since it reads the descriptor and sets up the
  // decompressor.
  DGifGetImageDesc(gif);
  for (int y = 0; y < kHeight; ++y) DGifGetLine(gif, pixels.data() + size_t(y) * kWidth, kWidth);
  DGifCloseFile(gif, &error);
}

void BM_GifLzw(benchmark::State& state) {
  const std::vector<uint8_t>& file = GifFile();
  // `theirs` takes its size from `ours`, which is declared before it and so already constructed.
  std::vector<uint8_t> joined, ours(size_t(kWidth) * kHeight), theirs(ours.size());
  gifTimes.Run(
      state,
      [&] {
        DecodeGifOurs(file, joined, ours);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        DecodeGifLib(file, theirs);
        benchmark::DoNotOptimize(theirs.data());
      });
}
BENCHMARK(BM_GifLzw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

bool GifOutputsAgree() {
  std::vector<uint8_t> joined, ours(size_t(kWidth) * kHeight), theirs(ours.size());
  DecodeGifOurs(GifFile(), joined, ours);
  DecodeGifLib(GifFile(), theirs);
  return ours == theirs;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both pictures are made here, before any benchmark runs. A mismatch is only printed: the
  // timings still follow and the exit code stays 0.
  TiffFile& tiff = Tiff();
  size_t packed = 0;
  for (const auto& s : tiff.raw) packed += s.size();
  std::printf("TIFF: %d x %d RGB, %zu LZW strips, %zu bytes packed; outputs %s\n", kWidth, kHeight, tiff.raw.size(),
              packed, TiffOutputsAgree() ? "agree" : "DIFFER");
  std::printf("GIF: %d x %d 8-bit, %zu bytes; outputs %s\n", kWidth, kHeight, GifFile().size(),
              GifOutputsAgree() ? "agree" : "DIFFER");
  benchmark::RunSpecifiedBenchmarks();
  tiffTimes.Print("TTIFFLZW", "libtiff TIFFReadEncodedStrip", "<= 0.9");
  gifTimes.Print("TGIFLZW", "giflib DGifGetLine", "<= 0.9");
  benchmark::Shutdown();
  return 0;
}
