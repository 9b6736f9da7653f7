// The run-length decoders of the raster readers. Each walks its packed bytes through a
// cursor and writes through a bounded output (PackBits and PCX, whose loops carry whole
// pictures, through positions fenced the same way): a run or literal that crosses either
// end is cut there, and every packet consumes at least one byte, so no input can make a
// decoder spin.

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// The PCX decoder's block loop. PCX packets are a byte or two and most write a byte or a
// few, so a loop that takes one packet at a time, each found only once the one before it
// is known, is slow on pictures with detail. The block loop finds the run headers of 64
// packed bytes at once from a mask of the bytes with both top bits set, then copies each
// stretch of literals and fills each run with 16-byte stores that may run up to 16 bytes
// past what the packet writes; the packets after it write those bytes again.
constexpr size_t kPcxBlock = 64;
// Reads reach this far past a block's start: a literal stretch is copied 16 bytes at once.
constexpr size_t kPcxBlockReach = kPcxBlock + 16;
// What one block can write, stores that run ahead included: every packed byte a run of 63.
constexpr size_t kPcxBlockMostOutput = kPcxBlock * 63 + 16;
// How far stores run past the output of the packets decoded so far.
constexpr size_t kPcxRunAhead = 16;
// The packed bytes at the end that the packet-by-packet loop always decodes. They must write
// at least kPcxRunAhead bytes, so that where the block loop stopped nothing it stored ahead
// of the output survives; else the block loop is not used at all.
constexpr size_t kPcxTail = 256;

