/*
 * Tests TDateFormater's tokenizing, formatting, parsing, failure messages, round trips, maximum
 * length and result type. The fixture installs the invariant format settings so month and day
 * names come out as "Mar", "March", "Tue" and "Tuesday". Token lists are rendered as "op:text|",
 * so each expected string shows both the enum value and the characters that made each token.
 */
#include "engine/values/date_time_formatter.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace qvx {
namespace {

class DateFormater : public ::testing::Test {
 protected:
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

// The op number is the enum value: 26 is a literal, 0 YYYY and 14 D.
std::string TokenList(const TDateFormater& f) {
  std::string s;
  for (const TDateFormatToken& t : f.Tokens()) s += std::to_string(t.Op) + ":" + t.Text + "|";
  return s;
}

TEST_F(DateFormater, Tokenizing) {
  EXPECT_EQ(TDateFormater::MaxTokenLength(), 5);
  EXPECT_EQ(TokenList(TDateFormater("'Date: 'YYYY")), "26:Date: |0:YYYY|");
  EXPECT_EQ(TokenList(TDateFormater("\"DD\"")), "26:DD|");
  EXPECT_EQ(TokenList(TDateFormater("''")), "26:|");  // an empty quoted section is an empty literal
  // The double quotes keep the apostrophe. The space after them is a separate literal because the
  // quoted section has closed.
  EXPECT_EQ(TokenList(TDateFormater("\"it's\" D")), "26:it's|26: |14:D|");
  EXPECT_EQ(TokenList(TDateFormater("yyyy-mm-dd")), "0:yyyy|26:-|6:mm|26:-|10:dd|");
  EXPECT_EQ(TokenList(TDateFormater("MONTHMON")), "4:MONTH|5:MON|");
  EXPECT_EQ(TokenList(TDateFormater("HH24HH12HH")), "16:HH24|15:HH12|17:HH|");
  // Longest match splits six Ds into two DDD, and four into DDD then D.
  EXPECT_EQ(TokenList(TDateFormater("DDDDDD")), "9:DDD|9:DDD|");
  EXPECT_EQ(TokenList(TDateFormater("DDDD")), "9:DDD|14:D|");
  EXPECT_EQ(TokenList(TDateFormater("at 'noon")), "26:at |26:noon|");  // unclosed quote keeps its text
  EXPECT_EQ(TDateFormater::GetTokenType("ampm"), dftAMPM);
  EXPECT_EQ(TDateFormater::GetTokenType("X"), dftLiteral);
}

TEST_F(DateFormater, Formatting) {
  const TDateTime value = rtl::EncodeDateTime(2005, 3, 1, 13, 5, 9, 0);
  struct Case {
    const char* format;
    const char* expected;
  };
  // The value is Tuesday 2005-03-01 13:05:09: day 60 of the year, weekday 2, quarter 1, Roman
  // month III, and 1 PM on the 12-hour clock.
  const Case cases[] = {
      {"YYYY-MM-DD HH24:NN:SS", "2005-03-01 13:05:09"},
      {"DD.MON.YYYY", "01.Mar.2005"},
      {"DAY, D MONTH YEAR", "Tuesday, 1 March 2005"},
      {"DDD YY Q RM", "Tue 05 1 III"},
      {"M/D H24:N:S", "3/1 13:5:9"},
      {"HH12:NN AMPM", "01:05 PM"},
      {"H12 H HH", "1 1 01"},
      {"DY DW", "60 2"},
      {"'Q'Q", "Q1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDateFormater(c.format).DateTimeToString(value), c.expected) << c.format;
  // Noon prints as 00 PM and midnight as 00 AM, because the 12-hour tokens use hour % 12.
  EXPECT_EQ(TDateFormater("HH12:NN AMPM").DateTimeToString(rtl::EncodeTime(12, 30, 0, 0)), "00:30 PM");
  EXPECT_EQ(TDateFormater("HH12:NN AMPM").DateTimeToString(rtl::EncodeTime(0, 30, 0, 0)), "00:30 AM");
  EXPECT_EQ(TDateFormater("DY").DateTimeToString(rtl::EncodeDate(2004, 12, 31)), "366");
  // 2005-03-06 is a Sunday, the 7 at the end of the Monday-first week.
  EXPECT_EQ(TDateFormater("DW DAY").DateTimeToString(rtl::EncodeDate(2005, 3, 6)), "7 Sunday");
  EXPECT_EQ(TDateFormater("Q RM").DateTimeToString(rtl::EncodeDate(2005, 12, 6)), "4 XII");
}

TEST_F(DateFormater, Parsing) {
  struct Case {
    const char* format;
    const char* text;
    TDateTime expected;
  };
  // 29 and 30 sit on either side of the two-digit year pivot. A quarter digit sets its first
  // month, so 2 gives April. H reads one digit or two by looking at the next character.
  const Case cases[] = {
      {"YYYY-MM-DD HH24:NN:SS", "2005-03-01 13:05:09", rtl::EncodeDateTime(2005, 3, 1, 13, 5, 9, 0)},
      {"DD.MON.YYYY", "01.Mar.2005", 0.0},  // MON only skips: no month, so the date falls back
      {"HH12:NN AMPM", "01:05 PM", rtl::EncodeTime(13, 5, 0, 0)},
      {"HH12:NN AMPM", "00:30 PM", rtl::EncodeTime(12, 30, 0, 0)},
      {"HH12:NN AMPM", "09:30 am", rtl::EncodeTime(9, 30, 0, 0)},
      {"YY-MM-DD", "29-01-02", rtl::EncodeDate(2029, 1, 2)},
      {"YY-MM-DD", "30-01-02", rtl::EncodeDate(1930, 1, 2)},
      {"YYYY-Q-DD", "2005-2-15", rtl::EncodeDate(2005, 4, 15)},
      {"YYYY-Q-DD", "2005-1-15", rtl::EncodeDate(2005, 1, 15)},
      {"H:NN", "9:30", rtl::EncodeTime(9, 30, 0, 0)},
      {"H:NN", "10:30", rtl::EncodeTime(10, 30, 0, 0)},
      {"D/M/YYYY", "1/3/2005", rtl::EncodeDate(2005, 3, 1)},
      {"D/M/YYYY", "15/12/2005", rtl::EncodeDate(2005, 12, 15)},
      {"DAY DD/MM/YYYY", "Tue 01/03/2005", rtl::EncodeDate(2005, 3, 1)},  // DAY skips its own 3 characters
      {"HH24:NN", "23:59", rtl::EncodeTime(23, 59, 0, 0)},
      {"YYYY-MM-DD HH24", "1700-06-15 13", rtl::EncodeDateTime(1700, 6, 15, 13, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDateFormater(c.format).StringToDateTime(c.text), c.expected) << c.format << " on " << c.text;
  }
}

TEST_F(DateFormater, ParsingFailures) {
  // The message carries the native error code after the text, and quotes the two characters found.
  try {
    TDateFormater("HH:NN AMPM").StringToDateTime("10:30 XM");
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "AM/PM word expected, but 'XM' found - Native error: 30129");
  }
  // The shape is fine; EncodeDateTime refuses February 30.
  EXPECT_THROW(TDateFormater("YYYY-MM-DD").StringToDateTime("2005-02-30"), rtl::EConvertError);
  // A non-digit inside a fixed-width field reaches StrToInt, which raises the conversion error.
  EXPECT_THROW(TDateFormater("YYYY-MM-DD").StringToDateTime("20x5-02-01"), rtl::EConvertError);
  EXPECT_THROW(TDateFormater("YYYY-MM-DD").StringToDateTime("2005-02"),
               rtl::EConvertError);  // text too short
  EXPECT_THROW(TDateFormater("HH12:NN AMPM").StringToDateTime("12:30 PM"), rtl::EConvertError);  // hour 24
}

TEST_F(DateFormater, RoundTripsThroughItsOwnText) {
  struct Format {
    const char* text;
    bool date, time;
  };
  // Each mask writes a value and reads it back, and only the fields the mask holds survive. The
  // 12-hour mask still round-trips 12:00:01, printed as "00:00:01 PM" and read as 0 + 12. The year
  // 1850 covers a value before 1899-12-30. The mask without separators works because every field
  // has a fixed width.
  const Format formats[] = {{"YYYY-MM-DD HH24:NN:SS", true, true},
                            {"DD.MM.YYYY", true, false},
                            {"HH12:NN:SS AMPM", false, true},
                            {"YYYYMMDDHH24NNSS", true, true}};
  const int fields[][6] = {
      {2005, 3, 1, 0, 0, 0}, {1999, 12, 31, 23, 59, 59}, {2024, 2, 29, 12, 0, 1}, {1850, 7, 4, 6, 30, 0}};
  for (const Format& format : formats) {
    const TDateFormater f(format.text);
    for (const auto& v : fields) {
      const TDateTime value = rtl::EncodeDateTime(v[0], v[1], v[2], v[3], v[4], v[5], 0);
      // What the format keeps of the value.
      const TDateTime expected = format.date
                                     ? rtl::EncodeDateTime(v[0], v[1], v[2], format.time ? v[3] : 0,
                                                           format.time ? v[4] : 0, format.time ? v[5] : 0, 0)
                                     : rtl::EncodeTime(v[3], v[4], v[5], 0);
      EXPECT_EQ(f.StringToDateTime(f.DateTimeToString(value)), expected)
          << format.text << " " << f.DateTimeToString(value);
    }
  }
}

TEST_F(DateFormater, MaxLengthAndResultType) {
  EXPECT_EQ(TDateFormater("YYYY-MM-DD").GetMaxLength(), 10);
  EXPECT_EQ(TDateFormater("DAY, DD MONTH YYYY").GetMaxLength(), 31);
  // RM 4, Q 1, DY 3, DDD 3, MON 3 and AMPM 2, plus five single spaces, make 21.
  EXPECT_EQ(TDateFormater("RM Q DY DDD MON AMPM").GetMaxLength(), 4 + 1 + 1 + 1 + 3 + 1 + 3 + 1 + 3 + 1 + 2);
  EXPECT_EQ(TDateFormater("YYYY-MM-DD").GetResultFieldType(), qftDate);
  EXPECT_EQ(TDateFormater("HH24:NN").GetResultFieldType(), qftTime);
  EXPECT_EQ(TDateFormater("DD HH24").GetResultFieldType(), qftDateTime);
  EXPECT_EQ(TDateFormater("'text'").GetResultFieldType(), qftDateTime);
  EXPECT_EQ(TDateFormater("HH:NN").StringToDateTime("10:30"),
            rtl::EncodeTime(10, 30, 0, 0));  // on 1899-12-30
}

}  // namespace
}  // namespace qvx
