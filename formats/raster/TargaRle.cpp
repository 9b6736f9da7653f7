// The Targa run-length row codec.

#include <algorithm>
#include <cstring>

#include "formats/raster/ByteCursor.h"
#include "formats/raster/RasterCompression.h"

namespace {

constexpr int kMaxPacketPixels = 128;

// Fills `count` bytes of `dest` with copies of the `p`-byte pixel; a final partial pixel
// takes its leading bytes.
void FillPixels(uint8_t* dest, size_t count, const uint8_t* pixel, int p) {
  if (p == 1) {
    std::memset(dest, pixel[0], count);
    return;
  }
  if (count <= 16) {
    for (size_t i = 0; i < count; ++i) dest[i] = pixel[i % size_t(p)];
    return;
  }
  std::memcpy(dest, pixel, size_t(p));
  // Doubling copies from the start keep the pattern: every copy starts on a pixel boundary.
  size_t filled = size_t(p);
  while (filled < count) {
    const size_t chunk = std::min(filled, count - filled);
    std::memcpy(dest + filled, dest, chunk);
    filled += chunk;
  }
}

}  // namespace

int TargaBytesPerPixel(int pixelSize) {
  switch (pixelSize) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

uint32_t DecodeTargaRLE(std::span<const uint8_t> packed, std::span<uint8_t> row, int pixelSize) {
  const int p = TargaBytesPerPixel(pixelSize);
  if (p == 0) return 0;
  TByteCursor in(packed);
  const size_t rowBytes = row.size();
  size_t written = 0;
  uint32_t consumed = 0;
  while (written < rowBytes) {
    uint8_t h;
    if (!in.ReadByte(h)) break;
    const size_t n = size_t(h & 0x7F) + 1;
    const size_t wanted = std::min(n * size_t(p), rowBytes - written);
    if (h & 0x80) {
      const uint8_t* pixel = in.Take(size_t(p));
      if (!pixel) break;
      FillPixels(row.data() + written, wanted, pixel, p);
      consumed += 1 + uint32_t(p);
    } else {
      // Only the bytes that land in the row are taken: a packet is cut only at the row's
      // end, and the caller skips its rest through the returned length.
      const uint8_t* pixels = in.Take(wanted);
      if (!pixels) break;
      std::memcpy(row.data() + written, pixels, wanted);
      consumed += 1 + uint32_t(n * size_t(p));
    }
    written += wanted;
  }
  return consumed;
}

uint32_t GetTargaPixel(const uint8_t* pixel, int bytesPerPixel) {
  uint32_t value = 0;
  for (int i = 0; i < bytesPerPixel; ++i) value = (value << 8) | pixel[i];
  return value;
}

namespace {
int PixelsIn(std::span<const uint8_t> pixels, int p, int remaining) {
  if (p <= 0) return 0;
  return int(std::min<size_t>(size_t(std::max(remaining, 0)), pixels.size() / size_t(p)));
}
}  // namespace

int CountDiffPixels(std::span<const uint8_t> pixels, int bytesPerPixel, int remaining) {
  const int p = bytesPerPixel;
  remaining = PixelsIn(pixels, p, remaining);
  if (remaining <= 1) return remaining;
  const uint8_t* px = pixels.data();
  int count = 0;
  // The pair (count, count + 1) exists while count + 1 < remaining; a raw run ends before
  // the first pixel equal to its successor, or before the last pixel.
  while (count + 1 < remaining && count < kMaxPacketPixels &&
         GetTargaPixel(px + size_t(count) * p, p) != GetTargaPixel(px + size_t(count + 1) * p, p))
    ++count;
  return count;
}

int CountSamePixels(std::span<const uint8_t> pixels, int bytesPerPixel, int remaining) {
  const int p = bytesPerPixel;
  remaining = PixelsIn(pixels, p, remaining);
  if (remaining == 0) return 0;
  const uint8_t* px = pixels.data();
  const uint32_t first = GetTargaPixel(px, p);
  const int limit = std::min(remaining, kMaxPacketPixels);
  int count = 1;
  while (count < limit && GetTargaPixel(px + size_t(count) * p, p) == first) ++count;
  return count;
}

size_t EncodeTargaRLE(std::span<const uint8_t> row, std::span<uint8_t> out, int pixelCount,
                      int bytesPerPixel) {
  const int p = bytesPerPixel;
  if (p < 1 || p > 4) return 0;
  int remaining = PixelsIn(row, p, pixelCount);
  size_t at = 0;  // pixel byte offset in the row
  size_t written = 0;
  while (remaining > 0) {
    auto rest = row.subspan(at);
    const int d = CountDiffPixels(rest, p, remaining);
    const int s = CountSamePixels(rest, p, remaining);
    if (d > 0) {
      const size_t bytes = size_t(d) * p;
      if (out.size() - written < 1 + bytes) break;
      out[written] = uint8_t(d - 1);
      std::memcpy(out.data() + written + 1, rest.data(), bytes);
      written += 1 + bytes;
      at += bytes;
      remaining -= d;
    } else if (s >= 2) {
      if (out.size() - written < 1 + size_t(p)) break;
      out[written] = uint8_t((s - 1) | 0x80);
      std::memcpy(out.data() + written + 1, rest.data(), size_t(p));
      written += 1 + size_t(p);
      at += size_t(s) * p;
      remaining -= s;
    } else {
      break;  // unreachable: two pixels are either equal or not
    }
  }
  return written;
}
