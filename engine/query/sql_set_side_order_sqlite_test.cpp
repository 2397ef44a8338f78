// Set operations of three and more blocks, whose inner merge (INTERSECT, EXCEPT, UNION without
// ALL) is a side of the one above it: the side is read in the order it stored its rows where
// that order leads the merge above, and through an index of its own where it does not (other
// columns first, a side whose pairs convert their values, a side kept apart by a unique index).
// Checked against SQLite, and with the fast paths off and on (RunOwn): repeats, nulls, texts that
// differ in case only, and numbers of two types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlSetSideOrderTest : public SqlDifferentialTest {
 protected:
  void CreateCalls() {
    ChangeBoth(
        {"CREATE TABLE c (k INTEGER, x VARCHAR(10), f FLOAT)",
         "CREATE TABLE v (k INTEGER, x VARCHAR(10), f FLOAT)",
         "INSERT INTO c VALUES (3, 'b', 1.5), (1, 'a', 2.0), (3, 'b', 1.5), (2, 'A', 0.5), (NULL, 'a', "
         "NULL), (5, NULL, 3.0), (4, 'c', 2.0), (1, 'B', 4.5)",
         "INSERT INTO v VALUES (1, 'a', 2.0), (3, 'b', 9.0), (NULL, 'a', NULL), (2, 'a', 0.5), (6, 'd', "
         "1.0), (4, 'c', 2.0), (5, NULL, 3.0)"});
  }

  // Our rows of text, with the fast paths off and on alike.
  std::vector<std::string> OwnRows(const std::string& text) {
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    EXPECT_FALSE(own.failed) << own.error;
    return own.rows;
  }
};

TEST_F(SqlSetSideOrderTest, InnerMergesReadAsStoredGiveSqlitesRows) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  // INTERSECT binds tighter here and SQLite reads from left to right: INTERSECTs come first.
  const std::vector<std::string> statements = {
      "SELECT k, x FROM c INTERSECT SELECT k, x FROM v UNION SELECT k, x FROM c WHERE k > 3",
      "SELECT k, x FROM c EXCEPT SELECT k, x FROM v UNION SELECT k, x FROM v WHERE k < 3",
      "SELECT x FROM c UNION SELECT x FROM v EXCEPT SELECT x FROM c WHERE k = 1",
      "SELECT k FROM c INTERSECT SELECT k FROM v INTERSECT SELECT k FROM c WHERE f > 1 UNION SELECT k FROM v "
      "WHERE x = 'd' EXCEPT SELECT k FROM v WHERE k = 4",
      "SELECT k, x, f FROM c UNION SELECT k, x, f FROM v EXCEPT SELECT k, x, f FROM c WHERE f < 2",
      // Numbers of two types: the inner merge converts one side, and its side gets the index.
      "SELECT k FROM c UNION SELECT f FROM v EXCEPT SELECT f FROM c",
  };
  for (const std::string& text : statements) ExpectSameRowSetAsOracle(text);
  // A side of UNION ALL below: its rows come unordered, and get the index.
  ExpectSameRowSetAsOracle("(SELECT k FROM c UNION ALL SELECT k FROM v) INTERSECT SELECT k FROM c",
                           "SELECT k FROM c UNION ALL SELECT k FROM v INTERSECT SELECT k FROM c");
  ExpectSameRowsAsOracle(
      "SELECT k, x FROM c WHERE k > 1 INTERSECT SELECT k, x FROM v UNION SELECT k, x FROM v WHERE k > 2 "
      "ORDER BY 1");
}

TEST_F(SqlSetSideOrderTest, AMergeOverOtherColumnsThanTheSidesOwnOrderGetsAnIndex) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  // The side below stores (k, x) in k order; the merge above pairs x alone, or x before k: read
  // in k order it would meet its repeats apart and miss its matches. SQLite reads the side as a
  // derived table.
  ExpectSameRowSetAsOracle(
      "SELECT k, x FROM c INTERSECT SELECT k, x FROM v UNION CORRESPONDING BY (x) SELECT k, x FROM v WHERE k "
      "> 3",
      "SELECT x FROM (SELECT k, x FROM c INTERSECT SELECT k, x FROM v) UNION SELECT x FROM v WHERE k > 3");
  ExpectSameRowSetAsOracle(
      "SELECT k, x FROM c UNION SELECT k, x FROM v EXCEPT CORRESPONDING BY (x, k) SELECT k, x FROM c WHERE k "
      "> 3",
      "SELECT x, k FROM (SELECT k, x FROM c UNION SELECT k, x FROM v) EXCEPT SELECT x, k FROM c WHERE k > 3");
  // The merge above pairs a leading part of the side's columns (k alone): the side's own order.
  ExpectSameRowSetAsOracle(
      "SELECT k, x FROM c INTERSECT SELECT k, x FROM v EXCEPT SELECT k FROM v WHERE k > 4",
      "SELECT k FROM (SELECT k, x FROM c INTERSECT SELECT k, x FROM v) EXCEPT SELECT k FROM v "
      "WHERE k > 4");
  // The inner merge on the right.
  ExpectSameRowSetAsOracle(
      "SELECT k, x FROM v WHERE k > 4 UNION (SELECT k, x FROM c EXCEPT SELECT k, x FROM v WHERE k < 3)",
      "SELECT k, x FROM v WHERE k > 4 UNION SELECT * FROM (SELECT k, x FROM c EXCEPT SELECT k, x FROM v "
      "WHERE k < 3)");
}

TEST_F(SqlSetSideOrderTest, AllKindsOfInnerMergeKeepTheirRepeatsInOrder) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  // INTERSECT ALL and EXCEPT ALL keep the repeats of a side side by side as they merge.
  EXPECT_EQ(OwnRows("SELECT k, x FROM c EXCEPT ALL SELECT k, x FROM v WHERE k = 4 EXCEPT SELECT k, x FROM v "
                    "WHERE k = 1"),
            (std::vector<std::string>{"NULL|a", "1|B", "2|A", "3|b", "5|NULL"}));
  EXPECT_EQ(
      OwnRows("SELECT k FROM c INTERSECT ALL SELECT k FROM c WHERE f > 1 EXCEPT SELECT k FROM v WHERE k < 3"),
      (std::vector<std::string>{"3", "4", "5"}));
}

}  // namespace
}  // namespace qvx::testing
