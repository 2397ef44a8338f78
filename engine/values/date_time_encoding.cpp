#include "engine/values/date_time_encoding.h"

#include <cmath>
#include <cstdint>

#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// The time of day of a TDateTime in whole milliseconds, 0 .. 86400000 (the top value only when
// the time rounds up to midnight).
int32_t RoundedTimeOfDay(TDateTime value) {
  if (!std::isfinite(value)) throw rtl::ERangeError("Invalid date and time value");
  double whole;
  const double fraction = std::fabs(std::modf(value, &whole));
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int32_t>(std::nearbyint(fraction * kMillisecondsPerDay));
}

// One group of exactly `count` decimal digits at pos (0-based), then one skipped character.
bool ReadDigitGroup(std::string_view text, int count, int32_t& value, size_t& pos) {
  int digits = 0;
  int32_t result = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (digits < count) result = result * 10 + (text[pos] - '0');
    ++digits;
    ++pos;
  }
  ++pos;  // the character that stopped the digits, or one past the end
  if (digits != count) return false;
  value = result;
  return true;
}

// Reads the groups in order; succeeds when all are read and no more than one character follows.
template <size_t N>
bool ReadDigitGroups(std::string_view text, const int (&counts)[N], int32_t (&values)[N]) {
  size_t pos = 0;
  for (size_t i = 0; i < N; ++i) {
    if (!ReadDigitGroup(text, counts[i], values[i], pos)) return false;
  }
  return pos >= text.size();
}

}  // namespace

TDateTime DateNumberToDateTime(int32_t day_number) {
  if (day_number == EmptyDateNumber) return 0;
  // The day count is an int32: a day number whose count leaves that range is no date at all,
  // only a damaged value, and must not turn into a text such as "0/0/0000".
  if (day_number < INT32_MIN + kDateNumberDelta) throw rtl::EIntOverflow("Integer overflow");
  return static_cast<TDateTime>(day_number - kDateNumberDelta);
}

int32_t DateTimeToDateNumber(TDateTime value) {
  if (!std::isfinite(value)) throw rtl::ERangeError("Invalid date and time value");
  const double day = std::trunc(value) + kDateNumberDelta;
  if (day < INT32_MIN || day > INT32_MAX) throw rtl::ERangeError("Date value out of range");
  return static_cast<int32_t>(day);
}

TDateTime TimeMsToDateTime(int32_t milliseconds) {
  double whole;
  return std::modf(static_cast<double>(milliseconds) / kMillisecondsPerDay, &whole);
}

int32_t DateTimeToTimeMs(TDateTime value) {
  const int32_t ms = RoundedTimeOfDay(value);
  return ms >= kMillisecondsPerDay ? kMillisecondsPerDay - 1 : ms;
}

TDateTime DateTimeRecToDateTime(const TQVXDateTimeRec& rec) {
  const TDateTime date = DateNumberToDateTime(rec.DayNumber);
  const TDateTime time = TimeMsToDateTime(rec.Milliseconds);
  return date < 0 ? date - time : date + time;
}

TQVXDateTimeRec DateTimeToDateTimeRec(TDateTime value) {
  TQVXDateTimeRec rec{DateTimeToDateNumber(value), RoundedTimeOfDay(value)};
  if (rec.Milliseconds >= kMillisecondsPerDay) {
    if (rec.DayNumber == INT32_MAX) throw rtl::ERangeError("Date value out of range");
    ++rec.DayNumber;
    rec.Milliseconds = 0;
  }
  return rec;
}

bool ParseDateLiteral(std::string_view text, TDateTime& value) {
  int32_t v[3];
  if (!ReadDigitGroups(text, {4, 2, 2}, v)) return false;
  value = rtl::EncodeDate(v[0], v[1], v[2]);
  return true;
}

bool ParseTimeLiteral(std::string_view text, TDateTime& value) {
  int32_t v[3];
  if (!ReadDigitGroups(text, {2, 2, 2}, v)) return false;
  value = rtl::EncodeTime(v[0], v[1], v[2], 0);
  return true;
}

bool ParseTimestampLiteral(std::string_view text, TDateTime& value) {
  int32_t v[6];
  if (!ReadDigitGroups(text, {4, 2, 2, 2, 2, 2}, v)) return false;
  value = rtl::EncodeDateTime(v[0], v[1], v[2], v[3], v[4], v[5], 0);
  return true;
}

}  // namespace qvx
