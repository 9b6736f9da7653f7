#pragma once
// Run-time library: exceptions, text and number conversions, file names and file search.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Base of every error the program raises; holds its message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  ~Exception() override = default;
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

#define CORVATEL_EXCEPTION(Name, Base)      \
  class Name : public Base {                \
   public:                                  \
    using Base::Base;                       \
  }

// The silent error: handlers that catch errors for reporting show nothing for it.
class EAbort : public Exception {
 public:
  EAbort();
  using Exception::Exception;
};
CORVATEL_EXCEPTION(EConvertError, Exception);
CORVATEL_EXCEPTION(EStreamError, Exception);
CORVATEL_EXCEPTION(EFOpenError, EStreamError);
CORVATEL_EXCEPTION(EFCreateError, EStreamError);
CORVATEL_EXCEPTION(EReadError, EStreamError);
CORVATEL_EXCEPTION(EWriteError, EStreamError);
CORVATEL_EXCEPTION(EInvalidGraphic, Exception);
CORVATEL_EXCEPTION(EInvalidGraphicOperation, Exception);
CORVATEL_EXCEPTION(EInvalidOperation, Exception);
CORVATEL_EXCEPTION(EInvalidCast, Exception);
CORVATEL_EXCEPTION(EOutOfMemory, Exception);
CORVATEL_EXCEPTION(EOutOfResources, EOutOfMemory);

// Raises EAbort.
[[noreturn]] void Abort();

// --- Format: %s takes a string, %d an integer, %% is a percent sign. -------------------
// The format is always a constant of the program; names and values are only arguments.
using FormatArg = std::variant<std::string, int64_t>;
std::string FormatList(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  std::vector<FormatArg> list;
  (list.push_back([](const auto& a) -> FormatArg {
     using A = std::decay_t<decltype(a)>;
     if constexpr (std::is_integral_v<A>) return static_cast<int64_t>(a);
     else return std::string(a);
   }(args)),
   ...);
  return FormatList(format, list);
}

// --- Numbers and text --------------------------------------------------------------
std::string IntToStr(int64_t value);
// Decimal with an optional sign, or '$' (also "0x") hexadecimal; leading blanks
// allowed. Anything else raises EConvertError "'%s' n'est pas une valeur entière correcte".
int32_t StrToInt(const std::string& text);
int32_t StrToIntDef(const std::string& text, int32_t fallback);
bool TryStrToInt(const std::string& text, int32_t& value);

std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
// Compare ASCII names without regard to case: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);
// Appends the UTF-8 form of a code point (nothing for one past U+10FFFF).
void AppendUtf8(std::string& out, uint32_t codePoint);
// The code point of the UTF-8 sequence at `at`, moving `at` past it. False for a byte that
// starts no valid sequence (cut, overlong, a surrogate, past U+10FFFF): `at` moves one byte.
bool NextUtf8(std::string_view text, size_t& at, uint32_t& codePoint);
// Compares names as a French reader sorts them: without regard to case or accents for the
// Latin letters of UTF-8 text (é, è, ê and ë with e, ç with c, œ as oe, ß as ss...), combining
// accents ignored; other characters by code point, bytes that are not UTF-8 after them all.
// <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);

// --- File names (POSIX, '/' separator) ----------------------------------------------
constexpr char PathDelim = '/';
// Folder part with its trailing separator: "/a/b.png" -> "/a/", "b.png" -> "".
std::string ExtractFilePath(const std::string& name);
// Folder part without the trailing separator, except the root: "/a/b" -> "/a", "/b" -> "/".
std::string ExtractFileDir(const std::string& name);
std::string ExtractFileName(const std::string& name);
// From the last dot after the last separator, dot included; "" when there is none.
std::string ExtractFileExt(const std::string& name);
std::string ChangeFileExt(const std::string& name, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& dir);
bool FileExists(const std::string& name);      // a regular file (or link to one)
bool DirectoryExists(const std::string& name);
// Size in bytes from stat; 0 when the file does not exist.
int64_t FileSizeOf(const std::string& name);
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);

// --- File search --------------------------------------------------------------------
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

struct TSearchRec {
  std::string Name;  // entry name, no folder
  int64_t Size = 0;
  int Attr = 0;      // faDirectory, faHidden (a leading dot), faReadOnly, faArchive
  int32_t Time = 0;  // last write as a DOS date-time, 0 when it cannot be held
  void* handle_ = nullptr;
  std::string mask_;
  int wanted_ = 0;
  std::string dir_;
};
// Entries of the folder of `path` whose name matches the file part of `path`
// ('*' and '?' wildcards, no regard to case). Directories only match when `attr` asks
// for faDirectory. Return 0 when an entry was found, else an error number.
int FindFirst(const std::string& path, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// Wildcard match of a whole name, '*' and '?', no regard to ASCII case.
bool MatchesMask(std::string_view name, std::string_view mask);
