// Drawing a PNG picture onto a known background: opaque, with a key colour and blended, at
// its own size and stretched, compared pixel by pixel with what each way must give.

#include <gtest/gtest.h>

#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

struct Color {
  int r, g, b;
  bool operator==(const Color&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Color& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// A 24-bit bitmap of one colour.
std::unique_ptr<TBitmap> Background(int width, int height, Color c) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x) row[3 * x] = uint8_t(c.b), row[3 * x + 1] = uint8_t(c.g), row[3 * x + 2] = uint8_t(c.r);
  }
  return bitmap;
}

Color At(TBitmap& bitmap, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}

// The blend of a source channel s of alpha a over a destination channel d.
int Blend(int s, int a, int d) { return (s * a + d * (255 - a) + 255) >> 8; }

Color Blend(Color s, int a, Color d) { return {Blend(s.r, a, d.r), Blend(s.g, a, d.g), Blend(s.b, a, d.b)}; }

std::unique_ptr<TPngPicture> Picture(const Bytes& file) {
  auto picture = std::make_unique<TPngPicture>();
  Load(*picture, file);
  return picture;
}

// Draws the picture into `rect` of a background and checks every pixel of the background
// against `expected` (x, y → colour).
template <typename F>
void ExpectDrawn(TPngPicture& picture, RECT rect, int width, int height, Color background, F expected,
                 const std::string& what) {
  auto bitmap = Background(width, height, background);
  picture.Draw(bitmap->Canvas(), rect);
  int failures = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Color want = expected(x, y), got = At(*bitmap, x, y);
      if (got != want && failures++ < 4) ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << got << " want " << want;
    }
}

}  // namespace

TEST(PngDraw, OpaquePicturesAreStretchedPixelForPixel) {
  const Color source[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}};
  Bytes raw;
  for (const auto& row : source) {
    raw.push_back(0);
    for (const Color& c : row) raw.insert(raw.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
  }
  auto picture = Picture(PictureFile(HeaderData(3, 2, 8, 2), {}, raw));
  EXPECT_FALSE(picture->Transparent());
  ExpectDrawn(*picture, {0, 0, 3, 2}, 3, 2, {1, 1, 1}, [&](int x, int y) { return source[y][x]; }, "1:1");
  ExpectDrawn(*picture, {0, 0, 6, 4}, 6, 4, {1, 1, 1}, [&](int x, int y) { return source[y / 2][x / 2]; }, "twice");
  ExpectDrawn(*picture, {1, 1, 4, 3}, 5, 4, {1, 1, 1},
              [&](int x, int y) { return x >= 1 && x < 4 && y >= 1 && y < 3 ? source[y - 1][x - 1] : Color{1, 1, 1}; },
              "offset");
  auto bitmap = Background(3, 2, {0, 0, 0});
  picture->Draw(bitmap->Canvas(), {0, 0, 3, 2});
  EXPECT_EQ(GetStretchBltMode(bitmap->Canvas()->Handle()), COLORONCOLOR);

  // An empty picture draws nothing.
  TPngPicture empty;
  ExpectDrawn(empty, {0, 0, 3, 2}, 3, 2, {5, 6, 7}, [](int, int) { return Color{5, 6, 7}; }, "empty");
}

TEST(PngDraw, KeyColourLeavesTheBackground) {
  // Entry 2 (blue) is the key; the others are opaque.
  const Color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const uint8_t index[2][4] = {{0, 1, 2, 3}, {2, 2, 1, 0}};
  const Bytes plte = Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  auto picture = Picture(PictureFile(HeaderData(4, 2, 8, 3), {plte, Chunk("tRNS", {255, 255, 0})},
                                     Join({{0, 0, 1, 2, 3}, {0, 2, 2, 1, 0}})));
  ASSERT_EQ(picture->TransparencyKind(), ptrSingleColor);
  const Color back = {50, 60, 70};
  auto shown = [&](int x, int y) { return index[y][x] == 2 ? back : palette[index[y][x]]; };
  ExpectDrawn(*picture, {0, 0, 4, 2}, 4, 2, back, shown, "1:1");
  ExpectDrawn(*picture, {0, 0, 8, 4}, 8, 4, back, [&](int x, int y) { return shown(x / 2, y / 2); }, "twice");
  // A stretch far past the destination draws its visible part: every visible pixel comes
  // from the top left source pixel.
  ExpectDrawn(*picture, {0, 0, 30000, 30000}, 349, 261, back, [&](int, int) { return palette[0]; }, "huge");
  ExpectDrawn(*picture, {0, -29000, 30000, 1000}, 20, 10, back, [&](int, int) { return back; }, "huge, key corner");

  // Shrinking takes whole source pixels: two colours never merge into a third.
  auto pair = Picture(PictureFile(HeaderData(2, 1, 8, 3), {plte, Chunk("tRNS", {255, 255, 0})}, {0, 0, 1}));
  auto bitmap = Background(1, 1, back);
  pair->Draw(bitmap->Canvas(), {0, 0, 1, 1});
  const Color got = At(*bitmap, 0, 0);
  EXPECT_TRUE(got == palette[0] || got == palette[1]) << got;

  // Grey and truecolour keys.
  auto grey = Picture(PictureFile(HeaderData(3, 1, 8, 0), {Chunk("tRNS", {0, 100})}, {0, 100, 7, 100}));
  ExpectDrawn(*grey, {0, 0, 3, 1}, 3, 1, back, [&](int x, int) { return x == 1 ? Color{7, 7, 7} : back; }, "grey");
  auto rgb = Picture(PictureFile(HeaderData(2, 1, 8, 2), {Chunk("tRNS", {0, 1, 0, 2, 0, 3})}, {0, 1, 2, 3, 1, 2, 4}));
  ExpectDrawn(*rgb, {0, 0, 2, 1}, 2, 1, back, [&](int x, int) { return x == 0 ? back : Color{1, 2, 4}; }, "rgb");
}

