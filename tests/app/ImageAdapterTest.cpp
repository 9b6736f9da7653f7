/*
 * Checks how TImageAdapter places, sizes, paints and reports on its picture, and that the embedded
 * banner and icon have the expected format. The plain tests use a control without a form and read
 * its properties or computed rectangle. The ImageAdapterScreen tests put it on a form of a
 * headless screen, where a change generally becomes visible only after ProcessMessages, and then
 * read pixels back. Exceptions that reach Application are gathered in `errors`. The holder keeps
 * its own copy of a picture, so tests that act on the displayed one fetch it again through
 * Picture()->Graphic().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ImageAdapter.h"
#include "formats/png/PngCodec.h"
#include "formats/raster/RasterFormats.h"
#include "platform/framework/FormReader.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Icon.h"
#include "platform/packs/GifPack.h"
#include "platform/rtl/Classes.h"
#include "platform/screen/HeadlessScreen.h"
#include "resources/Resources.h"

namespace {

// A bitmap that can report loading progress the way a reader does.
class TReportingBitmap : public TBitmap {
  CORVATEL_CLASS(TReportingBitmap, TBitmap)
 public:
  // Stage, percentage, rectangle and text are fixed so that the receiving test can recognise them;
  // the rectangle's four values add up to 10. Only the redraw request varies.
  void Report(bool redrawNow) { Progress(this, psRunning, 50, redrawNow, RECT{1, 2, 3, 4}, "lecture"); }
};
CORVATEL_CLASS_IMPL(TReportingBitmap, TBitmap)

// A picture whose body turns out damaged when it is first drawn.
class TFailingBitmap : public TBitmap {
  CORVATEL_CLASS(TFailingBitmap, TBitmap)
 public:
  // Static because the control draws the holder's copy, not the object the test created. The count
  // outlives a test, so each user sets it to 0 first.
  static inline int draws = 0;
  void Draw(TCanvas*, const RECT&) override {
    // Counted before the throw, so that failed attempts are included.
    ++draws;
    throw EInvalidGraphic("Image endommagée");
  }
};
CORVATEL_CLASS_IMPL(TFailingBitmap, TBitmap)

std::unique_ptr<TBitmap> SolidBitmap(int w, int h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  // The right and bottom sides are exclusive, so this covers exactly w x h pixels.
  b->Canvas()->FillRect(RECT{0, 0, w, h});
  return b;
}

// An embedded resource loaded into a picture object of class G.
template <class G>
std::unique_ptr<G> LoadResource(const char* name) {
  const EmbeddedResource* res = FindEmbeddedResource(name);
  // An unknown name gives nullptr, which callers must check before using the picture.
  if (!res) return nullptr;
  TMemoryStream stream;
  stream.WriteBuffer(res->data, static_cast<int64_t>(res->size));
  // Writing leaves the position at the end; without the rewind the loader would find no data.
  stream.SetPosition(0);
  auto g = std::make_unique<G>();
  g->LoadFromStream(stream);
  return g;
}

// The form belongs to Application and the adapter to the form, so the raw pointers are not deleted
// here. The adapter's 349 x 261 area is also the default client size in the rectangle table below.
class ImageAdapterScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    ImageAdapterInitialization();
    // Errors raised during message handling go to this handler and not to the test body, so tests
    // compare the collected texts.
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    form = new TForm(Application);
    // Without a border the whole 400 x 300 is client area.
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    form->SetColor(clWhite);
    adapter = new TImageAdapter(form);
    adapter->SetParent(form);
    adapter->SetBounds(10, 10, 349, 261);
  }
  void TearDown() override {
    // The forms go first, while the screen that holds their windows still exists.
    FormsFinalization();
    screen.reset();
  }
  // Takes coordinates relative to the adapter. The 10s repeat the corner given to SetBounds, so a
  // test that resizes the adapter must leave that corner in place.
  COLORREF At(int x, int y) { return screen->ClientPixel(form->Handle(), 10 + x, 10 + y); }

  std::unique_ptr<HeadlessScreen> screen;
  std::vector<std::string> errors;
  TForm* form = nullptr;
  TImageAdapter* adapter = nullptr;
};

}  // namespace

TEST(ImageAdapter, StartsCentredProportionalUnzoomedAt105) {
  TImageAdapter a(nullptr);
  EXPECT_EQ(a.Width(), 105);
  EXPECT_EQ(a.Height(), 105);
  EXPECT_TRUE(a.Center());
  EXPECT_TRUE(a.Proportional());
  EXPECT_FALSE(a.Stretch());
  EXPECT_FALSE(a.Transparent());
  EXPECT_FALSE(a.IncrementalDisplay());
  EXPECT_EQ(a.ZoomX(), 100);
  EXPECT_EQ(a.ZoomY(), 100);
  EXPECT_TRUE(a.ZoomEven());
  EXPECT_NE(a.ControlStyle() & csReplicatable, 0u);
  // An empty control covers nothing, so it must not claim to be opaque.
  EXPECT_EQ(a.ControlStyle() & csOpaque, 0u);
  EXPECT_EQ(a.Picture()->Graphic(), nullptr);
}

TEST(ImageAdapter, ComputeDrawRectWorkedExamples) {
  struct Case {
    const char* what;
    int pw, ph;
    bool center, proportional, stretch;
    int zoomX, zoomY;
    RECT expected;
    int cw = 349, ch = 261;  // the preview, unless the case says otherwise
  };
  // Sizes and centring offsets drop their fractions. 1000x50 fitted to 349 wide is 17 high
  // (17.45), and (261 - 17) / 2 = 122, giving 122 to 139. Oversized pictures get negative offsets
  // cut towards zero: (349 - 640) / 2 is -145. Zoom growth comes from the picture's own size, not
  // the fitted one: 349 + 640 = 989 wide, starting at (349 - 989) / 2 = -320.
  const Case cases[] = {
      {"640x480 fitted", 640, 480, true, true, false, 100, 100, {0, 0, 349, 261}},
      {"100x50 own size, centred, odd pixel right", 100, 50, true, true, false, 100, 100, {124, 105, 224, 155}},
      {"300x900: 261 x (1/3) lies below 87", 300, 900, true, true, false, 100, 100, {131, 0, 217, 261}},
      {"1000x50 fitted to the width", 1000, 50, true, true, false, 100, 100, {0, 122, 349, 139}},
      // Shapes between square and the preview's: fitted to the width first, then to the height.
      {"1280x1024 (5:4)", 1280, 1024, true, true, false, 100, 100, {11, 0, 337, 261}},
      {"1280x1024 in the full-screen view", 1280, 1024, true, true, false, 100, 100, {32, 0, 992, 768}, 1024, 768},
      {"500x500 (1:1)", 500, 500, true, true, false, 100, 100, {44, 0, 305, 261}},
      {"400x600 (3:2 portrait): 261 x (2/3) lies below 174", 400, 600, true, true, false, 100, 100, {88, 0, 261, 261}},
      {"300x400 in a portrait client: to the height, then the width", 300, 400, true, true, false, 100, 100,
       {0, 33, 100, 166}, 100, 200},
      {"stretch fills, small picture", 100, 50, true, true, true, 100, 100, {0, 0, 349, 261}},
      {"stretch fills, large picture", 1000, 50, true, true, true, 100, 100, {0, 0, 349, 261}},
      {"stretch fills, not centred", 30, 900, false, false, true, 100, 100, {0, 0, 349, 261}},
      {"no centre, no stretch: own size", 640, 480, false, true, false, 100, 100, {0, 0, 640, 480}},
      {"not proportional, centred large", 640, 480, true, false, false, 100, 100, {-145, -109, 495, 371}},
      {"zoom 150 centred 200x100", 200, 100, true, true, false, 150, 150, {24, 55, 324, 205}},
      {"zoom 50 centred 101x60", 101, 60, true, true, false, 50, 50, {149, 115, 200, 145}},
      {"fitted 640x480 at ZoomX 200 grows by 640", 640, 480, true, true, false, 200, 100, {-320, 0, 669, 261}},
      {"ZoomX 53 on 100 wide gives 52", 100, 50, false, true, false, 53, 100, {0, 0, 52, 50}},
      {"empty holder", 0, 0, true, true, false, 100, 100, {174, 130, 174, 130}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImageAdapter a(nullptr);
    a.SetBounds(0, 0, c.cw, c.ch);
    a.SetCenter(c.center);
    a.SetProportional(c.proportional);
    a.SetStretch(c.stretch);
    // The zooms must be untied first. Otherwise SetZoomY would overwrite ZoomX, and the 200/100
    // case would run at 100/100.
    a.SetZoomEven(false);
    a.SetZoomX(c.zoomX);
    a.SetZoomY(c.zoomY);
    // A zero width leaves the holder empty. The centred rectangle then shrinks to the point (174,
    // 130), half of 349 and of 261 without the fractions.
    if (c.pw > 0) {
      TBitmap b;
      b.SetSize(c.pw, c.ph);
      // The bitmap is destroyed at the end of this block, before the rectangle is computed; the
      // holder's copy supplies the size.
      a.Picture()->SetGraphic(&b);
    }
    RECT r = a.ComputeDrawRect();
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

// While the zooms are tied, the one set last decides both. Untied values of 120 and 40 then show
// the direction of the copy, since the two possible results differ.
TEST(ImageAdapter, ZoomEvenMovesBothAndCopiesXIntoYWhenSwitchedOn) {
  TImageAdapter a(nullptr);
  a.SetZoomX(150);  // even: both move
  EXPECT_EQ(a.ZoomY(), 150);
  a.SetZoomY(70);
  EXPECT_EQ(a.ZoomX(), 70);

  a.SetZoomEven(false);
  a.SetZoomX(120);
  a.SetZoomY(40);
  EXPECT_EQ(a.ZoomX(), 120);
  EXPECT_EQ(a.ZoomY(), 40);
  a.SetZoomEven(true);  // X into Y, never the reverse
  EXPECT_EQ(a.ZoomX(), 120);
  EXPECT_EQ(a.ZoomY(), 120);
}

// csOpaque tells the framework that the control fills its whole area, so what lies behind need not
// be drawn. It may be set only for a picture that covers everything and is not transparent, and it
// has to follow each change of setting or picture.
TEST(ImageAdapter, PictureChangeSetsTransparencyAndTheOpaqueFlag) {
  TImageAdapter a(nullptr);
  auto red = SolidBitmap(8, 8, clRed);
  a.Picture()->SetGraphic(red.get());
  EXPECT_EQ(a.ControlStyle() & csOpaque, 0u);  // proportional

  a.SetProportional(false);
  // Stretching makes even the 8 x 8 bitmap cover all 105 x 105 pixels.
  a.SetStretch(true);
  EXPECT_NE(a.ControlStyle() & csOpaque, 0u);  // stretched, opaque picture over the whole control

  a.SetTransparent(true);
  EXPECT_TRUE(a.Picture()->Graphic()->Transparent());
  EXPECT_EQ(a.ControlStyle() & csOpaque, 0u);
  a.SetTransparent(false);
  EXPECT_FALSE(a.Picture()->Graphic()->Transparent());
  EXPECT_NE(a.ControlStyle() & csOpaque, 0u);

  // Icons keep their own transparency.
  a.SetTransparent(true);
  const std::string ico = std::string(CORVATEL_FIXTURES) + "/ico/icon16-rgba.ico";
  TIcon icon;
  icon.LoadFromFile(ico);
  // Read before the holder receives the icon, so the comparison below would reveal a flag
  // overwritten by the adapter.
  const bool own = icon.Transparent();
  a.SetTransparent(false);
  a.Picture()->SetGraphic(&icon);
  EXPECT_EQ(a.Picture()->Graphic()->Transparent(), own);

  a.Picture()->SetGraphic(nullptr);
  EXPECT_EQ(a.ControlStyle() & csOpaque, 0u);
}

TEST(ImageAdapter, AutoSizeTakesThePictureSizeAlongTheFreeSides) {
  {
    TImageAdapter a(nullptr);
    // With automatic sizing on, installing the picture is enough to replace the initial 105 x 105.
    a.SetAutoSize(true);
    TBitmap b;
    b.SetSize(40, 30);
    a.Picture()->SetGraphic(&b);
    EXPECT_EQ(a.Width(), 40);
    EXPECT_EQ(a.Height(), 30);
  }
  struct Case {
    TAlign align;
    int w, h;
  };
  // Alignment fixes some sides, and those keep the proposed 9 x 7. alLeft leaves only the width
  // free and gives 40 x 7, alTop only the height and gives 9 x 30, and alClient neither.
  const Case cases[] = {{alNone, 40, 30}, {alLeft, 40, 7}, {alRight, 40, 7},
                        {alTop, 9, 30},   {alBottom, 9, 30}, {alClient, 9, 7}};
  for (const Case& c : cases) {
    TImageAdapter a(nullptr);
    TBitmap b;
    b.SetSize(40, 30);
    a.Picture()->SetGraphic(&b);
    a.SetAlign(c.align);
    int w = 9, h = 7;
    // Both arguments are passed by reference: the proposal goes in and the adjusted size comes
    // out.
    EXPECT_TRUE(a.CanAutoSize(w, h));
    EXPECT_EQ(w, c.w) << c.align;
    EXPECT_EQ(h, c.h) << c.align;
  }
}

TEST(ImageAdapter, BitmapCanvasOnEmptyBitmapAndOtherPictures) {
  // Empty: a bitmap of the control's size is installed first.
  TImageAdapter a(nullptr);
  a.SetBounds(0, 0, 117, 132);
  TCanvas* canvas = a.BitmapCanvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(a.Picture()->Graphic(), nullptr);
  // The exact class is compared, so a derived bitmap would not pass.
  EXPECT_EQ(a.Picture()->Graphic()->ClassType(), TBitmap::StaticClass());
  EXPECT_EQ(a.Picture()->Width(), 117);
  EXPECT_EQ(a.Picture()->Height(), 132);

  // A class derived from the bitmap (a Targa picture) gives its canvas.
  TTargaGraphic targa;
  targa.LoadFromFile(std::string(CORVATEL_FIXTURES) + "/targa/raw-top-24.tga");
  a.Picture()->SetGraphic(&targa);
  // Fetched after SetGraphic because the holder has its own object. The same pointer afterwards
  // shows that asking for the canvas did not install a fresh bitmap.
  TGraphic* held = a.Picture()->Graphic();
  EXPECT_EQ(a.BitmapCanvas(), static_cast<TBitmap*>(held)->Canvas());
  EXPECT_EQ(a.Picture()->Graphic(), held);

  // Not a bitmap: refused, and the holder keeps its picture.
  PngCodecInitialization();
  {
    TPngPicture png;
    png.LoadFromFile(std::string(CORVATEL_FIXTURES) + "/png/rgb8-3x2.png");
    a.Picture()->SetGraphic(&png);
    held = a.Picture()->Graphic();
    try {
      a.BitmapCanvas();
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Ne peut modifier une image que si elle contient un bitmap");
    }
    EXPECT_EQ(a.Picture()->Graphic(), held);
    // The holder's PNG goes here and the local one at the closing brace, so both are gone before
    // the codec is shut down.
    a.Picture()->SetGraphic(nullptr);
  }
  PngCodecFinalization();
}

TEST(ImageAdapter, SetPictureCopiesTheOtherHoldersPicture) {
  TImageAdapter a(nullptr), b(nullptr);
  auto red = SolidBitmap(5, 4, clRed);
  a.Picture()->SetGraphic(red.get());
  b.SetPicture(a.Picture());
  ASSERT_NE(b.Picture()->Graphic(), nullptr);
  // Different objects with the same size and pixels: the picture was copied, not shared.
  EXPECT_NE(b.Picture()->Graphic(), a.Picture()->Graphic());
  EXPECT_EQ(b.Picture()->Width(), 5);
  EXPECT_EQ(b.BitmapCanvas()->Pixel(2, 2), clRed);
}

TEST_F(ImageAdapterScreen, PaintsThePictureIntoItsRectangle) {
  auto red = SolidBitmap(100, 50, clRed);
  adapter->Picture()->SetGraphic(red.get());
  form->Show();
  screen->ProcessMessages();
  // Own size, centred: (124, 105) to (224, 155), the odd pixel on the right.
  EXPECT_EQ(At(124, 105), RGB(255, 0, 0));
  // The last painted pixel lies one inside the exclusive corner (224, 155); the white checks that
  // follow touch the pixels just outside the rectangle.
  EXPECT_EQ(At(223, 154), RGB(255, 0, 0));
  EXPECT_EQ(At(123, 105), RGB(255, 255, 255));
  EXPECT_EQ(At(224, 105), RGB(255, 255, 255));
  EXPECT_EQ(At(124, 155), RGB(255, 255, 255));

  // Stretched over the whole control once the settings change.
  adapter->SetStretch(true);
  // The setter only invalidates the control; the painting happens while messages are processed.
  screen->ProcessMessages();
  EXPECT_EQ(At(0, 0), RGB(255, 0, 0));
  // The last pixel of the 349 x 261 area.
  EXPECT_EQ(At(348, 260), RGB(255, 0, 0));

  // Emptied: nothing is painted and the form shows through.
  adapter->Picture()->SetGraphic(nullptr);
  screen->ProcessMessages();
  EXPECT_EQ(At(174, 130), RGB(255, 255, 255));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ImageAdapterScreen, DrawingErrorsPassOutOfPaintingAndLaterChangesRepaintAgain) {
  TFailingBitmap source;
  source.SetSize(20, 20);
  // Earlier draws must not count towards the exact numbers expected below.
  TFailingBitmap::draws = 0;
  adapter->Picture()->SetGraphic(&source);
  form->Show();
  screen->ProcessMessages();
  EXPECT_EQ(TFailingBitmap::draws, 1);
  // One error and one draw: a failed paint is not repeated until something invalidates the control
  // again.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Image endommagée");
  // The drawing flag was restored: a change invalidates the control, which paints again.
  adapter->SetCenter(false);
  screen->ProcessMessages();
  EXPECT_EQ(TFailingBitmap::draws, 2);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ImageAdapterScreen, SwatchIsDrawnOneToOneAndReadsBackItsColourTable) {
  // The control has the swatch's own size, 117 x 132, so stretching leaves the pixels one to one
  // and picture coordinates equal control coordinates.
  adapter->SetBounds(10, 10, 117, 132);
  adapter->SetStretch(true);
  auto swatch = LoadResource<TBitmap>("swatch.bmp");
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->PixelFormat(), pf24bit);
  adapter->Picture()->SetGraphic(swatch.get());
  form->Show();
  screen->ProcessMessages();

  // Written as 0xRRGGBB, in the order of the squares on the chart. A COLORREF keeps red in the low
  // byte, so the loop splits each value: 0xFE99CB becomes RGB(0xFE, 0x99, 0xCB).
  const uint32_t table[6][5] = {
      {0xFE99CB, 0xFF00FF, 0xFF0000, 0x800000, 0x000000}, {0xFFCC99, 0xFFCC00, 0xFF9900, 0xFF6600, 0x993300},
      {0xFFFF99, 0xFFFF00, 0x99CC00, 0x808000, 0x5B5B00}, {0xCCFFCC, 0x00FF00, 0x339966, 0x008000, 0x006C00},
      {0xCCFFFF, 0x00FFFF, 0x33CCCC, 0x008080, 0x003366}, {0x99CCFF, 0x00CCFF, 0x3366FF, 0x0000FF, 0x000080},
  };
  TCanvas* canvas = adapter->BitmapCanvas();
  // The sampled points run from (13, 13) for the first square to (105, 118) for the last, all
  // inside the 117 x 132 picture.
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 5; ++col) {
      // The middle of each square of about 20 x 19 pixels, on a grey background.
      const int x = 3 + col * 23 + 10, y = 4 + row * 21 + 9;
      const uint32_t rgb = table[row][col];
      const COLORREF want = RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
      // The canvas shows what was decoded and the screen what was painted, so a failure tells
      // which of the two went wrong.
      EXPECT_EQ(static_cast<COLORREF>(canvas->Pixel(x, y)), want) << row << "," << col;
      EXPECT_EQ(At(x, y), want) << row << "," << col;
    }
  EXPECT_EQ(static_cast<COLORREF>(canvas->Pixel(1, 1)), RGB(192, 192, 192));
  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  // Saved for viewing by eye; the result does not affect the test.
  screen->SaveWindowImage(form->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/image-adapter-swatch.png");
}

TEST_F(ImageAdapterScreen, IncrementalDisplayPaintsAtOnceAndProgressIsForwarded) {
  form->Show();
  screen->ProcessMessages();
  TReportingBitmap source;
  source.SetSize(349, 261);
  adapter->SetStretch(true);
  adapter->Picture()->SetGraphic(&source);
  screen->ProcessMessages();
  // The copy must keep the derived class, or there would be no Report to call on the displayed
  // picture. A plain TBitmap would give null here.
  auto* held = dynamic_cast<TReportingBitmap*>(adapter->Picture()->Graphic());
  ASSERT_NE(held, nullptr);

  std::vector<std::string> seen;
  // The sender must be the displayed copy, not `source`. Each call leaves one line of text, from
  // which the order and the redraw flag are checked at the end.
  adapter->OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const RECT& r,
                            const std::string& msg) {
    EXPECT_EQ(sender, held);
    EXPECT_EQ(stage, psRunning);
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10);
    seen.push_back(std::to_string(percent) + (redraw ? " redraw " : " ") + msg);
  };
  // The reader fills the pixels; nothing has painted them yet.
  held->Canvas()->Brush()->SetColor(clLime);
  held->Canvas()->FillRect(RECT{0, 0, 349, 261});
  held->Report(true);
  // No messages are processed between a report and its pixel check, so lime can show only if the
  // report itself painted.
  EXPECT_NE(At(5, 5), RGB(0, 255, 0));  // IncrementalDisplay off: painted later

  adapter->SetIncrementalDisplay(true);
  held->Report(false);
  EXPECT_NE(At(5, 5), RGB(0, 255, 0));  // no redraw asked
  held->Report(true);
  EXPECT_EQ(At(5, 5), RGB(0, 255, 0));  // painted within the notification
  // All three reports arrive: the setting and the redraw flag govern painting, not forwarding.
  EXPECT_EQ(seen, (std::vector<std::string>{"50 redraw lecture", "50 lecture", "50 redraw lecture"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ImageAdapterScreen, PaletteChangeGoesToTheActiveFormOnce) {
  int queries = 0;
  TWndMethod old = form->WindowProc;
  // Counts the palette queries and passes every message on to the previous procedure, so the form
  // keeps working normally.
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_QUERYNEWPALETTE) ++queries;
    old(m);
  };
  TBitmap indexed;
  indexed.SetPixelFormat(pf4bit);
  indexed.SetSize(4, 4);
  // A copy gives the bitmap a palette of its own instead of the shared system one.
  indexed.SetPalette(CopyPalette(SystemPalette16()));
  adapter->Picture()->SetGraphic(&indexed);
  TGraphic* held = adapter->Picture()->Graphic();
  ASSERT_NE(held->Palette(), 0u);

  // The form is not active yet: the flag stays for a later try.
  held->SetPaletteModified(true);
  // Center starts on, so this is a real change, and a change is what makes the adapter look at the
  // palette flag.
  adapter->SetCenter(false);
  screen->ProcessMessages();
  EXPECT_TRUE(held->PaletteModified());
  EXPECT_EQ(queries, 0);

  form->Show();
  screen->ProcessMessages();
  ASSERT_TRUE(form->Active());
  // Showing and activating the form may have produced queries of its own; only those after this
  // point matter.
  queries = 0;
  adapter->SetCenter(true);
  // The flag is cleared as soon as the message is posted, so later changes do not post it again.
  EXPECT_FALSE(held->PaletteModified());
  EXPECT_EQ(queries, 0);  // posted outside painting, handled later
  screen->ProcessMessages();
  EXPECT_EQ(queries, 1);

  // A hidden control passes nothing on.
  held->SetPaletteModified(true);
  // Hiding comes before the change of centring, so that change finds the form active but the
  // control invisible.
  adapter->SetVisible(false);
  adapter->SetCenter(false);
  screen->ProcessMessages();
  EXPECT_TRUE(held->PaletteModified());
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(adapter->GetPalette(), held->Palette());
  // The hook refers to local variables by reference, while the form lives on until TearDown. It
  // must be removed before the test returns.
  form->WindowProc = old;
}

TEST_F(ImageAdapterScreen, MouseEnterAndExitEvents) {
  std::vector<std::string> log;
  adapter->OnMouseEnter = [&](TObject* s) { log.push_back(s == adapter ? "enter" : "?"); };
  adapter->OnMouseExit = [&](TObject* s) { log.push_back(s == adapter ? "exit" : "?"); };
  form->Show();
  screen->ProcessMessages();
  POINT inside = adapter->ClientToScreen(POINT{20, 20});
  // The adapter ends at x = 359 and y = 271, so (380, 290) is on the form but off the adapter.
  POINT outside = form->ClientToScreen(POINT{380, 290});
  // Starting outside makes the next move a true entry.
  screen->MouseMove(outside.x, outside.y);
  screen->MouseMove(inside.x, inside.y);
  // A move within the control must not raise a second enter event.
  screen->MouseMove(inside.x + 5, inside.y + 5);
  screen->MouseMove(outside.x, outside.y);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(ImageAdapterScreen, DescriptionSetsThePublishedProperties) {
  // ZoomEven = False stands before ZoomY, because a ZoomY set while the zooms are tied would also
  // move ZoomX away from the 100 expected below.
  const char* text = R"(TForm Form2 {
  Left = 0
  Top = 0
  ClientWidth = 200
  ClientHeight = 200
  TImageAdapter ImageAdapter2 {
    Left = 8
    Top = 8
    Width = 117
    Height = 132
    Stretch = True
    Transparent = True
    IncrementalDisplay = True
    ZoomEven = False
    ZoomY = 150
    Picture = TBitmap "swatch.bmp"
  }
})";
  auto* described = new TForm(Application);
  // The lookup function lets the description name its picture, here "swatch.bmp", as an embedded
  // resource.
  ReadDescription(described, text, "adapter.form", TBindings{}, LookupEmbeddedResource);
  // Null both when the name is not found and when the component is of another class.
  auto* a = dynamic_cast<TImageAdapter*>(described->FindComponent("ImageAdapter2"));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->Center());  // not mentioned: stays on
  EXPECT_TRUE(a->Proportional());
  EXPECT_TRUE(a->Stretch());
  EXPECT_TRUE(a->Transparent());
  EXPECT_TRUE(a->IncrementalDisplay());
  EXPECT_EQ(a->ZoomX(), 100);
  EXPECT_EQ(a->ZoomY(), 150);
  EXPECT_EQ(a->Picture()->Width(), 117);
  EXPECT_EQ(a->Picture()->Height(), 132);
  EXPECT_TRUE(a->Picture()->Graphic()->Transparent());
}

TEST(ProgramPictures, BannerAndIconAreWhatTheWindowsExpect) {
  // Banner: one frame of 91 x 401 with a transparent colour.
  const EmbeddedResource* gif = FindEmbeddedResource("banner.gif");
  ASSERT_NE(gif, nullptr);
  // The signature takes 6 bytes and the screen descriptor 7; the reads below rely on those 13.
  ASSERT_GT(gif->size, 13u);
  EXPECT_EQ(std::memcmp(gif->data, "GIF89a", 6), 0);
  // Sizes are stored low byte first: 401 is 0x91, 0x01, that is 145 + 256.
  EXPECT_EQ(gif->data[6] | gif->data[7] << 8, 91);
  EXPECT_EQ(gif->data[8] | gif->data[9] << 8, 401);
  int frames = 0;
  bool transparent = false;
  // Walk the blocks after the global colour table.
  size_t p = 13 + ((gif->data[10] & 0x80) ? 3u << ((gif->data[10] & 7) + 1) : 0u);
  // 0x3B is the trailer that ends a GIF. Each pass leaves `p` on the first byte of the next block.
  while (p < gif->size && gif->data[p] != 0x3B) {
    if (gif->data[p] == 0x21) {
      // 0xF9 marks a graphic control extension. Its flags follow the label and the size byte, at p
      // + 3, and bit 0 announces a transparent colour.
      if (p + 3 < gif->size && gif->data[p + 1] == 0xF9) transparent = transparent || (gif->data[p + 3] & 1);
      // Skips the introducer and the label, which puts `p` on the first sub-block's length.
      p += 2;
    } else if (gif->data[p] == 0x2C) {
      ++frames;
      const uint8_t flags = gif->data[p + 9];
      // An image descriptor has 10 bytes with its separator, the last being the flags. A local
      // colour table follows if bit 7 is set: a size field of 3 means 16 colours, 3 << 4 = 48
      // bytes.
      p += 10 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u) + 1;  // + LZW minimum code size
    } else {
      // FAIL leaves the test, so an unknown byte cannot keep the loop running without progress.
      FAIL() << "unexpected block at " << p;
    }
    while (p < gif->size && gif->data[p] != 0) p += gif->data[p] + 1u;  // sub-blocks
    // Steps over the zero length that closes the sub-blocks.
    ++p;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(transparent);
  // The same bytes must also load through the picture class, not just pass the walk above.
  auto banner = LoadResource<TGifPackImage>("banner.gif");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->Width(), 91);
  EXPECT_EQ(banner->Height(), 401);

  // Icon: one 32 x 32 image of 4 bits per pixel (16 colours).
  const EmbeddedResource* ico = FindEmbeddedResource("corvatel.ico");
  ASSERT_NE(ico, nullptr);
  // The 6-byte directory header and one 16-byte entry make 22; the image header after them takes
  // 40.
  ASSERT_GE(ico->size, 22u + 40u);
  EXPECT_EQ(ico->data[4], 1);  // one image
  // Width and height of the first directory entry, one byte each.
  EXPECT_EQ(ico->data[6], 32);
  EXPECT_EQ(ico->data[7], 32);
  // The bit count sits 14 bytes into the image header, which directly follows the single entry.
  EXPECT_EQ(ico->data[22 + 14], 4);  // bits per pixel of the image header
  auto icon = LoadResource<TIcon>("corvatel.ico");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Width(), 32);
  EXPECT_EQ(icon->Height(), 32);
}
