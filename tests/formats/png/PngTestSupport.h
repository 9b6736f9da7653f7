#pragma once
// Small PNG files built by the tests: chunks framed with good or bad CRCs.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <typeinfo>
#include <vector>

#include "formats/png/PngCodec.h"
#include "platform/rtl/Classes.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

inline void AppendU32(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

inline uint32_t Crc(const std::string& name, const Bytes& data) {
  uint32_t c = CrcUpdate(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(name.data()), 4);
  return ~CrcUpdate(c, data.data(), int64_t(data.size()));
}

// One chunk: length, name, data, CRC (spoiled when goodCrc is false).
inline Bytes Chunk(const std::string& name, const Bytes& data, bool goodCrc = true) {
  Bytes out;
  out.reserve(data.size() + 12);
  AppendU32(out, uint32_t(data.size()));
  out.insert(out.end(), name.begin(), name.begin() + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendU32(out, Crc(name, data) ^ (goodCrc ? 0u : 1u));
  return out;
}

// A chunk frame with any length field and no data or CRC behind it.
inline Bytes Frame(const std::string& name, uint32_t length) {
  Bytes out;
  AppendU32(out, length);
  out.insert(out.end(), name.begin(), name.begin() + 4);
  return out;
}

inline Bytes Signature() { return Bytes(PngSignature, PngSignature + 8); }

inline Bytes HeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                        uint8_t compression = 0, uint8_t filter = 0, uint8_t interlace = 0) {
  Bytes d;
  AppendU32(d, width);
  AppendU32(d, height);
  for (uint8_t b : {depth, colorType, compression, filter, interlace}) d.push_back(b);
  return d;
}

// The zlib stream of one row: filter None and one red pixel.
inline Bytes RedPixelData() { return {0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00}; }

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The 69-byte file of one red pixel.
inline Bytes RedPixelFile() {
  return Join({Signature(), Chunk("IHDR", HeaderData(1, 1, 8, 2)), Chunk("IDAT", RedPixelData()),
               Chunk("IEND", {})});
}

// A zlib stream of `raw`.
inline Bytes Deflate(const Bytes& raw, int level = 9) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), level), Z_OK);
  out.resize(size);
  return out;
}

// Bytes of a row of `pixels` pixels, counted from the channels of each colour type.
inline int Channels(uint8_t colorType) {
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  return colorType > 6 ? 0 : channels[colorType];
}

inline size_t RowBytes(uint64_t pixels, uint8_t depth, uint8_t colorType) {
  return size_t((pixels * Channels(colorType) * depth + 7) / 8);
}

// The image data of a picture whose rows all hold `fill` bytes with filter None: the
// sequential rows, or the rows of the seven passes.
inline Bytes RawRows(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, bool interlaced,
                     uint8_t fill = 0) {
  struct Pass {
    uint32_t row, rowStep, column, columnStep;
  };
  const Pass passes[] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4}, {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};
  const Pass whole = {0, 1, 0, 1};
  Bytes raw;
  for (const Pass& p : interlaced ? std::vector<Pass>(passes, passes + 7) : std::vector<Pass>{whole}) {
    const uint64_t columns = width > p.column ? (width - p.column + p.columnStep - 1) / p.columnStep : 0;
    const size_t bytes = RowBytes(columns, depth, colorType);
    if (bytes == 0) continue;
    for (uint32_t r = p.row; r < height; r += p.rowStep) {
      raw.push_back(0);
      raw.insert(raw.end(), bytes, fill);
    }
  }
  return raw;
}

// Image data that fits the header: black rows for a small picture of a known layout, else
// the red pixel's (such headers fail before their image data is read).
inline Bytes ImageDataFor(const Bytes& header) {
  if (header.size() < 13) return RedPixelData();
  const uint32_t width = uint32_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
  const uint32_t height = uint32_t(header[4]) << 24 | header[5] << 16 | header[6] << 8 | header[7];
  const uint64_t bytes = (RowBytes(width, header[8], header[9]) + 1) * uint64_t(height);
  if (bytes == 0 || bytes > (1u << 24)) return RedPixelData();
  return Deflate(RawRows(width, height, header[8], header[9], header[12] == 1));
}

