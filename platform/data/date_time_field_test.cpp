// Date, time and date-time fields against Python's datetime: the day number is the proleptic
// Gregorian ordinal (date.toordinal) and the time the milliseconds of the day.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/field_kinds.h"
#include "platform/data/testing/python_calendar.h"
#include "platform/data/testing/row_vector_data_set.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace data {
namespace {

using data::testing::DayStamp;
using data::testing::PythonCalendarOf;
using data::testing::PythonDateTime;

TEST(DateTimeFieldTest, DayNumbersAndMillisecondsMatchPythonDatetime) {
  // Edge stamps: the first day number and the last one (3652059, which the field code gives as the
  // last day), and the first and last millisecond of a day (86399999 is one short of 86400000).
  std::vector<DayStamp> stamps = {{1, 0},
                                  {693594, 0},
                                  {693594, 86399999},
                                  {3652059, 86399999},
                                  {730120, 43200000},
                                  {693593, 21600000},
                                  {738000, 1}};
  // A fixed seed gives the same 400 random stamps on every run, so a failure can be repeated.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int32_t> days(1, 3652059);
  std::uniform_int_distribution<int32_t> milliseconds(0, 86399999);
  for (int i = 0; i < 400; ++i) stamps.push_back({days(random), milliseconds(random)});
  // Each of the 407 stamps (7 fixed, 400 random) is paired with Python's calendar reading at the
  // same index. A size mismatch means Python gave no usable answer.
  const std::vector<PythonDateTime> python = PythonCalendarOf(stamps);
  ASSERT_EQ(python.size(), stamps.size()) << "/usr/bin/python3 gave no answer";

  testing::TRowVectorDataSet rows;
  rows.AddColumn("DateSampled", ftDate);
  rows.AddColumn("TimeSampled", ftTime);
  rows.AddColumn("Landed", ftDateTime);
  rows.Open();
  rows.Append();
  TField& date = rows.FieldByName("DateSampled");
  TField& time = rows.FieldByName("TimeSampled");
  TField& stamp = rows.FieldByName("Landed");
  for (size_t i = 0; i < stamps.size(); ++i) {
    const DayStamp& s = stamps[i];
    const PythonDateTime& c = python[i];
    // Names the failing stamp's day number and milliseconds in any failure report.
    SCOPED_TRACE(std::to_string(s.day) + " " + std::to_string(s.ms));

    // Stored form to calendar.
    const TDateTimeRec rec{s.day, s.ms};
    // Writes the stored record directly, bypassing the date conversion under test.
    stamp.SetData(&rec);
    int32_t year, month, day, hour, minute, second, ms;
    rtl::DecodeDate(stamp.AsDateTime(), year, month, day);
    rtl::DecodeTime(stamp.AsDateTime(), hour, minute, second, ms);
    EXPECT_EQ((std::vector<int32_t>{year, month, day, hour, minute, second, ms}),
              (std::vector<int32_t>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms}));

    // Calendar to stored form.
    stamp.SetAsDateTime(rtl::EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms));
    TDateTimeRec back;
    // A false result would mean the stamp read back as null.
    ASSERT_TRUE(stamp.GetData(&back));
    EXPECT_EQ(back.DayNumber, s.day);
    EXPECT_EQ(back.Milliseconds, s.ms);

    // A date field keeps only the day number of the encoded value.
    date.SetAsDateTime(rtl::EncodeDate(c.year, c.month, c.day));
    int32_t day_number = 0;
    ASSERT_TRUE(date.GetData(&day_number));
    EXPECT_EQ(day_number, s.day);
    // A time field keeps only the milliseconds of the day.
    time.SetAsDateTime(rtl::EncodeTime(c.hour, c.minute, c.second, c.ms));
    int32_t time_ms = -1;
    ASSERT_TRUE(time.GetData(&time_ms));
    EXPECT_EQ(time_ms, s.ms);
  }

  // No date at all reads as null, as Python's None.
  const TDateTimeRec nothing{kNoDateNumber, 0};
  // The empty day number with 0 milliseconds is the one combination that reads as null. A nonzero
  // time on the empty day reads as a time on day 0.
  stamp.SetData(&nothing);
  EXPECT_TRUE(stamp.AsVariant().IsNull());
}

TEST(DateTimeFieldTest, ADateFieldsTextFollowsAChangeOfTheSettingsBetweenReads) {
  // Starts from the invariant settings and restores the former ones when the test ends, so the
  // changes below do not leak into other tests.
  rtl::ScopedFormatSettings scoped(rtl::FormatSettings::Invariant());
  testing::TRowVectorDataSet rows;
  rows.AddColumn("DateSampled", ftDate);
  rows.Open();
  rows.Append();
  TField& date = rows.FieldByName("DateSampled");
  date.SetAsDateTime(rtl::EncodeDate(2005, 3, 1));
  EXPECT_EQ(date.AsString(), "3/1/2005");
  rtl::ChangeDefaultFormatSettings([](rtl::FormatSettings& fs) { fs.DateSeparator = "."; });
  // The text follows the thread's settings at each read, so a change of separator shows with no
  // new write.
  EXPECT_EQ(date.AsString(), "3.1.2005");
  rtl::ChangeDefaultFormatSettings([](rtl::FormatSettings& fs) { fs.ShortDateFormat = "yyyy/mm/dd"; });
  // The "/" in the format stands for the date separator, here ".".
  EXPECT_EQ(date.AsString(), "2005.03.01");
  // A format with month names goes the general way, and back again.
  rtl::ChangeDefaultFormatSettings([](rtl::FormatSettings& fs) { fs.ShortDateFormat = "d mmm yyyy"; });
  EXPECT_EQ(date.AsString(), "1 Mar 2005");
  rtl::ChangeDefaultFormatSettings([](rtl::FormatSettings& fs) { fs.ShortDateFormat = "d/m/yy"; });
  // "d/m/yy" gives 1.3.05 under the "." separator set earlier.
  EXPECT_EQ(date.AsString(), "1.3.05");
}

}  // namespace
}  // namespace data
