// Image data decoding: the zlib stream across consecutive IDAT chunks, the row filters,
// sequential rows and the seven Adam7 passes, written into the header's pixel store.

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkIDAT, TChunk)

const TAdam7Pass Adam7Passes[7] = {
    {0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4}, {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1},
};

int32_t Adam7PassColumns(int32_t width, int pass) {
  const TAdam7Pass& p = Adam7Passes[pass - 1];
  // Signed: a pass whose first column lies at or past the width has none.
  const int64_t columns = (int64_t(width) - p.firstColumn + p.columnStep - 1) / p.columnStep;
  return columns > 0 ? static_cast<int32_t>(columns) : 0;
}

// One inflate stream over the image data: zlib's state, the input block and the source.
struct InflateState {
  z_stream zlib{};
  std::vector<uint8_t> input;
  TStream* source = nullptr;
  int64_t position = 0;  // the source's position, followed here rather than asked for
  bool started = false;
  bool ended = false;  // zlib reported the end of its stream
};

namespace {

constexpr int64_t kInputBlock = 65535;
// Bytes of rows inflated at once: large enough that zlib spends its time in its fast loop
// rather than in refilling its window between calls.
constexpr int64_t kBatchBytes = 256 * 1024;
// Room after the last row of a buffer for a pixel loaded and stored 8 bytes wide, and for
// the load of the pixel after the last.
constexpr int64_t kPixelSlack = 16;

int StartInflateStream(TStream& source, InflateState& state) {
  state.zlib = z_stream{};
  state.input.assign(static_cast<size_t>(kInputBlock), 0);
  state.source = &source;
  state.position = source.Position();
  const int result = inflateInit(&state.zlib);
  state.started = result == Z_OK;
  return result;
}

void EndInflateStream(InflateState& state) {
  if (state.started) inflateEnd(&state.zlib);
  state.started = false;
  std::vector<uint8_t>().swap(state.input);
}

[[noreturn]] void FailZlib(int code) {
  TPngPicture::Fail<EPNGZLIBError>(std::string(PngMessages::ZlibErrorText) + PngMessages::ZlibResultText(code));
}

[[noreturn]] void FailCrc() { TPngPicture::Fail<EPngInvalidCRC>(PngMessages::InvalidCrcText); }

// Reads the 4-byte CRC that ends a chunk and checks it against the running value.
void CheckChunkCrc(InflateState& state, uint32_t crc) {
  uint8_t stored[4];
  const int64_t got = ReadUpTo(*state.source, stored, 4);
  state.position += got;
  if (got != 4 || ReadU32BE(stored) != ~crc) FailCrc();
}

// --- Row filters ---------------------------------------------------------------------------
// The bytes one filter step back are carried in registers, one per byte of a pixel, so that
// each byte of a row costs one load of the row above and no reload of what was just written.

template <int Step>
void UnfilterSub(uint8_t* row, int32_t length) {
  if (length <= Step) return;
  uint8_t left[Step];
  for (int k = 0; k < Step; ++k) left[k] = row[k];
  for (int32_t i = Step; i + Step <= length; i += Step)
    for (int k = 0; k < Step; ++k) left[k] = row[i + k] = uint8_t(row[i + k] + left[k]);
}

void UnfilterUp(uint8_t* row, const uint8_t* above, int32_t length) {
  for (int32_t i = 0; i < length; ++i) row[i] = uint8_t(row[i] + above[i]);
}

template <int Step>
void UnfilterAverage(uint8_t* row, const uint8_t* above, int32_t length) {
  const int32_t first = std::min(length, Step);
  for (int32_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + (above[i] >> 1));
  if (length <= Step) return;
  unsigned left[Step];
  for (int k = 0; k < Step; ++k) left[k] = row[k];
  for (int32_t i = Step; i + Step <= length; i += Step)
    for (int k = 0; k < Step; ++k) left[k] = row[i + k] = uint8_t(row[i + k] + ((left[k] + above[i + k]) >> 1));
}

template <int Step>
void UnfilterPaeth(uint8_t* row, const uint8_t* above, int32_t length) {
  // Left and upper left are 0 for the first pixel: the prediction is the byte above.
  const int32_t first = std::min(length, Step);
  for (int32_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + above[i]);
  if (length <= Step) return;
  int left[Step], upperLeft[Step];
  for (int k = 0; k < Step; ++k) left[k] = row[k], upperLeft[k] = above[k];
  for (int32_t i = Step; i + Step <= length; i += Step) {
    for (int k = 0; k < Step; ++k) {
      // PaethPredict, with its ties, as two replacements of the left byte.
      int predicted = left[k], nearest;
      const int b = above[i + k], c = upperLeft[k];
      const int towardB = b - c, towardA = predicted - c;
      const int pb = std::abs(towardA), pc = std::abs(towardB + towardA);
      nearest = std::abs(towardB);
      if (pb < nearest) nearest = pb, predicted = b;
      if (pc < nearest) predicted = c;
      left[k] = row[i + k] = uint8_t(row[i + k] + predicted);
      upperLeft[k] = b;
    }
  }
}

#if defined(__SSE2__)
// Pixels of 3 to 8 bytes, one at a time in the low lanes of a register: the row's bytes
// depend on the pixel before, but the bytes of one pixel do not depend on each other. A
// pixel is loaded and stored 4 or 8 bytes wide, the bytes past it written back unchanged;
// the row buffers have room past their last row for that.
template <int Step>
inline __m128i LoadPixel(const uint8_t* p) {
  if constexpr (Step <= 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(int(v));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

template <int Step>
inline void StorePixel(uint8_t* p, __m128i v) {
  if constexpr (Step <= 4) {
    const uint32_t x = uint32_t(_mm_cvtsi128_si32(v));
    std::memcpy(p, &x, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// The pixel's own bytes of `result`, the bytes after it from `original`.
template <int Step>
inline __m128i KeepPixel(__m128i result, __m128i original) {
  if constexpr (Step == 4 || Step == 8) {
    return result;
  } else {
    const __m128i own = Step < 4 ? _mm_cvtsi32_si128(int((1u << (8 * Step)) - 1))
                                 : _mm_set_epi32(0, 0, int((1u << (8 * (Step - 4))) - 1), -1);
    return _mm_or_si128(_mm_and_si128(own, result), _mm_andnot_si128(own, original));
  }
}

// Each pixel's stored bytes are loaded before the pixel ahead of it is written: a load that
// overlaps the bytes of a store just made waits for it, pixels of 3 and 6 bytes would
// otherwise do so at every step.
template <int Step>
void UnfilterAverageWide(uint8_t* row, const uint8_t* above, int32_t length) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i left = _mm_setzero_si128(), x = LoadPixel<Step>(row);
  for (int32_t i = 0; i + Step <= length; i += Step) {
    const __m128i b = LoadPixel<Step>(above + i), next = LoadPixel<Step>(row + i + Step);
    // (left + above) >> 1 without overflow: the rounded-up mean less the dropped half.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, b), _mm_and_si128(_mm_xor_si128(left, b), one));
    left = KeepPixel<Step>(_mm_add_epi8(x, mean), x);
    StorePixel<Step>(row + i, left);
    x = next;
  }
}

template <int Step>
void UnfilterPaethWide(uint8_t* row, const uint8_t* above, int32_t length) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;  // left and upper left, in 16-bit lanes
  __m128i x = LoadPixel<Step>(row);
  for (int32_t i = 0; i + Step <= length; i += Step) {
    const __m128i next = LoadPixel<Step>(row + i + Step);
    const __m128i b = _mm_unpacklo_epi8(LoadPixel<Step>(above + i), zero);
    const __m128i towardB = _mm_sub_epi16(b, c), towardA = _mm_sub_epi16(a, c);
    const __m128i sum = _mm_add_epi16(towardB, towardA);
    __m128i nearest = _mm_max_epi16(towardB, _mm_sub_epi16(zero, towardB));
    const __m128i pb = _mm_max_epi16(towardA, _mm_sub_epi16(zero, towardA));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    const __m128i takeB = _mm_cmplt_epi16(pb, nearest);
    nearest = _mm_min_epi16(nearest, pb);
    __m128i predicted = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, a));
    const __m128i takeC = _mm_cmplt_epi16(pc, nearest);
    predicted = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, predicted));
    const __m128i result = KeepPixel<Step>(_mm_add_epi8(x, _mm_packus_epi16(predicted, zero)), x);
    StorePixel<Step>(row + i, result);
    a = _mm_unpacklo_epi8(result, zero);
    c = b;
    x = next;
  }
}
#else
template <int Step>
void UnfilterAverageWide(uint8_t* row, const uint8_t* above, int32_t length) {
  UnfilterAverage<Step>(row, above, length);
}
template <int Step>
void UnfilterPaethWide(uint8_t* row, const uint8_t* above, int32_t length) {
  UnfilterPaeth<Step>(row, above, length);
}
#endif

