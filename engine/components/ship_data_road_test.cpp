// The application's main road on a disk "ShipData" file: a sample with its measured rows in one
// transaction, read back after reopening; rollback, unique violations, data-source events and
// bookmarks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_lexer.h"
#include "platform/data/data_source.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// One sample's field values: everything but the date is given as text and converted by the field's
// SetAsString, while the date parts go through rtl::EncodeDate.
struct RoadSample {
  const char* engine_id;
  const char* port;
  int date_year, date_month, date_day;
  const char* hours;
  const char* remarks;
};

// The remarks hold a CR LF pair, so the read-back check shows that a line break in a memo survives
// storage unchanged.
constexpr RoadSample kRoadSample{
    "1", "ROTTERDAM", 2009, 3, 7, "12345.5", "Liner wear normal.\r\nRings free, deposits light."};

struct RoadUnit {
  int unit;
  const char* iron;
  const char* bn;
  const char* water;
};

// Unit 3 has only empty strings, so AddSample leaves its Iron, Bn and Water unassigned, and the
// read-back expects them as empty text ("1|3|||").
constexpr RoadUnit kRoadUnits[] = {
    {1, "45", "38.5", "0.4"},
    {2, "52.25", "36", "0.35"},
    {3, "", "", ""},
    {4, "61", "33.125", "0.5"},
};

class ShipDataRoadTest : public ShipDataTest {
 protected:
  // The invariant settings are held for the whole test, so expected texts such as "3/7/2009" and
  // "12345.5" do not depend on the machine's locale.
  ShipDataRoadTest() : settings_(rtl::FormatSettings::Invariant()) {}

  // The database name is set before the table name and Open, so the table resolves through the
  // fixture's "ShipData" database.
  void OpenTable(TQVXTable& table, const char* name) {
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    table.Open();
  }

