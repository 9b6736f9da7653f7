/*
 * Checks the memory stream, the file stream and the run-time class references, each test standing
 * alone. Read returns a short count at the end of the data where ReadBuffer raises, and a position
 * may lie beyond the last byte. The class test gives two small classes their run-time identity
 * through a macro pair and then compares, casts and creates by it. Error texts are compared
 * literally, so a change of wording fails here.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/rtl/SysUtils.h"

TEST(MemoryStream, ShortReadsAndSeeksPastTheEnd) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  s.SetPosition(4);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 2);  // Read delivers what is there and never raises
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(s.Seek(10, soBeginning), 10);  // past the end is allowed
  EXPECT_EQ(s.Read(buf, 1), 0);
  // One byte is left at position 5 of 6, so a request for two has to raise.
  s.SetPosition(5);
  try {
    s.ReadBuffer(buf, 2);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Erreur de lecture du flux");
  }
  EXPECT_EQ(s.Seek(-2, soEnd), 4);
  EXPECT_EQ(s.Seek(1, soCurrent), 5);
  // 5 - 10 would land at -5; the result is -1, not that position.
  EXPECT_EQ(s.Seek(-10, soCurrent), -1);
}

TEST(FileStream, OpenFailureNamesTheFileAndReadsMatchTheFile) {
  try {
    TFileStream f("/nonexistent/x.png", fmOpenRead | fmShareDenyNone);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Impossible d'ouvrir le fichier /nonexistent/x.png");
  }
  std::string name = "/tmp/corvatel-stream-" + IntToStr(getpid());
  {
    // The inner scope destroys the writer before the same file is opened for reading.
    TFileStream w(name, fmCreate);
    w.WriteBuffer("0123456789", 10);
  }
  TFileStream r(name, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(r.Size(), 10);
  r.Seek(-3, soEnd);
  char buf[4] = {};
  EXPECT_EQ(r.Read(buf, 4), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  r.SetPosition(100);
  EXPECT_EQ(r.Position(), 100);
  EXPECT_EQ(r.Read(buf, 1), 0);
  EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError);
  std::remove(name.c_str());
}

namespace {
class TA : public TPersistent {
  CORVATEL_CLASS(TA, TPersistent)
};
CORVATEL_CLASS_IMPL(TA, TPersistent)
class TB : public TA {
  CORVATEL_CLASS(TB, TA)
};
CORVATEL_CLASS_IMPL(TB, TA)
}  // namespace

TEST(Persistent, ClassReferencesAndAssignError) {
  TB b;
  EXPECT_EQ(b.ClassName(), "TB");
  EXPECT_TRUE(b.InheritsFrom(TA::StaticClass()));
  EXPECT_FALSE(TA::StaticClass()->InheritsFrom(TB::StaticClass()));
  EXPECT_EQ(As<TA>(&b), &b);
  TA a;
  EXPECT_EQ(As<TB>(&a), nullptr);
  // The class reference builds a TB although the pointer only knows TObject; the unique_ptr owns
  // it.
  std::unique_ptr<TObject> made(TB::StaticClass()->create());
  EXPECT_EQ(made->ClassName(), "TB");
  try {
    a.Assign(&b);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Impossible d'affecter TB à TA");
  }
}
