// CompuServe GIF pictures: the first image of a file, as an 8-bit bitmap with its colour
// table. Animation, transparency, the background colour and the image's position are not
// read.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/raster/RasterCompression.h"
#include "formats/raster/RasterFormats.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TGIFGraphic, TBitmap)

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageIntroducer = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kColorTableFlag = 0x80;
constexpr uint8_t kInterlacedFlag = 0x40;

struct TGIFScreenDescriptor {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t flags = 0;
};

struct TGIFImageDescriptor {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t flags = 0;
};

uint8_t ReadByte(TStream& stream) {
  uint8_t b = 0;
  stream.ReadBuffer(&b, 1);
  return b;
}

TGIFScreenDescriptor ReadScreenDescriptor(TStream& stream) {
  uint8_t b[7];
  stream.ReadBuffer(b, sizeof b);
  TGIFScreenDescriptor d;
  d.width = ReadU16LE(b);
  d.height = ReadU16LE(b + 2);
  d.flags = b[4];
  return d;
}

TGIFImageDescriptor ReadImageDescriptor(TStream& stream) {
  uint8_t b[9];
  stream.ReadBuffer(b, sizeof b);
  TGIFImageDescriptor d;
  d.left = ReadU16LE(b);
  d.top = ReadU16LE(b + 2);
  d.width = ReadU16LE(b + 4);
  d.height = ReadU16LE(b + 6);
  d.flags = b[8];
  return d;
}

// A colour table of 2 shl (flags and 7) entries, written over the record from entry 0; the
// record then counts the table's entries, whatever an earlier table held.
void ReadColorTable(TStream& stream, uint8_t flags, TRasterPalette& palette) {
  const int entries = 2 << (flags & 7);
  uint8_t rgb[256 * 3];
  stream.ReadBuffer(rgb, entries * 3);
  for (int i = 0; i < entries; ++i) palette.SetEntry(i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  palette.SetEntryCount(entries);
}

// Skips blocks up to the first image or the trailer and returns its introducer. An
// extension is its label and its sub-blocks, skipped whole whatever their bytes hold; any
// other byte between blocks is passed over.
uint8_t FindFirstImage(TStream& stream) {
  for (;;) {
    const uint8_t introducer = ReadByte(stream);
    if (introducer == kImageIntroducer || introducer == kTrailer) return introducer;
    if (introducer != kExtensionIntroducer) continue;
    ReadByte(stream);  // the label
    for (uint8_t size = ReadByte(stream); size != 0; size = ReadByte(stream)) stream.Seek(size, soCurrent);
  }
}

// The image data's sub-blocks, joined. They are measured first by seeking over them, then
// read in one piece and joined in place. A stream that ends inside them ends the data:
// what a sub-block's size promised but the stream did not deliver reads as zeros.
std::vector<uint8_t> ReadImageData(TStream& stream) {
  const int64_t start = stream.Position();
  int64_t span = 0;  // the sub-blocks with their size bytes
  for (;;) {
    uint8_t size = 0;
    if (stream.Read(&size, 1) < 1) break;
    span += 1 + size;
    if (size == 0) break;
    stream.Seek(size, soCurrent);
  }
  if (span > INT32_MAX || !WithinPictureBudget(span)) throw EOutOfMemory(SOutOfMemory);

  std::vector<uint8_t> data(size_t(span), 0);
  stream.SetPosition(start);
  stream.Read(data.data(), span);
  size_t joined = 0, at = 0;
  while (at < data.size()) {
    const size_t claimed = data[at++];
    const size_t size = std::min(claimed, data.size() - at);
    if (size == 0) break;
    std::memmove(data.data() + joined, data.data() + at, size);
    joined += size;
    at += size;
  }
  data.resize(joined);
  return data;
}

// The most bytes `packedBytes` of LZW data can decode to. A code is at least one bit wide,
// and the string of any code is at most one byte longer than the longest output before it
// (a table entry is an earlier string plus one byte) and no longer than the 4096-entry
// table allows. A pixel buffer beyond this would only ever hold zeros.
int64_t MostDecodedBytes(int64_t packedBytes) {
  constexpr int64_t kLongestString = 4097;
  const int64_t codes = 8 * packedBytes;
  return codes * std::min(codes + 1, kLongestString);
}

// Interlaced rows are stored in four passes: every 8th row from row 0, every 8th from row
// 4, every 4th from row 2, every 2nd from row 1.
struct TInterlacePass {
  int first;
  int step;
};
constexpr TInterlacePass kInterlacePasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// The pixel memory of a bitmap just sized: one block of rows a stride apart (the bottom
// row first, as bitmaps keep them), each bitmap row at its own slot.
struct TRowBlock {
  TRowBlock(TBitmap& bitmap, int bitsPerPixel) : bitmap(bitmap), height(bitmap.Height()) {
    int64_t bytes = 0;
    CheckedStrideBytes(bitmap.Width(), bitsPerPixel, bytes);
    stride = size_t(bytes);
    base = std::min(static_cast<uint8_t*>(bitmap.ScanLine(0)), static_cast<uint8_t*>(bitmap.ScanLine(height - 1)));
  }
  size_t SlotOf(int32_t row) const { return size_t(static_cast<uint8_t*>(bitmap.ScanLine(row)) - base); }

  // Rows of `rowBytes` bytes lie packed from `base`, row k to go to bitmap row shown[k]:
  // spreads them to the slots' spacing (from the last, so that no row is written over
  // before it has moved), puts each on its row by following the permutation's cycles, and
  // clears the bytes past the pixels of each row.
  void PlaceRows(size_t rowBytes, const std::vector<int32_t>& shown) {
    for (int32_t k = height - 1; k > 0; --k) std::memmove(base + size_t(k) * stride, base + size_t(k) * rowBytes, rowBytes);
    std::vector<uint8_t> carried(rowBytes), swapped(rowBytes);
    std::vector<bool> placed(size_t(height), false);
    for (int32_t start = 0; start < height; ++start) {
      if (placed[size_t(start)]) continue;
      // Slot k holds decoded row k until it is placed: carry it to its row's slot, pick up
      // what lay there and go on until the cycle comes back.
      std::memcpy(carried.data(), base + size_t(start) * stride, rowBytes);
      for (int32_t k = start; !placed[size_t(k)];) {
        placed[size_t(k)] = true;
        const size_t slot = SlotOf(shown[size_t(k)]);
        const int32_t next = int32_t(slot / stride);
        std::memcpy(swapped.data(), base + slot, rowBytes);
        std::memcpy(base + slot, carried.data(), rowBytes);
        carried.swap(swapped);
        k = next;
      }
    }
    for (int32_t y = 0; y < height; ++y) std::memset(base + size_t(y) * stride + rowBytes, 0, stride - rowBytes);
  }

  TBitmap& bitmap;
  int32_t height;
  uint8_t* base = nullptr;
  size_t stride = 0;
};

}  // namespace

void TGIFGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  // Without any colour table the picture keeps the palette the bitmap has in 8 bits.
  SetPixelFormat(pf8bit);

  char header[6];
  stream.ReadBuffer(header, sizeof header);
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(header[i])) != "GIF"[i]) throw Exception(SGIFInvalidFile);

  const TGIFScreenDescriptor screen = ReadScreenDescriptor(stream);
  TRasterPalette palette;
  if (screen.flags & kColorTableFlag) {
    ReadColorTable(stream, screen.flags, palette);
    AssignRasterPalette(*this, palette);
  }

  if (FindFirstImage(stream) == kTrailer) return;

  const TGIFImageDescriptor image = ReadImageDescriptor(stream);
  const int32_t width = image.width != 0 ? image.width : screen.width;
  const int32_t height = image.height != 0 ? image.height : screen.height;
  if (image.flags & kColorTableFlag) {
    ReadColorTable(stream, image.flags, palette);
    AssignRasterPalette(*this, palette);
  }
  const uint8_t codeSize = ReadByte(stream);
  if (width == 0 || height == 0) return;

  // The data are read before the bitmap is sized, and the pixel buffer holds no more than
  // they can decode to: a large descriptor over a few bytes costs no more than its bitmap,
  // which the picture budget holds.
  CheckPictureBudget(width, height, 8);
  const std::vector<uint8_t> data = ReadImageData(stream);
  SetSize(width, height);

  // The rows are decoded straight into the bitmap's pixel memory, one after the other,
  // then moved to their places: a second buffer of the whole picture would double the
  // memory a load needs.
  const int64_t pixelCount =
      std::min({int64_t(width) * height, MostDecodedBytes(int64_t(data.size())), int64_t(INT32_MAX)});
  TRowBlock block(*this, 8);
  std::memset(block.base, 0, size_t(width) * size_t(height));
  {
    auto decoder = std::make_unique<TGIFLZW>();
    decoder->InitialCodeSize = codeSize;
    const uint8_t* source = data.data();
    decoder->Decode(source, block.base, int32_t(data.size()), int32_t(pixelCount));
  }

  // Decoded row k belongs on bitmap row shown[k].
  std::vector<int32_t> shown(static_cast<size_t>(height));
  if (!(image.flags & kInterlacedFlag)) {
    for (int32_t y = 0; y < height; ++y) shown[size_t(y)] = y;
  } else {
    int32_t stored = 0;
    for (const TInterlacePass& pass : kInterlacePasses)
      for (int32_t y = pass.first; y < height; y += pass.step) shown[size_t(stored++)] = y;
  }
  block.PlaceRows(size_t(width), shown);
}