template <int Step>
void Unfilter(uint8_t type, uint8_t* row, const uint8_t* above, int32_t length) {
  switch (type) {
    case 1: UnfilterSub<Step>(row, length); break;
    case 2: UnfilterUp(row, above, length); break;
    // Pixels of 3 bytes and more take the register form.
    case 3:
      if constexpr (Step >= 3) UnfilterAverageWide<Step>(row, above, length);
      else UnfilterAverage<Step>(row, above, length);
      break;
    case 4:
      if constexpr (Step >= 3) UnfilterPaethWide<Step>(row, above, length);
      else UnfilterPaeth<Step>(row, above, length);
      break;
    default: break;  // None, and unknown types: the row as stored
  }
}

}  // namespace

void TChunkIDAT::UnfilterRow(uint8_t* current, const uint8_t* previous) const {
  const uint8_t type = current[0];
  uint8_t* row = current + 1;
  const uint8_t* above = previous + 1;
  // Filter steps are whole pixels: 1 to 8 bytes; rows are whole pixels of them.
  switch (FilterStep) {
    case 2: Unfilter<2>(type, row, above, RowLength); break;
    case 3: Unfilter<3>(type, row, above, RowLength); break;
    case 4: Unfilter<4>(type, row, above, RowLength); break;
    case 6: Unfilter<6>(type, row, above, RowLength); break;
    case 8: Unfilter<8>(type, row, above, RowLength); break;
    default: Unfilter<1>(type, row, above, RowLength); break;
  }
}

