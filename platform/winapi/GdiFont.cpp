// Fonts: face names resolved through fontconfig, glyphs rendered by FreeType (grey
// anti-aliased) and cached per face and pixel size.

#include "platform/winapi/GdiFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace gdi {
namespace {

// Turns a logical font into a sized FreeType face, and a code point into a rendered coverage
// bitmap. A request has its face name substituted, is resolved to a font file through fontconfig,
// and is then opened at the wanted height, where the metrics are worked out. Resolved files and
// opened faces are cached, and each face keeps its own rendered glyphs. One library object, made
// on first use and destroyed at exit, owns the faces, so the pointers handed out last until then.
// The caches are not locked, so calls must come one at a time.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The faces the program names, mapped to installed metric-compatible ones.
std::string Substitute(const std::string& face) {
  // Names are compared in lower case, but an unlisted one is returned as spelled. An empty name
  // takes the sans-serif face.
  std::string f = Lower(face);
  if (f.empty() || f == "arial" || f == "ms sans serif" || f == "tahoma" ||
      f == "ms shell dlg" || f == "ms shell dlg 2" || f == "system")
    return "Liberation Sans";
  if (f == "times new roman") return "Liberation Serif";
  if (f == "courier new") return "Liberation Mono";
  return face;
}

struct FileKey {
  std::string file;
  int index = 0;
  bool bold = false, italic = false;  // styles the file lacks and FreeType must make
  // The synthetic styles are part of the order because one file may serve both plain and
  // emboldened text, and those need separate glyph caches.
  bool operator<(const FileKey& o) const {
    return std::tie(file, index, bold, italic) < std::tie(o.file, o.index, o.bold, o.italic);
  }
};

class Library {
 public:
  static Library& Get() {
    if (!instance_) {
      instance_ = new Library;
      // Fonts serve until exit; then FreeType and fontconfig give their memory back.
      static bool registered = false;
      // Keeps the exit handler to one registration, even if the object is made again after
      // Shutdown.
      if (!registered) {
        registered = true;
        std::atexit(Shutdown);
      }
    }
    return *instance_;
  }

  static void Shutdown() {
    // FreeType's objects go before fontconfig is closed. The pointer is cleared so that a later
    // Get builds a new object instead of using a deleted one.
    delete instance_;
    instance_ = nullptr;
    FcFini();
  }

  ~Library() {
    // Faces must be closed before the FreeType library that made them. A face whose file did not
    // open has a null `ft`.
    for (auto& [key, face] : faces_)
      if (face->ft) FT_Done_Face(static_cast<FT_Face>(face->ft));
    faces_.clear();
    if (ft_) FT_Done_FreeType(ft_);
  }

  FontFace* Face(const LOGFONTA& log) {
    int weight = log.lfWeight == 0 ? FW_NORMAL : int(log.lfWeight);
    // Weights from 600 up ask for bold, so 500 resolves to the regular file and 700 to the bold
    // one.
    bool bold = weight >= 600, italic = log.lfItalic != 0;
    FileKey file = Resolve(log.lfFaceName, bold, italic);
    // The sign stays in the cache key because it changes the meaning: -12 is an em of 12 pixels,
    // 12 a cell of that height. Zero falls back to -12.
    int height = log.lfHeight == 0 ? -12 : int(log.lfHeight);
    auto key = std::make_tuple(file, height);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.get();
    // Open returns an object even when loading fails, so a failure is cached too and not tried
    // again.
    auto face = Open(file, height);
    FontFace* raw = face.get();
    faces_.emplace(key, std::move(face));
    return raw;
  }

  FontFace* Fallback(int pixelSize) {
    // The size is negated to ask for an em size. The cache is shared with Face, so an equal
    // request there finds the same object.
    auto key = std::make_tuple(Resolve("DejaVu Sans", false, false), -pixelSize);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.get();
    auto face = Open(std::get<0>(key), -pixelSize);
    FontFace* raw = face.get();
    faces_.emplace(key, std::move(face));
    return raw;
  }

 private:
  Library() {
    if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
    FcInit();
  }

  FileKey Resolve(const std::string& name, bool bold, bool italic) {
    std::string family = Substitute(name);
    auto cacheKey = std::make_tuple(Lower(family), bold, italic);
    auto hit = resolved_.find(cacheKey);
    if (hit != resolved_.end()) return hit->second;
    FileKey key = Match(family, bold, italic);
    // If this family is missing too, the empty file name is cached and Open builds a face without
    // glyphs.
    if (key.file.empty()) key = Match("DejaVu Sans", bold, italic);
    resolved_.emplace(cacheKey, key);
    return key;
  }

