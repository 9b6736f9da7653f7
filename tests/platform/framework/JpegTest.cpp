/*
 * Checks the JPEG picture class against fixture files, a stream compressed in memory and
 * deliberately damaged data. Loading reads the header and keeps the bytes; pixels are decoded at
 * the first draw or DecodedBitmap call, at a scale of 1, 1/2, 1/4 or 1/8 chosen from the
 * destination size. The tests therefore look at a picture in two stages, first its size and flags
 * after the load, then the decoded rows or a canvas it was drawn on. Errors split the same way: a
 * bad header fails the load, a bad body fails the first draw. Pixel checks allow a tolerance where
 * compression is lossy.
 */
#include "platform/framework/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Netpbm.h"

// After the framework's headers, whose TRUE and FALSE jpeglib.h then leaves alone.
#include <cstdio>
#include <jpeglib.h>

namespace {

const std::string kDir = std::string(CORVATEL_FIXTURES) + "/jpeg/";

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

using test_support::ReadNetpbm;
using test_support::Reference;

// The stream ends with this call while decoding comes later, so the picture has to hold its own
// data by the time it returns.
void LoadBytes(TJPEGImage& jpeg, const std::vector<uint8_t>& bytes) {
  TBytesStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  jpeg.LoadFromStream(stream);
}

// The largest difference of one colour component between a 24-bit bitmap and the reference.
int MaxDifference(TBitmap& bitmap, const Reference& expected) {
  // The loops run over the reference's size, so the bitmap has to be at least that large; the
  // caller asserts equal sizes first.
  int worst = 0;
  for (int y = 0; y < expected.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // Component c counts red, green, blue while the row runs the other way: for x = 2, red (c
        // = 0) is byte 8 and blue (c = 2) is byte 6.
        const int got = row[3 * x + 2 - c];  // BGR
        const test_support::Rgba w = expected.At(x, y);
        const int want = c == 0 ? w.r : c == 1 ? w.g : w.b;
        worst = std::max(worst, std::abs(got - want));
      }
  }
  return worst;
}

// Canvas tests draw on a surface filled with one known colour, so that a pixel the picture leaves
// alone can be told from a painted one.
std::unique_ptr<TBitmap> Surface(int w, int h, TColor fill) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(w, h);
  bitmap->Canvas()->Brush()->SetColor(fill);
  bitmap->Canvas()->FillRect(RECT{0, 0, w, h});
  return bitmap;
}

struct FixtureCase {
  const char* name;
  bool grey;
  bool progressive;
};
// Names the case in the test's name, which then stays the same from run to run.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class JpegFixtureTest : public testing::TestWithParam<FixtureCase> {};

// Full-size decodes match ImageMagick's own decode of the same file.
TEST_P(JpegFixtureTest, DecodesLikeImageMagick) {
  const FixtureCase& c = GetParam();
  TJPEGImage jpeg;
  jpeg.LoadFromFile(kDir + c.name + ".jpg");
  EXPECT_EQ(jpeg.Width(), 64);
  EXPECT_EQ(jpeg.Height(), 48);
  EXPECT_EQ(jpeg.Grayscale(), c.grey);
  EXPECT_EQ(jpeg.ProgressiveEncoding(), c.progressive);
  // A denominator of 0 means that no decoded bitmap exists yet. The check has to come before
  // DecodedBitmap, which sets it.
  EXPECT_EQ(jpeg.ScaleDenominator(), 0) << "nothing is decoded while loading";

  TBitmap* decoded = jpeg.DecodedBitmap(1);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->Width(), 64);
  ASSERT_EQ(decoded->Height(), 48);
  // Decoders round differently, so each component may be off by up to 3 of 255. The grey and CMYK
  // files are compared as RGB as well.
  EXPECT_LE(MaxDifference(*decoded, ReadNetpbm(kDir + c.name + ".ppm")), 3);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegFixtureTest,
                         testing::Values(FixtureCase{"rgb-420", false, false},
                                         FixtureCase{"progressive", false, true},
                                         FixtureCase{"grey", true, false},
                                         FixtureCase{"cmyk", false, false}));