// --- Reading the compressed data -------------------------------------------------------------

int64_t TChunkIDAT::ReadCompressed(InflateState& state, uint8_t* dest, int64_t count, int64_t& dataEnd,
                                   uint32_t& crc) {
  z_stream& z = state.zlib;
  z.next_out = dest;
  z.avail_out = static_cast<uInt>(count);
  while (z.avail_out > 0) {
    // A stream that has ended stays ended: more rows cannot come from it.
    if (state.ended) FailZlib(Z_STREAM_END);
    if (z.avail_in == 0) {
      // The current chunk is used up: check it and go on with the next, which must be image
      // data too. Each chunk passed costs at least its 12 framing bytes of the file.
      while (state.position >= dataEnd) {
        CheckChunkCrc(state, crc);
        uint8_t frame[8];
        const int64_t got = ReadUpTo(*state.source, frame, 8);
        state.position += got;
        if (got != 8) TPngPicture::Fail<EPngUnexpectedEnd>(PngMessages::UnexpectedEndText);
        if (!SameChunkName(frame + 4, "IDAT"))
          TPngPicture::Fail<EPNGMissingMultipleIDAT>(PngMessages::MissingMultipleIdatText);
        crc = CrcUpdate(0xFFFFFFFFu, frame + 4, 4);
        const uint32_t length = ReadU32BE(frame);
        dataEnd = state.position + length;
      }
      const int64_t want = std::min(kInputBlock, dataEnd - state.position);
      const int64_t got = ReadUpTo(*state.source, state.input.data(), want);
      state.position += got;
      if (got == 0) break;  // the file ends inside the image data
      crc = CrcUpdate(crc, state.input.data(), got);
      z.next_in = state.input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result < 0 || result == Z_NEED_DICT) FailZlib(result);
    if (result == Z_STREAM_END) {
      state.ended = true;
      if (z.avail_out > 0) FailZlib(result);
    }
  }
  return count - static_cast<int64_t>(z.avail_out);
}

// --- The row loops -----------------------------------------------------------------------------

namespace {

// Image row y of the three planes; a plane the layout lacks gives null.
struct PlaneRows {
  uint8_t* dib;
  uint8_t* alpha;
  uint8_t* lowBytes;
};

PlaneRows RowsOf(const TChunkIHDR& h, int32_t y) {
  const int64_t offset = (int64_t(h.Height) - 1 - y) * h.Stride;
  return {h.PixelData + offset, h.AlphaData ? h.AlphaData + int64_t(y) * h.Width : nullptr,
          h.LowByteData ? h.LowByteData + offset : nullptr};
}

}  // namespace

template <typename Convert>
bool TChunkIDAT::DecodeRows(InflateState& state, uint32_t& crc, int32_t first, int32_t step, Convert convert) {
  if (first >= Rows || RowLength == 0) return true;
  const int64_t rowBytes = int64_t(RowLength) + 1;
  const int64_t total = (int64_t(Rows) - first + step - 1) / step;
  const int64_t batch = std::min<int64_t>(total, (int64_t(RowPair[0].size()) - kPixelSlack) / rowBytes);
  // The row above the first row is all zeros.
  const uint8_t* above = RowPair[1 - ActiveRow].data();
  std::memset(RowPair[1 - ActiveRow].data(), 0, static_cast<size_t>(rowBytes));
  for (int64_t done = 0; done < total;) {
    const int64_t wanted = std::min(batch, total - done) * rowBytes;
    uint8_t* rows = RowPair[ActiveRow].data();
    const int64_t got = ReadCompressed(state, rows, wanted, DataEnd, crc);
    if (got == 0) return false;
    // A row cut short by the end of the file is completed with zeros, never with the bytes
    // of an older row.
    const int64_t complete = (got + rowBytes - 1) / rowBytes;
    std::memset(rows + got, 0, static_cast<size_t>(complete * rowBytes - got));
    for (int64_t k = 0; k < complete; ++k) {
      uint8_t* row = rows + k * rowBytes;
      UnfilterRow(row, above);
      convert(static_cast<int32_t>(first + (done + k) * step), row + 1);
      above = row;
    }
    ActiveRow ^= 1;
    done += complete;
    if (got < wanted) return false;
  }
  return true;
}

