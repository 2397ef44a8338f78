// Correlated scalar and EXISTS subqueries whose answer is read off the operator tree as it makes
// its rows, without a result table (TQVXEngineOptions::SubqueryStream): every statement runs with
// the fast paths off and on (RunOwn) and must give SQLite's rows. The cases cover what a stream
// must still get right: aggregates over no rows (null), sums of floats, a text aggregate (whose
// value the result table would store differently, so the statement runs again and stores it), a
// select list that reads the outer row, nested subqueries, a base table read in place (its
// select list not set on its result), and the errors a stored run gives (a failing expression in
// a row after the first, a comparison's subquery of no rows or of two, or of two columns).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SubqueryStreamTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth({"CREATE TABLE st (id INTEGER, a INTEGER, b FLOAT, s VARCHAR(10))",
                "INSERT INTO st VALUES (1, 5, 1.5, 'pear'), (2, 3, 0.25, 'Apple'), (3, NULL, 2.0, NULL), "
                "(4, 8, NULL, 'fig'), (5, 3, 4.5, 'apple'), (6, 1, -1.0, 'kiwi')"});
  }

  void ExpectOracleRows(const std::string& text) {
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    const TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(own.failed) << own.error;
    ASSERT_FALSE(oracle.failed) << oracle.error;
    EXPECT_EQ(own.rows, oracle.rows);
  }
};

TEST_F(SubqueryStreamTest, CorrelatedScalarAndExistsSubqueriesAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT id, (SELECT count(*) FROM st x WHERE x.a > st.a) FROM st ORDER BY id",
      // No row below the smallest: null.
      "SELECT id, (SELECT max(x.a) FROM st x WHERE x.a < st.a) FROM st ORDER BY id",
      "SELECT id, (SELECT sum(x.b) FROM st x WHERE x.id <> st.id) FROM st ORDER BY id",
      // A text: stored and read back from a result table.
      "SELECT id, (SELECT max(x.s) FROM st x WHERE x.a <= st.a) FROM st ORDER BY id",
      // The select list reads the outer row.
      "SELECT id, (SELECT x.a * 2 + st.a FROM st x WHERE x.id = st.id + 1) FROM st ORDER BY id",
      // A projection of one row or none.
      "SELECT id, (SELECT x.a + 10 FROM st x WHERE x.id = st.id + 1) FROM st ORDER BY id",
      "SELECT id FROM st WHERE EXISTS (SELECT 1 FROM st x WHERE x.b < st.b) ORDER BY id",
      "SELECT id FROM st WHERE NOT EXISTS (SELECT * FROM st x WHERE x.a = st.a AND x.id <> st.id) ORDER BY "
      "id",
      "SELECT id, CASE WHEN EXISTS (SELECT x.a + 1 FROM st x WHERE x.a > st.a + 2) THEN 1 ELSE 0 END FROM st "
      "ORDER BY id",
      // A base table read in place: its first row, or whether it has one.
      "SELECT id, (SELECT x.a FROM st x WHERE x.id = st.id + 1) FROM st ORDER BY id",
      "SELECT id, (SELECT x.s FROM st x WHERE x.id = st.id + 1) FROM st ORDER BY id",
      "SELECT id FROM st WHERE EXISTS (SELECT * FROM st x WHERE x.a > st.a AND x.s > 'b') ORDER BY id",
      "SELECT id FROM st WHERE NOT EXISTS (SELECT x.s FROM st x WHERE x.b > st.b) ORDER BY id",
      "SELECT id FROM st WHERE st.a = (SELECT x.a FROM st x WHERE x.id = 7 - st.id) ORDER BY id",
      // A comparison's subquery must give one row.
      "SELECT id FROM st WHERE st.a = (SELECT max(x.a) FROM st x WHERE x.id <= st.id) ORDER BY id",
      // Nested: each reads the row that encloses it.
      "SELECT id, (SELECT count(*) FROM st x WHERE x.id < st.id AND EXISTS (SELECT 1 FROM st y WHERE y.a > "
      "x.a)) FROM st ORDER BY id",
      // Under a join, the subquery reading both sides.
      "SELECT p.id, q.id FROM st p JOIN st q ON q.a = p.a WHERE (SELECT count(*) FROM st x WHERE x.b > p.b "
      "OR x.id = q.id) > 1 ORDER BY p.id, q.id",
  };
  for (const std::string& text : statements) ExpectOracleRows(text);
}

