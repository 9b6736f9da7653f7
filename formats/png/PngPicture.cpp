// The PNG picture object: settings, clearing and copying, reading and writing a file chunk
// by chunk, the clipboard, and the registration with the picture holder.

#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

CORVATEL_CLASS_IMPL(TPngPicture, TGraphic)

namespace {

// An unregistered chunk whose name starts with an upper-case letter is critical: the
// picture cannot be shown without understanding it. A zero first byte is kept raw.
bool IsCriticalName(const uint8_t* name) { return name[0] != 0 && (name[0] & 0x20) == 0; }

}  // namespace

TPngPicture::TPngPicture()
    : Canvas(std::make_unique<TCanvas>()), ChunkList(std::make_unique<TChunkList>(this)) {
  ResetGamma();
}

TPngPicture::~TPngPicture() {
  ClearChunks();
  ChunkList.reset();
  Canvas.reset();
}

void TPngPicture::ClearChunks() {
  ResetGamma();
  for (int32_t i = 0; i < ChunkList->SlotCount(); ++i) delete ChunkList->ChunkAt(i);
  ChunkList->Resize(0);
}

void TPngPicture::SetIdatBlockSize(int32_t size) { IdatBlockSize = size >= 65535 ? size : 65535; }

bool TPngPicture::HasHeader() const {
  TChunk* first = ChunkList->ChunkAt(0);
  return first && first->InheritsFrom(TChunkIHDR::StaticClass());
}

TChunkIHDR* TPngPicture::RequireHeader() const {
  if (!HasHeader()) Fail<EPNGHeaderNotPresent>(PngMessages::HeaderNotPresentText);
  return static_cast<TChunkIHDR*>(ChunkList->ChunkAt(0));
}

bool TPngPicture::Empty() const { return ChunkList->SlotCount() == 0; }

int32_t TPngPicture::Width() const { return HasHeader() ? static_cast<int32_t>(RequireHeader()->Width) : 0; }

int32_t TPngPicture::Height() const { return HasHeader() ? static_cast<int32_t>(RequireHeader()->Height) : 0; }

// --- Copying ---------------------------------------------------------------------------------

void TPngPicture::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    ClearChunks();
    return;
  }
  if (auto* png = As<TPngPicture>(source)) {
    CopyFromPNG(png);
    return;
  }
  if (auto* bitmap = As<TBitmap>(source)) {
    const COLORREF key = ColorToRGB(bitmap->TransparentColor());
    const bool transparent = bitmap->Transparent();
    AssignBitmapHandle(bitmap->Handle(), transparent, key);
    return;
  }
  TGraphic::Assign(source);
}

void TPngPicture::CopyFromPNG(TPngPicture* source) {
  if (source == this) return;
  Interlacing = source->Interlacing;
  SetIdatBlockSize(source->IdatBlockSize);
  DeflateLevel = source->DeflateLevel;
  RowFilters = source->RowFilters;
  ClearChunks();
  // The image is copied already corrected: its tables go along, so that the copy shows and
  // writes its pixels as the source does.
  std::memcpy(GammaLut, source->GammaLut, sizeof GammaLut);
  std::memcpy(InverseGammaLut, source->InverseGammaLut, sizeof InverseGammaLut);
  // The header comes first: it builds this picture's own image, which the later chunks
  // find through it.
  for (int32_t i = 0; i < source->ChunkList->SlotCount(); ++i) {
    TChunk* from = source->ChunkList->ChunkAt(i);
    if (!from) continue;
    TChunk* chunk = from->ChunkClassType()->create(this);
    ChunkList->Append(chunk);
    chunk->CopyFrom(from);
  }
}

// --- Reading and writing ---------------------------------------------------------------------

void TPngPicture::LoadFromStream(TStream& stream) {
  ClearChunks();
  uint8_t signature[8];
  if (ReadUpTo(stream, signature, 8) != 8 || std::memcmp(signature, PngSignature, 8) != 0)
    Fail<EPNGInvalidFileHeader>(PngMessages::InvalidFileHeaderText);

  bool sawImageData = false;
  for (;;) {
    uint8_t frame[8];
    // A length or a name cut short is the end of the file where a chunk should start.
    if (ReadUpTo(stream, frame, 8) != 8) Fail<EPngUnexpectedEnd>(PngMessages::UnexpectedEndText);
    const uint32_t length = ReadU32BE(frame);
    const uint8_t* name = frame + 4;
    const bool first = ChunkList->SlotCount() == 0;

    if (first && !SameChunkName(name, "IHDR")) Fail<EPNGIHDRNotFirst>(PngMessages::IhdrNotFirstText);
    // Such a length cannot be valid PNG; skipping it would also move the position back.
    if (length > kMaxChunkLength) Fail<EPngUnexpectedEnd>(PngMessages::UnexpectedEndText);

    // Chromaticities are dropped; image data after the first chunk of it were consumed by
    // the image-data reader or belong to a second, ignored run.
    if (SameChunkName(name, "cHRM") || (SameChunkName(name, "IDAT") && sawImageData)) {
      stream.Seek(static_cast<int64_t>(length) + 4, soCurrent);
      continue;
    }
    // A second header would rebuild the pixel store under the chunks that use it.
    if (!first && SameChunkName(name, "IHDR")) Fail<EPngInvalidIHDR>(PngMessages::InvalidIhdrText);
    if (SameChunkName(name, "IDAT")) sawImageData = true;

    TChunk* chunk = NewChunkByName(this, name);
    ChunkList->Append(chunk);
    if (chunk->ClassType() == TChunk::StaticClass() && IsCriticalName(name))
      Fail<EPNGUnknownCriticalChunk>(PngMessages::UnknownCriticalChunkText);
    if (!chunk->ReadFromStream(stream, name, length)) break;
    if (SameChunkName(name, "IEND")) break;
  }
  if (!sawImageData) Fail<EPNGNoImageData>(PngMessages::NoImageDataText);
}

void TPngPicture::SaveToStream(TStream& stream) {
  stream.WriteBuffer(PngSignature, 8);
  for (int32_t i = 0; i < ChunkList->SlotCount(); ++i)
    if (TChunk* chunk = ChunkList->ChunkAt(i)) chunk->WriteToStream(stream);
}

// --- Sizing ------------------------------------------------------------------------

void TPngPicture::SetWidth(int32_t value) { ResizeImage(value, Height()); }

void TPngPicture::SetHeight(int32_t value) { ResizeImage(Width(), value); }

// --- Clipboard -----------------------------------------------------------------------------------

void TPngPicture::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
  TBitmap bitmap;
  bitmap.SetWidth(Width());
  bitmap.SetHeight(Height());
  Draw(bitmap.Canvas(), RECT{0, 0, bitmap.Width(), bitmap.Height()});
  bitmap.SaveToClipboardFormat(format, data, palette);
}

void TPngPicture::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(format, data, palette);
  AssignBitmapHandle(bitmap.Handle(), false, 0);
}

// --- Module start-up -------------------------------------------------------------------------------

void PngCodecInitialization() {
  ReleaseChunkClasses();
  CrcTableBuilt = false;
  RegisterKnownChunkClasses();
  TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", TPngPicture::StaticClass());
}

void PngCodecFinalization() {
  TPicture::UnregisterGraphicClass(TPngPicture::StaticClass());
  ReleaseChunkClasses();
}
