// A correlated subquery that keeps its operator tree from one outer row to the next
// (TQVXEngineOptions::SubqueryTreeKept) must answer each row as a tree built for it would: an
// index range taken from an outer column, a tree that holds an uncorrelated subquery, a nested
// subquery reading the outermost row, outer rows with equal values run one after the other (the
// cache off, so each runs), an error in the second outer row, a table's indexes changed between
// two runs of the query, and a prepared query run again with another parameter. Every statement
// gives SQLite's rows with the switch off and on, the cache on and off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SubqueryTreeKeptTest : public SqlDifferentialTest {
 protected:
  // tk: k is indexed and repeats (rows 2 and 5, 3 and 6 share a and k), b holds a null.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tk (id INTEGER PRIMARY KEY, k INTEGER, a INTEGER, b FLOAT)",
                "CREATE INDEX tk_k ON tk (k)",
                "INSERT INTO tk VALUES (1, 10, 5, 1.5), (2, 20, 3, 0.25), (3, 30, 8, NULL), (4, 40, 1, 2.0), "
                "(5, 20, 3, 4.5), (6, 30, 8, -1.0), (7, 50, 2, 3.0)"});
  }

  // SQLite's rows in any order, with the tree kept and not, the cache on and off.
  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.SubqueryResultCache, &options_.SubqueryKeyedAnswers},
                                       {&options_.SubqueryTreeKept}});
  }
};

TEST_F(SubqueryTreeKeptTest, EachOuterRowGetsWhatATreeBuiltForItGives) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // An index range of k from the outer row: each row's range is its own.
      "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) FROM tk o",
      "SELECT id, (SELECT MAX(x.id) FROM tk x WHERE x.k BETWEEN o.k - 10 AND o.k) FROM tk o",
      "SELECT id FROM tk o WHERE EXISTS (SELECT * FROM tk x WHERE x.k >= o.k + 15 AND x.k < o.k + 25)",
      "SELECT id FROM tk o WHERE NOT EXISTS (SELECT x.id FROM tk x WHERE x.k < o.k AND x.a > o.a)",
      // A base table read in place and a projection, with the outer row in the select list.
      "SELECT id, (SELECT x.a FROM tk x WHERE x.id = o.id + 1) FROM tk o",
      "SELECT id, (SELECT x.a * 10 + o.a FROM tk x WHERE x.k = o.k + 10 AND x.id < 5) FROM tk o",
      "SELECT id FROM tk o WHERE o.a IN (SELECT x.a FROM tk x WHERE x.id > o.id)",
      // The table ordered and its repeats dropped by its own cursor.
      "SELECT id FROM tk o WHERE o.a IN (SELECT DISTINCT x.a FROM tk x WHERE x.k > o.k ORDER BY x.a)",
      "SELECT id FROM tk o WHERE EXISTS (SELECT DISTINCT x.k FROM tk x WHERE x.k < o.k AND x.a < o.a)",
      // A text: its rows are stored in a result table and read back.
      "SELECT id, (SELECT MIN(x.b) FROM tk x WHERE x.k < o.k) FROM tk o",
      // The tree holds an uncorrelated subquery.
      "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k AND x.b < (SELECT AVG(b) FROM tk)) FROM tk o",
      "SELECT id FROM tk o WHERE EXISTS (SELECT 1 FROM tk x WHERE x.a > o.a AND x.id IN (SELECT id FROM tk "
      "WHERE b > 1))",
      // Nested: the inner subquery reads the outermost row and the middle one's.
      "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k AND EXISTS (SELECT 1 FROM tk y WHERE y.a < "
      "x.a AND y.id > o.id)) FROM tk o",
      "SELECT id FROM tk o WHERE EXISTS (SELECT 1 FROM tk x WHERE x.id <> o.id AND x.a = (SELECT MAX(y.a) "
      "FROM tk y WHERE y.k < o.k))",
      // Under a join, the subquery reading both sides; the outer rows repeat their values.
      "SELECT p.id, q.id FROM tk p JOIN tk q ON q.a = p.a WHERE (SELECT COUNT(*) FROM tk x WHERE x.k > p.k "
      "OR x.id = q.id) > 2",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(SubqueryTreeKeptTest, AnErrorInTheSecondOuterRowIsTheErrorOfATreeBuiltForIt) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Row 2 (a = 3) divides by zero; with and without the cache, streamed and stored.
  for (const char* text : {
           "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.a > 10 / (o.a - 3)) FROM tk o ORDER BY id",
           "SELECT id FROM tk o WHERE EXISTS (SELECT * FROM tk x WHERE x.k > 100 / (o.a - 3)) ORDER BY id",
           "SELECT id FROM tk o WHERE o.a = (SELECT x.a FROM tk x WHERE x.id = o.id + 0 * (100 / (o.a - 3)))",
       }) {
    for (const bool cache : {true, false}) {
      SCOPED_TRACE(std::string(text) + (cache ? ", cache on" : ", cache off"));
      options_.SubqueryResultCache = cache;
      const TDiffOutcome own = RunOwn(text, true);
      EXPECT_TRUE(own.failed);
      EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
      EXPECT_NE(own.error.find("30128"), std::string::npos) << own.error;
    }
  }
}

