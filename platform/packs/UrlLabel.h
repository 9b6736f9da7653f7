#pragma once
// A label for a link: its text takes the hover colour while the mouse is over it, it shows
// the hand cursor, and a click opens the link through the desktop.

#include <functional>
#include <string>

#include "platform/framework/Controls.h"

enum TUrlAlignment { uaLeftJustify, uaRightJustify, uaCenter };
enum TUrlLayout { ulTop, ulCenter, ulBottom };

// Opens a link; true when it was handed on. The default starts `xdg-open` with the link
// as its one argument (never through a shell). Tests and screens without a desktop put
// their own in place; nullptr restores the default.
using TUrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(TUrlOpener opener);
bool OpenUrl(const std::string& url);

class TUrlLabel : public TGraphicControl {
  CORVATEL_CLASS(TUrlLabel, TGraphicControl)
 public:
  explicit TUrlLabel(TComponent* owner);
  ~TUrlLabel() override;

  const std::string& Url() const { return url_; }
  void SetUrl(const std::string& v) { url_ = v; }
  TColor HoverColor() const { return hoverColor_; }
  void SetHoverColor(TColor v) { hoverColor_ = v; Invalidate(); }
  TUrlAlignment Alignment() const { return alignment_; }
  void SetAlignment(TUrlAlignment v) { alignment_ = v; Invalidate(); }
  TUrlLayout Layout() const { return layout_; }
  void SetLayout(TUrlLayout v) { layout_ = v; Invalidate(); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool Hovered() const { return hovered_; }

  void Click() override;

 protected:
  void Paint() override;
  void MouseEnter() override;
  void MouseLeave() override;
  void TextChanged() override { Invalidate(); }

 private:
  std::string url_;
  TColor hoverColor_ = 0x0080FF;
  TUrlAlignment alignment_ = uaLeftJustify;
  TUrlLayout layout_ = ulTop;
  bool transparent_ = false;
  bool hovered_ = false;
};

extern const TIdentTable kUrlAlignmentNames;
extern const TIdentTable kUrlLayoutNames;
