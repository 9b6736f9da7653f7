#pragma once
// The graphics core of the framework: colours, pens, brushes, fonts, the canvas, the
// abstract picture class, the bitmap, the picture holder and its file-format registry.
//
// This header is the contract the picture classes (raster readers, PNG codec, JPEG,
// metafiles) are written against.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/winapi/Windows.h"

class TCanvas;
class TGraphic;
class TPicture;

// --- Colours ---------------------------------------------------------------------------
// Red in the low byte, then green, then blue. A high byte of 0x80 (a negative value) is a
// system colour whose index is the low byte; ColorToRGB turns it into RGB.
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                 clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000,
                 clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00,
                 clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF, clNone = 0x1FFFFFFF, clDefault = 0x20000000;
// System colours: clSystemColor | COLOR_xxx index.
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                 clMenu = clSystemColor | 4, clWindow = clSystemColor | 5,
                 clWindowFrame = clSystemColor | 6, clMenuText = clSystemColor | 7,
                 clWindowText = clSystemColor | 8, clCaptionText = clSystemColor | 9,
                 clActiveBorder = clSystemColor | 10, clInactiveBorder = clSystemColor | 11,
                 clAppWorkSpace = clSystemColor | 12, clHighlight = clSystemColor | 13,
                 clHighlightText = clSystemColor | 14, clBtnFace = clSystemColor | 15,
                 clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                 clBtnText = clSystemColor | 18, clInactiveCaptionText = clSystemColor | 19,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24, clHotLight = clSystemColor | 26,
                 clGradientActiveCaption = clSystemColor | 27,
                 clGradientInactiveCaption = clSystemColor | 28;
// System colours through the system colour table (GetSysColor); others unchanged.
COLORREF ColorToRGB(TColor color);
// "clRed", "$00BBGGRR" or a decimal; false when the text is none of these.
bool IdentToColor(const std::string& text, TColor& color);

// --- Palettes ----------------------------------------------------------------------------
// The framework's 16-colour system palette, shared by the process. TBitmap::SetPalette copies
// it rather than taking it, so it may be handed to any bitmap.
HPALETTE SystemPalette16();
// A new palette with the entries of `palette`; 0 for 0.
HPALETTE CopyPalette(HPALETTE palette);

// --- Events ----------------------------------------------------------------------------
using TNotifyEvent = std::function<void(TObject* sender)>;
enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const RECT& r, const std::string& msg)>;

// --- Pens, brushes, fonts ----------------------------------------------------------------
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                   bsDiagCross };
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;  // a set of TFontStyle bits
enum TFontPitch { fpDefault, fpVariable, fpFixed };

class TGraphicsObject : public TPersistent {
  CORVATEL_CLASS(TGraphicsObject, TPersistent)
 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

class TPen : public TGraphicsObject {
  CORVATEL_CLASS(TPen, TGraphicsObject)
 public:
  TPen();
  ~TPen() override;
  void Assign(TPersistent* source) override;
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle v);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode v);
  HPEN Handle();  // made on demand from the settings

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  HPEN handle_ = 0;
};

class TBrush : public TGraphicsObject {
  CORVATEL_CLASS(TBrush, TGraphicsObject)
 public:
  TBrush();
  ~TBrush() override;
  void Assign(TPersistent* source) override;
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle v);
  HBRUSH Handle();

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  HBRUSH handle_ = 0;
  bool ownsHandle_ = false;
};

class TFont : public TGraphicsObject {
  CORVATEL_CLASS(TFont, TGraphicsObject)
 public:
  TFont();
  ~TFont() override;
  void Assign(TPersistent* source) override;
  const std::string& Name() const { return name_; }
  void SetName(const std::string& v);
  int Size() const;  // points at 96 pixels per inch
  void SetSize(int points);
  int Height() const { return height_; }  // negative: character height in pixels
  void SetHeight(int v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v);
  int Charset() const { return charset_; }
  void SetCharset(int v);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch v);
  HFONT Handle();

 private:
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  int charset_ = 1;  // DEFAULT_CHARSET
  TFontPitch pitch_ = fpDefault;
  HFONT handle_ = 0;
};

// --- Canvas ----------------------------------------------------------------------------

class TCanvas : public TPersistent {
  CORVATEL_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  ~TCanvas() override;

