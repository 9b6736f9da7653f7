// The bitmap: a bottom-up DIB section with its colour table and palette, sizing, pixel
// formats, row access, its canvas, drawing, transparency, copying and the clipboard.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/framework/BitmapImage.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/Graphics.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

// Holds a picture as DIB rows that code can address directly and GDI can draw on. Changes of size
// or pixel format go through Reallocate, which builds a new DIB section, carries the old pixels
// over and only then frees the old one. The DIB, palette and colour table sit together in the
// TBitmapImage behind image_, and a changed table has to be written into the DIB before drawing
// shows it. The canvas keeps the DIB and palette selected in a memory DC, so ReleaseCanvasContext
// must run before either is deleted or swapped. Draw uses that same DC as its source, either
// directly or through a mask.
CORVATEL_CLASS_IMPL(TBitmap, TGraphic)

namespace {
constexpr const char* SScanLine = "Index de ligne de balayage hors limites (%d)";
}  // namespace

// --- Pixel formats ---------------------------------------------------------------------

int BitsPerPixel(TPixelFormat format) {
  // Storage size, not colour depth: pf15bit occupies 16 bits, and formats without a case of their
  // own, pfDevice among them, count as 32.
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

bool IsPaletted(TPixelFormat format) {
  return format == pf1bit || format == pf4bit || format == pf8bit;
}

// The result has exactly `count` entries whatever the palette holds; missing ones stay black. A
// 16-entry palette asked for 256 colours gives 16 colours and 240 black entries.
std::vector<RGBQUAD> PaletteColors(HPALETTE palette, int count) {
  std::vector<RGBQUAD> colors(count, RGBQUAD{0, 0, 0, 0});
  if (!palette || count == 0) return colors;
  WORD entries = 0;
  // For a palette handle GetObject writes only the number of entries, as a WORD.
  if (GetObject(palette, sizeof(entries), &entries) == 0) return colors;
  std::vector<PALETTEENTRY> pe(std::min<int>(entries, count));
  if (pe.empty()) return colors;
  UINT got = GetPaletteEntries(palette, 0, static_cast<UINT>(pe.size()), pe.data());
  // PALETTEENTRY runs red, green, blue and RGBQUAD blue, green, red, so the ends are exchanged
  // here and back again in PaletteFromColors.
  for (UINT i = 0; i < got; ++i) colors[i] = RGBQUAD{pe[i].peBlue, pe[i].peGreen, pe[i].peRed, 0};
  return colors;
}

// Returns a palette the caller must delete, or 0 when there are no colours.
HPALETTE PaletteFromColors(const RGBQUAD* colors, int count) {
  if (count <= 0) return 0;
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    entries[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return PaletteFromEntries(entries.data(), count);
}

namespace {

// Gives the caller a palette of its own, or 0 for formats without a colour table.
HPALETTE DefaultPalette(TPixelFormat format) {
  switch (format) {
    case pf1bit: {
      const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
      return PaletteFromColors(bw, 2);
    }
    // The system palette is shared, and the image deletes the palette it holds, so it gets a copy.
    case pf4bit: return CopyPalette(SystemPalette16());
    case pf8bit: return CreateHalftonePalette(0);
    default: return 0;
  }
}

// Pixels as 0xAARRGGBB; the alpha byte is only carried between 32-bit images.
uint32_t ReadPixel(const uint8_t* row, int x, TPixelFormat format, const std::vector<RGBQUAD>& colors) {
  // An index past the end of the table reads as black instead of running off the vector.
  auto fromTable = [&](unsigned index) -> uint32_t {
    if (index >= colors.size()) return 0;
    const RGBQUAD& q = colors[index];
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
  };
  switch (format) {
    // The leftmost pixel is the top bit: x = 10 lies in byte 1 and is shifted down by 7 - 2 = 5.
    case pf1bit: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    // Even columns are in the high half of the byte, odd ones in the low half.
    case pf4bit: return fromTable((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
    case pf8bit: return fromTable(row[x]);
    case pf15bit: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // The top bits are repeated below so that the full range is reached: 31 gives 248 | 7 = 255,
      // and 16 gives 128 | 4 = 132. WritePixel's shift by 3 turns 132 back into 16.
      return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    case pf16bit: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      // Green has six bits here, so it is shifted by 2 and filled from its top two: 63 gives 252 |
      // 3 = 255.
      return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    case pf24bit:
      return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    default:
      return (uint32_t(row[4 * x + 3]) << 24) | (uint32_t(row[4 * x + 2]) << 16) |
             (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
  }
}

// Nearest colour-table entry by squared distance, cached per colour.
class NearestIndex {
 public:
  // Keeps a reference, not a copy: the table must outlive this object and must not change while it
  // is in use, or cached answers go stale.
  explicit NearestIndex(const std::vector<RGBQUAD>& colors) : colors_(colors) {}
  unsigned operator()(uint32_t rgb) {
    // Alpha plays no part in the match, and dropping it lets equal colours share one cache entry.
    rgb &= 0xFFFFFF;
    auto it = cache_.find(rgb);
    if (it != cache_.end()) return it->second;
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    unsigned best = 0;
    // Above any real distance, which is at most 3 * 255 * 255 = 195075, so the first entry is
    // always taken to begin with. With an empty table the answer is index 0.
    int bestDistance = 1 << 30;
    for (unsigned i = 0; i < colors_.size(); ++i) {
      int dr = colors_[i].rgbRed - r, dg = colors_[i].rgbGreen - g, db = colors_[i].rgbBlue - b;
      int d = dr * dr + dg * dg + db * db;
      // The strict comparison makes the lowest index win among equal entries, such as the black
      // ones that pad a table.
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    cache_.emplace(rgb, best);
    return best;
  }

 private:
  const std::vector<RGBQUAD>& colors_;
  std::unordered_map<uint32_t, unsigned> cache_;
};

// Counterpart of ReadPixel. Pixels smaller than a byte are merged into it so their neighbours
// survive; `nearest` is consulted only for the indexed formats, so its table may be empty for the
// others.
void WritePixel(uint8_t* row, int x, TPixelFormat format, uint32_t argb, NearestIndex& nearest) {
  unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case pf1bit: {
      unsigned bit = 7 - (x & 7);
      // For x = 10 the bit is 5: the mask clears 0x20 in byte 1, then the index's low bit is put
      // there.
      row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1u << bit)) | ((nearest(argb) & 1) << bit));
      break;
    }
    case pf4bit: {
      unsigned v = nearest(argb) & 0x0F;
      uint8_t& byte = row[x >> 1];
      byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | v) : static_cast<uint8_t>((byte & 0x0F) | (v << 4));
      break;
    }
    case pf8bit: row[x] = static_cast<uint8_t>(nearest(argb)); break;
    case pf15bit: {
      unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case pf16bit: {
      unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case pf24bit:
      row[3 * x] = static_cast<uint8_t>(b);
      row[3 * x + 1] = static_cast<uint8_t>(g);
      row[3 * x + 2] = static_cast<uint8_t>(r);
      break;
    default:
      row[4 * x] = static_cast<uint8_t>(b);
      row[4 * x + 1] = static_cast<uint8_t>(g);
      row[4 * x + 2] = static_cast<uint8_t>(r);
      row[4 * x + 3] = static_cast<uint8_t>(argb >> 24);
      break;
  }
}

// Describes the image for CreateDIBSection and GetDIBits. Both calls must see the same layout,
// since GetDIBits writes straight into the section's memory.
void FillInfo(BITMAPINFO& info, int32_t width, int32_t height, TPixelFormat format,
              const std::vector<RGBQUAD>& colors) {
  std::memset(&info, 0, sizeof(info));
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;  // bottom-up
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(BitsPerPixel(format));
  h.biCompression = BI_RGB;
  if (format == pf16bit) {
    // An uncompressed 16-bit DIB under BI_RGB means five bits per channel, so the 5-6-5 layout has
    // to be spelled out with masks, stored where a colour table would be.
    h.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.bmiColors, masks, sizeof(masks));
  } else if (IsPaletted(format)) {
    h.biClrUsed = static_cast<DWORD>(colors.size());
    std::copy(colors.begin(), colors.end(), info.bmiColors);
  }
}

TPixelFormat FormatOfBitmap(HBITMAP bitmap, bool& isDib) {
  DIBSECTION ds{};
  int size = GetObject(bitmap, sizeof(ds), &ds);
  // GetObject fills a whole DIBSECTION only for a DIB section; a device bitmap yields just the
  // leading BITMAP part. That part is dsBm, so the bit count below is readable either way.
  isDib = size == static_cast<int>(sizeof(DIBSECTION));
  if (size == 0) return pfCustom;
  switch (ds.dsBm.bmBitsPixel) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      // The green mask tells the layouts apart: 0x07E0 is six bits wide, which only 5-6-5 has.
      // Without bit fields the pixels are taken as 5-5-5.
      return isDib && ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[1] == 0x07E0
                 ? pf16bit
                 : pf15bit;
    case 24: return pf24bit;
    case 32: return isDib ? pf32bit : pfDevice;
    default: return pfCustom;
  }
}

}  // namespace

// The image owns both handles. `bits` points into the DIB section's memory and goes with it.
TBitmapImage::~TBitmapImage() {
  if (dib) DeleteObject(dib);
  if (palette) DeleteObject(palette);
}

// --- The bitmap's canvas ---------------------------------------------------------------

// A memory DC with the bitmap's image selected, made when first drawn on and let go of
// whenever the image is replaced.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  void FreeContext() {
    if (!HandleAllocated()) return;
    HDC dc = Handle();
    // The canvas forgets the DC first. The original objects are then selected back before
    // DeleteDC, because GDI does not delete a bitmap or palette properly while a DC still has it
    // selected.
    SetHandle(0);
    if (oldBitmap_) SelectObject(dc, oldBitmap_);
    if (oldPalette_) SelectPalette(dc, oldPalette_, TRUE);
    oldBitmap_ = 0;
    oldPalette_ = 0;
    DeleteDC(dc);
  }

 protected:
  // If no DC can be made the canvas is left without a handle. An image without a DIB still gets a
  // DC, with the DC's own default bitmap in it.
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(0);
    if (!dc) return;
    TBitmapImage& image = *bitmap_->image_;
    if (image.dib) oldBitmap_ = SelectObject(dc, image.dib);
    if (image.palette) oldPalette_ = SelectPalette(dc, image.palette, TRUE);
    SetHandle(dc);
  }

 private:
  TBitmap* bitmap_;
  HGDIOBJ oldBitmap_ = 0;
  HPALETTE oldPalette_ = 0;
};

