#pragma once
// The PNG codec: the picture class TPngPicture, its chunk classes, the chunk lists and
// registry, CRC-32 and the codec's exception classes.
//
// A picture is a list of chunk objects in file order; the first is always the header
// chunk (TChunkIHDR), which owns the decoded image: a DIB section selected into a memory
// DC, an alpha plane and a low-byte plane for 16-bit samples.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Graphics.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"
#include "platform/winapi/Windows.h"

class TPngPicture;
class TChunk;
class TChunkIHDR;

// --- Errors: each a direct descendant of Exception, none of EInvalidGraphic ------------
CORVATEL_EXCEPTION(EPNGOutMemory, Exception);
CORVATEL_EXCEPTION(EPngError, Exception);
CORVATEL_EXCEPTION(EPngUnexpectedEnd, Exception);
CORVATEL_EXCEPTION(EPngInvalidCRC, Exception);
CORVATEL_EXCEPTION(EPngInvalidIHDR, Exception);
CORVATEL_EXCEPTION(EPNGMissingMultipleIDAT, Exception);
CORVATEL_EXCEPTION(EPNGZLIBError, Exception);
CORVATEL_EXCEPTION(EPNGInvalidPalette, Exception);
CORVATEL_EXCEPTION(EPNGInvalidFileHeader, Exception);
CORVATEL_EXCEPTION(EPNGIHDRNotFirst, Exception);
CORVATEL_EXCEPTION(EPNGSizeExceeds, Exception);
CORVATEL_EXCEPTION(EPNGUnknownCriticalChunk, Exception);
CORVATEL_EXCEPTION(EPNGUnknownCompression, Exception);
CORVATEL_EXCEPTION(EPNGUnknownInterlace, Exception);
CORVATEL_EXCEPTION(EPNGNoImageData, Exception);
CORVATEL_EXCEPTION(EPNGHeaderNotPresent, Exception);
CORVATEL_EXCEPTION(EPNGInvalidNewSize, Exception);

// --- Signature, byte order, CRC-32 -------------------------------------------------------
extern const uint8_t PngSignature[8];

// Chunk lengths of 2^31 or more are invalid PNG and refused before anything is read.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;

uint32_t SwapEndian32(uint32_t value);
uint16_t SwapEndian16(uint16_t value);  // the low 16 bits, bytes exchanged

extern uint32_t CrcTable[256];
extern bool CrcTableBuilt;
void CrcTableInit();
// Neither inverts the start value nor the result; callers do.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* bytes, int64_t count);

// Four name bytes compared as bytes, case-sensitively.
bool SameChunkName(const uint8_t* name, const char* text);

// Reads until `count` bytes or the end of the stream; the number read.
int64_t ReadUpTo(TStream& stream, void* buffer, int64_t count);

// --- Chunk classes -------------------------------------------------------------------------
// A chunk class reference: the class's run-time type and its constructor. The class is
// bound to its chunk name by its class name: "TChunk" followed by the four letters.
struct TChunkClassInfo {
  const TClass* type;
  TChunk* (*create)(TPngPicture* owner);

  // The class name without its first six characters: "IHDR" for TChunkIHDR.
  std::string ChunkTypeName() const;
  bool InheritsFrom(const TChunkClassInfo* other) const { return type->InheritsFrom(other->type); }
};
using TChunkClass = const TChunkClassInfo*;

// Gives a chunk the name of its class once the base construction has run (a base
// constructor cannot see the derived class); a member, so derived classes rename.
struct TChunkNaming {
  TChunkNaming(TChunk* chunk, TChunkClass cls);
};

// In the class body of every chunk class derived from TChunk, and in its .cpp file.
#define CORVATEL_CHUNK_CLASS(Name, Parent)                                    \
  CORVATEL_CLASS(Name, Parent)                                                \
 public:                                                                      \
  static TChunkClass ChunkClass();                                            \
  TChunkClass ChunkClassType() const override { return Name::ChunkClass(); } \
                                                                              \
 private:                                                                     \
  TChunkNaming naming_##Name{this, Name::ChunkClass()};                       \
                                                                              \
 public:

