// The in-process clipboard.

#include "platform/framework/Clipbrd.h"

CORVATEL_CLASS_IMPL(TClipboard, TPersistent)

TClipboard::TClipboard() = default;
// Clear frees the GDI handles still held, since the map itself stores plain handle values.
TClipboard::~TClipboard() { Clear(); }

void TClipboard::Open() { ++openCount_; }
void TClipboard::Close() {
  if (openCount_ > 0) --openCount_;
}

void TClipboard::Clear() {
  for (auto& [format, handle] : handles_) DeleteObject(handle);
  handles_.clear();
  text_.clear();
  hasText_ = false;
}

bool TClipboard::HasFormat(WORD format) const {
  if (format == CF_TEXT) return hasText_;
  return handles_.count(format) != 0;
}

// Text set through SetAsText lives in text_, so it is not found here.
HANDLE TClipboard::GetAsHandle(WORD format) const {
  auto it = handles_.find(format);
  return it == handles_.end() ? 0 : it->second;
}

void TClipboard::SetAsHandle(WORD format, HANDLE value) {
  auto it = handles_.find(format);
  if (it != handles_.end()) {
    // Storing the same handle again must not free it, or the map would keep a dead object.
    if (it->second == value) return;
    DeleteObject(it->second);
    handles_.erase(it);
  }
  // A value of 0 just drops the format, whose old handle is already freed.
  if (value) handles_[format] = value;
}

std::string TClipboard::AsText() const { return text_; }

void TClipboard::SetAsText(const std::string& text) {
  // Clear also resets hasText_, so the flag has to be set after it.
  Clear();
  text_ = text;
  hasText_ = true;
}

void TClipboard::AssignGraphic(TGraphic* graphic) {
  WORD format = 0;
  HANDLE data = 0;
  HPALETTE palette = 0;
  // The graphic is asked for its data before Clear, so if it throws, the old contents stay.
  graphic->SaveToClipboardFormat(format, data, palette);
  Clear();
  // Data that comes without a format cannot be stored, so it is freed instead of leaking.
  if (format && data) SetAsHandle(format, data);
  else if (data) DeleteObject(data);
  if (palette) SetAsHandle(CF_PALETTE, palette);
}

void TClipboard::Assign(TPersistent* source) {
  if (auto* picture = As<TPicture>(source)) {
    if (picture->Graphic()) AssignGraphic(picture->Graphic());
    else Clear();
    return;
  }
  if (auto* graphic = As<TGraphic>(source)) {
    AssignGraphic(graphic);
    return;
  }
  TPersistent::Assign(source);
}

void TClipboard::AssignTo(TPersistent* dest) {
  const HPALETTE palette = GetAsHandle(CF_PALETTE);
  if (auto* picture = As<TPicture>(dest)) {
    // The map is ordered by format number, so CF_BITMAP (2) is tried before CF_ENHMETAFILE (14).
    for (const auto& [format, handle] : handles_) {
      if (format != CF_PALETTE && TPicture::SupportsClipboardFormat(format)) {
        picture->LoadFromClipboardFormat(format, handle, palette);
        return;
      }
    }
  } else if (auto* graphic = As<TGraphic>(dest)) {
    if (HANDLE bitmap = GetAsHandle(CF_BITMAP)) {
      graphic->LoadFromClipboardFormat(CF_BITMAP, bitmap, palette);
      return;
    }
  }
  TPersistent::AssignTo(dest);
}

TClipboard* Clipboard() {
  // Never destroyed: its handles must not outlive the GDI at process exit.
  static TClipboard* clipboard = new TClipboard();
  return clipboard;
}
