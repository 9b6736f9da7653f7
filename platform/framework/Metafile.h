#pragma once
// The metafile picture class: enhanced metafiles (EMF) and Windows metafiles (WMF, with or
// without the placeable header). Loading keeps the bytes and checks every record; drawing
// plays the records into the destination rectangle.

#include <cstdint>
#include <vector>

#include "platform/framework/Graphics.h"

class TMetafile : public TGraphic {
  CORVATEL_CLASS(TMetafile, TGraphic)
 public:
  TMetafile();
  ~TMetafile() override;

  void Assign(TPersistent* source) override;
  // Raises EInvalidGraphic "Le métafichier n'est pas valide" for data that is neither an
  // EMF nor a WMF file, or whose records are damaged; the picture is then unchanged.
  void LoadFromStream(TStream& stream) override;
  // Writes the bytes as they were loaded.
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

  bool Empty() const override { return data_.empty(); }
  // In pixels of a 96-dpi screen; setting them changes only the reported size.
  int32_t Width() const override { return width_; }
  void SetWidth(int32_t value) override;
  int32_t Height() const override { return height_; }
  void SetHeight(int32_t value) override;
  // A metafile draws only what its records draw, so it is always transparent.
  void SetTransparent(bool) override {}
  void Draw(TCanvas* canvas, const RECT& rect) override;

  bool Enhanced() const { return enhanced_; }

 private:
  std::vector<uint8_t> data_;
  bool enhanced_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
};