// --- The bitmap ------------------------------------------------------------------------

TBitmap::TBitmap() : image_(std::make_shared<TBitmapImage>()) {}

// The DC must let go of the DIB before image_ is destroyed and deletes it, so the canvas is taken
// down first.
TBitmap::~TBitmap() {
  ReleaseCanvasContext();
  canvas_.reset();
}

// Does nothing if no canvas was ever asked for. The cast holds because Canvas() is what fills
// canvas_, with a TBitmapCanvas. The next use of the canvas makes a new DC on the current image.
void TBitmap::ReleaseCanvasContext() {
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->FreeContext();
}

void TBitmap::Changed(TObject* sender) { TGraphic::Changed(sender); }

// Replaces the DIB with one of the given size and format, keeping the overlapping pixels from the
// top left corner. It takes ownership of `newPalette`, deleting it on the failures it checks for.
// The old image's fields are changed only after the new section exists, so those failures leave
// the picture as it was. Callers report the change themselves through Changed.
void TBitmap::Reallocate(int32_t width, int32_t height, TPixelFormat format, HPALETTE newPalette) {
  TBitmapImage& old = *image_;
  if (width < 0 || height < 0) {
    if (newPalette) DeleteObject(newPalette);
    throw EInvalidGraphic(SInvalidBitmap);
  }
  ReleaseCanvasContext();
  // With one side zero there is nothing to allocate, but the other side is remembered. On an empty
  // bitmap SetWidth(100) just records 100, and a following SetHeight(50) then allocates 100 by 50.
  if (width == 0 || height == 0) {
    if (old.dib) DeleteObject(old.dib);
    old.dib = 0;
    old.bits = nullptr;
    old.stride = 0;
    old.width = width;
    old.height = height;
    old.format = format;
    if (newPalette) {
      if (old.palette) DeleteObject(old.palette);
      old.palette = newPalette;
      old.colors.clear();
    }
    return;
  }

  const int bpp = BitsPerPixel(format);
  int64_t total = 0;
  if (!CheckedPictureBytes(width, height, bpp, total)) {
    if (newPalette) DeleteObject(newPalette);
    throw EOutOfResources(SOutOfResources);
  }

  // Distance between rows in memory; height is known to be above zero here.
  const int64_t stride = total / height;
  HPALETTE palette = newPalette ? newPalette : old.palette;
  bool madePalette = false;
  // An indexed image needs colours from somewhere. The flag records that this palette is not yet
  // owned by the image, so the failure path must delete it, and that the table has to be built
  // from it.
  if (IsPaletted(format) && !palette) {
    palette = DefaultPalette(format);
    madePalette = true;
  }
  std::vector<RGBQUAD> colors;
  if (IsPaletted(format)) {
    const int tableSize = 1 << bpp;
    if (!newPalette && !madePalette && !old.colors.empty() && IsPaletted(old.format)) {
      // Keep the table as it stands (it may differ from a palette released meanwhile).
      colors = old.colors;
      // Going from 4 to 8 bits keeps the 16 colours at their indexes and adds 240 black entries;
      // going the other way cuts the table to its first 16.
      colors.resize(tableSize, RGBQUAD{0, 0, 0, 0});
    } else {
      colors = PaletteColors(palette, tableSize);
    }
  }

  BITMAPINFO info;
  FillInfo(info, width, height, format, colors);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    // A palette taken over from the old image is still in use there and must survive the failure.
    if (newPalette || madePalette) DeleteObject(palette);
    throw EOutOfResources(SOutOfResources);
  }

  auto* dest = static_cast<uint8_t*>(bits);
  if (old.dib && old.bits) {
    const int32_t rows = std::min(height, old.height);
    const int32_t columns = std::min(width, old.width);
    // Equal layouts can be copied as whole rows. pf15bit and pf16bit have the same size but place
    // their bits differently, so that pair falls through to the conversion at the end.
    if (BitsPerPixel(old.format) == bpp && (old.format == format || bpp == 32 ||
                                            (IsPaletted(format) && !newPalette))) {
      int64_t rowBytes = 0;
      CheckedRowBytes(columns, bpp, rowBytes);
      const int keepBits = static_cast<int>((int64_t(columns) * bpp) % 8);
      for (int32_t y = 0; y < rows; ++y) {
        // y counts from the top while memory starts at the bottom. Growing from 4 to 6 rows, y = 0
        // copies memory row 3 to memory row 5, so the new space appears below the picture.
        const uint8_t* from = old.bits + old.stride * (old.height - 1 - y);
        uint8_t* to = dest + stride * (height - 1 - y);
        std::memcpy(to, from, static_cast<size_t>(rowBytes));
        // Bits of the last byte past the old width stay zero in the new image.
        if (keepBits) to[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - keepBits));
      }
    } else if (old.format == pf24bit && bpp == 32) {
      // Both layouts start with blue, green, red, so three bytes move and the fourth byte of each
      // new pixel is not written.
      for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* from = old.bits + old.stride * (old.height - 1 - y);
        uint8_t* to = dest + stride * (height - 1 - y);
        for (int32_t x = 0; x < columns; ++x, from += 3, to += 4) std::memcpy(to, from, 3);
      }
    } else if (BitsPerPixel(old.format) == 32 && format == pf24bit) {
      for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* from = old.bits + old.stride * (old.height - 1 - y);
        uint8_t* to = dest + stride * (height - 1 - y);
        for (int32_t x = 0; x < columns; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
      }
    } else {
      // General route: each pixel goes through 0xAARRGGBB and, for an indexed target, to the
      // closest colour in the new table.
      NearestIndex nearest(colors);
      for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* from = old.bits + old.stride * (old.height - 1 - y);
        uint8_t* to = dest + stride * (height - 1 - y);
        for (int32_t x = 0; x < columns; ++x)
          WritePixel(to, x, format, ReadPixel(from, x, old.format, old.colors), nearest);
      }
    }
  }

  if (old.dib) DeleteObject(old.dib);
  // A palette carried over is the same handle and must not be deleted; only a replaced one is.
  if (palette != old.palette) {
    if (old.palette) DeleteObject(old.palette);
    old.palette = palette;
  }
  old.dib = dib;
  old.bits = dest;
  old.stride = stride;
  old.width = width;
  old.height = height;
  old.format = format;
  old.colors = std::move(colors);
}