  HDC Handle();  // made on demand by CreateHandle for canvases that own their DC
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return handle_ != 0; }
  TPen* Pen() { return pen_.get(); }
  TBrush* Brush() { return brush_.get(); }
  TFont* Font() { return font_.get(); }
  DWORD CopyMode() const { return copyMode_; }
  void SetCopyMode(DWORD rop) { copyMode_ = rop; }
  RECT ClipRect();

  void Draw(int x, int y, TGraphic* graphic);
  // Lets the graphic draw itself into `rect`; nothing happens for nullptr or an empty one.
  void StretchDraw(const RECT& rect, TGraphic* graphic);
  void CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect);
  void FillRect(const RECT& rect);
  void FrameRect(const RECT& rect);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Polygon(const std::vector<POINT>& points);
  void Polyline(const std::vector<POINT>& points);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  POINT PenPos() const { return penPos_; }
  void TextOut(int x, int y, const std::string& text);
  void TextRect(const RECT& rect, int x, int y, const std::string& text);
  SIZE TextExtent(const std::string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);
  void Lock();
  void Unlock();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void CreateHandle() {}
  void Changing();
  void Changed();
  void RequiredState();  // a DC with the current pen, brush and font selected
  // Puts the DC's own objects back, so pens, brushes and fonts can be deleted.
  void DeselectHandles();

 private:
  void PenChanged();
  void BrushChanged();
  void FontChanged();

  HDC handle_ = 0;
  HGDIOBJ oldPen_ = 0, oldBrush_ = 0, oldFont_ = 0;
  bool penSelected_ = false, brushSelected_ = false, fontSelected_ = false;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TFont> font_;
  DWORD copyMode_ = 0x00CC0020;  // SRCCOPY
  POINT penPos_{};
  int lockCount_ = 0;
};

// --- The abstract picture class ----------------------------------------------------------
class TGraphic : public TPersistent {
  CORVATEL_CLASS(TGraphic, TPersistent)
 public:
  TGraphic() = default;
  ~TGraphic() override = default;

  // Opens the file for reading (others may read it too) and calls LoadFromStream.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) = 0;
  virtual void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) = 0;

  virtual bool Empty() const = 0;
  virtual int32_t Width() const = 0;
  virtual void SetWidth(int32_t value) = 0;
  virtual int32_t Height() const = 0;
  virtual void SetHeight(int32_t value) = 0;
  virtual HPALETTE Palette() { return 0; }
  virtual void SetPalette(HPALETTE) {}
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);
  bool Modified() const { return modified_; }
  void SetModified(bool value);
  // Set when the picture's palette changed and the display has not yet taken it.
  bool PaletteModified() const { return paletteModified_; }
  void SetPaletteModified(bool value) { paletteModified_ = value; }
  // Draws the picture stretched into `rect` of the canvas.
  virtual void Draw(TCanvas* canvas, const RECT& rect) = 0;

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  virtual void Changed(TObject* sender);
  void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                const RECT& r, const std::string& msg);

 private:
  bool transparent_ = false;
  bool modified_ = false;
  bool paletteModified_ = false;
};
using TGraphicClass = const TClass*;

// --- The bitmap ------------------------------------------------------------------------
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
// Bits of one pixel in a bitmap's rows: 16 for both 15- and 16-bit formats, 32 for the
// device's format (the display is 32 bits deep) and pfCustom.
int BitsPerPixel(TPixelFormat format);
enum TTransparentMode { tmAuto, tmFixed };
enum TBitmapHandleType { bmDIB, bmDDB };

class TBitmapImage;  // the DIB section with its colour table, and the palette

class TBitmap : public TGraphic {
  CORVATEL_CLASS(TBitmap, TGraphic)
 public:
  TBitmap();
  ~TBitmap() override;

  // From a bitmap: format, size, pixels, a copy of the palette and the transparency
  // settings; nullptr empties the image. Other sources copy themselves through AssignTo.
  void Assign(TPersistent* source) override;
  // Windows and OS/2 bitmap files. A damaged file raises EInvalidGraphic "L'image bitmap
  // n'est pas valide" (EOutOfResources past the memory budget); the bitmap is replaced
  // only by a complete load.
  void LoadFromStream(TStream& stream) override;
  // "BM" file header, 40-byte info header, colour table, rows bottom-up; pf16bit adds its
  // three bit masks. An empty bitmap writes nothing.
  void SaveToStream(TStream& stream) override;
  // CF_BITMAP only (EInvalidGraphic otherwise): copies the bitmap and the palette given.
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
  // CF_BITMAP with a copy of the image and of the palette, both the caller's; 0 when empty.
  void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

