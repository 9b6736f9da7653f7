// The run-length decoders of the raster readers. Each walks its packed bytes through a
// cursor and writes through a bounded output (PackBits and PCX, whose loops carry whole
// pictures, through positions fenced the same way): a run or literal that crosses either
// end is cut there, and every packet consumes at least one byte, so no input can make a
// decoder spin.

#include <algorithm>
#include <cstring>

#include "formats/raster/ByteCursor.h"
#include "formats/raster/RasterCompression.h"

namespace {

size_t Size(int32_t size) { return size > 0 ? size_t(size) : 0; }

// Exact copies and fills of a few bytes: overlapping fixed-size stores in place of a call,
// and never a byte past `count`.
inline void CopyFew(uint8_t* dest, const uint8_t* src, size_t count) {
  if (count >= 8) {
    for (size_t i = 0; i + 8 <= count; i += 8) std::memcpy(dest + i, src + i, 8);
    std::memcpy(dest + count - 8, src + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(dest, src, 4);
    std::memcpy(dest + count - 4, src + count - 4, 4);
  } else if (count >= 2) {
    std::memcpy(dest, src, 2);
    std::memcpy(dest + count - 2, src + count - 2, 2);
  } else if (count == 1) {
    dest[0] = src[0];
  }
}

inline void FillFew(uint8_t* dest, uint8_t value, size_t count) {
  const uint64_t pattern = value * 0x0101010101010101ull;
  if (count >= 8) {
    for (size_t i = 0; i + 8 <= count; i += 8) std::memcpy(dest + i, &pattern, 8);
    std::memcpy(dest + count - 8, &pattern, 8);
  } else if (count >= 4) {
    std::memcpy(dest, &pattern, 4);
    std::memcpy(dest + count - 4, &pattern, 4);
  } else if (count >= 2) {
    std::memcpy(dest, &pattern, 2);
    std::memcpy(dest + count - 2, &pattern, 2);
  } else if (count == 1) {
    dest[0] = value;
  }
}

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
    if (count <= 64) FillFew(dest_ + written_, value, count);
    else std::memset(dest_ + written_, value, count);
    written_ += count;
  }
  void Copy(const uint8_t* bytes, size_t count) {
    count = std::min(count, Room());
    if (count <= 64) CopyFew(dest_ + written_, bytes, count);
    else std::memcpy(dest_ + written_, bytes, count);
    written_ += count;
  }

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

}  // namespace

// Positions in locals fenced by `end` and `outEnd`, as in the PCX decoder below.
void TPackbitsRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  const uint8_t* in = Source;
  const uint8_t* const end = in + Size(PackedSize);
  uint8_t* out = Dest;
  uint8_t* const outEnd = out + Size(UnpackedSize);
  while (out != outEnd && in != end) {
    const int n = int8_t(*in++);
    const size_t room = size_t(outEnd - out);
    if (n >= 0) {
      const size_t present = std::min(size_t(n) + 1, size_t(end - in));
      const size_t count = std::min(present, room);
      if (count <= 64) CopyFew(out, in, count);
      else std::memcpy(out, in, count);
      out += count;
      in += present;
    } else if (n != -128) {
      if (in == end) return;
      const size_t count = std::min(size_t(1 - n), room);
      if (count <= 64) FillFew(out, *in, count);
      else std::memset(out, *in, count);
      out += count;
      ++in;
    }
  }
}

// Eight bytes of `p` as one number, the first in the low byte.
inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// True when one of the eight bytes of v equals `byte`.
inline bool HasByte(uint64_t v, uint8_t byte) {
  const uint64_t x = v ^ (byte * 0x0101010101010101ull);
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// PCX packets are a byte or two, so the fast path below takes the bytes before the next
// run header and that run in one step without a branch on their lengths: each is written
// with an 8-byte store whose bytes past the packet are rewritten by the packets after it.
// That holds while the next kWindow packed bytes hold no 0xC0 (the only packet that writes
// nothing): they are then at least seven packets of a byte or more after the step's
// nine bytes at most, and decoding goes on through them until Dest is full. So Dest past
// the end of decoding is never touched.
//
// The loop keeps its positions in locals fenced by `end` and `outEnd`, not in a cursor:
// every byte stored into Dest could otherwise alias the cursor's fields.
void TPCXRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  constexpr size_t kWindow = 24;
  constexpr size_t kRoom = 7 + 63;  // the literals before a run header and the longest run
  const uint8_t* in = Source;
  const uint8_t* const end = in + Size(PackedSize);
  uint8_t* out = Dest;
  // Where decoding stopped (after the last whole packet), given back through the members
  // only then: they too could alias Dest.
  const uint8_t* const begin = in;
  size_t cutRun = 0;
  uint8_t cutValue = 0;
  auto stop = [&](const uint8_t* packetEnd) {
    Consumed = size_t(packetEnd - begin);
    Written = size_t(out - Dest);
    CutRun = cutRun;
    CutValue = cutValue;
  };
  uint8_t* const outEnd = out + Size(UnpackedSize);
  // Fast steps run while out is at most outFast and in at most inFast (kWindow before the
  // end of the bytes known to hold no 0xC0).
  uint8_t* const outFast = Size(UnpackedSize) >= kRoom ? outEnd - kRoom : nullptr;
  const uint8_t* clean = in;
  while (out != outEnd) {
    if (outFast && out <= outFast && size_t(end - in) >= kWindow) {
      // Look eight bytes at a time, up to 64 bytes ahead.
      const uint8_t* const reach = in + std::min<size_t>(size_t(end - in), 64);
      clean = std::max(clean, in);
      while (reach - clean >= 8 && !HasByte(Load8(clean), 0xC0)) clean += 8;
      if (size_t(clean - in) >= kWindow) {
        const uint8_t* const inFast = clean - kWindow;
        do {
          const uint64_t v = Load8(in);
          const uint64_t headers = v & (v << 1) & 0x8080808080808080ull;
          const size_t literals = headers ? size_t(__builtin_ctzll(headers)) >> 3 : 8;
          std::memcpy(out, &v, 8);
          if (literals == 8) {
            out += 8;
            in += 8;
            continue;
          }
          const size_t count = in[literals] & 0x3F;
          const uint8_t value = in[literals + 1];
          if (count <= 8) {
            const uint64_t pattern = value * 0x0101010101010101ull;
            std::memcpy(out + literals, &pattern, 8);
          } else {
            FillFew(out + literals, value, count);
          }
          out += literals + count;
          in += literals + 2;
        } while (in <= inFast && out <= outFast);
        continue;
      }
    }
    if (in == end) return stop(in);
    const uint8_t b = *in++;
    if (b < 0xC0) {
      *out++ = b;
      continue;
    }
    if (in == end) return stop(in - 1);
    const size_t length = b & 0x3F;
    const size_t count = std::min<size_t>(length, size_t(outEnd - out));
    cutRun = length - count;
    cutValue = *in;
    FillFew(out, *in++, count);
    out += count;
  }
  stop(in);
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
