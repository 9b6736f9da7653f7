// Image data encoding: the pixel store back into PNG rows, filtered by a per-row choice,
// compressed as one zlib stream and cut into IDAT chunks of the picture's block size;
// sequential rows or the seven Adam7 passes.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

// One deflate stream over the image data: zlib's state, the output block and the
// destination. The record ends its stream when it goes, on every way out of a write.
struct DeflateState {
  z_stream zlib{};
  std::vector<uint8_t> output;
  TStream* destination = nullptr;
  bool started = false;

  DeflateState() = default;
  DeflateState(const DeflateState&) = delete;
  DeflateState& operator=(const DeflateState&) = delete;
  ~DeflateState();
  void MakeRoom() {
    zlib.next_out = output.data();
    zlib.avail_out = static_cast<uInt>(output.size());
  }
  int64_t Produced() const { return int64_t(output.size()) - zlib.avail_out; }
};

namespace {

// zlib fails to compress only when memory runs out, or on a compression level it does not
// know; either way the write stops rather than go on or loop.
[[noreturn]] void FailDeflate(int code) {
  if (code == Z_MEM_ERROR) TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  TPngPicture::Fail<EPNGZLIBError>(std::string(PngMessages::ZlibErrorText) + PngMessages::ZlibResultText(code));
}

int StartDeflateStream(TStream& destination, int level, int32_t bufferSize, DeflateState& state) {
  state.output.assign(static_cast<size_t>(bufferSize), 0);
  state.destination = &destination;
  const int result = deflateInit2(&state.zlib, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  state.started = result == Z_OK;
  state.MakeRoom();
  return result;
}

void EndDeflateStream(DeflateState& state) {
  if (state.started) deflateEnd(&state.zlib);
  state.started = false;
  std::vector<uint8_t>().swap(state.output);
}

}  // namespace

DeflateState::~DeflateState() { EndDeflateStream(*this); }

namespace {

// --- Encoders: DIB rows into PNG sample layout --------------------------------------------------

const uint8_t* InverseOf(const TChunkIDAT& c) { return c.OwnerPicture->InverseGammaLut; }

// Indices or grey levels of Bits bits, packed from the most significant bit as the DIB holds
// them: a whole row is the DIB row's first bytes, spare bits included; a pass row is packed
// anew, its unused low bits 0.
template <int Bits>
void EncodePacked(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t*, const uint8_t*,
                  uint8_t* t) {
  if (first == 0 && step == 1) {
    std::memcpy(t, d, static_cast<size_t>(c.RowLength));
    return;
  }
  std::memset(t, 0, static_cast<size_t>(c.RowLength));
  int64_t k = 0;
  for (int64_t x = first; x < c.Columns; x += step, ++k) {
    const int64_t from = Bits * x, to = Bits * k;
    const unsigned v = (d[from >> 3] >> (8 - Bits - (from & 7))) & ((1u << Bits) - 1);
    t[to >> 3] = uint8_t(t[to >> 3] | (v << (8 - Bits - (to & 7))));
  }
}

// A 16-bit sample is its stored high byte and the low byte the picture kept, or 0.
inline uint8_t Low(const uint8_t* lowBytes, int64_t at) { return lowBytes ? lowBytes[at] : 0; }

void EncodeGrey16(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t*,
                  const uint8_t* l, uint8_t* t) {
  for (int64_t x = first; x < c.Columns; x += step, t += 2) {
    t[0] = d[x];
    t[1] = Low(l, x);
  }
}

// Red, green and blue of the DIB's pixel p (blue, green, red).
template <bool Identity>
inline void PutRgb8(uint8_t* t, const uint8_t* p, const uint8_t* inv) {
  t[0] = Corrected<Identity>(inv, p[2]);
  t[1] = Corrected<Identity>(inv, p[1]);
  t[2] = Corrected<Identity>(inv, p[0]);
}

template <bool Identity>
void EncodeRgb8(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t*, const uint8_t*,
                uint8_t* t) {
  const uint8_t* inv = InverseOf(c);
  for (int64_t x = first; x < c.Columns; x += step, t += 3) PutRgb8<Identity>(t, d + 3 * x, inv);
}

// Red, green and blue of pixel x as 16-bit samples. The low bytes went through the gamma
// table with their high bytes, and come back the same way.
inline void PutRgb16(uint8_t* t, const uint8_t* d, const uint8_t* l, const uint8_t* inv, int64_t x) {
  for (int k = 0; k < 3; ++k) {
    const int64_t at = 3 * x + 2 - k;
    t[2 * k] = inv[d[at]];
    t[2 * k + 1] = l ? inv[l[at]] : 0;
  }
}

void EncodeRgb16(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t*,
                 const uint8_t* l, uint8_t* t) {
  const uint8_t* inv = InverseOf(c);
  for (int64_t x = first; x < c.Columns; x += step, t += 6) PutRgb16(t, d, l, inv, x);
}

void EncodeGreyAlpha8(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t* a,
                      const uint8_t*, uint8_t* t) {
  for (int64_t x = first; x < c.Columns; x += step, t += 2) {
    t[0] = d[x];
    t[1] = a[x];
  }
}

void EncodeGreyAlpha16(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t* a,
                       const uint8_t* l, uint8_t* t) {
  for (int64_t x = first; x < c.Columns; x += step, t += 4) {
    t[0] = d[x];
    t[1] = Low(l, x);
    t[2] = a[x];
    t[3] = 0;
  }
}

template <bool Identity>
void EncodeRgba8(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t* a,
                 const uint8_t*, uint8_t* t) {
  const uint8_t* inv = InverseOf(c);
  for (int64_t x = first; x < c.Columns; x += step, t += 4) {
    PutRgb8<Identity>(t, d + 3 * x, inv);
    t[3] = a[x];
  }
}

void EncodeRgba16(const TChunkIDAT& c, int32_t first, int32_t step, const uint8_t* d, const uint8_t* a,
                  const uint8_t* l, uint8_t* t) {
  const uint8_t* inv = InverseOf(c);
  for (int64_t x = first; x < c.Columns; x += step, t += 8) {
    PutRgb16(t, d, l, inv, x);
    t[6] = a[x];
    t[7] = 0;
  }
}

// --- Row filters ---------------------------------------------------------------------------------
// X is the raw row, P the raw row above, s the filter step; left and upper left are 0 for
// the first s bytes. Each writes L bytes.

void FilterSub(const uint8_t* x, uint8_t* out, int32_t length, int32_t step) {
  const int32_t first = std::min(length, step);
  std::memcpy(out, x, static_cast<size_t>(first));
  for (int32_t i = first; i < length; ++i) out[i] = uint8_t(x[i] - x[i - step]);
}

void FilterUp(const uint8_t* x, const uint8_t* p, uint8_t* out, int32_t length) {
  for (int32_t i = 0; i < length; ++i) out[i] = uint8_t(x[i] - p[i]);
}

void FilterAverage(const uint8_t* x, const uint8_t* p, uint8_t* out, int32_t length, int32_t step) {
  const int32_t first = std::min(length, step);
  for (int32_t i = 0; i < first; ++i) out[i] = uint8_t(x[i] - (p[i] >> 1));
  for (int32_t i = first; i < length; ++i) out[i] = uint8_t(x[i] - ((unsigned(x[i - step]) + p[i]) >> 1));
}

void FilterPaeth(const uint8_t* x, const uint8_t* p, uint8_t* out, int32_t length, int32_t step) {
  const int32_t first = std::min(length, step);
  // Left and upper left 0: the prediction is the byte above.
  for (int32_t i = 0; i < first; ++i) out[i] = uint8_t(x[i] - p[i]);
  for (int32_t i = first; i < length; ++i) out[i] = uint8_t(x[i] - PaethPredict(x[i - step], p[i], p[i - step]));
}

// The positions from 2 on whose byte repeats one of the two before it: rows that score high
// are runs and short repeats, which deflate packs best.
int64_t RepeatScore(const uint8_t* row, int32_t length) {
  int64_t count = 0;
  for (int32_t j = 2; j < length; ++j) count += (row[j] == row[j - 1]) | (row[j] == row[j - 2]);
  return count;
}

}  // namespace

TRowEncoder RowEncoder(const TChunkIDAT& chunk, uint8_t colorType, uint8_t bitDepth) {
  const bool identity = IsIdentityTable(InverseOf(chunk));
  switch (colorType) {
    case 0:
    case 3:
      switch (bitDepth) {
        case 1: return EncodePacked<1>;
        case 4: return EncodePacked<4>;
        case 8: return EncodePacked<8>;
        case 16: return colorType == 0 ? EncodeGrey16 : nullptr;
        default: return nullptr;  // 2-bit pictures are written as 4-bit ones by their header
      }
    case 2:
      if (bitDepth == 8) return identity ? EncodeRgb8<true> : EncodeRgb8<false>;
      return bitDepth == 16 ? EncodeRgb16 : nullptr;
    case 4:
      if (bitDepth == 8) return EncodeGreyAlpha8;
      return bitDepth == 16 ? EncodeGreyAlpha16 : nullptr;
    case 6:
      if (bitDepth == 8) return identity ? EncodeRgba8<true> : EncodeRgba8<false>;
      return bitDepth == 16 ? EncodeRgba16 : nullptr;
    default: return nullptr;
  }
}

void WriteIdatChunk(TStream& stream, const uint8_t* bytes, int64_t count) {
  uint8_t frame[8];
  WriteU32BE(frame, static_cast<uint32_t>(count));
  std::memcpy(frame + 4, "IDAT", 4);
  stream.WriteBuffer(frame, 8);
  uint32_t crc = CrcUpdate(0xFFFFFFFFu, frame + 4, 4);
  if (count > 0) stream.WriteBuffer(bytes, count);
  crc = CrcUpdate(crc, bytes, count);
  WriteU32BE(frame, ~crc);
  stream.WriteBuffer(frame, 4);
}

// --- The chunk -------------------------------------------------------------------------------------

void TChunkIDAT::DeflateFeed(DeflateState& state, const uint8_t* bytes, int64_t count) {
  z_stream& z = state.zlib;
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = static_cast<uInt>(count);
  while (z.avail_in > 0) {
    // With input and room left zlib always moves on; anything else is an error.
    const int result = deflate(&z, Z_NO_FLUSH);
    if (result != Z_OK) FailDeflate(result);
    if (z.avail_out == 0) {
      WriteIdatChunk(*state.destination, state.output.data(), state.Produced());
      state.MakeRoom();
    }
  }
}

void TChunkIDAT::DeflateFinish(DeflateState& state) {
  z_stream& z = state.zlib;
  z.next_in = nullptr;
  z.avail_in = 0;
  for (;;) {
    const int result = deflate(&z, Z_FINISH);
    if (result == Z_STREAM_END) break;
    // Short of the end zlib stops only with its output full: a call that produced nothing
    // cannot go on.
    if (result != Z_OK || state.Produced() == 0) FailDeflate(result == Z_OK ? Z_BUF_ERROR : result);
    WriteIdatChunk(*state.destination, state.output.data(), state.Produced());
    state.MakeRoom();
  }
  if (state.Produced() > 0) WriteIdatChunk(*state.destination, state.output.data(), state.Produced());
  state.MakeRoom();
}

TRowFilter TChunkIDAT::ChooseRowFilter() {
  const TRowFilters allowed = OwnerPicture->RowFilters & 0x1F;
  const uint8_t* x = EncodedRow.data();
  uint8_t* previous = FilterRows[0].data() + 1;
  const int32_t length = RowLength, step = FilterStep;
  if (allowed & RowFilterBit(TRowFilter::Sub)) FilterSub(x, FilterRows[1].data() + 1, length, step);
  if (allowed & RowFilterBit(TRowFilter::Up)) FilterUp(x, previous, FilterRows[2].data() + 1, length);
  if (allowed & RowFilterBit(TRowFilter::Average)) FilterAverage(x, previous, FilterRows[3].data() + 1, length, step);
  if (allowed & RowFilterBit(TRowFilter::Paeth)) FilterPaeth(x, previous, FilterRows[4].data() + 1, length, step);
  // The raw row is the None output and the previous row of the next.
  std::memcpy(previous, x, static_cast<size_t>(length));
  if (allowed == 0 || allowed == RowFilterBit(TRowFilter::None)) return TRowFilter::None;

  // A single filter needs no scoring; otherwise the highest score wins, the earlier filter a
  // tie, and a row where nothing scores goes out unfiltered.
  TRowFilter best = TRowFilter::None;
  int64_t bestScore = 0;
  for (int f = 0; f < 5; ++f) {
    const TRowFilter filter = static_cast<TRowFilter>(f);
    if (!(allowed & RowFilterBit(filter))) continue;
    if (allowed == RowFilterBit(filter)) return filter;
    const int64_t score = RepeatScore(FilterRows[f].data() + 1, length);
    if (score > bestScore) {
      bestScore = score;
      best = filter;
    }
  }
  return best;
}

void TChunkIDAT::FeedEncodedRow(DeflateState& state) {
  const TRowFilter filter = ChooseRowFilter();
  uint8_t* row = FilterRows[static_cast<int>(filter)].data();
  row[0] = static_cast<uint8_t>(filter);
  DeflateFeed(state, row, int64_t(RowLength) + 1);
}

namespace {

// Image row y of the three planes; a plane the layout lacks gives null.
struct SourceRows {
  const uint8_t* dib;
  const uint8_t* alpha;
  const uint8_t* lowBytes;
};

SourceRows SourceRowsOf(const TChunkIHDR& h, int32_t y) {
  const int64_t offset = (int64_t(h.Height) - 1 - y) * h.Stride;
  return {h.PixelData + offset, h.AlphaData ? h.AlphaData + int64_t(y) * h.Width : nullptr,
          h.LowByteData ? h.LowByteData + offset : nullptr};
}

}  // namespace

void TChunkIDAT::EncodeSequential(DeflateState& state) {
  const TRowEncoder encode = RowEncoder(*this, ImageHeader->ColorType, ImageHeader->BitDepth);
  for (int32_t y = 0; y < Rows; ++y) {
    const SourceRows rows = SourceRowsOf(*ImageHeader, y);
    encode(*this, 0, 1, rows.dib, rows.alpha, rows.lowBytes, EncodedRow.data());
    FeedEncodedRow(state);
  }
  DeflateFinish(state);
}

void TChunkIDAT::EncodeAdam7(DeflateState& state) {
  const TRowEncoder encode = RowEncoder(*this, ImageHeader->ColorType, ImageHeader->BitDepth);
  for (int pass = 1; pass <= 7; ++pass) {
    const TAdam7Pass& p = Adam7Passes[pass - 1];
    RowLength = static_cast<int32_t>(
        RowByteCount(Adam7PassColumns(Columns, pass), ImageHeader->ColorType, ImageHeader->BitDepth));
    // The row above a pass's first row is all zeros.
    std::memset(FilterRows[0].data() + 1, 0, static_cast<size_t>(RowLength));
    if (RowLength == 0) continue;
    for (int32_t y = p.firstRow; y < Rows; y += p.rowStep) {
      const SourceRows rows = SourceRowsOf(*ImageHeader, y);
      encode(*this, p.firstColumn, p.columnStep, rows.dib, rows.alpha, rows.lowBytes, EncodedRow.data());
      FeedEncodedRow(state);
    }
  }
  DeflateFinish(state);
}

bool TChunkIDAT::WriteToStream(TStream& stream) {
  ImageHeader = HeaderChunk();
  Columns = static_cast<int32_t>(ImageHeader->Width);
  Rows = static_cast<int32_t>(ImageHeader->Height);
  int64_t rowLength = 0;
  int32_t filterStep = 0;
  OwnerPicture->RowGeometry(rowLength, filterStep);
  if (!ImageHeader->PixelData) TPngPicture::Fail<EPNGNoImageData>(PngMessages::NoImageDataText);
  if (!RowEncoder(*this, ImageHeader->ColorType, ImageHeader->BitDepth))
    TPngPicture::Fail<EPngInvalidIHDR>(PngMessages::InvalidIhdrText);
  // A row and its filter byte go to zlib in one call.
  if (rowLength <= 0 || rowLength >= int64_t(INT32_MAX)) TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  RowLength = static_cast<int32_t>(rowLength);
  FilterStep = filterStep;

  // Only the allowed filters get a buffer; the None entry is the previous row as well.
  const TRowFilters allowed = OwnerPicture->RowFilters;
  const size_t bytes = static_cast<size_t>(RowLength) + 1;
  struct Release {
    TChunkIDAT& chunk;
    ~Release() {
      std::vector<uint8_t>().swap(chunk.EncodedRow);
      for (std::vector<uint8_t>& row : chunk.FilterRows) std::vector<uint8_t>().swap(row);
    }
  } release{*this};
  EncodedRow.assign(bytes, 0);
  FilterRows[0].assign(bytes, 0);
  for (int f = 1; f < 5; ++f)
    if (allowed & RowFilterBit(static_cast<TRowFilter>(f))) FilterRows[f].resize(bytes);

  DeflateState state;
  const int started = StartDeflateStream(stream, OwnerPicture->DeflateLevel,
                                         std::max(OwnerPicture->IdatBlockSize, int32_t(65535)), state);
  if (started != Z_OK) FailDeflate(started);
  if (OwnerPicture->Interlacing == 1)
    EncodeAdam7(state);
  else
    EncodeSequential(state);
  return true;
}
