// Peak memory of a load: for a generated 12-megapixel (4000 × 3000) file of each format that
// opens, one load through the picture holder (TPicture::LoadFromFile) in a fresh process,
// and the peak of that process's resident set against the bytes of the picture's bitmap.
// Target: the load's peak at most 2.0 times the bitmap, for every format.
//
// The fresh process is this program started again with kLoadMode and the file: it starts
// the picture units, notes its resident set (VmRSS: code, libraries, start-up), loads the
// file, and reports the high-water mark of its resident set (VmHWM) with the bitmap's
// bytes. The table prints both the process's peak over the bitmap and the load's own peak
// (the peak less the resident set before the load) over the bitmap; the target is on the
// second. Some kinds hold no bitmap once loaded, so the load goes as far as the first
// picture at full size:
// - JPEG keeps its compressed bytes until drawn: it is decoded at full scale (1/1);
// - metafiles keep their records: they are played into a bitmap of their own size
//   (4000 × 3000 at 96 dots an inch), whose bytes are the ones counted;
// - Photo-CD packs have one base size, 768 × 512, measured there.
// Full-colour formats hold a photograph-like picture (smooth shading with sensor noise;
// JPEG the benchmarks' shared synthetic one), palette formats a drawn one (flat panels,
// bands and text-like detail).

#include <gif_lib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/Units.h"
#include "bench/BenchSupport.h"
#include "bench/FreshProcess.h"
#include "bench/LibTiffSupport.h"
#include "formats/png/PngCodec.h"
#include "formats/raster/RasterFormats.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Jpeg.h"
#include "platform/framework/Units.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kPcdWidth = 768, kPcdHeight = 512;
constexpr const char* kLoadMode = "--load-in-fresh-process";
constexpr double kTarget = 2.0;
constexpr double kMiB = 1024.0 * 1024.0;

using Bytes = std::vector<uint8_t>;

// --- The pictures ------------------------------------------------------------------------

// Red, green, blue, row after row: made once, shared by every full-colour writer.
const Bytes& Photo() {
  static const Bytes pixels = [] {
    Bytes all(size_t(kWidth) * kHeight * 3);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
      bench::PhotoRow(y, 3, row);
      std::copy(row.begin(), row.end(), all.begin() + ptrdiff_t(y) * kWidth * 3);
    }
    return all;
  }();
  return pixels;
}
std::span<const uint8_t> PhotoRow(int y) { return {Photo().data() + size_t(y) * kWidth * 3, size_t(kWidth) * 3}; }

// The drawn picture in 256 colours of 3 bits of red, 3 of green and 2 of blue.
const Bytes& Drawn() {
  static const Bytes indices = [] {
    Bytes all(size_t(kWidth) * kHeight);
    std::vector<uint8_t> rgb(size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
      bench::DrawnRow(y, 3, rgb);
      for (int x = 0; x < kWidth; ++x)
        all[size_t(y) * kWidth + x] = uint8_t((rgb[3 * x] & 0xE0) | (rgb[3 * x + 1] & 0xE0) >> 3 | rgb[3 * x + 2] >> 6);
    }
    return all;
  }();
  return indices;
}
std::span<const uint8_t> DrawnRow(int y) { return {Drawn().data() + size_t(y) * kWidth, size_t(kWidth)}; }

// Entry i of the drawn picture's palette: each component's bits spread over the byte.
std::array<uint8_t, 3> DrawnColour(int i) {
  return {uint8_t((i >> 5) * 255 / 7), uint8_t((i >> 2 & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3)};
}

// One channel of a photograph row.
std::vector<uint8_t> Channel(int y, int c) {
  const std::span<const uint8_t> row = PhotoRow(y);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth));
  for (int x = 0; x < kWidth; ++x) out[size_t(x)] = row[3 * size_t(x) + c];
  return out;
}

// --- Byte-built writers ------------------------------------------------------------------

