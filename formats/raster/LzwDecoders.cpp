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
  static void Advance(uint32_t& freeCode, uint32_t& codeSize, uint32_t& codeMask) {
    if (freeCode < kTableSize) ++freeCode;
    if (freeCode == codeMask && codeSize < kMaxCodeSize) {
      ++codeSize;
      codeMask = (1u << codeSize) - 1;
    }
  }
};

// GIF: least significant bit first; the width grows once the entry at the mask is defined,
// then FreeCode advances up to 4095.
struct GifRules {
  static constexpr const char* kInvalidOpcode = "GIF LZW: invalid opcode.";
  static constexpr bool kMsbFirst = false;
  static void Advance(uint32_t& freeCode, uint32_t& codeSize, uint32_t& codeMask) {
    if (freeCode == codeMask && codeSize < kMaxCodeSize) {
      ++codeSize;
      codeMask = (1u << codeSize) - 1;
    }
    if (freeCode < kTableSize - 1) ++freeCode;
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

// Copies n bytes (at least 1) between regions that do not overlap, writing none past the
// n: most strings are a few bytes long.
inline void CopyString(uint8_t* dest, const uint8_t* src, uint32_t n) {
  if (n <= 2) {
    dest[0] = src[0];
    dest[n - 1] = src[n - 1];
  } else if (n <= 4) {
    std::memcpy(dest, src, 2);
    std::memcpy(dest + n - 2, src + n - 2, 2);
  } else if (n <= 8) {
    std::memcpy(dest, src, 4);
    std::memcpy(dest + n - 4, src + n - 4, 4);
  } else if (n <= 16) {
    std::memcpy(dest, src, 8);
    std::memcpy(dest + n - 8, src + n - 8, 8);
  } else {
    std::memcpy(dest, src, n);
  }
}

[[noreturn]] void InvalidOpcode(const char* message) { throw Exception(message); }

// Collects the string of `code` on Stack through Prefix and Suffix as the table holds it
// now (a code equal to FreeCode: the previous string and FirstChar) and writes it at
// `dest`, cut to `room`. Returns its length; `first` gets its first byte. A walk that does
// not reach a single byte within the table and the stack is an invalid opcode.
template <class Rules>
uint32_t WalkString(TLZWState& s, uint32_t code, uint8_t* dest, uint32_t room, uint8_t& first) {
  uint32_t top = 0;
  if (code == s.FreeCode) {
    s.Stack[top++] = s.FirstChar;
    code = s.OldCode;
  }
  while (code > s.ClearCode) {
    if (code >= kTableSize || top >= kTableSize) InvalidOpcode(Rules::kInvalidOpcode);
    s.Stack[top++] = s.Suffix[code];
    code = s.Prefix[code];
  }
  if (top >= kTableSize) InvalidOpcode(Rules::kInvalidOpcode);
  first = s.Suffix[code];
  s.Stack[top++] = first;
  const uint32_t n = std::min(top, room);
  for (uint32_t i = 0; i < n; ++i) dest[i] = s.Stack[top - 1 - i];
  return top;
}

// Byte i is i modulo 256: where the strings of the single-byte codes lie.
struct RootBytes {
  uint8_t bytes[kTableSize];
  constexpr RootBytes() : bytes() {
    for (uint32_t i = 0; i < kTableSize; ++i) bytes[i] = uint8_t(i);
  }
};
constexpr RootBytes kRootBytes;

// One call of Decode. The state that changes with every code lives in locals (stores to
// Dest could otherwise alias it) and goes back into `s` where the table walk needs it.
//
// Every code below FreeCode was defined since the last clear code of this call, so its
// From and Length describe bytes of this call's Dest (or a single byte of kRootBytes).
// FirstChar, the first byte of the string output last, is always that string's first
// byte in Dest.
template <class Rules>
inline void DecodeLzw(TLZWState& s, const uint8_t* in, const uint8_t* const end, uint8_t* const dest,
                      const uint32_t limit, const uint32_t clear, const uint32_t initialCodeSize) {
  s.ClearCode = uint16_t(clear);
  s.EOICode = uint16_t(clear + 1);
  for (uint32_t i = 0; i < clear; ++i) {
    s.Prefix[i] = uint16_t(kNoCode);
    s.Suffix[i] = uint8_t(i);
    s.From[i] = &kRootBytes.bytes[i];
    s.Length[i] = 1;
  }
  const uint32_t eoi = clear + 1;
  // Where 8-byte loads of the packed data stop: none when fewer than 8 bytes are given.
  const uint8_t* const fastEnd = end - in >= 8 ? end - 7 : in;

  uint32_t codeSize = initialCodeSize, codeMask = (1u << codeSize) - 1, free = clear + 2, old = kNoCode;
  uint8_t* out = dest;
  uint8_t* const outEnd = dest + limit;
  // The string output for the previous code: where it starts and, when it is that code's
  // string as the table defines it (then the next entry is it plus one byte), its length;
  // else 0.
  uint8_t* prev = dest;
  uint32_t prevLen = 0;
  // The bit buffer: most significant bit first keeps its bits at the top, least at the bottom.
  uint64_t buffer = 0;
  uint32_t count = 0;

  for (;;) {
    if (count < codeSize) {
      if (in < fastEnd) {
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
        if (count < codeSize) break;  // bits left over are dropped
      }
    }
    uint32_t code;
    if constexpr (Rules::kMsbFirst) {
      code = uint32_t(buffer >> (64 - codeSize));
      buffer <<= codeSize;
    } else {
      code = uint32_t(buffer) & codeMask;
      buffer >>= codeSize;
    }
    count -= codeSize;
    if (code == eoi || out == outEnd) break;

    if (code == clear) {
      codeSize = initialCodeSize;
      codeMask = (1u << codeSize) - 1;
      free = clear + 2;
      old = kNoCode;
      continue;
    }
    if (code > free) InvalidOpcode(Rules::kInvalidOpcode);
    if (old == kNoCode) {
      // A first code outputs one byte and defines nothing; only for a single-byte code is
      // that byte the entry's whole string.
      *out = s.Suffix[code];
      prev = out++;
      prevLen = code < clear ? 1 : 0;
      old = code;
      continue;
    }

    const uint32_t room = uint32_t(outEnd - out);
    uint32_t length;  // the whole string's length, of which min(length, room) is written
    bool known = true;
    if (code < free && s.Length[code] != 0) {
      length = s.Length[code];
      CopyString(out, s.From[code], std::min(length, room));
    } else if (code == free && prevLen != 0) {
      // Not yet defined: the previous string followed by its own first byte.
      length = prevLen + 1;
      if (length <= room) {
        CopyString(out, prev, prevLen);
        out[prevLen] = *prev;
      } else {
        CopyString(out, prev, room);
      }
    } else {
      s.FreeCode = free;
      s.OldCode = old;
      s.FirstChar = *prev;
      uint8_t first;
      length = WalkString<Rules>(s, code, out, room, first);
      known = false;
    }

    // Define the entry FreeCode as the previous string plus this string's first byte
    // (written at out): in Dest, the previous string with this one right after it.
    if (free < kTableSize) {
      s.Prefix[free] = uint16_t(old);
      s.Suffix[free] = *out;
      s.From[free] = prev;
      s.Length[free] = uint16_t(prevLen != 0 ? prevLen + 1 : 0);
    }
    uint32_t nextLen = known ? length : 0;
    if (old == free) [[unlikely]] {
      // An entry defined through itself (only a full GIF table or damaged data do that)
      // is a cycle: never copied, and a string of it is not the table's.
      s.Length[free] = 0;
      if (code == free) nextLen = 0;
    }
    Rules::Advance(free, codeSize, codeMask);
    old = code;
    prev = out;
    prevLen = nextLen;
    out += std::min(length, room);
  }
  s.CodeSize = codeSize;
  s.CodeMask = codeMask;
  s.FreeCode = free;
  s.OldCode = old;
  if (out != dest) s.FirstChar = *prev;
}

uint32_t Size(int32_t size) { return size > 0 ? uint32_t(size) : 0; }

}  // namespace

void TTIFFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  DecodeLzw<TiffRules>(state_, Source, Source + Size(PackedSize), Dest, Size(UnpackedSize), 256, 9);
}

void TGIFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  // From 12 bits on the first defined entry would lie outside the tables.
  if (InitialCodeSize >= kMaxCodeSize) throw Exception(GifRules::kInvalidOpcode);
  DecodeLzw<GifRules>(state_, Source, Source + Size(PackedSize), Dest, Size(UnpackedSize), 1u << InitialCodeSize,
                      InitialCodeSize + 1u);
}
