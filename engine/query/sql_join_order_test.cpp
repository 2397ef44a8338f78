// ORDER BY over a join, whose rows are sorted in memory before the result table stores them: the
// order must be the one a sort index over the result gives, ties included (they keep the order
// in which the join made the rows). A MEMO column in the select list keeps the result to the sort
// index, so the same statement with and without it compares the two.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/statements/query_nodes.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class SqlJoinOrderTest : public ShipDataTest {
 protected:
  SqlJoinOrderTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    Exec("CREATE TABLE OrderEngines (EngineID INTEGER, Designation VARCHAR(20))");
    Exec("INSERT INTO OrderEngines VALUES (1, 'ME PORT')");
    Exec("INSERT INTO OrderEngines VALUES (2, 'ME STBD')");
    Exec(
        "CREATE TABLE OrderReadings (ID INTEGER, EngineID INTEGER, Hours INTEGER, Iron FLOAT, Taken DATE, "
        "Oil VARCHAR(30), Remark VARCHAR(300), Note MEMO)");
    // Ties in every column, nulls in every column, negative numbers, and texts that differ in
    // case only; the IDs are not in any column's order.
    const std::vector<std::string> rows = {
        "7, 2, 1200, 12.5, '03/04/2024', 'KORVEX CL 70', 'b', 'x'",
        "3, 1, NULL, 12.5, '01/02/2024', 'korvex cl 70', NULL, 'x'",
        "9, 1, -40, NULL, NULL, 'KORVEX CL 40', 'a', NULL",
        "1, 2, 1200, 3.25, '03/04/2024', NULL, 'c', 'x'",
        "5, 1, 800, 12.5, '01/02/2024', 'KORVEX CL 70', 'a', 'x'",
        "2, 2, NULL, 40, '12/31/2023', 'Korvex CL 70', 'b', 'x'",
        "8, 1, 800, -1.5, NULL, 'KORVEX CL 40', NULL, 'x'",
        "4, 2, -40, 3.25, '03/04/2024', 'korvex cl 70', 'c', 'x'",
        "6, 1, 1200, NULL, '12/31/2023', NULL, 'a', 'x'",
    };
    for (const std::string& row : rows) Exec("INSERT INTO OrderReadings VALUES (" + row + ")");
  }

  void Exec(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  // The first column_count columns of every row, "NULL" for a null.
  std::vector<std::string> Rows(const std::string& text, int32_t column_count) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < column_count; ++i) {
        const data::TField& field = query.Fields()[i];
        row += (i > 0 ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlJoinOrderTest, RowsSortedInMemoryComeAsTheSortIndexGivesThem) {
  const std::vector<std::string> orders = {
      "r.Hours",              // one whole-number column: nulls first
      "r.Hours DESC",         // nulls last, ties in the join's order
      "r.Taken DESC",         // a date column
      "r.Iron",               // a float column
      "r.Oil",                // texts that differ in case
      "r.Oil DESC, r.Hours",  // mixed directions
      "e.Designation, r.Iron DESC",
      "r.Taken, r.Oil, r.Hours DESC",
  };
  const std::string head = "SELECT r.ID, r.Hours, r.Iron, r.Taken, r.Oil, e.Designation";
  const std::string from = " FROM OrderReadings r, OrderEngines e WHERE r.EngineID = e.EngineID ORDER BY ";
  for (const std::string& order : orders) {
    SCOPED_TRACE(order);
    const std::vector<std::string> in_memory = Rows(head + from + order, 6);
    const std::vector<std::string> by_index = Rows(head + ", r.Note" + from + order, 6);
    ASSERT_EQ(in_memory.size(), 9u);
    EXPECT_EQ(in_memory, by_index);
  }
}

TEST_F(SqlJoinOrderTest, ManyRowsSortedByOneNumberColumnComeAsTheSortIndexGivesThem) {
  // Enough rows for the sort by one whole-number or date column to take its other road than the
  // few rows above; ties, nulls and negative numbers as there.
  Exec(
      "INSERT INTO OrderReadings (ID, EngineID, Hours, Taken, Note) SELECT a.ID * 1000 + b.ID * 100 + c.ID * "
      "10 "
      "+ d.ID, a.EngineID, a.Hours - b.Hours, c.Taken, 'x' FROM OrderReadings a, OrderReadings b, "
      "OrderReadings c, OrderReadings d");
  const std::string head = "SELECT r.ID, r.Hours, r.Taken";
  const std::string from = " FROM OrderReadings r, OrderEngines e WHERE r.EngineID = e.EngineID ORDER BY ";
  for (const char* order : {"r.Hours", "r.Hours DESC", "r.Taken", "r.Taken DESC"}) {
    SCOPED_TRACE(order);
    const std::vector<std::string> in_memory = Rows(head + from + order, 3);
    ASSERT_EQ(in_memory.size(), 9u + 6561u);
    EXPECT_EQ(in_memory, Rows(head + ", r.Note" + from + order, 3));
  }
}

TEST_F(SqlJoinOrderTest, TextsLongerThanAKeyHoldsAreOrderedByTheirWholeValue) {
  // The texts share more than a key of a sort index keeps of them: only their ends decide.
  const std::string shared(250, 'k');
  Exec("DELETE FROM OrderReadings");
  const std::vector<std::pair<int, std::string>> rows = {{1, "c"}, {2, "a"}, {3, "b"}, {4, "a"}};
  for (const auto& [id, end] : rows) {
    Exec("INSERT INTO OrderReadings (ID, EngineID, Remark) VALUES (" + std::to_string(id) + ", 1, '" +
         shared + end + "')");
  }
  EXPECT_EQ(Rows("SELECT r.ID FROM OrderReadings r, OrderEngines e WHERE r.EngineID = e.EngineID ORDER BY "
                 "r.Remark DESC",
                 1),
            (std::vector<std::string>{"1", "3", "2", "4"}));
}

}  // namespace
}  // namespace qvx::testing