// Adobe-style YCCK: ImageMagick writes CMYK only, so libjpeg writes this one here. Left half
// red, right half blue, in the inverted ink values that Adobe files hold.
std::vector<uint8_t> YcckJpeg() {
  constexpr int w = 32, h = 16;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error handler has to be in place before jpeg_create_compress, which already reports
  // failures through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as needed;
  // the buffer then belongs to this function.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so that is set first. They would store CMYK as CMYK,
  // hence the colour space is overridden afterwards, not before.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(w * 4);
  for (int x = 0; x < w; ++x) {
    // 255 stands for no ink: red is no cyan, full magenta, full yellow and no black; blue is full
    // cyan, full magenta and no yellow.
    const uint8_t red[] = {255, 0, 0, 255}, blue[] = {0, 0, 255, 255};
    memcpy(&row[4 * x], x < w / 2 ? red : blue, 4);
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    // The same row is written 16 times. Each call advances next_scanline, which is what ends the
    // loop.
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  // The final pointer and size are stored by jpeg_finish_compress, so the copy comes after it and
  // before the buffer is freed.
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  // jpeg_destroy_compress releases the compressor's own memory but not the output buffer.
  free(out);
  return bytes;
}

TEST(JpegTest, DecodesAdobeYcck) {
  TJPEGImage jpeg;
  LoadBytes(jpeg, YcckJpeg());
  TBitmap* decoded = jpeg.DecodedBitmap(1);
  ASSERT_NE(decoded, nullptr);
  // Row 8 and columns 4 and 28 lie well away from the colour change at x = 16, where compression
  // may blend the two halves.
  const auto* row = static_cast<const uint8_t*>(decoded->ScanLine(8));
  const uint8_t* left = row + 3 * 4;
  const uint8_t* right = row + 3 * 28;
  EXPECT_NEAR(left[2], 255, 8);  // BGR
  EXPECT_NEAR(left[1], 0, 8);
  EXPECT_NEAR(left[0], 0, 8);
  EXPECT_NEAR(right[2], 0, 8);
  EXPECT_NEAR(right[0], 255, 8);
}

TEST(JpegTest, DrawPutsThePictureIntoTheCanvas) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(kDir + "rgb-420.jpg");
  auto surface = Surface(80, 60, clWhite);
  // The destination is 64 × 48, the picture's own size, so nothing is scaled and picture pixel (8,
  // 8) lands on canvas pixel (16, 14).
  surface->Canvas()->StretchDraw(RECT{8, 6, 72, 54}, &jpeg);
  EXPECT_EQ(surface->Canvas()->Pixel(2, 2), clWhite);
  const TColor red = surface->Canvas()->Pixel(8 + 8, 6 + 8);  // centre of the red block
  // A TColor keeps red in its low byte, green in the next and blue in the third, the reverse of
  // the byte order in a bitmap row.
  EXPECT_GT(red & 0xFF, 240);
  EXPECT_LT((red >> 8) & 0xFF, 16);
  const TColor blue = surface->Canvas()->Pixel(8 + 40, 6 + 8);
  EXPECT_GT((blue >> 16) & 0xFF, 240);
  EXPECT_LT(blue & 0xFF, 16);
}

