#pragma once
// Small PNG files built by the tests: chunks framed with good or bad CRCs.

#include <gtest/gtest.h>

#include <cstdint>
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

// A file with the given header data and one image-data chunk.
inline Bytes FileWithHeader(const Bytes& header) {
  return Join({Signature(), Chunk("IHDR", header), Chunk("IDAT", RedPixelData()), Chunk("IEND", {})});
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

// The codec's module start-up runs around every test of the executable.
class CodecEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { PngCodecInitialization(); }
  void TearDown() override { PngCodecFinalization(); }
};

}  // namespace pngtest
