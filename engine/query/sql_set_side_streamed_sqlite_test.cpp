// Set operations whose side is itself a set operation that hands its rows up as its merge makes
// them (TQVXEngineOptions::SetSidesStreamed): under UNION ALL, which reads the side in any order,
// and under a merge, which needs the side's own order; three levels deep, where the middle one
// both reads a streamed side and streams. A side that must store its rows still does: one whose
// sides give a column in two types (the stored column converts the values), one whose repeats a
// unique index drops, one under a merge pairing by name, and one opened to stream whose order the
// merge above turns out not to follow. Every statement gives SQLite's rows with
// the switch off and on, over repeats, nulls, texts that differ in case only and numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlSetSideStreamedTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE c (k INTEGER, x VARCHAR(10), f FLOAT, g LARGEINT)",
         "CREATE TABLE v (k INTEGER, x VARCHAR(20), f FLOAT, g LARGEINT)",
         "INSERT INTO c VALUES (3, 'b', 1.5, 9007199254740993), (1, 'a', 2.0, 1), (3, 'b', 1.5, 2), "
         "(2, 'A', 0.5, 3), (NULL, 'a', NULL, NULL), (5, NULL, 3.0, 5), (4, 'c', 2.0, 4), (1, 'B', 4.5, 1)",
         "INSERT INTO v VALUES (1, 'a', 2.0, 1), (3, 'b', 9.0, 7), (NULL, 'a', NULL, NULL), (2, 'a', 0.5, "
         "2), "
         "(6, 'd', 1.0, 9007199254740992), (4, 'c', 2.0, 4), (5, NULL, 3.0, 6)"});
  }

  // SQLite's rows of oracle_text (text where empty), in any order, and ours of text the same with
  // the switch off and on.
  void ExpectSqliteRows(const std::string& text, const std::string& oracle_text = "") {
    SCOPED_TRACE(text);
    TDiffOutcome oracle = RunOracle(oracle_text.empty() ? text : oracle_text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    std::sort(oracle.rows.begin(), oracle.rows.end());
    for (const bool on : {false, true}) {
      SCOPED_TRACE(on);
      options_.SetSidesStreamed = on;
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(own.failed) << own.error;
      std::sort(own.rows.begin(), own.rows.end());
      EXPECT_EQ(own.rows, oracle.rows);
    }
    options_ = TQVXEngineOptions();
  }

  // Whether the plan of text, run with the switch on, shows a side streamed.
  bool StreamsASide(const std::string& text) {
    options_.SetSidesStreamed = true;
    std::string plan;
    RowsOfShipData(text, plan);
    return plan.find("side streamed") != std::string::npos;
  }
};

TEST_F(SqlSetSideStreamedTest, StreamedSidesGiveSqlitesRows) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // INTERSECT binds tighter here and SQLite reads from left to right: INTERSECTs come first.
  // INTERSECT binds tighter here and SQLite reads from left to right: INTERSECTs come first, and
  // SQLite reads a parenthesised side as a derived table.
  const std::vector<std::vector<std::string>> statements = {
      // Under UNION ALL, on either side.
      {"SELECT k, x FROM c UNION SELECT k, x FROM v UNION ALL SELECT k, x FROM c WHERE k > 2"},
      {"SELECT k, x FROM c INTERSECT SELECT k, x FROM v UNION ALL SELECT k, x FROM v"},
      {"SELECT k FROM c WHERE k < 3 UNION ALL (SELECT k FROM c EXCEPT SELECT k FROM v WHERE k > 4)",
       "SELECT k FROM c WHERE k < 3 UNION ALL SELECT * FROM (SELECT k FROM c EXCEPT SELECT k FROM v WHERE k "
       "> "
       "4)"},
      {"SELECT k FROM c UNION ALL SELECT k FROM v INTERSECT SELECT k FROM c",
       "SELECT k FROM c UNION ALL SELECT * FROM (SELECT k FROM v INTERSECT SELECT k FROM c)"},
      // Under merges of every kind, the side in the order they need.
      {"SELECT k, x FROM c EXCEPT SELECT k, x FROM v UNION SELECT k, x FROM v WHERE k < 3"},
      {"SELECT x FROM c UNION SELECT x FROM v EXCEPT SELECT x FROM c WHERE k = 1"},
      {"SELECT k, x, f FROM c UNION SELECT k, x, f FROM v INTERSECT SELECT k, x, f FROM c",
       "SELECT k, x, f FROM c UNION SELECT * FROM (SELECT k, x, f FROM v INTERSECT SELECT k, x, f FROM c)"},
      {"SELECT k FROM c INTERSECT SELECT k FROM c WHERE f > 1 EXCEPT SELECT k FROM v WHERE k < 4"},
      {"SELECT g FROM c UNION SELECT g FROM v EXCEPT SELECT g FROM v WHERE k = 6"},
      // Three levels: the middle one reads a streamed side and streams to the top.
      {"SELECT k, x FROM c INTERSECT SELECT k, x FROM v UNION SELECT k, x FROM c WHERE k > 3 EXCEPT SELECT "
       "k, "
       "x FROM v WHERE k = 4 UNION ALL SELECT k, x FROM v WHERE x = 'a'"},
      {"SELECT k FROM c UNION SELECT k FROM v EXCEPT SELECT k FROM c WHERE f > 2 UNION SELECT k FROM v WHERE "
       "k > 5 EXCEPT SELECT k FROM c WHERE k IS NULL"},
      // The merge above pairs a leading part of the side's columns.
      {"SELECT k, x FROM c INTERSECT SELECT k, x FROM v EXCEPT SELECT k FROM v WHERE k > 4",
       "SELECT k FROM (SELECT k, x FROM c INTERSECT SELECT k, x FROM v) EXCEPT SELECT k FROM v WHERE k > 4"},
      // Sides that store their rows: a column in two types (an integer beyond a float's
      // precision converted), UNION ALL under a merge.
      {"SELECT g FROM c UNION SELECT f FROM v EXCEPT SELECT f FROM c"},
      {"(SELECT k FROM c UNION ALL SELECT k FROM v) INTERSECT SELECT k FROM c",
       "SELECT k FROM c UNION ALL SELECT k FROM v INTERSECT SELECT k FROM c"},
  };
  for (const std::vector<std::string>& texts : statements)
    ExpectSqliteRows(texts[0], texts.size() > 1 ? texts[1] : "");
  // The whole result in order, and the fast paths all off and on together.
  ExpectSameRowsAsOracle(
      "SELECT k, x FROM c WHERE k > 1 INTERSECT SELECT k, x FROM v UNION SELECT k, x FROM v WHERE k > 2 "
      "ORDER BY 1");
  // A side paired by name with the one above stores its rows; SQLite reads it as a derived table.
  ExpectSameRowSetAsOracle(
      "SELECT k, x FROM c UNION SELECT k, x FROM v EXCEPT CORRESPONDING BY (x, k) SELECT k, x FROM c WHERE k "
      "> 3",
      "SELECT x, k FROM (SELECT k, x FROM c UNION SELECT k, x FROM v) EXCEPT SELECT x, k FROM c WHERE k > 3");
}