#define CORVATEL_CHUNK_CLASS_IMPL(Name, Parent)                                              \
  CORVATEL_ABSTRACT_CLASS_IMPL(Name, Parent)                                                 \
  TChunkClass Name::ChunkClass() {                                                           \
    static const TChunkClassInfo info{Name::StaticClass(),                                   \
                                      [](TPngPicture* owner) -> TChunk* { return new Name(owner); }}; \
    return &info;                                                                            \
  }

// One chunk of a picture; a plain TChunk keeps a chunk of an unregistered name raw.
class TChunk : public TObject {
  CORVATEL_CLASS(TChunk, TObject)
 public:
  static TChunkClass ChunkClass();
  virtual TChunkClass ChunkClassType() const { return ChunkClass(); }

  explicit TChunk(TPngPicture* owner);
  ~TChunk() override = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  std::string ChunkTypeName() const { return ChunkClassType()->ChunkTypeName(); }
  // Makes this chunk a copy of `source`: name and data.
  virtual void CopyFrom(TChunk* source);
  // Reads the data and the CRC; the stream stands at the first data byte. `length` has
  // passed the loader's check (below 2^31).
  virtual bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length);
  // Writes length, name, data and CRC.
  virtual bool WriteToStream(TStream& stream);

  // PayloadSize bytes of data and one spare byte.
  void SetDataSize(int32_t size);
  TChunkIHDR* HeaderChunk() const;  // EInvalidCast when the first chunk is not a header

  std::vector<uint8_t> Payload;
  int32_t PayloadSize = 0;
  TPngPicture* OwnerPicture = nullptr;
  uint8_t NameBytes[4] = {0, 0, 0, 0};
};

class TChunkIEND : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunkIEND, TChunk)
 public:
  using TChunk::TChunk;
};

// The image header; owns the picture's pixel store.
class TChunkIHDR : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunkIHDR, TChunk)
 public:
  explicit TChunkIHDR(TPngPicture* owner);
  ~TChunkIHDR() override;

  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;

  // Builds the pixel store for the header fields, releasing any previous one.
  void AllocateImage();
  void ReleaseImage();
  void CopyPaletteToColorTable(HPALETTE palette);
  // Puts a resized store in place of the current one: the DC (with the DIB selected) and
  // the planes; the old DC and DIB section are deleted.
  void ReplaceStore(HDC dc, HBITMAP dib, uint8_t* pixels, int32_t stride, std::vector<uint8_t> alpha,
                    std::vector<uint8_t> lowBytes);

  HBITMAP DibSection = 0;
  HDC MemoryDC = 0;
  HPALETTE PaletteHandle = 0;
  bool UsesPalette = false;
  BITMAPINFO BitmapInfo{};
  uint8_t* LowByteData = nullptr;
  uint8_t* PixelData = nullptr;  // owned by the DIB section
  uint8_t* AlphaData = nullptr;
  // The header record, in machine byte order.
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;
  int32_t Stride = 0;

 private:
  // Drops the DC from the picture's canvas, then deletes the DC and the DIB section.
  void DeleteDeviceContext();

  std::vector<uint8_t> alphaPlane_;
  std::vector<uint8_t> lowBytePlane_;
};

// The five PNG row filters, in the order of their filter-type bytes.
enum class TRowFilter : uint8_t { None, Sub, Up, Average, Paeth };
using TRowFilters = uint8_t;  // bit i set: TRowFilter i is allowed
constexpr TRowFilters RowFilterBit(TRowFilter f) { return static_cast<TRowFilters>(1u << static_cast<unsigned>(f)); }

struct InflateState;
struct DeflateState;

