// Text, time and physical-size chunks, and the whole-buffer zlib routines of the
// compressed text.

#include <zlib.h>

#include <climits>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkpHYs, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunktIME, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunktEXt, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunkzTXt, TChunktEXt)

namespace {

// The output window of one zlib call; texts are small.
constexpr size_t kTextWindow = 256;

std::string ZlibMessage(const z_stream& z, int code) {
  return z.msg ? std::string(z.msg) : PngMessages::ZlibResultText(code);
}

template <typename T>
T& SameClass(TChunk* source) {
  T* other = As<T>(source);
  if (!other) TPngPicture::Fail<EPngError>(PngMessages::CannotAssignChunkText);
  return *other;
}

// Bytes of the keyword: those before the first zero byte, or the whole data without one.
size_t KeywordLength(const TChunk& chunk) {
  const void* zero = std::memchr(chunk.Payload.data(), 0, static_cast<size_t>(chunk.PayloadSize));
  return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - chunk.Payload.data())
              : static_cast<size_t>(chunk.PayloadSize);
}

}  // namespace

// --- Whole-buffer zlib routines -------------------------------------------------------------

namespace {

// Runs `step` (one inflate or deflate call on `z`) into the window until the stream ends,
// collecting the output; false with zlib's message when a call neither ends the stream nor
// moves on (a damaged stream, one that wants a dictionary or ends early), or when the
// output passes `limit`.
template <typename Step>
bool Pump(z_stream& z, Step step, std::vector<uint8_t>& output, std::string& errorText, int64_t limit) {
  uint8_t window[kTextWindow];
  for (;;) {
    z.next_out = window;
    z.avail_out = sizeof window;
    const int result = step();
    if (result != Z_OK && result != Z_STREAM_END) {
      errorText = ZlibMessage(z, result);
      return false;
    }
    const size_t produced = sizeof window - z.avail_out;
    if (int64_t(output.size() + produced) > limit) {
      errorText = PngMessages::ZlibResultText(Z_BUF_ERROR);
      return false;
    }
    output.insert(output.end(), window, window + produced);
    if (result == Z_STREAM_END) return true;
  }
}

// The whole of `input` through one zlib stream that `start` begins, `step` drives and `end`
// closes; the output is dropped on failure.
template <typename Start, typename Step, typename End>
bool WholeBuffer(const uint8_t* input, int64_t inputLength, std::vector<uint8_t>& output, std::string& errorText,
                 int64_t limit, Start start, Step step, End end) {
  output.clear();
  if (inputLength < 0 || inputLength > int64_t(UINT_MAX)) {
    errorText = PngMessages::ZlibResultText(Z_BUF_ERROR);
    return false;
  }
  z_stream z{};
  const int result = start(z);
  if (result != Z_OK) {
    errorText = ZlibMessage(z, result);
    return false;
  }
  z.next_in = const_cast<Bytef*>(input);
  z.avail_in = static_cast<uInt>(inputLength);
  const bool ok = Pump(z, [&] { return step(z); }, output, errorText, limit);
  end(z);
  if (!ok) output.clear();
  return ok;
}

}  // namespace

bool InflateBuffer(const uint8_t* input, int64_t inputLength, std::vector<uint8_t>& output, std::string& errorText,
                   int64_t outputLimit) {
  return WholeBuffer(
      input, inputLength, output, errorText, outputLimit, [](z_stream& z) { return inflateInit(&z); },
      [](z_stream& z) { return inflate(&z, Z_NO_FLUSH); }, [](z_stream& z) { inflateEnd(&z); });
}

bool DeflateBuffer(const uint8_t* input, int64_t inputLength, int level, std::string& errorText,
                   std::vector<uint8_t>& output) {
  return WholeBuffer(
      input, inputLength, output, errorText, INT64_MAX, [level](z_stream& z) { return deflateInit(&z, level); },
      [](z_stream& z) { return deflate(&z, Z_FINISH); }, [](z_stream& z) { deflateEnd(&z); });
}

// --- Text ------------------------------------------------------------------------------------

void TChunktEXt::CopyFrom(TChunk* source) {
  const TChunktEXt& other = SameClass<TChunktEXt>(source);
  Keyword = other.Keyword;
  Text = other.Text;
}

bool TChunktEXt::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  if (PayloadSize < 3) return true;
  const size_t k = KeywordLength(*this);
  const char* data = reinterpret_cast<const char*>(Payload.data());
  Keyword.assign(data, k);
  if (k < static_cast<size_t>(PayloadSize))
    Text.assign(data + k + 1, static_cast<size_t>(PayloadSize) - k - 1);
  else
    Text.clear();
  return true;
}

