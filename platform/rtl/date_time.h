#pragma once
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day. Before
// 1899-12-30 the integral part still counts the day and the fraction, taken without its sign,
// the time: -1.25 is 1899-12-29 06:00. Dates run from 0001-01-01 to 9999-12-31 in the
// proleptic Gregorian calendar.
//
// Text forms follow FormatSettings. FormatDateTime letters (case-insensitive):
//   c            ShortDateFormat, then LongTimeFormat unless the time is exactly midnight
//   d dd         day; ddd dddd short/long day name; ddddd ShortDateFormat; dddddd LongDateFormat
//   m mm         month (minute when it directly follows an hour); mmm mmmm short/long month name
//   yy yyyy      two- or four-digit year
//   h hh n nn s ss   hour, minute, second; the hour counts 1..12 when an AM/PM marker follows it
//   z zzz        milliseconds; t tt ShortTimeFormat/LongTimeFormat
//   am/pm a/p ampm   AM/PM markers (the first two keep the case written, ampm uses the settings)
//   / :          DateSeparator, TimeSeparator
//   'text' "text"    literal text; any other character is copied
//
// Text to date: numbers separated by DateSeparator in the order that ShortDateFormat gives;
// with two numbers the year is the current one; a year of one or two digits lands within
// TwoDigitYearCenturyWindow years before the current year. A month may also be written as its
// short or long name. Text to time: h[:n[:s[.fraction]]] with an optional AM/PM marker
// (TimeAMString/TimePMString or "AM"/"PM") before or after; the fraction is a decimal part of
// the second. Blanks around the parts are allowed.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace rtl {

using TDateTime = double;

constexpr int32_t DateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30, plus one
constexpr int32_t MSecsPerDay = 86400000;
constexpr int32_t SecsPerDay = 86400;
constexpr TDateTime MinDateTime = -693593.0;         // 0001-01-01
constexpr TDateTime MaxDateTime = 2958465.99999999;  // 9999-12-31 23:59:59.999

// Date counts days with 0001-01-01 as day 1; Time counts milliseconds since midnight (0..86399999).
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
};

bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);  // 0 for a month outside 1..12

// EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int32_t year, int32_t month, int32_t day);
TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond);
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result);
bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond, TDateTime& result);
// Date and time joined, the time counted away from zero for dates before 1899-12-30.
TDateTime EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second, int32_t millisecond);
bool TryEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                       int32_t millisecond, TDateTime& result);

// The time is rounded to the millisecond; a time that rounds up to midnight belongs to the next
// day, so DecodeTime never gives hour 24. Values outside the date range (and NaN) decode as all zeros.
void DecodeDate(TDateTime value, int32_t& year, int32_t& month, int32_t& day);
void DecodeTime(TDateTime value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& millisecond);
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
bool IsValidDateTime(TDateTime value);

// 1 = Sunday .. 7 = Saturday.
int32_t DayOfWeek(TDateTime value);

// The clock of the machine in local time.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// EConvertError "'<text>' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
TDateTime StrToTime(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
TDateTime StrToDateTime(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const FormatSettings& settings = DefaultFormatSettings());

std::string DateToStr(TDateTime value, const FormatSettings& settings = DefaultFormatSettings());
std::string TimeToStr(TDateTime value, const FormatSettings& settings = DefaultFormatSettings());
std::string DateTimeToStr(TDateTime value, const FormatSettings& settings = DefaultFormatSettings());
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const FormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
