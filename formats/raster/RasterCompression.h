#pragma once
// The decompressors and row codecs of the raster picture classes.
//
// The TDecoder family (LZW and run-length) keeps one calling contract, for every input:
//   Decode(Source, Dest, PackedSize, UnpackedSize)
//   - Source holds the address of the first packed byte; PackedSize bytes are readable
//     from there. Dest has room for UnpackedSize bytes. A size of 0 or less means none.
//   - No decoder reads more than PackedSize bytes or writes more than UnpackedSize bytes.
//     A run, literal or string that crosses either end is cut there; bytes of Dest that
//     the data do not reach keep what the caller put there.
//   - Only TCUTRLE moves the caller's Source (past the row it consumed); every other
//     decoder leaves it as it was, and a caller decoding piece after piece from one buffer
//     moves its own pointer by the packed length it knows.
//   - Only the LZW decoders raise, with Exception "TIF LZW: invalid opcode." or
//     "GIF LZW: invalid opcode."; what was output before the bad code stays in Dest.
//
//   decoder        data                                 decoding ends at
//   TTIFFLZW       TIFF LZW (MSB first, early change)   end-of-information code, Dest
//                                                       full, or the packed bytes used
//   TGIFLZW        GIF LZW (LSB first)                  as TTIFFLZW
//   TPackbitsRLE   PackBits (TIFF, Photoshop)           the packed bytes used
//   TPCXRLE        PCX run-length                       Dest full
//   TSGIRLE        SGI rows, 1- or 2-byte samples       a packet of count 0
//   TCUTRLE        Dr. Halo rows                        a zero byte (end of row)
//   TRLADecoder    Wavefront RLA channel rows           the packed bytes used
// Besides its own end, every decoder stops where the packed bytes run out, and all but
// TCUTRLE also where Dest is full. A decoder object serves one picture; it may decode
// many pieces in turn (one strip, row or block a call), each call starting afresh: only
// an LZW table's entries above the single bytes stay, and only damaged data reach them
// (a first code that is no single byte outputs its entry's last byte, 0 in a new decoder).
//
// A caller holds its packed bytes in a buffer of its own and passes a pointer to them:
//   const uint8_t* source = packed.data();
//   decoder.Decode(source, strip.data(), int32_t(packed.size()), int32_t(strip.size()));
// and the Dr. Halo reader decodes row after row from one cursor, which TCUTRLE moves:
//   for (int y = 0; y < height; ++y)
//     cut.Decode(cursor, row(y), int32_t(end - cursor), width);

#include <cstddef>
#include <cstdint>
#include <span>

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  virtual void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) = 0;
};

// --- LZW ---------------------------------------------------------------------------------
// Codes 0 to ClearCode − 1 are the single bytes, ClearCode resets the table, EOICode
// (ClearCode + 1) ends the data, and entries from ClearCode + 2 on are defined as the data
// go. A code above the next free entry is an invalid opcode; so is a string that does not
// reach a single byte within the table (a cycle only damaged data can make).

// The state of one LZW decoding, inside the decoder object so that decoding allocates
// nothing. Each entry also remembers where its string lies during the current call (in
// Dest, or for a single byte in a constant table), so well-formed data copy strings
// instead of walking them.
struct TLZWState {
  static constexpr uint32_t kTableSize = 4096;
  static constexpr uint32_t kNoCode = 4096;  // OldCode after the start and a clear code

  uint32_t CodeSize = 0;
  uint32_t CodeMask = 0;
  uint32_t FreeCode = 0;
  uint32_t OldCode = 0;
  uint16_t ClearCode = 0;
  uint16_t EOICode = 0;
  uint8_t FirstChar = 0;
  uint16_t Prefix[kTableSize] = {};
  uint8_t Suffix[kTableSize] = {};
  uint8_t Stack[kTableSize] = {};
  const uint8_t* From[kTableSize] = {};
  uint16_t Length[kTableSize] = {};  // 0: the string is not known to lie at From
};

// TIFF compression 5: 9- to 12-bit codes, most significant bit first, ClearCode 256. The
// width grows one code early (to 10 bits once FreeCode reaches 511, to 11 at 1023, to 12
// at 2047); FreeCode stops at 4096, after which codes define nothing until a clear code.
class TTIFFLZW : public TDecoder {
 public:
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;

 private:
  TLZWState state_;
};

// GIF image data: codes least significant bit first, ClearCode = 1 shl InitialCodeSize,
// InitialCodeSize + 1 to 12 bits; the width grows once entry 2^n − 1 is defined. FreeCode
// stops at 4095: each further code, until a clear code, redefines entry 4095, and a code
// of 4095 then stands for the entry not yet defined.
class TGIFLZW : public TDecoder {
 public:
  // The image's LZW minimum code size, set by the reader before decoding; 0 to 11 fit the
  // tables, a larger value raises the invalid-opcode error.
  uint8_t InitialCodeSize = 0;

  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;