// Image data. Reading decodes the zlib stream that runs across consecutive IDAT chunks
// straight into the header's pixel store; writing encodes the pixel store afresh into one
// zlib stream cut into IDAT chunks of the owner's IdatBlockSize. The chunk keeps no data of
// its own between the two.
class TChunkIDAT : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunkIDAT, TChunk)
 public:
  using TChunk::TChunk;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  // Writes the whole image data: every IDAT chunk it takes.
  bool WriteToStream(TStream& stream) override;

  // Inflates up to `count` bytes into `dest`, moving on to the next IDAT chunk whenever the
  // current one is used up; the number of bytes written (fewer when the file ends).
  int64_t ReadCompressed(InflateState& state, uint8_t* dest, int64_t count, int64_t& dataEnd, uint32_t& crc);
  // Reconstructs a row (its filter byte, then RowLength bytes) in place from the row above.
  void UnfilterRow(uint8_t* row, const uint8_t* above) const;
  void DecodeSequential(InflateState& state, uint32_t& crc);
  void DecodeAdam7(InflateState& state, uint32_t& crc);
  // Greyscale pictures get their grey levels through the gamma table in force now.
  void InstallGrayPalette();

  // Compresses `count` bytes, writing an IDAT chunk whenever the output buffer fills.
  void DeflateFeed(DeflateState& state, const uint8_t* bytes, int64_t count);
  // Ends the stream and writes what is left; no chunk is empty.
  void DeflateFinish(DeflateState& state);
  void EncodeSequential(DeflateState& state);
  void EncodeAdam7(DeflateState& state);
  // Filters EncodedRow with every allowed filter, makes it the previous row, and answers the
  // filter whose output goes out.
  TRowFilter ChooseRowFilter();

  TChunkIHDR* ImageHeader = nullptr;
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t RowLength = 0;  // bytes of the current row or pass row, without its filter byte
  int32_t FilterStep = 0;
  // Encoding: one buffer per filter type, each a filter-type byte followed by the row
  // filtered that way; the None entry holds the raw row, which is also the previous row of
  // the next. Entries of filters that are not allowed stay empty.
  std::vector<uint8_t> FilterRows[5];
  std::vector<uint8_t> EncodedRow;  // the current row in PNG sample layout, unfiltered
  // Two buffers of whole rows (filter byte and row each), inflated a batch at a time: zlib
  // works fastest on large output, and the last row of one buffer is the row above the
  // first row of the other, so no row is ever copied to become the previous one.
  std::vector<uint8_t> RowPair[2];
  uint8_t ActiveRow = 0;  // RowPair[ActiveRow] receives the current batch
  int64_t DataEnd = 0;    // stream position where the current chunk's data ends

 private:
  // Decodes rows first, first + step, ... below Rows, handing each to `convert` (image row,
  // reconstructed bytes); false when the data ran out first.
  template <typename Convert>
  bool DecodeRows(InflateState& state, uint32_t& crc, int32_t first, int32_t step, Convert convert);
  // Filters, chooses and feeds EncodedRow.
  void FeedEncodedRow(DeflateState& state);
};

// Writes one IDAT chunk of `count` data bytes.
void WriteIdatChunk(TStream& stream, const uint8_t* bytes, int64_t count);

class TChunkPLTE : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunkPLTE, TChunk)
 public:
  using TChunk::TChunk;
  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;
  // The header's colour-table entry: blue in bits 0-7, green 8-15, red 16-23.
  // EPngError "There is no such palette entry." at or past EntryCount.
  uint32_t EntryAt(int32_t index) const;
  int32_t EntryCount = 0;
};

class TChunkgAMA : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunkgAMA, TChunk)
 public:
  explicit TChunkgAMA(TPngPicture* owner);
  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  // Gamma times 100000; 0 (no value) when the data is not 4 bytes long.
  uint32_t GammaValue() const;
  void SetGammaValue(uint32_t value);
};

class TChunktRNS : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunktRNS, TChunk)
 public:
  using TChunk::TChunk;
  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;
  // Makes `color` the only transparent colour, for the header's colour type.
  void SetKeyColor(COLORREF color);
  // The colour drawn transparent, as RGB; 0 when the chunk names none.
  COLORREF KeyColor() const;
  // Whether the chunk names a key colour the picture can have: samples present and within
  // the bit depth, and for palette pictures a palette to take the colour from.
  bool HasKey() const;
  bool SingleColor = false;
  uint8_t AlphaTable[256] = {};
};

