// DIB sections, device bitmaps, DIB bits in and out, and the handle rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/winapi/WinGdi.h"

namespace {

// Checks bitmaps from creation to deletion: the layout and zeroing of DIB sections, the refusal of
// impossible headers, the row order that the sign of the height selects, and what handles answer
// while alive, selected or deleted. Info builds the header for the DIB tests; these create the
// bitmap and select it into a memory DC to reach its pixels or colour table through GDI. The order
// of release matters, because DeleteObject fails on a selected bitmap: either the DC is deleted
// first or the old bitmap is selected back.
BITMAPINFO Info(int width, int height, int bpp, int colors = 0) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bpp);
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biClrUsed = DWORD(colors);
  return info;
}

TEST(GdiBitmap, DibSectionStrideColourTableAndZeroFill) {
  struct Case {
    int width, bpp, colorsUsed;
    // Bytes per row, rounded up to a multiple of four: 33 pixels at 1 bit need 5 bytes and take 8,
    // 5 pixels at 24 bits need 15 and take 16.
    LONG stride;
    // Zero colorsUsed means the full table of the depth (16 entries at 4 bits), a smaller count is
    // kept (3), and one too large is cut to the depth's maximum (300 becomes 256). Above 8 bits
    // there is no table.
    int tableSize;
  } cases[] = {
      {1, 1, 0, 4, 2},     {33, 1, 0, 8, 2},    {7, 4, 0, 4, 16},   {9, 4, 3, 8, 3},
      {5, 8, 0, 8, 256},   {5, 8, 300, 8, 256}, {3, 16, 0, 8, 0},   {3, 24, 0, 12, 0},
      {5, 24, 0, 16, 0},   {3, 32, 0, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.bpp);
    BITMAPINFO info = Info(c.width, 3, c.bpp, c.colorsUsed);
    // Blue carries the entry's own index, so the last entry read back shows that the table was
    // copied in order and to its end.
    for (int i = 0; i < 256; ++i) info.bmiColors[i] = RGBQUAD{BYTE(i), 1, 2, 0};
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_NE(bits, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(h, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    // Three whole rows, so the padding at the end of each row must be zero as well.
    std::vector<uint8_t> zero(size_t(c.stride) * 3, 0);
    EXPECT_EQ(std::memcmp(bits, zero.data(), zero.size()), 0);
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, h);
    RGBQUAD table[256];
    EXPECT_EQ(int(GetDIBColorTable(dc, 0, 256, table)), c.tableSize);
    // Without a table the index below would be -1.
    if (c.tableSize) {
      EXPECT_EQ(table[c.tableSize - 1].rgbBlue, BYTE(c.tableSize - 1));
    }
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(h));
  }
}

// Pixel memory is not cleared by hand; what the allocator hands back must still read as
// zero, also where it reuses the memory of a bitmap just written and deleted, and for
// stores large enough to take huge pages (with edges that are not page-aligned).
TEST(GdiBitmap, DibSectionsReadAsZeroAfterAWrittenOneIsDeleted) {
  for (const auto& [width, height] : {std::pair{3, 5}, std::pair{1000, 700}, std::pair{2047, 1029}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    BITMAPINFO info = Info(width, height, 32);
    const size_t bytes = size_t(width) * 4 * size_t(height);
    // The second round is the one that can be handed the memory the first round filled with 0xA5.
    for (int round = 0; round < 2; ++round) {
      void* bits = nullptr;
      HBITMAP h = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
      ASSERT_NE(h, 0u);
      const auto* p = static_cast<const uint8_t*>(bits);
      EXPECT_EQ(std::count(p, p + bytes, uint8_t(0)), ptrdiff_t(bytes));
      std::memset(bits, 0xA5, bytes);
      EXPECT_TRUE(DeleteObject(h));
    }
  }
}

TEST(GdiBitmap, RefusesBadAndOversizedHeaders) {
  // In turn: no width, no height, negative width, an unsupported depth, then sizes whose
  // arithmetic leaves 32 bits. 70000 × 70000 × 4 is 19.6 billion bytes, and INT32_MIN, a top-down
  // height, has no positive counterpart in 32 bits.
  BITMAPINFO bad[] = {Info(0, 4, 24), Info(4, 0, 24), Info(-4, 4, 24), Info(4, 4, 7),
                      Info(70000, 70000, 32), Info(INT32_MAX, 2, 32), Info(2, INT32_MIN, 32)};
  HDC dc = CreateCompatibleDC(0);
  HBITMAP target = CreateCompatibleBitmap(0, 4, 4);
  SelectObject(dc, target);
  const uint8_t pixels[64] = {};
  for (BITMAPINFO& info : bad) {
    // Starts as a non-null value, so the null check below proves that the failing call itself
    // cleared the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0), 0u);
    EXPECT_EQ(bits, nullptr);
    // The same descriptions as a source of pixels draw nothing.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(SetDIBits(dc, target, 0, 4, pixels, &info, DIB_RGB_COLORS), 0);
  }
  DeleteDC(dc);
  DeleteObject(target);
}

TEST(GdiBitmap, BottomUpAndTopDownRowsThroughBlits) {
  // A 2 × 2 picture: top row red, bottom row blue, in both row orders.
  for (LONG height : {2, -2}) {
    // A positive height stores the bottom row first, a negative one the top row first.
    BITMAPINFO info = Info(2, height, 24);
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
    auto* p = static_cast<uint8_t*>(bits);
    // Two 24-bit pixels take 6 bytes, padded to 8, so the second row in memory starts at p + 8.
    uint8_t* top = height > 0 ? p + 8 : p;
    uint8_t* bottom = height > 0 ? p : p + 8;
    for (int x = 0; x < 2; ++x) {
      // Bytes within a pixel run blue, green, red, which puts red at offset 2 and blue at offset
      // 0.
      top[3 * x + 2] = 255;     // red
      bottom[3 * x + 0] = 255;  // blue
    }
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, h);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    // x = 2 is just past the right edge of a bitmap two pixels wide.
    EXPECT_EQ(GetPixel(dc, 2, 0), COLORREF(CLR_INVALID));
    DeleteDC(dc);
    DeleteObject(h);
  }
}