// Rebuilds the table from the palette. Works without a DIB too: the table then waits in the image
// until Reallocate puts it into a new section.
void TBitmap::UpdateColorTable() {
  TBitmapImage& image = *image_;
  if (!IsPaletted(image.format)) return;
  image.colors = PaletteColors(image.palette, 1 << BitsPerPixel(image.format));
  WriteColorTable();
}

void TBitmap::WriteColorTable() {
  TBitmapImage& image = *image_;
  if (!image.dib) return;
  // A bitmap can be selected into only one DC at a time, so the canvas has to give it up before
  // the temporary DC can take it.
  ReleaseCanvasContext();
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ previous = SelectObject(dc, image.dib);
  SetDIBColorTable(dc, 0, static_cast<UINT>(image.colors.size()), image.colors.data());
  SelectObject(dc, previous);
  DeleteDC(dc);
}

// Judged by the DIB, not the size: a bitmap with a width but no height yet is empty.
bool TBitmap::Empty() const { return image_->dib == 0; }
int32_t TBitmap::Width() const { return image_->width; }
int32_t TBitmap::Height() const { return image_->height; }

void TBitmap::SetWidth(int32_t value) {
  if (value == image_->width) return;
  Reallocate(value, image_->height, image_->format);
  Changed(this);
}

