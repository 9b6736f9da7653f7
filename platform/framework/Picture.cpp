// The file-format registry and the picture holder.

#include <algorithm>

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Icon.h"
#include "platform/framework/Metafile.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TPicture, TPersistent)

namespace {
struct TClipboardFormat {
  WORD format;
  TGraphicClass graphicClass;
};

// The list lives inside the function so that it exists from the first call on, even when
// RegisterClipboardFormat() runs from another file's static initialization. Bitmaps are already in
// it by then.
std::vector<TClipboardFormat>& ClipboardFormats() {
  static std::vector<TClipboardFormat> formats{{CF_BITMAP, TBitmap::StaticClass()}};
  return formats;
}
}  // namespace

// --- The file-format registry ----------------------------------------------------------

TFileFormatsList::TFileFormatsList() {
  Add("wmf", "Métafichiers", TMetafile::StaticClass());
  Add("emf", "Métafichiers améliorés", TMetafile::StaticClass());
  Add("ico", "Icônes", TIcon::StaticClass());
  Add("bmp", "Bitmaps", TBitmap::StaticClass());
}

TFileFormatsList& TFileFormatsList::Instance() {
  static TFileFormatsList list;
  return list;
}

void TFileFormatsList::Add(const std::string& extension, const std::string& description,
                           TGraphicClass cls) {
  // Extensions are kept in lower case and without the dot, the form FindExt() compares with.
  // Duplicates are accepted and simply go to the end.
  entries_.push_back(TFileFormat{LowerCase(extension), description, cls});
}

TGraphicClass TFileFormatsList::FindExt(const std::string& extension) const {
  const std::string wanted = LowerCase(extension);
  // Searched from the back, so the latest registration wins. A class added for "bmp" takes over
  // from TBitmap, and once it is removed the built-in entry answers again.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->extension == wanted) return it->graphicClass;
  return nullptr;
}

// Class names are matched without regard to case, and only classes that have an entry here can be
// found. An unknown name gives null, not an exception.
TGraphicClass TFileFormatsList::FindClassName(const std::string& className) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (SameText(it->graphicClass->name, className)) return it->graphicClass;
  return nullptr;
}

void TFileFormatsList::Remove(TGraphicClass cls) {
  // The test is on ancestry, so formats of classes derived from cls go as well. One class may hold
  // several entries, as TMetafile does for "wmf" and "emf".
  std::erase_if(entries_, [cls](const TFileFormat& f) { return f.graphicClass->InheritsFrom(cls); });
}

// --- The picture holder ------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

namespace {
// Makes an empty graphic of a class known only at run time. A null class, a class without a create
// function and an object that is no TGraphic all end in EInvalidGraphic; the object of the last
// case is deleted first, as nothing owns it yet.
std::unique_ptr<TGraphic> CreateGraphic(TGraphicClass cls) {
  TObject* object = cls && cls->create ? cls->create() : nullptr;
  auto* graphic = dynamic_cast<TGraphic*>(object);
  if (!graphic) {
    delete object;
    throw EInvalidGraphic(SInvalidImage);
  }
  return std::unique_ptr<TGraphic>(graphic);
}
}  // namespace

// The handler looks up OnProgress at each call, so an event set on the picture later still gets
// the reports. It captures this picture, which the graphic must therefore not outlive.
void TPicture::HookProgress(TGraphic& graphic) {
  graphic.OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent,
                              bool redraw, const RECT& r, const std::string& msg) {
    if (OnProgress) OnProgress(sender, stage, percent, redraw, r, msg);
  };
}

// Takes ownership and destroys the previous graphic, so pointers to that one are dead afterwards.
// The load and copy paths finish their work before coming here, which keeps the old graphic when
// they fail.
void TPicture::Install(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) {
    graphic_->OnChange = [this](TObject* sender) { Changed(sender); };
    HookProgress(*graphic_);
  }
  // Reported once, after the handlers are in place, and also when the picture has just been
  // emptied.
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* value) {
  if (!value) {
    Install(nullptr);
    return;
  }
  // The picture's own graphic needs no copy, and no change is reported for it.
  if (value == graphic_.get()) return;
  // The caller keeps its object; the picture gets a copy of the same run-time class.
  std::unique_ptr<TGraphic> copy = CreateGraphic(value->ClassType());
  copy->Assign(value);
  Install(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
  // Asking for the bitmap can change the picture: a graphic of another kind, or none, is replaced
  // by a new TBitmap, and OnChange fires. The cast below relies on this.
  if (!As<TBitmap>(graphic_.get())) Install(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

int32_t TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int32_t TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) {
  std::string extension = ExtractFileExt(fileName);
  // Drops the leading dot: "photo.BMP" gives "BMP", which FindExt() lowers to "bmp".
  if (!extension.empty()) extension.erase(0, 1);
  TGraphicClass cls = TFileFormatsList::Instance().FindExt(extension);
  if (!cls) throw EInvalidGraphic(Format(SUnknownExtension, extension));
  std::unique_ptr<TGraphic> graphic = CreateGraphic(cls);
  HookProgress(*graphic);  // a reader reports its progress while it loads
  graphic->LoadFromFile(fileName);  // on error the new object goes, the old one stays
  Install(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* picture = As<TPicture>(source)) {
    SetGraphic(picture->Graphic());
  } else if (auto* graphic = As<TGraphic>(source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(source);
  }
}

void TPicture::AssignTo(TPersistent* dest) {
  if (auto* graphic = As<TGraphic>(dest)) {
    graphic->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

void TPicture::Changed(TObject*) {
  // The picture names itself as the sender, even when the change came from the graphic inside it.
  if (OnChange) OnChange(this);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicClass cls) {
  TFileFormatsList::Instance().Add(extension, description, cls);
}

void TPicture::UnregisterGraphicClass(TGraphicClass cls) {
  // Both lists must be purged, or a later load from a file or the clipboard would still create the
  // class.
  TFileFormatsList::Instance().Remove(cls);
  std::erase_if(ClipboardFormats(),
                [cls](const TClipboardFormat& f) { return f.graphicClass->InheritsFrom(cls); });
}

void TPicture::RegisterClipboardFormat(WORD format, TGraphicClass cls) {
  ClipboardFormats().push_back(TClipboardFormat{format, cls});
}

namespace {
TGraphicClass FindClipboardClass(WORD format) {
  const auto& formats = ClipboardFormats();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->format == format) return it->graphicClass;
  return nullptr;
}
}  // namespace

bool TPicture::SupportsClipboardFormat(WORD format) { return FindClipboardClass(format) != nullptr; }

void TPicture::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
  TGraphicClass cls = FindClipboardClass(format);
  if (!cls) throw EInvalidGraphic(SUnknownClipboardFormat);
  std::unique_ptr<TGraphic> graphic = CreateGraphic(cls);
  // Loaded before it is installed, so an exception here leaves the current graphic untouched.
  graphic->LoadFromClipboardFormat(format, data, palette);
  Install(std::move(graphic));
}

void TPicture::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
  // Cleared first, so an empty picture hands back zeros instead of the caller's old values.
  format = 0;
  data = 0;
  palette = 0;
  if (graphic_) graphic_->SaveToClipboardFormat(format, data, palette);
}
