/*
 * Builds EMF and WMF files in memory, record by record, loads them and checks the reported size
 * and the pixels they paint. Two small builders collect records and wrap them in a header and an
 * end record with matching totals, so that a test can break one field at a time. Most drawing
 * tests aim at a rectangle covering x 10 to 49 and y 10 to 29 on a white surface, reached by
 * different records, and count the pixels that differ. Damaged input has to be refused during the
 * load, with the metafile left empty; playing happens afterwards, when the metafile is drawn on a
 * canvas.
 */
#include "platform/framework/Metafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// --- Builders: metafiles written record by record from the record layouts -----------------

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  // Low byte first, as both formats store numbers; the casts drop the higher bits.
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
// The low half goes first: 0x464D4520 becomes the bytes 20 45 4D 46, which read " EMF".
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Transform records hold floats as raw 32-bit patterns, so the bits are copied, not converted:
// F(0.5f) is 0x3F000000, where a cast would give 0.
uint32_t F(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
// Two 16-bit values in one 32-bit word, the first in the low half.
uint32_t P16(int a, int b) { return uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16; }

// The high bit marks a stock object, which exists without being created and takes no slot in the
// file's object table.
constexpr uint32_t kStockNullPen = 0x80000008u, kStockWhiteBrush = 0x80000000u;
constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000;

// Collects EMF records in a byte buffer and counts them for the header. Adding returns the builder
// itself, so records chain in the order in which they will be played. Build leaves the buffer
// unchanged.
class Emf {
 public:
  // Words after the record's type and size; `extra` bytes follow them, padded to 4.
  Emf& Add(uint32_t type, std::vector<int64_t> words, std::vector<uint8_t> extra = {}) {
    while (extra.size() % 4) extra.push_back(0);
    Put32(body_, type);
    // The size counts the 8 bytes of type and size, the words and the padded extra bytes, which is
    // why padding comes first. A rectangle with 4 words gives 24.
    Put32(body_, uint32_t(8 + 4 * words.size() + extra.size()));
    // 64-bit elements take negative coordinates and full 32-bit handles or colours in one list.
    // The cast wraps, so -1 is stored as 0xFFFFFFFF.
    for (int64_t w : words) Put32(body_, uint32_t(w));
    body_.insert(body_.end(), extra.begin(), extra.end());
    ++records_;
    return *this;
  }
  Emf& Brush(uint32_t slot, COLORREF color) {
    // Creates the brush in the given slot and selects it at once, so it applies to the records
    // that follow.
    return Add(39, {slot, 0, color, 0}).Add(37, {slot});
  }
  Emf& NullPen() { return Add(37, {kStockNullPen}); }
  Emf& Rectangle(int l, int t, int r, int b) { return Add(43, {l, t, r, b}); }

  // A 10 × 10 mm frame on a reference device of 10 pixels per millimetre: the records draw
  // on 100 × 100 device pixels.
  std::vector<uint8_t> Build(RECT frame = {0, 0, 1000, 1000}, SIZE device = {1000, 1000},
                             SIZE mm = {100, 100}) const {
    std::vector<uint8_t> out;
    Put32(out, 1);
    Put32(out, 88);
    for (int v : {0, 0, 100, 100}) Put32(out, v);
    for (LONG v : {frame.left, frame.top, frame.right, frame.bottom}) Put32(out, uint32_t(v));
    Put32(out, 0x464D4520);
    Put32(out, 0x10000);
    // The header takes 88 bytes and the end record 20; one rectangle between them makes 88 + 24 +
    // 20 = 132.
    const uint32_t total = uint32_t(88 + body_.size() + 20);
    Put32(out, total);
    // The header and the end record count as records too.
    Put32(out, records_ + 2);
    Put16(out, 16);  // handles
    Put16(out, 0);
    for (int i = 0; i < 3; ++i) Put32(out, 0);  // description, palette
    Put32(out, uint32_t(device.cx));
    Put32(out, uint32_t(device.cy));
    Put32(out, uint32_t(mm.cx));
    Put32(out, uint32_t(mm.cy));
    out.insert(out.end(), body_.begin(), body_.end());
    // The end record gives its size of 20 twice, in its second word and in its last.
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(out, v);  // EOF
    return out;
  }

 private:
  std::vector<uint8_t> body_;
  uint32_t records_ = 0;
};

// Collects WMF records. Unlike EMF, a new object is not given a slot by the file: it takes the
// lowest free one, so tests have to select objects by the order of their creation.
class Wmf {
 public:
  // Parameter words as stored (the last argument first); `extra` bytes follow them.
  Wmf& Add(uint16_t function, std::vector<int> words, std::vector<uint8_t> extra = {}) {
    if (extra.size() % 2) extra.push_back(0);
    // Sizes count 16-bit words, including 3 for the size and function fields: a rectangle with 4
    // parameters gives 7. An odd byte in `extra` would spoil the count, hence the padding above.
    Put32(body_, uint32_t(3 + words.size() + extra.size() / 2));
    Put16(body_, function);
    for (int w : words) Put16(body_, uint16_t(w));
    body_.insert(body_.end(), extra.begin(), extra.end());
    return *this;
  }
  // Creates the brush without selecting it, unlike the EMF builder; a Select has to follow. The
  // colour is split into its low and high words.
  Wmf& Brush(COLORREF color) { return Add(0x02FC, {0, int(color & 0xFFFF), int(color >> 16), 0}); }
  Wmf& NullPen() { return Add(0x02FA, {5, 0, 0, 0, 0}); }
  Wmf& Select(int slot) { return Add(0x012D, {slot}); }
  // Takes left, top, right, bottom like the EMF builder and reverses them into the stored order.
  Wmf& Rectangle(int l, int t, int r, int b) { return Add(0x041B, {b, r, t, l}); }

  std::vector<uint8_t> Build(bool placeable, RECT box = {}, uint16_t inch = 0) const {
    std::vector<uint8_t> out;
    if (placeable) {
      Put32(out, 0x9AC6CDD7);
      Put16(out, 0);
      for (LONG v : {box.left, box.top, box.right, box.bottom}) Put16(out, uint16_t(v));
      Put16(out, inch);
      Put32(out, 0);
      uint16_t sum = 0;
      // The checksum is the XOR of the ten words written so far, so it has to come after the other
      // fields of this 22-byte header.
      for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(out[i] | out[i + 1] << 8);
      Put16(out, sum);
    }
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x0300);
    // The file size, again in words, covers the 18-byte header, the records and the 6-byte end
    // record but not the placeable header. With no records it is 24 / 2 = 12.
    Put32(out, uint32_t((18 + body_.size() + 6) / 2));
    // Stays at 8 even when a test creates far more objects, so loading cannot depend on it as a
    // limit.
    Put16(out, 8);  // objects
    Put32(out, 64);
    Put16(out, 0);
    out.insert(out.end(), body_.begin(), body_.end());
    for (int v : {3, 0, 0}) Put16(out, uint16_t(v));  // EOF
    return out;
  }

 private:
  std::vector<uint8_t> body_;
};