// base ^ exponent in extended precision: 1 for exponent 0, else 0 for base 0.
Extended RaisePower(Extended base, Extended exponent);

// Text chunks are kept to 16 MiB once decompressed; a larger one counts as damaged.
constexpr int64_t kMaxTextBytes = int64_t(16) << 20;

// One complete zlib stream held in memory, decompressed; false with zlib's message on an
// error, a stream that asks for a dictionary or ends early, or output past `outputLimit`.
bool InflateBuffer(const uint8_t* input, int64_t inputLength, std::vector<uint8_t>& output, std::string& errorText,
                   int64_t outputLimit = kMaxTextBytes);
// The input as one complete zlib stream at `level` (zlib's default window, memory and
// strategy); false with zlib's message on an error.
bool DeflateBuffer(const uint8_t* input, int64_t inputLength, int level, std::string& errorText,
                   std::vector<uint8_t>& output);

class TChunkpHYs : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunkpHYs, TChunk)
 public:
  using TChunk::TChunk;
  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;
  uint32_t PixelsPerUnitX = 0;
  uint32_t PixelsPerUnitY = 0;
  uint8_t UnitSpecifier = 0;  // 0 unknown (aspect ratio only), 1 metre
};

class TChunktIME : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunktIME, TChunk)
 public:
  using TChunk::TChunk;
  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Keyword and text as the file's bytes, without any character-set conversion.
class TChunktEXt : public TChunk {
  CORVATEL_CHUNK_CLASS(TChunktEXt, TChunk)
 public:
  using TChunk::TChunk;
  void CopyFrom(TChunk* source) override;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;
  std::string Keyword;
  std::string Text;
};

// The text is held decompressed; a damaged stream reads as an empty text, and a text that
// cannot be compressed leaves the chunk out of the file.
class TChunkzTXt : public TChunktEXt {
  CORVATEL_CHUNK_CLASS(TChunkzTXt, TChunktEXt)
 public:
  using TChunktEXt::TChunktEXt;
  bool ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) override;
  bool WriteToStream(TStream& stream) override;
};

// --- Pointer lists ---------------------------------------------------------------------------
// A growable array of untyped pointers; it never owns what they point to. New slots are
// empty, so a list cut short by an error holds nothing that was never stored.
class TChunkPointerList : public TObject {
  CORVATEL_CLASS(TChunkPointerList, TObject)
 public:
  explicit TChunkPointerList(TPngPicture* owner) : OwnerPicture(owner) {}

  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }
  void Resize(int32_t count);
  void Append(void* item);
  void* ItemAt(int32_t index) const;  // nullptr outside 0 .. SlotCount - 1
  void StoreAt(int32_t index, void* item);
  // Removes the last slot holding `item`, closing the gap; nullptr when there is none.
  virtual void* TakeItem(void* item);

  TPngPicture* OwnerPicture;

 private:
  std::vector<void*> slots_;
};

class TChunkList : public TChunkPointerList {
  CORVATEL_CLASS(TChunkList, TChunkPointerList)
 public:
  using TChunkPointerList::TChunkPointerList;
  TChunk* ChunkAt(int32_t index) const { return static_cast<TChunk*>(ItemAt(index)); }
  // The first chunk of `cls` or of a class derived from it.
  TChunk* FindByClass(TChunkClass cls) const;
};

// --- The chunk-class registry ------------------------------------------------------------------
// Slots point to TChunkClass blocks, in registration order; nullptr before the first add.
extern TChunkPointerList* ChunkClassRegistry;
void AddChunkClass(TChunkClass cls);
void RegisterKnownChunkClasses();
void ReleaseChunkClasses();
// A chunk of the first registered class whose name is `name`, else a plain TChunk; its
// NameBytes are `name`.
TChunk* NewChunkByName(TPngPicture* owner, const uint8_t name[4]);

