// A differential test against SQLite of subqueries nested two and three levels deep whose inner
// levels read the row of a query further out: by the table's real name while the subqueries read
// that table under aliases, by the outer alias, and unqualified; under EXISTS, IN and scalar
// subqueries, in the select list and the WHERE. The middle subquery's answers may be kept only
// under a key that holds what its inner subqueries read further out (st.k repeats, so that a key
// of k alone would answer one row from another). Also an outer column beside an aggregate in a
// subquery's select list, which is one value for every group, and unqualified names, which bind
// inside a subquery before its enclosing rows. Every case runs with every fast path off, all on,
// and each way of answering a subquery alone on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlNestedCorrelationTest : public SqlDifferentialTest {
 protected:
  // The switches of the ways a subquery may answer, the join switches beside them: each may
  // hide what another gets wrong, so each runs alone as well.
  std::vector<bool*> Switches() {
    return {&options_.SubqueryResultCache,  &options_.SubqueryValueSet,      &options_.SubqueryKeyedAnswers,
            &options_.SubqueryStream,       &options_.SubqueryScopeFromText, &options_.JoinReorder,
            &options_.JoinPipeline,         &options_.KeptCursorScan,        &options_.SubqueryTreeKept,
            &options_.CursorRecordPageHeld, &options_.SearchHitReadOnce};
  }
  // The switches above that run alone: the subqueries' own.
  static constexpr int kSubquerySwitches = 5;

  // The rows of text in any order, with every fast path off, all on and each subquery switch
  // alone on: SQLite's.
  void ExpectSqliteRowsUnderEverySwitch(const std::string& text) {
    SCOPED_TRACE(text);
    TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    std::sort(oracle.rows.begin(), oracle.rows.end());
    const std::vector<bool*> switches = Switches();
    // -2: all on; -1: all off; else the one switch on.
    for (int only = -2; only < kSubquerySwitches; ++only) {
      SCOPED_TRACE("setting " + std::to_string(only));
      for (size_t i = 0; i < switches.size(); ++i) *switches[i] = only == -2 || static_cast<int>(i) == only;
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(own.failed) << own.error;
      std::sort(own.rows.begin(), own.rows.end());
      EXPECT_EQ(own.rows, oracle.rows);
    }
  }
};

