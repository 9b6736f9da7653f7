// ZSoft PCX pictures and the screen captures of the same layout: 1, 4, 8 and 24 bits per
// pixel, run-length or stored.

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterConversion.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TPCXGraphic, TBitmap)

struct TPCXHeader {
  uint8_t manufacturer = 0;
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bitsPerPixel = 0;
  uint16_t xMin = 0;
  uint16_t yMin = 0;
  uint16_t xMax = 0;
  uint16_t yMax = 0;
  uint8_t palette16[48] = {};  // 16 entries of red, green, blue
  uint8_t planes = 0;
  uint16_t bytesPerLine = 0;
  uint16_t paletteInfo = 0;
};

namespace {

constexpr size_t kHeaderSize = 128;
constexpr int64_t kTrailerSize = 769;  // the lead byte and 256 entries of red, green, blue
constexpr uint8_t kTrailerLead = 12;
constexpr uint8_t kRunLengthEncoding = 1;
constexpr uint16_t kGreyPaletteInfo = 2;
constexpr uint8_t kSystemPaletteVersion = 3;

// The 16 system colours that version-3 pictures index, red, green, blue, in their order
// (the framework's 16-colour palette holds the two greys the other way round).
constexpr uint8_t kSystemColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255},   {255, 255, 255}};

TPCXHeader ParseHeader(const uint8_t* b) {
  TPCXHeader h;
  h.manufacturer = b[0];
  h.version = b[1];
  h.encoding = b[2];
  h.bitsPerPixel = b[3];
  h.xMin = ReadU16LE(b + 4);
  h.yMin = ReadU16LE(b + 6);
  h.xMax = ReadU16LE(b + 8);
  h.yMax = ReadU16LE(b + 10);
  std::memcpy(h.palette16, b + 16, sizeof h.palette16);
  h.planes = b[65];
  h.bytesPerLine = ReadU16LE(b + 66);
  h.paletteInfo = ReadU16LE(b + 68);
  return h;
}

bool PixelFormatFor(const TPCXHeader& h, TPixelFormat& format) {
  if (h.bitsPerPixel == 1 && h.planes == 1) format = pf1bit;
  else if (h.bitsPerPixel == 1 && h.planes == 4) format = pf4bit;
  else if (h.bitsPerPixel == 8 && h.planes == 1) format = pf8bit;
  else if (h.bitsPerPixel == 8 && h.planes == 3) format = pf24bit;
  else return false;
  return true;
}

// Each bit of a byte moved to the low bit of its own nibble, the leftmost pixel (bit 7) in
// the top nibble: four planes OR-ed together, each shifted by its plane number, give eight
// 4-bit pixels at once.
struct TNibbleSpread {
  uint32_t bits[256];
  constexpr TNibbleSpread() : bits() {
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) bits[b] |= uint32_t(1) << (28 - 4 * i);
  }
};
constexpr TNibbleSpread kNibbleSpread;

