#pragma once
// A picture class that reads like a bitmap and then removes its file, so that the
// selection step's date query finds nothing to open.

#include <string>

#include "platform/framework/Graphics.h"
#include "platform/framework/Units.h"

namespace app_test {

class TVanishingBitmap : public TBitmap {
  CORVATEL_CLASS(TVanishingBitmap, TBitmap)
 public:
  static inline std::string path;
  void LoadFromStream(TStream& stream) override;
};

// A unit that registers the class for "pcd" files and makes `file` the one that goes.
TUnit VanishingPcdUnit(const std::string& file);

}  // namespace app_test