void TBitmap::SetHeight(int32_t value) {
  if (value == image_->height) return;
  Reallocate(image_->width, value, image_->format);
  Changed(this);
}

// Sets both sides with one reallocation and one change notice, where SetWidth followed by
// SetHeight may need two.
void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width == image_->width && height == image_->height) return;
  Reallocate(width, height, image_->format);
  Changed(this);
}

HPALETTE TBitmap::Palette() { return image_->palette; }

// Takes ownership of `value`. A null palette leaves the colour table alone, so indexed pixels keep
// their colours.
void TBitmap::SetPalette(HPALETTE value) {
  TBitmapImage& image = *image_;
  if (value == image.palette) return;
  // The old palette is deleted on the next change, which must not happen to the shared system one.
  if (value && value == SystemPalette16()) value = CopyPalette(value);
  ReleaseCanvasContext();
  if (image.palette) DeleteObject(image.palette);
  image.palette = value;
  if (value) UpdateColorTable();
  SetPaletteModified(true);
  Changed(this);
}

TPixelFormat TBitmap::PixelFormat() const { return image_->format; }

// pfCustom is ignored. An empty bitmap only notes the format for its first allocation; otherwise
// the pixels are converted.
void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == pfCustom || value == image_->format) return;
  if (Empty())
    image_->format = value;
  else
    Reallocate(image_->width, image_->height, value);
  Changed(this);
}