void PutBytes(Bytes& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
void Put16LE(Bytes& b, uint32_t v) { PutBytes(b, {uint8_t(v), uint8_t(v >> 8)}); }
void Put32LE(Bytes& b, uint32_t v) { PutBytes(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void Put16BE(Bytes& b, uint32_t v) { PutBytes(b, {uint8_t(v >> 8), uint8_t(v)}); }
void Set16LE(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Set16BE(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }
void Set32LE(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Set32BE(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void Append(Bytes& b, std::span<const uint8_t> bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); }

// Splits `in` into runs of at least `shortestRun` equal bytes and literals between them,
// neither longer than `longest`, as the run-length formats below pack their rows.
void SplitRuns(std::span<const uint8_t> in, size_t longest, size_t shortestRun,
               const std::function<void(uint8_t value, size_t count)>& run,
               const std::function<void(std::span<const uint8_t> bytes)>& literal) {
  size_t at = 0, literalStart = 0;
  auto flush = [&](size_t end) {
    while (literalStart < end) {
      const size_t count = std::min(longest, end - literalStart);
      literal(in.subspan(literalStart, count));
      literalStart += count;
    }
  };
  while (at < in.size()) {
    size_t count = 1;
    while (at + count < in.size() && count < longest && in[at + count] == in[at]) ++count;
    if (count >= shortestRun) {
      flush(at);
      run(in[at], count);
      literalStart = at + count;
    }
    at += count;
  }
  flush(in.size());
}

void PackBits(std::span<const uint8_t> in, Bytes& out) {
  SplitRuns(
      in, 128, 2, [&](uint8_t v, size_t n) { PutBytes(out, {uint8_t(1 - int(n)), v}); },
      [&](std::span<const uint8_t> s) {
        out.push_back(uint8_t(s.size() - 1));
        Append(out, s);
      });
}

// ZSoft PCX, 24 bits in three planes, run-length, each plane of a row packed on its own.
Bytes MakePcx() {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  Set16LE(b, 8, kWidth - 1);
  Set16LE(b, 10, kHeight - 1);
  Set16LE(b, 12, 96);
  Set16LE(b, 14, 96);
  b[65] = 3;
  Set16LE(b, 66, kWidth);  // even, as the format wants
  Set16LE(b, 68, 1);
  for (int y = 0; y < kHeight; ++y)
    for (int c = 0; c < 3; ++c)
      SplitRuns(
          Channel(y, c), 63, 2, [&](uint8_t v, size_t n) { PutBytes(b, {uint8_t(0xC0 | n), v}); },
          [&](std::span<const uint8_t> s) {
            for (uint8_t v : s) {
              if (v >= 0xC0) b.push_back(0xC1);
              b.push_back(v);
            }
          });
  return b;
}

// A Photo-CD image pack holding its base image (768 × 512, PhotoYCC, chroma at half
// resolution in both directions) at its fixed place, upright.
Bytes MakePcd() {
  constexpr size_t kBaseImage = 0x30000;
  Bytes b(kBaseImage + size_t(kPcdHeight / 2) * 3 * kPcdWidth, 0);
  std::memcpy(b.data() + 0x800, "PCD_IPI", 7);
  b[0x2F84B] = 0;
  uint8_t* pair = b.data() + kBaseImage;
  for (int y = 0; y < kPcdHeight; y += 2, pair += 3 * kPcdWidth) {
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < kPcdWidth; ++x) pair[r * kPcdWidth + x] = uint8_t(bench::Sample(x, y + r, 1) * 3 / 4 + 20);
    for (int x = 0; x < kPcdWidth / 2; ++x) {
      pair[2 * kPcdWidth + x] = uint8_t(156 + (bench::Sample(2 * x, y, 0) >> 3) - 16);
      pair[2 * kPcdWidth + kPcdWidth / 2 + x] = uint8_t(137 + (bench::Sample(2 * x, y, 2) >> 3) - 16);
    }
  }
  return b;
}

// Photoshop, RGB, 8 bits, the composite PackBits-compressed (as Photoshop writes it). The
// header, the three empty sections and the compression are 40 bytes, the byte counts of
// every row of every channel follow. (Buffers here are made at their full size where their
// fields are set afterwards: GCC 12 warns of a write past the end on a resize behind them.)
Bytes MakePsd() {
  constexpr size_t kCounts = 40;
  Bytes b(kCounts + size_t(3) * kHeight * 2, 0);
  std::memcpy(b.data(), "8BPS", 4);
  Set16BE(b, 4, 1);
  Set16BE(b, 12, 3);
  Set32BE(b, 14, kHeight);
  Set32BE(b, 18, kWidth);
  Set16BE(b, 22, 8);
  Set16BE(b, 24, 3);
  Set16BE(b, 38, 1);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < kHeight; ++y) {
      const size_t start = b.size();
      PackBits(Channel(y, c), b);
      Set16BE(b, kCounts + 2 * (size_t(c) * kHeight + y), uint32_t(b.size() - start));
    }
  return b;
}

// SGI, RGB, 8 bits, run-length rows found through the offset and length tables, bottom
// row first.
Bytes MakeSgi() {
  const size_t entries = size_t(3) * kHeight, starts = 512, lengths = starts + 4 * entries;
  Bytes b(lengths + 4 * entries, 0);
  Set16BE(b, 0, 474);
  b[2] = 1, b[3] = 1;
  Set16BE(b, 4, 3);
  Set16BE(b, 6, kWidth);
  Set16BE(b, 8, kHeight);
  Set16BE(b, 10, 3);
  Set32BE(b, 16, 255);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kHeight; ++i) {
      const size_t start = b.size();
      SplitRuns(
          Channel(kHeight - 1 - i, c), 127, 3, [&](uint8_t v, size_t n) { PutBytes(b, {uint8_t(n), v}); },
          [&](std::span<const uint8_t> s) {
            b.push_back(uint8_t(0x80 | s.size()));
            Append(b, s);
          });
      b.push_back(0);
      const size_t entry = size_t(c) * kHeight + i;
      Set32BE(b, starts + 4 * entry, uint32_t(start));
      Set32BE(b, lengths + 4 * entry, uint32_t(b.size() - start));
    }
  return b;
}

// Wavefront RLA, 3 colour channels without matte, the bottom row first, each channel of a
// row run-length packed behind its length.
Bytes MakeRla() {
  constexpr size_t table = 740;
  Bytes b(table + 4 * size_t(kHeight), 0);
  for (size_t at : {0, 8}) {  // the window and the active window
    Set16BE(b, at + 2, kWidth - 1);
    Set16BE(b, at + 6, kHeight - 1);
  }
  Set16BE(b, 20, 3);
  for (int i = 0; i < kHeight; ++i) {
    Set32BE(b, table + 4 * size_t(i), uint32_t(b.size()));
    for (int c = 0; c < 3; ++c) {
      Bytes packed;
      SplitRuns(
          Channel(kHeight - 1 - i, c), 128, 3, [&](uint8_t v, size_t n) { PutBytes(packed, {uint8_t(n - 1), v}); },
          [&](std::span<const uint8_t> s) {
            packed.push_back(uint8_t(-int(s.size())));
            Append(packed, s);
          });
      Put16BE(b, uint32_t(packed.size()));
      Append(b, packed);
    }
  }
  return b;
}

// A raw portable pixel map (P6).
Bytes MakePpm() {
  const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  Bytes b(head.begin(), head.end());
  Append(b, Photo());
  return b;
}

// An old-style Autodesk picture: the 32-byte header, 256 colours of 6-bit components,
// one index a pixel.
Bytes MakeAutodesk() {
  Bytes b(32, 0);
  Set16LE(b, 0, 0x9119);
  Set16LE(b, 2, kWidth);
  Set16LE(b, 4, kHeight);
  for (int i = 0; i < 256; ++i)
    for (uint8_t v : DrawnColour(i)) b.push_back(uint8_t(v >> 2));
  Append(b, Drawn());
  return b;
}

// A Dr. Halo picture without a palette file beside it (it shows in greys): each row its
// byte count, its packets and a zero byte.
Bytes MakeCut() {
  Bytes b;
  Put16LE(b, kWidth);
  Put16LE(b, kHeight);
  Put16LE(b, 0);
  for (int y = 0; y < kHeight; ++y) {
    Bytes row;
    SplitRuns(
        DrawnRow(y), 127, 3, [&](uint8_t v, size_t n) { PutBytes(row, {uint8_t(0x80 | n), v}); },
        [&](std::span<const uint8_t> s) {
          row.push_back(uint8_t(s.size()));
          Append(row, s);
        });
    row.push_back(0);
    Put16LE(b, uint32_t(row.size()));
    Append(b, row);
  }
  return b;
}

// A tiling of the picture: a filled rectangle and a filled ellipse in each 100-pixel
// tile, of colours that change from tile to tile.
struct TTile {
  int32_t left, top, right, bottom;
  uint32_t square, round;  // COLORREFs
};
std::vector<TTile> Tiles() {
  std::vector<TTile> tiles;
  for (int y = 0; y < kHeight; y += 100)
    for (int x = 0; x < kWidth; x += 100) {
      const uint32_t a = uint32_t(x / 100 * 6) | uint32_t(y / 100 * 8) << 8 | 0x80u << 16;
      tiles.push_back({x, y, x + 100, y + 100, a, a ^ 0xFFFFFF});
    }
  return tiles;
}

// An enhanced metafile whose frame is 4000 × 3000 pixels at 96 dots an inch, drawn in the
// pixels of a 96-dpi reference device.
Bytes MakeEmf() {
  Bytes b(88, 0);
  uint32_t records = 1;
  auto record = [&](uint32_t type, std::initializer_list<uint32_t> params) {
    Put32LE(b, type);
    Put32LE(b, uint32_t(8 + 4 * params.size()));
    for (uint32_t p : params) Put32LE(b, p);
    ++records;
  };
  for (const TTile& t : Tiles()) {
    record(39, {1, 0, t.square, 0});  // EMR_CREATEBRUSHINDIRECT: slot, solid, colour, hatch
    record(37, {1});                  // EMR_SELECTOBJECT
    record(43, {uint32_t(t.left), uint32_t(t.top), uint32_t(t.right), uint32_t(t.bottom)});  // EMR_RECTANGLE
    record(39, {2, 0, t.round, 0});
    record(37, {2});
    record(42, {uint32_t(t.left + 10), uint32_t(t.top + 10), uint32_t(t.right - 10), uint32_t(t.bottom - 10)});  // EMR_ELLIPSE
    record(40, {1});  // EMR_DELETEOBJECT
    record(40, {2});
  }
  record(14, {0, 16, 20});  // EMR_EOF
  Set32LE(b, 0, 1);         // EMR_HEADER
  Set32LE(b, 4, 88);
  Set32LE(b, 16, kWidth - 1);  // bounds
  Set32LE(b, 20, kHeight - 1);
  Set32LE(b, 32, uint32_t(kWidth * 2540 / 96));  // frame, in hundredths of a millimetre
  Set32LE(b, 36, uint32_t(kHeight * 2540 / 96));
  Set32LE(b, 40, 0x464D4520);  // " EMF"
  Set32LE(b, 44, 0x10000);
  Set32LE(b, 48, uint32_t(b.size()));
  Set32LE(b, 52, records);
  Set16LE(b, 56, 3);  // handles: the reserved one and two brushes
  Set32LE(b, 72, 960);  // the reference device, in pixels and millimetres: 96 dpi
  Set32LE(b, 76, 960);
  Set32LE(b, 80, 254);
  Set32LE(b, 84, 254);
  return b;
}

// A placeable Windows metafile of the same drawing: 4000 × 3000 units of 1/96 inch.
Bytes MakeWmf() {
  Bytes b;
  Put32LE(b, 0x9AC6CDD7);
  Put16LE(b, 0);
  for (uint32_t v : {0, 0, kWidth, kHeight}) Put16LE(b, v);
  Put16LE(b, 96);
  Put32LE(b, 0);
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2) checksum ^= uint16_t(b[i] | b[i + 1] << 8);
  Put16LE(b, checksum);
  const size_t header = b.size();
  b.resize(header + 18, 0);
  uint32_t longest = 0;
  auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
    const uint32_t words = uint32_t(3 + params.size());
    longest = std::max(longest, words);
    Put32LE(b, words);
    Put16LE(b, function);
    for (uint16_t p : params) Put16LE(b, p);
  };
  // Rectangles and ellipses take bottom, right, top, left; a brush its style, colour, hatch.
  for (const TTile& t : Tiles()) {
    record(0x02FC, {0, uint16_t(t.square), uint16_t(t.square >> 16), 0});  // META_CREATEBRUSHINDIRECT
    record(0x012D, {0});                                                   // META_SELECTOBJECT
    record(0x041B, {uint16_t(t.bottom), uint16_t(t.right), uint16_t(t.top), uint16_t(t.left)});  // META_RECTANGLE
    record(0x02FC, {0, uint16_t(t.round), uint16_t(t.round >> 16), 0});
    record(0x012D, {1});
    record(0x0418, {uint16_t(t.bottom - 10), uint16_t(t.right - 10), uint16_t(t.top + 10), uint16_t(t.left + 10)});  // META_ELLIPSE
    record(0x01F0, {0});  // META_DELETEOBJECT
    record(0x01F0, {1});
  }
  record(0x0000, {});  // META_EOF
  Set16LE(b, header, 1);
  Set16LE(b, header + 2, 9);
  Set16LE(b, header + 4, 0x0300);
  Set32LE(b, header + 6, uint32_t((b.size() - header) / 2));
  Set16LE(b, header + 10, 2);
  Set32LE(b, header + 12, longest);
  return b;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// --- Writers of the project and of the reference libraries -------------------------------

// The photograph in a 24-bit bitmap, for the project's own writers.
void FillWithPhoto(TBitmap& bitmap) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const std::span<const uint8_t> rgb = PhotoRow(y);
    auto* bgr = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) bgr[3 * x + c] = rgb[3 * x + 2 - c];
  }
}