// A file with the given header data and one image-data chunk that fits it.
inline Bytes FileWithHeader(const Bytes& header) {
  return Join({Signature(), Chunk("IHDR", header), Chunk("IDAT", ImageDataFor(header)), Chunk("IEND", {})});
}

// A picture file: the header, the chunks given (before the image data), the image data of
// `raw` (filter bytes and rows; black rows that fit the header when empty) and the end.
inline Bytes PictureFile(const Bytes& header, std::initializer_list<Bytes> before, const Bytes& raw = {}) {
  Bytes out = Join({Signature(), Chunk("IHDR", header)});
  for (const Bytes& chunk : before) out.insert(out.end(), chunk.begin(), chunk.end());
  return Join({out, Chunk("IDAT", raw.empty() ? ImageDataFor(header) : Deflate(raw)), Chunk("IEND", {})});
}

using SampleFn = std::function<uint32_t(uint32_t x, uint32_t y, int channel)>;

// Rows with filter None whose sample `c` of pixel (x, y) is sample(x, y, c): packed from
// the most significant bit below 8 bits, big-endian at 16.
inline Bytes SampleRows(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, const SampleFn& sample) {
  Bytes raw;
  const int channels = Channels(colorType);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    Bytes row(RowBytes(width, depth, colorType), 0);
    size_t bit = 0;
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const uint32_t v = sample(x, y, c);
        if (depth == 16) {
          row[bit / 8] = uint8_t(v >> 8), row[bit / 8 + 1] = uint8_t(v);
        } else {
          row[bit / 8] = uint8_t(row[bit / 8] | (v << (8 - depth - bit % 8)));
        }
        bit += depth;
      }
    raw.insert(raw.end(), row.begin(), row.end());
  }
  return raw;
}

// Samples that vary in every channel and row, so that each filter has work to do.
inline uint32_t Noise(uint32_t x, uint32_t y, int c, uint8_t depth) {
  uint32_t h = x * 2654435761u ^ (y + 1) * 2246822519u ^ uint32_t(c + 1) * 3266489917u;
  h ^= h >> 13;
  h *= 2654435761u;
  h ^= h >> 16;
  return depth == 16 ? h & 0xFFFF : h & ((1u << depth) - 1);
}

inline Bytes PaletteData(int entries) {
  Bytes plte;
  for (int i = 0; i < entries; ++i)
    for (int v : {i * 37 + 5, i * 91 + 17, i * 53 + 200}) plte.push_back(uint8_t(v));
  return plte;
}

// A file of Noise samples, with `before` ahead of its image data; a palette picture gets a
// PLTE chunk of 2^depth entries first.
inline Bytes NoiseFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                       std::initializer_list<Bytes> before = {}) {
  Bytes out = Join({Signature(), Chunk("IHDR", HeaderData(width, height, depth, colorType))});
  if (colorType == 3) out = Join({out, Chunk("PLTE", PaletteData(1 << depth))});
  for (const Bytes& chunk : before) out.insert(out.end(), chunk.begin(), chunk.end());
  const Bytes raw =
      SampleRows(width, height, depth, colorType, [depth](uint32_t x, uint32_t y, int c) { return Noise(x, y, c, depth); });
  return Join({out, Chunk("IDAT", Deflate(raw)), Chunk("IEND", {})});
}

// The file's chunks as name and data, in order.
inline std::vector<std::pair<std::string, Bytes>> ChunksOf(const Bytes& file) {
  std::vector<std::pair<std::string, Bytes>> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = ReadU32BE(file.data() + at);
    chunks.emplace_back(std::string(file.begin() + std::ptrdiff_t(at) + 4, file.begin() + std::ptrdiff_t(at) + 8),
                        Bytes(file.begin() + std::ptrdiff_t(at) + 8, file.begin() + std::ptrdiff_t(at + 8 + length)));
    at += 12 + length;
  }
  return chunks;
}

// The data of the file's first chunk named `name`; empty without one.
inline Bytes ChunkData(const Bytes& file, const std::string& name) {
  for (const auto& [n, data] : ChunksOf(file))
    if (n == name) return data;
  return {};
}