  // Inserts the sample and its units; answers the new SampleID.
  int64_t AddSample(TQVXTable& samples, TQVXTable& measured, const RoadSample& sample) {
    samples.Insert();
    samples.FieldByName("EngineID").SetAsString(sample.engine_id);
    samples.FieldByName("Port").SetAsString(sample.port);
    samples.FieldByName("DateSampled")
        .SetAsDateTime(rtl::EncodeDate(sample.date_year, sample.date_month, sample.date_day));
    samples.FieldByName("EngineRunningHours").SetAsString(sample.hours);
    samples.FieldByName("ActualOutputUnit").SetAsString("KW");
    samples.FieldByName("CylOilFeedRate").SetAsString("0.85");
    samples.FieldByName("MeasuredAt").SetAsString("ACTUALLOAD");
    samples.FieldByName("Remarks").SetAsString(sample.remarks);
    samples.Post();
    // This must come after Post, because the new SampleID exists only once the row is posted;
    // every measured row then points at it.
    const int64_t sample_id = samples.GetLastAutoincValue("SampleID");
    for (const RoadUnit& unit : kRoadUnits) {
      measured.Insert();
      measured.FieldByName("SampleID").SetAsInteger(static_cast<int32_t>(sample_id));
      measured.FieldByName("UnitNo").SetAsString(std::to_string(unit.unit));
      measured.FieldByName("ProductID").SetAsString("7");
      // Testing the first character skips empty values, so those fields are never assigned at all
      // rather than being set to empty text.
      if (*unit.iron) measured.FieldByName("Iron").SetAsString(unit.iron);
      if (*unit.bn) measured.FieldByName("Bn").SetAsString(unit.bn);
      if (*unit.water) measured.FieldByName("Water").SetAsString(unit.water);
      measured.Post();
    }
    return sample_id;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(ShipDataRoadTest, SampleWithItsUnitsIsCommittedAndReadsBackAfterReopening) {
  int64_t sample_id = 0;
  {
    TQVXTable samples, measured;
    OpenTable(samples, "SampleData");
    OpenTable(measured, "MeasuredData");
    // Both tables' posts fall inside one transaction, and Commit makes all five rows durable
    // together.
    ship_db_->StartTransaction();
    sample_id = AddSample(samples, measured, kRoadSample);
    ship_db_->Commit(true);
    // The first sample in a fresh file gets SampleID 1.
    EXPECT_EQ(sample_id, 1);
  }
  // The tables' scope has already ended, and closing and reopening the database makes the checks
  // below read what the file holds.
  ship_db_->Close();
  ship_db_->Open();

  TQVXTable samples, measured;
  OpenTable(samples, "SampleData");
  OpenTable(measured, "MeasuredData");
  ASSERT_EQ(samples.RecordCount(), 1);
  samples.First();
  // The lower-case name still finds SampleID, so field lookup here does not depend on case.
  EXPECT_EQ(samples.FieldByName("sampleid").AsString(), "1");
  EXPECT_EQ(samples.FieldByName("EngineID").AsString(), "1");
  EXPECT_EQ(samples.FieldByName("Port").AsString(), "ROTTERDAM");
  EXPECT_EQ(samples.FieldByName("DateSampled").AsString(), "3/7/2009");
  EXPECT_EQ(samples.FieldByName("DateLanded").AsString(), "");
  EXPECT_EQ(samples.FieldByName("EngineRunningHours").AsString(), "12345.5");
  EXPECT_EQ(samples.FieldByName("CylOilFeedRate").AsString(), "0.85");
  EXPECT_EQ(samples.FieldByName("Remarks").AsString(), kRoadSample.remarks);

  ASSERT_EQ(measured.RecordCount(), 4);
  std::vector<std::string> rows;
  // This walks the rows in the table's order, so the expected list has units 1 to 4 in turn, each
  // carrying SampleID 1.
  for (measured.First(); !measured.Eof(); measured.Next()) {
    rows.push_back(measured.FieldByName("SampleID").AsString() + "|" +
                   measured.FieldByName("UnitNo").AsString() + "|" + measured.FieldByName("Iron").AsString() +
                   "|" + measured.FieldByName("Bn").AsString() + "|" +
                   measured.FieldByName("Water").AsString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1|1|45|38.5|0.4", "1|2|52.25|36|0.35", "1|3|||",
                                            "1|4|61|33.125|0.5"}));
}

TEST_F(ShipDataRoadTest, RollbackLeavesNothing) {
  TQVXTable samples, measured;
  OpenTable(samples, "SampleData");
  OpenTable(measured, "MeasuredData");
  ship_db_->StartTransaction();
  AddSample(samples, measured, kRoadSample);
  // Inside the transaction the uninserted rows are already visible.
  EXPECT_EQ(samples.RecordCount(), 1);
  ship_db_->Rollback();
  // The tables are closed and reopened, so the counts below come from storage after Rollback and
  // not from the components' buffers.
  samples.Close();
  measured.Close();
  samples.Open();
  measured.Open();
  EXPECT_EQ(samples.RecordCount(), 0);
  EXPECT_EQ(measured.RecordCount(), 0);
  EXPECT_TRUE(samples.Eof());
}

TEST_F(ShipDataRoadTest, UniqueViolationRaisesAtPostAndStaysInInsertState) {
  TQVXTable samples, measured;
  OpenTable(samples, "SampleData");
  OpenTable(measured, "MeasuredData");
  AddSample(samples, measured, kRoadSample);
  // This row repeats the first sample's EngineID and running hours. Changing only the hours later
  // lets the Post succeed.
  samples.Insert();
  samples.FieldByName("EngineID").SetAsString("1");
  samples.FieldByName("EngineRunningHours").SetAsString("12345.5");
  EXPECT_THROW(samples.Post(), data::EDatabaseError);
  // A failed Post keeps the insert state and its values, so the row can be corrected and posted
  // again.
  EXPECT_EQ(samples.State(), data::dsInsert);
  samples.FieldByName("EngineRunningHours").SetAsString("12400");
  samples.Post();
  EXPECT_EQ(samples.RecordCount(), 2);
  EXPECT_EQ(samples.GetLastAutoincValue("SampleID"), 2);
}

TEST_F(ShipDataRoadTest, DataSourceEventsAndBookmarks) {
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  data::TDataSource source;
  int data_changes = 0;
  source.SetOnDataChange([&](data::TDataSource&, data::TField*) { ++data_changes; });
  source.SetDataSet(&engines);
  engines.Open();
  // Opening the attached dataset fires exactly one data change.
  EXPECT_EQ(data_changes, 1);
  for (const char* name : {"MAIN ENGINE", "AUX ENGINE 1", "AUX ENGINE 2"}) {
    engines.Insert();
    engines.FieldByName("EngineDesignation").SetAsString(name);
    engines.FieldByName("NoOfCylinders").SetAsString("6");
    const int before = data_changes;
    engines.Post();
    EXPECT_GT(data_changes, before) << "post";
  }
  engines.First();
  engines.Next();
  // This is the bookmark of the second row, AUX ENGINE 1.
  const data::TBookmark second = engines.GetBookmark();
  int before = data_changes;
  engines.Next();
  EXPECT_GT(data_changes, before) << "scroll";
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "AUX ENGINE 2");
  engines.GotoBookmark(second);
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "AUX ENGINE 1");
  // RecNo counts from 1, so the second row is 2.
  EXPECT_EQ(engines.RecNo(), 2);
  before = data_changes;
  // Deleting the current row moves the cursor to the row after it, AUX ENGINE 2.
  engines.Delete();
  EXPECT_GT(data_changes, before) << "delete";
  EXPECT_EQ(engines.RecordCount(), 2);
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "AUX ENGINE 2");
  // The deleted row's bookmark is no longer valid, yet it still compares as before the row that
  // followed it (-1).
  EXPECT_FALSE(engines.BookmarkValid(second));
  EXPECT_EQ(engines.CompareBookmarks(second, engines.GetBookmark()), -1);
}

TEST_F(ShipDataRoadTest, LastAutoincReachesTheTableComponentThroughTheEngineContext) {
  TQVXTable samples, measured;
  OpenTable(samples, "SampleData");
  OpenTable(measured, "MeasuredData");
  const int64_t sample_id = AddSample(samples, measured, kRoadSample);
  TQVXExpression last;
  // The expression reaches the samples table through its database's engine hooks. The lexer must
  // be moved to its first command before ParseValue reads it.
  last.SetEngineHooks(&samples.Database()->Hooks());
  last.SetDatabaseName("ShipData");
  TQVXLexer lexer("LASTAUTOINC(SampleData, SampleID)", nullptr);
  lexer.NextCommand();
  last.ParseValue(lexer);
  EXPECT_EQ(last.GetValue(true)->GetAsLargeInt(), sample_id);
}

}  // namespace
}  // namespace qvx::testing
