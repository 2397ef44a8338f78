// A row lent by a key seek of the table's data, shown through the table component: the fields
// give the lent row, and the next move goes on from it in the table's order. Both ways of
// showing it: copied into the shown buffer (a table without BLOB fields) and read by its id (a
// table with a memo, and any table that shows no row yet, as one opened without its row).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/local/local_cursor.h"
#include "engine/table/key_seek.h"
#include "engine/values/qvx_variant.h"

namespace qvx::testing {
namespace {

class ShowLentRowTest : public ShipDataTest {
 protected:
  void SetUp() override {
    ShipDataTest::SetUp();
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.Open();
    TQVXTable samples;
    samples.SetDatabaseName("ShipData");
    samples.SetTableName("SampleData");
    samples.Open();
    for (int32_t key = 1; key <= 3; ++key) {
      for (int32_t second = 1; second <= 3; ++second) {
        measured.Insert();
        measured.FieldByName("SampleID").SetAsInteger(key);
        measured.FieldByName("UnitNo").SetAsInteger(second);
        measured.Post();
        samples.Insert();
        samples.FieldByName("EngineID").SetAsInteger(key);
        samples.FieldByName("EngineRunningHours").SetAsInteger(second);
        samples.FieldByName("Remarks").SetAsString("remark " + std::to_string(key * 10 + second));
        samples.Post();
      }
    }
  }
};

TEST_F(ShowLentRowTest, TheTableShowsTheLentRowAndMovesOnFromIt) {
  struct Case {
    const char* table;
    const char* index;
    const char* key_field;
    const char* second_field;
    bool open_without_row;
  };
  for (const Case& c : {Case{"MeasuredData", "BySampleUnit", "SampleID", "UnitNo", false},
                        Case{"MeasuredData", "BySampleUnit", "SampleID", "UnitNo", true},
                        Case{"SampleData", "ByEngineHours", "EngineID", "EngineRunningHours", false},
                        Case{"SampleData", "ByEngineHours", "EngineID", "EngineRunningHours", true}}) {
    SCOPED_TRACE(std::string(c.table) + (c.open_without_row ? " opened without its row" : ""));
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(c.table);
    table.SetIndexName(c.index);
    table.SetNextOpenWithoutRow(c.open_without_row);
    table.Open();
    table.SetNextOpenWithoutRow(false);
    TQVXLocalCursor& cursor = *table.Cursor();
    TQVXKeySeek seek(cursor, nullptr);
    seek.SetKeyFieldCount(1);
    for (const int32_t key : {2, 3, 1}) {
      SCOPED_TRACE(key);
      seek.ClearKey();
      TQVXVariant value;
      value.SetAsInteger(key);
      cursor.SetFieldValue(value, cursor.FieldDefs().IndexOfName(c.key_field), true, seek.Key());
      ASSERT_TRUE(seek.Seek());
      ASSERT_TRUE(seek.Next());
      table.ShowLentRow(seek.Row());
      EXPECT_EQ(table.FieldByName(c.key_field).AsInteger(), key);
      EXPECT_EQ(table.FieldByName(c.second_field).AsInteger(), 2);
      if (std::string(c.table) == "SampleData") {
        EXPECT_EQ(table.FieldByName("Remarks").AsString(), "remark " + std::to_string(key * 10 + 2));
      }
      // The index's order goes on from the row shown.
      table.Next();
      ASSERT_FALSE(table.Eof());
      EXPECT_EQ(table.FieldByName(c.key_field).AsInteger(), key);
      EXPECT_EQ(table.FieldByName(c.second_field).AsInteger(), 3);
    }
  }
}

}  // namespace
}  // namespace qvx::testing
