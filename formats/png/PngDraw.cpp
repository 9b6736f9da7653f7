// Drawing a PNG picture: opaque through a stretched DIB blit, with a key colour through a
// monochrome mask, or alpha-blended in a 32-bit work buffer. The masks and the buffer cover
// only the part of the destination that can change, so a huge stretch into a small window
// costs what the window holds.

#include <algorithm>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

namespace {

// The part of `rect` (corners in order) that drawing into `dc` can reach; empty when none.
RECT VisiblePart(HDC dc, const RECT& rect) {
  RECT box{}, visible{};
  if (GetClipBox(dc, &box) == ERROR_REGION) return visible;
  IntersectRect(&visible, &rect, &box);
  return visible;
}

// A memory DC with one bitmap selected into it; both go when it does.
class TWorkSurface {
 public:
  explicit TWorkSurface(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  TWorkSurface(HDC compatibleWith, HBITMAP bitmap) : TWorkSurface(compatibleWith) { Select(bitmap); }
  ~TWorkSurface() {
    if (dc_ && previous_) SelectObject(dc_, previous_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  TWorkSurface(const TWorkSurface&) = delete;
  TWorkSurface& operator=(const TWorkSurface&) = delete;
  // Takes the bitmap over, selected when there is a DC for it.
  void Select(HBITMAP bitmap) {
    bitmap_ = bitmap;
    if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
  }
  HDC dc() const { return dc_; }
  bool ok() const { return dc_ && bitmap_ && previous_; }

 private:
  HDC dc_;
  HBITMAP bitmap_ = 0;
  HGDIOBJ previous_ = 0;
};

[[noreturn]] void FailOutOfMemory() { TPngPicture::Fail<EPNGOutMemory>(PngMessages::OutOfMemoryText); }

// d := (s × a + d × (255 − a) + 255) >> 8 for blue, green and red.
inline void Blend(uint8_t* d, uint8_t blue, uint8_t green, uint8_t red, unsigned alpha) {
  const unsigned rest = 255 - alpha;
  d[0] = uint8_t((blue * alpha + d[0] * rest + 255) >> 8);
  d[1] = uint8_t((green * alpha + d[1] * rest + 255) >> 8);
  d[2] = uint8_t((red * alpha + d[2] * rest + 255) >> 8);
}

}  // namespace

// --- Transparency -------------------------------------------------------------------------------

TPngTransparency TPngPicture::TransparencyKind() const {
  const TChunkIHDR* header = RequireHeader();
  const auto* trns = static_cast<const TChunktRNS*>(ChunkList->FindByClass(TChunktRNS::ChunkClass()));
  switch (header->ColorType) {
    case 0:
    case 2: return trns && trns->HasKey() ? ptrSingleColor : ptrNone;
    case 3:
      if (!trns) return ptrNone;
      if (!trns->SingleColor) return ptrAlpha;
      return trns->HasKey() ? ptrSingleColor : ptrNone;
    case 4:
    case 6: return ptrAlpha;
    default: return ptrNone;
  }
}

COLORREF TPngPicture::KeyColor() const {
  const auto* trns = static_cast<const TChunktRNS*>(ChunkList->FindByClass(TChunktRNS::ChunkClass()));
  return trns ? trns->KeyColor() : 0;
}

bool TPngPicture::Transparent() const { return TransparencyKind() != ptrNone; }

// --- Drawing -------------------------------------------------------------------------------------

void TPngPicture::Draw(TCanvas* canvas, const RECT& rect) {
  if (Empty()) return;
  TChunkIHDR* header = ChunkList->ChunkAt(0)->HeaderChunk();
  if (!canvas || !header->PixelData) return;
  HDC dc = canvas->Handle();
  switch (TransparencyKind()) {
    case ptrSingleColor:
      DrawMaskedDIB(dc, header->PixelData, &header->BitmapInfo, rect, ColorToRGB(static_cast<TColor>(KeyColor())));
      break;
    case ptrAlpha: DrawBlended(dc, rect); break;
    case ptrNone:
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                    static_cast<int>(header->Width), static_cast<int>(header->Height), header->PixelData,
                    &header->BitmapInfo, DIB_RGB_COLORS, SRCCOPY);
      break;
  }
}

void DrawMaskedDIB(HDC dc, const void* bits, const BITMAPINFO* info, const RECT& rect, COLORREF keyColor) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  const RECT visible = VisiblePart(dc, rect);
  const int vw = visible.right - visible.left, vh = visible.bottom - visible.top;
  if (vw <= 0 || vh <= 0) return;
  const int sw = std::abs(info->bmiHeader.biWidth), sh = std::abs(info->bmiHeader.biHeight);

  // The picture stretched once into the visible part, one source pixel for each target
  // pixel, so that the mask and the colours come from the same pixels.
  TWorkSurface image(dc, CreateCompatibleBitmap(dc, vw, vh));
  TWorkSurface back(dc, CreateBitmap(vw, vh, 1, 1, nullptr));
  TWorkSurface object(dc, CreateBitmap(vw, vh, 1, 1, nullptr));
  TWorkSurface memory(dc, CreateCompatibleBitmap(dc, vw, vh));
  if (!image.ok() || !back.ok() || !object.ok() || !memory.ok()) return;
  SetStretchBltMode(image.dc(), COLORONCOLOR);
  StretchDIBits(image.dc(), rect.left - visible.left, rect.top - visible.top, w, h, 0, 0, sw, sh, bits, info,
                DIB_RGB_COLORS, SRCCOPY);