template <typename TBitmapClass>
void WriteWithBitmapClass(const std::string& path) {
  TBitmapClass bitmap;
  FillWithPhoto(bitmap);
  bitmap.SaveToFile(path);
}

// The PNG codec's writer, its default filters and compression, from the 24-bit bitmap.
void WritePng(const std::string& path) {
  TBitmap bitmap;
  FillWithPhoto(bitmap);
  TPngPicture picture;
  picture.Assign(&bitmap);
  picture.SaveToFile(path);
}

// giflib, the drawn picture with its 256-colour table, not interlaced.
void WriteGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return;
  ColorMapObject* colours = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    const auto rgb = DrawnColour(i);
    colours->Colors[i] = GifColorType{rgb[0], rgb[1], rgb[2]};
  }
  EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, colours);
  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
  std::vector<GifPixelType> row(static_cast<size_t>(kWidth));
  for (int y = 0; y < kHeight; ++y) {
    const std::span<const uint8_t> indices = DrawnRow(y);
    std::copy(indices.begin(), indices.end(), row.begin());
    EGifPutLine(gif, row.data(), kWidth);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(colours);
}

// libtiff, RGB, LZW with horizontal differencing, libtiff's own strip size.
void WriteTiff(const std::string& path) {
  bench::TempTiff file = bench::WriteLibTiffRgb("corvatel-bench-peakmem", kWidth, kHeight, 0, true);
  if (std::rename(file.path.c_str(), path.c_str()) == 0) file.path.clear();
}

