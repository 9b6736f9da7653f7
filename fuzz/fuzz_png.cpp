// libFuzzer target: the PNG picture's loader on arbitrary bytes, then what the viewer and the
// picture class do with a picture that loaded: ask its transparency, draw it (at its size,
// stretched and far past the destination), copy it, write it with settings taken from the
// input's last bytes and read the written file back, which must load and hold the same
// pixels; then pixel access, a copy into a bitmap and a resize written again. Bad data must
// end in an Exception, never a crash, a hang or a runaway allocation.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/png/PngCodec.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Pictures up to this many pixels also go through the slower paths.
constexpr int64_t kSmallPicture = int64_t(1) << 20;

// Whether two pictures hold the same pixel bits, alpha and low bytes in every row.
bool SamePlanes(TPngPicture& a, TPngPicture& b) {
  const TChunkIHDR* ha = a.RequireHeader();
  const TChunkIHDR* hb = b.RequireHeader();
  const int bits = ha->BitmapInfo.bmiHeader.biBitCount;
  if (ha->Width != hb->Width || ha->Height != hb->Height || bits != hb->BitmapInfo.bmiHeader.biBitCount) return false;
  const int64_t rowBits = int64_t(bits) * ha->Width, whole = rowBits / 8;
  const uint8_t lastMask = uint8_t(0xFF00 >> (rowBits % 8));
  for (int32_t y = 0; y < int32_t(ha->Height); ++y) {
    const uint8_t *pa = a.PixelRow(y), *pb = b.PixelRow(y);
    if (std::memcmp(pa, pb, size_t(whole)) != 0) return false;
    if (rowBits % 8 && ((pa[whole] ^ pb[whole]) & lastMask)) return false;
    const uint8_t *aa = a.AlphaRow(y), *ab = b.AlphaRow(y);
    if ((aa == nullptr) != (ab == nullptr) || (aa && std::memcmp(aa, ab, ha->Width) != 0)) return false;
    const uint8_t *la = a.LowByteRow(y), *lb = b.LowByteRow(y);
    if ((la == nullptr) != (lb == nullptr) || (la && std::memcmp(la, lb, size_t(whole)) != 0)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowerPictureBudgetForFuzzing();
  PngCodecInitialization();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytesStream stream(data, int64_t(size));
  TPngPicture picture;
  try {
    picture.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  const int32_t w = picture.Width(), h = picture.Height();
  TMemoryStream out;
  try {
    picture.Transparent();
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(40, 30);
    for (const RECT& r : {RECT{0, 0, w, h}, RECT{3, 2, 37, 29}, RECT{-5000, -7000, 30000, 20000}, RECT{30, 20, 0, 0}})
      picture.Draw(target.Canvas(), r);

    TPngPicture copy;
    copy.Assign(&picture);
    // The writer's settings from the input's last bytes: any filter set, either order, any
    // level.
    copy.RowFilters = TRowFilters(data[size - 1] & 0x1F);
    copy.Interlacing = uint8_t(data[size - 2] & 1);
    copy.DeflateLevel = uint8_t(data[size - 3] % 10);
    copy.SaveToStream(out);
  } catch (const Exception&) {
    return 0;
  }

  // What the codec wrote it must read back: the same size and, where no gamma table sits
  // between the file and the pixels, the same pixels.
  TBytesStream written(out.Memory(), out.Size());
  TPngPicture again;
  try {
    again.LoadFromStream(written);
  } catch (const Exception&) {
    __builtin_trap();
  }
  if (again.Width() != w || again.Height() != h) __builtin_trap();
  if (IsIdentityTable(picture.GammaLut) && IsIdentityTable(picture.InverseGammaLut) && !SamePlanes(picture, again))
    __builtin_trap();

  try {
    picture.ReadPixel(w / 2, h / 2);
    picture.WritePixel(w - 1, h - 1, data[0] | data[size / 2] << 8 | data[size - 1] << 16);
    picture.ReadPixel(w - 1, h - 1);
    if (int64_t(w) * h <= kSmallPicture) {
      TBitmap bitmap;
      bitmap.Assign(&picture);
      picture.Assign(&bitmap);
      picture.ResizeImage(w / 2 + 1, h + 1);
      TMemoryStream resized;
      picture.SaveToStream(resized);
    }
  } catch (const Exception&) {
  }
  return 0;
}
