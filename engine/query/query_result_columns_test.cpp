// The columns a statement's result table stores, and the fields the query shows over them. The
// stored rows keep what the select list and ORDER BY read: a join's keys and the WHERE's columns,
// which only the operators below read, are not stored. The query shows its select list, names,
// types, order and rows, whatever the table holds; where the select list is the stored table under
// its own names, the statement's cursor shows the table as it is, without a projection.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/executor/ao.h"
#include "engine/local/local_cursor.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/sql_cursor_command.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class QueryResultColumnsTest : public ShipDataTest {
 protected:
  QueryResultColumnsTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO SampleData (EngineID, Port, EngineRunningHours) VALUES (1, 'KIEL', 100), (2, 'KOBE', "
        "100), "
        "(2, 'ORAN', 200)");
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (2, 1, 21), "
        "(3, 3, 33), (3, 1, 31)");
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(QueryResultColumnsTest, AResultStoresWhatItsSelectListAndOrderReadAndShowsItsSelectList) {
  struct TCase {
    const char* Sql;
    std::vector<std::string> Shown;
    std::set<std::string> Stored;
    bool Projected;
    std::vector<std::string> Rows;
  };
  const TCase cases[] = {
      {"SELECT m.Iron, s.Port FROM MeasuredData m, SampleData s WHERE m.SampleID = s.SampleID AND "
       "s.EngineID = 2 ORDER BY m.UnitNo DESC",
       {"Iron", "Port"},
       {"Iron", "Port", "UnitNo"},
       true,
       {"21|KOBE", "31|ORAN", "33|ORAN"}},
      // Each column of the select list is stored, the one shown twice once for each time.
      {"SELECT s.Port AS Harbour, s.Port, m.Iron FROM MeasuredData m INNER JOIN SampleData s ON "
       "m.SampleID = s.SampleID WHERE m.UnitNo = 1",
       {"Harbour", "Port", "Iron"},
       {"Port", "Port_1", "Iron"},
       true,
       {"KIEL|KIEL|11", "KOBE|KOBE|21", "ORAN|ORAN|31"}},
      {"SELECT m.UnitNo, m.Iron FROM MeasuredData m, SampleData s WHERE m.SampleID = s.SampleID AND "
       "s.Port = 'KIEL'",
       {"UnitNo", "Iron"},
       {"UnitNo", "Iron"},
       false,
       {"1|11", "2|12"}},
      // A computed column is stored as it may fail; the one it reads only through it is not.
      {"SELECT m.Iron * 2 AS Twice FROM MeasuredData m, SampleData s WHERE m.SampleID = s.SampleID AND "
       "s.Port = 'KIEL'",
       {"Twice"},
       {"Twice"},
       false,
       {"22", "24"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(c.Sql);
    query.Open();
    std::vector<std::string> shown;
    for (int32_t i = 0; i < query.Fields().Count(); ++i) shown.push_back(query.Fields()[i].FieldName());
    EXPECT_EQ(shown, c.Shown);
    auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
    ASSERT_NE(command, nullptr);
    TQVXTable& result = *command->Root()->ResultTable();
    std::set<std::string> stored;
    for (int32_t i = 0; i < result.CurrentAdvFieldDefs().GetCount(); ++i)
      stored.insert(result.CurrentAdvFieldDefs().GetItem(i).Name);
    EXPECT_EQ(stored, c.Stored);
    EXPECT_EQ(result.Cursor()->ProjectionSet(), c.Projected);
    // The rows as a set: ties and texts without ORDER BY come in any order.
    std::vector<std::string> rows = RowTexts(query);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.Rows);
    query.Close();
  }
}

// A query makes its definitions for restructuring when they are asked for: they are the stored
// columns of the result its cursor reads now, also on a query object opened again for other texts.
TEST_F(QueryResultColumnsTest, AQuerysDefinitionsForRestructuringAreItsResultsStoredColumns) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  for (const char* sql : {"SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 1 ORDER BY UnitNo",
                          "SELECT m.Iron * 2 AS Twice, s.Port FROM MeasuredData m, SampleData s WHERE "
                          "m.SampleID = s.SampleID",
                          "SELECT Port AS Harbour FROM SampleData WHERE SampleID = 2"}) {
    SCOPED_TRACE(sql);
    query.SetSQL(sql);
    query.Open();
    const TQVXFieldDefs& stored = query.Cursor()->FieldDefs();
    ASSERT_EQ(query.AdvFieldDefs().GetCount(), stored.GetCount());
    for (int32_t i = 0; i < stored.GetCount(); ++i) {
      EXPECT_EQ(query.AdvFieldDefs().GetItem(i).Name, stored.GetFieldDef(i)->Name());
      EXPECT_EQ(query.CurrentAdvFieldDefs().GetItem(i).FieldType, stored.GetFieldDef(i)->FieldType());
    }
    query.Close();
  }
}

}  // namespace
}  // namespace qvx::testing
