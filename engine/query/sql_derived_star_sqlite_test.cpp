// "*" over a derived table in FROM, through the query component and against SQLite: the derived
// table shows the columns of its own select list, computed ones included, in that order, alone
// or on either side of a join.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/testing/operator_test_support.h"
#include "platform/data/field.h"

namespace qvx::testing {
namespace {

// Holds what the query component shows for one statement: its field names in field order, and one
// text per row made by RowText from SQLite-style cells, so that rows compare directly with
// OracleRows.
struct TDerivedStarResult {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
};

struct TDerivedStarCase {
  const char* own_sql;
  // SQLite's text of the statement when it differs (TOP against LIMIT); else own_sql.
  const char* oracle_sql;
  // The column names the result shows, in order; empty: not checked (a computed column without
  // an alias has a drawn name).
  std::vector<std::string> columns;
  // Always checked, even when columns is empty. For example, Readings joined to a two-column
  // derived table expects 7, and the self-join over SELECT * expects 10, five from each side.
  size_t column_count;
};

class DerivedTableStarSqliteTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    // The base SetUp runs first. Each test then reads a Readings table on disk, built from
    // ReadingColumns and ReadingRows.
    CreateFleetTable(FleetStore::kDisk, "Readings", ReadingColumns(), ReadingRows());
  }

  // Opens the statement on the Fleet database, takes the field names once, then steps from First
  // until Eof, rendering every field of each row. If Open or a step throws, Close is not reached
  // and the exception goes to the caller's ASSERT_NO_THROW.
  static TDerivedStarResult RunOwn(const std::string& sql) {
    TDerivedStarResult result;
    TQVXQuery query;
    query.SetDatabaseName("Fleet");
    query.SetSQL(sql);
    query.Open();
    for (int32_t i = 0; i < query.Fields().Count(); ++i)
      result.columns.push_back(query.Fields()[i].FieldName());
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> cells;
      for (int32_t i = 0; i < query.Fields().Count(); ++i)
        cells.push_back(SqliteStyleCell(query.Fields()[i]));
      result.rows.push_back(RowText(cells));
    }
    query.Close();
    return result;
  }
};

TEST_F(DerivedTableStarSqliteTest, StarShowsTheSelectListOfADerivedTable) {
  const std::vector<TDerivedStarCase> cases = {
      {"SELECT * FROM (SELECT Port, Iron + 1 AS Heavier FROM Readings) b", nullptr, {"Port", "Heavier"}, 2},
      {"SELECT * FROM (SELECT Iron + 1 AS Heavier, Port, UnitNo FROM Readings) b",
       nullptr,
       {"Heavier", "Port", "UnitNo"},
       3},
      {"SELECT * FROM (SELECT * FROM (SELECT UnitNo * 2 AS Doubled, Port FROM Readings) c) b",
       nullptr,
       {"Doubled", "Port"},
       2},
      {"SELECT * FROM (SELECT Port, Iron + 1 AS Heavier FROM Readings) b WHERE Heavier > 10",
       nullptr,
       {"Port", "Heavier"},
       2},
      {"SELECT DISTINCT * FROM (SELECT EngineID, UnitNo + 0 AS Unit FROM Readings) b",
       nullptr,
       {"EngineID", "Unit"},
       2},
      {"SELECT * FROM (SELECT TOP 3 Port, Iron * 2 AS Twice FROM Readings ORDER BY ReadingID) b",
       "SELECT * FROM (SELECT Port, Iron * 2 AS Twice FROM Readings ORDER BY ReadingID LIMIT 3) b",
       {"Port", "Twice"},
       2},
      {"SELECT * FROM (SELECT EngineID, COUNT(*) AS Readings FROM Readings GROUP BY EngineID) b",
       nullptr,
       {"EngineID", "Readings"},
       2},
      {"SELECT * FROM Readings a LEFT JOIN (SELECT ReadingID, Iron + 1 FROM Readings WHERE EngineID = 3) b "
       "ON a.ReadingID = b.ReadingID",
       nullptr,
       {},
       7},
      {"SELECT * FROM Readings a JOIN (SELECT EngineID, COUNT(*) FROM Readings GROUP BY EngineID) b "
       "ON a.EngineID = b.EngineID",
       nullptr,
       {},
       7},
      {"SELECT * FROM (SELECT UnitNo * 10 AS Tenfold, ReadingID FROM Readings) b JOIN Readings a "
       "ON b.ReadingID = a.ReadingID",
       nullptr,
       {},
       7},
      {"SELECT b.* FROM Readings a JOIN (SELECT Iron - 1 AS Lighter, ReadingID FROM Readings) b "
       "ON a.ReadingID = b.ReadingID",
       nullptr,
       {"Lighter", "ReadingID"},
       2},
      {"SELECT a.Port, b.* FROM Readings a JOIN (SELECT EngineID, MAX(Iron) AS Peak FROM Readings "
       "GROUP BY EngineID) b ON a.EngineID = b.EngineID",
       nullptr,
       {"Port", "EngineID", "Peak"},
       3},
      {"SELECT * FROM (SELECT Port, EngineID FROM Readings UNION SELECT Port, UnitNo FROM Readings) b",
       nullptr,
       {"Port", "EngineID"},
       2},
      {"SELECT * FROM (SELECT Port, Iron + 1 AS Heavier FROM Readings ORDER BY UnitNo) b",
       nullptr,
       {"Port", "Heavier"},
       2},
      // More columns than a name search keeps in place: each still shows once.
      {"SELECT * FROM Readings a JOIN (SELECT * FROM Readings) b ON a.ReadingID = b.ReadingID",
       nullptr,
       {},
       10},
      {"SELECT b.*, a.* FROM Readings a JOIN Readings b ON a.ReadingID = b.ReadingID", nullptr, {}, 10},
  };
  for (const TDerivedStarCase& c : cases) {
    // Any failure below is reported with the statement's own text.
    SCOPED_TRACE(c.own_sql);
    TDerivedStarResult own;
    // ASSERT stops the whole test at the first statement that throws, so the cases after it are
    // not run.
    ASSERT_NO_THROW(own = RunOwn(c.own_sql));
    EXPECT_EQ(own.columns.size(), c.column_count);
    // An empty list means only the count is checked; computed columns without an alias get names
    // drawn by each engine.
    if (!c.columns.empty()) {
      EXPECT_EQ(own.columns, c.columns);
    }
    // Rows compare as sorted lists because most of the statements fix no total order. A null
    // oracle_sql falls back to own_sql; the TOP 3 case sends SQLite its LIMIT 3 form instead.
    EXPECT_EQ(Sorted(own.rows), Sorted(OracleRows(c.oracle_sql ? c.oracle_sql : c.own_sql)));
  }
}

}  // namespace
}  // namespace qvx::testing