TEST(PngDraw, AlphaBlendsOverTheBackground) {
  struct Pixel {
    Color c;
    int a;
  };
  const Pixel source[4] = {{{255, 255, 255}, 128}, {{0, 0, 0}, 128}, {{10, 20, 30}, 0}, {{40, 50, 60}, 255}};
  Bytes raw = {0};
  for (const Pixel& p : source) raw.insert(raw.end(), {uint8_t(p.c.r), uint8_t(p.c.g), uint8_t(p.c.b), uint8_t(p.a)});
  auto picture = Picture(PictureFile(HeaderData(4, 1, 8, 6), {}, raw));
  for (Color back : {Color{0, 0, 0}, Color{255, 255, 255}, Color{100, 150, 200}}) {
    auto blended = [&](int sx) { return Blend(source[sx].c, source[sx].a, back); };
    ExpectDrawn(*picture, {0, 0, 4, 1}, 4, 1, back, [&](int x, int) { return blended(x); }, "1:1");
    ExpectDrawn(*picture, {0, 0, 8, 1}, 8, 1, back, [&](int x, int) { return blended(x / 2); }, "twice the width");
    ExpectDrawn(*picture, {0, 0, 2, 1}, 2, 1, back, [&](int x, int) { return blended(2 * x); }, "half the width");
    ExpectDrawn(*picture, {4, 1, 0, 0}, 4, 1, back, [&](int x, int) { return blended(x); }, "corners reversed");
    ExpectDrawn(*picture, {1, 0, 1, 1}, 4, 1, back, [&](int, int) { return back; }, "no width");
  }
  // The blend's telling values.
  EXPECT_EQ(Blend(255, 128, 0), 128);
  EXPECT_EQ(Blend(0, 128, 255), 127);
  // A huge stretch into a small destination blends its visible part only.
  ExpectDrawn(*picture, {0, 0, 30000, 30000}, 349, 261, {0, 0, 0}, [&](int, int) { return Color{128, 128, 128}; },
              "huge");
}

TEST(PngDraw, GreyAndPaletteAlphaBlendTheirStoredValues) {
  const Color back = {200, 100, 0};
  // Grey with alpha blends the stored level: gamma 1.0 would show 128 as 186 through the
  // grey palette, which blending does not consult.
  auto grey = Picture(PictureFile(HeaderData(2, 1, 8, 4), {Chunk("gAMA", {0, 1, 0x86, 0xA0})}, {0, 128, 255, 10, 64}));
  ExpectDrawn(*grey, {0, 0, 2, 1}, 2, 1, back,
              [&](int x, int) { return x == 0 ? Color{128, 128, 128} : Blend({10, 10, 10}, 64, back); }, "grey");

  // A 1-bit palette: pixel x is bit 7 - x mod 8 of byte x div 8.
  const Bytes plte = Chunk("PLTE", {255, 0, 0, 0, 0, 255});
  const int bits[10] = {1, 0, 1, 0, 0, 1, 1, 1, 0, 0};
  auto one = Picture(PictureFile(HeaderData(10, 1, 1, 3), {plte, Chunk("tRNS", {255, 128})}, {0, 0xA7, 0x00}));
  ASSERT_EQ(one->TransparencyKind(), ptrAlpha);
  ExpectDrawn(*one, {0, 0, 10, 1}, 12, 1, back,
              [&](int x, int) { return x >= 10 ? back : bits[x] ? Blend({0, 0, 255}, 128, back) : Color{255, 0, 0}; },
              "1 bit");

  // A 4-bit palette of four entries: index 4 lies past it and shows black, entries past the
  // tRNS data are opaque.
  const Bytes plte4 = Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
  auto four = Picture(PictureFile(HeaderData(5, 1, 4, 3), {plte4, Chunk("tRNS", {255, 128, 0})}, {0, 0x01, 0x23, 0x40}));
  const Color expected[5] = {{255, 0, 0}, Blend({0, 255, 0}, 128, back), back, {90, 90, 90}, {0, 0, 0}};
  ExpectDrawn(*four, {0, 0, 5, 1}, 7, 1, back, [&](int x, int) { return x < 5 ? expected[x] : back; }, "4 bits");

  // Without a palette every entry shows black.
  auto none = Picture(PictureFile(HeaderData(2, 1, 8, 3), {Chunk("tRNS", {128, 128})}, {0, 0, 1}));
  ExpectDrawn(*none, {0, 0, 2, 1}, 2, 1, back, [&](int, int) { return Blend({0, 0, 0}, 128, back); }, "no palette");
}