bool TChunktEXt::WriteToStream(TStream& stream) {
  const size_t k = Keyword.size();
  const uint64_t size = uint64_t(k) + 1 + Text.size();
  if (size > kMaxChunkLength) return false;
  SetDataSize(static_cast<int32_t>(size));
  uint8_t* data = Payload.data();
  std::memcpy(data, Keyword.data(), k);
  data[k] = 0;
  std::memcpy(data + k + 1, Text.data(), Text.size());
  return TChunk::WriteToStream(stream);
}

bool TChunkzTXt::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunktEXt::ReadFromStream(stream, name, length)) return false;
  if (PayloadSize < 3) return true;
  // The text is what the stream decompresses to, never the compressed bytes: without a
  // stream after the method byte it is empty, and so it is when the stream is damaged or
  // decompresses past the text limit. The method byte is not examined.
  Text.clear();
  const size_t k = KeywordLength(*this);
  if (k + 2 >= static_cast<size_t>(PayloadSize)) return true;
  std::vector<uint8_t> text;
  std::string error;
  if (InflateBuffer(Payload.data() + k + 2, PayloadSize - int64_t(k) - 2, text, error, kMaxTextBytes))
    Text.assign(text.begin(), text.end());
  return true;
}

bool TChunkzTXt::WriteToStream(TStream& stream) {
  if (Text.empty()) Text = " ";
  std::vector<uint8_t> packed;
  std::string error;
  if (!DeflateBuffer(reinterpret_cast<const uint8_t*>(Text.data()), int64_t(Text.size()), OwnerPicture->DeflateLevel,
                     error, packed))
    return false;
  const size_t k = Keyword.size();
  const uint64_t size = uint64_t(k) + 2 + packed.size();
  if (size > kMaxChunkLength) return false;
  SetDataSize(static_cast<int32_t>(size));
  uint8_t* data = Payload.data();
  std::memcpy(data, Keyword.data(), k);
  data[k] = 0;
  data[k + 1] = 0;  // compression method: zlib deflate
  std::memcpy(data + k + 2, packed.data(), packed.size());
  return TChunk::WriteToStream(stream);
}

// --- Time ------------------------------------------------------------------------------------

void TChunktIME::CopyFrom(TChunk* source) {
  const TChunktIME& other = SameClass<TChunktIME>(source);
  Year = other.Year;
  Month = other.Month;
  Day = other.Day;
  Hour = other.Hour;
  Minute = other.Minute;
  Second = other.Second;
}

bool TChunktIME::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  if (PayloadSize != 7) return true;
  const uint8_t* p = Payload.data();
  Year = ReadU16BE(p);
  Month = p[2];
  Day = p[3];
  Hour = p[4];
  Minute = p[5];
  Second = p[6];
  return true;
}

bool TChunktIME::WriteToStream(TStream& stream) {
  SetDataSize(7);
  uint8_t* p = Payload.data();
  p[0] = uint8_t(Year >> 8);
  p[1] = uint8_t(Year);
  p[2] = Month;
  p[3] = Day;
  p[4] = Hour;
  p[5] = Minute;
  p[6] = Second;
  return TChunk::WriteToStream(stream);
}

// --- Physical pixel size ---------------------------------------------------------------------

void TChunkpHYs::CopyFrom(TChunk* source) {
  const TChunkpHYs& other = SameClass<TChunkpHYs>(source);
  PixelsPerUnitX = other.PixelsPerUnitX;
  PixelsPerUnitY = other.PixelsPerUnitY;
  UnitSpecifier = other.UnitSpecifier;
}

bool TChunkpHYs::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  if (!TChunk::ReadFromStream(stream, name, length)) return false;
  if (PayloadSize != 9) return true;
  PixelsPerUnitX = ReadU32BE(Payload.data());
  PixelsPerUnitY = ReadU32BE(Payload.data() + 4);
  UnitSpecifier = Payload[8];
  return true;
}

bool TChunkpHYs::WriteToStream(TStream& stream) {
  SetDataSize(9);
  WriteU32BE(Payload.data(), PixelsPerUnitX);
  WriteU32BE(Payload.data() + 4, PixelsPerUnitY);
  Payload[8] = UnitSpecifier;
  return TChunk::WriteToStream(stream);
}