  // The file fontconfig chooses for a family; empty when the family is not installed
  // (fontconfig always answers with something, so its family is compared).
  FileKey Match(const std::string& family, bool bold, bool italic) {
    FileKey key;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects a pattern that has been through both substitution steps, so their order
    // before it matters.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return key;
    FcChar8* file = nullptr;
    FcChar8* found = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    // A face may carry several family names (localised ones among them).
    bool named = false;
    for (int i = 0; !named && FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i)
      named = Lower(reinterpret_cast<const char*>(found)) == Lower(family);
    if (named && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      // The string belongs to the match, so it is copied before the match is destroyed.
      key.file = reinterpret_cast<const char*>(file);
      key.index = index;
      // A style is synthesised only when it was asked for and the file found does not already have
      // it.
      key.bold = bold && weight < FC_WEIGHT_DEMIBOLD;
      key.italic = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return key;
  }

  std::unique_ptr<FontFace> Open(const FileKey& file, int height) {
    auto face = std::make_unique<FontFace>();
    face->file = file.file;
    face->emboldenSynthetic = file.bold;
    face->obliqueSynthetic = file.italic;
    FT_Face ft = nullptr;
    if (!ft_ || file.file.empty() || FT_New_Face(ft_, file.file.c_str(), file.index, &ft) != 0) {
      // Without a usable file the height still supplies the metrics, so lines keep their spacing
      // while GlyphOf finds no glyphs.
      face->ascent = height < 0 ? -height : height;
      face->descent = 0;
      face->em = face->ascent;
      return face;
    }
    face->ft = ft;
    int upm = ft->units_per_EM ? ft->units_per_EM : 2048;
    int winAscent = ft->ascender, winDescent = -ft->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
      // The OS/2 table's Windows metrics replace the general ones unless both are zero, which
      // would also leave nothing to divide by below.
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
      }
      face->averageWidthUnits = os2->xAvgCharWidth;
      face->strikeoutUnits = os2->yStrikeoutPosition;
    }
    // A negative height is the em size in pixels; a positive one the cell height.
    int em = height < 0 ? -height
                        : std::max(1, int(std::lround(double(height) * upm / (winAscent + winDescent))));
    face->em = em;
    // Rounded up, with a tiny allowance so that floating-point error cannot add a pixel to a whole
    // result. With 2048 units per em, ascent 1854 and descent 434, a cell height of 16 gives em
    // 14, then ascent 13 and descent 3, which add up to 16 again.
    face->ascent = int(std::ceil(double(winAscent) * em / upm - 1e-6));
    face->descent = int(std::ceil(double(winDescent) * em / upm - 1e-6));
    face->upm = upm;
    face->underlinePosition = ft->underline_position;
    face->underlineThickness = ft->underline_thickness;
    // The size is set in the FreeType face itself, which is why each height has its own face.
    FT_Set_Pixel_Sizes(ft, 0, FT_UInt(em));
    return face;
  }

  static inline Library* instance_ = nullptr;
  FT_Library ft_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, FileKey> resolved_;
  std::map<std::tuple<FileKey, int>, std::unique_ptr<FontFace>> faces_;
};

}  // namespace

const Glyph* FontFace::GlyphOf(uint32_t codepoint) {
  auto it = glyphs.find(codepoint);
  if (it != glyphs.end()) return &it->second;
  Glyph g;
  FT_Face f = static_cast<FT_Face>(ft);
  // Index 0 means that the font has no such character. The entry is cached all the same, without
  // `present` being set, so the lookup is not repeated.
  FT_UInt index = f ? FT_Get_Char_Index(f, codepoint) : 0;
  if (f && index != 0 && FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0) {
    FT_GlyphSlot slot = f->glyph;
    // Both effects reshape the loaded outline, so they have to come before rendering.
    if (obliqueSynthetic) FT_GlyphSlot_Oblique(slot);
    if (emboldenSynthetic) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      g.width = int(bm.width);
      g.height = int(bm.rows);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.coverage.resize(size_t(g.width) * size_t(g.height));
      // FreeType's rows may be padded, so each is found by its pitch and packed to the exact
      // width.
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          g.coverage[size_t(y) * size_t(g.width) + size_t(x)] =
              bm.buffer[int64_t(y) * bm.pitch + x];
    }
    // Advances are in 64ths of a pixel, and adding 32 rounds to the nearest: 500, or 7.8 pixels,
    // gives 532 >> 6 = 8. A glyph that loads but does not render keeps its advance with no
    // coverage.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.present = true;
  }
  return &glyphs.emplace(codepoint, std::move(g)).first->second;
}

FontFace* FaceForFont(const LOGFONTA& log) { return Library::Get().Face(log); }

FontFace* FallbackFace(int pixelSize) { return Library::Get().Fallback(pixelSize); }

}  // namespace gdi
