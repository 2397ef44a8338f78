// Columns of a derived table that its select list computes or renames under a name a column of
// its tables has, read by the enclosing query's WHERE, grouping, HAVING, ORDER BY and joins,
// through the query component and against SQLite: the name means the derived table's column.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/testing/operator_test_support.h"
#include "engine/table/engine_options.h"
#include "platform/data/field.h"

namespace qvx::testing {
namespace {

// Iron plus the reading's number, under the base column's name.
constexpr const char* kHeavierIron = "(SELECT ReadingID, Port, Iron + ReadingID AS Iron FROM Readings) d";
// Two integer columns, each under the other's name.
constexpr const char* kSwapped = "(SELECT UnitNo AS EngineID, EngineID AS UnitNo, Port FROM Readings) d";

struct TDerivedNameCase {
  std::string sql;
  // The rows compare in order (the statement orders them by a key of unique values).
  bool ordered;
};

class DerivedColumnNamesSqliteTest : public OperatorTest {
 protected:
  void SetUp() override {
    hooks_.Options = &options_;
    OperatorTest::SetUp();
    CreateFleetTable(FleetStore::kDisk, "Readings", ReadingColumns(), ReadingRows());
  }

  static std::vector<std::string> RunOwn(const std::string& sql) {
    std::vector<std::string> rows;
    TQVXQuery query;
    query.SetDatabaseName("Fleet");
    query.SetSQL(sql);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> cells;
      for (int32_t i = 0; i < query.Fields().Count(); ++i)
        cells.push_back(SqliteStyleCell(query.Fields()[i]));
      rows.push_back(RowText(cells));
    }
    query.Close();
    return rows;
  }

  void ExpectSameAsSqlite(const std::vector<TDerivedNameCase>& cases) {
    for (const TDerivedNameCase& c : cases) {
      SCOPED_TRACE(c.sql);
      std::vector<std::string> own;
      ASSERT_NO_THROW(own = RunOwn(c.sql));
      const std::vector<std::string> oracle = OracleRows(c.sql);
      ASSERT_FALSE(oracle.empty());
      if (c.ordered) {
        EXPECT_EQ(own, oracle);
      } else {
        EXPECT_EQ(Sorted(own), Sorted(oracle));
      }
    }
  }

