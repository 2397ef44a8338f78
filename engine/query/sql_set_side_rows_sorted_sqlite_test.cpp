// Set operations whose sides are base tables read in one search and sorted in memory for the
// merge (TQVXEngineOptions::SetSideRowsSorted), checked against SQLite with the switch off and
// on: repeated rows, nulls, texts that differ in case only, numbers with fractions, two pairs,
// empty sides, WHERE terms an index walk serves, a subquery in a side's WHERE, a set operation
// run again for every outer row, and ORDER BY or TOP over the whole. A table past the record
// limit is stepped along an index as before. UNION ALL reads its sides at once too, in their
// tables' order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlSetSideRowsSortedTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE c (k INTEGER PRIMARY KEY, x VARCHAR(10), f FLOAT, n INTEGER)",
         "CREATE INDEX c_n ON c (n)", "CREATE INDEX c_x ON c (x)",
         "CREATE TABLE v (m INTEGER, x VARCHAR(10), k INTEGER, f FLOAT)",
         "CREATE TABLE e (k INTEGER, x VARCHAR(10))",
         "INSERT INTO c VALUES (1, 'a', 2.0, 7), (2, 'A', 0.5, 3), (3, 'b', 1.5, 7), (4, 'c', NULL, 1), "
         "(5, NULL, 3.0, 9), (6, 'b', 4.5, 3), (7, 'ab', -1.25, NULL), (8, 'B', 2.0, 3)",
         "INSERT INTO v VALUES (10, 'a', 1, 2.0), (11, 'b', 3, 9.0), (12, 'a', NULL, NULL), (13, 'd', "
         "6, 1.0), (14, 'c', 4, 2.0), (15, NULL, 5, 3.0), (16, 'b', 3, 9.0), (17, 'A', 3, -1.25), "
         "(18, 'b', 3, 9.0)"});
  }

  // Whether the plan of text, run with the options' defaults, shows a side's rows sorted.
  bool SortsASide(const std::string& text) {
    std::string plan;
    RowsOfShipData(text, plan);
    return plan.find("side rows sorted") != std::string::npos;
  }
};

TEST_F(SqlSetSideRowsSortedTest, SortedSidesGiveSqlitesRowsWithTheSwitchOffAndOn) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // Nulls, repeats within a side and across them, case, fractions.
      "SELECT k FROM c UNION SELECT k FROM v",
      "SELECT x FROM c UNION SELECT x FROM v",
      "SELECT x FROM v INTERSECT SELECT x FROM c",
      "SELECT f FROM c EXCEPT SELECT f FROM v WHERE m < 14",
      "SELECT f FROM v EXCEPT SELECT f FROM c",
      // Two pairs, the second deciding where the first ties, and a pair of two types.
      "SELECT x, n FROM c WHERE n > 2 INTERSECT SELECT x, k FROM v",
      "SELECT x, k FROM v UNION SELECT x, n FROM c",
      "SELECT n, x FROM c EXCEPT SELECT k, x FROM v WHERE f > 1.5",
      "SELECT k FROM c UNION SELECT f FROM v",
      // WHERE terms an index walk serves, and a subquery in a side's WHERE.
      "SELECT k FROM c WHERE n IN (3, 7) UNION SELECT k FROM v WHERE k BETWEEN 2 AND 5",
      "SELECT n FROM c WHERE x = 'b' OR n = 9 INTERSECT SELECT k FROM v",
      "SELECT x FROM c WHERE x LIKE 'a%' UNION SELECT x FROM v WHERE k IN (SELECT n FROM c WHERE f > 1)",
      // Empty sides: an empty table and a WHERE that passes no row.
      "SELECT x FROM e UNION SELECT x FROM v",
      "SELECT k FROM c INTERSECT SELECT k FROM e",
      "SELECT k FROM c WHERE k > 100 EXCEPT SELECT k FROM v",
      "SELECT k FROM v EXCEPT SELECT k FROM c WHERE k > 100",
      // UNION ALL reads its sides at once too, unsorted: every row of each, repeats and nulls kept.
      "SELECT k FROM c WHERE n > 2 UNION ALL SELECT k FROM v",
      "SELECT x, f FROM v UNION ALL SELECT x, f FROM c WHERE k IN (1, 3, 8)",
      // Chains, with UNION ALL among them, and a set operation under IN.
      "SELECT x FROM c UNION ALL SELECT x FROM v EXCEPT SELECT x FROM c WHERE k = 1",
      "SELECT k FROM c INTERSECT SELECT k FROM v UNION SELECT n FROM c WHERE f < 2 EXCEPT SELECT m FROM v",
      "SELECT m FROM v WHERE k IN (SELECT n FROM c UNION SELECT k FROM c WHERE f > 1)",
      // Run again for every outer row: the side's WHERE reads the outer row.
      "SELECT m FROM v WHERE EXISTS (SELECT n FROM c WHERE n = v.k INTERSECT SELECT k FROM c WHERE k > 2)",
      "SELECT m, (SELECT COUNT(*) FROM c WHERE c.k = v.k) FROM v WHERE v.k IN (SELECT k FROM c WHERE n < "
      "v.m - 8 EXCEPT SELECT n FROM c)",
  };
  for (const std::string& text : statements)
    ExpectSqliteRowSetUnderEach(text, {{&options_.SetSideRowsSorted}});
}

TEST_F(SqlSetSideRowsSortedTest, OrderByAndTopOverSortedSidesGiveSqlitesRowsInOrder) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Every fast path off and then on, the rows in the order given.
  for (const char* text :
       {"SELECT n FROM c WHERE n IS NOT NULL UNION SELECT m FROM v ORDER BY 1",
        "SELECT k FROM c INTERSECT SELECT k FROM v ORDER BY 1",
        "SELECT k FROM c WHERE n > 1 EXCEPT SELECT k FROM v WHERE k IS NOT NULL ORDER BY 1"})
    ExpectSameRowsAsOracle(text);
  ExpectSameRowSetAsOracle("SELECT TOP 3 k FROM (SELECT k FROM c UNION SELECT m FROM v) AS d ORDER BY k",
                           "SELECT k FROM (SELECT k FROM c UNION SELECT m FROM v) AS d ORDER BY k LIMIT 3");
}

TEST_F(SqlSetSideRowsSortedTest, OnlySmallBaseTableSidesOfAMergeAreSorted) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  EXPECT_TRUE(SortsASide("SELECT k FROM c UNION SELECT k FROM v"));
  EXPECT_TRUE(SortsASide("SELECT x FROM c WHERE n = 3 EXCEPT SELECT x FROM v"));
  EXPECT_TRUE(SortsASide("SELECT x, n FROM c UNION SELECT x, k FROM v"));
  // UNION ALL merges nothing: its sides are read at once, unsorted.
  EXPECT_FALSE(SortsASide("SELECT k FROM c UNION ALL SELECT k FROM v"));
  // Past the limit the tables are stepped (along an index for a merge): the same rows, in the
  // same order, a concatenation's in its tables' order.
  for (const std::string text : {"SELECT x, n FROM c UNION SELECT x, k FROM v",
                                 "SELECT x, n FROM c WHERE n <> 3 UNION ALL SELECT x, k FROM v"}) {
    SCOPED_TRACE(text);
    options_.SetSideSortedRecordLimit = 5;
    std::string plan;
    const TDiffRows stepped = RowsOfShipData(text, plan);
    EXPECT_EQ(plan.find("side rows sorted"), std::string::npos) << plan;
    options_ = TQVXEngineOptions();
    EXPECT_EQ(RowsOfShipData(text, plan), stepped);
  }
}

}  // namespace
}  // namespace qvx::testing