// --- The formats -------------------------------------------------------------------------

struct TFormat {
  const char* name;
  const char* extension;
  const char* kind;  // what the file holds, for the table
  std::function<void(const std::string& path)> write;
};

std::function<void(const std::string&)> Built(Bytes (*make)()) {
  return [make](const std::string& path) { WriteBytes(path, make()); };
}

const std::vector<TFormat>& Formats() {
  static const std::vector<TFormat> formats = {
      {"BMP", "bmp", "24 bits, the bitmap's own writer", WriteWithBitmapClass<TBitmap>},
      {"EMF", "emf", "rectangles and ellipses, played at 96 dpi", Built(MakeEmf)},
      {"WMF", "wmf", "placeable, the same drawing", Built(MakeWmf)},
      {"JPEG", "jpg", "RGB, quality 90, decoded at 1/1", [](const std::string& path) {
         WriteBytes(path, bench::MakeJpeg(kWidth, kHeight));
       }},
      {"Targa", "tga", "24 bits, run-length, the Targa writer", WriteWithBitmapClass<TTargaGraphic>},
      {"GIF", "gif", "256 colours, giflib", WriteGif},
      {"PCX", "pcx", "24 bits in 3 planes, run-length", Built(MakePcx)},
      {"Photo-CD", "pcd", "base image 768 x 512", Built(MakePcd)},
      {"Photoshop", "psd", "RGB, PackBits", Built(MakePsd)},
      {"SGI", "rgb", "RGB, run-length", Built(MakeSgi)},
      {"RLA", "rla", "RGB, run-length", Built(MakeRla)},
      {"any-map", "ppm", "raw pixel map (P6)", Built(MakePpm)},
      {"Autodesk", "pic", "256 colours, raw", Built(MakeAutodesk)},
      {"Dr. Halo", "cut", "256 indices, run-length", Built(MakeCut)},
      {"PNG", "png", "RGB, 8 bits, the PNG writer", WritePng},
      {"TIFF", "tif", "RGB, LZW with predictor, libtiff", WriteTiff},
  };
  return formats;
}

