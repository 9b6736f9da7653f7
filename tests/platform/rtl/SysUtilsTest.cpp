/*
 * Checks the text, number, file-name and file-search helpers, mostly through tables of input and
 * expected result. Conversions that fail are checked for their exact message as well as for
 * raising. Name comparison comes in two strengths, one that ignores only case and one that also
 * folds accents and ligatures. The file search runs in a fresh temporary folder that the test
 * fills and empties itself.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/rtl/RtlConsts.h"

TEST(Format, SubstitutesArgumentsAndKeepsUnknownSpecs) {
  EXPECT_EQ(Format(SFOpenError, "/tmp/x.png"), "Impossible d'ouvrir le fichier /tmp/x.png");
  EXPECT_EQ(Format("%d%% of %s", 42, std::string("all")), "42% of all");
  // An argument that looks like a format is never expanded again.
  EXPECT_EQ(Format("%s", "%d%s"), "%d%s");
  // A specifier with no argument left stays in the text as written.
  EXPECT_EQ(Format("%s %s", "only"), "only %s");
}

TEST(IntToStr, HasNoThousandsSeparator) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1234567), "-1234567");
  // 3 * 2^32 does not fit in 32 bits, so this exercises the 64-bit path.
  EXPECT_EQ(IntToStr(int64_t(3) << 32), "12884901888");
}

TEST(StrToInt, AcceptedTexts) {
  // Hexadecimal may fill all 32 bits, so $FFFFFFFF reads as -1, whereas decimal text is held to
  // the signed range. Leading blanks are skipped, and a sign may stand before the $.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"0", 0},          {"42", 42},       {"+7", 7},         {"-15", -15},
               {"  12", 12},      {"$1F", 31},      {"$ff", 255},      {"-$10", -16},
               {"0x10", 16},      {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RefusedTextsRaiseWithTheExactMessage) {
  // A trailing blank is refused although a leading one is accepted, and 2147483648 is one past the
  // largest decimal value.
  const char* refused[] = {"", " ", "abc", "12a", "1.5", "12 ", "+", "$", "2147483648", "$100000000"};
  for (const char* text : refused) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' n'est pas une valeur entière correcte");
    }
  }
  EXPECT_EQ(StrToIntDef("x", 1000), 1000);
  EXPECT_EQ(StrToIntDef("5000", 1000), 5000);
}

TEST(FileNames, Table) {
  // The path keeps its final slash and the directory drops it, except for the root. The extension
  // starts at the last dot of the file name alone: my.folder/file has none, .hidden is all
  // extension, and a final dot is an extension by itself.
  struct Case {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
  } cases[] = {
      {"/", "/", "/", "", ""},
      {"/a.png", "/", "/", "a.png", ".png"},
      {"/home/u/pic.tar.gz", "/home/u/", "/home/u", "pic.tar.gz", ".gz"},
      {"/home/u/README", "/home/u/", "/home/u", "README", ""},
      {"/home/u/.hidden", "/home/u/", "/home/u", ".hidden", ".hidden"},
      {"/home/my.folder/file", "/home/my.folder/", "/home/my.folder", "file", ""},
      {"name.TGA", "", "", "name.TGA", ".TGA"},
      {"trailing.", "", "", "trailing.", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractFilePath(c.name), c.path);
    EXPECT_EQ(ExtractFileDir(c.name), c.dir);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext);
  }
  EXPECT_EQ(ChangeFileExt("/p/image.cut", ".pal"), "/p/image.pal");
  // The dot in the folder name must not be taken for an extension, so .pal is appended.
  EXPECT_EQ(ChangeFileExt("/p.d/image", ".pal"), "/p.d/image.pal");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
}

TEST(FileNames, CaseInsensitiveComparisonAndMasks) {
  EXPECT_TRUE(SameText("Photo.JPG", "photo.jpg"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_TRUE(MatchesMask("x.Tif", "*.TIF"));
  // The mask has to cover the whole name, and the second f is left over.
  EXPECT_FALSE(MatchesMask("x.tiff", "*.TIF"));
  EXPECT_TRUE(MatchesMask("a1.png", "a?.png"));
}

TEST(FileNames, FrenchComparisonIgnoresCaseAndAccents) {
  // Accented letters compare as their base letter, and œ and ß as two letters. Some literals are
  // split in two because a hex escape would otherwise swallow a following letter such as a or e.
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage.bmp", "wide.tga", -1},  // "été" sorts with e, before w
      {"\xC3\xA9t\xC3\xA9", "ETE", 0},
      {"\xC3\xA8\xC3\xAA\xC3\xAB\xC3\x89", "eeee", 0},                  // è ê ë É
      {"\xC3\xA7" "a", "CA", 0},                                        // ç
      {"\xC5\x93uvre", "oeuvre", 0},                                    // œ
      {"stra\xC3\x9F" "e", "strasse", 0},                               // ß
      {"e\xCC\x81t\xC3\xA9", "ete", 0},                                 // a combining accent
      {"\xC3\xA9" "cole", "eau", 1},                                    // école after eau
      {"zebre", "\xC3\x89" "t\xC3\xA9", 1},
      {"a_b", "aB", 1},                                                 // ASCII order as CompareText
      {"caf\xFF", "caf\xC3\xBF", 1},                                    // a stray byte after every letter
      {"ab", "\xC3\xA0" "bc", -1},
  };
  for (const Case& c : cases) {
    // The result is compared with the sign itself, so it must be exactly -1, 0 or 1.
    const int got = AnsiCompareText(c.a, c.b);
    EXPECT_EQ(got, c.sign) << c.a << " / " << c.b;
    // Swapping the operands must flip the sign; a sort relies on that.
    EXPECT_EQ(AnsiCompareText(c.b, c.a), -c.sign) << c.b << " / " << c.a;
  }
}

TEST(Files, ExistenceSizeAndSearch) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/corvatel-rtl-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base = std::string(dir) + "/";
  // Each temporary stream closes at the end of its statement, so the bytes are on disk before
  // sizes are read.
  std::ofstream(base + "b.PNG") << "12345";
  std::ofstream(base + "a.png") << "";
  std::ofstream(base + ".hidden.png") << "x";
  EXPECT_TRUE(FileExists(base + "b.PNG"));
  EXPECT_FALSE(FileExists(base + "none"));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_EQ(FileSizeOf(base + "b.PNG"), 5);
  // A missing file reports 0, the same as an empty one.
  EXPECT_EQ(FileSizeOf(base + "none"), 0);

  TSearchRec rec;
  std::vector<std::string> found;
  // The mask ignores case, which lets b.PNG through, and leaving out faHidden drops the name that
  // starts with a dot. A non-zero result ends the search, which is then closed.
  for (int r = FindFirst(base + "*.png", faAnyFile & ~faHidden, rec); r == 0; r = FindNext(rec))
    found.push_back(rec.Name + ":" + IntToStr(rec.Size));
  FindClose(rec);
  // Directory order is not fixed, so the names are sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a.png:0", "b.PNG:5"}));

  std::remove((base + "b.PNG").c_str());
  std::remove((base + "a.png").c_str());
  std::remove((base + ".hidden.png").c_str());
  // rmdir only removes an empty folder, so the three files have to go first.
  rmdir(dir);
}
