#pragma once
// The GIF pack's picture class: the first frame of a GIF file on its logical screen, as an
// 8-bit bitmap with the file's colours. A frame with a transparent colour makes the picture
// transparent with that colour. Animation is not played.

#include "platform/framework/Graphics.h"

class TGifPackImage : public TBitmap {
  CORVATEL_CLASS(TGifPackImage, TBitmap)
 public:
  TGifPackImage();
  ~TGifPackImage() override;

  // Raises EInvalidGraphic for data that is not a GIF file or whose first frame is
  // damaged; the picture is then unchanged.
  void LoadFromStream(TStream& stream) override;
  // -1 when the first frame has no transparent colour.
  int TransparentIndex() const { return transparentIndex_; }

 private:
  int transparentIndex_ = -1;
};

// Module start and end: registers and unregisters "GIF".
void GifPackInitialization();
void GifPackFinalization();
