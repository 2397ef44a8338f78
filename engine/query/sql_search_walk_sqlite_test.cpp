// A table's rows taken in one search of the table instead of stepping its data set must give
// what the steps give, and SQLite's:
// - aggregates without GROUP BY (TQVXEngineOptions::AggregateSearchWalk): every aggregate kind
//   over numbers, texts and nulls, a search whose conditions contradict one another, an empty
//   table, a condition an index range serves (stepped as before), a float sum whose rounding
//   depends on the order of the rows, correlated subqueries whose kept trees walk again for every
//   outer row, and an error raised by the condition on one row;
// - the rows of a correlated EXISTS counted (TQVXEngineOptions::StreamedRowsCounted): constants
//   and columns, NOT EXISTS, a column that fails on a row (stepped, and failing as before), an
//   index range, and the same error in the condition.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SearchWalkTest : public SqlDifferentialTest {
 protected:
  // tw: k indexed and repeating, f and s holding nulls, f large enough that a sum's rounding
  // follows the order of the rows; te: no rows.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tw (id INTEGER PRIMARY KEY, k INTEGER, a INTEGER, f FLOAT, s VARCHAR(10))",
                "CREATE INDEX tw_k ON tw (k)", "CREATE TABLE te (a INTEGER, f FLOAT)",
                "INSERT INTO tw VALUES (1, 10, 5, 1e16, 'pear'), (2, 20, 3, 1.0, 'Apple'), "
                "(3, 30, 8, NULL, NULL), (4, 10, 1, -1e16, 'fig'), (5, 20, 3, 1.0, 'apple'), "
                "(6, 30, 8, 2.5, 'kiwi'), (7, 50, 2, -0.75, NULL)"});
  }

  // SQLite's rows in any order, with the walks on and off, the correlated subqueries' kept trees
  // and streams on and off.
  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.AggregateSearchWalk, &options_.StreamedRowsCounted},
                                       {&options_.SubqueryTreeKept, &options_.SubqueryStream}});
  }

  std::string PlanOf(const std::string& text) {
    const std::string rows_and_plan = RowsAndPlanOnceRead(text);
    return rows_and_plan.substr(rows_and_plan.find('\n') + 1);
  }
};

TEST_F(SearchWalkTest, EveryAggregateGivesWhatSteppingTheRowsGives) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT COUNT(*), COUNT(f), MIN(a), MAX(a), SUM(a), AVG(a) FROM tw WHERE a > 2",
      "SELECT MIN(s), MAX(s), COUNT(s), MIN(f), MAX(f) FROM tw WHERE id <> 4",
      "SELECT COUNT(a), SUM(a) - MIN(a), COUNT(*) * 2 + 1 FROM tw WHERE a < id",
      // 1e16 + 1.0 + ... : the sum and the average round as the rows come.
      "SELECT SUM(f), AVG(f) FROM tw WHERE id < 7",
      // No row passes, and no row at all.
      "SELECT COUNT(*), MAX(a), SUM(f) FROM tw WHERE a > 5 AND a < 3",
      "SELECT COUNT(*), MAX(a), SUM(f) FROM te",
      "SELECT COUNT(*), MIN(f) FROM te WHERE a > 1",
      // An index range of k: the rows are stepped.
      "SELECT COUNT(*), MAX(a) FROM tw WHERE k = 20",
      "SELECT COUNT(*), MIN(a) FROM tw WHERE k > 15 AND a > 2",
      // Correlated, the kept tree walking again for each outer row.
      "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.a > o.a), (SELECT MAX(x.f) FROM tw x WHERE x.a < o.a) "
      "FROM tw o",
      "SELECT id, (SELECT SUM(x.a) FROM tw x WHERE x.id < o.id AND x.s IS NOT NULL) FROM tw o",
      "SELECT id FROM tw o WHERE (SELECT COUNT(*) FROM tw x WHERE x.a < o.a) = (SELECT COUNT(*) FROM tw x "
      "WHERE x.a > o.a)",
      "SELECT id, (SELECT MIN(x.s) FROM tw x WHERE x.k = o.k AND x.id <> o.id) FROM tw o",
      // HAVING: stepped.
      "SELECT COUNT(*), MAX(a) FROM tw WHERE a > 1 HAVING COUNT(*) > 3",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