// A side opened to stream under a merge whose pairs turn out not to follow the side's own order
// stores its rows after all: the merge skips a pair it cannot compare (a BLOB column on the
// other side), so it orders by the side's second column, which the side's merge does not lead
// with. The side is then read through its table in the merge's order, left or right.
TEST_F(SqlSetSideStreamedTest, SideThatCannotStreamInTheMergesOrderStoresItsRows) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  ASSERT_NO_FATAL_FAILURE(
      ChangeBoth({"CREATE TABLE w (b BLOB, x VARCHAR(10))",
                  "INSERT INTO w VALUES (NULL, 'a'), (NULL, 'd'), (NULL, NULL), (NULL, 'a')"}));
  const std::vector<std::vector<std::string>> statements = {
      {"SELECT k, x FROM c UNION SELECT k, x FROM v EXCEPT SELECT b, x FROM w",
       "SELECT x FROM (SELECT k, x FROM c UNION SELECT k, x FROM v) EXCEPT SELECT x FROM w"},
      {"SELECT b, x FROM w UNION SELECT k, x FROM c INTERSECT SELECT k, x FROM v",
       "SELECT x FROM w UNION SELECT x FROM (SELECT k, x FROM c INTERSECT SELECT k, x FROM v)"},
      {"(SELECT k, x FROM c EXCEPT SELECT k, x FROM v) INTERSECT SELECT b, x FROM w",
       "SELECT x FROM (SELECT k, x FROM c EXCEPT SELECT k, x FROM v) INTERSECT SELECT x FROM w"},
  };
  for (const std::vector<std::string>& texts : statements) {
    ExpectSqliteRows(texts[0], texts[1]);
    EXPECT_FALSE(StreamsASide(texts[0])) << texts[0];
    options_ = TQVXEngineOptions();
  }
}

TEST_F(SqlSetSideStreamedTest, OnlySidesThatNeedNoTableStream) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  EXPECT_TRUE(StreamsASide("SELECT k, x FROM c UNION SELECT k, x FROM v UNION ALL SELECT k, x FROM c"));
  EXPECT_TRUE(StreamsASide("SELECT k, x FROM c EXCEPT SELECT k, x FROM v UNION SELECT k, x FROM v"));
  // Two types in one column, an unordered side under a merge, pairs by name.
  EXPECT_FALSE(StreamsASide("SELECT g FROM c UNION SELECT f FROM v EXCEPT SELECT f FROM c"));
  EXPECT_TRUE(StreamsASide("SELECT k FROM c UNION ALL SELECT k FROM v INTERSECT SELECT k FROM c"));
  // A UNION ALL under a merge streams only where it merges its blocks in order.
  options_.SetAllSideMerged = false;
  EXPECT_FALSE(StreamsASide("(SELECT k FROM c UNION ALL SELECT k FROM v) INTERSECT SELECT k FROM c"));
  options_.SetAllSideMerged = true;
  EXPECT_TRUE(StreamsASide("(SELECT k FROM c UNION ALL SELECT k FROM v) INTERSECT SELECT k FROM c"));
  EXPECT_FALSE(StreamsASide(
      "SELECT k, x FROM c UNION SELECT k, x FROM v EXCEPT CORRESPONDING BY (x, k) SELECT k, x FROM c"));
  options_ = TQVXEngineOptions();
}

}  // namespace
}  // namespace qvx::testing
