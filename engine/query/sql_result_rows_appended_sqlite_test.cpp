// Result rows held and added to their temporary table in batches (TQVXEngineOptions::
// ResultRowsAppended) must give the rows, in the order, that posting each row gives, and SQLite's:
// - computed columns over a table, a join, a grouping's input, a set operation's sides;
// - more rows than one batch holds (several batches, the last one partly full), TOP's row count
//   and row range met while rows are held;
// - rows a sort gives up when memory runs short, stored before the rows held after them;
// - a table that refuses rows in one go (a large object column), and a fill that fails part-way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class ResultRowsAppendedTest : public SqlDifferentialTest {
 protected:
  // rt: 240 rows, k repeating over 7 values, s a short text, some nulls; rj pairs with rt on k;
  // rm holds a large object column.
  void CreateTables() {
    std::string rows;
    for (int i = 1; i <= 240; ++i) {
      if (i > 1) rows += ", ";
      const std::string k = i % 11 == 0 ? "NULL" : std::to_string(i % 7);
      rows += "(" + std::to_string(i) + ", " + k + ", " + std::to_string((i * 37) % 101) + ", 'r" +
              std::to_string(i % 13) + "')";
    }
    ChangeBoth({"CREATE TABLE rt (id INTEGER PRIMARY KEY, k INTEGER, v INTEGER, s VARCHAR(8))",
                "CREATE TABLE rj (k INTEGER PRIMARY KEY, name VARCHAR(10))",
                "CREATE TABLE rm (id INTEGER PRIMARY KEY, note MEMO)", "INSERT INTO rt VALUES " + rows,
                "INSERT INTO rj VALUES (0, 'keel'), (1, 'mast'), (2, 'hatch'), (3, 'davit'), (5, 'hull')",
                "INSERT INTO rm VALUES (1, 'bow'), (2, NULL), (3, 'stern'), (4, 'port')"});
  }

  // Ours with the switch off and on: the same rows in the same order, and SQLite's in any order
  // (unless against_oracle is false: a text of our dialect alone).
  void ExpectSameRowsEitherWay(const std::string& text, bool against_oracle = true) {
    SCOPED_TRACE(text);
    options_.ResultRowsAppended = false;
    const TDiffOutcome posted = RunOwnOnce(text, true);
    options_.ResultRowsAppended = true;
    const TDiffOutcome appended = RunOwnOnce(text, true);
    ASSERT_FALSE(posted.failed) << posted.error;
    ASSERT_FALSE(appended.failed) << appended.error;
    EXPECT_FALSE(appended.rows.empty());
    EXPECT_EQ(appended.rows, posted.rows);
    if (against_oracle) ExpectSameRowSetAsOracle(text);
  }
};

TEST_F(ResultRowsAppendedTest, RowsInBatchesAreThoseOfARowAtATime) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT id, v * 2 + 1, s FROM rt WHERE v > 20",
      "SELECT rt.id, rj.name, rt.v - rt.k FROM rt JOIN rj ON rt.k = rj.k",
      "SELECT rt.id, rj.name FROM rt LEFT JOIN rj ON rt.k = rj.k WHERE rt.v < 40",
      "SELECT k, COUNT(*), SUM(w) FROM (SELECT k, v + id AS w FROM rt) d GROUP BY k",
      "SELECT id + 0, v FROM rt WHERE v < 30 UNION ALL SELECT k, id FROM rt WHERE v > 90",
      "SELECT v + 0 FROM rt WHERE k = 1 INTERSECT SELECT v FROM rt WHERE k IS NOT NULL",
  };
  // The default batch, and batches of a few rows each (the last one partly full).
  for (const size_t bytes : {TQVXEngineOptions().ResultRowsAppendBytes, size_t{100}}) {
    SCOPED_TRACE(bytes);
    for (const std::string& text : statements) {
      options_.ResultRowsAppendBytes = bytes;
      ExpectSameRowsEitherWay(text);
    }
  }
}

TEST_F(ResultRowsAppendedTest, RowCountsAndOrdersMetWhileRowsAreHeld) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  options_.ResultRowsAppendBytes = 100;
  // TOP counts the rows held with those stored.
  const std::string top = "SELECT TOP 17 id, v + 1 FROM rt WHERE k = 2 OR k IS NULL";
  ExpectSameRowsEitherWay(top, false);
  options_.ResultRowsAppendBytes = 100;
  EXPECT_EQ(RunOwnOnce(top, true).rows.size(), 17u);
  // A sort that runs out of memory stores the rows it holds, and the rows after them follow.
  options_.SortBytesInMemory = 400;
  options_.ResultRowsAppendBytes = 100;
  ExpectSameRowsEitherWay("SELECT id, v * 3 FROM rt WHERE id > 50 ORDER BY v, id");
  options_.SortBytesInMemory = 400;
  options_.ResultRowsAppendBytes = 100;
  ExpectSameRowsEitherWay(
      "SELECT rt.v, rj.name, rt.id FROM rt JOIN rj ON rt.k = rj.k ORDER BY rj.name, rt.id");
}

TEST_F(ResultRowsAppendedTest, TablesThatRefuseBatchesAndFailedFills) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // A large object column: the table takes its rows one at a time.
  ExpectSameRowsEitherWay("SELECT id * 10, note FROM rm");
  ExpectSameRowsEitherWay("SELECT rm.note, rt.v + 1 FROM rm JOIN rt ON rm.id = rt.id");
  // A value that fails past the first batch fails the statement either way.
  const std::string failing = "SELECT id, 10 / (id - 200) FROM rt";
  options_.ResultRowsAppendBytes = 100;
  for (const bool appended : {false, true}) {
    SCOPED_TRACE(appended);
    options_.ResultRowsAppended = appended;
    const TDiffOutcome outcome = RunOwnOnce(failing, true);
    EXPECT_TRUE(outcome.failed);
    // The next statement runs as ever.
    options_.ResultRowsAppended = appended;
    const TDiffOutcome next = RunOwnOnce("SELECT id, v + 1 FROM rt WHERE id < 4", true);
    ASSERT_FALSE(next.failed) << next.error;
    EXPECT_EQ(next.rows.size(), 3u);
  }
}

}  // namespace
}  // namespace qvx::testing