// MIN and MAX over integer columns kept as numbers through the walk
// (TQVXEngineOptions::SearchWalkExtremesAsNumbers): nulls passed over, all nulls, repeats, 64-bit
// values past the 32-bit range, and correlated subqueries walking again for every outer row.
TEST_F(SearchWalkTest, MinAndMaxOfIntegersGiveWhatTheAggregateGives) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"CREATE TABLE tl (id INTEGER PRIMARY KEY, a INTEGER, g LARGEINT)",
                                      "INSERT INTO tl VALUES (1, NULL, 5000000000), (2, -7, NULL), "
                                      "(3, 4, -5000000000), (4, -7, 2), (5, 2147483647, 4000000000), "
                                      "(6, NULL, NULL)"}));
  const std::vector<std::string> statements = {
      "SELECT MIN(a), MAX(a), MIN(g), MAX(g), COUNT(*) FROM tl",
      "SELECT MIN(a), MAX(g), MIN(id) FROM tl WHERE id <> 5",
      "SELECT MAX(a), MIN(g) FROM tl WHERE a IS NULL",
      "SELECT MIN(a) + MAX(a), MAX(g) - MIN(g) FROM tl WHERE g > -1",
      "SELECT id, (SELECT MAX(x.g) FROM tl x WHERE x.id <> o.id), (SELECT MIN(x.a) FROM tl x WHERE x.g > "
      "o.g) "
      "FROM tl o",
      "SELECT id FROM tl o WHERE (SELECT MAX(x.a) FROM tl x WHERE x.id < o.id) > 0",
  };
  for (const std::string& text : statements)
    ExpectSqliteRowSetUnderEach(text, {{&options_.SearchWalkExtremesAsNumbers},
                                       {&options_.AggregateSearchWalk},
                                       {&options_.SubqueryTreeKept, &options_.HeldWalkRecords}});
}

TEST_F(SearchWalkTest, ThePlanTextMarksTheWalk) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string walked = "SELECT COUNT(*), MAX(f) FROM tw WHERE a > 2";
  EXPECT_NE(PlanOf(walked).find("Group(search walk)"), std::string::npos) << PlanOf(walked);
  // An index range, a column read through an expression, and the switch off: stepped.
  for (const std::string& stepped : {std::string("SELECT COUNT(*) FROM tw WHERE k = 20"),
                                     std::string("SELECT MAX(a + 1) FROM tw WHERE a > 2")})
    EXPECT_NE(PlanOf(stepped).find("Group(whole input)"), std::string::npos) << PlanOf(stepped);
  options_.AggregateSearchWalk = false;
  EXPECT_NE(PlanOf(walked).find("Group(whole input)"), std::string::npos) << PlanOf(walked);
}

TEST_F(SearchWalkTest, AConditionThatFailsOnARowFailsTheWalk) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Row 2 (a = 3) divides by zero, at the top and in a correlated subquery.
  for (const char* text :
       {"SELECT COUNT(*) FROM tw WHERE 10 / (a - 3) > 1", "SELECT MAX(f) FROM tw WHERE 10 / (a - 3) > 1",
        "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.a > 10 / (o.a - 3)) FROM tw o"}) {
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    EXPECT_TRUE(own.failed);
    EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
    EXPECT_NE(own.error.find("30128"), std::string::npos) << own.error;
  }
}

TEST_F(SearchWalkTest, ExistsCountsTheRowsAStepWouldRead) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT id FROM tw o WHERE EXISTS (SELECT 1 FROM tw x WHERE x.a > o.a)",
      "SELECT id FROM tw o WHERE NOT EXISTS (SELECT x.id, x.s, 'y' FROM tw x WHERE x.a < o.a AND x.f > 0)",
      "SELECT id FROM tw o WHERE EXISTS (SELECT x.a FROM tw x WHERE x.k = o.k AND x.id <> o.id)",
      "SELECT id, (SELECT COUNT(*) FROM tw x WHERE x.id < o.id AND EXISTS (SELECT 1 FROM tw y WHERE y.a = "
      "x.a + 1)) FROM tw o",
      // A computed column: the rows are read.
      "SELECT id FROM tw o WHERE EXISTS (SELECT x.a + 1 FROM tw x WHERE x.a > o.a + 3)",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
  // Under WHERE the plan text shows the subquery; the switch off, or a computed column, reads them.
  const std::string counted = "SELECT id FROM tw o WHERE EXISTS (SELECT 1 FROM tw x WHERE x.a > o.a)";
  EXPECT_NE(PlanOf(counted).find(", rows counted,"), std::string::npos) << PlanOf(counted);
  const std::string computed = "SELECT id FROM tw o WHERE EXISTS (SELECT x.a + 1 FROM tw x WHERE x.a > o.a)";
  EXPECT_EQ(PlanOf(computed).find("rows counted"), std::string::npos) << PlanOf(computed);
  options_.StreamedRowsCounted = false;
  EXPECT_EQ(PlanOf(counted).find("rows counted"), std::string::npos) << PlanOf(counted);
}

TEST_F(SearchWalkTest, ExistsFailsWhereAStepReadsAFailingRow) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Row 2 (a = 3) divides by zero: in the subquery's condition, and in a column of its select list
  // that only a row read would meet (after the row that already answers EXISTS).
  for (const char* text :
       {"SELECT id FROM tw o WHERE EXISTS (SELECT 1 FROM tw x WHERE 10 / (x.a - 3) > o.a)",
        "SELECT id FROM tw o WHERE EXISTS (SELECT 10 / (x.a - 3) FROM tw x WHERE x.id <> o.id)"}) {
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    EXPECT_TRUE(own.failed);
    EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
    EXPECT_NE(own.error.find("30128"), std::string::npos) << own.error;
  }
}

}  // namespace
}  // namespace qvx::testing
