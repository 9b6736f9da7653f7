// Kodak Photo-CD image packs: the base image, PhotoYCC converted to 24-bit RGB.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TPCDGraphic, TBitmap)

namespace {

constexpr int64_t kSignatureOffset = 0x800;
constexpr char kSignature[] = "PCD_IPI";
constexpr size_t kSignatureLength = sizeof kSignature - 1;
constexpr int64_t kOrientationOffset = 0x2F84B;

// The stored resolutions the pack holds one after the other, smallest first.
struct TPCDImageLayout {
  int64_t offset;
  int width, height;
};
constexpr TPCDImageLayout kLayouts[] = {{0x2000, 192, 128}, {0xB800, 384, 256}, {0x30000, 768, 512}};
constexpr int kMaxWidth = 768;
constexpr int kMaxHalf = kMaxWidth / 2;

// PhotoYCC: luma scaled by 1.3584, the two chroma channels centred on 156 (C1, blue
// difference) and 137 (C2, red difference).
constexpr Extended kLuma = 1.3584L;
constexpr Extended kRedC2 = 1.8215L;
constexpr Extended kGreenC2 = 0.9271435L;
constexpr Extended kGreenC1 = 0.4302726L;
constexpr Extended kBlueC1 = 2.2179L;
constexpr int kC1Neutral = 156;
constexpr int kC2Neutral = 137;

// The components in extended precision, as the conversion defines them.
Extended ExtendedRed(int y, int d2) { return kLuma * y + kRedC2 * d2; }
Extended ExtendedGreen(int y, int d1, int d2) { return kLuma * y - kGreenC2 * d2 - kGreenC1 * d1; }
Extended ExtendedBlue(int y, int d1) { return kLuma * y + kBlueC1 * d1; }

// The coefficients have at most seven decimals, so the exact value of a component lies on
// a grid of 1e-7. Computed in double its error stays below 1e-12, in extended precision
// far below that, so both round to the integer nearest the exact value, except where that
// value is a half: there the last bits of each precision's coefficients pick the side.
// The loop therefore computes in double and takes the extended-precision value only for a
// component within kHalfWindow of a half; the results are those of extended precision
// throughout, at little more than the cost of double arithmetic (x87 arithmetic on every
// component costs over twice as much).
constexpr double kHalfWindow = 1e-6;
static_assert(std::numeric_limits<double>::digits == 53);
// Adding and taking away 1.5 × 2^52 rounds a double to an integer, halves to even.
constexpr double kRoundDouble = 1.5 * double(uint64_t(1) << 52);

template <typename Exact>
inline uint8_t RoundComponent(double value, Exact exact) {
  const double nearest = (value + kRoundDouble) - kRoundDouble;
  if (std::fabs(std::fabs(value - nearest) - 0.5) < kHalfWindow) [[unlikely]]
    return RoundClampByte(exact());
  return static_cast<uint8_t>(static_cast<int>(nearest > 0 ? (nearest < 255 ? nearest : 255) : 0));
}

// The working rows of one row pair, sized for the largest resolution. Each half row has
// room for a copy of its last sample, which the widening of the last column reads.
struct TPairRows {
  uint8_t luma[2][kMaxWidth];
  uint8_t half[2][2][kMaxHalf + 1];  // [this pair, next pair][C1, C2]
  uint8_t wide[2][2][kMaxWidth];     // [upper row, lower row][C1, C2]
  uint8_t bgr[3 * kMaxWidth];        // one converted row, for the turned orientations
};

// Chroma at full width for both rows of a pair from this pair's half row `a` and the next
// pair's `b`: the upper row's even columns are a's samples, the odd ones the mean of their
// neighbours; the lower row averages with b in the same way.
void WidenChroma(const uint8_t* a, const uint8_t* b, int width, uint8_t* upper, uint8_t* lower) {
  for (int i = 0, k = 0; i < width; i += 2, ++k) {
    upper[i] = a[k];
    upper[i + 1] = uint8_t((a[k] + a[k + 1]) / 2);
    lower[i] = uint8_t((a[k] + b[k]) / 2);
    lower[i + 1] = uint8_t((a[k] + a[k + 1] + b[k] + b[k + 1]) / 4);
  }
}

}  // namespace