// --- Pixel store helpers -----------------------------------------------------------------------
// Bytes of a row of n pixels, without the filter-type byte; 0 for an unknown colour type.
int64_t RowByteCount(int64_t pixels, uint8_t colorType, uint8_t bitDepth);
// A new logical palette (version 0x300) holding `entries`.
HPALETTE CreateLogicalPalette(const std::vector<PALETTEENTRY>& entries);
HPALETTE MakeGrayPalette(TChunkIHDR* header, uint8_t bitDepth);
// Fills the header and its pixel store from a Windows bitmap.
void HeaderFromBitmap(TChunkIHDR* header, HBITMAP bitmap, const BITMAP& record);
void CopyPaletteEntries(HPALETTE source, HPALETTE target);
// Draws the DIB stretched into `rect` of `dc`, leaving every pixel of `keyColor` (RGB) as the
// destination had it. Works on the rectangle's visible part only.
void DrawMaskedDIB(HDC dc, const void* bits, const BITMAPINFO* info, const RECT& rect, COLORREF keyColor);

// The layout of the pixel store for a colour type and bit depth; bitsPerPixel 0 for a pair
// the PNG standard does not allow.
struct TPngLayout {
  int bitsPerPixel = 0;
  bool usesPalette = false;
  bool hasAlpha = false;
  bool hasLowBytes = false;
};
TPngLayout PngLayout(uint8_t colorType, uint8_t bitDepth);

// --- Row filters, Adam7, row converters ------------------------------------------------------
// Adam7 pass table, passes 1 to 7 at index 0 to 6.
struct TAdam7Pass {
  int32_t firstRow, rowStep, firstColumn, columnStep;
};
extern const TAdam7Pass Adam7Passes[7];
// Pixels of a pass row of an image `width` wide; 0 when the pass has no column.
int32_t Adam7PassColumns(int32_t width, int pass);

// The Paeth predictor: left, above or upper left, whichever is nearest to left + above -
// upper left; ties go in that order.
inline uint8_t PaethPredict(uint8_t left, uint8_t above, uint8_t upperLeft) {
  const int pa = std::abs(int(above) - int(upperLeft));
  const int pb = std::abs(int(left) - int(upperLeft));
  const int pc = std::abs(int(left) + int(above) - 2 * int(upperLeft));
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? above : upperLeft;
}

