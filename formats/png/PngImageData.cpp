// Image data decoding: the zlib stream across consecutive IDAT chunks, the row filters,
// sequential rows and the seven Adam7 passes, written into the header's pixel store.

#include <zlib.h>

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
      const int a = left[k], b = above[i + k], c = upperLeft[k];
      const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
      const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      left[k] = row[i + k] = uint8_t(row[i + k] + predicted);
      upperLeft[k] = b;
    }
  }
}

template <int Step>
void Unfilter(uint8_t type, uint8_t* row, const uint8_t* above, int32_t length) {
  switch (type) {
    case 1: UnfilterSub<Step>(row, length); break;
    case 2: UnfilterUp(row, above, length); break;
    case 3: UnfilterAverage<Step>(row, above, length); break;
    case 4: UnfilterPaeth<Step>(row, above, length); break;
    default: break;  // None, and unknown types: the row as stored
  }
}

}  // namespace

void TChunkIDAT::UnfilterRow() {
  uint8_t* current = RowPair[ActiveRow].data();
  const uint8_t* previous = RowPair[1 - ActiveRow].data();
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
        segments_.push_back({state.position, length});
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

void TChunkIDAT::DecodeSequential(InflateState& state, uint32_t& crc) {
  const TRowConverter convert = SequentialRowConverter(*this, ImageHeader->ColorType, ImageHeader->BitDepth);
  if (!convert) return;  // no layout: the header refuses such pictures
  const int64_t count = int64_t(RowLength) + 1;
  for (int32_t y = 0; y < Rows; ++y) {
    uint8_t* row = RowPair[ActiveRow].data();
    const int64_t got = ReadCompressed(state, row, count, DataEnd, crc);
    if (got == 0) return;
    // A row cut short by the end of the file is completed with zeros, never with the bytes
    // of an older row.
    if (got < count) std::memset(row + got, 0, static_cast<size_t>(count - got));
    UnfilterRow();
    const PlaneRows planes = RowsOf(*ImageHeader, y);
    convert(*this, row + 1, planes.dib, planes.alpha, planes.lowBytes);
    ActiveRow ^= 1;
  }
}

void TChunkIDAT::DecodeAdam7(InflateState& state, uint32_t& crc) {
  const TPassRowConverter convert = InterlacedRowConverter(ImageHeader->ColorType, ImageHeader->BitDepth);
  if (!convert) return;
  for (int pass = 1; pass <= 7; ++pass) {
    const TAdam7Pass& p = Adam7Passes[pass - 1];
    RowLength = static_cast<int32_t>(
        RowByteCount(Adam7PassColumns(Columns, pass), ImageHeader->ColorType, ImageHeader->BitDepth));
    // The row above a pass's first row is all zeros.
    std::memset(RowPair[1 - ActiveRow].data(), 0, static_cast<size_t>(RowLength) + 1);
    if (RowLength == 0) continue;
    const int64_t count = int64_t(RowLength) + 1;
    for (int32_t r = p.firstRow; r < Rows; r += p.rowStep) {
      uint8_t* row = RowPair[ActiveRow].data();
      const int64_t got = ReadCompressed(state, row, count, DataEnd, crc);
      if (got == 0) break;
      if (got < count) std::memset(row + got, 0, static_cast<size_t>(count - got));
      UnfilterRow();
      const PlaneRows planes = RowsOf(*ImageHeader, r);
      convert(*this, pass, row + 1, planes.dib, planes.alpha, planes.lowBytes);
      ActiveRow ^= 1;
    }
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
  segments_.assign(1, Segment{state.position, length});
  // Zero-filled, so that the first row's row above is zeros.
  for (std::vector<uint8_t>& buffer : RowPair) buffer.assign(static_cast<size_t>(RowLength) + 1, 0);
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
  KeepCompressedData(stream);
  return true;
}

void TChunkIDAT::KeepCompressedData(TStream& stream) {
  // Every segment was read in full and passed its CRC, so the total is data the file holds.
  int64_t total = 0;
  for (const Segment& s : segments_) total += s.length;
  if (total > kMaxChunkLength) TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText);
  const int64_t end = stream.Position();
  SetDataSize(static_cast<int32_t>(total));
  int64_t at = 0;
  for (const Segment& s : segments_) {
    stream.SetPosition(s.start);
    at += ReadUpTo(stream, Payload.data() + at, s.length);
  }
  std::vector<Segment>().swap(segments_);
  stream.SetPosition(end);
}