// --- The fresh process -------------------------------------------------------------------

// The units that register picture classes, in the program's order.
std::vector<TUnit> PictureUnits() {
  std::vector<TUnit> units;
  for (const TUnit& unit : ProgramUnits())
    for (const char* name : {"GifPack", "PngCodec", "Jpeg", "RasterFormats"})
      if (std::strcmp(unit.name, name) == 0) units.push_back(unit);
  return units;
}

int64_t BitmapBytes(TBitmap& bitmap) {
  if (bitmap.Height() < 2) return 0;
  const auto* first = static_cast<const uint8_t*>(bitmap.ScanLine(0));
  const auto* second = static_cast<const uint8_t*>(bitmap.ScanLine(1));
  return std::abs(first - second) * int64_t(bitmap.Height());
}

// The bytes of the pixels the loaded picture holds at full size, taking it there first
// where loading does not (see the top of the file). `played` keeps a metafile's bitmap.
int64_t PictureBytes(TPicture& picture, std::unique_ptr<TBitmap>& played) {
  TGraphic* graphic = picture.Graphic();
  if (auto* bitmap = As<TBitmap>(graphic)) return BitmapBytes(*bitmap);
  if (auto* jpeg = As<TJPEGImage>(graphic)) {
    TBitmap* decoded = jpeg->DecodedBitmap(1);
    return decoded ? BitmapBytes(*decoded) : 0;
  }
  if (auto* png = As<TPngPicture>(graphic)) {
    const TChunkIHDR* header = png->RequireHeader();
    const int64_t alpha = png->AlphaRow(0) ? int64_t(header->Width) * header->Height : 0;
    return int64_t(header->Stride) * header->Height + alpha;
  }
  played = std::make_unique<TBitmap>();
  played->SetSize(graphic->Width(), graphic->Height());
  played->Canvas()->StretchDraw(RECT{0, 0, graphic->Width(), graphic->Height()}, graphic);
  return BitmapBytes(*played);
}