// The stream is gone when this returns and playing comes later, so the metafile has to keep what
// it needs.
void Load(TMetafile& mf, const std::vector<uint8_t>& bytes) {
  TBytesStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  mf.LoadFromStream(stream);
}

// The fill is white because CountWrong takes white as the colour of untouched pixels.
std::unique_ptr<TBitmap> Surface(int w, int h) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(w, h);
  bitmap->Canvas()->Brush()->SetColor(clWhite);
  bitmap->Canvas()->FillRect(RECT{0, 0, w, h});
  return bitmap;
}

// At the default 100 × 100 an EMF with the builder's standard frame plays at one surface pixel per
// device pixel, so coordinates in records and checks agree. A load error passes through to the
// caller.
std::unique_ptr<TBitmap> Play(const std::vector<uint8_t>& bytes, int w = 100, int h = 100) {
  TMetafile mf;
  Load(mf, bytes);
  auto surface = Surface(w, h);
  surface->Canvas()->StretchDraw(RECT{0, 0, w, h}, &mf);
  return surface;
}

// Pixels that differ from `inside` within `r` or from white outside it.
int CountWrong(TBitmap& b, const RECT& r, TColor inside) {
  int wrong = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // Right and bottom are exclusive: {10, 10, 50, 30} covers 40 × 20 pixels.
      const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (b.Canvas()->Pixel(x, y) != (in ? inside : clWhite)) ++wrong;
    }
  return wrong;
}

// Writes the text without a terminating zero; records carry their own character count.
std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) Put16(out, c);
  return out;
}

// --- EMF ----------------------------------------------------------------------------