void TChunkIDAT::DecodeSequential(InflateState& state, uint32_t& crc) {
  const TRowConverter convert = SequentialRowConverter(*this, ImageHeader->ColorType, ImageHeader->BitDepth);
  if (!convert) return;  // no layout: the header refuses such pictures
  DecodeRows(state, crc, 0, 1, [&](int32_t y, const uint8_t* row) {
    const PlaneRows planes = RowsOf(*ImageHeader, y);
    convert(*this, row, planes.dib, planes.alpha, planes.lowBytes);
  });
}

void TChunkIDAT::DecodeAdam7(InflateState& state, uint32_t& crc) {
  const TPassRowConverter convert = InterlacedRowConverter(ImageHeader->ColorType, ImageHeader->BitDepth);
  if (!convert) return;
  for (int pass = 1; pass <= 7; ++pass) {
    const TAdam7Pass& p = Adam7Passes[pass - 1];
    RowLength = static_cast<int32_t>(
        RowByteCount(Adam7PassColumns(Columns, pass), ImageHeader->ColorType, ImageHeader->BitDepth));
    const bool whole = DecodeRows(state, crc, p.firstRow, p.rowStep, [&](int32_t r, const uint8_t* row) {
      const PlaneRows planes = RowsOf(*ImageHeader, r);
      convert(*this, pass, row, planes.dib, planes.alpha, planes.lowBytes);
    });
    if (!whole) return;
  }
}

void TChunkIDAT::InstallGrayPalette() {
  if (ImageHeader->ColorType != 0 && ImageHeader->ColorType != 4) return;
  const int count = 1 << ImageHeader->BitmapInfo.bmiHeader.biBitCount;
  const uint8_t* gamma = OwnerPicture->GammaLut;
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t level = gamma[MulDiv(i, 255, count - 1) & 0xFF];
    entries[static_cast<size_t>(i)] = {level, level, level, 0};
  }
  OwnerPicture->SetPalette(CreateLogicalPalette(entries));
}

// --- Reading the chunk -----------------------------------------------------------------------

bool TChunkIDAT::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  ImageHeader = HeaderChunk();
  if (ImageHeader->UsesPalette) InstallGrayPalette();
  Columns = static_cast<int32_t>(ImageHeader->Width);
  Rows = static_cast<int32_t>(ImageHeader->Height);
  uint32_t crc = CrcUpdate(0xFFFFFFFFu, name, 4);
  int64_t rowLength = 0;
  int32_t filterStep = 0;
  OwnerPicture->RowGeometry(rowLength, filterStep);
  RowLength = static_cast<int32_t>(rowLength);  // at most 8 × 65535 bytes
  FilterStep = filterStep;

  InflateState state;
  StartInflateStream(stream, state);
  DataEnd = state.position + length;
  // Room for a batch of full rows in each buffer, and at least one row.
  const int64_t rowBytes = int64_t(RowLength) + 1;
  const int64_t batchRows = std::clamp<int64_t>(kBatchBytes / rowBytes, 1, std::max(Rows, 1));
  for (std::vector<uint8_t>& buffer : RowPair)
    buffer.assign(static_cast<size_t>(batchRows * rowBytes + kPixelSlack), 0);
  ActiveRow = 1;
  try {
    if (OwnerPicture->Interlacing == 1)
      DecodeAdam7(state, crc);
    else
      DecodeSequential(state, crc);
    // The rows were complete before the chunk was: the rest of its data still counts in
    // its CRC.
    while (state.position < DataEnd) {
      const int64_t want = std::min(kInputBlock, DataEnd - state.position);
      const int64_t got = ReadUpTo(stream, state.input.data(), want);
      state.position += got;
      if (got == 0) break;
      crc = CrcUpdate(crc, state.input.data(), got);
    }
    CheckChunkCrc(state, crc);
  } catch (...) {
    EndInflateStream(state);
    for (std::vector<uint8_t>& buffer : RowPair) std::vector<uint8_t>().swap(buffer);
    throw;
  }
  EndInflateStream(state);
  for (std::vector<uint8_t>& buffer : RowPair) std::vector<uint8_t>().swap(buffer);
  return true;
}
