/*
 * Supplies message formatting, number parsing, text comparison, path splitting and file lookup.
 * Path functions work on the text alone, while the file tests ask the system through stat and so
 * follow symbolic links. CompareText folds ASCII letters byte by byte, and AnsiCompareText
 * compares the keys SortKey builds from decoded UTF-8. A folder search keeps its state in
 * TSearchRec: FindFirst opens the folder, NextMatch advances it for both FindFirst and FindNext,
 * and FindClose releases it.
 */
#include "platform/rtl/SysUtils.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/RtlConsts.h"

EAbort::EAbort() : Exception(SOperationAborted) {}

void Abort() { throw EAbort(); }

std::string FormatList(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A lone % at the very end is copied as it stands.
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    char spec = format[++i];
    if (spec == '%') {
      out += '%';
      continue;
    }
    // An unknown letter, or a placeholder with no argument left, stays visible in the output and
    // uses up no argument: "%x %d" with 5 gives "%x 5".
    if ((spec != 's' && spec != 'd') || next >= args.size()) {
      out += '%';
      out += spec;
      continue;
    }
    const FormatArg& a = args[next++];
    // The argument's own type decides how it is printed, not the letter, so %s also accepts an
    // integer.
    if (const auto* s = std::get_if<std::string>(&a))
      out += *s;
    else
      out += IntToStr(std::get<int64_t>(a));
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Accepts blanks, one optional sign, an optional $ or 0x prefix, then digits up to the end of the
// text. `value` is written only on success.
bool TryStrToInt(const std::string& text, int32_t& value) {
  size_t i = 0, n = text.size();
  // Leading blanks are skipped, trailing ones are not a number.
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing is left for an empty text, a bare sign or a bare prefix.
  if (i >= n) return false;
  int64_t acc = 0;
  for (; i < n; ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    // The limit is tested after each digit, so the 64-bit accumulator cannot overflow however long
    // the text is. Decimal allows one past INT32_MAX here so that -2147483648 gets through.
    acc = acc * base + digit;
    // Hexadecimal texts may spell the full 32-bit pattern ($FFFFFFFF is -1).
    if (acc > (base == 16 ? int64_t(UINT32_MAX) : int64_t(INT32_MAX) + 1)) return false;
  }
  if (base == 16) {
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(acc));
    // Negated as unsigned, so $80000000 does not overflow; -$FFFFFFFF gives 1.
    value = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
    return true;
  }
  if (negative) acc = -acc;
  // Rejects 2147483648 without a minus sign, which the loop let pass.
  if (acc > INT32_MAX || acc < INT32_MIN) return false;
  value = static_cast<int32_t>(acc);
  return true;
}

int32_t StrToInt(const std::string& text) {
  int32_t v;
  if (!TryStrToInt(text, v)) throw EConvertError(Format(SInvalidInteger, text));
  return v;
}

int32_t StrToIntDef(const std::string& text, int32_t fallback) {
  int32_t v;
  return TryStrToInt(text, v) ? v : fallback;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  // Only ASCII letters change, so the bytes of accented UTF-8 letters stay intact.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

// Folding to capitals puts the signs between Z and a, such as the underscore, after the letters:
// "ab" sorts before "a_". Bytes compare as unsigned, so non-ASCII ones follow ASCII, and a text
// that is a prefix of the other comes first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Strips control characters as well as spaces. The unsigned casts matter: where char is signed,
// UTF-8 bytes would be negative and count as blanks.
std::string Trim(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  while (n > i && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(i, n - i));
}

// Each length puts the high bits in the lead byte and six bits in each following byte: U+00E9
// becomes C3 A9. Values from 0x110000 up add nothing.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Needs `at` inside the text. A good sequence moves it past the whole character, a bad one by a
// single byte, so a loop advances either way and can pick up again at the next valid lead byte.
// After false, `cp` is not a usable character.
bool NextUtf8(std::string_view s, size_t& at, uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[at]);
  // The lead byte's top bits give the length; 0 marks a continuation byte or an invalid lead.
  const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  bool ok = len > 0 && len <= s.size() - at;
  cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (size_t k = 1; ok && k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    ok = (c & 0xC0) == 0x80;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // Refuses characters spelled longer than needed, such as C0 80 for 0, as well as surrogates and
  // values past U+10FFFF.
  if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
             (cp >= 0xD800 && cp <= 0xDFFF)))
    ok = false;
  at += ok ? len : 1;
  return ok;
}