// The frame in hundredths of a millimetre at 96 dpi, whatever device the records were made for.
TEST(MetafileTest, EmfSizeIsItsFrameAtTheScreenResolution) {
  struct Case {
    RECT frame;
    SIZE device, mm;
    int w, h;
  } cases[] = {
      {{0, 0, 4233, 3175}, {1024, 768}, {271, 203}, 160, 120},      // the screen as reference
      {{500, 500, 2540, 1770}, {1920, 1080}, {508, 286}, 77, 48},   // a wide screen
      {{0, 0, 2540, 1270}, {1000, 1000}, {100, 100}, 96, 48},       // 254 dpi: still 96 per inch
      {{0, 0, 6907, 5424}, {12283, 10157}, {260, 215}, 261, 205},   // a 1200-dpi printer
      {{0, 0, 1000, 500}, {0, 0}, {0, 0}, 38, 19},                  // no device
  };
  for (const Case& c : cases) {
    TMetafile mf;
    // The expected size is the frame in inches times 96, rounded to the nearest pixel. A width of
    // 4233 is 42.33 mm, or 159.99 pixels, so 160; in the second case 2540 - 500 = 2040 gives 77.1,
    // so 77. Device and millimetre sizes vary and must not matter, not even when they are 0.
    Load(mf, Emf().Build(c.frame, c.device, c.mm));
    EXPECT_TRUE(mf.Enhanced());
    EXPECT_EQ(mf.Width(), c.w) << c.frame.right;
    EXPECT_EQ(mf.Height(), c.h) << c.frame.right;
  }
}

