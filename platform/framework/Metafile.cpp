/*
 * Holds a metafile as its raw bytes plus a size in pixels, and replays the bytes each time it is
 * drawn. Loading recognises the format, works out the size and plays all records once without a
 * device context as a check; only then are the fields replaced. Drawing parses the header again
 * from the kept bytes, since no parsed form is stored.
 */
#include "platform/framework/Metafile.h"

#include <cmath>
#include <cstdlib>

#include "platform/framework/MetafilePlayer.h"
#include "platform/rtl/Math.h"

CORVATEL_CLASS_IMPL(TMetafile, TGraphic)

namespace {

constexpr int kScreenPixelsPerInch = 96;
constexpr double kHundredthsMmPerInch = 2540;

// Turns a computed extent into a usable size: the sign is dropped, so a mirrored frame still has a
// positive width, values are capped at INT32_MAX, and infinity or NaN gives 0.
int32_t ClampSize(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(std::fabs(v), 0.0, double(INT32_MAX))));
}

}  // namespace

// The base class is called by name because this class's own SetTransparent ignores its argument.
TMetafile::TMetafile() { TGraphic::SetTransparent(true); }
TMetafile::~TMetafile() = default;

void TMetafile::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  // Checked before the buffer is allocated, so that an oversized stream costs no memory.
  if (size > PictureMemoryBudget()) throw EInvalidGraphic(SInvalidMetafile);
  std::vector<uint8_t> data(static_cast<size_t>(size > 0 ? size : 0));
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  const metafile::Reader file(data.data(), data.size());

  bool enhanced = false;
  int32_t width = 0, height = 0;
  if (metafile::LooksLikeEmf(data.data(), data.size())) {
    const metafile::EmfHeader h = metafile::ReadEmfHeader(file);
    // The frame, in hundredths of a millimetre, at the screen's resolution: the reference
    // device (a 1200-dpi printer for some tools) only says what the record units are.
    width = ClampSize((int64_t(h.frame.right) - h.frame.left) * double(kScreenPixelsPerInch) / kHundredthsMmPerInch);
    // A frame 5080 units high gives 5080 * 96 / 2540 = 192 pixels.
    height = ClampSize((int64_t(h.frame.bottom) - h.frame.top) * double(kScreenPixelsPerInch) / kHundredthsMmPerInch);
    // Every record is checked now, so that a damaged file fails here and not while shown.
    metafile::PlayEmf(file, h, 0, RECT{0, 0, width, height});
    enhanced = true;
  } else if (metafile::LooksLikeWmf(data.data(), data.size())) {
    const metafile::WmfInfo info = metafile::ReadWmfInfo(file);
    if (info.placeable) {
      // A header that gives no units per inch is read as 1440 to the inch, so a box 2880 wide
      // becomes 192 pixels.
      const int inch = info.unitsPerInch ? info.unitsPerInch : 1440;
      width = ClampSize((int64_t(info.box.right) - info.box.left) * double(kScreenPixelsPerInch) / inch);
      height = ClampSize((int64_t(info.box.bottom) - info.box.top) * double(kScreenPixelsPerInch) / inch);
    } else if (info.hasWindowExt) {
      // Without a placeable header there is no physical scale, so the window extent is taken as
      // pixels; with neither, the size stays 0.
      width = ClampSize(info.windowExt.x);
      height = ClampSize(info.windowExt.y);
    }
    metafile::PlayWmf(file, info, 0, RECT{0, 0, width, height});
  } else {
    throw EInvalidGraphic(SInvalidMetafile);
  }
  // Nothing that can reject the file comes after this point, so a failed load leaves the old
  // picture whole.
  data_ = std::move(data);
  enhanced_ = enhanced;
  width_ = width;
  height_ = height;
  Changed(this);
}

void TMetafile::Draw(TCanvas* canvas, const RECT& rect) {
  // Only a rectangle with equal edges is refused; one with swapped edges goes on to the player.
  if (!canvas || Empty() || rect.right == rect.left || rect.bottom == rect.top) return;
  const HDC dc = canvas->Handle();
  const metafile::Reader file(data_.data(), data_.size());
  if (enhanced_) metafile::PlayEmf(file, metafile::ReadEmfHeader(file), dc, rect);
  else metafile::PlayWmf(file, metafile::ReadWmfInfo(file), dc, rect);
}

void TMetafile::Assign(TPersistent* source) {
  if (!source) {
    data_.clear();
    enhanced_ = false;
    width_ = height_ = 0;
    Changed(this);
    return;
  }
  if (auto* other = As<TMetafile>(source)) {
    if (other == this) return;
    data_ = other->data_;
    enhanced_ = other->enhanced_;
    width_ = other->width_;
    height_ = other->height_;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TMetafile::SaveToStream(TStream& stream) {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMetafile::LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) { throw EInvalidGraphic(SInvalidMetafile); }

void TMetafile::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
  // Zero in all three tells the caller that there is nothing to put on the clipboard.
  format = 0;
  data = 0;
  palette = 0;
}

void TMetafile::SetWidth(int32_t value) {
  if (value == width_) return;
  width_ = value;
  Changed(this);
}

void TMetafile::SetHeight(int32_t value) {
  if (value == height_) return;
  height_ = value;
  Changed(this);
}