TEST(GdiBitmap, FreshMemoryDCHoldsMonochromeDefaults) {
  HDC dc = CreateCompatibleDC(0);
  ASSERT_NE(dc, 0u);
  BITMAP bm{};
  HBITMAP current = GetCurrentObject(dc, OBJ_BITMAP);
  ASSERT_EQ(GetObject(current, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  // The depth reported here is that of the device, not of the monochrome bitmap selected at the
  // moment.
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  // A bitmap compatible with it is monochrome too; one compatible with the screen is not.
  HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
  HBITMAP colour = CreateCompatibleBitmap(0, 4, 4);
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  GetObject(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(dc);
}

TEST(GdiBitmap, ObjectsDescribeThemselves) {
  HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
  LOGPEN lp{};
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, PS_DASH);
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
  LOGBRUSH lb{};
  EXPECT_EQ(GetObject(brush, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, BS_HATCHED);
  EXPECT_EQ(lb.lbHatch, uintptr_t(HS_CROSS));
  LOGFONTA in{};
  in.lfHeight = -13;
  std::strcpy(in.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&in);
  LOGFONTA out{};
  EXPECT_EQ(GetObject(font, sizeof out, &out), int(sizeof out));
  // The height keeps its sign: negative asks for a character height, positive for a cell height.
  EXPECT_EQ(out.lfHeight, -13);
  EXPECT_STREQ(out.lfFaceName, "Arial");
  // A device bitmap answers with its BITMAP record, also in the 24 bytes before bmBits.
  HBITMAP ddb = CreateCompatibleBitmap(0, 5, 3);
  BITMAP bm{};
  EXPECT_EQ(GetObject(ddb, 24, &bm), 24);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 20);
  DIBSECTION ds{};
  // The buffer has room for a DIBSECTION, but a device bitmap fills only the BITMAP part; the
  // returned size is how a caller tells the two kinds apart.
  EXPECT_EQ(GetObject(ddb, sizeof ds, &ds), int(sizeof(BITMAP)));
  EXPECT_EQ(GetObjectType(ddb), OBJ_BITMAP);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(font), HGDIOBJ(ddb)}) {
    EXPECT_TRUE(DeleteObject(o));
    // A deleted handle has no type any more, so the query gives 0 instead of the former kind.
    EXPECT_EQ(GetObjectType(o), 0u);
  }
}

TEST(GdiBitmap, DeadHandlesFailSoftlyAndSelectedObjectsStay) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP h = CreateCompatibleBitmap(0, 2, 2);
  // Keeps the DC's default bitmap, which must go back in before h can be deleted.
  HGDIOBJ old = SelectObject(dc, h);
  EXPECT_NE(old, 0u);
  EXPECT_FALSE(DeleteObject(h));  // selected
  HDC other = CreateCompatibleDC(0);
  EXPECT_EQ(SelectObject(other, h), 0u);  // a bitmap lives in one DC at a time
  // Selecting the old bitmap returns h and releases it from the DC, so the delete that follows
  // succeeds where the earlier one failed.
  EXPECT_EQ(SelectObject(dc, old), h);
  EXPECT_TRUE(DeleteObject(h));
  EXPECT_FALSE(DeleteObject(h));
  // From here on h is dead: selecting or querying it reports failure through the return value.
  EXPECT_EQ(SelectObject(dc, h), 0u);
  EXPECT_EQ(GetObject(h, sizeof(BITMAP), nullptr), 0);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  // The same holds for a dead DC: a colour query gives CLR_INVALID and a blit returns false.
  EXPECT_EQ(GetBkColor(dc), COLORREF(CLR_INVALID));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
}

}  // namespace