// Row 0 is the top of the picture: with 3 rows it starts two strides into memory. The pointer is
// valid only until the image is reallocated or replaced, and writing through it does not call
// Changed.
void* TBitmap::ScanLine(int32_t row) {
  const TBitmapImage& image = *image_;
  if (!image.bits || row < 0 || row >= image.height) throw EInvalidGraphic(Format(SScanLine, row));
  return image.bits + image.stride * (image.height - 1 - row);
}

// Made on first request and kept; drawing on it is passed on as a change of the bitmap.
TCanvas* TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    canvas_->OnChange = [this](TObject*) { Changed(this); };
  }
  return canvas_.get();
}

// The handle still belongs to the bitmap; ReleaseHandle is the way to take it over.
HBITMAP TBitmap::Handle() { return image_->dib; }

// Takes over `value` by copying its pixels and deleting it, so the caller must not use it
// afterwards. If the copy throws, the delete is not reached and the handle remains the caller's.
// Passing the current handle returns early, before it could be freed; 0 empties the bitmap.
void TBitmap::SetHandle(HBITMAP value) {
  TBitmapImage& image = *image_;
  if (value == image.dib) return;
  if (!value) {
    Reallocate(0, 0, image.format);
    Changed(this);
    return;
  }
  CopyFromHandle(value, 0);
  DeleteObject(value);
  Changed(this);
}

