// A differential test against SQLite of uncorrelated subqueries whose first run opens the
// operator tree built to learn that they read no enclosing row: IN, NOT IN (nulls on both sides),
// EXISTS and scalar subqueries, over the table the enclosing query reads and over another, in
// the WHERE, the select list, a join, a set operation's blocks and a derived table, and ones the
// tree is not handed to (a join, a nested subquery, a derived table's own). Every statement runs
// under each setting of that switch and of the switches beside it, and prepared twice; the plan
// text shows which subqueries opened the tree built for the check.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SubqueryScopeTreeTest : public SqlDifferentialTest {};

TEST_F(SubqueryScopeTreeTest, UncorrelatedSubqueriesGiveSqlitesRowsWithTheCheckedTreeAndWithout) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesTU());
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"INSERT INTO u VALUES (NULL, NULL, NULL)"}));
  const std::vector<std::string> statements = {
      "SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b > 3)",
      "SELECT a FROM t WHERE k NOT IN (SELECT k FROM u WHERE b < 5)",
      "SELECT a FROM t WHERE k NOT IN (SELECT k FROM u)",
      "SELECT a FROM t WHERE a IN (SELECT a FROM t WHERE k = 20) OR x = 'e'",
      "SELECT a FROM t WHERE NOT EXISTS (SELECT b FROM u WHERE b = 7) AND a < 4",
      "SELECT a, (SELECT MAX(b) FROM u WHERE k < 40), (SELECT COUNT(*) FROM u) FROM t",
      "SELECT a FROM t WHERE a > (SELECT AVG(b) FROM u WHERE x <> 'b')",
      "SELECT a FROM t WHERE x IN (SELECT DISTINCT x FROM u ORDER BY x)",
      "SELECT t.a, u.b FROM t JOIN u ON u.k = t.k WHERE t.a IN (SELECT b FROM u WHERE x = 'c')",
      "SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b < 4) UNION SELECT b FROM u WHERE b IN "
      "(SELECT a FROM t WHERE x = 'a') EXCEPT SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE k = 30)",
      // Not handed over: a join, a nested subquery, a derived table's own subquery.
      "SELECT a FROM t WHERE k IN (SELECT u.k FROM u JOIN t z ON z.k = u.k WHERE z.x = 'a')",
      "SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b IN (SELECT a FROM t WHERE x < 'c'))",
      "SELECT s.a FROM (SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b > 2)) s",
  };
  const std::vector<std::vector<bool*>> groups = {
      {&options_.SubqueryScopeTreeRun},
      {&options_.SubqueryScopeFromText},
      {&options_.SubqueryValueSet, &options_.SubqueryValueSetStreamed, &options_.SubqueryValueSetSearched}};
  for (const std::string& text : statements) {
    ExpectSqliteRowSetUnderEach(text, groups);
    SCOPED_TRACE(text);
    TDiffOutcome oracle = RunOracle(text, true);
    TDiffOutcome prepared = RunOwnOnce(text, true, true);
    ASSERT_FALSE(prepared.failed) << prepared.error;
    std::sort(oracle.rows.begin(), oracle.rows.end());
    std::sort(prepared.rows.begin(), prepared.rows.end());
    EXPECT_EQ(prepared.rows, oracle.rows);
  }
  // A subquery whose shape is refused is refused with the checked tree as without it.
  const TDiffOutcome refused = RunOwn("SELECT a FROM t WHERE k IN (SELECT k, b FROM u)", true);
  EXPECT_TRUE(refused.failed);
  EXPECT_NE(refused.error.find("20246"), std::string::npos) << refused.error;
}

TEST_F(SubqueryScopeTreeTest, ThePlanShowsWhichSubqueriesOpenedTheCheckedTree) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesTU());
  struct TCase {
    std::string text;
    bool tree_run;
  };
  const std::vector<TCase> cases = {
      {"SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b > 3)", true},
      {"SELECT a FROM t WHERE a > (SELECT AVG(b) FROM u)", true},
      {"SELECT a FROM t WHERE k IN (SELECT u.k FROM u JOIN t z ON z.k = u.k)", false},
      {"SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b IN (SELECT a FROM t))", false},
      {"SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE b > t.a)", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string plan;
    RowsOfShipData(c.text, plan);
    EXPECT_EQ(plan.find("scope tree run") != std::string::npos, c.tree_run) << plan;
    options_.SubqueryScopeTreeRun = false;
    RowsOfShipData(c.text, plan);
    EXPECT_EQ(plan.find("scope tree run"), std::string::npos) << plan;
    options_.SubqueryScopeTreeRun = true;
  }
}

}  // namespace
}  // namespace qvx::testing