  bool Empty() const override;
  int32_t Width() const override;
  // Raises EOutOfResources when the new image would pass the memory budget.
  void SetWidth(int32_t value) override;
  int32_t Height() const override;
  void SetHeight(int32_t value) override;
  void SetSize(int32_t width, int32_t height);
  HPALETTE Palette() override;
  // The bitmap owns the palette from now on; its entries become the DIB colour table.
  void SetPalette(HPALETTE value) override;
  // StretchBlt in COLORONCOLOR with the canvas's copy mode; when Transparent, the pixels of
  // TransparentColor leave the canvas as it was.
  void Draw(TCanvas* canvas, const RECT& rect) override;

  TPixelFormat PixelFormat() const;
  // Converts an existing image; an empty one takes the format for the next sizing.
  void SetPixelFormat(TPixelFormat value);
  // The address of row `row` (0 = top) of the pixel memory, valid until size or format
  // change; raises EInvalidGraphic for a row outside the image.
  void* ScanLine(int32_t row);
  TCanvas* Canvas();
  HBITMAP Handle();
  // Takes ownership of the handle; 0 empties the image (the palette stays).
  void SetHandle(HBITMAP value);
  HBITMAP ReleaseHandle();
  HPALETTE ReleasePalette();
  TBitmapHandleType HandleType() const;
  void SetHandleType(TBitmapHandleType value);
  bool Monochrome() const;
  void SetMonochrome(bool value);
  // tmAuto: the bottom-left pixel; tmFixed: the colour set.
  TColor TransparentColor();
  void SetTransparentColor(TColor value);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode value);
  void Dormant();
  void FreeImage();

 protected:
  void Changed(TObject* sender) override;

 private:
  friend class TBitmapCanvas;
  // Replaces the image by one of `width` × `height` in `format`, keeping the pixels that
  // both share (top-left aligned); raises EOutOfResources past the memory budget.
  void Reallocate(int32_t width, int32_t height, TPixelFormat format, HPALETTE newPalette = 0);
  // The canvas lets go of its device context before the image changes under it.
  void ReleaseCanvasContext();
  // The colour table from the palette, then into the DIB.
  void UpdateColorTable();
  void WriteColorTable();
  void CopyFromHandle(HBITMAP bitmap, HPALETTE palette);

  std::shared_ptr<TBitmapImage> image_;
  std::unique_ptr<TCanvas> canvas_;
  TTransparentMode transparentMode_ = tmAuto;
  TColor transparentColor_ = clDefault;
};

// --- The file-format registry and the picture holder ----------------------------------------
struct TFileFormat {
  std::string extension;  // lower case, no dot
  std::string description;
  TGraphicClass graphicClass;
};

// One registry per process, shared by every picture holder. Built-in entries (wmf, emf,
// ico, bmp) are made when it is first used.
class TFileFormatsList {
 public:
  static TFileFormatsList& Instance();
  void Add(const std::string& extension, const std::string& description, TGraphicClass cls);
  // Lower-cases the query and scans from the last entry to the first; nullptr when none.
  TGraphicClass FindExt(const std::string& extension) const;
  TGraphicClass FindClassName(const std::string& className) const;
  // Removes every entry whose class is `cls` or descends from it.
  void Remove(TGraphicClass cls);
  const std::vector<TFileFormat>& Entries() const { return entries_; }

 private:
  TFileFormatsList();
  std::vector<TFileFormat> entries_;
};

class TPicture : public TPersistent {
  CORVATEL_CLASS(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return graphic_.get(); }
  // A copy of `value` (of its class); nullptr frees the picture. Signals OnChange.
  void SetGraphic(TGraphic* value);
  // The picture as a bitmap, replacing another kind with an empty bitmap.
  TBitmap* Bitmap();
  int32_t Width() const;   // 0 when empty
  int32_t Height() const;

  // Takes the extension without its dot; an unknown or empty one raises EInvalidGraphic
  // "Extension de fichier image inconnue (.%s)" before the disk is touched. On error the
  // previous picture is kept and the error passes on.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  void Assign(TPersistent* source) override;

  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 TGraphicClass cls);
  // Removes the file-format and clipboard-format entries of `cls` and its descendants.
  static void UnregisterGraphicClass(TGraphicClass cls);

  // Clipboard formats: CF_BITMAP reads as a TBitmap from the start; later entries win.
  static void RegisterClipboardFormat(WORD format, TGraphicClass cls);
  static bool SupportsClipboardFormat(WORD format);
  // Raises EInvalidGraphic "Format de presse-papiers non supporté" for an unknown format.
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette);
  void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette);

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void AssignTo(TPersistent* dest) override;
  virtual void Changed(TObject* sender);

 private:
  void HookProgress(TGraphic& graphic);
  void Install(std::unique_ptr<TGraphic> graphic);
  std::unique_ptr<TGraphic> graphic_;
};