// Bit i set where byte i of the 64 from `p` has both top bits set.
inline uint64_t HighBytes(const uint8_t* p) {
  uint64_t bits = 0;
  for (size_t k = 0; k < kPcxBlock / 8; ++k) {
    uint64_t v;
    std::memcpy(&v, p + 8 * k, 8);  // the first byte in the low byte
    const uint64_t high = v & (v << 1) & 0x8080808080808080ull;
    // Bit 7 of byte j to bit j of the top byte; the products' bits never overlap.
    bits |= (((high >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
  }
  return bits;
}

// The run headers among the `high` bytes of a block that starts at a packet: in each stretch
// of such bytes the first, third, ... are headers and the others the values of the headers
// before them. Adding a stretch's first bit clears the stretch (the carry stops at the
// first clear bit above it), which picks out the stretches that start at even places.
inline uint64_t RunHeaders(uint64_t high) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  const uint64_t firsts = high & ~(high << 1);
  const uint64_t evenStretches = high & ~(high + (firsts & kEven));
  return (evenStretches & kEven) | (high & ~evenStretches & ~kEven);
}

inline void FillPcxRun(uint8_t* out, uint8_t value, size_t count) {
  const uint64_t pattern = value * 0x0101010101010101ull;
  for (size_t i = 0; i < count; i += 16) {
    std::memcpy(out + i, &pattern, 8);
    std::memcpy(out + i + 8, &pattern, 8);
  }
}

// Decodes whole blocks from `in` while kPcxBlockReach bytes remain before `stop` and a
// block's most output fits before `outEnd`; returns the new output position. Each block
// starts at a packet.
uint8_t* DecodePcxBlocks(const uint8_t*& inRef, const uint8_t* const stop, uint8_t* out, uint8_t* const outEnd) {
  const uint8_t* in = inRef;
  while (size_t(stop - in) >= kPcxBlockReach && size_t(outEnd - out) >= kPcxBlockMostOutput) {
    uint64_t headers = RunHeaders(HighBytes(in));
    size_t next = 0;  // the packet after the last one decoded
    while (headers) {
      const size_t at = size_t(__builtin_ctzll(headers));
      headers &= headers - 1;
      const size_t literals = at - next;
      const size_t count = in[at] & 0x3F;
      std::memcpy(out, in + next, 16);
      if ((literals | count) > 16) [[unlikely]] {
        for (size_t i = 16; i < literals; i += 16) std::memcpy(out + i, in + next + i, 16);
        out += literals;
        FillPcxRun(out, in[at + 1], count);
      } else {
        out += literals;
        FillPcxRun(out, in[at + 1], 16);
      }
      out += count;
      next = at + 2;  // a header at byte 63 takes its value from the next block's first byte
    }
    for (size_t i = next; i < kPcxBlock; i += 16) std::memcpy(out + (i - next), in + i, 16);
    if (next < kPcxBlock) {
      out += kPcxBlock - next;
      next = kPcxBlock;
    }
    in += next;
  }
  inRef = in;
  return out;
}

#if defined(__x86_64__)
// On photographs most PCX packets are a literal or a run of one to three, a packet every
// two bytes or so. With SSSE3, the block loop takes eight packed bytes at a packet at once:
// a byte shuffle picked by the counts of their headers of 1 to 3 drops the headers and
// repeats their values, up to the first header of another count, whose run is filled
// next. Eight bytes whose last is a header leave it to the next eight.
constexpr size_t kPcxWindow = 8;

// The shuffle and the output length of eight packed bytes, indexed by the bits 0 and 1 of
// the counts of the headers among the first seven (bit i and bit 7 + i for byte i, 0 for a
// byte that is no header). The eighth byte counts as a literal.
struct TPcxShuffles {
  alignas(16) uint8_t pattern[1 << 14][16];
  uint8_t length[1 << 14];

  TPcxShuffles() {
    for (size_t index = 0; index < (1u << 14); ++index) {
      size_t n = 0;
      for (size_t i = 0; i < kPcxWindow;) {
        const size_t count = i < 7 ? ((index >> i) & 1) + 2 * ((index >> (7 + i)) & 1) : 0;
        if (count == 0) {
          pattern[index][n++] = uint8_t(i++);
          continue;
        }
        // Headers never follow each other: no index with two in a row is used.
        for (size_t k = 0; k < count && n < 16; ++k) pattern[index][n++] = uint8_t(i + 1);
        i += 2;
      }
      length[index] = uint8_t(n);
      while (n < 16) pattern[index][n++] = 0x80;
    }
  }
};

const TPcxShuffles& PcxShuffles() {
  static const TPcxShuffles* const shuffles = new TPcxShuffles;  // 270 KB, made on first use
  return *shuffles;
}

// The bits of 64 bytes, one per byte: movemask of each 16-byte quarter.
template <class Bits>
__attribute__((target("ssse3"))) inline uint64_t Mask64(const __m128i (&v)[4], Bits bits) {
  uint64_t mask = 0;
  for (size_t k = 0; k < 4; ++k) mask |= uint64_t(uint32_t(_mm_movemask_epi8(bits(v[k])))) << (16 * k);
  return mask;
}

// Writes the output of the eight bytes at `in` for the shuffle `index`, their eighth taken
// as a literal, and returns its length.
__attribute__((target("ssse3"))) inline size_t ShufflePcxWindow(const TPcxShuffles& shuffles, size_t index,
                                                                  const uint8_t* in, uint8_t* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.pattern[index]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, pattern));
  return shuffles.length[index];
}

__attribute__((target("ssse3"))) uint8_t* DecodePcxBlocksSsse3(const uint8_t*& inRef, const uint8_t* const stop,
                                                                 uint8_t* out, uint8_t* const outEnd) {
  const TPcxShuffles& shuffles = PcxShuffles();
  const uint8_t* in = inRef;
  while (size_t(stop - in) >= kPcxBlockReach && size_t(outEnd - out) >= kPcxBlockMostOutput) {
    __m128i v[4];
    for (size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
    // Both top bits; bits 0 and 1 of the count; counts with bits 2 to 5 clear.
    const uint64_t high = Mask64(v, [](__m128i x) { return _mm_and_si128(x, _mm_slli_epi16(x, 1)); });
    const uint64_t low0 = Mask64(v, [](__m128i x) { return _mm_slli_epi16(x, 7); });
    const uint64_t low1 = Mask64(v, [](__m128i x) { return _mm_slli_epi16(x, 6); });
    const uint64_t below4 = Mask64(v, [](__m128i x) {
      return _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(0x3C)), _mm_setzero_si128());
    });
    const uint64_t headers = RunHeaders(high);
    const uint64_t bit0 = headers & low0, bit1 = headers & low1;
    const uint64_t others = headers & ~(below4 & (low0 | low1));  // counts of 0 or 4 and more
    size_t at = 0;  // at a packet
    auto shuffle = [&](size_t shuffled, uint64_t before) {
      const size_t index = ((bit0 >> at) & before) | ((bit1 >> at) & before) << 7;
      // Less the output of the bytes after the shuffled ones.
      out += ShufflePcxWindow(shuffles, index, in + at, out) - (kPcxWindow - shuffled);
      at += shuffled;
    };
    while (at <= kPcxBlock - kPcxWindow) {
      const uint64_t othersHere = (others >> at) & 0x7F;
      if (othersHere == 0) [[likely]] {
        shuffle(kPcxWindow - ((headers >> (at + 7)) & 1), 0x7F);
      } else {
        // The bytes before the first other header, then its run.
        const size_t shuffled = size_t(__builtin_ctzll(othersHere));
        shuffle(shuffled, (uint64_t(1) << shuffled) - 1);
        const size_t count = in[at] & 0x3F;
        FillPcxRun(out, in[at + 1], count);
        out += count;
        at += 2;
      }
    }
    in += at;
  }
  inRef = in;
  return out;
}

