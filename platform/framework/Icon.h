#pragma once
// Icons: the first image of an .ico file, drawn through its AND mask.

#include <memory>
#include <vector>

#include "platform/framework/Graphics.h"

class TIcon : public TGraphic {
  CORVATEL_CLASS(TIcon, TGraphic)
 public:
  TIcon();
  ~TIcon() override;

  void Assign(TPersistent* source) override;
  // Reads the directory and its first image (1 to 32 bits, with its AND mask); raises
  // EInvalidGraphic "L'icône n'est pas valide" for a damaged file or a compressed image.
  void LoadFromStream(TStream& stream) override;
  // Writes the icon file as it was read.
  void SaveToStream(TStream& stream) override;
  // Icons do not travel through the clipboard: both raise EInvalidGraphic.
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

  bool Empty() const override { return data_.empty(); }
  int32_t Width() const override;
  int32_t Height() const override;
  // An icon has the size of its image: raises EInvalidGraphicOperation.
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  // Clears the pixels where the mask is set, then puts the colour image over them.
  void Draw(TCanvas* canvas, const RECT& rect) override;

  // The colour image (32 bits) and the AND mask (1 bit, set where transparent).
  TBitmap* Image() { return image_.get(); }
  TBitmap* Mask() { return mask_.get(); }

 private:
  std::vector<uint8_t> data_;  // the file as read
  std::unique_ptr<TBitmap> image_;
  std::unique_ptr<TBitmap> mask_;
};