namespace {

// The unaccented capitals of U+00C0 to U+017F; null for the two signs among them.
constexpr const char* kLatinBase[] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00C0
    "D", "N", "O", "O", "O", "O", "O", nullptr, "O", "U", "U", "U", "U", "Y", "TH", "SS",  // U+00D0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00E0
    "D", "N", "O", "O", "O", "O", "O", nullptr, "O", "U", "U", "U", "U", "Y", "TH", "Y",  // U+00F0
    "A", "A", "A", "A", "A", "A", "C", "C", "C", "C", "C", "C", "C", "C", "D", "D",  // U+0100
    "D", "D", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E", "G", "G", "G", "G",  // U+0110
    "G", "G", "G", "G", "H", "H", "H", "H", "I", "I", "I", "I", "I", "I", "I", "I",  // U+0120
    "I", "I", "IJ", "IJ", "J", "J", "K", "K", "K", "L", "L", "L", "L", "L", "L", "L",  // U+0130
    "L", "L", "L", "N", "N", "N", "N", "N", "N", "N", "N", "N", "O", "O", "O", "O",  // U+0140
    "O", "O", "OE", "OE", "R", "R", "R", "R", "R", "R", "S", "S", "S", "S", "S", "S",  // U+0150
    "S", "S", "T", "T", "T", "T", "T", "T", "U", "U", "U", "U", "U", "U", "U", "U",  // U+0160
    "U", "U", "U", "U", "W", "W", "Y", "Y", "Y", "Z", "Z", "Z", "Z", "Z", "Z", "S",  // U+0170
};

// The sort key of a name: letters as unaccented capitals (the order CompareText gives ASCII
// names), combining accents left out, a byte that is not UTF-8 past every code point.
std::u32string SortKey(std::string_view s) {
  std::u32string key;
  key.reserve(s.size());
  for (size_t at = 0; at < s.size();) {
    const size_t start = at;
    uint32_t cp = 0;
    if (!NextUtf8(s, at, cp)) {
      key += static_cast<char32_t>(0x110000u + static_cast<unsigned char>(s[start]));
      continue;
    }
    if (cp >= 'a' && cp <= 'z') cp -= 32;
    // Skipping these makes a letter followed by a combining accent sort like the single accented
    // character.
    if (cp >= 0x300 && cp <= 0x36F) continue;
    // One character may give several key letters: U+0153 becomes O, E. The two null entries,
    // U+00D7 and U+00F7, fall through and keep their own code.
    if (cp >= 0xC0 && cp <= 0x17F && kLatinBase[cp - 0xC0]) {
      for (const char* c = kLatinBase[cp - 0xC0]; *c; ++c) key += static_cast<char32_t>(*c);
      continue;
    }
    key += static_cast<char32_t>(cp);
  }
  return key;
}

}  // namespace

