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
//
// Copies (the picture holder's Assign) copy the bitmap image only: a class's own fields,
// such as TTargaGraphic's image ID, keep their constructor values in the copy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// --- Registration -----------------------------------------------------------------------

// The module's initialization: appends the raster classes' file extensions to the
// picture holder's registry, in a fixed order (the registry looks up from the last entry
// backwards, so these win over earlier ones, e.g. "rle" and "dib" read as TBitmap).
void RegisterGraphicClasses();
// The module's finalization: removes the raster classes' entries; TBitmap's stay.
void UnregisterGraphicClasses();
