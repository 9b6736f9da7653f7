#pragma once
// The raster picture classes and their registration with the picture holder.
//
// Every class derives directly from TBitmap, which is its pixel store, and overrides
// LoadFromStream. Loading follows one frame: empty the bitmap where the class does so,
// read and check the header, choose the pixel format, hand over the palette, set the
// size, fill the rows through ScanLine (row 0 = top; readers write only the RowBytes that
// hold pixels), free temporary buffers. Bad data raises Exception with the reader's
// English message, never EInvalidGraphic, so that the viewer reports it instead of
// quietly emptying its preview.
//
//   class             extensions               empties first  SaveToStream
//   TTargaGraphic     tga vst vda icb win      no             a run-length Targa file
//   TTIFFGraphic      tif tiff                 yes            writes nothing
//   TPCXGraphic       pcx pcc scr              yes            writes nothing
//   TPCDGraphic       pcd                      yes            writes nothing
//   TPSDGraphic       psd pdd                  no             the bitmap's
//   TGIFGraphic       gif                      yes            the bitmap's
//   TSGIGraphic       sgi rgb rgba bw          yes            the bitmap's
//   TRLAGraphic       rla rpf                  yes            the bitmap's
//   TPPMGraphic       ppm pgm pbm              yes            the bitmap's
//   TAutodeskGraphic  pic cel                  no             the bitmap's
//   TCUTGraphic       cut                      yes            the bitmap's
//                     (also loads from a file: its colours come from the ".pal" beside it)
//
// Copies (the picture holder's Assign) copy the bitmap image only: a class's own fields,
// such as TTargaGraphic's image ID, keep their constructor values in the copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "platform/framework/Graphics.h"
#include "platform/rtl/Math.h"  // RoundClampByte: the converting readers' rounding rule

// --- The frame the readers share ----------------------------------------------------------

// A palette in the LOGPALETTE layout with room for 256 entries (red, green, blue, flags 0).
struct TRasterPalette {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  PALETTEENTRY palPalEntry[256] = {};

  // Sets entry `index` (0 to 255) and grows the count to include it.
  void SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
  // Sets the count (0 to 256) outright: a table read over a larger one has its own size.
  void SetEntryCount(int count);
  // The 256-entry grey palette: entry i is (i, i, i).
  void SetGrey();
  const LOGPALETTE* Record() const { return reinterpret_cast<const LOGPALETTE*>(this); }
};
static_assert(sizeof(TRasterPalette) == 4 + 256 * 4);

// Creates the palette and hands it to the bitmap, which owns it from then on. A palette
// that cannot be created (one without entries) leaves the bitmap's palette as it was.
void AssignRasterPalette(TBitmap& bitmap, const TRasterPalette& palette);

// Readers that seek count every file offset from where loading began, so a picture may
// start in the middle of a stream.
class TStreamStart {
 public:
  explicit TStreamStart(TStream& stream) : stream_(stream), origin_(stream.Position()) {}
  int64_t Origin() const { return origin_; }
  void Seek(int64_t fileOffset) { stream_.SetPosition(origin_ + fileOffset); }

 private:
  TStream& stream_;
  int64_t origin_;
};

// Bytes between the stream's position and its end; 0 when the position is past the end.
int64_t StreamRemaining(TStream& stream);

// An unchecked read: up to `count` bytes, the ones the stream does not deliver set to 0, so
// a short file reads as if it went on with zeros. Returns the count delivered.
int64_t ReadZeroFilled(TStream& stream, void* buffer, int64_t count);

// Raises EOutOfMemory ("Mémoire insuffisante") when a picture of this size would pass
// the picture memory budget; call it before sizing the bitmap.
void CheckPictureBudget(int64_t width, int64_t height, int bitsPerPixel);

// --- Truevision Targa -------------------------------------------------------------------

inline constexpr const char* STargaInvalidImage = "Targa: invalid image";
inline constexpr const char* STargaWriteError = "Targa: could not write image data";
inline constexpr const char* STargaConvertPrompt =
    "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?";