  // The mask: white where the picture has the key colour.
  const COLORREF background = SetBkColor(image.dc(), keyColor);
  BitBlt(object.dc(), 0, 0, vw, vh, image.dc(), 0, 0, SRCCOPY);
  SetBkColor(image.dc(), background);
  BitBlt(back.dc(), 0, 0, vw, vh, object.dc(), 0, 0, NOTSRCCOPY);
  // The destination where the picture is transparent, black elsewhere; the picture black
  // where it is transparent; the two together.
  BitBlt(memory.dc(), 0, 0, vw, vh, dc, visible.left, visible.top, SRCCOPY);
  BitBlt(memory.dc(), 0, 0, vw, vh, object.dc(), 0, 0, SRCAND);
  BitBlt(image.dc(), 0, 0, vw, vh, back.dc(), 0, 0, SRCAND);
  BitBlt(memory.dc(), 0, 0, vw, vh, image.dc(), 0, 0, SRCPAINT);
  BitBlt(dc, visible.left, visible.top, vw, vh, memory.dc(), 0, 0, SRCCOPY);
}

void TPngPicture::DrawBlended(HDC dc, const RECT& rect) {
  RECT r = rect;
  if (r.right == r.left || r.bottom == r.top) return;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  const TChunkIHDR* header = RequireHeader();
  const int32_t width = static_cast<int32_t>(header->Width), height = static_cast<int32_t>(header->Height);
  const bool scaled = width != w || height != h;
  const double factorX = scaled ? double(w) / width : 1.0, factorY = scaled ? double(h) / height : 1.0;

  const RECT visible = VisiblePart(dc, r);
  const int vw = visible.right - visible.left, vh = visible.bottom - visible.top;
  if (vw <= 0 || vh <= 0) return;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = vw;
  info.bmiHeader.biHeight = -vh;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  TWorkSurface buffer(0);
  if (!buffer.dc()) FailOutOfMemory();
  void* pixels = nullptr;
  HBITMAP dib = CreateDIBSection(buffer.dc(), &info, DIB_RGB_COLORS, &pixels, 0, 0);
  if (dib && !pixels) {
    DeleteObject(dib);
    dib = 0;
  }
  if (!dib) FailOutOfMemory();
  buffer.Select(dib);
  if (!buffer.ok()) FailOutOfMemory();
  BitBlt(buffer.dc(), 0, 0, vw, vh, dc, visible.left, visible.top, SRCCOPY);

  // Source column of each visible destination column, and the palette looked up once.
  std::vector<int32_t> columns(static_cast<size_t>(vw));
  for (int j = 0; j < vw; ++j) {
    const int64_t x = int64_t(visible.left) - r.left + j;
    columns[size_t(j)] = scaled ? static_cast<int32_t>(std::clamp<int64_t>(int64_t(x / factorX), 0, width - 1))
                                : static_cast<int32_t>(x);
  }
  const int bitCount = header->BitmapInfo.bmiHeader.biBitCount;
  uint32_t colors[256] = {};
  uint8_t alphas[256];
  std::memset(alphas, 255, sizeof alphas);
  if (bitCount <= 8 && header->ColorType != 4) {
    // A palette index past the palette's entries shows black.
    const auto* palette = static_cast<const TChunkPLTE*>(ChunkList->FindByClass(TChunkPLTE::ChunkClass()));
    const auto* trns = static_cast<const TChunktRNS*>(ChunkList->FindByClass(TChunktRNS::ChunkClass()));
    for (int p = 0; p < 256; ++p) {
      if (palette && p < palette->EntryCount) colors[p] = palette->EntryAt(p);
      if (trns) alphas[p] = trns->AlphaTable[p];
    }
  }

  auto* out = static_cast<uint8_t*>(pixels);
  for (int i = 0; i < vh; ++i, out += int64_t(vw) * 4) {
    const int64_t y = int64_t(visible.top) - r.top + i;
    const int32_t sy = scaled ? static_cast<int32_t>(std::clamp<int64_t>(int64_t(y / factorY), 0, height - 1))
                              : static_cast<int32_t>(y);
    const uint8_t* source = header->PixelData + (int64_t(height) - 1 - sy) * header->Stride;
    const uint8_t* alpha = header->AlphaData ? header->AlphaData + int64_t(sy) * width : nullptr;
    uint8_t* d = out;
    for (int j = 0; j < vw; ++j, d += 4) {
      const int32_t sx = columns[size_t(j)];
      if (bitCount == 24) {
        const unsigned a = alpha ? alpha[sx] : 255;
        const uint8_t* s = source + 3 * sx;
        if (a == 0) continue;
        if (a == 255) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        Blend(d, s[0], s[1], s[2], a);
      } else if (bitCount <= 8 && header->ColorType == 4) {
        const uint8_t g = source[sx];  // the stored level; the grey palette is not consulted
        Blend(d, g, g, g, alpha[sx]);
      } else if (bitCount == 8 || bitCount == 4 || bitCount == 1) {
        const unsigned p = bitCount == 8   ? source[sx]
                           : bitCount == 4 ? (source[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 0x0F
                                           : (source[sx >> 3] >> (7 - (sx & 7))) & 1;
        const uint32_t c = colors[p];
        Blend(d, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), alphas[p]);
      }
    }
  }
  BitBlt(dc, visible.left, visible.top, vw, vh, buffer.dc(), 0, 0, SRCCOPY);
}
