// Icons: the first image of an .ico file with its AND mask.

#include "platform/framework/Icon.h"

#include <cstring>

#include "platform/framework/BitmapImage.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

// Reads an icon, keeps its raw bytes for saving and paints from a decoded copy. LoadFromStream
// checks the directory, has DecodeIconImage turn the first entry into a colour bitmap and a mask
// bitmap, then replaces data_, image_ and mask_ together. Draw works from the two bitmaps and
// SaveToStream from the raw bytes, so all three must describe the same icon. image_ and mask_ are
// either both set or both null: Assign and Draw test image_ and then use mask_ untested.
CORVATEL_CLASS_IMPL(TIcon, TGraphic)

namespace {
constexpr const char* SChangeIconSizeError = "Impossible de modifier la taille d'une icône";
constexpr const char* SIconToClipboard = "Le presse-papiers ne gère pas les icônes";
constexpr size_t kDirectorySize = 6, kEntrySize = 16;

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidIcon); }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian, read byte by byte so `p` needs no alignment; widening before the shift keeps a
// top byte of 0x80 or more out of the sign bit.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Decodes the DIB of one icon image (`size` bytes at `p`) into a 32-bit colour image and a
// 1-bit mask whose set bits are transparent; transparent pixels of the image are black.
void DecodeIconImage(const uint8_t* p, size_t size, TBitmap& image, TBitmap& mask) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(p, kPngSignature, 8) == 0) Invalid();  // compressed image
  if (size < 40) Invalid();
  const uint32_t headerSize = U32(p);
  // Keeps offset <= size from here on, so the unsigned `size - offset` below cannot wrap.
  if (headerSize < 40 || headerSize > size) Invalid();
  const int32_t width = static_cast<int32_t>(U32(p + 4));
  const int32_t doubleHeight = static_cast<int32_t>(U32(p + 8));
  const uint16_t bpp = U16(p + 14);
  const uint32_t compression = U32(p + 16);
  const uint32_t colorsUsed = U32(p + 32);
  if (width <= 0 || doubleHeight <= 1 || compression != BI_RGB) Invalid();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) Invalid();
  // The stored height counts the colour rows and the mask rows together: 64 means a 32-pixel-high
  // icon.
  const int32_t height = doubleHeight / 2;

  size_t offset = headerSize;
  std::vector<RGBQUAD> colors;
  if (bpp <= 8) {
    // Zero or an oversized count means a full table: at 4 bits per pixel, 0 gives 16 entries, or
    // 64 bytes.
    uint32_t count = (colorsUsed == 0 || colorsUsed > (1u << bpp)) ? (1u << bpp) : colorsUsed;
    if (count * 4 > size - offset) Invalid();
    colors.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = p + offset + 4 * i;
      colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    offset += count * 4;
  }
  int64_t colorStride = 0, maskStride = 0, colorBytes = 0, maskBytes = 0;
  if (!CheckedStrideBytes(width, bpp, colorStride) || !CheckedStrideBytes(width, 1, maskStride) ||
      !CheckedImageBytes(colorStride, height, colorBytes) ||
      !CheckedImageBytes(maskStride, height, maskBytes))
    Invalid();
  if (static_cast<uint64_t>(colorBytes) > size - offset) Invalid();
  const uint8_t* xorBits = p + offset;
  offset += static_cast<size_t>(colorBytes);
  // A 32-bit image may come without its mask; its alpha channel stands in.
  const bool hasMask = static_cast<uint64_t>(maskBytes) <= size - offset;
  if (!hasMask && bpp != 32) Invalid();
  const uint8_t* andBits = hasMask ? p + offset : nullptr;

  // An alpha channel that is zero throughout carries no information; it is then ignored, or the
  // whole icon would come out transparent.
  bool alphaUsed = false;
  if (bpp == 32) {
    for (int64_t i = 3; i < colorBytes && !alphaUsed; i += 4) alphaUsed = xorBits[i] != 0;
  }

  image.SetPixelFormat(pf32bit);
  image.SetSize(width, height);
  mask.SetMonochrome(true);
  mask.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    // Source rows are stored bottom-up, so y = 0 reads the last one.
    const uint8_t* src = xorBits + colorStride * (height - 1 - y);
    const uint8_t* andRow = andBits ? andBits + maskStride * (height - 1 - y) : nullptr;
    auto* out = static_cast<uint8_t*>(image.ScanLine(y));
    auto* maskOut = static_cast<uint8_t*>(mask.ScanLine(y));
    for (int32_t x = 0; x < width; ++x) {
      uint8_t b = 0, g = 0, r = 0, a = 255;
      if (bpp <= 8) {
        // Leftmost pixel sits in the high bits: for x = 5 at 4 bits, the low half of byte 2; for x
        // = 10 at 1 bit, bit 5 of byte 1.
        unsigned index = bpp == 8   ? src[x]
                         : bpp == 4 ? ((x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4)
                                    : (src[x >> 3] >> (7 - (x & 7))) & 1;
        // An index past a shortened colour table leaves the pixel black.
        if (index < colors.size()) b = colors[index].rgbBlue, g = colors[index].rgbGreen, r = colors[index].rgbRed;
      } else {
        const int n = bpp / 8;
        b = src[n * x];
        g = src[n * x + 1];
        r = src[n * x + 2];
        if (n == 4) a = src[4 * x + 3];
      }
      bool transparent = andRow ? ((andRow[x >> 3] >> (7 - (x & 7))) & 1) != 0 : false;
      if (alphaUsed && a == 0) transparent = true;
      if (transparent) {
        // Bits are set here but not cleared, so the mask rows must start out as zero.
        maskOut[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        // Draw ORs the image onto the canvas, so anything but black here would show through the
        // transparent area.
        b = g = r = 0;
      }
      out[4 * x] = b;
      out[4 * x + 1] = g;
      out[4 * x + 2] = r;
      out[4 * x + 3] = alphaUsed ? a : 255;
    }
  }
}
}  // namespace

