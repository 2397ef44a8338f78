/*
 * Checks the stored date and time encodings against fixed values and against Python's datetime
 * module. One test has python3 print the date, ISO weekday and day of year for about 21,000
 * ordinals. It compares each row with the day-number conversions and with the formatter's DW and
 * DY tokens. The others pin truncation toward zero, the ends of the int32 day range, millisecond
 * rounding, the carry at midnight, dates before 1899-12-30 and the shapes the literal parsers
 * accept.
 */
#include "engine/values/date_time_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "engine/values/date_time_formatter.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// Runs the script through the shell as python3 -c '...', so the script must hold no single quote.
// A failed popen gives an empty text; the caller then reads no rows and its count check fails.
std::string RunPython(const std::string& script) {
  const std::string command = "/usr/bin/python3 -c '" + script + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

TEST(DateTimeEncoding, DayNumbersWeekdaysAndDaysOfYearAgreeWithPython) {
  // Python's proleptic Gregorian ordinal also counts 0001-01-01 as day 1.
  const std::string out = RunPython(
      "import datetime\n"
      "days = list(range(1, 3652060, 173)) + [1, 693594, 693595, 730179, 730180, 3652059]\n"
      "for n in days:\n"
      "  d = datetime.date.fromordinal(n)\n"
      "  print(d.year, d.month, d.day, n, d.isoweekday(), d.timetuple().tm_yday)\n");
  std::istringstream lines(out);
  int year, month, day, ordinal, weekday, yday, checked = 0;
  const TDateFormater weekday_format("DW");
  const TDateFormater yday_format("DY");
  while (lines >> year >> month >> day >> ordinal >> weekday >> yday) {
    const TDateTime value = rtl::EncodeDate(year, month, day);
    ASSERT_EQ(DateTimeToDateNumber(value), ordinal) << year << "-" << month << "-" << day;
    ASSERT_EQ(DateNumberToDateTime(ordinal), value);
    // isoweekday counts Monday 1 to Sunday 7, the numbering DW must give.
    ASSERT_EQ(weekday_format.DateTimeToString(value), std::to_string(weekday)) << ordinal;
    ASSERT_EQ(yday_format.DateTimeToString(value), std::to_string(yday)) << ordinal;
    ++checked;
  }
  // range(1, 3652060, 173) gives 21111 ordinals, and 21117 rows with the six extra ones; the check
  // catches an empty or cut-short output.
  EXPECT_GT(checked, 21000);
}

TEST(DateTimeEncoding, FixedPoints) {
  EXPECT_EQ(DateTimeToDateNumber(0.0), 693594);  // 1899-12-30
  EXPECT_EQ(DateTimeToDateNumber(rtl::EncodeDate(1, 1, 1)), 1);
  EXPECT_EQ(DateTimeToDateNumber(-0.5), 693594);  // toward zero
  EXPECT_EQ(DateTimeToDateNumber(-1.25), 693593);
  EXPECT_EQ(DateNumberToDateTime(693594), 0.0);
  EXPECT_EQ(DateNumberToDateTime(EmptyDateNumber), 0.0);        // no overflow for "no date"
  // -2146790054 - 693594 is exactly INT32_MIN; one day lower, and EmptyDateNumber + 1 as well,
  // leave the int32 range.
  EXPECT_EQ(DateNumberToDateTime(-2146790054), -2147483648.0);  // the smallest day count
  EXPECT_THROW(DateNumberToDateTime(-2146790055), rtl::EIntOverflow);
  EXPECT_THROW(DateNumberToDateTime(EmptyDateNumber + 1), rtl::EIntOverflow);
  // 1e12 + 693594 lies beyond INT32_MAX.
  EXPECT_THROW(DateTimeToDateNumber(1e12), rtl::ERangeError);
  EXPECT_THROW(DateTimeToDateNumber(NAN), rtl::ERangeError);

  EXPECT_EQ(TimeMsToDateTime(43200000), 0.5);
  EXPECT_EQ(TimeMsToDateTime(86400000 + 21600000), 0.25);  // whole days drop out
  EXPECT_EQ(DateTimeToTimeMs(0.75), 64800000);
  EXPECT_EQ(DateTimeToTimeMs(1.0 / 86400000 * 2.5), 2);  // half a millisecond rounds to even
  EXPECT_EQ(DateTimeToTimeMs(1.0 / 86400000 * 3.5), 4);
}

TEST(DateTimeEncoding, MidnightCarriesIntoTheNextDay) {
  // The value is 0.3 ms short of day 11: the fraction times 86400000 is 86399999.7, which rounds
  // to 86400000, so the record carries to day 10 + 1 + 693594 with time 0.
  const TDateTime almost_midnight = 10.0 + (86400000.0 - 0.3) / 86400000.0;
  const TQVXDateTimeRec rec = DateTimeToDateTimeRec(almost_midnight);
  EXPECT_EQ(rec.DayNumber, 693594 + 11);
  EXPECT_EQ(rec.Milliseconds, 0);
  EXPECT_NEAR(DateTimeRecToDateTime(rec), 11.0, 1e-9);
  // A time without a date cannot carry: it stays on the last millisecond of the day.
  EXPECT_EQ(DateTimeToTimeMs(almost_midnight), 86399999);
}

TEST(DateTimeEncoding, DatesBefore1899KeepAPositiveTimeOfDay) {
  // -1.25 is 1899-12-29 06:00: the fraction without its sign is the time.
  const TQVXDateTimeRec rec = DateTimeToDateTimeRec(-1.25);
  // trunc(-1.25) is -1, which is day 693593. A quarter day is 21600000 ms, and reading back
  // subtracts it because the day lies below 0.
  EXPECT_EQ(rec.DayNumber, 693593);
  EXPECT_EQ(rec.Milliseconds, 21600000);
  EXPECT_EQ(DateTimeRecToDateTime(rec), -1.25);
  EXPECT_EQ(DateTimeToTimeMs(-1.25), 21600000);
  const TDateTime old = rtl::EncodeDateTime(1700, 6, 15, 13, 45, 30, 0);
  EXPECT_EQ(DateTimeRecToDateTime(DateTimeToDateTimeRec(old)), old);
}

TEST(DateTimeEncoding, LiteralParsers) {
  struct Case {
    const char* text;
    bool date, time, timestamp;
  };
  // Each group needs exactly its count of digits and is followed by one character of any kind. At
  // most one character may remain after the last group, so "2005-03-01X" passes but "2005-03-01XY"
  // and "20050301" do not.
  const Case cases[] = {
      {"2005-03-01", true, false, false},
      {"2005/03/01", true, false, false},
      {"2005 03 01", true, false, false},
      {"2005-03-01X", true, false, false},
      {"2005-03-01XY", false, false, false},
      {"2005-3-01", false, false, false},
      {"2005-03-01 10:00:00", false, false, true},
      {"2005-03-01T10:00:00Z", false, false, true},
      {"10:20:30", false, true, false},
      {"10:20", false, false, false},
      {"", false, false, false},
      {"20050301", false, false, false},
  };
  for (const Case& c : cases) {
    TDateTime value;
    EXPECT_EQ(ParseDateLiteral(c.text, value), c.date) << c.text;
    EXPECT_EQ(ParseTimeLiteral(c.text, value), c.time) << c.text;
    EXPECT_EQ(ParseTimestampLiteral(c.text, value), c.timestamp) << c.text;
  }
  TDateTime value = 0;
  ASSERT_TRUE(ParseTimestampLiteral("2005-03-01 10:20:30", value));
  EXPECT_EQ(value, rtl::EncodeDateTime(2005, 3, 1, 10, 20, 30, 0));
  ASSERT_TRUE(ParseTimeLiteral("23:59:59", value));
  EXPECT_EQ(value, rtl::EncodeTime(23, 59, 59, 0));
  // These shapes are right; the encode routines refuse February 30 and hour 24.
  EXPECT_THROW(ParseDateLiteral("2005-02-30", value), rtl::EConvertError);
  EXPECT_THROW(ParseTimeLiteral("24:00:00", value), rtl::EConvertError);
}

}  // namespace
}  // namespace qvx
