// The TIFF and GIF LZW decoders: one algorithm with two bit orders and two rules for when
// the code width grows and where the table stops.
//
// Strings of well-formed data are copied from where their entry's string was written
// earlier in this call (each entry is the previous output string plus the first byte of
// the next), so no string is walked byte by byte. An entry whose bytes are not known to
// be in Dest (damaged data: a first code that is no single byte, an entry defined through
// itself) is walked through Prefix and Suffix as the table defines it, with every step
// bounded by the table and the stack.

#include <algorithm>
#include <cstring>

#include "formats/raster/RasterCompression.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr uint32_t kTableSize = TLZWState::kTableSize;
constexpr uint32_t kNoCode = TLZWState::kNoCode;
constexpr uint32_t kMaxCodeSize = 12;

// TIFF: most significant bit first; FreeCode advances up to 4096, then the width grows
// when FreeCode reaches the mask (one code early).
struct TiffRules {
  static constexpr const char* kInvalidOpcode = "TIF LZW: invalid opcode.";
  static constexpr bool kMsbFirst = true;
  static void Advance(TLZWState& s) {
    if (s.FreeCode < kTableSize) ++s.FreeCode;
    if (s.FreeCode == s.CodeMask && s.CodeSize < kMaxCodeSize) {
      ++s.CodeSize;
      s.CodeMask = (1u << s.CodeSize) - 1;
    }
  }
};

// GIF: least significant bit first; the width grows once the entry at the mask is defined,
// then FreeCode advances up to 4095.
struct GifRules {
  static constexpr const char* kInvalidOpcode = "GIF LZW: invalid opcode.";
  static constexpr bool kMsbFirst = false;
  static void Advance(TLZWState& s) {
    if (s.FreeCode == s.CodeMask && s.CodeSize < kMaxCodeSize) {
      ++s.CodeSize;
      s.CodeMask = (1u << s.CodeSize) - 1;
    }
    if (s.FreeCode < kTableSize - 1) ++s.FreeCode;
  }
};

inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Copies n bytes between regions that do not overlap; most strings are a few bytes long.
inline void CopyString(uint8_t* dest, const uint8_t* src, uint32_t n) {
  if (n <= 8) {
    for (uint32_t i = 0; i < n; ++i) dest[i] = src[i];
  } else {
    std::memcpy(dest, src, n);
  }
}

template <class Rules>
class LzwRun {
 public:
  LzwRun(TLZWState& s, uint8_t* dest, uint32_t limit) : s_(s), dest_(dest), limit_(limit) {}

  void Start(uint32_t clearCode, uint32_t codeSize) {
    s_.ClearCode = uint16_t(clearCode);
    s_.EOICode = uint16_t(clearCode + 1);
    initialCodeSize_ = codeSize;
    Reset();
    s_.OldCode = kNoCode;
    for (uint32_t i = 0; i < clearCode; ++i) {
      s_.Prefix[i] = uint16_t(kNoCode);
      s_.Suffix[i] = uint8_t(i);
    }
  }

  void Run(const uint8_t* in, const uint8_t* end) {
    // The bit buffer: MSB first keeps its bits at the top, LSB first at the bottom.
    uint64_t buffer = 0;
    uint32_t count = 0;
    const uint32_t eoi = s_.EOICode;
    for (;;) {
      if (count < s_.CodeSize) {
        if (end - in >= 8) {
          // Loads 8 bytes, consumes only the whole bytes that fit the buffer.
          if constexpr (Rules::kMsbFirst) buffer |= LoadBE64(in) >> count;
          else buffer |= LoadLE64(in) << count;
          in += (63 - count) >> 3;
          count |= 56;
        } else {
          while (count <= 56 && in < end) {
            if constexpr (Rules::kMsbFirst) buffer |= uint64_t(*in++) << (56 - count);
            else buffer |= uint64_t(*in++) << count;
            count += 8;
          }
          if (count < s_.CodeSize) return;  // bits left over are dropped
        }
      }
      uint32_t code;
      if constexpr (Rules::kMsbFirst) {
        code = uint32_t(buffer >> (64 - s_.CodeSize));
        buffer <<= s_.CodeSize;
      } else {
        code = uint32_t(buffer) & s_.CodeMask;
        buffer >>= s_.CodeSize;
      }
      count -= s_.CodeSize;
      if (code == eoi || pos_ >= limit_) return;
      ProcessCode(code);
    }
  }

 private:
  void Reset() {
    s_.CodeSize = initialCodeSize_;
    s_.CodeMask = (1u << s_.CodeSize) - 1;
    s_.FreeCode = s_.ClearCode + 2u;
    s_.OldCode = kNoCode;
  }

  [[noreturn]] void Invalid() { throw Exception(Rules::kInvalidOpcode); }