// One bitmap row from one stored row (planes × bytes-per-line bytes). Each plane gives at
// most min(what the row needs, bytes per line) bytes; pixels past a short plane are 0.
void ConvertRow(TPixelFormat format, std::span<const uint8_t> stored, size_t bytesPerLine, int32_t width,
                uint8_t* out) {
  const size_t w = size_t(width);
  switch (format) {
    case pf1bit:
    case pf8bit: {
      const size_t needed = format == pf1bit ? (w + 7) / 8 : w;
      const size_t taken = std::min(needed, bytesPerLine);
      if (taken > 0) std::memcpy(out, stored.data(), taken);
      std::memset(out + taken, 0, needed - taken);
      break;
    }
    case pf4bit: {
      const size_t groups = (w + 7) / 8;  // eight pixels: one byte of each plane, four out
      const size_t outBytes = (w + 1) / 2;
      const uint8_t* plane[4];
      for (int p = 0; p < 4; ++p) plane[p] = stored.data() + size_t(p) * bytesPerLine;
      for (size_t g = 0; g < groups; ++g) {
        uint32_t v = 0;
        if (g < bytesPerLine)
          for (int p = 0; p < 4; ++p) v |= kNibbleSpread.bits[plane[p][g]] << p;
        const uint8_t four[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        std::memcpy(out + 4 * g, four, std::min<size_t>(4, outBytes - 4 * g));
      }
      break;
    }
    case pf24bit: {
      const size_t taken = std::min(w, bytesPerLine);
      const std::span<const uint8_t> red = stored.subspan(0, taken);
      const std::span<const uint8_t> green = stored.subspan(bytesPerLine, taken);
      const std::span<const uint8_t> blue = stored.subspan(2 * bytesPerLine, taken);
      RGBPlanarToBGR(red, green, blue, {out, 3 * taken}, 8, int(3 * taken));
      std::memset(out + 3 * taken, 0, 3 * (w - taken));
      break;
    }
    default: break;
  }
}

// The stored scan lines, one after the other: read from the stream a window at a time and,
// when run-length packed, decoded a band of lines at a time. Neither the packed data nor
// the unpacked lines are ever held whole: each is about as large as the bitmap.
class TPCXScanLines {
 public:
  TPCXScanLines(TStream& stream, int64_t dataSize, size_t scanLine, bool packed)
      : stream_(stream), left_(dataSize), scanLine_(scanLine), packed_(packed) {
    const size_t lines = scanLine == 0 ? 0 : std::max<size_t>(1, kBandBytes / scanLine);
    band_.resize(lines * scanLine);
    next_ = band_.size();
    if (packed) window_.resize(kWindowBytes);
  }

  // The next scan line, zeros where the data do not reach; empty once no data are left
  // for it or any line after it, and for lines of no bytes.
  std::span<const uint8_t> Next() {
    if (band_.empty() || (next_ == band_.size() && !FillBand())) return {};
    const std::span<const uint8_t> line(band_.data() + next_, scanLine_);
    next_ += scanLine_;
    return line;
  }

 private:
  static constexpr size_t kBandBytes = size_t(1) << 18;
  static constexpr size_t kWindowBytes = size_t(1) << 18;

  // The next band of lines; false when the data are used up before it.
  bool FillBand() {
    size_t written = 0;
    if (!packed_) {
      written = size_t(std::min<int64_t>(left_, int64_t(band_.size())));
      stream_.ReadBuffer(band_.data(), int64_t(written));
      left_ -= int64_t(written);
    } else {
      // The rest of a run that the end of the last band cut comes first.
      written = std::min(cutRun_, band_.size());
      std::memset(band_.data(), cutValue_, written);
      cutRun_ -= written;
      while (written < band_.size()) {
        if (left_ > 0 && filled_ - at_ < kWindowBytes / 2) Refill();
        if (at_ == filled_ && written == 0) return false;
        const uint8_t* source = window_.data() + at_;
        decoder_.Decode(source, band_.data() + written, int32_t(filled_ - at_), int32_t(band_.size() - written));
        at_ += decoder_.Consumed;
        written += decoder_.Written;
        if (decoder_.CutRun > 0) cutRun_ = decoder_.CutRun, cutValue_ = decoder_.CutValue;
        // Short of the band's end, the window was used up (but for a run header whose
        // value byte the data lack, when nothing follows).
        if (written < band_.size() && left_ == 0) break;
      }
    }
    if (written == 0) return false;
    std::memset(band_.data() + written, 0, band_.size() - written);
    next_ = 0;
    return true;
  }

  // Keeps the bytes not yet decoded and reads on after them.
  void Refill() {
    const size_t kept = filled_ - at_;
    std::memmove(window_.data(), window_.data() + at_, kept);
    const size_t bytes = size_t(std::min<int64_t>(left_, int64_t(window_.size() - kept)));
    stream_.ReadBuffer(window_.data() + kept, int64_t(bytes));
    left_ -= int64_t(bytes);
    at_ = 0;
    filled_ = kept + bytes;
  }

  TStream& stream_;
  int64_t left_;  // data bytes not yet read
  size_t scanLine_;
  bool packed_;
  std::vector<uint8_t> band_;
  size_t next_ = 0;
  std::vector<uint8_t> window_;
  size_t at_ = 0, filled_ = 0;
  TPCXRLE decoder_;
  size_t cutRun_ = 0;
  uint8_t cutValue_ = 0;
};

}  // namespace

void TPCXGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  // A stream shorter than the header holds no PCX picture, not even an empty one.
  uint8_t headerBytes[kHeaderSize] = {};
  const int64_t got = stream.Read(headerBytes, kHeaderSize);
  int64_t dataSize = StreamRemaining(stream);
  const TPCXHeader h = ParseHeader(headerBytes);
  if (got < int64_t(kHeaderSize) || (h.manufacturer != 10 && h.manufacturer != 205))
    throw Exception(SPCXInvalidFile);

  TPixelFormat format = pf1bit;
  if (!PixelFormatFor(h, format)) throw Exception(SPCXWrongPixelFormat);
  SetPixelFormat(format);
  // The trailing palette's place is never picture data, whether or not it holds one.
  if (format == pf8bit) dataSize = std::max<int64_t>(0, dataSize - kTrailerSize);
  if (format != pf24bit) BuildPalette(stream, h);

  const int32_t width = int32_t(h.xMax) - int32_t(h.xMin) + 1;
  const int32_t height = int32_t(h.yMax) - int32_t(h.yMin) + 1;
  // A window whose maximum is below its minimum holds no pixels.
  if (width <= 0 || height <= 0) return;
  // The four layouts' bits per pixel are those of one plane times the planes.
  CheckPictureBudget(width, height, h.bitsPerPixel * h.planes);
  if (dataSize > INT32_MAX || !WithinPictureBudget(dataSize)) throw EOutOfMemory(SOutOfMemory);

  const size_t bytesPerLine = h.bytesPerLine;
  TPCXScanLines lines(stream, dataSize, size_t(h.planes) * bytesPerLine, h.encoding == kRunLengthEncoding);
  SetSize(width, height);
  int64_t rowBytes = 0;
  CheckedRowBytes(width, h.bitsPerPixel * h.planes, rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(ScanLine(y));
    const std::span<const uint8_t> line = lines.Next();
    if (!line.empty()) ConvertRow(format, line, bytesPerLine, width, row);
    else std::memset(row, 0, size_t(rowBytes));
  }
}

void TPCXGraphic::SaveToStream(TStream&) {}

void TPCXGraphic::BuildPalette(TStream& stream, const TPCXHeader& h) {
  TRasterPalette palette;
  if (h.version == kSystemPaletteVersion && PixelFormat() != pf1bit) {
    for (int i = 0; i < 16; ++i) palette.SetEntry(i, kSystemColours[i][0], kSystemColours[i][1], kSystemColours[i][2]);
    AssignRasterPalette(*this, palette);
    return;
  }
  switch (PixelFormat()) {
    case pf1bit:
      palette.SetEntry(0, 0, 0, 0);
      palette.SetEntry(1, 255, 255, 255);
      break;
    case pf4bit:
      for (int i = 0; i < 16; ++i) {
        const uint8_t* e = h.palette16 + 3 * i;
        if (h.paletteInfo == kGreyPaletteInfo) palette.SetEntry(i, uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16));
        else palette.SetEntry(i, e[0], e[1], e[2]);
      }
      break;
    default: {
      // A stream too short for the trailer has none; the picture then has no colours from
      // the file, and the bitmap keeps the palette it has.
      const int64_t position = stream.Position();
      const int64_t size = stream.Size();
      uint8_t trailer[kTrailerSize] = {};
      if (size >= kTrailerSize) {
        stream.SetPosition(size - kTrailerSize);
        stream.Read(trailer, kTrailerSize);
      }
      if (trailer[0] == kTrailerLead) {
        for (int i = 0; i < 256; ++i) palette.SetEntry(i, trailer[1 + 3 * i], trailer[2 + 3 * i], trailer[3 + 3 * i]);
      } else if (h.paletteInfo == kGreyPaletteInfo) {
        palette.SetGrey();
      } else {
        MessageBeep(MB_OK);
      }
      stream.SetPosition(position);
      break;
    }
  }
  AssignRasterPalette(*this, palette);
}