TEST_F(SubqueryTreeKeptTest, ThePlanTextMarksAKeptTreeAndDefinitionsChangedBetweenRunsAreRead) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Under WHERE, where the plan text shows the subqueries.
  const std::string text =
      "SELECT id FROM tk o WHERE (SELECT COUNT(*) FROM tk x WHERE x.k > o.k) > 1 AND o.id < 5";
  // The table searched along its index on id: the rows come in id order, which sets how many
  // outer values the subquery's cache answers.
  options_.ProjectionRowScanRows = 0;
  EXPECT_NE(PlanOnceRead(text).find("tree kept, runs 4)"), std::string::npos) << PlanOnceRead(text);
  options_.ProjectionRowScanRows = TQVXEngineOptions().ProjectionRowScanRows;
  // Rows stored by the root: the tree lets its child go and is built for every row.
  const std::string grouped = PlanOnceRead(
      "SELECT id FROM tk o WHERE EXISTS (SELECT COUNT(*) FROM tk x WHERE x.k > o.k "
      "GROUP BY x.a) AND o.id < 5");
  EXPECT_EQ(grouped.find("tree kept"), std::string::npos) << grouped;
  options_.SubqueryTreeKept = false;
  EXPECT_EQ(PlanOnceRead(text).find("tree kept"), std::string::npos) << PlanOnceRead(text);
  options_.SubqueryTreeKept = true;

  // The same query object run again after the subquery's table lost its index and got another.
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k AND x.a < 8) FROM tk o ORDER BY id");
  const auto rows_of = [&query] {
    query.Open();
    std::string rows;
    for (query.First(); !query.Eof(); query.Next()) rows += RowOfDataSet(query) + ";";
    query.Close();
    return rows;
  };
  const std::string before = rows_of();
  for (const char* change : {"DROP INDEX tk.tk_k", "CREATE INDEX tk_a ON tk (a)"})
    ASSERT_FALSE(RunOwn(change, false).failed) << change;
  EXPECT_EQ(rows_of(), before);
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"UPDATE tk SET a = a + 1 WHERE id = 7"}));
  std::string oracle;
  for (const std::string& row :
       RunOracle("SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k AND x.a < 8) FROM tk o ORDER BY id",
                 true)
           .rows)
    oracle += row + ";";
  EXPECT_EQ(rows_of(), oracle);
}

TEST_F(SubqueryTreeKeptTest, APreparedQueryRunAgainReadsItsNewParameter) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text =
      "SELECT id, (SELECT COUNT(*) FROM tk x WHERE x.k > o.k AND x.a < :Limit) FROM tk o ORDER BY id";
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.Prepare();
  for (const int32_t limit : {8, 3, 100, 3}) {
    SCOPED_TRACE(limit);
    query.Params().ParamByName("Limit").SetAsInteger(limit);
    query.Open();
    const TDiffRows rows = RowsOfQuery(query);
    query.Close();
    std::string literal = text;
    literal.replace(literal.find(":Limit"), 6, std::to_string(limit));
    EXPECT_EQ(rows, RunOracle(literal, true).rows);
  }
}

}  // namespace
}  // namespace qvx::testing