// A file of fig2dev, drawn for a 1200-dpi printer, shows at its size in millimetres and plays
// scaled into it: the rectangle spans 1 to 3 inches across and 1 to 2 down, the circle of half
// an inch stands at (2, 2.5), and the frame starts at 0.95 inch.
TEST(MetafileTest, EmfOfAPrinterShowsAtItsFrameSize) {
  std::ifstream in(std::string(CORVATEL_FIXTURES) + "/metafile/fig2dev-1200dpi.emf", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing fixture stops the test here with a clear cause instead of a load error.
  ASSERT_FALSE(bytes.empty());
  TMetafile mf;
  Load(mf, bytes);
  EXPECT_EQ(mf.Width(), 202);  // 53.35 × 53.24 mm
  EXPECT_EQ(mf.Height(), 201);
  auto surface = Surface(mf.Width(), mf.Height());
  surface->Canvas()->Draw(0, 0, &mf);
  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  // Keeps the result as a file, so that a failed pixel check can be looked at.
  surface->SaveToFile(std::string(CORVATEL_TEST_OUTPUT) + "/metafile-fig2dev.bmp");
  auto at = [&](double xInch, double yInch) {
    // Turns a position in inches into a pixel by taking off the frame's start: 1.5 inches gives
    // 0.55 × 96 = 52.8, so pixel 52.
    return surface->Canvas()->Pixel(int((xInch - 0.95) * 96), int((yInch - 0.95) * 96));
  };
  EXPECT_EQ(at(1.5, 1.5), clRed);
  EXPECT_EQ(at(2.8, 1.2), clRed);
  EXPECT_EQ(at(2.0, 2.5), clBlue);
  EXPECT_EQ(at(2.0, 2.9), clBlue);
  EXPECT_EQ(at(1.2, 2.8), clWhite);  // outside the circle
  EXPECT_EQ(at(2.8, 2.2), clWhite);
  bool outline = false;  // the rectangle's left edge, a thin black line at 1 inch
  // Rounding may put the line on a neighbouring column, so a few are tried. A step of 0.01 inch is
  // 0.96 pixel, small enough not to skip one.
  for (double x = 0.98; x <= 1.02; x += 0.01) outline = outline || at(x, 1.5) == clBlack;
  EXPECT_TRUE(outline);
}

// The same 40 × 20 rectangle at (10, 10) of the 100 × 100 picture, reached through each
// way that files map their coordinates.
TEST(MetafileTest, EmfMappingModesAndTransformsPlaceTheShape) {
  struct Case {
    const char* what;
    std::function<void(Emf&)> records;
  } cases[] = {
      {"text mode", [](Emf& e) { e.Rectangle(10, 10, 50, 30); }},
      {"anisotropic", [](Emf& e) {
         // A window of 1000 units onto a viewport of 100 divides by 10: 100 becomes 10 and 500
         // becomes 50.
         e.Add(17, {8}).Add(9, {1000, 1000}).Add(11, {100, 100}).Rectangle(100, 100, 500, 300);
       }},
      {"isotropic keeps the smaller scale", [](Emf& e) {
         // The scales would be 0.1 across and 0.2 down. Using the smaller one for both turns 100
         // to 300 into 10 to 30; with 0.2 the shape would reach from 20 to 60.
         e.Add(17, {7}).Add(9, {1000, 500}).Add(11, {100, 100}).Rectangle(100, 100, 500, 300);
       }},
      {"window and viewport origins", [](Emf& e) {
         // The window origin is subtracted and the viewport origin added: 0 + 5 + 5 = 10.
         e.Add(10, {-5, -5}).Add(12, {5, 5}).Rectangle(0, 0, 40, 20);
       }},
      {"y upwards in tenths of millimetres", [](Emf& e) {
         // At 10 device pixels per millimetre a tenth is one pixel, so just the sign of y changes.
         e.Add(17, {2}).Rectangle(10, -10, 50, -30);
       }},
      {"world transform", [](Emf& e) {
         e.Add(35, {F(0.5f), 0, 0, F(0.5f), F(0), F(0)}).Rectangle(20, 20, 100, 60);
       }},
      {"modified world transform", [](Emf& e) {
         // The offset is applied before the scaling already in force: (0 + 5) × 2 = 10 and (20 +
         // 5) × 2 = 50. In the other order the left edge would be at 5.
         e.Add(35, {F(2), 0, 0, F(2), F(0), F(0)})
             .Add(36, {F(1), 0, 0, F(1), F(5), F(5)}, {2, 0, 0, 0})  // translate first
             .Rectangle(0, 0, 20, 10);
       }},
      {"a path filled", [](Emf& e) {
         // Starts at (10, 10), adds three corners and closes the figure. Nothing is painted until
         // the last record fills the path.
         e.Add(59, {}).Add(27, {10, 10}).Add(6, {0, 0, 0, 0, 3, 50, 10, 50, 30, 10, 30}).Add(61, {}).Add(60, {})
             .Add(62, {0, 0, 0, 0});
       }},
      {"16-bit polygon", [](Emf& e) { e.Add(86, {0, 0, 0, 0, 4, P16(10, 10), P16(50, 10), P16(50, 30), P16(10, 30)}); }},
      {"clipped by an intersected rectangle", [](Emf& e) {
         // The clip takes effect for the later rectangle and cuts its right and bottom edges from
         // 90 to 50 and 30.
         e.Add(30, {0, 0, 50, 30}).Rectangle(10, 10, 90, 90);
       }},
      {"saved brush restored", [](Emf& e) {
         // Restoring level -1 returns to the latest saved state, so red is in force again although
         // blue was selected last.
         e.Add(33, {}).Brush(2, kBlue).Add(34, {-1}).Rectangle(10, 10, 50, 30);
       }},
  };
  for (const Case& c : cases) {
    Emf e;
    // Each case starts with the red brush and no pen, since an outline would add pixels that
    // CountWrong reports.
    e.Brush(1, kRed).NullPen();
    c.records(e);
    auto surface = Play(e.Build());
    EXPECT_EQ(CountWrong(*surface, RECT{10, 10, 50, 30}, clRed), 0) << c.what;
  }
}

TEST(MetafileTest, EmfFillsTheFrameIntoTheDestinationRectangle) {
  Emf e;
  e.Brush(1, kRed).NullPen().Rectangle(10, 10, 50, 30);
  TMetafile mf;
  Load(mf, e.Build());
  auto surface = Surface(220, 220);
  surface->Canvas()->StretchDraw(RECT{10, 10, 210, 210}, &mf);
  // The 100-pixel frame fills 200 pixels starting at 10, so x becomes 2x + 10: 10 gives 30, 50
  // gives 110 and the bottom edge 30 gives 70.
  EXPECT_EQ(CountWrong(*surface, RECT{30, 30, 110, 70}, clRed), 0);
}

TEST(MetafileTest, EmfPolyPolygonFillModes) {
  // After the bounds come 2 polygons, 8 points in total and 4 points for each. Both rings run the
  // same way round, so the inner square has a winding number of 2: filled by the winding rule, but
  // left open by the alternate rule because 2 is even.
  const std::vector<int64_t> rings = {0, 0, 0, 0, 2, 8, 4, 4, P16(10, 10), P16(90, 10), P16(90, 90), P16(10, 90),
                                      P16(30, 30), P16(70, 30), P16(70, 70), P16(30, 70)};
  for (int mode : {1, 2}) {  // alternate leaves the inner square open, winding fills it
    Emf e;
    e.Brush(1, kRed).NullPen().Add(19, {mode}).Add(91, rings);
    auto surface = Play(e.Build());
    EXPECT_EQ(surface->Canvas()->Pixel(20, 20), clRed) << mode;
    EXPECT_EQ(surface->Canvas()->Pixel(50, 50), mode == 1 ? clWhite : clRed) << mode;
    EXPECT_EQ(surface->Canvas()->Pixel(95, 95), clWhite) << mode;
  }
}

TEST(MetafileTest, EmfLinesCurvesAndEllipses) {
  Emf e;
  e.Add(38, {1, 0, 1, 0, kBlue}).Add(37, {1}).Add(27, {10, 50}).Add(54, {90, 50});
  e.Add(2, {0, 0, 0, 0, 4, 10, 80, 10, 95, 90, 95, 90, 80});  // a Bézier arch below
  e.Add(39, {2, 0, kRed, 0}).Add(37, {2}).Add(42, {60, 5, 90, 35});
  auto surface = Play(e.Build());
  TCanvas* c = surface->Canvas();
  EXPECT_EQ(c->Pixel(50, 50), clBlue);
  EXPECT_EQ(c->Pixel(50, 52), clWhite);
  // Counts over six rows, because rounding may move the thin curve up or down by a pixel or so.
  int archPixels = 0;  // the curve's lowest point is near (50, 91)
  for (int y = 88; y < 94; ++y) archPixels += c->Pixel(50, y) == clBlue;
  EXPECT_GT(archPixels, 0);
  EXPECT_EQ(c->Pixel(75, 20), clRed) << "ellipse inside";
  EXPECT_EQ(c->Pixel(61, 6), clWhite) << "ellipse corner stays empty";
}

TEST(MetafileTest, EmfTextIsDrawnWithItsFontAndColour) {
  std::vector<uint8_t> font;
  for (uint32_t v : {uint32_t(-20), 0u, 0u, 0u, 400u}) Put32(font, v);
  for (int i = 0; i < 8; ++i) font.push_back(0);
  std::vector<uint8_t> face = Utf16(u"Arial");
  // The face name is a fixed field of 32 characters, or 64 bytes. With the 20 and 8 bytes before
  // it, the font takes 92 bytes, or 23 words.
  face.resize(64, 0);
  font.insert(font.end(), face.begin(), face.end());
  std::vector<int64_t> fontWords;
  fontWords.push_back(3);
  // Packs the bytes back into words, low byte first, since the font follows the slot number in the
  // word list.
  for (size_t i = 0; i < font.size(); i += 4)
    fontWords.push_back(font[i] | font[i + 1] << 8 | font[i + 2] << 16 | uint32_t(font[i + 3]) << 24);

  Emf e;
  e.Add(82, fontWords).Add(37, {3}).Add(24, {kBlue}).Add(18, {1});
  // The text offset counts from the start of the record: 8 bytes of type and size plus 17 words
  // make 76, so the two characters follow directly.
  e.Add(84, {0, 0, 0, 0, 1, F(1), F(1), 20, 20, 2, 76, 0, 0, 0, 0, 0, 0}, Utf16(u"Hé"));
  auto surface = Play(e.Build());
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const TColor p = surface->Canvas()->Pixel(x, y);
      if (p == clWhite) continue;
      (x >= 18 && x < 60 && y >= 18 && y < 45 ? inside : outside)++;
    }
  // Glyph shapes depend on the installed fonts, so the test asks just for some ink near (20, 20)
  // and none elsewhere.
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

// 2 × 2 24-bit DIB, bottom row first: red, lime / blue, white.
std::vector<uint8_t> SmallDib() {
  std::vector<uint8_t> dib;
  for (uint32_t v : {40u, 2u, 2u, 1u | 24u << 16, 0u, 0u, 0u, 0u, 0u, 0u}) Put32(dib, v);
  // Pixels are blue, green, red; each row of 6 bytes is padded to 8. With the 40-byte header the
  // bitmap takes 56 bytes.
  const uint8_t rows[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  dib.insert(dib.end(), rows, rows + sizeof rows);
  return dib;
}

// Works on its own copy, so the caller's bytes stay whole. A length beyond the end would append
// zeros instead of cutting.
std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t n) {
  bytes.resize(n);
  return bytes;
}

TEST(MetafileTest, EmfStretchDibitsDrawsTheBitmap) {
  struct Case {
    const char* what;
    int x, w, sx, sw;
    TColor topLeft, topRight, bottomLeft, bottomRight;  // at (30|50, 30|50)
  } cases[] = {
      {"as it is", 20, 40, 0, 2, clBlue, clWhite, clRed, clLime},
      {"mirrored by a negative width", 60, -40, 0, 2, clWhite, clBlue, clLime, clRed},
      // Columns 1 and 2 of a bitmap 2 wide: only column 1 exists, drawn on the left half.
      {"source past the bitmap", 20, 40, 1, 2, clWhite, clWhite, clLime, clWhite},
  };
  for (const Case& c : cases) {
    Emf e;
    // The header offset 80 is 8 bytes plus 18 words, and the pixel offset 120 is 40 further. Each
    // source pixel becomes 20 × 20 on the target from (20, 20), so the four checks hit the middle
    // of one each. With x = 60 and width -40 the same area is filled from right to left.
    e.Add(81, {0, 0, 0, 0, c.x, 20, c.sx, 0, c.sw, 2, 80, 40, 120, 16, 0, SRCCOPY, c.w, 40}, SmallDib());
    auto surface = Play(e.Build());
    TCanvas* canvas = surface->Canvas();
    EXPECT_EQ(canvas->Pixel(30, 30), c.topLeft) << c.what;
    EXPECT_EQ(canvas->Pixel(50, 30), c.topRight) << c.what;
    EXPECT_EQ(canvas->Pixel(30, 50), c.bottomLeft) << c.what;
    EXPECT_EQ(canvas->Pixel(50, 50), c.bottomRight) << c.what;
    EXPECT_EQ(canvas->Pixel(15, 15), clWhite) << c.what;
  }
}

// Records whose sizes or counts lie are refused when the file loads, never read past.
TEST(MetafileTest, DamagedEmfFailsTheLoad) {
  const std::vector<uint8_t> good = Emf().Rectangle(1, 1, 2, 2).Build();
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    // Overwrites one 32-bit field, low byte first. Offset 48 is the file size in the header, and
    // 92 is the size of the first record after the 88-byte header.
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8), b[at + 2] = uint8_t(v >> 16), b[at + 3] = uint8_t(v >> 24);
    return b;
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"record size past the data", patched(92, 0x1000)},
      {"record size not a multiple of 4", patched(92, 26)},
      {"record size below 8", patched(92, 4)},
      {"file size in the header past the data", patched(48, uint32_t(good.size() + 4))},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"polygon count past the record", Emf().Add(3, {0, 0, 0, 0, 1000, 1, 2}).Build()},
      {"poly-polygon counts past the total", Emf().Add(8, {0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 1, 1}).Build()},
      {"huge poly-polygon count", Emf().Add(91, {0, 0, 0, 0, 0x40000000, 0x40000000, 3}).Build()},
      {"text past the record", Emf().Add(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 50, 76, 0, 0, 0, 0, 0, 0}).Build()},
      {"bitmap bits too few", Emf().Add(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 8, 0, SRCCOPY, 2, 2},
                                        Prefix(SmallDib(), 48))
                                  .Build()},
      {"bitmap header offset past the record",
       Emf().Add(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 4000, 40, 120, 16, 0, SRCCOPY, 2, 2}).Build()},
      {"neither EMF nor WMF", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty", {}},
  };
  for (const auto& [what, bytes] : cases) {
    TMetafile mf;
    try {
      Load(mf, bytes);
      ADD_FAILURE() << what << " loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Le métafichier n'est pas valide") << what;
    }
    // Runs after a refused load as well as an unexpected success, so a half-loaded metafile shows
    // up too.
    EXPECT_TRUE(mf.Empty()) << what;
  }
}