// Only reads `bitmap` and copies `palette`, so both stay with the caller. An unrecognised bitmap
// is rejected before the present image is touched.
void TBitmap::CopyFromHandle(HBITMAP bitmap, HPALETTE palette) {
  bool isDib = false;
  TPixelFormat format = FormatOfBitmap(bitmap, isDib);
  BITMAP bm{};
  if (format == pfCustom || GetObject(bitmap, sizeof(bm), &bm) == 0)
    throw EInvalidGraphic(SInvalidBitmap);
  const int32_t width = bm.bmWidth, height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  HPALETTE ownPalette = palette ? CopyPalette(palette) : 0;

  // A fresh image, so nothing of the old one is carried over.
  ReleaseCanvasContext();
  // Without this step the second call would convert the old pixels into the new image only to have
  // them overwritten.
  Reallocate(0, 0, format);
  Reallocate(width, height, format, ownPalette);
  TBitmapImage& image = *image_;
  if (!image.dib) return;

  BITMAPINFO info;
  FillInfo(info, width, height, format, image.colors);
  HDC dc = CreateCompatibleDC(0);
  // The positive height in `info` asks for bottom-up rows, the order of our own section. For
  // indexed formats the call also fills info.bmiColors with the source's colours, which the
  // palette is built from below.
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), image.bits, &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (IsPaletted(format) && !palette) {
    // The source's colours become the palette and the table.
    HPALETTE fromTable = PaletteFromColors(info.bmiColors, 1 << BitsPerPixel(format));
    if (image.palette) DeleteObject(image.palette);
    image.palette = fromTable;
    UpdateColorTable();
  }
}

// The caller becomes owner of the DIB. Clearing the fields keeps the destructor from deleting it;
// format, palette and colour table stay behind.
HBITMAP TBitmap::ReleaseHandle() {
  TBitmapImage& image = *image_;
  ReleaseCanvasContext();
  HBITMAP handle = image.dib;
  image.dib = 0;
  image.bits = nullptr;
  image.stride = 0;
  image.width = image.height = 0;
  return handle;
}

// The caller must delete the result. The colour table is left in place, so indexed pixels still
// have their colours without the palette.
HPALETTE TBitmap::ReleasePalette() {
  ReleaseCanvasContext();
  HPALETTE palette = image_->palette;
  image_->palette = 0;
  return palette;
}

// Follows from the format alone: pfDevice counts as device-dependent, although the pixels are kept
// in a DIB section either way.
TBitmapHandleType TBitmap::HandleType() const { return image_->format == pfDevice ? bmDDB : bmDIB; }

void TBitmap::SetHandleType(TBitmapHandleType value) {
  if (value == HandleType()) return;
  SetPixelFormat(value == bmDDB ? pfDevice : pf32bit);
}