  void ProcessCode(uint32_t code) {
    const uint32_t clear = s_.ClearCode;
    if (code == clear) {
      Reset();
      return;
    }
    if (code > s_.FreeCode) Invalid();
    if (s_.OldCode == kNoCode) {
      // A first code outputs one byte and defines nothing; only for a single-byte code is
      // that byte the entry's whole string.
      s_.FirstChar = s_.Suffix[code];
      dest_[pos_] = s_.FirstChar;
      prevPos_ = pos_;
      prevLen_ = 1;
      prevKnown_ = code < clear;
      ++pos_;
      s_.OldCode = code;
      return;
    }

    const uint32_t room = limit_ - pos_;
    uint32_t length;  // the whole string's length, of which min(length, room) is written
    uint8_t first;
    bool known = true;
    if (code < clear) {
      length = 1;
      first = uint8_t(code);
      dest_[pos_] = first;
    } else if (code == s_.FreeCode) {
      // Not yet defined: the previous string followed by its own first byte.
      if (prevKnown_) {
        length = prevLen_ + 1;
        first = dest_[prevPos_];
        const uint32_t n = std::min(prevLen_, room);
        CopyString(dest_ + pos_, dest_ + prevPos_, n);
        if (room > prevLen_) dest_[pos_ + prevLen_] = first;
      } else {
        length = Walk(code, first);
        known = false;
      }
    } else {
      const uint32_t len = s_.Length[code], off = s_.Offset[code];
      if (len != 0 && off + len <= pos_) {
        length = len;
        first = dest_[off];
        CopyString(dest_ + pos_, dest_ + off, std::min(len, room));
      } else {
        length = Walk(code, first);
        known = false;
      }
    }

    // Define the entry FreeCode as the previous string plus this string's first byte. In
    // Dest that is the previous string with this one right after it.
    const uint32_t free = s_.FreeCode;
    const bool selfDefined = s_.OldCode == free;
    if (free < kTableSize) {
      s_.Prefix[free] = uint16_t(s_.OldCode);
      s_.Suffix[free] = first;
      if (prevKnown_ && !selfDefined) {
        s_.Offset[free] = prevPos_;
        s_.Length[free] = uint16_t(prevLen_ + 1);
      } else {
        s_.Length[free] = 0;
      }
    }
    s_.FirstChar = first;
    Rules::Advance(s_);
    s_.OldCode = code;
    // This output is the code's string as the table now holds it, unless it was walked
    // (kept simple: a walked string is not reused) or the code was just defined through
    // itself (its table string is then a cycle).
    prevKnown_ = known && !(selfDefined && code == free);
    prevPos_ = pos_;
    prevLen_ = length;
    pos_ += std::min(length, room);
  }

  // Collects the string of `code` on Stack through Prefix and Suffix, as the table holds it
  // now, and writes it at pos_, cut to the room. Returns its length; `first` gets its first
  // byte.
  uint32_t Walk(uint32_t code, uint8_t& first) {
    const uint32_t clear = s_.ClearCode;
    uint32_t top = 0;
    if (code == s_.FreeCode) {
      s_.Stack[top++] = s_.FirstChar;
      code = s_.OldCode;
    }
    while (code > clear) {
      if (code >= kTableSize || top >= kTableSize) Invalid();
      s_.Stack[top++] = s_.Suffix[code];
      code = s_.Prefix[code];
    }
    if (top >= kTableSize) Invalid();
    first = s_.Suffix[code];
    s_.Stack[top++] = first;
    const uint32_t n = std::min(top, limit_ - pos_);
    for (uint32_t i = 0; i < n; ++i) dest_[pos_ + i] = s_.Stack[top - 1 - i];
    return top;
  }

  TLZWState& s_;
  uint8_t* const dest_;
  const uint32_t limit_;
  uint32_t pos_ = 0;
  uint32_t initialCodeSize_ = 0;
  // The string output for the previous code: where it starts, its length, and whether it
  // is that code's string as the table defines it.
  uint32_t prevPos_ = 0;
  uint32_t prevLen_ = 0;
  bool prevKnown_ = false;
};

uint32_t Size(int32_t size) { return size > 0 ? uint32_t(size) : 0; }

}  // namespace

void TTIFFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  LzwRun<TiffRules> run(state_, Dest, Size(UnpackedSize));
  run.Start(256, 9);
  run.Run(Source, Source + Size(PackedSize));
}

void TGIFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  // From 12 bits on the first defined entry would lie outside the tables.
  if (InitialCodeSize >= kMaxCodeSize) throw Exception(GifRules::kInvalidOpcode);
  LzwRun<GifRules> run(state_, Dest, Size(UnpackedSize));
  run.Start(1u << InitialCodeSize, InitialCodeSize + 1u);
  run.Run(Source, Source + Size(PackedSize));
}