// Every cut fails with the invalid-graphic error and leaves the metafile empty, or loads
// the whole file's size and draws.
TEST(MetafileTest, EveryTruncationLoadsOrFailsCleanly) {
  Emf e;
  e.Brush(1, kRed).NullPen().Rectangle(10, 10, 50, 30);
  e.Add(81, {0, 0, 0, 0, 20, 20, 0, 0, 2, 2, 80, 40, 120, 16, 0, SRCCOPY, 40, 40}, SmallDib());
  Wmf w;
  w.Brush(kRed).Select(0).Add(0x0324, {3, 0, 0, 10, 0, 10, 10});
  w.Add(0x0B41, {SRCCOPY & 0xFFFF, SRCCOPY >> 16, 2, 2, 0, 0, 20, 20, 0, 0}, SmallDib());
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } files[] = {{"emf", e.Build()}, {"placeable wmf", w.Build(true, {0, 0, 100, 100}, 96)}, {"wmf", w.Build(false)}};
  for (const auto& [what, bytes] : files) {
    TMetafile whole;
    // The uncut file supplies the size and type that a cut which still loads has to report.
    Load(whole, bytes);
    for (size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(std::string(what) + " cut at " + std::to_string(n));
      TMetafile mf;
      try {
        Load(mf, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
      } catch (const EInvalidGraphic&) {
        EXPECT_TRUE(mf.Empty());
        continue;
      }
      EXPECT_EQ(mf.Width(), whole.Width());
      EXPECT_EQ(mf.Height(), whole.Height());
      EXPECT_EQ(mf.Enhanced(), whole.Enhanced());
      auto surface = Surface(40, 40);
      // An exception here is outside the try block and fails the test: what has loaded must also
      // draw.
      surface->Canvas()->StretchDraw(RECT{0, 0, 40, 40}, &mf);
    }
  }
}