class TTargaGraphic : public TBitmap {
  CORVATEL_CLASS(TTargaGraphic, TBitmap)
 public:
  // Reads a Targa file (types 1, 2, 3 raw, 9, 10, 11 run-length) from the stream's
  // position. The bitmap is not emptied first.
  void LoadFromStream(TStream& stream) override;
  // Writes a run-length Targa file.
  void SaveToStream(TStream& stream) override;
  // Run-length rows (types 9, 10) or raw rows (1, 2). A 1- or 4-bit picture is first
  // converted to 8 bits for good, if the user agrees (TargaWarningDialog); otherwise
  // nothing is written.
  void SaveToStreamCompressed(TStream& stream, bool compressed);

  // The file's image ID field; empty when the file has none.
  const std::string& ImageID() const { return imageID_; }
  void SetImageID(const std::string& value) { imageID_ = value; }

 private:
  std::string imageID_;
};

// Asks whether a 1- or 4-bit picture may be converted to 256 colours before it is saved
// as Targa: by default the framework's warning dialog ("Avertissement") with the buttons
// "OK" and "Annuler"; tests put their own answer here. Returns the dialog's modal result;
// kTargaWarningOk lets the save go on.
using TTargaWarningDialog = std::function<int(const std::string& message)>;
extern TTargaWarningDialog TargaWarningDialog;
inline constexpr int kTargaWarningOk = 1;  // the modal result of "OK"

// --- TIFF --------------------------------------------------------------------------------

inline constexpr const char* STIFFInvalidFile = "Invalid TIFF file.";
inline constexpr const char* STIFFUnknownCompression = "TIFF: Unknown compression scheme";

// The file header, its numbers in machine order.
struct TIFFHeader {
  uint16_t ByteOrder = 0;  // "MM" selects Motorola order; anything else Intel order
  uint16_t Version = 0;    // 42
  uint32_t FirstIFD = 0;   // offset of the first image file directory
};

// One 12-byte directory entry, in machine order. Value holds one value (a BYTE in bits 0 to
// 7, a SHORT in bits 0 to 15), two to four values that fit in its four bytes (the first in
// the lowest bits), or the offset of values that take more room.
struct TIFFDirEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Value = 0;
};

// Reads the first image of a TIFF file, Intel or Motorola order: bilevel, grey, palette,
// RGB with or without extra samples, CMYK, CIE L*a*b* and YCbCr (shown unconverted),
// uncompressed, LZW or PackBits, with or without horizontal differencing. File offsets
// count from where loading began, so a picture may start in the middle of a stream.
class TTIFFGraphic : public TBitmap {
  CORVATEL_CLASS(TTIFFGraphic, TBitmap)
 public:
  TTIFFGraphic();  // 24 bits per pixel, the format of layouts the reader does not know

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;  // writes nothing

  // The first steps of a load: BasePosition, the header and the first directory, converted
  // to machine order. EReadError when the stream is too short for them, "Invalid TIFF
  // file." for a version other than 42.
  void ReadHeaderAndDirectory(TStream& stream);
  const TIFFHeader& Header() const { return header_; }
  const std::vector<TIFFDirEntry>& Directory() const { return directory_; }
  int64_t BasePosition() const { return basePosition_; }

  // Binary search of the directory, which TIFF keeps in ascending tag order: of several
  // entries of one tag the first answers, and an unsorted directory may hide a tag.
  bool LookupTag(uint16_t tag, size_t& index) const;
  // The default when the tag is absent; with a Count other than 1 the Value field; with a
  // Count of 1 the value of a BYTE, SHORT, LONG, SSHORT or SLONG entry (not sign-extended),
  // the default for other types.
  uint32_t ReadTagValue(uint16_t tag, uint32_t defaultValue) const;
  // The Count of a BYTE (low 8 bits), SHORT or SSHORT (low 16 bits), LONG or SLONG entry;
  // the default when the tag is absent or of another type.
  uint32_t ReadTagValueCount(uint16_t tag, uint32_t defaultValue) const;
  // The tag's values, each zero-extended; empty when it is absent. Values at an offset are
  // read without a length check: those past the stream's end read as 0 and are held as one
  // final 0, so a Count the file does not back allocates nothing. Types without an item
  // size (RATIONAL, UNDEFINED, unknown) give 0s, likewise held as one.
  std::vector<uint32_t> ReadTagValues(TStream& stream, uint16_t tag) const;
  // Converts a directory read in Motorola order to machine order.
  void SwapDirectory();
  // The palette of a one-colour-sample picture: black-and-white, 16 or 256 greys, or the
  // colour map's 2^BitsPerPixel entries (photometric 3); other interpretations are black.
  void BuildPalette(int bitsPerPixel, int photometric);