bool HasPcxShuffles() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// The bytes the packets from `in` (at a packet) to `end` write, counted up to `enough`.
size_t PcxOutputLength(const uint8_t* in, const uint8_t* const end, size_t enough) {
  size_t length = 0;
  while (in != end && length < enough) {
    const uint8_t b = *in++;
    if (b < 0xC0) {
      ++length;
    } else if (in != end) {
      length += b & 0x3F;
      ++in;
    }
  }
  return length;
}

}  // namespace

// The packets at the end, and any Dest too small for a block, go one at a time. The tail
// starts after a byte below 0xC0, which is never a header and so always ends its packet.
void TPCXRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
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
  if (size_t(end - in) >= kPcxTail + kPcxBlockReach && size_t(outEnd - out) >= kPcxBlockMostOutput) {
    const uint8_t* tail = end - kPcxTail;
    while (tail != end && tail[-1] >= 0xC0) ++tail;
    if (tail != end && PcxOutputLength(tail, end, kPcxRunAhead) >= kPcxRunAhead) {
#if defined(__x86_64__)
      if (!PortableBlocks && HasPcxShuffles()) out = DecodePcxBlocksSsse3(in, tail, out, outEnd);
      else
#endif
        out = DecodePcxBlocks(in, tail, out, outEnd);
    }
  }
  while (out != outEnd) {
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

namespace {

// Samples at a stride: `count` copies of `value`, or `count` bytes of `src`, to dest[k × stride].
template <int Stride>
void SpreadRun(uint8_t* dest, uint8_t value, size_t count) {
  for (size_t k = 0; k < count; ++k) dest[k * Stride] = value;
}
template <int Stride>
void SpreadLiteral(uint8_t* dest, const uint8_t* src, size_t count) {
  for (size_t k = 0; k < count; ++k) dest[k * Stride] = src[k];
}

#if defined(__x86_64__)
// Groups of 64 / Stride samples: one 64-byte store a group, masked to the group's samples
// (so the bytes between them and past the last are left alone), the literal's bytes placed
// by a byte permutation from a masked load of the bytes present.
template <int Stride>
constexpr uint64_t SampleLanes() {
  uint64_t lanes = 0;
  for (int j = 0; j < 64; j += Stride) lanes |= uint64_t(1) << j;
  return lanes;
}
template <int Stride>
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) inline __mmask64 GroupMask(size_t samples) {
  return SampleLanes<Stride>() & _bzhi_u64(~uint64_t(0), unsigned(Stride * (samples - 1) + 1));
}
template <int Stride>
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void SpreadRunVector(uint8_t* dest, uint8_t value,
                                                                                 size_t count) {
  constexpr size_t kGroup = 64 / Stride;
  const __m512i fill = _mm512_set1_epi8(char(value));
  for (size_t k = 0; k < count; k += kGroup)
    _mm512_mask_storeu_epi8(dest + k * Stride, GroupMask<Stride>(std::min(kGroup, count - k)), fill);
}
template <int Stride>
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void SpreadLiteralVector(uint8_t* dest,
                                                                                     const uint8_t* src,
                                                                                     size_t count) {
  constexpr size_t kGroup = 64 / Stride;
  alignas(64) static constexpr auto kIndex = [] {
    std::array<uint8_t, 64> index{};
    for (int j = 0; j < 64; ++j) index[size_t(j)] = uint8_t(j / Stride);
    return index;
  }();
  const __m512i index = _mm512_load_si512(kIndex.data());
  for (size_t k = 0; k < count; k += kGroup) {
    const size_t samples = std::min(kGroup, count - k);
    const __m512i bytes = _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t(0), unsigned(samples)), src + k);
    _mm512_mask_storeu_epi8(dest + k * Stride, GroupMask<Stride>(samples), _mm512_mask_permutexvar_epi8(bytes, ~__mmask64(0), index, bytes));
  }
}