// --- WMF ----------------------------------------------------------------------------

TEST(MetafileTest, WmfSizeFromThePlaceableBoxOrTheWindowExtent) {
  TMetafile placeable;
  // The box is 1440 by 720 units at 1440 per inch, so 1 by 0.5 inch, or 96 × 48 pixels.
  Load(placeable, Wmf().Build(true, {0, 0, 1440, 720}, 1440));
  EXPECT_FALSE(placeable.Enhanced());
  EXPECT_EQ(placeable.Width(), 96);
  EXPECT_EQ(placeable.Height(), 48);

  TMetafile plain;
  // Without a placeable header the window extent is the size. It is stored height first, so {100,
  // 200} is 200 wide.
  Load(plain, Wmf().Add(0x020B, {0, 0}).Add(0x020C, {100, 200}).Build(false));
  EXPECT_EQ(plain.Width(), 200);
  EXPECT_EQ(plain.Height(), 100);
}

TEST(MetafileTest, WmfRecordsDrawIntoTheDestination) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // 15 units per pixel: the box maps onto 96 × 48 pixels.
      {"placeable rectangle", Wmf().Brush(kRed).Select(0).NullPen().Select(1).Rectangle(150, 150, 750, 450)
                                  .Build(true, {0, 0, 1440, 720}, 1440)},
      {"window set by the records", Wmf().Add(0x020B, {-10, -10}).Add(0x020C, {48, 96}).Brush(kRed).Select(0)
                                        .NullPen().Select(1).Rectangle(0, 0, 40, 20).Build(false)},
      {"polygon", Wmf().Add(0x020C, {48, 96}).Brush(kRed).Select(0).NullPen().Select(1)
                      .Add(0x0324, {4, 10, 10, 50, 10, 50, 30, 10, 30}).Build(false)},
      {"deleted slot reused", Wmf().Add(0x020C, {48, 96}).Brush(kBlue).Add(0x01F0, {0}).Brush(kRed).Select(0)
                                  .NullPen().Select(1).Rectangle(10, 10, 50, 30).Build(false)},
      {"pattern blit with the brush", Wmf().Add(0x020C, {48, 96}).Brush(kRed).Select(0)
                                          .Add(0x061D, {int(PATCOPY & 0xFFFF), int(PATCOPY >> 16), 20, 40, 10, 10})
                                          .Build(false)},
  };
  for (const Case& c : cases) {
    // The surface is 96 × 48, the extent the records use, so units are pixels except in the first
    // case, where 150 / 15 = 10 and 750 / 15 = 50. In the second case the window origin of -10
    // moves 0 to 10.
    auto surface = Play(c.bytes, 96, 48);
    EXPECT_EQ(CountWrong(*surface, RECT{10, 10, 50, 30}, clRed), 0) << c.what;
  }
}

