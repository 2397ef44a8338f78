// ORDER BY over a whole set operation (UNION, UNION ALL, INTERSECT, EXCEPT), ascending and
// descending, over one and several columns, by position and by name, and TOP over a derived set
// operation with a descending order: the rows must be SQLite's in order with the set-operation
// switches off and on. The ORDER BY after the last block sorts the whole, not that block alone,
// and an outer descending order is never taken as met by a merge's ascending rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlCompoundOrderTest : public SqlDifferentialTest {
 protected:
  // Texts of one case only: SQLite sorts texts by their bytes, the engine by its collation.
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE c (k INTEGER PRIMARY KEY, x VARCHAR(10), f FLOAT, n INTEGER)",
         "CREATE INDEX c_n ON c (n)", "CREATE TABLE v (m INTEGER, x VARCHAR(10), k INTEGER, f FLOAT)",
         "INSERT INTO c VALUES (1, 'a', 2.0, 7), (2, 'e', 0.5, 3), (3, 'b', 1.5, 7), (4, 'c', NULL, 1), "
         "(5, NULL, 3.0, 9), (6, 'b', 4.5, 3), (7, 'ab', -1.25, NULL), (8, 'f', 2.0, 3)",
         "INSERT INTO v VALUES (10, 'a', 1, 2.0), (11, 'b', 3, 9.0), (12, 'a', NULL, NULL), (13, 'd', "
         "6, 1.0), (14, 'c', 4, 2.0), (15, NULL, 5, 3.0), (16, 'b', 3, 9.0), (17, 'e', 3, -1.25), "
         "(18, 'b', 3, 9.0)"});
  }

  // SQLite's rows (its text oracle_text) in order, and ours (own_text) the same with every
  // set-operation switch off, with each on alone, and with all on.
  void ExpectSqliteRowsInOrder(const std::string& own_text, const std::string& oracle_text) {
    SCOPED_TRACE(own_text);
    const TDiffOutcome oracle = RunOracle(oracle_text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    ASSERT_FALSE(oracle.rows.empty());
    const std::vector<bool TQVXEngineOptions::*> switches = {
        &TQVXEngineOptions::SetMergeDropsRepeats,    &TQVXEngineOptions::SetMergeOrderKept,
        &TQVXEngineOptions::SetSideTableUnprojected, &TQVXEngineOptions::KeptSetSideResultTables,
        &TQVXEngineOptions::SetSidesStreamed,        &TQVXEngineOptions::SetSideRowsSorted,
        &TQVXEngineOptions::TopRowsOfSortedChild,    &TQVXEngineOptions::TopRowsSortedInMemory};
    // -1: all off; switches.size(): all on; else that one on alone.
    for (int on = -1; on <= static_cast<int>(switches.size()); ++on) {
      options_ = TQVXEngineOptions();
      for (size_t i = 0; i < switches.size(); ++i)
        options_.*switches[i] = on == static_cast<int>(switches.size()) || on == static_cast<int>(i);
      SCOPED_TRACE("setting " + std::to_string(on));
      const TDiffOutcome own = RunOwnOnce(own_text, true);
      ASSERT_FALSE(own.failed) << own.error;
      EXPECT_EQ(own.rows, oracle.rows);
    }
    options_ = TQVXEngineOptions();
    // And every fast path off and on together, the prepared query run twice.
    if (own_text == oracle_text) ExpectSameRowsAsOracle(own_text);
  }
  void ExpectSqliteRowsInOrder(const std::string& text) { ExpectSqliteRowsInOrder(text, text); }
};

TEST_F(SqlCompoundOrderTest, OrderByAfterTheLastBlockSortsTheWholeSetOperation) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // One column, each operation, descending and ascending, by position and by name.
      "SELECT k FROM c WHERE n > 1 EXCEPT SELECT k FROM v WHERE k IS NOT NULL ORDER BY k DESC",
      "SELECT k FROM c WHERE n > 1 EXCEPT SELECT k FROM v WHERE k IS NOT NULL ORDER BY 1 ASC",
      "SELECT k FROM c UNION SELECT m FROM v ORDER BY 1 DESC",
      "SELECT k FROM c UNION SELECT m FROM v ORDER BY k",
      "SELECT n FROM c UNION ALL SELECT k FROM v ORDER BY n DESC",
      "SELECT n FROM c UNION ALL SELECT k FROM v ORDER BY 1",
      "SELECT k FROM c INTERSECT SELECT k FROM v ORDER BY k DESC",
      "SELECT x FROM c INTERSECT SELECT x FROM v ORDER BY 1 DESC",
      // A name only the last block gives its column.
      "SELECT k FROM c UNION SELECT m FROM v ORDER BY m DESC",
      // Several columns, mixed directions, the second deciding where the first ties.
      "SELECT x, n FROM c UNION SELECT x, k FROM v ORDER BY x DESC, n",
      "SELECT x, n FROM c UNION SELECT x, k FROM v ORDER BY 2 DESC, 1 DESC",
      "SELECT x, f FROM c UNION ALL SELECT x, f FROM v ORDER BY f, x DESC",
      "SELECT x, f FROM v INTERSECT SELECT x, f FROM c ORDER BY 2 DESC, x",
      "SELECT n, x FROM c EXCEPT SELECT k, x FROM v WHERE f > 1.5 ORDER BY n DESC, x ASC",
      // Chains of operations (grouped alike in both: SQLite has INTERSECT bind no tighter).
      "SELECT k FROM c UNION SELECT m FROM v EXCEPT SELECT n FROM c WHERE n IS NOT NULL ORDER BY 1 DESC",
      "SELECT k FROM c INTERSECT SELECT k FROM v UNION ALL SELECT n FROM c ORDER BY k DESC",
  };
  for (const std::string& text : statements) ASSERT_NO_FATAL_FAILURE(ExpectSqliteRowsInOrder(text));
}

TEST_F(SqlCompoundOrderTest, TopOverADerivedSetOperationTakesItsFirstRowsInTheOrderAsked) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  struct Case {
    std::string top;    // TOP's own words
    std::string rest;   // the select list and what follows it
    std::string limit;  // SQLite's LIMIT
  };
  const std::vector<Case> cases = {
      {"TOP 3", "k FROM (SELECT k FROM c UNION SELECT m FROM v) AS d ORDER BY k DESC", "LIMIT 3"},
      {"TOP 3", "k FROM (SELECT k FROM c UNION SELECT m FROM v) AS d ORDER BY k", "LIMIT 3"},
      {"TOP 4", "k FROM (SELECT k FROM c UNION ALL SELECT k FROM v) AS d ORDER BY k DESC", "LIMIT 4"},
      {"TOP 2", "k FROM (SELECT k FROM c INTERSECT SELECT k FROM v) AS d ORDER BY k DESC", "LIMIT 2"},
      {"TOP 3", "n FROM (SELECT n FROM c EXCEPT SELECT k FROM v) AS d ORDER BY n DESC", "LIMIT 3"},
      {"TOP 5", "x, n FROM (SELECT x, n FROM c UNION SELECT x, k FROM v) AS d ORDER BY x DESC, n DESC",
       "LIMIT 5"},
      {"TOP 4, 3", "x, n FROM (SELECT x, n FROM c UNION SELECT x, k FROM v) AS d ORDER BY x, n DESC",
       "LIMIT 4 OFFSET 2"},
  };
  for (const Case& test : cases)
    ASSERT_NO_FATAL_FAILURE(ExpectSqliteRowsInOrder("SELECT " + test.top + " " + test.rest,
                                                    "SELECT " + test.rest + " " + test.limit));
}

}  // namespace
}  // namespace qvx::testing
