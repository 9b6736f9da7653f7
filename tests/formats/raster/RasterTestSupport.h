#pragma once
// Helpers of the raster picture tests: reference pictures in netpbm formats, the colour
// of a bitmap pixel, and byte-built files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/framework/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/Netpbm.h"

namespace raster_test {

using Bytes = std::vector<uint8_t>;

inline std::string Fixture(const std::string& name) { return std::string(CORVATEL_FIXTURES) + "/" + name; }

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

using test_support::ReadNetpbm;
using test_support::Reference;
using test_support::Rgba;

inline PALETTEENTRY PaletteEntry(TBitmap& bitmap, int index) {
  PALETTEENTRY e{};
  EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), UINT(index), 1, &e), 1u) << "palette index " << index;
  return e;
}

// The colour of pixel (x, y) in the bitmap's own layout; alpha is 255 but for 32 bits.
inline Rgba PixelAt(TBitmap& bitmap, int x, int y) {
  const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  auto fromPalette = [&](int index) -> Rgba {
    PALETTEENTRY e = PaletteEntry(bitmap, index);
    return {e.peRed, e.peGreen, e.peBlue, 255};
  };
  switch (bitmap.PixelFormat()) {
    case pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case pf4bit: return fromPalette(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
    case pf8bit: return fromPalette(row[x]);
    case pf15bit: {
      const int w = row[2 * x] | (row[2 * x + 1] << 8);
      return {uint8_t(((w >> 10) & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3), uint8_t((w & 0x1F) << 3), 255};
    }
    case pf24bit: return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    case pf32bit: return {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    default: ADD_FAILURE() << "unexpected pixel format " << bitmap.PixelFormat(); return {};
  }
}

// Every pixel of the bitmap against the reference, each component within `tolerance`.
inline void ExpectPixels(TBitmap& bitmap, const Reference& ref, int tolerance, bool alpha,
                         const std::string& what) {
  ASSERT_EQ(bitmap.Width(), ref.width) << what;
  ASSERT_EQ(bitmap.Height(), ref.height) << what;
  int failures = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      Rgba got = PixelAt(bitmap, x, y), want = ref.At(x, y);
      if (!alpha) got.a = want.a = 255;
      const bool close = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                         std::abs(got.b - want.b) <= tolerance && got.a == want.a;
      if (!close && failures++ < 5) ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << got << " want " << want;
    }
}

// A picture of class T loaded from bytes.
template <class T>
std::unique_ptr<T> LoadPicture(const Bytes& file) {
  auto graphic = std::make_unique<T>();
  TBytesStream stream(file.data(), int64_t(file.size()));
  graphic->LoadFromStream(stream);
  return graphic;
}

// The message of the error a load raised, or "" when it loaded. The viewer swallows the
// invalid-graphic kind, so bad data must never raise it.
template <class T>
std::string LoadPictureError(const Bytes& file) {
  try {
    LoadPicture<T>(file);
  } catch (const EInvalidGraphic& e) {
    ADD_FAILURE() << "invalid-graphic error: " << e.Message();
    return e.Message();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Every cut of the file either loads or raises one of the reader's own messages.
template <typename T>
void ExpectEveryTruncationLoadsOrFails(const Bytes& file, const std::set<std::string>& messages,
                                       const std::string& what) {
  for (size_t size = 0; size < file.size(); ++size) {
    const std::string message = LoadPictureError<T>(Bytes(file.begin(), file.begin() + size));
    if (!message.empty() && !messages.count(message)) {
      ADD_FAILURE() << what << " cut to " << size << " bytes: " << message;
      return;
    }
  }
}

inline Bytes RowBytesOf(TBitmap& bitmap, int y, size_t bytes) {
  const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  return Bytes(row, row + bytes);
}

// The length of the run of bytes equal to bytes[at], at most `longest`; for the tests'
// run-length encoders.
inline size_t RunAt(const Bytes& bytes, size_t at, size_t longest) {
  size_t run = 1;
  while (at + run < bytes.size() && run < longest && bytes[at + run] == bytes[at]) ++run;
  return run;
}

inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Tests of pictures opened by name through the picture holder, with the raster classes
// registered, in a folder of the test's own.
class RasterPictureHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGraphicClasses();
    folder_ = std::filesystem::path(CORVATEL_TEST_OUTPUT) / "raster-holder" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { UnregisterGraphicClasses(); }
  // A copy of a fixture under another name.
  std::string Copy(const std::string& fixture, const std::string& name) {
    const std::filesystem::path target = folder_ / name;
    std::filesystem::copy_file(Fixture(fixture), target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path target = folder_ / name;
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return target.string();
  }
  std::filesystem::path folder_;
};

// Little-endian writers for byte-built files.
inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Big-endian writers.
inline void PutU16BE(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void PutU32BE(Bytes& b, uint32_t v) {
  PutU16BE(b, uint16_t(v >> 16));
  PutU16BE(b, uint16_t(v));
}

}  // namespace raster_test