 private:
  bool Motorola() const;
  // The stream position of a file offset: BasePosition + offset, as an unsigned 32-bit number.
  int64_t FilePosition(uint32_t offset) const;
  void ReadColorMap(TStream& stream, int bitsPerPixel);
  // StripCount offsets or byte counts: the tag's single value for one strip, two SHORT
  // values held in the entry, else read in full from the value's offset (EReadError when
  // the stream ends first).
  std::vector<uint32_t> ReadStripTable(TStream& stream, uint16_t tag, uint32_t value, uint32_t stripCount) const;
  void LoadPicture(TStream& stream);

  TIFFHeader header_;
  std::vector<TIFFDirEntry> directory_;
  int64_t basePosition_ = 0;
  // A palette picture's colour map as in the file: n red, n green, then n blue values.
  uint16_t colorMap_[768] = {};
};

// --- ZSoft PCX ----------------------------------------------------------------------------

inline constexpr const char* SPCXInvalidFile = "Not a PCX or SCR file.";
inline constexpr const char* SPCXWrongPixelFormat = "PCX: wrong pixel format";

struct TPCXHeader;

class TPCXGraphic : public TBitmap {
  CORVATEL_CLASS(TPCXGraphic, TBitmap)
 public:
  // Reads a PCX picture of 1 bit (one plane), 4 bits (four bit planes), 8 bits (one plane)
  // or 24 bits (three planes), run-length or stored, from the stream's position. The
  // bitmap is emptied first; the stream must report its size and seek.
  void LoadFromStream(TStream& stream) override;
  // PCX is not written: nothing goes to the stream.
  void SaveToStream(TStream& stream) override;

 private:
  // The palette of a 1-, 4- or 8-bit picture, from the header and, for 8 bits, from the
  // 769 bytes at the end of the stream; the stream's position is left as it was.
  void BuildPalette(TStream& stream, const TPCXHeader& header);
};

// --- CompuServe GIF -----------------------------------------------------------------------

inline constexpr const char* SGIFInvalidFile = "Not a valid GIF file.";

class TGIFGraphic : public TBitmap {
  CORVATEL_CLASS(TGIFGraphic, TBitmap)
 public:
  // Reads the first image of a GIF file (any version) from the stream's position into an
  // 8-bit bitmap with the image's colour table, or the screen's, or the bitmap's default.
  // A file whose first block is the trailer gives an empty picture. The bitmap is emptied
  // first; the stream must seek. Saving is the bitmap's.
  void LoadFromStream(TStream& stream) override;
};

// --- Kodak Photo-CD ----------------------------------------------------------------------

inline constexpr const char* SPCDWrongFormat = "PCD: wrong image format.";
inline constexpr const char* SPCDSizeNotSupported = "PCD: image size currently not supported";

class TPCDGraphic : public TBitmap {
  CORVATEL_CLASS(TPCDGraphic, TBitmap)
 public:
  TPCDGraphic() { resolution_ = 2; }
  // Reads the base image (768 × 512) of a Photo-CD image pack into a 24-bit bitmap, in
  // the orientation the pack records. The bitmap is emptied first.
  void LoadFromStream(TStream& stream) override;
  // Photo-CD files cannot be written: writes nothing.
  void SaveToStream(TStream&) override {}

  // Where the last load began in its stream; file offsets count from there.
  int64_t StartPosition() const { return startPosition_; }
  // The stored resolution read: 0 (192 × 128), 1 (384 × 256) or 2 (768 × 512).
  uint8_t Resolution() const { return resolution_; }
  void SetResolution(uint8_t value) { resolution_ = value; }

 private:
  int64_t startPosition_ = 0;
  uint8_t resolution_ = 0;
};

