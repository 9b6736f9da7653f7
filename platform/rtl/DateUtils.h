#pragma once
// Dates: TDateTime is days since 30/12/1899 as a double; the fraction is the time of day.

#include <cstdint>
#include <string>

using TDateTime = double;

struct TBrokenDateTime {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsValidDate(int year, int month, int day);
// Raise EConvertError "Argument incorrect pour l'encodage de date" on invalid fields.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const TBrokenDateTime& parts);
TBrokenDateTime DecodeDateTime(TDateTime value);

// DOS date-time: date in the high word (years since 1980 in bits 9-15, month 5-8,
// day 0-4), time in the low word (hour 11-15, minute 5-10, seconds / 2 in 0-4).
// Raises EConvertError "Argument incorrect pour l'encodage de date" on an invalid value.
TDateTime FileDateToDateTime(int32_t fileDate);
// 0 when the date lies outside 1980..2107.
int32_t DateTimeToFileDate(TDateTime value);

// The last-write time of a file in local time, as a DOS date-time; -1 when the file
// cannot be read or its date lies outside what the DOS form holds.
int32_t FileAge(const std::string& name);
// The last-write time of a file in local time; false when it cannot be read.
bool FileAgeDateTime(const std::string& name, TDateTime& value);
// The local time of a POSIX time.
TDateTime UnixToDateTime(int64_t seconds);

// Short date text "dd/mm/yyyy", whatever the C locale.
std::string DateToStr(TDateTime value);
