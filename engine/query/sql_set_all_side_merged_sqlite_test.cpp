// A UNION ALL that is a side of a merge in order merges its two blocks in order as well, keeping
// every row (TQVXEngineOptions::SetAllSideMerged), so that it streams to the merge above instead of
// storing its rows for a temporary index: on the left and on the right of EXCEPT, INTERSECT and
// UNION, three levels deep, with a set operation for a side, over repeats within and across its blocks,
// nulls, texts that differ in case only, floats and a block that gives no row. Every statement gives SQLite's
// rows under each setting of the switch, of the sorted side rows and of streaming; the ALL operations above
// it, which SQLite lacks, keep the same multiset of rows with the switch off and on. Only a
// UNION ALL whose sides pair column by column in one type merges so.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlSetAllSideMergedTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth({"CREATE TABLE c (k INTEGER, x VARCHAR(10), f FLOAT)",
                "CREATE TABLE v (k INTEGER, x VARCHAR(10), f FLOAT)",
                "INSERT INTO c VALUES (3, 'b', 1.5), (1, 'a', 2.0), (3, 'b', 1.5), (2, 'A', 0.5), "
                "(NULL, 'a', NULL), (5, NULL, 3.0), (4, 'c', 2.0), (1, 'B', 4.5)",
                "INSERT INTO v VALUES (1, 'a', 2.0), (3, 'b', 9.0), (NULL, 'a', NULL), (2, 'a', 0.5), "
                "(6, 'd', 1.0), (4, 'c', 2.0), (5, NULL, 3.0), (1, 'a', 2.0)"});
  }

  std::vector<std::vector<bool*>> SwitchGroups() {
    return {{&options_.SetAllSideMerged}, {&options_.SetSideRowsSorted}, {&options_.SetSidesStreamed}};
  }

  // Our rows of text (sorted) with the switch off and on: the same multiset.
  void ExpectSameRowsWithSwitch(const std::string& text) {
    SCOPED_TRACE(text);
    std::vector<TDiffRows> rows;
    for (const bool on : {false, true}) {
      options_.SetAllSideMerged = on;
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(own.failed) << own.error;
      std::sort(own.rows.begin(), own.rows.end());
      rows.push_back(own.rows);
    }
    EXPECT_FALSE(rows[0].empty());
    EXPECT_EQ(rows[1], rows[0]);
    options_ = TQVXEngineOptions();
  }

  // Whether the plan of text, with the options as they stand, shows a UNION ALL merged in order.
  bool MergesAll(const std::string& text) {
    std::string plan;
    RowsOfShipData(text, plan);
    return plan.find("merged keeping all") != std::string::npos;
  }
};

