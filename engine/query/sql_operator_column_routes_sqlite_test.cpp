// A column that an operator passes up from a table below it is read by the route one walk of the
// links found, kept until a link on the way changes (TQVXEngineOptions::OperatorColumnRoutes).
// The reads go through joins one and two levels deep, through an outer join's padded rows, a
// grouped row's kept values, a derived table over a set operation (whose links turn to the other
// side row by row), derived tables and joins that store their rows (whose links turn to the
// stored columns), and a prepared statement run again. Every statement gives SQLite's rows with
// the routes off and on, with the values lent and copied, and with the subqueries' kept answers
// and trees on and off (off, every outer row reads its outer columns again).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class OperatorColumnRoutesTest : public SqlDifferentialTest {
 protected:
  // tr: a and s repeat, s and b hold nulls; tq: k meets tr.a for some rows only, so that outer
  // joins pad rows.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tr (id INTEGER PRIMARY KEY, a INTEGER, s VARCHAR(20), b FLOAT)",
                "INSERT INTO tr VALUES (1, 5, 'pear', 1.5), (2, 3, 'apple', NULL), (3, 8, NULL, 2.0), "
                "(4, 1, 'quince', -1.0), (5, 3, 'apple', 4.5), (6, 7, 'fig', 0.25), (7, 2, 'kiwi', 3.0)",
                "CREATE TABLE tq (id INTEGER PRIMARY KEY, k INTEGER, t VARCHAR(20))",
                "INSERT INTO tq VALUES (1, 3, 'x'), (2, 5, 'yy'), (3, 9, NULL), (4, 3, 'zzz'), (5, 1, 'x')"});
  }

  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.OperatorColumnRoutes},
                                       {&options_.OperatorColumnsLent},
                                       {&options_.SubqueryResultCache, &options_.SubqueryKeyedAnswers,
                                        &options_.SubqueryTreeKept, &options_.SubqueryOuterValuesHeld}});
    // Prepared and run twice with every fast path on, beside a run with all of them off.
    ExpectSameRowSetAsOracle(text);
  }
};

TEST_F(OperatorColumnRoutesTest, OuterColumnsThroughJoinsAndPaddedRows) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // One join: the route passes the join to a table.
      "SELECT p.id, q.id FROM tr p JOIN tr q ON q.id = p.id + 1 WHERE EXISTS (SELECT 1 FROM tq x WHERE x.k "
      "= q.a AND x.id <> p.id)",
      // Three tables, the outer columns one and two joins down, read from a condition and from the
      // select list.
      "SELECT p.id, q.id, w.id, (SELECT COUNT(*) FROM tq x WHERE x.k < p.a AND x.id <> w.id) FROM tr p JOIN "
      "tr q ON q.a = p.a JOIN tq w ON w.k = q.a WHERE p.s IN (SELECT y.s FROM tr y WHERE y.a <= w.k + 1)",
      // An outer join's padded rows: the route of the padded side is read by the walk there.
      "SELECT p.id, q.id FROM tr p LEFT JOIN tq q ON q.k = p.a WHERE NOT EXISTS (SELECT 1 FROM tr x WHERE "
      "x.a = q.k AND x.id > p.id)",
      "SELECT p.id, (SELECT MAX(x.id) FROM tr x WHERE x.a = q.k OR x.s = q.t) FROM tr p LEFT JOIN tq q ON "
      "q.k = p.a AND q.t IS NOT NULL",
      // A condition over the join's row that the join evaluates itself.
      "SELECT p.id, q.id FROM tr p JOIN tq q ON q.k <= p.a AND p.b + q.id > 2",
      // Nested: the inner subquery reads the outermost join's row and the middle one's.
      "SELECT p.id, q.id FROM tr p JOIN tq q ON q.k = p.a WHERE EXISTS (SELECT 1 FROM tr x WHERE x.a > "
      "q.k AND EXISTS (SELECT 1 FROM tq y WHERE y.t = q.t AND y.k < x.a))",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(OperatorColumnRoutesTest, RowsWhoseLinksTurnWhileTheyAreRead) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // A set operation reads each row from one side or the other.
      "SELECT d.v, (SELECT COUNT(*) FROM tr x WHERE x.a < d.v) FROM (SELECT a AS v FROM tr UNION SELECT k "
      "FROM tq) d",
      "SELECT d.v FROM (SELECT a AS v FROM tr WHERE a > 2 UNION ALL SELECT k FROM tq) d WHERE EXISTS "
      "(SELECT 1 FROM tq y WHERE y.k = d.v)",
      "SELECT d.v, e.id FROM (SELECT a AS v FROM tr EXCEPT SELECT k FROM tq) d JOIN tq e ON e.k < d.v WHERE "
      "e.id IN (SELECT x.id FROM tr x WHERE x.a <> d.v)",
      // Rows stored first: a derived table sorted and made distinct, a grouped row.
      "SELECT d.s, (SELECT COUNT(*) FROM tr x WHERE x.s < d.s) FROM (SELECT DISTINCT s FROM tr WHERE s IS "
      "NOT NULL) d",
      "SELECT d.a, d.n FROM (SELECT p.a, COUNT(*) AS n FROM tr p JOIN tq q ON q.k = p.a GROUP BY p.a) d "
      "WHERE EXISTS (SELECT 1 FROM tr x WHERE x.a = d.a AND x.id > d.n)",
      "SELECT o.s, (SELECT MAX(x.id) FROM tr x WHERE x.s = o.s), MIN(o.a) FROM tr o GROUP BY o.s",
      // A join over a cross join.
      "SELECT p.id, q.id, w.id FROM tr p CROSS JOIN tq q JOIN tr w ON w.a = q.k WHERE p.a IN (SELECT x.a "
      "FROM tr x WHERE x.id = w.id OR x.s = p.s)",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

}  // namespace
}  // namespace qvx::testing
