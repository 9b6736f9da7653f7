#pragma once
// The clipboard: an in-process store of data handles by format, with text, and the copying
// of pictures to and from it.

#include <map>
#include <string>

#include "platform/framework/Graphics.h"

constexpr WORD CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_PALETTE = 9,
               CF_ENHMETAFILE = 14;
// Raised by the picture classes for a clipboard format they do not read.
inline constexpr const char* SUnknownClipboardFormat = "Format de presse-papiers non supporté";

class TClipboard : public TPersistent {
  CORVATEL_CLASS(TClipboard, TPersistent)
 public:
  TClipboard();
  ~TClipboard() override;

  // Nesting count only: the store belongs to this process and is always available.
  void Open();
  void Close();
  // Frees every handle held.
  void Clear();
  bool HasFormat(WORD format) const;
  // The handle held for `format`, 0 when none; the clipboard keeps it.
  HANDLE GetAsHandle(WORD format) const;
  // Replaces the handle of `format`; the clipboard owns GDI handles given to it.
  void SetAsHandle(WORD format, HANDLE value);
  std::string AsText() const;
  void SetAsText(const std::string& text);

  // A picture, a picture holder or a graphic: stores its clipboard format (and palette).
  void Assign(TPersistent* source) override;

 protected:
  // Into a picture holder or a graphic: the first stored format a picture class reads.
  void AssignTo(TPersistent* dest) override;

 private:
  void AssignGraphic(TGraphic* graphic);
  std::map<WORD, HANDLE> handles_;
  std::string text_;
  bool hasText_ = false;
  int openCount_ = 0;
};

// The process's clipboard.
TClipboard* Clipboard();
