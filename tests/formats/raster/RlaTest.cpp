// Reading Wavefront RLA images, built here from known pixels after the format's
// description (no tool here writes them).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/raster/RasterFormats.h"
#include "platform/rtl/RtlConsts.h"
#include "tests/formats/raster/RasterTestSupport.h"

namespace {

using namespace raster_test;

// One channel row in the RLA run-length form: a count c >= 0 is a run of c + 1 copies of
// the next byte, c < 0 a literal of -c bytes.
Bytes PackChannel(const Bytes& samples) {
  Bytes out;
  for (size_t i = 0; i < samples.size();) {
    const size_t run = RunAt(samples, i, 128);
    if (run > 1) {
      out.insert(out.end(), {uint8_t(run - 1), samples[i]});
      i += run;
      continue;
    }
    size_t n = 1;
    while (i + n < samples.size() && n < 128 && samples[i + n] != samples[i + n - 1]) ++n;
    out.push_back(uint8_t(-int(n)));
    out.insert(out.end(), samples.begin() + long(i), samples.begin() + long(i + n));
    i += n;
  }
  return out;
}

struct RlaPicture {
  int16_t left = 0, right = 0, bottom = 0, top = 0;
  uint16_t colour = 3, matte = 0;
  uint16_t bitsPerChannel = 8;
  // sample(stored row, x, channel): the stored channels are the colour ones, then the
  // matte ones.
  std::function<uint8_t(int, int, int)> sample = [](int row, int x, int c) { return uint8_t(row * 50 + x * 7 + c * 20); };
  // Channel bytes as stored (length and packed bytes); PackChannel by default.
  std::function<Bytes(int row, int channel, const Bytes& samples)> store = nullptr;
};

Bytes RlaFile(const RlaPicture& p) {
  Bytes b;
  for (int16_t v : {p.left, p.right, p.bottom, p.top}) PutU16BE(b, uint16_t(v));  // full window
  for (int16_t v : {p.left, p.right, p.bottom, p.top}) PutU16BE(b, uint16_t(v));  // active window
  for (uint16_t v : {uint16_t(1), uint16_t(0), p.colour, p.matte, uint16_t(0), uint16_t(0xFFFE)}) PutU16BE(b, v);
  b.resize(658, 0);
  for (uint16_t v : {p.bitsPerChannel, uint16_t(0), uint16_t(8), uint16_t(0), uint16_t(0)}) PutU16BE(b, v);
  b.resize(740, 0);
  const int width = p.right - p.left + 1, height = std::abs(p.bottom - p.top) + 1;
  std::vector<Bytes> rows;
  for (int row = 0; row < height; ++row) {
    Bytes stored;
    for (int c = 0; c < p.colour + p.matte; ++c) {
      Bytes samples;
      for (int x = 0; x < width; ++x) samples.push_back(p.sample(row, x, c));
      Bytes channel;
      if (p.store) {
        channel = p.store(row, c, samples);
      } else {
        const Bytes packed = PackChannel(samples);
        PutU16BE(channel, uint16_t(packed.size()));
        channel.insert(channel.end(), packed.begin(), packed.end());
      }
      stored.insert(stored.end(), channel.begin(), channel.end());
    }
    rows.push_back(stored);
  }
  uint32_t offset = uint32_t(b.size() + 4 * rows.size());
  for (const Bytes& row : rows) {
    PutU32BE(b, offset);
    offset += uint32_t(row.size());
  }
  for (const Bytes& row : rows) b.insert(b.end(), row.begin(), row.end());
  return b;
}

std::unique_ptr<TRLAGraphic> Load(const Bytes& file) { return LoadPicture<TRLAGraphic>(file); }

// The stored samples of bitmap row y in the picture's layout, channels in the order given.
Bytes ExpectedRow(const RlaPicture& p, int storedRow, const std::vector<int>& channels) {
  Bytes out;
  for (int x = 0; x <= p.right - p.left; ++x)
    for (int c : channels) out.push_back(p.sample(storedRow, x, c));
  return out;
}

TEST(RlaRead, ChannelsAndPixelFormats) {
  struct Case {
    const char* what;
    uint16_t colour, matte;
    TPixelFormat format;
    std::vector<int> layout;  // stored channels as blue, green, red (, alpha)
  } cases[] = {
      {"three colours, no matte", 3, 0, pf24bit, {2, 1, 0}},
      {"three colours and a matte: the matte is alpha", 3, 1, pf32bit, {2, 1, 0, 3}},
      {"four colours and a matte: the fourth colour is alpha", 4, 1, pf32bit, {2, 1, 0, 3}},
      {"four colours, no matte", 4, 0, pf24bit, {2, 1, 0}},
      {"three colours, two mattes", 3, 2, pf32bit, {2, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    // A run in each row besides the literals.
    const RlaPicture p{.right = 9, .top = 2, .colour = c.colour, .matte = c.matte,
                       .sample = [](int row, int x, int ch) { return uint8_t(x < 4 ? 200 + ch : row * 50 + x * 7 + ch * 20); }};
    auto picture = Load(RlaFile(p));
    EXPECT_EQ(picture->PixelFormat(), c.format) << c.what;
    ASSERT_EQ(picture->Width(), 10) << c.what;
    ASSERT_EQ(picture->Height(), 3) << c.what;
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(RowBytesOf(*picture, y, 10 * c.layout.size()), ExpectedRow(p, 2 - y, c.layout)) << c.what << " row " << y;
  }
}

TEST(RlaRead, ActiveWindowGivesSizeAndRowOrder) {
  // Bottom below top: the first stored row is the bottom one; else the top one.
  const RlaPicture up{.left = 10, .right = 49, .bottom = 0, .top = 4};
  auto bottomUp = Load(RlaFile(up));
  EXPECT_EQ(bottomUp->Width(), 40);
  EXPECT_EQ(bottomUp->Height(), 5);
  EXPECT_EQ(RowBytesOf(*bottomUp, 4, 120), ExpectedRow(up, 0, {2, 1, 0}));

  const RlaPicture down{.left = -3, .right = 3, .bottom = 4, .top = 0};
  auto topDown = Load(RlaFile(down));
  EXPECT_EQ(topDown->Width(), 7);
  EXPECT_EQ(topDown->Height(), 5);
  EXPECT_EQ(RowBytesOf(*topDown, 0, 21), ExpectedRow(down, 0, {2, 1, 0}));

  // A right edge left of the left edge: no pixels, no error.
  auto none = Load(RlaFile({.left = 5, .right = 4}));
  EXPECT_TRUE(none->Empty());
}

TEST(RlaRead, SixteenBitChannelsAreStillDecodedAsBytes) {
  const RlaPicture p{.right = 3, .bitsPerChannel = 16};
  EXPECT_EQ(RowBytesOf(*Load(RlaFile(p)), 0, 12), ExpectedRow(p, 0, {2, 1, 0}));
}

TEST(RlaRead, ChannelsThatDecodeLongOrShort) {
  // Red: a channel far longer than any row needs (padding runs after the samples), then
  // green and blue are still found after it. Blue of row 1 decodes two samples short and
  // keeps the previous row's there.
  const RlaPicture p{.right = 3, .top = 1,
                     .store = [](int row, int channel, const Bytes& samples) {
                       Bytes packed = PackChannel(channel == 2 && row == 1 ? Bytes(samples.begin(), samples.end() - 2) : samples);
                       if (channel == 0)
                         for (int i = 0; i < 20000; ++i) packed.insert(packed.end(), {0x7F, 0xEE});
                       Bytes out;
                       PutU16BE(out, uint16_t(packed.size()));
                       out.insert(out.end(), packed.begin(), packed.end());
                       return out;
                     }};
  auto picture = Load(RlaFile(p));
  EXPECT_EQ(RowBytesOf(*picture, 1, 12), ExpectedRow(p, 0, {2, 1, 0}));
  Bytes top = ExpectedRow(p, 1, {2, 1, 0});
  top[6] = p.sample(0, 2, 2);
  top[9] = p.sample(0, 3, 2);
  EXPECT_EQ(RowBytesOf(*picture, 0, 12), top);
}

TEST(RlaRead, Errors) {
  for (uint16_t colour : {0, 1, 2, 5})
    EXPECT_EQ(LoadPictureError<TRLAGraphic>(RlaFile({.right = 1, .colour = colour})), SRLAMustBeRGB) << colour;

  // A row offset past the end, and a channel length past the end.
  Bytes file = RlaFile({.right = 1, .top = 1});
  Bytes offsetPast = file;
  offsetPast[740] = 0x7F;
  EXPECT_EQ(LoadPictureError<TRLAGraphic>(offsetPast), SReadError);
  Bytes lengthPast = file;
  lengthPast[748] = 0x7F;  // the first row's red length
  EXPECT_EQ(LoadPictureError<TRLAGraphic>(lengthPast), SReadError);
  EXPECT_THROW(Load(Bytes(file.begin(), file.begin() + 700)), EReadError);

  // Past the picture budget (65536 × 65536 at 32 bits), refused before the offset table
  // is read.
  Bytes huge(file.begin(), file.begin() + 740);
  const Bytes window = {0x80, 0x00, 0x7F, 0xFF, 0x80, 0x00, 0x7F, 0xFF};  // -32768 to 32767 twice
  std::copy(window.begin(), window.end(), huge.begin() + 8);
  huge[23] = 1;  // a matte channel
  EXPECT_THROW(Load(huge), EOutOfMemory);
}

TEST(RlaRead, APictureMayStartInsideTheStream) {
  const RlaPicture p{.right = 2, .top = 1};
  Bytes file(5, 0x11);
  const Bytes rla = RlaFile(p);
  file.insert(file.end(), rla.begin(), rla.end());
  TBytesStream stream(file.data(), int64_t(file.size()));
  stream.SetPosition(5);
  TRLAGraphic picture;
  picture.LoadFromStream(stream);
  EXPECT_EQ(RowBytesOf(picture, 1, 9), ExpectedRow(p, 0, {2, 1, 0}));
}

TEST(RlaRead, EveryTruncationLoadsOrFailsWithAnError) {
  ExpectEveryTruncationLoadsOrFails<TRLAGraphic>(RlaFile({.right = 5, .top = 2, .matte = 1}), {SReadError}, "rla");
}

TEST_F(RasterPictureHolder, RlaFilesOpenByName) {
  const RlaPicture p{.right = 2};
  for (const char* name : {"x.rla", "x.RPF"}) {
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(Write(name, RlaFile(p)))) << name;
    auto* rla = As<TRLAGraphic>(picture.Graphic());
    ASSERT_NE(rla, nullptr) << name;
    EXPECT_EQ(RowBytesOf(*rla, 0, 9), ExpectedRow(p, 0, {2, 1, 0})) << name;
  }
}

}  // namespace
