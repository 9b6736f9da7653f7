// Decoding a 4000 × 3000 photograph-like PNG (rows in all five filters, zlib level 6) into the pixel
// store, against libpng's png_read_image and libspng's spng_decode_image of the same bytes;
// the share of the time spent in zlib's inflate; the same for an RGBA file; blended drawing
// of the RGBA picture into the 349 × 261 preview; encoding the RGB picture at level 6 with
// the filters Sub, Up, Average and Paeth against libpng's write of the same rows with the
// same level and filters; and the peak memory of a load.
// Targets: ours / libpng <= 0.9, ours / libspng <= 1.1, drawing <= 0.1 of a decode, encoding
// <= 1.0 × libpng's, peak memory <= 1.5 × the pixel store.

#include "bench/BenchSupport.h"

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/png/PngCodec.h"
#include "platform/rtl/Classes.h"

// --- Allocation counting, for the peak memory of a load ---------------------------------------

namespace {
size_t gLive = 0, gPeak = 0;
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  gLive += malloc_usable_size(p);
  if (gLive > gPeak) gPeak = gLive;
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

// Bitmap pixel stores come from calloc, outside operator new: large blocks of it are
// counted too, each kept in a slot until it is freed.
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void __libc_free(void* p);

namespace {
struct TCallocBlock {
  void* p = nullptr;
  size_t bytes = 0;
};
constexpr size_t kCountedCallocBytes = size_t(1) << 20;
TCallocBlock gCallocBlocks[64];
size_t gCallocLive = 0;
}  // namespace

extern "C" void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  if (!p || count * size < kCountedCallocBytes) return p;
  for (TCallocBlock& block : gCallocBlocks)
    if (!block.p) {
      block = {p, malloc_usable_size(p)};
      ++gCallocLive;
      gLive += block.bytes;
      if (gLive > gPeak) gPeak = gLive;
      break;
    }
  return p;
}

extern "C" void free(void* p) {
  if (p && gCallocLive)
    for (TCallocBlock& block : gCallocBlocks)
      if (block.p == p) {
        gLive -= block.bytes;
        --gCallocLive;
        block = {};
        break;
      }
  __libc_free(p);
}

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// The shared photograph-like picture, `channels` samples a pixel.
std::vector<uint8_t> Pixels(int channels) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * channels), row(size_t(kWidth) * channels);
  for (int y = 0; y < kHeight; ++y) {
    bench::PhotoRow(y, channels, row);
    std::copy(row.begin(), row.end(), pixels.begin() + std::ptrdiff_t(y * row.size()));
  }
  return pixels;
}

void AppendChunk(std::vector<uint8_t>& file, const char* name, const std::vector<uint8_t>& data) {
  uint8_t head[8];
  WriteU32BE(head, uint32_t(data.size()));
  std::memcpy(head + 4, name, 4);
  file.insert(file.end(), head, head + 8);
  file.insert(file.end(), data.begin(), data.end());
  uLong crc = crc32(0, head + 4, 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));  // a null buffer restarts the CRC
  WriteU32BE(head, uint32_t(crc));
  file.insert(file.end(), head, head + 4);
}

// The file as a writer would make it at zlib level 6, its rows cycling through the five
// filters, the image data in chunks of 64 KiB.
std::vector<uint8_t> MakePng(int channels) {
  const std::vector<uint8_t> pixels = Pixels(channels);
  const size_t stride = size_t(kWidth) * channels;
  std::vector<uint8_t> raw((stride + 1) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = pixels.data() + y * stride;
    const uint8_t* above = y > 0 ? row - stride : nullptr;
    uint8_t* out = raw.data() + y * (stride + 1);
    const int type = y % 5;
    out[0] = uint8_t(type);
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= size_t(channels) ? row[i - channels] : 0, b = above ? above[i] : 0;
      const int c = above && i >= size_t(channels) ? above[i - channels] : 0;
      const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? PaethPredict(uint8_t(a), uint8_t(b), uint8_t(c)) : 0;
      out[1 + i] = uint8_t(row[i] - predicted);
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> data(size);
  compress2(data.data(), &size, raw.data(), uLong(raw.size()), 6);
  data.resize(size);

  std::vector<uint8_t> file(PngSignature, PngSignature + 8);
  std::vector<uint8_t> header(13);
  WriteU32BE(header.data(), kWidth);
  WriteU32BE(header.data() + 4, kHeight);
  header[8] = 8;
  header[9] = channels == 4 ? 6 : 2;
  AppendChunk(file, "IHDR", header);
  for (size_t at = 0; at < data.size(); at += 65536)
    AppendChunk(file, "IDAT", std::vector<uint8_t>(data.begin() + std::ptrdiff_t(at),
                                                   data.begin() + std::ptrdiff_t(std::min(data.size(), at + 65536))));
  AppendChunk(file, "IEND", {});
  return file;
}

const std::vector<uint8_t>& RgbFile() {
  static const std::vector<uint8_t> file = MakePng(3);
  return file;
}
const std::vector<uint8_t>& RgbaFile() {
  static const std::vector<uint8_t> file = MakePng(4);
  return file;
}

// The zlib stream of the file's IDAT chunks, joined.
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> data;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = ReadU32BE(file.data() + at);
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
      data.insert(data.end(), file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + 8 + length));
    at += 12 + length;
  }
  return data;
}