bool TBitmap::Monochrome() const { return image_->format == pf1bit; }

void TBitmap::SetMonochrome(bool value) {
  if (value == Monochrome()) return;
  if (!value) {
    SetPixelFormat(pfDevice);
    return;
  }
  // The fresh black and white palette forces a new table instead of the first two old colours.
  // Each pixel takes the nearer one: grey 100 is 30000 from black and 72075 from white, so it
  // turns black.
  Reallocate(image_->width, image_->height, pf1bit, DefaultPalette(pf1bit));
  Changed(this);
}

// A fixed colour wins; otherwise it is the bottom left pixel, read anew on each call, or clDefault
// if there are no pixels.
TColor TBitmap::TransparentColor() {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  const TBitmapImage& image = *image_;
  if (!image.bits) return clDefault;
  const uint8_t* bottom = image.bits;  // the last image row comes first in memory
  uint32_t rgb = ReadPixel(bottom, 0, image.format, image.colors) & 0xFFFFFF;
  // ReadPixel has red in the high byte and a COLORREF has it in the low one, so the channels are
  // taken apart and rebuilt.
  return static_cast<TColor>(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

// Colour and mode move together: clDefault means automatic, anything else fixed.
void TBitmap::SetTransparentColor(TColor value) {
  if (value == transparentColor_) return;
  transparentColor_ = value;
  transparentMode_ = value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
  if (value == transparentMode_) return;
  if (value == tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(TransparentColor());
}

void TBitmap::Dormant() { ReleaseCanvasContext(); }
void TBitmap::FreeImage() { ReleaseCanvasContext(); }

// --- Drawing ---------------------------------------------------------------------------

namespace {

// Stretches `source` into `r` of `dest`, leaving the pixels of `key` transparent: a
// monochrome mask keeps the destination where the key colour is and the picture elsewhere.
void StretchTransparent(HDC dest, RECT r, HDC source, int sw, int sh, COLORREF key) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;

  HDC maskDC = CreateCompatibleDC(dest);
  HDC workDC = CreateCompatibleDC(dest);
  HDC pictureDC = CreateCompatibleDC(dest);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP work = CreateCompatibleBitmap(dest, w, h);
  HBITMAP picture = CreateCompatibleBitmap(dest, w, h);
  // If any of the six objects is missing nothing is drawn, and the cleanup below still releases
  // those that were made.
  if (maskDC && workDC && pictureDC && mask && work && picture) {
    HGDIOBJ oldMask = SelectObject(maskDC, mask);
    HGDIOBJ oldWork = SelectObject(workDC, work);
    HGDIOBJ oldPicture = SelectObject(pictureDC, picture);
    // Stretching without blending matters here: mixed colours at the edges would no longer equal
    // the key. Both DCs use the same mode so that mask and picture pick the same source pixels.
    SetStretchBltMode(maskDC, COLORONCOLOR);
    SetStretchBltMode(pictureDC, COLORONCOLOR);

    // The mask: 1 where the source has the key colour.
    COLORREF oldBk = SetBkColor(source, key);
    // In a blit from colour to monochrome, pixels equal to the source's background colour become 1
    // and all others 0.
    StretchBlt(maskDC, 0, 0, w, h, source, 0, 0, sw, sh, SRCCOPY);
    // The source is the bitmap's own canvas DC, which lives on after this call, so its setting is
    // put back.
    SetBkColor(source, oldBk);

    // Destination where transparent, black elsewhere (mask 1 → white, 0 → black).
    BitBlt(workDC, 0, 0, w, h, dest, r.left, r.top, SRCCOPY);
    SetBkColor(workDC, RGB(255, 255, 255));
    SetTextColor(workDC, RGB(0, 0, 0));
    BitBlt(workDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);

    // Picture where opaque, black where transparent (mask 1 → black, 0 → white).
    StretchBlt(pictureDC, 0, 0, w, h, source, 0, 0, sw, sh, SRCCOPY);
    SetBkColor(pictureDC, RGB(0, 0, 0));
    SetTextColor(pictureDC, RGB(255, 255, 255));
    BitBlt(pictureDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);

    // Each pixel is black in one of the two images, so OR joins them. For a key pixel it is
    // destination | 0, for any other 0 | picture.
    BitBlt(workDC, 0, 0, w, h, pictureDC, 0, 0, SRCPAINT);
    BitBlt(dest, r.left, r.top, w, h, workDC, 0, 0, SRCCOPY);

    // The bitmaps must be out of their DCs before they are deleted.
    SelectObject(maskDC, oldMask);
    SelectObject(workDC, oldWork);
    SelectObject(pictureDC, oldPicture);
  }
  DeleteObject(mask);
  DeleteObject(work);
  DeleteObject(picture);
  DeleteDC(maskDC);
  DeleteDC(workDC);
  DeleteDC(pictureDC);
}

}  // namespace

void TBitmap::Draw(TCanvas* canvas, const RECT& rect) {
  if (!canvas || Empty()) return;
  HDC dest = canvas->Handle();
  // Makes the canvas DC if there is none, which is what selects the DIB as the source.
  HDC source = Canvas()->Handle();
  const int sw = image_->width, sh = image_->height;
  const int dw = rect.right - rect.left, dh = rect.bottom - rect.top;
  if (Transparent()) {
    StretchTransparent(dest, rect, source, sw, sh, ColorToRGB(TransparentColor()));
    return;
  }
  // Plain sampling, as the other picture classes draw: a preview of a large picture is
  // painted often and must stay cheap.
  int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
  // The canvas's copy mode applies to this plain route only; the masked one uses raster operations
  // of its own.
  StretchBlt(dest, rect.left, rect.top, dw, dh, source, 0, 0, sw, sh, canvas->CopyMode());
  if (oldMode) SetStretchBltMode(dest, oldMode);
}

// --- Copying and the clipboard ---------------------------------------------------------

void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    Reallocate(0, 0, image_->format);
    Changed(this);
    return;
  }
  if (auto* other = As<TBitmap>(source)) {
    const TBitmapImage& from = *other->image_;
    // A new image object is built rather than changing the current one, and the copy shares no
    // handles with the source.
    auto image = std::make_shared<TBitmapImage>();
    image->format = from.format;
    image->width = from.width;
    image->height = from.height;
    image->palette = CopyPalette(from.palette);
    // The canvas DC still has the old DIB selected, and the reset below may delete it.
    ReleaseCanvasContext();
    image_.swap(image);
    image.reset();
    if (from.dib) {
      TBitmapImage& to = *image_;
      // The size is cleared so the image counts as empty, and the table is set beforehand so
      // Reallocate takes it instead of deriving one from the palette.
      to.width = to.height = 0;
      to.colors = from.colors;
      Reallocate(from.width, from.height, from.format);
      if (IsPaletted(to.format)) {
        to.colors = from.colors;
        WriteColorTable();
      }
      // Both images have the same size and format, hence the same stride, and can be copied as one
      // block.
      std::memcpy(to.bits, from.bits, static_cast<size_t>(from.stride * from.height));
    }
    transparentMode_ = other->transparentMode_;
    transparentColor_ = other->transparentColor_;
    SetTransparent(other->Transparent());
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
  format = CF_BITMAP;
  data = 0;
  palette = 0;
  if (Empty()) return;
  // The handles are given away, so they come from a copy. Releasing them stops the copy's
  // destructor from deleting what the caller now holds.
  TBitmap copy;
  copy.Assign(this);
  palette = copy.ReleasePalette();
  data = copy.ReleaseHandle();
}

void TBitmap::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
  if (format != CF_BITMAP || !data) throw EInvalidGraphic(SUnknownClipboardFormat);
  // The handles are only read here and stay with the caller, unlike in SetHandle.
  CopyFromHandle(static_cast<HBITMAP>(data), palette);
  Changed(this);
}
