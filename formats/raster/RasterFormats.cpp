// The frame the raster readers share and their registration with the picture holder.

#include "formats/raster/RasterFormats.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/RtlConsts.h"

// Supplies the steps the raster readers have in common: building a palette, reading past a short
// file's end, checking a picture's size, and tying file extensions to classes. A reader fills a
// TRasterPalette and passes it to AssignRasterPalette, which makes the system palette the bitmap
// takes over. Registration walks one table by extension and removal walks another by class, so a
// new reader needs rows in both. Apart from those constant tables, the functions work only on what
// the caller passes in.
void TRasterPalette::SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index < 0 || index > 255) return;
  palPalEntry[index] = PALETTEENTRY{red, green, blue, 0};
  // The count only grows here, so entries may be set in any order: entry 15 makes it 16, and
  // setting entry 3 afterwards leaves it at 16.
  palNumEntries = std::max<WORD>(palNumEntries, WORD(index + 1));
}

// Clamping comes before the narrowing to WORD, since 65537 would otherwise wrap to 1. Colours
// beyond a lowered count stay stored and reappear if the count grows again.
void TRasterPalette::SetEntryCount(int count) { palNumEntries = WORD(std::clamp(count, 0, 256)); }

void TRasterPalette::SetGrey() {
  for (int i = 0; i < 256; ++i) SetEntry(i, uint8_t(i), uint8_t(i), uint8_t(i));
}

void AssignRasterPalette(TBitmap& bitmap, const TRasterPalette& palette) {
  // Handing over no palette would drop the one the bitmap has.
  if (HPALETTE created = CreatePalette(palette.Record())) bitmap.SetPalette(created);
}

int64_t StreamRemaining(TStream& stream) {
  const int64_t position = stream.Position();
  return std::max<int64_t>(0, stream.Size() - position);
}

// Makes a single Read call without retrying, so a partial delivery is treated as the end of the
// data. A count of 0 or less returns before the buffer is touched.
int64_t ReadZeroFilled(TStream& stream, void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // A negative result counts as nothing delivered; otherwise the fill below would start before the
  // buffer.
  const int64_t got = std::max<int64_t>(0, stream.Read(buffer, count));
  // With a count of 10 and 4 bytes delivered, bytes 4 to 9 are cleared.
  if (got < count) std::memset(static_cast<uint8_t*>(buffer) + got, 0, size_t(count - got));
  return got;
}

void CheckPictureBudget(int64_t width, int64_t height, int bitsPerPixel) {
  int64_t bytes = 0;
  // Only the verdict matters here; the computed byte size is dropped.
  if (!CheckedPictureBytes(width, height, bitsPerPixel, bytes)) throw EOutOfMemory(SOutOfMemory);
}

namespace {

struct TRasterFormat {
  const char* extension;
  const char* description;
  // Holds the function rather than its result, so the class is fetched when registration runs, not
  // while the table is initialised.
  TGraphicClass (*graphicClass)();
};

// In this order; a reader's rows are enabled when its class lands.
const TRasterFormat kRasterFormats[] = {
    {"win", "Truevision images", &TTargaGraphic::StaticClass},
    {"vst", "Truevision images", &TTargaGraphic::StaticClass},
    {"vda", "Truevision images", &TTargaGraphic::StaticClass},
    {"tiff", "TIFF images", &TTIFFGraphic::StaticClass},
    {"tif", "TIFF images", &TTIFFGraphic::StaticClass},
    {"tga", "Truevision images", &TTargaGraphic::StaticClass},
    {"sgi", "SGI true color images", &TSGIGraphic::StaticClass},
    {"scr", "Word 5.x screen capture images", &TPCXGraphic::StaticClass},
    {"rpf", "SGI Wavefront images", &TRLAGraphic::StaticClass},
    {"rle", "Windows bitmap", &TBitmap::StaticClass},
    {"rla", "SGI Wavefront images", &TRLAGraphic::StaticClass},
    {"rgba", "SGI true color images", &TSGIGraphic::StaticClass},
    {"rgb", "SGI true color images", &TSGIGraphic::StaticClass},
    {"psd", "Photoshop images", &TPSDGraphic::StaticClass},
    {"ppm", "Portable pixel map images", &TPPMGraphic::StaticClass},
    {"pgm", "Portable grayscale images", &TPPMGraphic::StaticClass},
    {"pbm", "Portable b&w images", &TPPMGraphic::StaticClass},
    {"pic", "Autodesk images", &TAutodeskGraphic::StaticClass},
    {"pcx", "ZSoft PCX images", &TPCXGraphic::StaticClass},
    {"pdd", "Photoshop images", &TPSDGraphic::StaticClass},
    {"pcd", "Kodak Photo-CD images", &TPCDGraphic::StaticClass},
    {"pcc", "ZSoft PCC images", &TPCXGraphic::StaticClass},
    {"icb", "Truevision images", &TTargaGraphic::StaticClass},
    {"gif", "CompuServe images", &TGIFGraphic::StaticClass},
    {"dib", "Windows bitmap", &TBitmap::StaticClass},
    {"cut", "Dr. Halo images", &TCUTGraphic::StaticClass},
    {"cel", "Autodesk images", &TAutodeskGraphic::StaticClass},
    {"bw", "SGI black/white images", &TSGIGraphic::StaticClass},
};

// In this order; TBitmap is never unregistered, so "rle" and "dib" stay.
TGraphicClass (*const kRasterClasses[])() = {
    &TTargaGraphic::StaticClass,
    &TTIFFGraphic::StaticClass,
    &TSGIGraphic::StaticClass,
    &TPCXGraphic::StaticClass,
    &TAutodeskGraphic::StaticClass,
    &TPCDGraphic::StaticClass,
    &TPPMGraphic::StaticClass,
    &TCUTGraphic::StaticClass,
    &TGIFGraphic::StaticClass,
    &TRLAGraphic::StaticClass,
    &TPSDGraphic::StaticClass,
};

}  // namespace

void RegisterGraphicClasses() {
  for (const TRasterFormat& format : kRasterFormats)
    TPicture::RegisterFileFormat(format.extension, format.description, format.graphicClass());
}

// One call per class covers all its extensions, such as the five rows of TTargaGraphic.
void UnregisterGraphicClasses() {
  for (auto graphicClass : kRasterClasses) TPicture::UnregisterGraphicClass(graphicClass());
}