// The child's side: "before peak bitmap width height seconds" on standard output.
int LoadInFreshProcess(const char* path) {
  try {
    InitializeUnits(PictureUnits());
    const long before = bench::StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    TPicture picture;
    picture.LoadFromFile(path);
    std::unique_ptr<TBitmap> played;
    const int64_t bytes = PictureBytes(picture, played);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = bench::StatusKiB("VmHWM");
    std::printf("%ld %ld %lld %d %d %.6f\n", before, peak, static_cast<long long>(bytes), picture.Width(),
                picture.Height(), seconds);
    played.reset();
    picture.SetGraphic(nullptr);
    FinalizeUnits();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", path, e.what());
    return 1;
  }
}

// --- The parent's side -------------------------------------------------------------------

struct TMeasure {
  bool ok = false;
  long beforeKiB = 0, peakKiB = 0;
  long long bitmapBytes = 0;
  int width = 0, height = 0;
  double seconds = 0;
  long long fileBytes = 0;

  double ProcessRatio() const { return double(peakKiB) * 1024 / double(bitmapBytes); }
  double LoadRatio() const { return double(peakKiB - beforeKiB) * 1024 / double(bitmapBytes); }
};

// Runs this program again on `path` and reads what it reports.
TMeasure MeasureInFreshProcess(const std::string& path) {
  TMeasure m;
  std::string report;
  m.ok = bench::RunThisProgram({kLoadMode, path}, &report) &&
         std::sscanf(report.c_str(), "%ld %ld %lld %d %d %lf", &m.beforeKiB, &m.peakKiB, &m.bitmapBytes, &m.width,
                     &m.height, &m.seconds) == 6 &&
         m.bitmapBytes > 0;
  return m;
}

