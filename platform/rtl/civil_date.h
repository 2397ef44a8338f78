#pragma once
// Day numbers (0001-01-01 is day 1, 9999-12-31 day 3652059) to year, month and day of the
// proleptic Gregorian calendar. Every date text decodes its day, so this is a handful of
// multiplications and shifts with no search and no division by a variable: the method of Neri
// and Schneider ("Euclidean affine functions and their application to calendar algorithms",
// 2022), counted from 0000-03-01 so that the leap day ends a year.

#include <cstdint>

namespace rtl {

constexpr int32_t kFirstDayNumber = 1;       // 0001-01-01
constexpr int32_t kLastDayNumber = 3652059;  // 9999-12-31

// day_number must lie within kFirstDayNumber..kLastDayNumber.
inline void DayNumberToDate(int32_t day_number, int32_t& year, int32_t& month, int32_t& day) {
  // Days since 0000-03-01 (day 1 is its 306th day).
  const uint32_t n = static_cast<uint32_t>(day_number) + 305;
  // Centuries of 36524.25 days, then years of 365.25 days within the century (the multiplier
  // divides by 1461 exactly for every value of the range: the high half is the year, the low
  // half the day of that year, scaled).
  const uint32_t n1 = 4 * n + 3;
  const uint32_t century = n1 / 146097;
  const uint32_t n2 = (n1 % 146097) | 3;
  const uint64_t p2 = uint64_t{2939745} * n2;
  const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
  const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;
  // Months from March of 153 days in five, as one multiply: the high half the month (3..14),
  // the low half the day within it, scaled.
  const uint32_t n3 = 2141 * day_of_year + 197913;
  const uint32_t month_from_march = n3 >> 16;
  const uint32_t day_of_month = (n3 & 0xFFFF) / 2141;
  // January and February belong to the next calendar year.
  const bool next_year = day_of_year >= 306;
  year = static_cast<int32_t>(100 * century + year_of_century + (next_year ? 1 : 0));
  month = static_cast<int32_t>(next_year ? month_from_march - 12 : month_from_march);
  day = static_cast<int32_t>(day_of_month + 1);
}

}  // namespace rtl