// The filter types of the rows, to show that the file mixes them.
std::string FilterCounts(const std::vector<uint8_t>& file, int channels) {
  const std::vector<uint8_t> data = ImageData(file);
  std::vector<uint8_t> raw((size_t(kWidth) * channels + 1) * kHeight);
  uLongf size = uLongf(raw.size());
  uncompress(raw.data(), &size, data.data(), uLong(data.size()));
  int counts[5] = {};
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t type = raw[size_t(y) * (size_t(kWidth) * channels + 1)];
    if (type < 5) ++counts[type];
  }
  char text[128];
  std::snprintf(text, sizeof text, "none %d, sub %d, up %d, average %d, paeth %d", counts[0], counts[1], counts[2],
                counts[3], counts[4]);
  return text;
}

// --- The contenders, one decode each ----------------------------------------------------------------

void DecodeOurs(const std::vector<uint8_t>& file) {
  TBytesStream stream(file.data(), int64_t(file.size()));
  TPngPicture picture;
  picture.LoadFromStream(stream);
  benchmark::DoNotOptimize(picture.PixelRow(0));
}

struct MemoryReader {
  const uint8_t* data;
  size_t size, at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > r->size - r->at) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
}

// Each decode makes a new picture, as ours does: the peers' rows are allocated for each one
// too (uninitialised, so they pay only for the pages they touch).
void DecodeLibpng(const std::vector<uint8_t>& file, int channels) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(kWidth) * kHeight * channels]);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[size_t(y)] = pixels.get() + size_t(y) * kWidth * channels;
  MemoryReader reader{file.data(), file.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "libpng could not read the file\n");
    std::exit(1);
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  benchmark::DoNotOptimize(pixels.get());
}

void DecodeSpng(const std::vector<uint8_t>& file, int format) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  size_t size = 0;
  spng_decoded_image_size(ctx, format, &size);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
  if (spng_decode_image(ctx, pixels.get(), size, format, 0) != 0) {
    std::fprintf(stderr, "libspng could not read the file\n");
    std::exit(1);
  }
  spng_ctx_free(ctx);
  benchmark::DoNotOptimize(pixels.get());
}

// zlib alone, the floor: the image data inflated in batches of whole rows of about 256 KiB,
// as the decoder asks for it, and nothing else.
void Inflate(const std::vector<uint8_t>& data, int channels) {
  const size_t rowBytes = size_t(kWidth) * channels + 1, batch = (256 * 1024 / rowBytes) * rowBytes;
  std::vector<uint8_t> rows(batch);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  for (size_t left = rowBytes * kHeight; left > 0;) {
    const size_t n = std::min(left, batch);
    z.next_out = rows.data();
    z.avail_out = uInt(n);
    while (z.avail_out > 0)
      if (inflate(&z, Z_NO_FLUSH) != Z_OK) break;
    left -= n;
  }
  inflateEnd(&z);
  benchmark::DoNotOptimize(rows[0]);
}

// Blended drawing of the RGBA picture into the preview: 4000 × 3000 fitted into 349 × 261
// keeps its shape as 348 × 261.
void DrawIntoPreview() {
  static TPngPicture picture;
  static TBitmap preview;
  if (picture.Empty()) {
    TBytesStream stream(RgbaFile().data(), int64_t(RgbaFile().size()));
    picture.LoadFromStream(stream);
    preview.SetPixelFormat(pf32bit);
    preview.SetSize(349, 261);
  }
  picture.Draw(preview.Canvas(), RECT{0, 0, 348, 261});
  benchmark::DoNotOptimize(preview.ScanLine(0));
}

// --- Encoding ----------------------------------------------------------------------------------------

constexpr TRowFilters kFourFilters = RowFilterBit(TRowFilter::Sub) | RowFilterBit(TRowFilter::Up) |
                                     RowFilterBit(TRowFilter::Average) | RowFilterBit(TRowFilter::Paeth);
size_t gOursSize = 0, gLibpngSize = 0;

// The RGB picture as decoded, written at level 6 with the four filters into memory.
void EncodeOurs() {
  static TPngPicture picture;
  if (picture.Empty()) {
    TBytesStream stream(RgbFile().data(), int64_t(RgbFile().size()));
    picture.LoadFromStream(stream);
    picture.RowFilters = kFourFilters;
    picture.DeflateLevel = 6;
  }
  TMemoryStream out;
  picture.SaveToStream(out);
  gOursSize = size_t(out.Size());
  benchmark::DoNotOptimize(out.Memory());
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng from the same rows, with the same level and filters and its own heuristics.
void EncodeLibpng() {
  static const std::vector<uint8_t> pixels = Pixels(3);
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "libpng could not write the file\n");
    std::exit(1);
  }
  png_set_write_fn(png, &out, WriteToMemory, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(y) * kWidth * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  gLibpngSize = out.size();
  benchmark::DoNotOptimize(out.data());
}

