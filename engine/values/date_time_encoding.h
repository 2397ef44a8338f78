#pragma once
// How stored values encode dates and times, and their conversions to the run-time layer's
// TDateTime (days since 1899-12-30 as a double).
//
//   Date      int32 day number, 0001-01-01 = day 1 (TDateTime + 693594)
//   Time      int32 milliseconds since midnight, 0 .. 86399999
//   DateTime  TQVXDateTimeRec: int32 day number, then int32 milliseconds
//
// The day number EmptyDateNumber means "no date".

#include <cstdint>
#include <string_view>

#include "platform/rtl/date_time.h"

namespace qvx {

using rtl::TDateTime;

struct TQVXDateTimeRec {
  int32_t DayNumber = 0;
  int32_t Milliseconds = 0;
};
static_assert(sizeof(TQVXDateTimeRec) == 8);

constexpr int32_t EmptyDateNumber = INT32_MIN;
constexpr int32_t kDateNumberDelta = rtl::DateDelta;  // day number of 1899-12-30
constexpr int32_t kMillisecondsPerDay = rtl::MSecsPerDay;

// N - 693594 as a TDateTime; the empty date number reads as 0. Below -2146790054 the day count
// leaves the int32 range: the platform's integer-overflow error.
TDateTime DateNumberToDateTime(int32_t day_number);
// The integral part of the value (toward zero) + 693594. A value whose day number leaves the
// int32 range, or NaN, raises the platform's range error.
int32_t DateTimeToDateNumber(TDateTime value);
// The fractional part of M / 86400000.
TDateTime TimeMsToDateTime(int32_t milliseconds);
// The time of day of the value in milliseconds, rounded to the nearest (halves to even). The
// time of a date before 1899-12-30 is the fraction without its sign. A time that rounds up to
// midnight is clamped to 86399999: a time-only value has no next day to carry into.
int32_t DateTimeToTimeMs(TDateTime value);
// Day number plus time of day; before 1899-12-30 the time counts away from zero, so that the
// record of -1.25 (1899-12-29 06:00) reads back as -1.25.
TDateTime DateTimeRecToDateTime(const TQVXDateTimeRec& rec);
// Day number and time of day; a time that rounds up to midnight carries into the next day.
TQVXDateTimeRec DateTimeToDateTimeRec(TDateTime value);

// Literal parsers for ISO-like texts: fixed-width digit groups, each followed by exactly one
// separator character of any kind (2005-03-01, 2005/03/01 and "2005 03 01" read alike; one
// trailing character is accepted). A text of the wrong shape gives false; fields out of range
// raise the platform's conversion error from the encode routines.
bool ParseDateLiteral(std::string_view text, TDateTime& value);       // yyyy mm dd
bool ParseTimeLiteral(std::string_view text, TDateTime& value);       // hh nn ss
bool ParseTimestampLiteral(std::string_view text, TDateTime& value);  // yyyy mm dd hh nn ss

}  // namespace qvx