TEST(JpegTest, ScaleCoversTheDestination) {
  struct Case {
    // The expected scale is the largest of 8, 4, 2 and 1 whose decoded size, rounded up, still
    // covers the destination both ways. 65 × 49 at 1/8 gives 9 × 7, enough for 9 × 7 but not for
    // 10 × 7, which needs 1/4. A destination larger than the picture takes 1.
    int w, h, dw, dh, scale;
  } cases[] = {
      {320, 240, 40, 30, 8},   {320, 240, 41, 30, 4},   {320, 240, 80, 60, 4},
      {320, 240, 81, 60, 2},   {320, 240, 160, 120, 2}, {320, 240, 161, 120, 1},
      {320, 240, 320, 240, 1}, {320, 240, 640, 480, 1}, {6000, 4000, 349, 261, 8},
      {65, 49, 9, 7, 8},       {65, 49, 10, 7, 4},      {1, 1, 1, 1, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JpegScaleFor(c.w, c.h, c.dw, c.dh), c.scale) << c.w << "x" << c.h << " into " << c.dw << "x" << c.dh;
}

TEST(JpegTest, DrawDecodesAtTheScaleOfTheDestinationAndKeepsIt) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(kDir + "large-320x240.jpg");
  auto surface = Surface(320, 240, clWhite);
  TCanvas* canvas = surface->Canvas();

  canvas->StretchDraw(RECT{0, 0, 40, 30}, &jpeg);
  EXPECT_EQ(jpeg.ScaleDenominator(), 8);
  // Asking for the scale that the draw has just used returns the bitmap it left behind.
  TBitmap* eighth = jpeg.DecodedBitmap(8);
  EXPECT_EQ(eighth->Width(), 40);
  EXPECT_EQ(eighth->Height(), 30);
  // The 80-pixel blocks of the picture are 10 pixels wide at 1/8: red, lime, blue, yellow.
  const TColor top[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  for (int i = 0; i < 4; ++i) {
    // Samples the middle of each 10-pixel block, at x = 5, 15, 25 and 35, away from the blurred
    // edges.
    const TColor got = canvas->Pixel(10 * i + 5, 5);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR((got >> shift) & 0xFF, (top[i] >> shift) & 0xFF, 12) << "block " << i;
  }

  canvas->StretchDraw(RECT{0, 0, 160, 120}, &jpeg);
  EXPECT_EQ(jpeg.ScaleDenominator(), 2);
  TBitmap* half = jpeg.DecodedBitmap(2);
  // 150 × 110 needs more than the 80 × 60 of scale 4, so the choice stays at 2. Getting the same
  // bitmap pointer back shows that the first one was kept.
  canvas->StretchDraw(RECT{0, 0, 150, 110}, &jpeg);
  EXPECT_EQ(jpeg.DecodedBitmap(2), half) << "a later paint at the same scale decodes nothing";
  EXPECT_EQ(half->Width(), 160);

  canvas->StretchDraw(RECT{0, 0, 320, 240}, &jpeg);
  EXPECT_EQ(jpeg.ScaleDenominator(), 1);
}

// The second scan of a progressive file asks for coefficients past 63: the header is
// sound, the body is not.
std::vector<uint8_t> DamagedBody() {
  std::vector<uint8_t> bytes = ReadFile(kDir + "progressive.jpg");
  int scans = 0;
  // The scan counter rises only when both marker bytes match, because && stops at the first
  // mismatch. Inside compressed data a 0xFF byte is followed by a zero, so picture data is not
  // mistaken for a scan start. The bound keeps the patched byte within the file.
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA && ++scans == 2) {
      bytes[i + 7] = 0x50;  // Se of a one-component scan
      return bytes;
    }
  // ADD_FAILURE records the failure without leaving the function, so the unchanged bytes are still
  // returned.
  ADD_FAILURE() << "no second scan";
  return bytes;
}

