// The run-length decoders of the raster readers. Each walks its packed bytes through a
// cursor and writes through a bounded output: a run or literal that crosses either end is
// cut there, and every packet consumes at least one byte, so no input can make a decoder
// spin.

#include <algorithm>
#include <cstring>

#include "formats/raster/ByteCursor.h"
#include "formats/raster/RasterCompression.h"

namespace {

size_t Size(int32_t size) { return size > 0 ? size_t(size) : 0; }

// The output side of a decoder: writes never pass the room it was given.
class TOutput {
 public:
  TOutput(uint8_t* dest, int32_t size) : dest_(dest), room_(Size(size)) {}
  bool Full() const { return written_ == room_; }
  size_t Room() const { return room_ - written_; }
  void Put(uint8_t value) {
    if (written_ < room_) dest_[written_++] = value;
  }
  void Fill(uint8_t value, size_t count) {
    count = std::min(count, Room());
    if (count == 0) return;
    std::memset(dest_ + written_, value, count);
    written_ += count;
  }
  void Copy(const uint8_t* bytes, size_t count) {
    count = std::min(count, Room());
    if (count == 0) return;
    std::memcpy(dest_ + written_, bytes, count);
    written_ += count;
  }
  uint8_t* Next() { return dest_ + written_; }
  void Advance(size_t count) { written_ += count; }

 private:
  uint8_t* dest_;
  size_t room_;
  size_t written_ = 0;
};

TByteCursor Input(const uint8_t* source, int32_t size) { return TByteCursor({source, Size(size)}); }

// A literal of `count` bytes: the bytes present are copied (cut to the room); false when
// the packed data end inside it.
bool CopyLiteral(TByteCursor& in, TOutput& out, size_t count) {
  const size_t present = std::min(count, in.Remaining());
  out.Copy(in.Take(present), present);
  return present == count;
}

// A run of `count` copies of the next byte; false when that byte is missing.
bool FillRun(TByteCursor& in, TOutput& out, size_t count) {
  uint8_t value;
  if (!in.ReadByte(value)) return false;
  out.Fill(value, count);
  return true;
}

// True when one of the eight bytes has both top bits set (a PCX run header).
inline bool HasPcxRunHeader(uint64_t v) { return (v & (v << 1) & 0x8080808080808080ull) != 0; }

}  // namespace

void TPackbitsRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TByteCursor in = Input(Source, PackedSize);
  TOutput out(Dest, UnpackedSize);
  uint8_t header;
  while (!out.Full() && in.ReadByte(header)) {
    const int n = int8_t(header);
    if (n >= 0) {
      if (!CopyLiteral(in, out, size_t(n) + 1)) return;
    } else if (n != -128) {
      if (!FillRun(in, out, size_t(1 - n))) return;
    }
  }
}

void TPCXRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TByteCursor in = Input(Source, PackedSize);
  TOutput out(Dest, UnpackedSize);
  while (!out.Full()) {
    // Photographs are mostly bytes below 0xC0, each standing for itself: eight at a time.
    while (in.Remaining() >= 8 && out.Room() >= 8) {
      uint64_t chunk;
      std::memcpy(&chunk, in.Peek(8), 8);
      if (HasPcxRunHeader(chunk)) break;
      std::memcpy(out.Next(), in.Take(8), 8);
      out.Advance(8);
    }
    uint8_t b;
    if (!in.ReadByte(b)) return;
    if (b >= 0xC0) {
      if (!FillRun(in, out, b & 0x3F)) return;
    } else {
      out.Put(b);
    }
  }
}

void TSGIRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TByteCursor in = Input(Source, PackedSize);
  TOutput out(Dest, UnpackedSize);
  if (SampleSize == 1) {
    uint8_t control;
    while (!out.Full() && in.ReadByte(control)) {
      const size_t n = control & 0x7F;
      if (n == 0) return;
      const bool ok = (control & 0x80) ? CopyLiteral(in, out, n) : FillRun(in, out, n);
      if (!ok) return;
    }
    return;
  }
  // 16-bit units, most significant byte first; each sample keeps its first byte.
  while (!out.Full()) {
    const uint8_t* control = in.Take(2);
    if (!control) return;
    const size_t n = control[1] & 0x7F;
    if (n == 0) return;
    if (control[1] & 0x80) {
      for (size_t i = 0; i < n && !out.Full(); ++i) {
        const uint8_t* unit = in.Take(2);
        if (!unit) return;
        out.Put(unit[0]);
      }
    } else {
      const uint8_t* unit = in.Take(2);
      if (!unit) return;
      out.Fill(unit[0], n);
    }
  }
}

void TCUTRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TByteCursor in = Input(Source, PackedSize);
  TOutput out(Dest, UnpackedSize);
  in.Skip(std::min<size_t>(2, in.Remaining()));  // the row's byte count, not used
  uint8_t control;
  while (in.ReadByte(control) && control != 0) {
    const size_t n = control & 0x7F;
    if (control & 0x80) {
      if (!FillRun(in, out, n)) break;
    } else {
      // A literal past the row's room is consumed whole, so the next packet is found.
      const size_t present = std::min(n, in.Remaining());
      const uint8_t* bytes = in.Take(present);
      out.Copy(bytes, present);
    }
  }
  Source += in.Position();
}

void TRLADecoder::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TByteCursor in = Input(Source, PackedSize);
  TOutput out(Dest, UnpackedSize);
  uint8_t header;
  while (!out.Full() && in.ReadByte(header)) {
    const int c = int8_t(header);
    const bool ok = c >= 0 ? FillRun(in, out, size_t(c) + 1) : CopyLiteral(in, out, size_t(-c));
    if (!ok) return;
  }
}
