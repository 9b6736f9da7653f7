#include "platform/packs/GifPack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TGifPackImage, TBitmap)

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidImage); }

// A bounded reader over the file's bytes.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  uint8_t U8() {
    if (pos_ >= size_) Invalid();
    return data_[pos_++];
  }
  uint16_t U16LE() {
    const uint8_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  const uint8_t* Take(size_t count) {
    if (count > Remaining()) Invalid();
    const uint8_t* p = data_ + pos_;
    pos_ += count;
    return p;
  }
  void SkipSubBlocks() {
    for (uint8_t length = U8(); length != 0; length = U8()) Take(length);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Color {
  uint8_t r, g, b;
};

std::vector<Color> ReadColorTable(Cursor& in, int sizeBits) {
  std::vector<Color> table(size_t(1) << (sizeBits + 1));
  const uint8_t* p = in.Take(table.size() * 3);
  for (size_t i = 0; i < table.size(); ++i) table[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  return table;
}

// The frame's image data: LZW codes packed least significant bit first over sub-blocks.
// Hands at most `limit` indices to `put`, one at a time, fewer when the stream ends early.
// Nothing is held but the codes, so a header that claims a large frame over little data
// allocates little.
template <class Put>
void DecodeLzw(Cursor& in, size_t limit, Put&& put) {
  const int minCodeSize = in.U8();
  if (minCodeSize < 2 || minCodeSize > 11) Invalid();
  std::vector<uint8_t> data;
  for (uint8_t length = in.U8(); length != 0; length = in.U8()) {
    const uint8_t* block = in.Take(length);
    data.insert(data.end(), block, block + length);
  }

  constexpr int kMaxCodes = 4096;
  const int clear = 1 << minCodeSize, end = clear + 1;
  std::array<uint16_t, kMaxCodes> prefix{};
  std::array<uint8_t, kMaxCodes> suffix{}, first{};
  std::array<uint8_t, kMaxCodes> stack{};
  for (int i = 0; i < clear; ++i) suffix[i] = first[i] = static_cast<uint8_t>(i);

  int codeSize = minCodeSize + 1, next = clear + 2, previous = -1;
  size_t count = 0;
  size_t bitPos = 0;
  const size_t totalBits = data.size() * 8;
  while (count < limit && bitPos + codeSize <= totalBits) {
    int code = 0;
    for (int i = 0; i < codeSize; ++i, ++bitPos)
      code |= ((data[bitPos >> 3] >> (bitPos & 7)) & 1) << i;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) break;
    int depth = 0, walk = code;
    if (previous < 0) {
      if (code >= clear) Invalid();
    } else if (code > next || (code == next && next >= kMaxCodes)) {
      Invalid();
    } else {
      if (code == next) {  // the code being defined: previous string + its first byte
        stack[depth++] = first[previous];
        walk = previous;
      }
      if (next < kMaxCodes) {
        prefix[next] = static_cast<uint16_t>(previous);
        first[next] = first[previous];
        suffix[next] = first[code == next ? previous : code];
        ++next;
        if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
      }
    }
    while (walk >= clear) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[depth++] = static_cast<uint8_t>(walk);
    for (; depth > 0 && count < limit; ++count) put(stack[--depth]);
    previous = code;
  }
}

// Row of the frame that the n-th decoded row lands on.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(height);
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
    for (int y = start; y < height; y += step) order.push_back(y);
  return order;
}

}  // namespace

TGifPackImage::TGifPackImage() = default;
TGifPackImage::~TGifPackImage() = default;