// The last scan of the progressive file repeated past a thousand scans: each repeat is a
// pass over the whole picture, so the decoder stops there instead of running on.
std::vector<uint8_t> ManyScans() {
  std::vector<uint8_t> bytes = ReadFile(kDir + "progressive.jpg");
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) lastScan = i;
  // Relies on the fixture ending exactly with the two marker bytes, with nothing after them.
  const size_t end = bytes.size() - 2;  // the end-of-image marker
  const std::vector<uint8_t> scan(bytes.begin() + lastScan, bytes.begin() + end);
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + end);
  // The copies go in before the end marker, which is put back afterwards. With the file's own
  // scans in front, 1000 repeats bring the total above a thousand.
  for (int i = 0; i < 1000; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(JpegTest, DamagedBodyLoadsAndFailsAtTheFirstDrawOnly) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"bad scan", DamagedBody()}, {"too many scans", ManyScans()}};
  for (const auto& c : cases) {
    TJPEGImage jpeg;
    ASSERT_NO_THROW(LoadBytes(jpeg, c.bytes)) << c.what;
    EXPECT_EQ(jpeg.Width(), 64) << c.what;
    auto surface = Surface(64, 48, clWhite);
    // The order of these draws matters. The first one reports the error and the picture remembers
    // it; the later ones, at the same scale and then at 1/8, have to return quietly so that
    // repainting does not raise it again and again.
    EXPECT_THROW(surface->Canvas()->StretchDraw(RECT{0, 0, 64, 48}, &jpeg), EJPEG) << c.what;
    EXPECT_NO_THROW(surface->Canvas()->StretchDraw(RECT{0, 0, 64, 48}, &jpeg)) << c.what;
    EXPECT_NO_THROW(surface->Canvas()->StretchDraw(RECT{0, 0, 8, 6}, &jpeg)) << "another scale fails silently too";
    EXPECT_EQ(surface->Canvas()->Pixel(10, 10), clWhite) << "a failed picture draws nothing";
    EXPECT_EQ(jpeg.DecodedBitmap(1), nullptr) << c.what;
  }
}

TEST(JpegTest, DamagedHeadersFailTheLoadWithLibjpegsMessage) {
  const std::vector<uint8_t> good = ReadFile(kDir + "grey.jpg");
  std::vector<uint8_t> huge = good;  // SOF0 claims 65000 × 65000: past the memory budget
  // After the two marker bytes come a 2-byte length and a 1-byte precision, so the height is at i
  // + 5 and the width at i + 7, high byte first. 0xFDE8 is 65000.
  for (size_t i = 0; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0xFD;
      huge[i + 6] = huge[i + 8] = 0xE8;
      break;
    }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // a part of the message, or nullptr
  } cases[] = {
      {"empty", {}, nullptr},
      {"not a JPEG", {'B', 'M', 0, 0, 0, 0}, "Not a JPEG file"},
      {"cut before the first scan", std::vector<uint8_t>(good.begin(), good.begin() + 100), nullptr},
      {"past the budget", huge, nullptr},
  };
  for (const Case& c : cases) {
    TJPEGImage jpeg;
    try {
      LoadBytes(jpeg, c.bytes);
      // Reached only if the load did not throw, which is a failure in each of these cases.
      ADD_FAILURE() << c.what << " loaded";
    } catch (const EJPEG& e) {
      if (c.message) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
    // A failed load leaves no half-read state: the picture is empty and its width is 0.
    EXPECT_TRUE(jpeg.Empty()) << c.what;
    EXPECT_EQ(jpeg.Width(), 0) << c.what;
  }
  // Code that catches EInvalidGraphic for other picture types also catches a JPEG failure.
  static_assert(std::is_base_of_v<EInvalidGraphic, EJPEG>);
}

