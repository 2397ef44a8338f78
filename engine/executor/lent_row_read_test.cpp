// The fields of a row that a key seek lends, read as the operators read a base table's row lent
// to them (result_table_rows.h): each is the value the table's data set gives standing on that
// row, nulls and MEMO values included, lent or copied; and reading them leaves the data set on
// the row it stood on, or on none where it was opened without one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/executor/result_table_rows.h"
#include "engine/local/local_cursor.h"
#include "engine/table/key_seek.h"
#include "engine/values/qvx_variant.h"

namespace qvx::testing {
namespace {

class LentRowReadTest : public ShipDataTest {
 protected:
  void SetUp() override {
    ShipDataTest::SetUp();
    TQVXTable samples;
    samples.SetDatabaseName("ShipData");
    samples.SetTableName("SampleData");
    samples.Open();
    for (int32_t engine = 1; engine <= 3; ++engine) {
      for (int32_t hours = 1; hours <= 3; ++hours) {
        samples.Insert();
        samples.FieldByName("EngineID").SetAsInteger(engine);
        samples.FieldByName("EngineRunningHours").SetAsInteger(hours * 100);
        // Every other row leaves its text and its MEMO null.
        if ((engine + hours) % 2 == 0) {
          samples.FieldByName("Port").SetAsString("port " + std::to_string(engine));
          samples.FieldByName("Remarks").SetAsString("remark " + std::to_string(engine * 10 + hours));
        }
        samples.Post();
      }
    }
  }
};

// The value as text with its kind, so that a null, an empty text and a number differ.
std::string Shown(const TQVXVariant& value) {
  return value.IsNull() ? "null"
                        : std::to_string(static_cast<int>(value.BaseType())) + ":" + value.GetAsString();
}

TEST_F(LentRowReadTest, EachFieldIsTheTablesValueOnThatRowAndTheTableStaysWhereItStood) {
  for (const bool open_without_row : {false, true}) {
    SCOPED_TRACE(open_without_row ? "opened without its row" : "standing on its first row");
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName("SampleData");
    table.SetIndexName("ByEngineHours");
    table.SetNextOpenWithoutRow(open_without_row);
    table.Open();
    table.SetNextOpenWithoutRow(false);
    const bool stood_on_row = !table.IsEmpty();
    const int32_t stood_on = stood_on_row ? table.FieldByName("SampleID").AsInteger() : -1;
    // The rows as the data set shows them, found by their ids.
    TQVXTable shown;
    shown.SetDatabaseName("ShipData");
    shown.SetTableName("SampleData");
    shown.Open();
    TQVXLocalCursor& cursor = *table.Cursor();
    const int32_t field_count = cursor.FieldDefs().GetCount();
    std::vector<TQVXFieldSpot> spots(static_cast<size_t>(field_count));
    TQVXKeySeek seek(cursor, nullptr);
    seek.SetKeyFieldCount(1);
    int32_t rows = 0;
    for (const int32_t engine : {2, 3, 1}) {
      seek.ClearKey();
      TQVXVariant key;
      key.SetAsInteger(engine);
      cursor.SetFieldValue(key, cursor.FieldDefs().IndexOfName("EngineID"), true, seek.Key());
      for (bool found = seek.Seek(); found; found = seek.Next()) {
        const TQVXRowLoan& row = seek.Row();
        ++rows;
        TQVXVariant id;
        ReadLentField(table, row, id, cursor.FieldDefs().IndexOfName("SampleID"), true, false);
        ASSERT_TRUE(shown.Locate("SampleID", rtl::Variant(id.GetAsInteger()), {}));
        for (int32_t field_no = 0; field_no < field_count; ++field_no) {
          SCOPED_TRACE(cursor.FieldDefs().GetFieldDef(field_no)->Name());
          TQVXVariant expected, copied, lent, lent_at_spot;
          ReadTableField(shown, expected, field_no, true);
          ReadLentField(table, row, copied, field_no, true, false);
          ReadLentField(table, row, lent, field_no, true, true);
          LendLentFieldAt(table, row, spots[static_cast<size_t>(field_no)], lent_at_spot, field_no, true);
          EXPECT_EQ(Shown(copied), Shown(expected));
          EXPECT_EQ(Shown(lent), Shown(expected));
          EXPECT_EQ(Shown(lent_at_spot), Shown(expected));
        }
      }
    }
    EXPECT_EQ(rows, 9);
    EXPECT_EQ(!table.IsEmpty(), stood_on_row);
    if (stood_on_row) EXPECT_EQ(table.FieldByName("SampleID").AsInteger(), stood_on);
  }
}

}  // namespace
}  // namespace qvx::testing