TIcon::TIcon() { SetTransparent(true); }
TIcon::~TIcon() = default;

void TIcon::Assign(TPersistent* source) {
  // Without this test, the resets below would destroy the bitmaps about to be copied.
  if (source == this) return;
  if (!source) {
    data_.clear();
    image_.reset();
    mask_.reset();
    Changed(this);
    return;
  }
  if (auto* icon = As<TIcon>(source)) {
    data_ = icon->data_;
    image_.reset();
    mask_.reset();
    if (icon->image_) {
      image_ = std::make_unique<TBitmap>();
      // Each icon owns its own bitmaps, so the copy goes through TBitmap::Assign rather than
      // sharing the pointer.
      image_->Assign(icon->image_.get());
      mask_ = std::make_unique<TBitmap>();
      mask_->Assign(icon->mask_.get());
    }
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

// Takes everything from the current position to the end of the stream, and directory offsets count
// from that position. Decoding goes into locals, so a failure leaves the present icon untouched.
void TIcon::LoadFromStream(TStream& stream) {
  const int64_t available = stream.Size() - stream.Position();
  if (available < static_cast<int64_t>(kDirectorySize + kEntrySize)) Invalid();
  // Checked before the buffer is allocated, so an oversized stream costs no memory.
  if (!WithinPictureBudget(available)) throw EOutOfResources(SOutOfResources);
  std::vector<uint8_t> data(static_cast<size_t>(available));
  if (stream.Read(data.data(), available) != available) Invalid();

  const uint16_t reserved = U16(&data[0]), type = U16(&data[2]), count = U16(&data[4]);
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) Invalid();
  // The whole directory must fit, though one entry is used: 3 entries need 6 + 3 * 16 = 54 bytes.
  if (kDirectorySize + size_t(count) * kEntrySize > data.size()) Invalid();
  const uint8_t* entry = &data[kDirectorySize];
  const uint32_t bytes = U32(entry + 8), offset = U32(entry + 12);
  // The offset is tested first so that the subtraction cannot wrap.
  if (offset > data.size() || bytes > data.size() - offset) Invalid();

  auto image = std::make_unique<TBitmap>();
  auto mask = std::make_unique<TBitmap>();
  DecodeIconImage(&data[offset], bytes, *image, *mask);
  data_ = std::move(data);
  image_ = std::move(image);
  mask_ = std::move(mask);
  Changed(this);
}

void TIcon::SaveToStream(TStream& stream) {
  // Writes back the bytes as loaded, including images that were not decoded; an empty icon writes
  // nothing.
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TIcon::LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) { throw EInvalidGraphic(SIconToClipboard); }
void TIcon::SaveToClipboardFormat(WORD&, HANDLE&, HPALETTE&) { throw EInvalidGraphic(SIconToClipboard); }

int32_t TIcon::Width() const { return image_ ? image_->Width() : 0; }
int32_t TIcon::Height() const { return image_ ? image_->Height() : 0; }

void TIcon::SetWidth(int32_t value) {
  // Setting the present size is accepted, which for an empty icon is 0.
  if (value != Width()) throw EInvalidGraphicOperation(SChangeIconSizeError);
}
void TIcon::SetHeight(int32_t value) {
  if (value != Height()) throw EInvalidGraphicOperation(SChangeIconSizeError);
}

void TIcon::Draw(TCanvas* canvas, const RECT& rect) {
  if (!canvas || !image_ || image_->Empty()) return;
  HDC dest = canvas->Handle();
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  const int sw = image_->Width(), sh = image_->Height();
  int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
  // Mask bits 1 keep the destination, 0 clear it; the image (black where transparent) is
  // then combined in.
  COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dest, RGB(255, 255, 255));
  // The AND pass must come first: it blackens the opaque area so that the OR pass can put the
  // image's colours there unchanged.
  StretchBlt(dest, rect.left, rect.top, w, h, mask_->Canvas()->Handle(), 0, 0, sw, sh, SRCAND);
  StretchBlt(dest, rect.left, rect.top, w, h, image_->Canvas()->Handle(), 0, 0, sw, sh, SRCPAINT);
  SetTextColor(dest, oldText);
  SetBkColor(dest, oldBk);
  // Zero means the earlier call failed, so there is no mode to restore.
  if (oldMode) SetStretchBltMode(dest, oldMode);
}