TEST(MetafileTest, WmfTextAndBitmaps) {
  Wmf w;
  w.Add(0x020C, {100, 100});
  w.Add(0x02FB, {-16, 0, 0, 0, 700, 0, 0, 0, 0}, {'A', 'r', 'i', 'a', 'l', 0});
  w.Select(0).Add(0x0209, {0, 0}).Add(0x0102, {1});
  // The count is followed by the characters, padded to an even length, and then by y and x as
  // 16-bit numbers.
  w.Add(0x0521, {3}, {'a', 'b', 'c', 0, 60, 0, 5, 0});  // "abc" at x 5, y 60
  w.Add(0x0B41, {SRCCOPY & 0xFFFF, SRCCOPY >> 16, 2, 2, 0, 0, 20, 20, 10, 10}, SmallDib());
  // An old monochrome bitmap: 0 takes the text colour (red), 1 the background (blue).
  w.Add(0x0209, {0xFF, 0}).Add(0x0201, {0, 0xFF});
  // The rows of this bitmap run from the top, unlike those of a DIB, and the highest bit is the
  // leftmost pixel. 0x40 gives 0, 1, so red then blue; 0x80 gives 1, 0, so blue then red.
  w.Add(0x0922, {SRCCOPY & 0xFFFF, SRCCOPY >> 16, 0, 0, 2, 2, 40, 70},
        {0, 0, 2, 0, 2, 0, 2, 0, 1, 1, 0x40, 0, 0x80, 0});
  auto surface = Play(w.Build(false));
  TCanvas* c = surface->Canvas();
  EXPECT_EQ(c->Pixel(15, 15), clBlue);
  EXPECT_EQ(c->Pixel(25, 25), clLime);
  EXPECT_EQ(c->Pixel(70, 40), clRed);
  EXPECT_EQ(c->Pixel(71, 40), clBlue);
  EXPECT_EQ(c->Pixel(70, 41), clBlue);
  EXPECT_EQ(c->Pixel(71, 41), clRed);
  int ink = 0;
  for (int y = 55; y < 85; ++y)
    for (int x = 0; x < 60; ++x) ink += c->Pixel(x, y) != clWhite;
  EXPECT_GT(ink, 20);
}