void PhotoYCCToBGR(std::span<const uint8_t> luma, std::span<const uint8_t> c1, std::span<const uint8_t> c2,
                   std::span<uint8_t> bgr) {
  const size_t count = std::min({luma.size(), c1.size(), c2.size(), bgr.size() / 3});
  const uint8_t *ys = luma.data(), *us = c1.data(), *vs = c2.data();
  uint8_t* out = bgr.data();
  for (size_t i = 0; i < count; ++i, out += 3) {
    const int y = ys[i], d1 = us[i] - kC1Neutral, d2 = vs[i] - kC2Neutral;
    const double l = double(kLuma) * y;
    out[0] = RoundComponent(l + double(kBlueC1) * d1, [=] { return ExtendedBlue(y, d1); });
    out[1] = RoundComponent(l - double(kGreenC2) * d2 - double(kGreenC1) * d1,
                            [=] { return ExtendedGreen(y, d1, d2); });
    out[2] = RoundComponent(l + double(kRedC2) * d2, [=] { return ExtendedRed(y, d2); });
  }
}

void TPCDGraphic::LoadFromStream(TStream& stream) {
  SetHandle(0);
  TStreamStart start(stream);
  startPosition_ = start.Origin();
  const int64_t end = stream.Size();
  // Every read is at a fixed offset: one that the pack does not reach is a read error
  // before the stream moves there.
  auto seek = [&](int64_t offset, int64_t bytes) {
    if (start.Origin() + offset + bytes > end) throw EReadError(SReadError);
    start.Seek(offset);
  };

  char signature[kSignatureLength];
  seek(kSignatureOffset, kSignatureLength);
  stream.ReadBuffer(signature, kSignatureLength);
  if (std::memcmp(signature, kSignature, kSignatureLength) != 0) throw Exception(SPCDWrongFormat);

  uint8_t orientationByte = 0;
  seek(kOrientationOffset, 1);
  stream.ReadBuffer(&orientationByte, 1);
  const int orientation = orientationByte & 3;

  SetPixelFormat(pf24bit);
  if (resolution_ > 2) throw Exception(SPCDSizeNotSupported);
  const TPCDImageLayout& layout = kLayouts[resolution_];
  const int w = layout.width, h = layout.height, half = w / 2;
  // Orientations 1 and 3 turn the file's rows into the picture's columns.
  const bool turned = orientation == 1 || orientation == 3;
  if (turned) SetSize(h, w);
  else SetSize(w, h);

  TPairRows rows;
  uint8_t* turnedRows[kMaxWidth] = {};
  if (turned)
    for (int i = 0; i < w; ++i) turnedRows[i] = static_cast<uint8_t*>(ScanLine(i));

  for (int y = 0; y < h; y += 2) {
    const int64_t pair = layout.offset + int64_t(y / 2) * 3 * w;
    seek(pair, 3 * w);
    stream.ReadBuffer(rows.luma[0], w);
    stream.ReadBuffer(rows.luma[1], w);
    stream.ReadBuffer(rows.half[0][0], half);
    stream.ReadBuffer(rows.half[0][1], half);
    // The last pair widens its lower row with its own chroma.
    const int64_t nextPair = y + 2 < h ? pair + 3 * w : pair;
    seek(nextPair + 2 * w, w);
    stream.ReadBuffer(rows.half[1][0], half);
    stream.ReadBuffer(rows.half[1][1], half);
    for (auto& halves : rows.half)
      for (uint8_t* samples : halves) samples[half] = samples[half - 1];
    for (int c = 0; c < 2; ++c) WidenChroma(rows.half[0][c], rows.half[1][c], w, rows.wide[0][c], rows.wide[1][c]);

    for (int r = 0; r < 2; ++r) {
      const int fileRow = y + r;
      const std::span<const uint8_t> luma(rows.luma[r], w), c1(rows.wide[r][0], w), c2(rows.wide[r][1], w);
      if (!turned) {
        const int target = orientation == 0 ? fileRow : h - 1 - fileRow;
        PhotoYCCToBGR(luma, c1, c2, std::span<uint8_t>(static_cast<uint8_t*>(ScanLine(target)), 3 * size_t(w)));
        continue;
      }
      PhotoYCCToBGR(luma, c1, c2, rows.bgr);
      for (int i = 0; i < w; ++i)
        std::memcpy(turnedRows[orientation == 1 ? w - 1 - i : i] + 3 * fileRow, rows.bgr + 3 * i, 3);
    }
  }
}