// One complete zlib stream, inflated; fails the test when the stream is not complete.
inline Bytes Inflate(const Bytes& stream) {
  Bytes out;
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  uint8_t window[4096];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = window;
    z.avail_out = sizeof window;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), window, window + (sizeof window - z.avail_out));
  }
  EXPECT_EQ(result, Z_STREAM_END) << "the zlib stream is not complete";
  inflateEnd(&z);
  return out;
}

// The filter bytes and rows of a written file: its IDAT chunks joined and inflated.
inline Bytes WrittenRows(const Bytes& file) {
  Bytes data;
  for (const auto& [name, bytes] : ChunksOf(file))
    if (name == "IDAT") data.insert(data.end(), bytes.begin(), bytes.end());
  return Inflate(data);
}

inline void Load(TPngPicture& picture, const Bytes& file) {
  TBytesStream stream(file.data(), int64_t(file.size()));
  picture.LoadFromStream(stream);
}

inline Bytes Save(TPngPicture& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The class and message of what loading `file` raised; empty when it loaded.
struct Outcome {
  const std::type_info* type = nullptr;
  std::string message;
};
inline Outcome TryLoad(TPngPicture& picture, const Bytes& file) {
  Outcome outcome;
  try {
    Load(picture, file);
  } catch (const Exception& e) {
    outcome.type = &typeid(e);
    outcome.message = e.Message();
  }
  return outcome;
}

// Expects the load to have raised `type`, with `message` unless that is empty.
inline void ExpectError(const Outcome& outcome, const std::type_info& type, const std::string& message,
                        const std::string& what) {
  ASSERT_NE(outcome.type, nullptr) << what;
  EXPECT_EQ(*outcome.type, type) << what << ": " << outcome.message;
  if (!message.empty()) {
    EXPECT_EQ(outcome.message, message) << what;
  }
}

inline bool IsCodecError(const std::type_info& t) {
  for (const std::type_info* k :
       {&typeid(EPNGOutMemory), &typeid(EPngError), &typeid(EPngUnexpectedEnd), &typeid(EPngInvalidCRC),
        &typeid(EPngInvalidIHDR), &typeid(EPNGMissingMultipleIDAT), &typeid(EPNGZLIBError),
        &typeid(EPNGInvalidPalette), &typeid(EPNGInvalidFileHeader), &typeid(EPNGIHDRNotFirst),
        &typeid(EPNGSizeExceeds), &typeid(EPNGUnknownCriticalChunk), &typeid(EPNGUnknownCompression),
        &typeid(EPNGUnknownInterlace), &typeid(EPNGNoImageData), &typeid(EPNGHeaderNotPresent),
        &typeid(EPNGInvalidNewSize)})
    if (t == *k) return true;
  return false;
}

// What the pixel store holds for pixel (x, y): its colour-table entry or its three bytes, and
// its alpha from the alpha plane or, for a palette picture, the tRNS entry (255 without).
struct Stored {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
inline Stored StoredPixel(TPngPicture& picture, int x, int y) {
  const TChunkIHDR* h = picture.RequireHeader();
  const uint8_t* row = picture.PixelRow(y);
  const int bits = h->BitmapInfo.bmiHeader.biBitCount;
  Stored s;
  if (bits == 24) {
    s.b = row[3 * x], s.g = row[3 * x + 1], s.r = row[3 * x + 2];
  } else {
    const unsigned index = bits == 8   ? row[x]
                           : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                       : (row[x / 8] >> (7 - x % 8)) & 1;
    const RGBQUAD& q = h->BitmapInfo.bmiColors[index];
    s.r = q.rgbRed, s.g = q.rgbGreen, s.b = q.rgbBlue;
    if (h->ColorType == 3)
      if (auto* t = static_cast<TChunktRNS*>(picture.ChunkList->FindByClass(TChunktRNS::ChunkClass())))
        s.a = t->AlphaTable[index];
  }
  if (const uint8_t* alpha = picture.AlphaRow(y)) s.a = alpha[x];
  return s;
}

// The codec's module start-up runs around every test of the executable.
class CodecEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { PngCodecInitialization(); }
  void TearDown() override { PngCodecFinalization(); }
};

}  // namespace pngtest
