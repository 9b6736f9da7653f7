#pragma once
// The JPEG picture class over libjpeg.
//
// Loading keeps the compressed bytes and parses only the header; the pixels are decoded at
// the first draw, at the smallest of libjpeg's scales (1/8, 1/4, 1/2, 1) that still covers
// the destination, and kept for later draws at the same scale.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Graphics.h"

// Errors of libjpeg (with its message) and of the JPEG class.
CORVATEL_EXCEPTION(EJPEG, EInvalidGraphic);

class TJPEGImage : public TGraphic {
  CORVATEL_CLASS(TJPEGImage, TGraphic)
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  void Assign(TPersistent* source) override;
  // Reads the rest of the stream and parses the header; raises EJPEG when the header is
  // damaged or the picture would pass the memory budget. On error the picture is empty.
  void LoadFromStream(TStream& stream) override;
  // Writes the compressed bytes as they were loaded.
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

  bool Empty() const override { return data_.empty(); }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  // A JPEG picture has the size its data gives; these change nothing.
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t) override {}

  // Decodes on demand. A body that fails to decode raises EJPEG once; the failure is kept
  // and every later draw draws nothing.
  void Draw(TCanvas* canvas, const RECT& rect) override;

  bool Grayscale() const { return components_ == 1; }
  bool ProgressiveEncoding() const { return progressive_; }
  // The denominator of the scale of the kept decoded bitmap; 0 when none is kept.
  int ScaleDenominator() const { return bitmap_ ? scale_ : 0; }
  // The decoded bitmap for `scale` (1, 2, 4 or 8), decoding when needed; nullptr after a
  // failed decode.
  TBitmap* DecodedBitmap(int scale);

 private:
  void Clear();
  void Decode(int scale);

  std::vector<uint8_t> data_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int components_ = 0;
  bool progressive_ = false;
  bool failed_ = false;
  std::unique_ptr<TBitmap> bitmap_;
  int scale_ = 0;
};

// The scale denominator a draw of a width × height picture into a destW × destH rectangle
// uses: the largest of 8, 4, 2 whose scaled size still covers the destination, else 1.
int JpegScaleFor(int32_t width, int32_t height, int32_t destW, int32_t destH);

// Module start and end: registers and unregisters "jpeg" and "jpg".
void JpegInitialization();
void JpegFinalization();
