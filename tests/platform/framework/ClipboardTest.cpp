// The in-process clipboard with bitmaps and their palettes.

#include <gtest/gtest.h>

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Graphics.h"

namespace {

TEST(Clipboard, BitmapAndPaletteTravelThroughTheClipboard) {
  TBitmap source;
  source.SetPixelFormat(pf8bit);
  source.SetSize(3, 2);
  // Index 200 has meaning through the palette alone, so both this byte and entry 200 must survive
  // the trip.
  static_cast<uint8_t*>(source.ScanLine(0))[1] = 200;
  PALETTEENTRY sourceEntry{};
  GetPaletteEntries(source.Palette(), 200, 1, &sourceEntry);

  TClipboard* clipboard = Clipboard();
  clipboard->Assign(&source);
  EXPECT_TRUE(clipboard->HasFormat(CF_BITMAP));
  EXPECT_TRUE(clipboard->HasFormat(CF_PALETTE));
  // The clipboard holds a copy; were it the source's own handle, clearing the clipboard would
  // destroy the source's image.
  EXPECT_NE(clipboard->GetAsHandle(CF_BITMAP), source.Handle());

  TBitmap pasted;
  pasted.Assign(clipboard);
  EXPECT_EQ(pasted.PixelFormat(), pf8bit);
  EXPECT_EQ(pasted.Width(), 3);
  EXPECT_EQ(static_cast<uint8_t*>(pasted.ScanLine(0))[1], 200);
  PALETTEENTRY pastedEntry{};
  GetPaletteEntries(pasted.Palette(), 200, 1, &pastedEntry);
  EXPECT_EQ(pastedEntry.peRed, sourceEntry.peRed);
  EXPECT_EQ(pastedEntry.peBlue, sourceEntry.peBlue);

  TPicture picture;
  // The picture starts without a graphic and has to choose the class from the formats on offer,
  // here a bitmap.
  picture.Assign(clipboard);
  ASSERT_NE(As<TBitmap>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);

  // The clipboard keeps its own handles: the bitmap it held is gone after clearing.
  HANDLE held = clipboard->GetAsHandle(CF_BITMAP);
  clipboard->Clear();
  EXPECT_FALSE(clipboard->HasFormat(CF_BITMAP));
  // A type of 0 means that the GDI no longer knows the handle.
  EXPECT_EQ(GetObjectType(held), 0u);
}

TEST(Clipboard, UnknownFormatsAreRefused) {
  TBitmap b;
  EXPECT_THROW(b.LoadFromClipboardFormat(CF_TEXT, 1, 0), EInvalidGraphic);
  TPicture picture;
  EXPECT_THROW(picture.LoadFromClipboardFormat(CF_ENHMETAFILE + 100, 1, 0), EInvalidGraphic);
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
  Clipboard()->SetAsText("texte");
  EXPECT_EQ(Clipboard()->AsText(), "texte");
  // The formats are valid but none is an image, so assigning raises a conversion error, unlike the
  // direct calls above with an unsupported format.
  EXPECT_THROW(b.Assign(Clipboard()), EConvertError);
  // The clipboard is shared by the whole process, so the text is removed for the tests that
  // follow.
  Clipboard()->Clear();
}

}  // namespace