  TQVXEngineOptions options_;
};

std::string From(const char* derived, const std::string& rest = "") {
  return std::string(" FROM ") + derived + (rest.empty() ? "" : " " + rest);
}

TEST_F(DerivedColumnNamesSqliteTest, ConditionsReadTheComputedColumnNotTheBaseOne) {
  ExpectSameAsSqlite({
      {"SELECT Port, Iron" + From(kHeavierIron, "WHERE Iron > 20"), false},
      {"SELECT Port, Iron" + From(kHeavierIron, "WHERE d.Iron > 20 AND Port <> 'antwerp'"), false},
      // A term over a passed-through column beside one over the computed column.
      {"SELECT ReadingID, Iron" + From(kHeavierIron, "WHERE ReadingID < 7 AND Iron >= 14.25"), false},
      {"SELECT Port, Iron" + From(kHeavierIron, "WHERE Iron > (SELECT AVG(Iron) FROM Readings)"), false},
      // Computed twice over, each level under the same name.
      {"SELECT Iron FROM (SELECT Iron * 2 AS Iron" + From(kHeavierIron, ") e WHERE Iron > 50"), false},
      // A grouped derived table whose aggregate has a base column's name.
      {"SELECT Port, Iron FROM (SELECT Port, SUM(Iron) AS Iron FROM Readings GROUP BY Port) d "
       "WHERE Iron > 30 AND Port <> 'houston'",
       false},
      {"SELECT Port, Iron" + From(kHeavierIron, "ORDER BY Iron, Port"), true},
  });
}

TEST_F(DerivedColumnNamesSqliteTest, AggregatesReadTheComputedColumn) {
  ExpectSameAsSqlite({
      {"SELECT SUM(Iron)" + From(kHeavierIron), false},
      {"SELECT Port, COUNT(*), SUM(Iron)" + From(kHeavierIron, "GROUP BY Port"), false},
      {"SELECT Port, MAX(Iron), MIN(Iron)" + From(kHeavierIron, "GROUP BY Port"), false},
      {"SELECT d.Port, SUM(d.Iron)" + From(kHeavierIron, "GROUP BY d.Port"), false},
      {"SELECT Port, SUM(Iron)" + From(kHeavierIron, "GROUP BY Port HAVING SUM(Iron) > 30"), false},
      {"SELECT Port, SUM(Iron) AS Total" + From(kHeavierIron, "WHERE Iron > 15 GROUP BY Port ORDER BY Total"),
       true},
  });
}

TEST_F(DerivedColumnNamesSqliteTest, SwappedAndRenamedColumnsKeepTheirSelectListMeaning) {
  ExpectSameAsSqlite({
      {"SELECT EngineID, UnitNo, Port" + From(kSwapped, "WHERE EngineID = 1"), false},
      {"SELECT EngineID, UnitNo" + From(kSwapped, "WHERE UnitNo = 3 AND d.EngineID IS NOT NULL"), false},
      {"SELECT EngineID, COUNT(*), MAX(UnitNo)" + From(kSwapped, "GROUP BY EngineID"), false},
      // A derived table over a join that shows each side's column under the other's name.
      {"SELECT x, y FROM (SELECT a.Iron AS y, b.Iron AS x FROM Readings a JOIN Readings b "
       "ON b.ReadingID = a.ReadingID + 1) d WHERE x > 15",
       false},
      // A single table renamed, and shown whole: the WHERE may go to the table.
      {"SELECT Heavy, Port FROM (SELECT Iron AS Heavy, Port FROM Readings) d WHERE Heavy > 12.5", false},
      {"SELECT Port, Iron FROM (SELECT * FROM Readings) d WHERE Iron > 12.5 AND d.Port <> 'singapore'",
       false},
  });
}

TEST_F(DerivedColumnNamesSqliteTest, JoinsReadTheComputedColumn) {
  ExpectSameAsSqlite({
      {"SELECT d.Port, d.Iron, r.Iron" + From(kHeavierIron, "JOIN Readings r ON d.ReadingID = r.ReadingID") +
           " WHERE d.Iron > 20",
       false},
      {"SELECT r.ReadingID, d.Iron FROM Readings r" +
           From(kHeavierIron, "ON d.Iron = r.Iron + r.ReadingID").replace(0, 6, " JOIN "),
       false},
      {"SELECT r.Port, SUM(d.Iron) FROM Readings r, " + std::string(kHeavierIron) +
           " WHERE d.ReadingID = r.ReadingID AND d.Iron > 15 GROUP BY r.Port",
       false},
      {"SELECT r.ReadingID, d.Iron FROM Readings r LEFT JOIN " + std::string(kHeavierIron) +
           " ON d.ReadingID = r.ReadingID + 1 WHERE d.Iron > 15 OR d.Iron IS NULL",
       false},
      // A subquery reads the derived table's column as its enclosing row's.
      {"SELECT Port, Iron" +
           From(kHeavierIron, "WHERE EXISTS (SELECT 1 FROM Readings r WHERE r.Iron + 20 < d.Iron)"),
       false},
      {"SELECT ReadingID FROM Readings WHERE ReadingID IN (SELECT ReadingID" +
           From(kHeavierIron, "WHERE Iron > 20)"),
       false},
  });
}

// The WHERE over a derived table that is its one table, its columns passed through under their
// own names, still reaches the table and searches its index; a renamed column's term stays above.
TEST_F(DerivedColumnNamesSqliteTest, ConditionOverAPlainDerivedTableReachesTheTable) {
  // The table's search shows the terms that reach it: the table is searched, not read whole.
  options_.ProjectionRowScanRows = 0;
  {
    TQVXQuery index;
    index.SetDatabaseName("Fleet");
    index.SetSQL("CREATE INDEX ReadingsByIron ON Readings (Iron)");
    index.ExecSQL();
  }
  const struct {
    const char* sql;
    bool searches_index;
  } cases[] = {
      {"SELECT Port FROM (SELECT * FROM Readings) d WHERE Iron > 20", true},
      {"SELECT Port FROM (SELECT Port, Iron FROM Readings) d WHERE d.Iron > 20", true},
      {"SELECT Harbour FROM (SELECT Port AS Harbour, Iron FROM Readings) d WHERE Iron > 20", true},
      {"SELECT Port FROM (SELECT Port, ReadingID AS Iron FROM Readings) d WHERE Iron > 2", false},
      {"SELECT Port FROM (SELECT Port, Iron + ReadingID AS Iron FROM Readings) d WHERE Iron > 20", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TQVXQuery query;
    query.SetDatabaseName("Fleet");
    query.SetSQL(c.sql);
    query.Open();
    const std::string plan = PlanText(query);
    query.Close();
    EXPECT_EQ(plan.find("ReadingsByIron") != std::string::npos, c.searches_index) << plan;
    EXPECT_EQ(Sorted(RunOwn(c.sql)), Sorted(OracleRows(c.sql)));
  }
}

}  // namespace
}  // namespace qvx::testing