bool HasStridedVectorForm() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("bmi2");
}
#else
bool HasStridedVectorForm() { return false; }
template <int Stride>
void SpreadRunVector(uint8_t* dest, uint8_t value, size_t count) { SpreadRun<Stride>(dest, value, count); }
template <int Stride>
void SpreadLiteralVector(uint8_t* dest, const uint8_t* src, size_t count) {
  SpreadLiteral<Stride>(dest, src, count);
}
#endif

// The byte-sample loop of TSGIRLE::Decode, in positions fenced by `end` and `room`.
template <int Stride, bool Vector>
size_t DecodeSGIStrided(const uint8_t* in, const uint8_t* end, uint8_t* dest, size_t room) {
  size_t written = 0;
  while (written < room && in != end) {
    const uint8_t control = *in++;
    const size_t n = control & 0x7F;
    if (n == 0) break;
    uint8_t* const at = dest + written * Stride;
    if (control & 0x80) {
      const size_t present = std::min(n, size_t(end - in));
      const size_t count = std::min(present, room - written);
      if (Vector) SpreadLiteralVector<Stride>(at, in, count);
      else SpreadLiteral<Stride>(at, in, count);
      written += count;
      in += present;
      if (present != n) break;
    } else {
      if (in == end) break;
      const uint8_t value = *in++;
      const size_t count = std::min(n, room - written);
      if (Vector) SpreadRunVector<Stride>(at, value, count);
      else SpreadRun<Stride>(at, value, count);
      written += count;
    }
  }
  return written;
}

// Any other stride: the plain loops, the stride a value.
size_t DecodeSGIAnyStride(const uint8_t* in, const uint8_t* end, uint8_t* dest, size_t room, size_t stride) {
  size_t written = 0;
  while (written < room && in != end) {
    const uint8_t control = *in++;
    const size_t n = control & 0x7F;
    if (n == 0) break;
    const bool literal = (control & 0x80) != 0;
    if (!literal && in == end) break;
    const size_t present = literal ? std::min(n, size_t(end - in)) : n;
    const size_t count = std::min(present, room - written);
    for (size_t k = 0; k < count; ++k) dest[(written + k) * stride] = literal ? in[k] : *in;
    written += count;
    in += literal ? present : 1;
    if (present != n) break;
  }
  return written;
}

}  // namespace

bool TSGIRLE::StridedVectorForm = HasStridedVectorForm();

int32_t TSGIRLE::DecodeStrided(const uint8_t* Source, uint8_t* Dest, int32_t PackedSize, int32_t Count, int Stride) {
  const uint8_t* const end = Source + Size(PackedSize);
  const size_t room = Size(Count);
  size_t written;
  if (Stride == 3)
    written = StridedVectorForm ? DecodeSGIStrided<3, true>(Source, end, Dest, room)
                                : DecodeSGIStrided<3, false>(Source, end, Dest, room);
  else if (Stride == 4)
    written = StridedVectorForm ? DecodeSGIStrided<4, true>(Source, end, Dest, room)
                                : DecodeSGIStrided<4, false>(Source, end, Dest, room);
  else
    written = DecodeSGIAnyStride(Source, end, Dest, room, size_t(std::max(Stride, 1)));
  return int32_t(written);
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