// Whether a gamma table maps every value to itself.
inline bool IsIdentityTable(const uint8_t* table) {
  for (int i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return true;
}

// A sample through a gamma table; the row loops take the identity table as a template
// argument, so the common case does no lookups.
template <bool Identity>
inline uint8_t Corrected(const uint8_t* table, uint8_t sample) {
  if constexpr (Identity) return sample;
  else return table[sample];
}

// Writes one reconstructed row (after its filter byte) into image row's planes: the DIB row,
// the alpha row and the low-byte row (each null when the layout has no such plane).
using TRowConverter = void (*)(const TChunkIDAT& chunk, const uint8_t* source, uint8_t* dib, uint8_t* alpha,
                               uint8_t* lowBytes);
// The same for one pass row of an Adam7 pass (1 to 7), spread over the image row.
using TPassRowConverter = void (*)(const TChunkIDAT& chunk, int pass, const uint8_t* source, uint8_t* dib,
                                   uint8_t* alpha, uint8_t* lowBytes);
// The converters of a colour type and bit depth; null for a pair without a layout.
TRowConverter SequentialRowConverter(const TChunkIDAT& chunk, uint8_t colorType, uint8_t bitDepth);
TPassRowConverter InterlacedRowConverter(uint8_t colorType, uint8_t bitDepth);

// Puts the pixels first, first + step, ... below Columns of one image row (its DIB, alpha
// and low-byte rows, null where the layout has no such plane) into PNG sample layout at
// `target`: RowLength bytes, red, green and blue through the inverse gamma table.
using TRowEncoder = void (*)(const TChunkIDAT& chunk, int32_t first, int32_t step, const uint8_t* dib,
                             const uint8_t* alpha, const uint8_t* lowBytes, uint8_t* target);
// The encoder of a colour type and bit depth; null for a pair without a layout.
TRowEncoder RowEncoder(const TChunkIDAT& chunk, uint8_t colorType, uint8_t bitDepth);

// --- The picture class ----------------------------------------------------------------------

enum TPngTransparency { ptrNone, ptrSingleColor, ptrAlpha };

class TPngPicture : public TGraphic {
  CORVATEL_CLASS(TPngPicture, TGraphic)
 public:
  TPngPicture();
  ~TPngPicture() override;
  TPngPicture(const TPngPicture&) = delete;
  TPngPicture& operator=(const TPngPicture&) = delete;

  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

  bool Empty() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  HPALETTE Palette() override;
  void SetPalette(HPALETTE value) override;
  void Draw(TCanvas* canvas, const RECT& rect) override;
  bool Transparent() const override;  // any transparency kind but ptrNone

  // Raises E with the message; every codec error goes through here.
  template <typename E>
  [[noreturn]] static void Fail(const std::string& message) {
    throw E(message);
  }

  void ClearChunks();
  void CopyFromPNG(TPngPicture* source);
  void SetIdatBlockSize(int32_t size);
  bool HasHeader() const;
  TChunkIHDR* RequireHeader() const;
  void ResetGamma();
  // Installs `palette` into the header's image and takes ownership of it in every case.
  void ReplacePalette(HPALETTE palette, bool copyEntries);
  // Rebuilds the picture from a Windows bitmap: header, palette, key colour, image data.
  // A handle that is no bitmap, or a bitmap without pixels, raises EConvertError and
  // leaves the picture as it was.
  void AssignBitmapHandle(HBITMAP bitmap, bool transparent, COLORREF transparentColor);
  // Gives the image a new size in place, keeping the overlapping pixels; new pixels are
  // index 0 or black, and opaque. A resize that cannot be made changes nothing.
  void ResizeImage(int32_t width, int32_t height);

  // The colour of pixel (x, y) as it is drawn, red in the low byte; 0 outside the picture.
  virtual COLORREF ReadPixel(int32_t x, int32_t y);
  // Stores `color` at (x, y): the nearest palette entry for grey and palette pictures, the
  // red byte for grey with alpha, the three bytes otherwise; nothing outside the picture.
  virtual void WritePixel(int32_t x, int32_t y, COLORREF color);

  TPngTransparency TransparencyKind() const;
  // The colour drawn transparent in key-colour mode; 0 without a tRNS chunk or a key.
  COLORREF KeyColor() const;
  // Blends the picture over what `dc` holds in `rect`, through a 32-bit work buffer of the
  // rectangle's visible part.
  void DrawBlended(HDC dc, const RECT& rect);

  // Full-row length in bytes and the filter step; both 0 without a header.
  void RowGeometry(int64_t& rowLength, int32_t& filterStep) const;
  // Addresses of image row y (0 at the top) in the three planes; y is not checked.
  uint8_t* PixelRow(int32_t y) const;
  uint8_t* AlphaRow(int32_t y) const;  // nullptr without an alpha plane
  uint8_t* LowByteRow(int32_t y) const;

  uint8_t InverseGammaLut[256];
  std::unique_ptr<TCanvas> Canvas;
  TRowFilters RowFilters = RowFilterBit(TRowFilter::Sub);
  uint8_t DeflateLevel = 7;
  int32_t IdatBlockSize = 65535;
  uint8_t Interlacing = 0;
  std::unique_ptr<TChunkList> ChunkList;
  uint8_t GammaLut[256];

 protected:
  // Into another PNG picture, or into a bitmap while this picture has a header.
  void AssignTo(TPersistent* dest) override;

 private:
  void BuildFromBitmap(HBITMAP bitmap, const BITMAP& record, bool transparent, COLORREF transparentColor);
  void CopyIntoBitmap(TBitmap& bitmap);
};

// The pixel format of a bitmap that a copy of `picture` goes into; a plain Exception for a
// picture without one.
TPixelFormat PixelFormatForCopy(TPngPicture& picture);

// Module start-up: the chunk classes, then the registration "PNG" with the picture holder.
void PngCodecInitialization();
void PngCodecFinalization();