std::string TempFolder() {
  static const std::string folder = [] {
    std::string name = "/tmp/corvatel-bench-peakmem-XXXXXX";
    return mkdtemp(name.data()) ? name : std::string("/tmp");
  }();
  return folder;
}

std::vector<std::pair<const TFormat*, TMeasure>> results;

void BM_PeakMemory(benchmark::State& state, const TFormat* format) {
  const std::string path = TempFolder() + "/picture." + format->extension;
  format->write(path);
  TMeasure m;
  for (auto _ : state) {
    m = MeasureInFreshProcess(path);
    state.SetIterationTime(m.seconds);
  }
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  m.fileBytes = file ? static_cast<long long>(file.tellg()) : 0;
  unlink(path.c_str());
  if (!m.ok) {
    state.SkipWithError("the fresh process could not load the file");
    return;
  }
  state.counters["peak_MiB"] = double(m.peakKiB) / 1024;
  state.counters["bitmap_MiB"] = double(m.bitmapBytes) / kMiB;
  state.counters["load_ratio"] = m.LoadRatio();
  results.emplace_back(format, m);
}

void PrintTable() {
  std::printf(
      "\nPeak resident memory of one load through the picture holder, in a fresh process.\n"
      "before: the process's resident set before the load (code, libraries, start-up);\n"
      "peak: its high-water mark (VmHWM) after the load; bitmap: the picture's pixel bytes.\n"
      "process = peak / bitmap; load = (peak - before) / bitmap, the figure the target is on.\n\n");
  std::printf("%-10s %-44s %11s %10s %9s %9s %8s %8s %8s  %s\n", "format", "file", "picture", "file MiB",
              "bitmap", "before", "peak", "process", "load", "target <= 2.0");
  bool all = true;
  for (const auto& [format, m] : results) {
    const bool met = m.LoadRatio() <= kTarget;
    all = all && met;
    const std::string size = std::to_string(m.width) + " x " + std::to_string(m.height);
    std::printf("%-10s %-44s %11s %10.1f %9.1f %9.1f %8.1f %8.2f %8.2f  %s\n", format->name, format->kind,
                size.c_str(), double(m.fileBytes) / kMiB, double(m.bitmapBytes) / kMiB, double(m.beforeKiB) / 1024,
                double(m.peakKiB) / 1024, m.ProcessRatio(), m.LoadRatio(), met ? "met" : "NOT MET");
  }
  std::printf("(MiB) %s\n", all ? "every format meets the target" : "some formats do not meet the target");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kLoadMode) == 0) return LoadInFreshProcess(argv[2]);
  InitializeUnits(PictureUnits());  // for the project's own writers
  benchmark::Initialize(&argc, argv);
  for (const TFormat& format : Formats())
    benchmark::RegisterBenchmark((std::string("BM_PeakMemory/") + format.name).c_str(), BM_PeakMemory, &format)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  PrintTable();
  rmdir(TempFolder().c_str());
  benchmark::Shutdown();
  FinalizeUnits();
  return 0;
}
