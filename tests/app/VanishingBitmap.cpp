/*
 * Loads a picture through the ordinary bitmap reader, then deletes the file named by a static path
 * that the unit's factory fills in.
 */
#include "tests/app/VanishingBitmap.h"

#include <filesystem>

namespace app_test {

CORVATEL_CLASS_IMPL(TVanishingBitmap, TBitmap)

void TVanishingBitmap::LoadFromStream(TStream& stream) {
  TBitmap::LoadFromStream(stream);
  std::filesystem::remove(path);
}

TUnit VanishingPcdUnit(const std::string& file) {
  // Set on the call itself, not at registration, so a later call redirects every earlier unit too.
  TVanishingBitmap::path = file;
  return TUnit{"Vanishing", [] { TPicture::RegisterFileFormat("pcd", "vanishing", TVanishingBitmap::StaticClass()); },
               [] { TPicture::UnregisterGraphicClass(TVanishingBitmap::StaticClass()); }};
}

}  // namespace app_test