// Kodak PhotoYCC samples to blue, green, red triples, for as many pixels as every span
// holds: each component as computed with extended-precision coefficients and sums, rounded
// half to even and clamped (RoundClampByte).
void PhotoYCCToBGR(std::span<const uint8_t> luma, std::span<const uint8_t> c1, std::span<const uint8_t> c2,
                   std::span<uint8_t> bgr);

// --- Photoshop ----------------------------------------------------------------------------

inline constexpr const char* SPSDInvalidFile = "Not a valid psd file.";

class TPSDGraphic : public TBitmap {
  CORVATEL_CLASS(TPSDGraphic, TBitmap)
 public:
  // Reads the composite image of a Photoshop document from the stream's position: the
  // modes bitmap, greyscale, indexed and duotone into 1 or 8 bits per pixel, RGB, CMYK
  // and L*a*b* into 24 bits, raw or PackBits-compressed, 8 or 16 bits a sample. Layers
  // are not read. The bitmap is not emptied first.
  void LoadFromStream(TStream& stream) override;
  // The palette of a single-plane picture, handed to the bitmap: 2 entries for a depth of
  // 1 (white, black), else 16 for a depth of 4 and 256 for others, the grey ramp in the
  // greyscale and duotone modes and the colour table in the others.
  void BuildPalette(int depth, int colorMode);
  // The indexed-colour table as the file stores it: 256 reds, 256 greens, 256 blues.
  // Zeros until a load fills it; a shorter table leaves the rest as it was.
  const std::array<uint8_t, 768>& ColorTable() const { return colorTable_; }

 private:
  std::array<uint8_t, 768> colorTable_{};
};

// --- SGI images ---------------------------------------------------------------------------

inline constexpr const char* SSGIInvalidImage = "Not a valid sgi, bw or rgb(a) image.";

class TSGIGraphic : public TBitmap {
  CORVATEL_CLASS(TSGIGraphic, TBitmap)
 public:
  // Reads grey (any channel count but 3 and 4: channel 0 only), RGB and RGBA pictures of
  // 8- or 16-bit samples (the high byte kept), plain or run-length, rows stored bottom
  // row first. Offsets count from the stream's position; the stream must seek. The
  // header, tables and rows are unchecked reads: what a short stream lacks reads as 0.
  void LoadFromStream(TStream& stream) override;

 private:
  // Row `row` of each channel given (red 0, green 1, blue 2, alpha 3), one byte a sample,
  // X size bytes each; a channel given as nullptr is skipped.
  void ReadAndDecode(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha, int row);
  void ReadChannelRow(uint8_t* dest, int channel, int row);
  // The packed bytes of a run-length row, read into the scratch row; `packed` is their count.
  const uint8_t* ReadPackedRow(int channel, int row, size_t& packed);
  // Row `row` of every channel, byte samples, decoded straight into the pixels of a 24- or
  // 32-bit row; `previous` is the row decoded before it (nullptr for the first).
  void DecodeInterleaved(uint8_t* pixels, const uint8_t* previous, int channels, int row);
  // The plain row of 16-bit samples at the stream's position: the high byte of each.
  void Read16BitRow(uint8_t* dest);
  // Entry row + channel × Y size of a run-length table; 0 for one the file did not hold.
  uint32_t TableEntry(const std::vector<uint32_t>& table, int channel, int row) const;

  TStream* stream_ = nullptr;  // during a load
  int64_t start_ = 0;
  uint16_t xSize_ = 0, ySize_ = 0;
  bool runLength_ = false;
  int bytesPerChannel_ = 1;
  // The run-length tables of the channels read, in machine order; they stay with the
  // object until its next load.
  std::vector<uint32_t> startTable_, lengthTable_;
  std::vector<uint8_t> scratch_;  // one packed row, or one plain row of 16-bit samples
  TSGIRLE decoder_;
};

// --- Wavefront RLA images ------------------------------------------------------------------

inline constexpr const char* SRLAMustBeRGB = "RLA: image must be RGB(A).";