TEST(MetafileTest, DamagedWmfFailsTheLoad) {
  auto withRecord = [](std::vector<int> words) {
    std::vector<uint8_t> b = Wmf().Build(false);
    std::vector<uint8_t> rec;
    for (int w : words) Put16(rec, uint16_t(w));
    // Inserts the words right after the 18-byte header as they are, so a size can be stored that
    // the builder would not write.
    b.insert(b.begin() + 18, rec.begin(), rec.end());
    return b;
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"record shorter than its header", withRecord({2, 0, 0x041B})},
      {"record size past the data", withRecord({0x4000, 0, 0x041B, 0, 0, 0, 0})},
      {"polygon count past the record", Wmf().Add(0x0324, {200, 0, 0, 1, 1}).Build(false)},
      {"rectangle missing parameters", Wmf().Add(0x041B, {1, 2}).Build(false)},
      {"text count past the record", Wmf().Add(0x0521, {90}, {'a', 'b'}).Build(false)},
      {"poly-polygon counts past the record", Wmf().Add(0x0538, {2, 3, 300, 0, 0, 1, 1, 2, 2}).Build(false)},
      {"bitmap bits too few", Wmf().Add(0x0F43, {int(SRCCOPY & 0xFFFF), int(SRCCOPY >> 16), 0, 2, 2, 0, 0, 2, 2, 0, 0},
                                        Prefix(SmallDib(), 44))
                                  .Build(false)},
      {"placeable header cut", std::vector<uint8_t>{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}},
  };
  for (const auto& [what, bytes] : cases) {
    TMetafile mf;
    EXPECT_THROW(Load(mf, bytes), EInvalidGraphic) << what;
  }
}

// A WMF takes the lowest free slot for each object it creates; past the 65536 slots that
// any file may name, the load fails.
TEST(MetafileTest, WmfObjectTableHasRoomForEveryNamedSlotOnly) {
  auto creating = [](int palettes) {
    Wmf w;
    for (int i = 0; i < palettes; ++i) w.Add(0x00F7, {0x300, 0});
    // With 65535 palettes, slots 0 to 65534 are taken. Deleting 7 lets the brush have it, and the
    // pen then gets 65535, the last slot. The order of these records decides which object lands
    // where.
    return w.Add(0x020C, {100, 100}).Add(0x01F0, {7}).Brush(kRed).Select(7).NullPen().Select(65535).Rectangle(10, 10, 50, 30).Build(false);
  };
  auto surface = Play(creating(65535), 100, 100);
  EXPECT_EQ(surface->Canvas()->Pixel(20, 20), clRed) << "the brush took the freed slot 7";
  TMetafile mf;
  // Here the palettes alone need 65537 slots, one more than there are.
  EXPECT_THROW(Load(mf, creating(65537)), EInvalidGraphic);
}

// --- The picture holder and the class's own operations -------------------------------------

TEST(MetafileTest, OpensThroughThePictureHolderAndCopies) {
  const std::string dir = std::string(CORVATEL_TEST_OUTPUT) + "/metafile";
  std::filesystem::create_directories(dir);
  Emf e;
  e.Brush(1, kRed).NullPen().Rectangle(10, 10, 50, 30);
  const std::vector<uint8_t> emf = e.Build();
  const std::vector<uint8_t> wmf = Wmf().Brush(kRed).Select(0).Build(true, {0, 0, 1440, 720}, 1440);
  for (const auto& [name, bytes] : {std::pair{"/picture.emf", emf}, std::pair{"/picture.WMF", wmf}}) {
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is opened below.
    std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    TPicture picture;
    // The holder picks the class by extension; the upper-case name checks that case does not
    // matter.
    picture.LoadFromFile(dir + name);
    ASSERT_NE(picture.Graphic(), nullptr) << name;
    EXPECT_EQ(picture.Graphic()->ClassType(), TMetafile::StaticClass()) << name;
    EXPECT_TRUE(picture.Graphic()->Transparent());
    picture.Graphic()->SetTransparent(false);
    EXPECT_TRUE(picture.Graphic()->Transparent()) << "metafiles stay transparent";

    TPicture copy;
    copy.Assign(&picture);
    ASSERT_NE(copy.Graphic(), nullptr);
    EXPECT_EQ(copy.Width(), picture.Width());
    TMemoryStream saved;
    copy.Graphic()->SaveToStream(saved);
    // The copy saves the original bytes, so nothing was rebuilt from the parsed records.
    EXPECT_EQ(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()), bytes) << name;
  }
}

}  // namespace