void TGifPackImage::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size <= 0 || size > PictureMemoryBudget()) Invalid();
  std::vector<uint8_t> file(static_cast<size_t>(size));
  stream.ReadBuffer(file.data(), size);
  Cursor in(file.data(), file.size());

  const uint8_t* signature = in.Take(6);
  if (memcmp(signature, "GIF87a", 6) != 0 && memcmp(signature, "GIF89a", 6) != 0) Invalid();
  const int screenW = in.U16LE(), screenH = in.U16LE();
  const uint8_t screenFlags = in.U8();
  const uint8_t background = in.U8();
  in.U8();  // aspect ratio
  std::vector<Color> globalTable;
  if (screenFlags & 0x80) globalTable = ReadColorTable(in, screenFlags & 7);

  int transparent = -1;
  for (;;) {
    const uint8_t introducer = in.U8();
    if (introducer == 0x3B) Invalid();  // trailer before any frame
    if (introducer == 0x21) {
      const uint8_t label = in.U8();
      if (label == 0xF9) {
        const uint8_t length = in.U8();
        const uint8_t* block = in.Take(length);
        if (length >= 4 && (block[0] & 1)) transparent = block[3];
        in.SkipSubBlocks();
      } else {
        in.SkipSubBlocks();
      }
      continue;
    }
    if (introducer != 0x2C) Invalid();
    break;
  }

  const int left = in.U16LE(), top = in.U16LE(), frameW = in.U16LE(), frameH = in.U16LE();
  const uint8_t frameFlags = in.U8();
  std::vector<Color> table = (frameFlags & 0x80) ? ReadColorTable(in, frameFlags & 7) : globalTable;
  if (table.empty()) table = {{0, 0, 0}, {255, 255, 255}};
  // The picture is the logical screen and the frame is clipped to it; a screen of no size
  // takes the frame's size, with the frame in its corner.
  int width = screenW, height = screenH, frameLeft = left, frameTop = top;
  if (width == 0 || height == 0) {
    width = frameW;
    height = frameH;
    frameLeft = frameTop = 0;
  }
  if (width == 0 || height == 0) Invalid();
  int64_t imageBytes = 0;
  if (!CheckedPictureBytes(width, height, 8, imageBytes)) throw EOutOfResources(SOutOfResources);

  // Outside the frame the screen shows the transparent colour, else the background.
  if (transparent >= int(table.size())) transparent = -1;
  const uint8_t fill = static_cast<uint8_t>(transparent >= 0 ? transparent
                                            : background < table.size() ? background : 0);
  // Codes may name entries past a short table: those show black.
  table.resize(256, Color{0, 0, 0});
  // The key colour must not stand for any other entry, or those pixels would vanish too.
  if (transparent >= 0) {
    Color& key = table[transparent];
    for (bool clash = true; clash;) {
      clash = false;
      for (size_t i = 0; i < table.size(); ++i)
        if (int(i) != transparent && table[i].r == key.r && table[i].g == key.g && table[i].b == key.b) {
          key.b = static_cast<uint8_t>(key.b + 1);
          clash = true;
        }
    }
  }

  std::vector<uint8_t> paletteBytes(sizeof(LOGPALETTE) + table.size() * sizeof(PALETTEENTRY));
  auto* logPalette = reinterpret_cast<LOGPALETTE*>(paletteBytes.data());
  logPalette->palVersion = 0x300;
  logPalette->palNumEntries = static_cast<WORD>(table.size());
  for (size_t i = 0; i < table.size(); ++i)
    logPalette->palPalEntry[i] = {table[i].r, table[i].g, table[i].b, 0};

  TBitmap image;
  image.SetPixelFormat(pf8bit);
  image.SetPalette(CreatePalette(logPalette));
  image.SetSize(width, height);
  for (int y = 0; y < height; ++y) memset(image.ScanLine(y), fill, width);

  // Where each decoded row of the frame lands, none for rows off the picture. Decoding stops
  // after the last row that lands; pixels past the end of the data show entry 0.
  const int visibleWidth = std::clamp(width - frameLeft, 0, frameW);
  const std::vector<int> order = RowOrder(frameH, frameFlags & 0x40);
  std::vector<uint8_t*> target(order.size(), nullptr);
  size_t rowsToDecode = 0;
  for (size_t n = 0; n < order.size() && visibleWidth > 0; ++n) {
    const int y = frameTop + order[n];
    if (y >= height) continue;
    target[n] = static_cast<uint8_t*>(image.ScanLine(y)) + frameLeft;
    memset(target[n], 0, size_t(visibleWidth));
    rowsToDecode = n + 1;
  }
  size_t n = 0;
  int x = 0;
  DecodeLzw(in, rowsToDecode * size_t(frameW), [&](uint8_t index) {
    if (x < visibleWidth && target[n]) target[n][x] = index;
    if (++x == frameW) {
      x = 0;
      ++n;
    }
  });

  Assign(&image);
  transparentIndex_ = transparent;
  if (transparent >= 0) {
    const Color& key = table[transparent];
    SetTransparentMode(tmFixed);
    SetTransparentColor(static_cast<TColor>(RGB(key.r, key.g, key.b)));
  }
  SetTransparent(transparent >= 0);
}

void GifPackInitialization() {
  TPicture::RegisterFileFormat("GIF", "Image GIF", TGifPackImage::StaticClass());
}

void GifPackFinalization() { TPicture::UnregisterGraphicClass(TGifPackImage::StaticClass()); }