class TRLAGraphic : public TBitmap {
  CORVATEL_CLASS(TRLAGraphic, TBitmap)
 public:
  // Reads the active window of a picture of 3 or 4 colour channels as 8-bit samples: 24
  // bits without matte, else 32 bits with the channel after red, green and blue as alpha.
  // Offsets count from the stream's position; the stream must seek. A stream that ends
  // early raises EReadError.
  void LoadFromStream(TStream& stream) override;
};

// --- Dr. Halo images ------------------------------------------------------------------------

class TCUTGraphic : public TBitmap {
  CORVATEL_CLASS(TCUTGraphic, TBitmap)
 public:
  // Remembers the palette file beside the picture (its name with the extension ".pal")
  // and loads the picture from the file.
  void LoadFromFile(const std::string& fileName) override;
  // Reads an 8-bit run-length picture, its colours from PaletteFile (grey when there is
  // none). A stream shorter than the 6-byte header raises EReadError.
  void LoadFromStream(TStream& stream) override;

  // The palette file of the last load from a file; empty in a new object.
  const std::string& PaletteFile() const { return paletteFile_; }

 private:
  // The palette from PaletteFile when that file exists, else 256 greys, set on the bitmap.
  void LoadPalette();

  std::string paletteFile_;
};

// --- Portable any-maps (P1 to P6) --------------------------------------------------------

inline constexpr const char* SPPMInvalidFile = "Not a valid ppm file.";
inline constexpr const char* SPPMStreamReadError = "PPM: Stream read error.";

class TPPMGraphic : public TBitmap {
  CORVATEL_CLASS(TPPMGraphic, TBitmap)
 public:
  // Reads a plain or raw bitmap, grey map or pixel map; the kind comes from the magic
  // line, not from the extension. Samples are bytes: the maximum value is not applied.
  void LoadFromStream(TStream& stream) override;

 private:
  static constexpr size_t kBufferSize = 4096;

  // The next byte through the buffer; a refill at the stream's end raises
  // SPPMStreamReadError, the only way the end of the data is noticed.
  uint8_t ReadByte();
  // The next byte without consuming it; 0 when the buffer is used up (no refill).
  uint8_t PeekByte() const;
  // `count` bytes, exactly as `count` calls of ReadByte would take them.
  void ReadBytes(uint8_t* out, size_t count);
  // `pixels` red, green, blue triples as ReadBytes would take them, stored blue, green, red.
  void ReadPixelsAsBGR(uint8_t* out, size_t pixels);
  void Refill();
  // One line without its end (CR, LF or CR LF), cut at its first "#".
  std::string ReadLine();
  // The next decimal number, skipping non-digit bytes and comment lines; the byte that
  // ends it is consumed. A number past 32 bits raises SPPMInvalidFile.
  uint32_t ReadNumber();
  void BuildPalette(bool twoColour);
  // Raises SPPMStreamReadError now when the raster cannot be in the stream, so that a
  // header alone never sizes a bitmap the data do not back.
  void RequireBufferedBytes(uint64_t count);

  TStream* stream_ = nullptr;  // during a load
  // Part of the object: a short refill leaves the bytes of an earlier refill of this
  // object (zeros at first) past the bytes delivered.
  uint8_t buffer_[kBufferSize] = {};
  size_t index_ = kBufferSize;
};

// --- Autodesk cels and pictures ---------------------------------------------------------

inline constexpr const char* SAutodeskOldStyleOnly =
    "Cannot load image. Only old style Autodesk images are supported.";

class TAutodeskGraphic : public TBitmap {
  CORVATEL_CLASS(TAutodeskGraphic, TBitmap)
 public:
  // Reads an old-style (magic 0x9119) 8-bit palette picture. The bitmap is not emptied
  // first; bytes past the end of a short file read as 0.
  void LoadFromStream(TStream& stream) override;
};

// --- Registration -----------------------------------------------------------------------

// The module's initialization: appends the raster classes' file extensions to the
// picture holder's registry, in a fixed order (the registry looks up from the last entry
// backwards, so these win over earlier ones, e.g. "rle" and "dib" read as TBitmap).
void RegisterGraphicClasses();
// The module's finalization: removes the raster classes' entries; TBitmap's stay.
void UnregisterGraphicClasses();