// --- Paired runs: each iteration times ours and its reference one after the other -------------

bench::PairedTimes rgbLibpng, rgbSpng, rgbInflate, rgbaLibpng, rgbaSpng, rgbaInflate, drawDecode, encodeLibpng;

void BM_RgbAgainstLibpng(benchmark::State& state) {
  rgbLibpng.Run(state, [] { DecodeOurs(RgbFile()); }, [] { DecodeLibpng(RgbFile(), 3); });
}
void BM_RgbAgainstSpng(benchmark::State& state) {
  rgbSpng.Run(state, [] { DecodeOurs(RgbFile()); }, [] { DecodeSpng(RgbFile(), SPNG_FMT_RGB8); });
}
void BM_RgbInflateShare(benchmark::State& state) {
  static const std::vector<uint8_t> data = ImageData(RgbFile());
  rgbInflate.Run(state, [] { Inflate(data, 3); }, [] { DecodeOurs(RgbFile()); });
}
void BM_RgbaAgainstLibpng(benchmark::State& state) {
  rgbaLibpng.Run(state, [] { DecodeOurs(RgbaFile()); }, [] { DecodeLibpng(RgbaFile(), 4); });
}
void BM_RgbaAgainstSpng(benchmark::State& state) {
  rgbaSpng.Run(state, [] { DecodeOurs(RgbaFile()); }, [] { DecodeSpng(RgbaFile(), SPNG_FMT_RGBA8); });
}
void BM_RgbaInflateShare(benchmark::State& state) {
  static const std::vector<uint8_t> data = ImageData(RgbaFile());
  rgbaInflate.Run(state, [] { Inflate(data, 4); }, [] { DecodeOurs(RgbaFile()); });
}
void BM_DrawAgainstDecode(benchmark::State& state) {
  drawDecode.Run(state, [] { DrawIntoPreview(); }, [] { DecodeOurs(RgbaFile()); });
}

void BM_EncodeAgainstLibpng(benchmark::State& state) {
  encodeLibpng.Run(state, [] { EncodeOurs(); }, [] { EncodeLibpng(); });
}

BENCHMARK(BM_RgbAgainstLibpng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RgbAgainstSpng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RgbInflateShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RgbaAgainstLibpng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RgbaAgainstSpng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RgbaInflateShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_DrawAgainstDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_EncodeAgainstLibpng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// The peak of live allocations during one load, against the pixel store it builds.
void PrintPeakMemory(const char* what, const std::vector<uint8_t>& file) {
  const size_t before = gLive;
  gPeak = gLive;
  TBytesStream stream(file.data(), int64_t(file.size()));
  TPngPicture picture;
  picture.LoadFromStream(stream);
  const size_t peak = gPeak - before;
  const TChunkIHDR* h = picture.RequireHeader();
  const double store = double(h->Stride) * h->Height + (h->AlphaData ? double(h->Width) * h->Height : 0);
  std::printf("peak memory of a %s load: %.1f MB = %.2f x the pixel store of %.1f MB (target <= 1.5)\n", what,
              peak / 1e6, peak / store, store / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PngCodecInitialization();
  std::printf("RGB file: %d x %d, %zu bytes, rows: %s\n", kWidth, kHeight, RgbFile().size(),
              FilterCounts(RgbFile(), 3).c_str());
  std::printf("RGBA file: %d x %d, %zu bytes, rows: %s\n", kWidth, kHeight, RgbaFile().size(),
              FilterCounts(RgbaFile(), 4).c_str());
  benchmark::RunSpecifiedBenchmarks();
  rgbLibpng.Print("TPngPicture (RGB)", "libpng png_read_image", "<= 0.9");
  rgbSpng.Print("TPngPicture (RGB)", "libspng spng_decode_image", "<= 1.1");
  rgbInflate.Print("zlib inflate alone (RGB)", "TPngPicture", "none: the share of the decode in inflate");
  rgbaLibpng.Print("TPngPicture (RGBA)", "libpng png_read_image", "<= 0.9");
  rgbaSpng.Print("TPngPicture (RGBA)", "libspng spng_decode_image", "<= 1.1");
  rgbaInflate.Print("zlib inflate alone (RGBA)", "TPngPicture", "none: the share of the decode in inflate");
  drawDecode.Print("blended drawing into 349 x 261", "TPngPicture RGBA decode", "<= 0.1");
  encodeLibpng.Print("TPngPicture encoding (RGB, level 6, four filters)", "libpng png_write_row", "<= 1.0");
  std::printf("encoded sizes: TPngPicture %zu bytes, libpng %zu bytes (%.3f x)\n", gOursSize, gLibpngSize,
              gLibpngSize ? double(gOursSize) / double(gLibpngSize) : 0.0);
  PrintPeakMemory("RGB", RgbFile());
  PrintPeakMemory("RGBA", RgbaFile());
  PngCodecFinalization();
  benchmark::Shutdown();
  return 0;
}
