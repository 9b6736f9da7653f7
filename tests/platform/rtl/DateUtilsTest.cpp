/*
 * Checks the day-count form of dates, its packed DOS form and the local dates of files. A
 * date-time is a floating-point count of days whose fraction is the time of day, so dates and
 * times are built separately and added. The DOS tests go round both limits and through values that
 * cannot be decoded. The file test stamps a file with a known instant and reads it back under
 * several time zones.
 */
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "tests/support/ScopedTimeZone.h"

TEST(DateTime, EncodesDaysSinceTheEpochAndBack) {
  // Day 0 is 30/12/1899, which puts 1/1/1900 at 2.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  TBrokenDateTime p = DecodeDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0));
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 13);
  EXPECT_EQ(p.Minute, 45);
  EXPECT_EQ(p.Second, 30);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(DateTime, DosDateLimits) {
  // 1/1/1980 00:00:00 is the smallest DOS date-time, 31/12/2107 23:59:58 the largest.
  int32_t first = (0 << 25) | (1 << 21) | (1 << 16);
  EXPECT_EQ(FileDateToDateTime(first), EncodeDate(1980, 1, 1));
  // The date word holds years since 1980 from bit 9, the month from bit 5 and the day below; the
  // time word holds hours, minutes and halved seconds, so 29 decodes to 58.
  uint32_t lastDate = (127u << 9) | (12u << 5) | 31u;
  uint32_t lastTime = (23u << 11) | (59u << 5) | 29u;
  TBrokenDateTime p = DecodeDateTime(FileDateToDateTime(static_cast<int32_t>((lastDate << 16) | lastTime)));
  EXPECT_EQ(p.Year, 2107);
  EXPECT_EQ(p.Second, 58);
  // Dates one day outside either limit give 0 here instead of raising.
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0);
  // The seconds are even because the DOS form counts in steps of two; an odd value could not
  // survive the round trip.
  EXPECT_EQ(FileDateToDateTime(DateTimeToFileDate(EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0))),
            EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0));

  // -1 (what a failed FileAge gives), a zero month and a 30 February are refused.
  for (int32_t bad : {int32_t(-1), int32_t(0), int32_t(((44u << 9) | (2u << 5) | 30u) << 16)}) {
    try {
      FileDateToDateTime(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Argument incorrect pour l'encodage de date");
    }
  }
}

TEST(DateTime, ShortDateText) {
  EXPECT_EQ(DateToStr(EncodeDate(2026, 3, 7)), "07/03/2026");
  // The added 0.75 is 18:00 and must not show in the text.
  EXPECT_EQ(DateToStr(EncodeDate(1970, 1, 1) + 0.75), "01/01/1970");
}

// File dates are local: a file written at 23:30 UTC on 15/06/2024 is dated the 16th east of
// Greenwich and stays on the 15th west of it.
TEST(DateTime, FileAgeIsTheLocalModificationTime) {
  const std::string path = testing::TempDir() + "corvatel-date-" + std::to_string(getpid());
  std::ofstream(path) << "x";
  const time_t when = 1718494200;  // 15/06/2024 23:30:00 UTC
  const timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  // In these zone strings a positive offset lies west of Greenwich. JST-9 is therefore nine hours
  // ahead, 23:30 becoming 08:30 on the 16th, and PST8 eight behind, giving 15:30 on the 15th.
  struct Case {
    const char* tz;
    int day, hour;
  } cases[] = {{"UTC0", 15, 23}, {"JST-9", 16, 8}, {"PST8", 15, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    const ScopedTimeZone zone(c.tz);
    TDateTime t = 0;
    ASSERT_TRUE(FileAgeDateTime(path, t));
    const TBrokenDateTime p = DecodeDateTime(t);
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.Month, 6);
    EXPECT_EQ(p.Day, c.day);
    EXPECT_EQ(p.Hour, c.hour);
    EXPECT_EQ(p.Minute, 30);
    EXPECT_EQ(t, UnixToDateTime(when));
    // The DOS form holds the same local time.
    EXPECT_EQ(FileAge(path), DateTimeToFileDate(EncodeDate(2024, 6, c.day) + EncodeTime(c.hour, 30, 0, 0)));
  }
  std::remove(path.c_str());
  // With the file gone, one function answers -1 and the other false; neither raises.
  EXPECT_EQ(FileAge(path), -1);
  TDateTime t;
  EXPECT_FALSE(FileAgeDateTime(path, t));
  EXPECT_FALSE(FileAgeDateTime("", t));
}
