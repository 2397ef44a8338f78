/*
 * Tests the date-time layer against outside references and against pinned texts. Day numbers and
 * weekdays are checked against a table that Python's datetime prints, and every day number from
 * first to last is walked against a calendar advanced by hand. Values are doubles whose whole part
 * counts days from 1899-12-30 and whose fraction is the time of day, counted away from zero for
 * earlier days; a day number is that whole part plus DateDelta. ShortDateWriter output is compared
 * with the general formatter's text, which serves as the oracle. Some tests change the
 * process-wide default settings, and others read Now(), so expectations that depend on the current
 * year are computed at run time.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/civil_date.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/short_date_writer.h"

namespace rtl {
namespace {

// 2005-03-01 (a Tuesday) 13:05:09.045
TDateTime SampleValue() {
  // The 45 milliseconds show as "045" under zzz and "45" under z in the formatting tests.
  return EncodeDateTime(2005, 3, 1, 13, 5, 9, 45);
}

// One line of the Python table: the proleptic Gregorian ordinal (0001-01-01 is 1), the civil date,
// and the ISO weekday (Monday 1 through Sunday 7).
struct PythonDay {
  int32_t ordinal, year, month, day, iso_weekday;
};

// Dates from Python's datetime: a sample across years 1..9999 plus every day of the years
// where the leap-year rules change.
std::vector<PythonDay> PythonCalendar() {
  // The set merges a sample of every 997th ordinal with whole leap-rule years, so a day in both is
  // printed once, and sorted() emits them in calendar order, one "ordinal year month day weekday"
  // line each.
  const char* command =
      "/usr/bin/python3 -c '\n"
      "import datetime\n"
      "ords = set(range(1, 3652060, 997))\n"
      "for y in (1, 4, 100, 400, 1600, 1700, 1899, 1900, 1970, 2000, 2004, 2100, 9999):\n"
      "    a = datetime.date(y, 1, 1).toordinal()\n"
      "    ords.update(range(a, datetime.date(y, 12, 31).toordinal() + 1))\n"
      "for o in sorted(ords):\n"
      "    d = datetime.date.fromordinal(o)\n"
      "    print(o, d.year, d.month, d.day, d.isoweekday())\n"
      "'";
  std::vector<PythonDay> days;
  FILE* pipe = popen(command, "r");
  // A failed popen yields an empty table, which the size assertion in the test then reports.
  if (pipe == nullptr) return days;
  PythonDay d{};
  // Reading stops at the first line that does not give all five integers, including end of output.
  while (std::fscanf(pipe, "%d %d %d %d %d", &d.ordinal, &d.year, &d.month, &d.day, &d.iso_weekday) == 5) {
    days.push_back(d);
  }
  pclose(pipe);
  return days;
}

TEST(DateTimeTest, CalendarAgreesWithPython) {
  std::vector<PythonDay> days = PythonCalendar();
  // An empty or short table means python3 did not run or printed nothing, so the test stops
  // instead of passing vacuously.
  ASSERT_GT(days.size(), 7000u) << "python3 gave no table";
  for (const PythonDay& d : days) {
    SCOPED_TRACE(std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day));
    TDateTime value = EncodeDate(d.year, d.month, d.day);
    // Adding DateDelta to the day count from 1899-12-30 must give exactly Python's ordinal, which
    // pins the epoch offset on every listed day.
    ASSERT_EQ(value + DateDelta, d.ordinal);
    // Maps ISO Monday..Sunday (1..7) onto this layer's Sunday-first 1..7: Sunday 7 % 7 + 1 = 1,
    // and Tuesday 2 % 7 + 1 = 3.
    EXPECT_EQ(DayOfWeek(value), d.iso_weekday % 7 + 1);
    // A time of day never moves the date, before and after 1899-12-30.
    TDateTime evening = TimeStampToDateTime(TTimeStamp{64800000, d.ordinal});
    // The time stamp is 64800000 ms into the day, 18 hours, so for days before 1899-12-30 this
    // checks that the away-from-zero fraction does not shift the decoded date.
    int32_t y = 0, m = 0, day = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(evening, y, m, day);
    DecodeTime(evening, h, n, s, ms);
    ASSERT_EQ(y, d.year);
    ASSERT_EQ(m, d.month);
    ASSERT_EQ(day, d.day);
    ASSERT_EQ(h, 18);
    EXPECT_EQ(DateTimeToTimeStamp(evening).Date, d.ordinal);
    // The day itself, without a time of day (a date column's value).
    DecodeDate(value, y, m, day);
    DecodeTime(value, h, n, s, ms);
    ASSERT_EQ(y, d.year);
    ASSERT_EQ(m, d.month);
    ASSERT_EQ(day, d.day);
    // A bare date must decode with every time field zero, so the sum is zero only if all four are.
    ASSERT_EQ(h + n + s + ms, 0);
    EXPECT_EQ(DateTimeToTimeStamp(value).Date, d.ordinal);
  }
}

// Every day of the calendar decodes as the day after the one before it: the walk starts on
// 0001-01-01, ends on 9999-12-31 and steps through every month length and leap rule.
TEST(DateTimeTest, EveryDayNumberDecodesAsTheNextDayOfTheCalendar) {
  // The expected date is advanced by hand, independently of DayNumberToDate, and is compared at
  // every step.
  int32_t year = 1, month = 1, day = 1;
  for (int32_t number = kFirstDayNumber; number <= kLastDayNumber; ++number) {
    int32_t y = 0, m = 0, d = 0;
    DayNumberToDate(number, y, m, d);
    if (y != year || m != month || d != day) {
      FAIL() << number << " gives " << y << "-" << m << "-" << d << ", not " << year << "-" << month << "-"
             << day;
    }
    // Rolls the day past the month length, then the month past 12; this is where February's leap
    // rules are exercised.
    if (++day > DaysInMonth(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  // Stepping once past 9999-12-31 leaves the hand calendar on 10000-01-01, which proves the walk
  // covered the whole range.
  EXPECT_EQ(year, 10000);
}

// A date column's text from its stored day number, pinned: before 1900, across centuries, leap
// days, the ends of the calendar, and day numbers outside it (the zero date, as a value outside
// the calendar shows); each is also the general formatter's text of the day's value.
TEST(DateTimeTest, ShortDateTextOfDayNumbers) {
  // The writer and DateToStr without a settings argument read the process defaults, which are set
  // to the invariant ones here.
  ScopedFormatSettings scoped(FormatSettings::Invariant());
  struct Case {
    int32_t year, month, day;
    const char* text;
  };
  const Case cases[] = {
      {1, 1, 1, "1/1/0001"},        {99, 12, 31, "12/31/0099"},   {999, 1, 9, "1/9/0999"},
      {1600, 2, 29, "2/29/1600"},   {1700, 3, 1, "3/1/1700"},     {1899, 12, 29, "12/29/1899"},
      {1899, 12, 30, "12/30/1899"}, {1900, 2, 28, "2/28/1900"},   {1900, 3, 1, "3/1/1900"},
      {2000, 2, 29, "2/29/2000"},   {2004, 12, 31, "12/31/2004"}, {2005, 3, 1, "3/1/2005"},
      {2100, 2, 28, "2/28/2100"},   {9999, 12, 31, "12/31/9999"}};
  ShortDateWriter writer;
  for (const Case& c : cases) {
    const TDateTime value = EncodeDate(c.year, c.month, c.day);
    // The same day number the Python test checks: the whole days since 1899-12-30 plus DateDelta.
    const auto number = static_cast<int32_t>(value) + DateDelta;
    EXPECT_EQ(writer.DayNumberToStr(number), c.text) << number;
    EXPECT_EQ(writer.DayNumberToStr(number), DateToStr(value)) << number;
  }
  // Zero, negatives, one past the last day and the int32 extremes all fall outside the calendar
  // and must print the zero date.
  for (const int32_t outside : {0, -1, -700000, kLastDayNumber + 1, INT32_MAX, INT32_MIN + 1}) {
    EXPECT_EQ(writer.DayNumberToStr(outside), "0/0/0000") << outside;
    EXPECT_EQ(writer.DayNumberToStr(outside), DateToStr(std::nan(""))) << outside;
  }
  // Formats the writer cannot write itself go the general way, in the calendar and outside it.
  ChangeDefaultFormatSettings([](FormatSettings& fs) { fs.ShortDateFormat = "d mmm yyyy"; });
  // "mmm" needs a month name, which the writer hands to the general formatter.
  EXPECT_EQ(writer.DayNumberToStr(static_cast<int32_t>(EncodeDate(1900, 2, 28)) + DateDelta), "28 Feb 1900");
  // Day number 0 lies before the calendar, so even on the general path it must print as NaN does.
  EXPECT_EQ(writer.DayNumberToStr(0), DateToStr(std::nan("")));
  ChangeDefaultFormatSettings([](FormatSettings& fs) {
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.DateSeparator = "-";
  });
  // With a dash separator the numeric format is written directly again, including a leap day of a
  // century year divisible by 400.
  EXPECT_EQ(writer.DayNumberToStr(static_cast<int32_t>(EncodeDate(1600, 2, 29)) + DateDelta), "1600-02-29");
}

TEST(DateTimeTest, EncodeRejectsFieldsOutOfRange) {
  struct DateCase {
    int32_t y, m, d;
    bool ok;
  };
  // 1900 is a century year not divisible by 400, so it has no February 29, while 2000 has one;
  // year 0 and 10000 are outside the calendar.
  for (const DateCase& c : std::vector<DateCase>{{2000, 2, 29, true},
                                                 {1900, 2, 29, false},
                                                 {2001, 2, 29, false},
                                                 {2004, 4, 31, false},
                                                 {0, 1, 1, false},
                                                 {10000, 1, 1, false},
                                                 {9999, 12, 31, true},
                                                 {1, 1, 1, true},
                                                 {2005, 13, 1, false},
                                                 {2005, 0, 1, false},
                                                 {2005, 1, 0, false},
                                                 {2005, -1, 1, false}}) {
    TDateTime v = 0;
    EXPECT_EQ(TryEncodeDate(c.y, c.m, c.d, v), c.ok) << c.y << "-" << c.m << "-" << c.d;
  }
  struct TimeCase {
    int32_t h, n, s, ms;
    bool ok;
  };
  // Each field is rejected at its first value past the top of its range (24, 60, 60, 1000) and
  // below zero.
  for (const TimeCase& c : std::vector<TimeCase>{{23, 59, 59, 999, true},
                                                 {24, 0, 0, 0, false},
                                                 {0, 60, 0, 0, false},
                                                 {0, 0, 60, 0, false},
                                                 {0, 0, 0, 1000, false},
                                                 {-1, 0, 0, 0, false}}) {
    TDateTime v = 0;
    EXPECT_EQ(TryEncodeTime(c.h, c.n, c.s, c.ms, v), c.ok) << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
  }
  try {
    EncodeDate(2005, 2, 30);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  try {
    EncodeTime(24, 0, 0, 0);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to time encode");
  }
  // Day 0 is 1899-12-30; a day earlier at 06:00 is day -1 with a quarter day counted away from
  // zero, so -1 - 0.25 = -1.25.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  // Month 13 gives 0 days rather than throwing.
  EXPECT_EQ(DaysInMonth(2005, 13), 0);
}

TEST(DateTimeTest, DecodeTimeRoundsToTheMillisecondWithoutHour24) {
  int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  const TDateTime day = EncodeDate(2005, 3, 1);
  const double ms_fraction = 1.0 / MSecsPerDay;

  // 0.4 ms short of midnight is under half a millisecond away, so it rounds up to 2005-03-02
  // 00:00:00.000 and the date decoder agrees; no hour 24 appears.
  DecodeTime(day + 1 - 0.4 * ms_fraction, h, n, s, ms);  // rounds up to midnight: the next day
  DecodeDate(day + 1 - 0.4 * ms_fraction, y, m, d);
  EXPECT_EQ((std::vector<int32_t>{y, m, d, h, n, s, ms}), (std::vector<int32_t>{2005, 3, 2, 0, 0, 0, 0}));

  // 0.6 ms short is more than half a millisecond away, so it rounds down to the last millisecond
  // of the same day.
  DecodeTime(day + 1 - 0.6 * ms_fraction, h, n, s, ms);
  DecodeDate(day + 1 - 0.6 * ms_fraction, y, m, d);
  EXPECT_EQ((std::vector<int32_t>{y, m, d, h, n, s, ms}),
            (std::vector<int32_t>{2005, 3, 1, 23, 59, 59, 999}));

  // The same before 1899-12-30, where the fraction counts away from zero.
  TDateTime old_day = EncodeDate(1800, 6, 15);
  // The whole part truncates toward zero to the 1800-06-15 day, and the fraction is just under a
  // full day away from zero, so the value rounds to the following midnight.
  DecodeTime(old_day - (1 - 0.4 * ms_fraction), h, n, s, ms);
  DecodeDate(old_day - (1 - 0.4 * ms_fraction), y, m, d);
  EXPECT_EQ((std::vector<int32_t>{y, m, d, h, n, s, ms}), (std::vector<int32_t>{1800, 6, 16, 0, 0, 0, 0}));

  // Every encoded millisecond reads back as itself.
  for (int32_t t = 0; t < MSecsPerDay; t += 997) {
    // Splits t into fields: t = 1994 gives 0 h, 0 min, 1 s, 994 ms, and the time stamp must read
    // back as 1994.
    TDateTime v = EncodeDateTime(2005, 3, 1, t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
    ASSERT_EQ(DateTimeToTimeStamp(v).Time, t);
  }

  // Values outside the calendar decode as zeros instead of reading garbage.
  for (double bad : {std::nan(""), 1e300, -700000.0, 2958466.0}) {
    DecodeDate(bad, y, m, d);
    EXPECT_EQ(y + m + d, 0) << bad;
    EXPECT_FALSE(IsValidDateTime(bad));
  }
}

TEST(DateTimeTest, FormatDateTimeLetters) {
  const FormatSettings fs = FormatSettings::Invariant();
  const TDateTime v = SampleValue();
  struct Case {
    const char* format;
    const char* text;
  };
  // Each format is applied to 2005-03-01 13:05:09.045 under the invariant settings.
  const std::vector<Case> cases = {
      {"dd/mmm/yyyy", "01/Mar/2005"},
      {"m/d/yy/h/n/s", "3/1/05/13/5/9"},
      {"m/d/yyyy", "3/1/2005"},
      {"yyyy-mm-dd hh:nn:ss.zzz", "2005-03-01 13:05:09.045"},
      {"hh:mm", "13:05"},  // m right after an hour is the minute
      {"mm hh", "03 13"},
      {"h:mm am/pm", "1:05 pm"},
      {"h:mm AM/PM", "1:05 PM"},
      {"h a/p", "1 p"},
      {"hh:nn ampm", "01:05 PM"},
      {"hh 'am/pm'", "13 am/pm"},  // a quoted marker does not switch to 12 hours
      {"ddd, dddd, mmmm", "Tue, Tuesday, March"},
      {"'dd' \"mm\" d", "dd mm 1"},
      {"c", "3/1/2005 13:05:09"},
      {"ddddd|dddddd", "3/1/2005|Tuesday, March 1, 2005"},
      {"t|tt", "13:05|13:05:09"},
      {"z|zzz|y|yyyy", "45|045|05|2005"},
      {"DD/MM/YYYY HH:NN", "01/03/2005 13:05"},
      {"q x", "q x"},
      // Texts that outgrow the room a short date needs, in a literal, in names and by nesting.
      {"'ME PORT, KORVEX CL 70, cylinder oil sample taken on board at sea' d",
       "ME PORT, KORVEX CL 70, cylinder oil sample taken on board at sea 1"},
      {"dddd dddd dddd dddd mmmm mmmm mmmm yyyy", "Tuesday Tuesday Tuesday Tuesday March March March 2005"},
      {"dddddd, dddddd, dddddd|c",
       "Tuesday, March 1, 2005, Tuesday, March 1, 2005, Tuesday, March 1, 2005|3/1/2005 13:05:09"},
  };
  // The failing format is streamed so that a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, v, fs), c.text) << c.format;

  // Numbers at the edges of their usual widths: padded, and years of fewer or more digits.
  EXPECT_EQ(FormatDateTime("yyyy|yy|m|mm|d|dd", EncodeDate(999, 1, 9), fs), "0999|99|1|01|9|09");
  EXPECT_EQ(FormatDateTime("yyyy|yy|m|mm|d|dd", EncodeDate(1000, 10, 10), fs), "1000|00|10|10|10|10");
  EXPECT_EQ(FormatDateTime("yyyy|yy", EncodeDate(9999, 12, 31), fs), "9999|99");
  EXPECT_EQ(FormatDateTime("yyyy|yy", EncodeDate(5, 12, 31), fs), "0005|05");
  EXPECT_EQ(FormatDateTime("h|hh|n|nn|s|ss|z|zzz", EncodeTime(0, 0, 7, 5), fs), "0|00|0|00|7|07|5|005");
  EXPECT_EQ(FormatDateTime("h|hh|n|nn|s|ss|z|zzz", EncodeTime(23, 59, 59, 999), fs),
            "23|23|59|59|59|59|999|999");
  // On the 12-hour clock hour 0 shows as 12 AM and hour 12 as 12 PM, never 0.
  EXPECT_EQ(FormatDateTime("h AM/PM", EncodeTime(0, 30, 0, 0), fs), "12 AM");
  EXPECT_EQ(FormatDateTime("h AM/PM", EncodeTime(12, 30, 0, 0), fs), "12 PM");
  // A value with no time of day prints the date alone, while the value before day 0 prints its
  // 06:00 part.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 3, 1), fs), "3/1/2005");  // midnight shows no time
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), fs), "12/29/1899 06:00:00");

  FormatSettings other = fs;
  other.DateSeparator = "-";
  other.TimeSeparator = ".";
  other.ShortDateFormat = "ddddd";  // names itself: must still end
  // The "/" and ":" in the format are replaced by DateSeparator and TimeSeparator, so a literal
  // slash prints as "-".
  EXPECT_EQ(FormatDateTime("m/d h:n", v, other), "3-1 13.5");
  // A short date format that refers to itself must end and give empty text instead of recursing.
  EXPECT_EQ(DateToStr(v, other), "");
}

TEST(DateTimeTest, NumericDateFormatsGiveTheTextOfTheLetterByLetterReading) {
  // Day, month and year numbers between separators are written straight; an empty quoted text
  // sends the same format through the general reading, which is the oracle.
  const char* const formats[] = {"m/d/yyyy", "dd/mm/yyyy", "yyyy-mm-dd", "d.m.yy", "D/M/Y", "yyy|yyyyy|y",
                                 "Mm/dD", "d m yyyy/", "\xC3\xA9 d", "//d//",
                                 // Given up on, at once or after numbers were written.
                                 "yyyy-mm-dd hh:nn", "d/m/yyyy 'at sea'", "dd/mmm/yyyy", "hh:nn",
                                 // Longer than the room the straight writing has.
                                 "----------------------------------------------------------------d/m/yyyy"};
  // These span both ends of the calendar, day 0, a value far before it, a value that rounds into
  // the next day, and values outside the calendar.
  const TDateTime values[] = {EncodeDate(2005, 3, 1), SampleValue(), EncodeDate(999, 1, 9),
                              EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31), EncodeDate(2000, 2, 29), 0.0,
                              -700000.5,
                              // Within half a millisecond of midnight: the next day.
                              EncodeDate(2005, 3, 2) - 0.4 / MSecsPerDay, 1e12, std::nan("")};
  FormatSettings fs = FormatSettings::Invariant();
  // One writer for every format and separator: what it kept of the last ones must not show.
  ShortDateWriter writer;
  // A separator longer than one character is included to check that the writer sizes its output by
  // the separator, not by a single character.
  for (const char* separator : {"/", "-", "<-->"}) {
    fs.DateSeparator = separator;
    for (const char* format : formats) {
      fs.ShortDateFormat = format;
      for (const TDateTime value : values) {
        // Appending an empty quoted text leaves the output unchanged, but the format no longer
        // reads as purely numeric, so it takes the general path.
        const std::string general = FormatDateTime(std::string(format) + "''", value, fs);
        EXPECT_EQ(FormatDateTime(format, value, fs), general) << format << " " << value << " " << separator;
        // The same writer is reused across every format and separator, so leftovers from a
        // previous case would show up here.
        EXPECT_EQ(writer.DateToStr(value, fs), general) << format << " " << value << " " << separator;
      }
    }
  }
  fs.ShortDateFormat = "m/d/yyyy";
  // A separator of 80 characters alone exceeds the room a short date needs.
  fs.DateSeparator = std::string(80, '-');
  EXPECT_EQ(DateToStr(EncodeDate(2005, 3, 1), fs), "3" + fs.DateSeparator + "1" + fs.DateSeparator + "2005");
  EXPECT_EQ(writer.DateToStr(EncodeDate(2005, 3, 1), fs), DateToStr(EncodeDate(2005, 3, 1), fs));
}

TEST(DateTimeTest, ChangingTheProcessSettingsChangesDateText) {
  ScopedFormatSettings scoped(FormatSettings::Invariant());
  const TDateTime day = EncodeDate(2005, 3, 1);
  EXPECT_EQ(DateToStr(day), "3/1/2005");
  EXPECT_EQ(StrToDate("3/1/2005"), day);

  ChangeDefaultFormatSettings([](FormatSettings& fs) {
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.DateSeparator = ".";
  });
  // After the change the parameterless calls use the new order and separator for both printing and
  // parsing, and the old text no longer parses.
  EXPECT_EQ(DateToStr(day), "01.03.2005");
  EXPECT_EQ(StrToDate("01.03.2005"), day);
  EXPECT_THROW(StrToDate("3/1/2005"), EConvertError);
}

TEST(DateTimeTest, StrToDateFollowsTheShortDateOrder) {
  int32_t this_year = 0, m = 0, d = 0;
  // Only the current year is kept, for the cases that omit the year.
  DecodeDate(Now(), this_year, m, d);
  FormatSettings mdy = FormatSettings::Invariant();
  FormatSettings dmy = mdy;
  dmy.ShortDateFormat = "dd-mmm-yyyy";
  dmy.DateSeparator = "-";
  FormatSettings ymd = mdy;
  ymd.ShortDateFormat = "yyyy/mm/dd";

  struct Case {
    const FormatSettings* fs;
    const char* text;
    int32_t y, m, d;  // y 0: no date
  };
  // A case with y 0 must fail; "3/1" takes the current year, and a month name is accepted only in
  // the month's position.
  const std::vector<Case> cases = {
      {&mdy, "3/1/2005", 2005, 3, 1},
      {&mdy, " 3 / 1 / 2005 ", 2005, 3, 1},
      {&mdy, "12/31/9999", 9999, 12, 31},
      {&mdy, "3/1", this_year, 3, 1},
      {&mdy, "13/1/2005", 0, 0, 0},
      {&mdy, "2/30/2005", 0, 0, 0},
      {&mdy, "3/1/2005x", 0, 0, 0},
      {&mdy, "3/1/2005/4", 0, 0, 0},
      {&mdy, "3-1-2005", 0, 0, 0},
      {&mdy, "3/1/20055", 0, 0, 0},
      {&mdy, "", 0, 0, 0},
      {&mdy, "Mar/1/2005", 2005, 3, 1},
      {&mdy, "1/Mar/2005", 0, 0, 0},  // a name stands only where the month is
      {&dmy, "01-Mar-2005", 2005, 3, 1},
      {&dmy, "1-MARCH-2005", 2005, 3, 1},
      {&dmy, "01-03-2005", 2005, 3, 1},
      {&dmy, "31-12", this_year, 12, 31},
      {&ymd, "2005/03/01", 2005, 3, 1},
      {&ymd, "03/01", this_year, 3, 1},
  };
  for (const Case& c : cases) {
    TDateTime v = 0;
    // A successful parse is checked against EncodeDate of the expected fields; a failed one only
    // against its expected failure.
    bool ok = TryStrToDate(c.text, v, *c.fs);
    EXPECT_EQ(ok, c.y != 0) << c.text;
    if (ok && c.y != 0) {
      EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
    }
  }
  try {
    StrToDate("x", mdy);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid date");
  }
}

TEST(DateTimeTest, TwoDigitYearsLandInTheCenturyWindow) {
  int32_t this_year = 0, m = 0, d = 0;
  DecodeDate(Now(), this_year, m, d);
  FormatSettings fs = FormatSettings::Invariant();
  fs.TwoDigitYearCenturyWindow = 50;
  // Every two-digit year lands in [this_year - 50, this_year + 49].
  for (int32_t yy = 0; yy < 100; ++yy) {
    TDateTime v = StrToDate("1/1/" + std::to_string(yy), fs);
    int32_t y = 0;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y % 100, yy);
    EXPECT_GE(y, this_year - 50);
    EXPECT_LT(y, this_year + 50);
  }
  fs.TwoDigitYearCenturyWindow = 0;  // the current century
  int32_t y = 0;
  DecodeDate(StrToDate("1/1/99", fs), y, m, d);
  // A window of 0 keeps the two digits in the current century, so "99" becomes the last year of
  // it: this_year / 100 * 100 + 99.
  EXPECT_EQ(y, this_year / 100 * 100 + 99);
}

TEST(DateTimeTest, StrToTimeAndStrToDateTime) {
  FormatSettings fs = FormatSettings::Invariant();
  struct Case {
    const char* text;
    int32_t ms;  // -1: not a time
  };
  // Expected milliseconds are hours * 3600000 + minutes * 60000 + seconds * 1000 + ms;
  // "10:30:15.0456" gives 37815045, so digits past the third fraction digit are dropped, not
  // rounded.
  const std::vector<Case> cases = {
      {"10:30", 37800000},
      {"10", 36000000},
      {"10:30:15", 37815000},
      {"10:30:15.5", 37815500},
      {"10:30:15.0456", 37815045},
      {"1:05 PM", 47100000},
      {"1:05pm", 47100000},
      {"PM 1:05", 47100000},
      {"12:00 AM", 0},
      {"12:30 pm", 45000000},
      {"23:59:59.999", 86399999},
      {"24:00", -1},
      {"13:00 PM", -1},
      {"0:00 AM", -1},
      {"10:", -1},
      {"10:30x", -1},
      {":30", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    TDateTime v = 0;
    bool ok = TryStrToTime(c.text, v, fs);
    EXPECT_EQ(ok, c.ms >= 0) << c.text;
    if (ok && c.ms >= 0) {
      EXPECT_EQ(DateTimeToTimeStamp(v).Time, c.ms) << c.text;
    }
  }
  fs.TimeAMString = "vorm.";
  fs.TimePMString = "nachm.";
  // The AM/PM markers come from the settings, so a locale's own words, with trailing dots, are
  // read.
  EXPECT_EQ(StrToTime("1:05 nachm.", fs), EncodeTime(13, 5, 0, 0));

  fs = FormatSettings::Invariant();
  EXPECT_EQ(StrToDateTime("3/1/2005 13:05:09", fs), EncodeDateTime(2005, 3, 1, 13, 5, 9, 0));
  EXPECT_EQ(StrToDateTime("3/1/2005", fs), EncodeDate(2005, 3, 1));
  EXPECT_EQ(StrToDateTime("13:05", fs), EncodeTime(13, 5, 0, 0));
  // A date and a time combine away from zero before day 0: day -1 with 6 hours reads back as
  // -1.25.
  EXPECT_EQ(StrToDateTime("12/29/1899 6:00", fs), -1.25);
  EXPECT_THROW(StrToDateTime("3/1/2005 25:00", fs), EConvertError);
  try {
    StrToTime("x", fs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid time");
  }

  // The text forms read back as the same value in a day-first locale too.
  FormatSettings de = FormatSettings::Invariant();
  de.ShortDateFormat = "dd.mm.yyyy";
  de.DateSeparator = ".";
  de.LongTimeFormat = "hh:nn:ss";
  // Each value is printed with DateTimeToStr and must parse back exactly, which covers both ends
  // of the calendar.
  for (TDateTime v : {EncodeDateTime(2005, 3, 1, 13, 5, 9, 0), EncodeDateTime(1, 1, 1, 0, 0, 1, 0),
                      EncodeDateTime(9999, 12, 31, 23, 59, 59, 0)}) {
    std::string text = DateTimeToStr(v, de);
    EXPECT_EQ(StrToDateTime(text, de), v) << text;
  }
}

}  // namespace
}  // namespace rtl