TEST_F(SubqueryStreamTest, AStreamedRunFailsAsAStoredOneDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  struct TCase {
    const char* text;
    const char* error;
  };
  const TCase cases[] = {
      // The row that divides by zero comes after the first: EXISTS still reads it.
      {"SELECT id FROM st WHERE EXISTS (SELECT 10 / (x.a - 3) FROM st x WHERE x.id > st.id)", "30128"},
      {"SELECT id, (SELECT count(*) FROM st x WHERE 10 / (x.a - 3) > st.a) FROM st", "30128"},
      // A comparison's subquery of two rows, and of none.
      {"SELECT id FROM st WHERE st.a = (SELECT x.a + 0 FROM st x WHERE x.id > st.id)", "20247"},
      {"SELECT id FROM st WHERE st.a = (SELECT x.a + 0 FROM st x WHERE x.id = st.id + 100)", "20249"},
      // Two columns where one is asked for.
      {"SELECT id FROM st WHERE st.a = (SELECT x.a + 0, x.b FROM st x WHERE x.id = st.id)", "20246"},
      // The same of a base table read in place.
      {"SELECT id FROM st WHERE st.a = (SELECT x.a FROM st x WHERE x.id > st.id)", "20247"},
      {"SELECT id FROM st WHERE st.a = (SELECT x.a FROM st x WHERE x.id = st.id + 100)", "20249"},
      {"SELECT id FROM st WHERE st.a = (SELECT x.a, x.b FROM st x WHERE x.id = st.id)", "20246"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // RunOwn refuses a run whose error differs from the one without the fast paths.
    const TDiffOutcome own = RunOwn(c.text, true);
    EXPECT_TRUE(own.failed);
    EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
    EXPECT_NE(own.error.find(c.error), std::string::npos) << own.error;
  }
}

TEST_F(SubqueryStreamTest, ThePlanTextMarksAStreamedSubqueryAndTheSwitchLetsItGo) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Under WHERE, where the plan text shows the subqueries.
  const std::string count =
      "SELECT id FROM st WHERE (SELECT count(*) FROM st x WHERE x.a > st.a) > 1 ORDER BY id";
  const std::string exists =
      "SELECT id FROM st WHERE EXISTS (SELECT 1 FROM st x WHERE x.b < st.b) ORDER BY id";
  const std::string table =
      "SELECT id FROM st WHERE EXISTS (SELECT * FROM st x WHERE x.a > st.a) ORDER BY id";
  const std::string streamed_table = RowsAndPlanOnceRead(table);
  EXPECT_NE(streamed_table.find("Subquery(correlated, cache, streamed, tree kept, runs 5)"),
            std::string::npos)
      << streamed_table;
  const std::string streamed_count = RowsAndPlanOnceRead(count);
  const std::string streamed_exists = RowsAndPlanOnceRead(exists);
  EXPECT_NE(streamed_count.find("Subquery(correlated, cache, streamed, tree kept, runs 5)"),
            std::string::npos)
      << streamed_count;
  EXPECT_NE(streamed_exists.find("Subquery(correlated, cache, streamed, tree kept, rows counted, runs 6)"),
            std::string::npos)
      << streamed_exists;
  // A text to store, an ORDER BY and a GROUP BY at the root: the rows go through a result table.
  for (const char* stored : {
           "SELECT id FROM st WHERE (SELECT max(x.s) FROM st x WHERE x.a <= st.a) > 'o' ORDER BY id",
           "SELECT id FROM st WHERE (SELECT x.a + 0 FROM st x WHERE x.id = st.id ORDER BY 1) > 2 ORDER BY id",
           "SELECT id FROM st WHERE EXISTS (SELECT count(*) FROM st x WHERE x.a = st.a GROUP BY x.a) ORDER "
           "BY id",
       }) {
    const std::string plan = RowsAndPlanOnceRead(stored);
    EXPECT_NE(plan.find("Subquery(correlated, cache, runs "), std::string::npos) << plan;
  }
  // The same texts stored, each outer row run: the answers the streamed runs kept would spare
  // the runs.
  options_.SubqueryStream = false;
  options_.SubqueryAnswersKept = false;
  const std::string stored_count = RowsAndPlanOnceRead(count);
  const std::string stored_exists = RowsAndPlanOnceRead(exists);
  EXPECT_NE(stored_count.find("Subquery(correlated, cache, runs 5)"), std::string::npos) << stored_count;
  EXPECT_EQ(stored_count.substr(0, stored_count.find('\n')),
            streamed_count.substr(0, streamed_count.find('\n')));
  EXPECT_EQ(stored_exists.substr(0, stored_exists.find('\n')),
            streamed_exists.substr(0, streamed_exists.find('\n')));
  const std::string stored_table = RowsAndPlanOnceRead(table);
  EXPECT_NE(stored_table.find("Subquery(correlated, cache, tree kept, runs 5)"), std::string::npos)
      << stored_table;
  EXPECT_EQ(stored_table.substr(0, stored_table.find('\n')),
            streamed_table.substr(0, streamed_table.find('\n')));
}

}  // namespace
}  // namespace qvx::testing
