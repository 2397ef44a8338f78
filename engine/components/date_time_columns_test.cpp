// Date, time and date-time columns of a disk table against Python's datetime: what is written
// through the fields is stored as the engine's day number (the proleptic Gregorian ordinal,
// date.toordinal) and milliseconds of the day, and reads back the same.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "platform/data/field_kinds.h"
#include "platform/data/testing/python_calendar.h"
#include "platform/rtl/date_time.h"

namespace qvx::testing {
namespace {

using data::testing::DayStamp;
using data::testing::PythonCalendarOf;
using data::testing::PythonDateTime;

using DateTimeColumnsTest = ShipDataTest;

// Five fixed stamps cover day number 1, the first and last millisecond of a day, and the top of
// the day range drawn below. The 300 random stamps that follow bring the total checked to 305.
TEST_F(DateTimeColumnsTest, StoredDaysAndMillisecondsMatchPythonDatetime) {
  std::vector<DayStamp> stamps = {
      {1, 0}, {693594, 0}, {693594, 86399999}, {3652059, 86399999}, {730120, 43200000}};
  // A fixed seed draws the same stamps on every run, so a failure can be repeated.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int32_t> days(1, 3652059);
  std::uniform_int_distribution<int32_t> milliseconds(0, 86399999);
  for (int i = 0; i < 300; ++i) stamps.push_back({days(random), milliseconds(random)});
  // Python gives the calendar parts for each stamp, in the same order. The assert below stops the
  // test if no answer came back.
  const std::vector<PythonDateTime> python = PythonCalendarOf(stamps);
  ASSERT_EQ(python.size(), stamps.size()) << "/usr/bin/python3 gave no answer";

  CreateShipTable("Soundings",
                  {{"SoundingNo", data::ftInteger},
                   {"DateTaken", data::ftDate},
                   {"TimeTaken", data::ftTime},
                   {"Taken", data::ftDateTime}},
                  {{"BySounding", "SoundingNo", {data::ixPrimary}}});
  {
    TQVXTable soundings;
    soundings.SetDatabaseName("ShipData");
    soundings.SetTableName("Soundings");
    soundings.Open();
    // All rows go into one transaction, which is committed before the database is closed and
    // opened again.
    ship_db_->StartTransaction();
    for (size_t i = 0; i < python.size(); ++i) {
      const PythonDateTime& c = python[i];
      const rtl::TDateTime date = rtl::EncodeDate(c.year, c.month, c.day);
      const rtl::TDateTime time = rtl::EncodeTime(c.hour, c.minute, c.second, c.ms);
      soundings.Insert();
      soundings.FieldByName("SoundingNo").SetAsInteger(static_cast<int32_t>(i));
      soundings.FieldByName("DateTaken").SetAsDateTime(date);
      soundings.FieldByName("TimeTaken").SetAsDateTime(time);
      // For a negative date number the time is taken away rather than added, so the fraction moves
      // away from zero just as it does for a positive date. For example, date -2 with time 0.25
      // gives -2.25.
      soundings.FieldByName("Taken").SetAsDateTime(date < 0 ? date - time : date + time);
      soundings.Post();
    }
    // "No date" reads back as null.
    soundings.Insert();
    soundings.FieldByName("SoundingNo").SetAsInteger(-1);
    // The raw day number is set with SetData, bypassing the date conversion, in the form the table
    // stores it.
    const int32_t no_date = data::kNoDateNumber;
    soundings.FieldByName("DateTaken").SetData(&no_date);
    soundings.Post();
    ship_db_->Commit(true);
  }
  ship_db_->Close();
  // Reopening makes the reads below come from a newly opened database, not from the data set that
  // wrote the rows.
  ship_db_->Open();

  TQVXTable soundings;
  soundings.SetDatabaseName("ShipData");
  soundings.SetTableName("Soundings");
  soundings.SetIndexName("BySounding");
  soundings.Open();
  soundings.First();
  // BySounding orders rows by SoundingNo, so row -1 comes first and the rest follow in stamp
  // order, with row i holding stamps[i].
  EXPECT_EQ(soundings.FieldByName("SoundingNo").AsInteger(), -1);
  EXPECT_TRUE(soundings.FieldByName("DateTaken").IsNull());
  EXPECT_EQ(soundings.FieldByName("DateTaken").AsString(), "");
  soundings.Next();
  for (size_t i = 0; i < stamps.size(); ++i, soundings.Next()) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(soundings.Eof());
    // GetData reads the stored form: a day number for a date, milliseconds for a time, and both
    // parts for a date-time.
    int32_t day = 0, ms = 0;
    data::TDateTimeRec both;
    ASSERT_TRUE(soundings.FieldByName("DateTaken").GetData(&day));
    ASSERT_TRUE(soundings.FieldByName("TimeTaken").GetData(&ms));
    ASSERT_TRUE(soundings.FieldByName("Taken").GetData(&both));
    EXPECT_EQ(day, stamps[i].day);
    EXPECT_EQ(ms, stamps[i].ms);
    EXPECT_EQ(both.DayNumber, stamps[i].day);
    EXPECT_EQ(both.Milliseconds, stamps[i].ms);
  }
  // After the last stamp no row is left, so nothing extra was stored.
  EXPECT_TRUE(soundings.Eof());
}

}  // namespace
}  // namespace qvx::testing