 private:
  TLZWState state_;
};

// --- Run-length --------------------------------------------------------------------------

// Header byte n, signed: 0 to 127 copy the next n + 1 bytes; −1 to −127 write the next
// byte 1 − n times; −128 is skipped.
class TPackbitsRLE : public TDecoder {
 public:
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
};

// A byte with both top bits set is a run of (b and 0x3F) copies of the next byte (0 to 63);
// any other byte stands for itself. Runs cross rows and planes: the whole picture is one
// stream. So that it can be decoded piece after piece, each call says where it stopped:
// the packets decoded whole took Consumed packed bytes and wrote Written bytes, and when
// the end of Dest cut the last run, CutRun more copies of CutValue belong to the next
// piece. The next call starts at Source + Consumed (a run header without its value byte,
// at the end of the packed bytes, is not consumed).
class TPCXRLE : public TDecoder {
 public:
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;

  size_t Consumed = 0;
  size_t Written = 0;
  size_t CutRun = 0;
  uint8_t CutValue = 0;
  // The portable block loop even where the processor has the byte shuffles of the faster
  // one (for tests, which check that both decode alike).
  bool PortableBlocks = false;
};

// Control c, count n = c and 0x7F, n = 0 ends: with bit 7 set n samples follow, else one
// sample is repeated n times. SampleSize 1: byte samples; any other value: 16-bit
// big-endian units (controls too), of which each output byte is the most significant.
class TSGIRLE : public TDecoder {
 public:
  uint8_t SampleSize = 0;  // the file's bytes per sample, set by the reader

  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
  // A row of byte samples (whatever SampleSize says) decoded as Decode does, sample k going
  // to Dest[k × Stride] for k below Count: one channel straight into an interleaved row.
  // Bytes between the samples are never written. Returns the samples written.
  int32_t DecodeStrided(const uint8_t* Source, uint8_t* Dest, int32_t PackedSize, int32_t Count, int Stride);

  // Where the processor has AVX-512 (BW and VBMI), DecodeStrided spreads runs and
  // literals with masked stores; false keeps it to its plain loops (for tests).
  static bool StridedVectorForm;
};

// One Dr. Halo row: a 2-byte count (not used), then controls c up to a zero byte, n = c and
// 0x7F: with bit 7 set the next byte repeated n times, else n bytes follow. Source moves to
// the byte after the zero (or to the end of the packed bytes), where the next row starts;
// packets past the row's room are still consumed, so the next row is found all the same.
class TCUTRLE : public TDecoder {
 public:
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
};

// Count c, signed: 0 to 127 write the next byte c + 1 times; −1 to −128 copy the next −c
// bytes (the opposite sign convention to PackBits).
class TRLADecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
};

// --- Targa run-length rows --------------------------------------------------------------
// A packet is a header byte h and n = (h and 0x7F) + 1 pixels: with bit 7 set one pixel
// that stands for n equal ones, else n pixels.

// Bytes of one pixel for a Targa pixel size: 1, 2 (15 and 16 bits), 3, 4; 0 for others.
int TargaBytesPerPixel(int pixelSize);

// Unpacks one row into `row` (RowBytes bytes). A packet that runs past the row's end is
// cut there but counts whole, so the next row starts with the next packet. Returns the
// length of the packets consumed; writes nothing and returns 0 for an unknown pixel size.
// Stops early, leaving the rest of the row as it was, when `packed` ends inside a packet.
uint32_t DecodeTargaRLE(std::span<const uint8_t> packed, std::span<uint8_t> row, int pixelSize);

// Packs `pixelCount` pixels of `row` into `out`; returns the bytes written. The worst case,
// every pixel a one-pixel raw packet, needs pixelCount × (1 + bytesPerPixel) bytes; the
// encoder stops where `out` would overflow.
size_t EncodeTargaRLE(std::span<const uint8_t> row, std::span<uint8_t> out, int pixelCount,
                      int bytesPerPixel);

// Packet lengths at the first pixel of `pixels`, capped at 128 and at `remaining` (and at
// the pixels the span holds). CountDiffPixels: the pixels before the first one equal to
// its successor, never taking the last pixel along with others; 1 when one pixel remains.
// CountSamePixels: 1 plus the directly following pixels equal to the first.
int CountDiffPixels(std::span<const uint8_t> pixels, int bytesPerPixel, int remaining);
int CountSamePixels(std::span<const uint8_t> pixels, int bytesPerPixel, int remaining);
// The pixel's bytes as one big-endian integer (bytesPerPixel 1 to 4).
uint32_t GetTargaPixel(const uint8_t* pixel, int bytesPerPixel);