TEST_F(SqlNestedCorrelationTest, InnerLevelsReadTheRowOfTheQueryFurtherOutAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  const std::vector<std::string> statements = {
      // Two levels, the innermost reading the outermost row by its table's real name, by its
      // alias and unqualified; EXISTS under a scalar COUNT.
      "SELECT id, (SELECT COUNT(*) FROM st x WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > x.a AND "
      "y.id < st.id)) FROM st",
      "SELECT p.id, (SELECT COUNT(*) FROM st x WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > x.a AND "
      "y.id < p.id)) FROM st p",
      "SELECT id, (SELECT COUNT(*) FROM sr x WHERE EXISTS (SELECT 1 FROM sr y WHERE y.b > x.b AND "
      "y.n < id)) FROM st",
      // The middle level tied to the outer row by k, which repeats: its key must hold what the
      // innermost reads further out too.
      "SELECT p.id, (SELECT COUNT(*) FROM st x WHERE x.k = p.k AND EXISTS (SELECT 1 FROM st y WHERE "
      "y.a > x.a AND y.id < p.id)) FROM st p",
      "SELECT id, (SELECT COUNT(*) FROM st x WHERE x.k = st.k AND EXISTS (SELECT 1 FROM st y WHERE "
      "y.a > x.a AND y.id < st.id)) FROM st",
      // IN and a scalar subquery at the inner level, in the WHERE and the select list.
      "SELECT id FROM st WHERE a IN (SELECT x.a FROM st x WHERE x.id IN (SELECT y.id + 1 FROM st y "
      "WHERE y.a < st.a))",
      "SELECT id, (SELECT COUNT(*) FROM st x WHERE x.a < (SELECT MAX(y.a) FROM st y WHERE y.id < "
      "st.id)) FROM st",
      "SELECT p.id, (SELECT MAX(x.a) FROM st x WHERE x.k = p.k AND x.a <= (SELECT MIN(y.a) + p.a FROM "
      "st y WHERE y.k = x.k)) FROM st p",
      "SELECT id FROM st WHERE EXISTS (SELECT 1 FROM st x WHERE x.a > st.a AND NOT EXISTS (SELECT 1 "
      "FROM st y WHERE y.id < st.id AND y.a = x.a))",
      // Three levels: the innermost reads the outermost row and the middle ones'.
      "SELECT id, (SELECT COUNT(*) FROM st x WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > x.a AND "
      "EXISTS (SELECT 1 FROM st z WHERE z.id = y.id - 1 AND z.a < st.a))) FROM st",
      "SELECT p.id FROM st p WHERE EXISTS (SELECT 1 FROM st x WHERE x.k = p.k AND x.id IN (SELECT "
      "y.id FROM st y WHERE y.a > (SELECT MIN(z.a) FROM st z WHERE z.id >= p.id AND z.k <> x.k)))",
      // An outer column beside an aggregate: one value for every group.
      "SELECT id, (SELECT MIN(x.a) * 2 + st.a FROM st x WHERE x.id > st.id) FROM st",
      "SELECT p.id, (SELECT COUNT(*) + p.a FROM st x WHERE x.a < p.a) FROM st p",
      "SELECT id FROM st WHERE (SELECT MAX(x.a) - st.a FROM st x WHERE x.id < st.id) > 2",
      "SELECT st.id, sr.b FROM st JOIN sr ON sr.n = st.id WHERE (SELECT MAX(x.a) - st.a FROM st x WHERE "
      "x.k = st.k) > 2",
      "SELECT p.id, (SELECT MAX(x.a) + p.k FROM st x GROUP BY x.k HAVING x.k = 1) FROM st p",
      // An outer column alone, of the name of the column grouped by.
      "SELECT p.id, (SELECT p.a FROM st x GROUP BY x.a HAVING x.a = 3) FROM st p",
      "SELECT id, (SELECT st.k FROM st x GROUP BY x.k HAVING x.k = st.k) FROM st",
  };
  for (const std::string& text : statements) ExpectSqliteRowsUnderEverySwitch(text);
}

// Unqualified names bind inside the subquery first, at every level: a subquery that needs no
// enclosing row is known so from its text, and one level of it may still read another's.
TEST_F(SqlNestedCorrelationTest, UnqualifiedNamesBindInsideFirstAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  for (const char* text : {
           // The inner st hides the outer one's columns of the same names.
           "SELECT id FROM st WHERE k IN (SELECT k FROM st WHERE a > 4)",
           "SELECT id, (SELECT MAX(a) FROM st WHERE k = 2) FROM st",
           // The middle level needs no enclosing row; its inner one reads the middle's n.
           "SELECT id FROM st WHERE a IN (SELECT b FROM sr WHERE EXISTS (SELECT 1 FROM st WHERE k = n))",
           // An unqualified name only the enclosing row has: correlated.
           "SELECT id FROM st WHERE EXISTS (SELECT 1 FROM sr WHERE b > a)",
           "SELECT n FROM sr WHERE b IN (SELECT a FROM st WHERE id IN (SELECT n FROM sr WHERE b > a))",
       })
    ExpectSqliteRowsUnderEverySwitch(text);
}

// A column of the subquery's own table beside an aggregate is refused still, also where the
// subquery is correlated; the refusal names the computed column by a name drawn in each run, and
// the runs with the fast paths off and on are one refusal all the same.
TEST_F(SqlNestedCorrelationTest, AnOwnColumnBesideAnAggregateIsRefusedAlike) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  for (const char* text :
       {"SELECT id, (SELECT MIN(x.a) + x.id FROM st x) FROM st",
        "SELECT id FROM st WHERE (SELECT MIN(x.a) + x.id FROM st x WHERE x.k = st.k) > 1"}) {
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    EXPECT_TRUE(own.failed);
    EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
    EXPECT_NE(own.error.find("Native error: 20269"), std::string::npos) << own.error;
  }
}

}  // namespace
}  // namespace qvx::testing
