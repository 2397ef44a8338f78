// A cursor's walks over its table read from the records an earlier walk held
// (TQVXEngineOptions::HeldWalkRecords) must give what fetching the records gives, and SQLite's:
// correlated aggregates and EXISTS whose kept trees walk their table for every outer row (a
// float sum that rounds in the order of the rows, texts, nulls, a condition that fails on one
// row), a table past the byte limit, and the rows changed, deleted, added and rolled back between
// the runs of a query whose tables stay open. The records read show that the table is read from
// its pages only by the first walks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class HeldWalkRecordsTest : public SqlDifferentialTest {
 protected:
  // tw: f large enough that a sum's rounding follows the order of the rows, nulls in f and s.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tw (id INTEGER PRIMARY KEY, a INTEGER, f FLOAT, s VARCHAR(10))",
                "INSERT INTO tw VALUES (1, 5, 1e16, 'pear'), (2, 3, 1.0, 'apple'), (3, 8, NULL, NULL), "
                "(4, 1, -1e16, 'fig'), (5, 3, 1.0, 'kiwi'), (6, 8, 2.5, 'lime'), (7, 2, -0.75, NULL), "
                "(8, 6, 3.0, 'plum')"});
  }

  // SQLite's rows in any order, with the hold on and off, the kept trees on and off, the walks'
  // tests holding the outer values (tested where the records are held) on and off.
  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(
        text, {{&options_.HeldWalkRecords}, {&options_.SubqueryTreeKept}, {&options_.WalkTestValuesHeld}});
  }

  // The records of tw read from its pages while the query runs once, as options_ stand.
  int64_t RecordsReadBy(const std::string& text) {
    return RecordsOfTableReadWhile("tw", [&] { EXPECT_FALSE(RunOwnOnce(text, true).failed) << text; });
  }

  // Ours (with the fast paths off and on, the query prepared and run twice) and SQLite's rows
  // in any order.
  void ExpectSameRows(const std::string& text) {
    SCOPED_TRACE(text);
    TDiffOutcome own = RunOwn(text, true);
    TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(own.failed) << own.error;
    ASSERT_FALSE(oracle.failed) << oracle.error;
    std::sort(own.rows.begin(), own.rows.end());
    std::sort(oracle.rows.begin(), oracle.rows.end());
    EXPECT_EQ(own.rows, oracle.rows);
  }
};

TEST_F(HeldWalkRecordsTest, WalksOverHeldRecordsGiveWhatFetchingGives) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.a > o.a), (SELECT MAX(x.id) FROM tw x WHERE x.a < o.a) "
      "FROM tw o",
      // 1e16 + 1.0 + ... : the sum rounds as the rows come.
      "SELECT id, (SELECT SUM(x.f) FROM tw x WHERE x.id <> o.id), "
      "(SELECT AVG(x.f) FROM tw x WHERE x.a >= o.a) FROM tw o",
      "SELECT id, (SELECT MIN(x.s) FROM tw x WHERE x.a > o.a AND x.s IS NOT NULL), "
      "(SELECT COUNT(x.f) FROM tw x WHERE x.a - o.a > 1 OR x.id = o.id) FROM tw o",
      "SELECT id FROM tw o WHERE EXISTS (SELECT 1 FROM tw x WHERE x.a > o.a + 4)",
      "SELECT id FROM tw o WHERE NOT EXISTS (SELECT x.id FROM tw x WHERE x.a < o.a AND x.f > 0)",
      // A walk inside the condition of another walk's records.
      "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.id < o.id AND EXISTS (SELECT 1 FROM tw y WHERE y.a = "
      "x.a + 1)) FROM tw o",
      "SELECT id FROM tw o WHERE (SELECT COUNT(*) FROM tw x WHERE x.a < o.a) > (SELECT COUNT(*) FROM tw x "
      "WHERE x.a > o.a)",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
  // The limit below one record: every walk fetches.
  options_.HeldWalkRecordBytes = 16;
  for (const std::string& text : statements) ExpectSameRows(text);
}

TEST_F(HeldWalkRecordsTest, OnlyTheFirstWalksReadTheTable) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text = "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.a > o.a) FROM tw o";
  constexpr int64_t kRows = 8;
  // Every statement walks for each outer row: the answers of the one before are not kept. The
  // outer table is stepped, as the counts reckon with.
  options_.SubqueryAnswersKept = false;
  options_.ProjectionRowScanRows = 0;
  // The outer scan, the first walk, and the second, which takes the records (and a few reads of
  // the outer rows again).
  EXPECT_LT(RecordsReadBy(text), 4 * kRows);
  options_.HeldWalkRecords = false;
  EXPECT_GE(RecordsReadBy(text), kRows * kRows);
  options_.HeldWalkRecords = true;
  options_.HeldWalkRecordBytes = 16;
  EXPECT_GE(RecordsReadBy(text), kRows * kRows);
}

TEST_F(HeldWalkRecordsTest, AFailingRowFailsEveryWalk) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Row 2 (a = 3) divides by zero in the condition of each walk's records.
  const std::string text = "SELECT id, (SELECT COUNT(*) FROM tw x WHERE 10 / (x.a - 3) > o.a) FROM tw o";
  const TDiffOutcome own = RunOwn(text, true);
  EXPECT_TRUE(own.failed);
  EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
  EXPECT_NE(own.error.find("30128"), std::string::npos) << own.error;
}

TEST_F(HeldWalkRecordsTest, RowsChangedBetweenRunsAreReadAnew) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text =
      "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.a > o.a), (SELECT SUM(x.id) FROM tw x WHERE x.a < o.a) "
      "FROM tw o";
  ASSERT_NO_FATAL_FAILURE(ExpectSameRows(text));
  for (const char* change : {"UPDATE tw SET a = 9, f = 4.0 WHERE id = 2", "DELETE FROM tw WHERE id = 6",
                             "INSERT INTO tw VALUES (9, 4, 7.5, 'date')", "DELETE FROM tw WHERE a > 7"}) {
    SCOPED_TRACE(change);
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({change}));
    ASSERT_NO_FATAL_FAILURE(ExpectSameRows(text));
  }
  // A row added in a transaction and rolled back: SQLite is given the row and then loses it.
  ASSERT_FALSE(RunOwnOnce("START TRANSACTION", false).failed);
  ASSERT_FALSE(RunOwnOnce("INSERT INTO tw VALUES (10, 1, 0.5, 'yew')", false).failed);
  ASSERT_FALSE(RunOracle("INSERT INTO tw VALUES (10, 1, 0.5, 'yew')", false).failed);
  ASSERT_NO_FATAL_FAILURE(ExpectSameRows(text));
  ASSERT_FALSE(RunOwnOnce("ROLLBACK", false).failed);
  ASSERT_FALSE(RunOracle("DELETE FROM tw WHERE id = 10", false).failed);
  ASSERT_NO_FATAL_FAILURE(ExpectSameRows(text));
}

}  // namespace
}  // namespace qvx::testing