TEST_F(SqlSetAllSideMergedTest, MergedSidesGiveSqlitesRows) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // SQLite reads every set operator from left to right and a parenthesised side as a derived
  // table; INTERSECT binds tighter here.
  const std::vector<std::vector<std::string>> statements = {
      {"SELECT k FROM c UNION ALL SELECT k FROM v EXCEPT SELECT k FROM v WHERE k > 4"},
      {"SELECT k, x FROM c UNION ALL SELECT k, x FROM v UNION SELECT k, x FROM c WHERE k = 2"},
      {"(SELECT k, x FROM c UNION ALL SELECT k, x FROM v) INTERSECT SELECT k, x FROM c WHERE k > 1",
       "SELECT k, x FROM c UNION ALL SELECT k, x FROM v INTERSECT SELECT k, x FROM c WHERE k > 1"},
      {"SELECT k FROM c EXCEPT (SELECT k FROM v WHERE k > 3 UNION ALL SELECT k FROM c WHERE k < 2)",
       "SELECT k FROM c EXCEPT SELECT * FROM (SELECT k FROM v WHERE k > 3 UNION ALL SELECT k FROM c WHERE k "
       "< 2)"},
      {"SELECT f FROM c UNION ALL SELECT f FROM v UNION SELECT f FROM c WHERE f > 1 EXCEPT SELECT f FROM v "
       "WHERE k = 6"},
      {"SELECT k, x, f FROM c WHERE k > 100 UNION ALL SELECT k, x, f FROM v EXCEPT SELECT k, x, f FROM c "
       "WHERE k = 1"},
      // A chain of UNION ALL under a merge, and a UNION ALL whose side is itself a set operation.
      {"SELECT x FROM c UNION ALL SELECT x FROM v WHERE k > 1 UNION ALL SELECT x FROM c EXCEPT SELECT x FROM "
       "v WHERE k = 6"},
      {"SELECT k, x FROM c EXCEPT SELECT k, x FROM v WHERE k > 4 UNION ALL SELECT k, x FROM c UNION SELECT "
       "k, x "
       "FROM v WHERE k = 6"},
      {"SELECT k FROM c UNION SELECT k FROM v UNION ALL SELECT k FROM c WHERE k < 4 UNION ALL SELECT k FROM "
       "v "
       "EXCEPT SELECT k FROM c WHERE k = 5"},
      // Not merged: a column in two types.
      {"SELECT k FROM c UNION ALL SELECT f FROM v EXCEPT SELECT f FROM c WHERE k < 3"},
  };
  for (const std::vector<std::string>& texts : statements) {
    if (texts.size() == 1) {
      ExpectSqliteRowSetUnderEach(texts[0], SwitchGroups());
      continue;
    }
    for (const bool on : {false, true}) {
      options_.SetAllSideMerged = on;
      ExpectSameRowSetAsOracle(texts[0], texts[1]);
    }
    options_ = TQVXEngineOptions();
  }
  // The whole result in order.
  ExpectSameRowsAsOracle(
      "SELECT k FROM c UNION ALL SELECT k FROM v EXCEPT SELECT k FROM v WHERE k = 3 ORDER BY 1");
}

TEST_F(SqlSetAllSideMergedTest, AllOperationsAboveKeepTheirMultisets) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  for (const std::string text : {
           "(SELECT k FROM c UNION ALL SELECT k FROM v) EXCEPT ALL SELECT k FROM v WHERE k > 3",
           "(SELECT k, x FROM c UNION ALL SELECT k, x FROM v) INTERSECT ALL SELECT k, x FROM c",
           "SELECT k FROM c INTERSECT ALL (SELECT k FROM v UNION ALL SELECT k FROM c WHERE k <> 3)",
       })
    ExpectSameRowsWithSwitch(text);
}

TEST_F(SqlSetAllSideMergedTest, OnlyAUnionAllUnderAMergeOfOneTypedColumnsMerges) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  EXPECT_TRUE(MergesAll("SELECT k, x FROM c UNION ALL SELECT k, x FROM v EXCEPT SELECT k, x FROM v"));
  EXPECT_TRUE(MergesAll("SELECT k FROM c INTERSECT (SELECT k FROM v UNION ALL SELECT k FROM c)"));
  EXPECT_TRUE(
      MergesAll("SELECT k FROM c EXCEPT SELECT k FROM v UNION ALL SELECT k FROM c UNION SELECT k FROM v"));
  // At the root, under UNION ALL, a column in two types, a merge above pairing by name.
  EXPECT_FALSE(MergesAll("SELECT k FROM c UNION ALL SELECT k FROM v"));
  EXPECT_FALSE(MergesAll("SELECT k FROM c UNION ALL SELECT k FROM v UNION ALL SELECT k FROM c"));
  EXPECT_FALSE(MergesAll("SELECT k FROM c UNION ALL SELECT f FROM v EXCEPT SELECT f FROM c"));
  EXPECT_FALSE(
      MergesAll("SELECT k FROM c UNION ALL SELECT k FROM v EXCEPT CORRESPONDING BY (k) SELECT k FROM c"));
  options_.SetAllSideMerged = false;
  EXPECT_FALSE(MergesAll("SELECT k FROM c UNION ALL SELECT k FROM v EXCEPT SELECT k FROM v"));
  options_ = TQVXEngineOptions();
}

}  // namespace
}  // namespace qvx::testing