// A result of 0 means equal keys, not equal bytes: names that differ only in case or in these
// accents compare as equal.
int AnsiCompareText(std::string_view a, std::string_view b) {
  const int c = SortKey(a).compare(SortKey(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string ExtractFilePath(const std::string& name) {
  size_t p = name.rfind(PathDelim);
  // Keeps the final delimiter, so a file name can be appended directly; NextMatch relies on this.
  return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& name) {
  size_t p = name.rfind(PathDelim);
  if (p == std::string::npos) return std::string();
  // The root keeps its delimiter, since dropping it would leave an empty text.
  if (p == 0) return std::string(1, PathDelim);
  return name.substr(0, p);
}

std::string ExtractFileName(const std::string& name) {
  size_t p = name.rfind(PathDelim);
  return p == std::string::npos ? name : name.substr(p + 1);
}

std::string ExtractFileExt(const std::string& name) {
  size_t slash = name.rfind(PathDelim);
  size_t dot = name.rfind('.');
  // A dot before the last delimiter belongs to a folder name. Only the last dot counts, so
  // "a.tar.gz" gives ".gz", and ".profile" is returned whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return name.substr(dot);
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
  std::string ext = ExtractFileExt(name);
  // The new extension must bring its own dot; a name without an extension simply gets it appended.
  return name.substr(0, name.size() - ext.size()) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& dir) {
  // An empty `dir` gets the delimiter as well, and so becomes the delimiter alone.
  if (!dir.empty() && dir.back() == PathDelim) return dir;
  return dir + PathDelim;
}

bool FileExists(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSizeOf(const std::string& name) {
  struct stat st;
  // 0 stands for a failed lookup too, so the result alone does not tell it from an empty file.
  if (name.empty() || stat(name.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::string GetCurrentDir() {
  std::string buf(PATH_MAX, '\0');
  if (!getcwd(buf.data(), buf.size())) return std::string();
  // Cuts the PATH_MAX buffer back to the text before the terminating zero.
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// The current folder belongs to the whole process, so relative names in every thread are affected.
bool SetCurrentDir(const std::string& dir) { return chdir(dir.c_str()) == 0; }

bool MatchesMask(std::string_view name, std::string_view mask) {
  std::string n(name), m(mask);
  // Case is ignored and a backslash is an ordinary character. A leading dot gets no special
  // treatment, so "*" matches hidden names, while "*.*" needs a dot somewhere in the name.
  return fnmatch(m.c_str(), n.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

namespace {

// Fills rec from the next matching entry of its open folder; 0 when one was found.
int NextMatch(TSearchRec& rec) {
  DIR* dir = static_cast<DIR*>(rec.handle_);
  if (!dir) return EBADF;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (!MatchesMask(name, rec.mask_)) continue;
    std::string full = rec.dir_ + name;
    struct stat st;
    // An entry that has vanished, or a link whose target is missing, is passed over rather than
    // ending the search.
    if (stat(full.c_str(), &st) != 0) continue;
    int attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    else if (!S_ISREG(st.st_mode)) continue;
    if (!name.empty() && name[0] == '.') attr |= faHidden;
    if (access(full.c_str(), W_OK) != 0) attr |= faReadOnly;
    if (!(attr & faDirectory)) attr |= faArchive;
    // Only the folder and hidden bits filter; read-only and archive are just reported. "." and
    // ".." count as hidden folders, so they appear only when both bits are wanted.
    if ((attr & faDirectory) && !(rec.wanted_ & faDirectory)) continue;
    if ((attr & faHidden) && !(rec.wanted_ & faHidden)) continue;
    rec.Name = name;
    rec.Size = static_cast<int64_t>(st.st_size);
    rec.Attr = attr;
    // The time is 0 when the date does not fit the DOS form.
    rec.Time = DateTimeToFileDate(UnixToDateTime(st.st_mtime));
    return 0;
  }
  return ENOENT;
}

}  // namespace

int FindFirst(const std::string& path, int attr, TSearchRec& rec) {
  // Ends any search still open in `rec`, so reusing a record does not leak its folder handle.
  FindClose(rec);
  std::string dir = ExtractFilePath(path);
  rec.dir_ = dir;
  rec.mask_ = ExtractFileName(path);
  rec.wanted_ = attr;
  // An empty folder part searches the current folder, while rec.dir_ stays empty and the names
  // remain relative.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return errno ? errno : ENOENT;
  rec.handle_ = d;
  int r = NextMatch(rec);
  // Without a match the folder is closed at once; after a 0 result the caller must call FindClose,
  // even when FindNext has run out of entries.
  if (r != 0) FindClose(rec);
  return r;
}

int FindNext(TSearchRec& rec) { return NextMatch(rec); }

void FindClose(TSearchRec& rec) {
  if (rec.handle_) closedir(static_cast<DIR*>(rec.handle_));
  // Clearing the handle makes a second FindClose do nothing and a later FindNext return EBADF.
  rec.handle_ = nullptr;
}
