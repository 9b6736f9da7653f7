/*
 * Checks the layout, painting and mouse handling of panels, images and scroll boxes on a headless
 * screen, where exact pixels and positions can be asserted. Each test starts from the same
 * borderless form, adds its controls, and shows the form before it reads pixels or sends mouse
 * input; the image placement test only asks for rectangles and never shows it. The expected
 * numbers follow from the bounds set on each control less its borders or bevels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ScrollBox.h"
#include "platform/screen/HeadlessScreen.h"

namespace {

class ExtCtrlsTest : public ::testing::Test {
 protected:
  // The screen is made before the framework starts, and TearDown goes in reverse order, so the
  // screen outlives the forms that use it.
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    StdCtrlsInitialization();
    form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 420, 300);
    form->SetColor(clBtnFace);
    form->Font()->SetName("MS Sans Serif");
    form->Font()->SetHeight(-11);
  }
  void TearDown() override {
    FormsFinalization();
    screen.reset();
  }
  // Messages are processed after Show so that painting is done before a test reads a pixel.
  void ShowForm() {
    form->Show();
    screen->ProcessMessages();
  }
  COLORREF Pixel(int x, int y) { return screen->ClientPixel(form->Handle(), x, y); }
  void Save(const std::string& name) {
    screen->ProcessMessages();
    std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
    screen->SaveWindowImage(form->Handle(), std::string(CORVATEL_TEST_OUTPUT) + "/" + name);
  }
  void Click(TControl* c, int x, int y) {
    POINT p = c->ClientToScreen(POINT{x, y});
    screen->Click(p.x, p.y);
  }
  // A picture of `w` × `h`: red with a blue square in the middle.
  static std::unique_ptr<TBitmap> Picture(int w, int h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetWidth(w);
    b->SetHeight(h);
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect(RECT{0, 0, w, h});
    b->Canvas()->Brush()->SetColor(clBlue);
    // Leaves a quarter free on each side, in whole pixels: for 40 × 20 the blue covers x 10 to 29
    // and y 5 to 14, so (1, 1) is red and (20, 10) blue.
    b->Canvas()->FillRect(RECT{w / 4, h / 4, w - w / 4, h - h / 4});
    return b;
  }

  std::unique_ptr<HeadlessScreen> screen;
  TForm* form = nullptr;
};

}  // namespace

TEST_F(ExtCtrlsTest, PanelBorderBevelsAndAlignedChild) {
  // As the main window's settings panels: no outer bevel, a single border.
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 121, 136);
  panel->SetBevelOuter(bvNone);
  panel->SetBorderStyle(bsSingle);
  panel->SetColor(clWhite);
  auto* filler = new TImage(form);
  filler->SetParent(panel);
  filler->SetAlign(alClient);

  // Raised outer and lowered inner bevels, two pixels wide each, with a caption.
  auto* bevelled = new TPanel(form);
  bevelled->SetParent(form);
  bevelled->SetBounds(150, 10, 121, 60);
  bevelled->SetBevelOuter(bvRaised);
  bevelled->SetBevelInner(bvLowered);
  bevelled->SetBevelWidth(2);
  bevelled->SetCaption("Légende");
  auto* inside = new TImage(form);
  inside->SetParent(bevelled);
  inside->SetAlign(alClient);
  ShowForm();

  // The single border takes two pixels on each side: 121 - 4 = 117 and 136 - 4 = 132.
  EXPECT_EQ(panel->ClientWidth(), 117);
  EXPECT_EQ(panel->ClientHeight(), 132);
  EXPECT_EQ(filler->Width(), 117);
  EXPECT_EQ(filler->Height(), 132);
  EXPECT_EQ(inside->BoundsRect().left, 4);
  EXPECT_EQ(inside->Width(), 121 - 8);
  // The flat border: a shadow line outside, a light line inside, then the face.
  EXPECT_EQ(Pixel(10, 50), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Pixel(11, 50), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(Pixel(12, 50), RGB(255, 255, 255));
  // Raised: light at the top-left, dark at the bottom-right; lowered inside it.
  EXPECT_EQ(Pixel(150, 30), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(Pixel(150 + 120, 30), GetSysColor(COLOR_BTNSHADOW));
  // The panel spans x 150 to 270. Its outer bevel holds columns 150-151 and 269-270, the inner one
  // 152-153 and 267-268, so these two checks fall on the inner bevel.
  EXPECT_EQ(Pixel(152, 30), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Pixel(150 + 118, 30), GetSysColor(COLOR_BTNHIGHLIGHT));
  Save("panels.png");
}

TEST_F(ExtCtrlsTest, ImagePlacesItsPicture) {
  auto* image = new TImage(form);
  image->SetParent(form);
  image->SetBounds(0, 0, 100, 50);
  auto pic = Picture(40, 20);
  image->Picture()->SetGraphic(pic.get());
  struct Case {
    bool center, stretch, proportional;
    RECT dest;
  };
  // Centring halves the spare room: (100 - 40) / 2 = 30 and (50 - 20) / 2 = 15.
  const Case cases[] = {
      {false, false, false, {0, 0, 40, 20}},
      {true, false, false, {30, 15, 70, 35}},
      {false, true, false, {0, 0, 100, 50}},
      {false, true, true, {0, 0, 100, 50}},      // 2:1 fits 2:1 exactly
      {true, false, true, {30, 15, 70, 35}},     // proportional alone only shrinks
  };
  for (const Case& c : cases) {
    image->SetCenter(c.center);
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    RECT r = image->DestRect();
    EXPECT_TRUE(EqualRect(&r, &c.dest)) << c.center << c.stretch << c.proportional << ": " << r.left << ","
                                        << r.top << "," << r.right << "," << r.bottom;
  }
  // Proportional shrinking of a tall picture, centred.
  auto tall = Picture(20, 100);
  image->Picture()->SetGraphic(tall.get());
  image->SetCenter(true);
  image->SetStretch(false);
  image->SetProportional(true);
  // A height of 100 must fit into 50, so both sides are halved to 10 × 50; the left edge is then
  // (100 - 10) / 2 = 45.
  RECT r = image->DestRect();
  EXPECT_EQ(r.bottom - r.top, 50);
  EXPECT_EQ(r.right - r.left, 10);
  EXPECT_EQ(r.left, 45);

  // AutoSize takes the picture's size; so does a later picture.
  auto* banner = new TImage(form);
  banner->SetParent(form);
  banner->SetBounds(200, 10, 91, 401);
  banner->SetAutoSize(true);
  auto b1 = Picture(30, 60);
  banner->Picture()->SetGraphic(b1.get());
  EXPECT_EQ(banner->Width(), 30);
  EXPECT_EQ(banner->Height(), 60);
}

TEST_F(ExtCtrlsTest, TransparentImageShowsItsParent) {
  auto* image = new TImage(form);
  image->SetParent(form);
  image->SetBounds(20, 20, 40, 20);
  image->SetTransparent(true);
  auto pic = Picture(40, 20);
  image->Picture()->SetGraphic(pic.get());
  auto* opaque = new TImage(form);
  opaque->SetParent(form);
  opaque->SetBounds(100, 20, 40, 20);
  // Both images get the same bitmap but only the first is set transparent; the red pixel checked
  // below shows that its setting does not reach the second.
  opaque->Picture()->SetGraphic(pic.get());
  ShowForm();
  EXPECT_TRUE(image->Picture()->Graphic()->Transparent());
  EXPECT_EQ(Pixel(20 + 1, 20 + 1), GetSysColor(COLOR_BTNFACE)) << "the red corner colour is see-through";
  EXPECT_EQ(Pixel(20 + 20, 20 + 10), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(100 + 1, 20 + 1), RGB(255, 0, 0));
  Save("images.png");
}

TEST_F(ExtCtrlsTest, ScrollBoxBarsHiddenOrShownAndTracking) {
  auto* box = new TScrollBox(form);
  box->SetParent(form);
  box->SetBounds(10, 10, 200, 150);
  box->SetColor(clBtnFace);
  auto* big = new TPanel(form);
  big->SetParent(box);
  big->SetBounds(0, 0, 400, 300);
  big->SetCaption("Contenu");
  big->SetColor(clWhite);

  // Hidden bars: nothing scrolls, the whole client area is the view.
  box->HorzScrollBar()->SetVisible(false);
  box->VertScrollBar()->SetVisible(false);
  box->VertScrollBar()->SetTracking(true);
  ShowForm();
  EXPECT_FALSE(box->HorzScrollBar()->Shown());
  EXPECT_FALSE(box->VertScrollBar()->Shown());
  box->VertScrollBar()->SetPosition(50);
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  // The border takes two pixels on each side, so 200 × 150 leaves a client area of 196 × 146.
  EXPECT_EQ(box->ViewRect().right, 196);

  // Shown: the bars take their strips; positions stay within the range.
  box->HorzScrollBar()->SetVisible(true);
  box->VertScrollBar()->SetVisible(true);
  screen->ProcessMessages();
  ASSERT_TRUE(box->VertScrollBar()->Shown());
  ASSERT_TRUE(box->HorzScrollBar()->Shown());
  EXPECT_EQ(box->ViewRect().right, 196 - TScrollBox::kBarSize);
  EXPECT_EQ(box->VertScrollBar()->Range(), 300);
  box->VertScrollBar()->SetPosition(1000);
  // The farthest position is the content's height less the view's, which the horizontal bar
  // shortens by kBarSize. A request for 1000 is cut to that, and the child moves up by as much.
  int maxV = 300 - (146 - TScrollBox::kBarSize);
  EXPECT_EQ(box->VertScrollBar()->Position(), maxV);
  EXPECT_EQ(big->Top(), -maxV);
  box->VertScrollBar()->SetPosition(0);

  // The down arrow steps by the increment.
  Click(box, 196 - 8, 146 - TScrollBox::kBarSize - 8);
  EXPECT_EQ(box->VertScrollBar()->Position(), box->VertScrollBar()->Increment());

  // Dragging the thumb: with tracking the children follow at once; without, on release.
  auto drag = [&](int fromY, int toY, std::function<void()> whileHeld) {
    POINT a = box->ClientToScreen(POINT{196 - 8, fromY}), b = box->ClientToScreen(POINT{196 - 8, toY});
    screen->MouseDown(a.x, a.y);
    screen->MouseMove(b.x, b.y);
    whileHeld();
    screen->MouseUp(b.x, b.y);
  };
  box->VertScrollBar()->SetPosition(0);
  // At position 0 the thumb begins right below the upper arrow, which is kBarSize high, so the
  // press lands 3 pixels into it and the drag goes 20 pixels down.
  drag(TScrollBox::kBarSize + 3, TScrollBox::kBarSize + 23, [&] { EXPECT_GT(box->VertScrollBar()->Position(), 0); });
  int tracked = box->VertScrollBar()->Position();
  // Back to 0, so that the same drag must end at the same position in both modes.
  box->VertScrollBar()->SetPosition(0);
  box->VertScrollBar()->SetTracking(false);
  drag(TScrollBox::kBarSize + 3, TScrollBox::kBarSize + 23, [&] { EXPECT_EQ(box->VertScrollBar()->Position(), 0); });
  EXPECT_EQ(box->VertScrollBar()->Position(), tracked);
  Save("scroll-box.png");
}
