/*
 * Converts between calendar fields, day-count doubles, packed DOS stamps and POSIX times.
 * EncodeDateTime and DecodeDateTime are the centre: the other conversions unpack their format into
 * TBrokenDateTime and encode it, or decode a value and pack the fields. Both count whole days from
 * 1/1/0001 and shift by kDelta. The encoders raise on invalid fields, while the file functions
 * report failure through their result.
 */
#include "platform/rtl/DateUtils.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be within 1..12.
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1/1/0001 to the given date, 1/1/0001 being day 0.
int64_t DaysFromCivil(int year, int month, int day) {
  int64_t y = year - 1;
  // Whole years before this one, plus their leap days: every fourth year, less the centuries, plus
  // every fourth century.
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

// Comes to 693593, so 1/1/1900, which is day 693595 of the count, encodes as 2.
const int64_t kDelta = DaysFromCivil(1899, 12, 30);  // TDateTime's day 0

}  // namespace

bool IsValidDate(int year, int month, int day) {
  // The month is tested before DaysInMonth is reached, which keeps its table index in range.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError(SDateEncodeError);
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kDelta);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError(SDateEncodeError);
  // Milliseconds since midnight over those in a day: 18:00 gives 0.75.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

// For example, 29/12/1899 at 06:00 has date -1 and time 0.25, and encodes as -1.25.
TDateTime EncodeDateTime(const TBrokenDateTime& p) {
  TDateTime date = EncodeDate(p.Year, p.Month, p.Day);
  TDateTime time = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  // Before day 0 the time of day counts away from zero.
  return date >= 0 ? date + time : date - time;
}

TBrokenDateTime DecodeDateTime(TDateTime value) {
  TBrokenDateTime r;
  // trunc cuts toward zero, so the fraction's magnitude is the time of day on both sides of day 0,
  // matching EncodeDateTime.
  double whole = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
  // Rounding can reach a full 24 hours, which would give hour 24: 0.999999999999 rounds to
  // 86400000 ms and becomes day 1 at 00:00.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += value >= 0 ? 1 : -1;
  }
  int64_t days = static_cast<int64_t>(whole) + kDelta;
  // The result then holds the struct's defaults, 30/12/1899 at 00:00.
  if (days < 0) return r;  // before 1/1/0001: no calendar date
  // Walk the 400-year cycles, then the years, then the months.
  int year = 1 + static_cast<int>(days / 146097) * 400;
  // 400 years hold 146097 days (400 × 365 + 97 leap days), so the loop below advances at most 399
  // years.
  days %= 146097;
  while (true) {
    int len = IsLeapYear(year) ? 366 : 365;
    if (days < len) break;
    days -= len;
    ++year;
  }
  int month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  r.Year = year;
  r.Month = month;
  r.Day = static_cast<int>(days) + 1;
  // For example, 45296789 ms splits into 12:34:56.789.
  r.Hour = static_cast<int>(ms / 3600000);
  r.Minute = static_cast<int>(ms / 60000 % 60);
  r.Second = static_cast<int>(ms / 1000 % 60);
  r.MilliSecond = static_cast<int>(ms % 1000);
  return r;
}

TDateTime FileDateToDateTime(int32_t fileDate) {
  // Unsigned, so the shift brings in no sign bits: years from 2044 on set the top bit.
  uint32_t v = static_cast<uint32_t>(fileDate);
  uint32_t date = v >> 16, time = v & 0xFFFF;
  TBrokenDateTime p;
  p.Year = static_cast<int>((date >> 9) + 1980);
  p.Month = static_cast<int>((date >> 5) & 15);
  p.Day = static_cast<int>(date & 31);
  p.Hour = static_cast<int>(time >> 11);
  p.Minute = static_cast<int>((time >> 5) & 63);
  // The five bits can give up to 62, and month or day can be 0; EncodeDateTime raises on those, so
  // a stamp of 0 raises too.
  p.Second = static_cast<int>((time & 31) * 2);
  return EncodeDateTime(p);
}

int32_t DateTimeToFileDate(TDateTime value) {
  TBrokenDateTime p = DecodeDateTime(value);
  // The year has seven bits, 1980 + 127 = 2107 at most. A valid stamp is not 0, since month and
  // day are at least 1.
  if (p.Year < 1980 || p.Year > 2107) return 0;
  uint32_t date = (static_cast<uint32_t>(p.Year - 1980) << 9) | (static_cast<uint32_t>(p.Month) << 5) |
                  static_cast<uint32_t>(p.Day);
  // Odd seconds lose one: 13 is stored as 6 and reads back as 12.
  uint32_t time = (static_cast<uint32_t>(p.Hour) << 11) | (static_cast<uint32_t>(p.Minute) << 5) |
                  static_cast<uint32_t>(p.Second / 2);
  return static_cast<int32_t>((date << 16) | time);
}

TDateTime UnixToDateTime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  TBrokenDateTime p;
  p.Year = local.tm_year + 1900;
  p.Month = local.tm_mon + 1;
  p.Day = local.tm_mday;
  p.Hour = local.tm_hour;
  p.Minute = local.tm_min;
  // A leap second arrives as 60, which EncodeTime would reject.
  p.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return EncodeDateTime(p);
}

bool FileAgeDateTime(const std::string& name, TDateTime& value) {
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0) return false;
  time_t t = st.st_mtime;
  struct tm local;
  if (!localtime_r(&t, &local)) return false;
  // Checked here so that a year outside 1..9999 gives false rather than an exception from the
  // encoder.
  if (!IsValidDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) return false;
  value = UnixToDateTime(st.st_mtime);
  return true;
}

int32_t FileAge(const std::string& name) {
  TDateTime value;
  if (!FileAgeDateTime(name, value)) return -1;
  int32_t dos = DateTimeToFileDate(value);
  return dos == 0 ? -1 : dos;
}

std::string DateToStr(TDateTime value) {
  TBrokenDateTime p = DecodeDateTime(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.Day, p.Month, p.Year);
  return buf;
}