// Every prefix of a file fails with EJPEG, or loads the header's size and then draws or
// fails with EJPEG.
TEST(JpegTest, EveryTruncationFailsCleanly) {
  for (const char* name : {"rgb-420.jpg", "progressive.jpg", "cmyk.jpg"}) {
    const std::vector<uint8_t> bytes = ReadFile(kDir + name);
    auto surface = Surface(64, 48, clWhite);
    int loaded = 0;
    for (size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
      // Each cut gets a new picture, so neither its size nor a remembered failure can come from
      // the previous cut.
      TJPEGImage jpeg;
      try {
        LoadBytes(jpeg, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
      } catch (const EJPEG&) {
        EXPECT_TRUE(jpeg.Empty());
        continue;
      }
      ++loaded;
      EXPECT_EQ(jpeg.Width(), 64);
      EXPECT_EQ(jpeg.Height(), 48);
      try {
        // Drawing and failing with EJPEG are both accepted; another exception type escapes and
        // fails the test.
        surface->Canvas()->StretchDraw(RECT{0, 0, 64, 48}, &jpeg);
      } catch (const EJPEG&) {
      }
    }
    // Without this check the test would also pass if each cut were refused at the load and no draw
    // ever ran.
    EXPECT_GT(loaded, 0) << name << ": no cut got past the header";
  }
}

TEST(JpegTest, RowsPastTheEndOfTheDataAreGrey) {
  std::vector<uint8_t> bytes = ReadFile(kDir + "large-320x240.jpg");
  // Multiplying before dividing keeps the precision: 1000 bytes become 666, whereas 2 / 3 in
  // integers would be 0.
  bytes.resize(bytes.size() * 2 / 3);
  TJPEGImage jpeg;
  LoadBytes(jpeg, bytes);
  TBitmap* decoded = jpeg.DecodedBitmap(1);
  ASSERT_NE(decoded, nullptr);
  // The decode succeeds although the data run out. The first and last bytes checked here, blue of
  // pixel 0 and red of pixel 319 in the bottom row, are mid-grey, while row 0 keeps its red.
  const auto* last = static_cast<const uint8_t*>(decoded->ScanLine(239));
  EXPECT_EQ(last[0], 0x80);
  EXPECT_EQ(last[3 * 319 + 2], 0x80);
  const auto* first = static_cast<const uint8_t*>(decoded->ScanLine(0));
  EXPECT_GT(first[2], 240) << "the rows that the data reach are decoded";
}

TEST(JpegTest, AssignAndSaveKeepTheBytes) {
  const std::vector<uint8_t> bytes = ReadFile(kDir + "progressive.jpg");
  TJPEGImage source;
  LoadBytes(source, bytes);
  TJPEGImage copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Width(), 64);
  EXPECT_TRUE(copy.ProgressiveEncoding());
  TMemoryStream saved;
  copy.SaveToStream(saved);
  ASSERT_EQ(saved.Size(), static_cast<int64_t>(bytes.size()));
  // Byte equality shows that neither Assign nor SaveToStream compresses the picture again, which
  // would change a lossy file.
  EXPECT_EQ(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()), bytes);
  EXPECT_EQ(copy.Palette(), HPALETTE(0));

  TBitmap bitmap;
  try {
    copy.Assign(&bitmap);
    ADD_FAILURE() << "a bitmap was assigned to a JPEG picture";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Impossible d'affecter TBitmap à TJPEGImage");
  }
}

TEST(JpegTest, RegistersJpegAndJpgWithThePictureHolder) {
  // Registration has to precede the picture holder's load, which finds the class by file
  // extension. The mixed-case lookups show that case is ignored.
  JpegInitialization();
  for (const char* ext : {"jpg", "JPEG", "Jpg"})
    EXPECT_EQ(TFileFormatsList::Instance().FindExt(ext), TJPEGImage::StaticClass()) << ext;
  TPicture picture;
  picture.LoadFromFile(kDir + "grey.jpg");
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassType(), TJPEGImage::StaticClass());
  EXPECT_EQ(picture.Width(), 64);
  // Starts as false so that a missing "jpeg" entry fails the test just as a wrong description
  // does.
  bool described = false;
  for (const TFileFormat& f : TFileFormatsList::Instance().Entries())
    if (f.extension == "jpeg") described = f.description == "Fichier image JPEG";
  EXPECT_TRUE(described);
  JpegFinalization();
  // Finalization has to take the class out of the shared list again, so that later lookups do not
  // find it.
  EXPECT_EQ(TFileFormatsList::Instance().FindExt("jpg"), nullptr);
}

}  // namespace
