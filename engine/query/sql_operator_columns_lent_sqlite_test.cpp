// A column reference that reads an operator's row takes a value that comes from a table's row in
// place, lent from that row's bytes (TQVXEngineOptions::OperatorColumnsLent). Every reader must
// use such a value before the operator moves on, or keep its own copy: the outer columns of
// correlated subqueries over joined, grouped and derived rows, and the expressions over a join
// whose values outlive the row they were read from (MIN/MAX, GROUP BY and DISTINCT keys, CASE
// picking a column, the answers a subquery keeps per outer value). Texts, nulls and repeats are
// among the values. Every statement gives SQLite's rows with the switch off and on, and with the
// subquery's kept answers and kept tree on and off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class OperatorColumnsLentTest : public SqlDifferentialTest {
 protected:
  // tl: a and s repeat (rows 2 and 5), s and b hold nulls; the texts differ in length, so that a
  // value read from another row shows.
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE tl (id INTEGER PRIMARY KEY, a INTEGER, s VARCHAR(20), b FLOAT)",
         "INSERT INTO tl VALUES (1, 5, 'pear', 1.5), (2, 3, 'apple', NULL), (3, 8, NULL, 2.0), "
         "(4, 1, 'quince', -1.0), (5, 3, 'apple', 4.5), (6, 7, 'fig', 0.25), (7, 2, 'kiwifruit', 3.0)"});
  }

  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.OperatorColumnsLent},
                                       {&options_.SubqueryResultCache, &options_.SubqueryKeyedAnswers},
                                       {&options_.SubqueryTreeKept, &options_.SubqueryOuterValuesHeld}});
  }
};

TEST_F(OperatorColumnsLentTest, OuterColumnsOfJoinedGroupedAndDerivedRows) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // EXISTS and IN under a join: the outer columns come through the join's row.
      "SELECT p.id, q.id FROM tl p JOIN tl q ON q.id = p.id + 1 WHERE EXISTS (SELECT 1 FROM tl x WHERE "
      "x.s = q.s AND x.id <> q.id)",
      "SELECT p.id, q.s FROM tl p JOIN tl q ON q.a > p.a WHERE p.s IN (SELECT x.s FROM tl x WHERE x.a <= "
      "q.a AND x.id <> p.id)",
      "SELECT p.id, q.id FROM tl p, tl q WHERE p.id < q.id AND NOT EXISTS (SELECT 1 FROM tl x WHERE x.a = "
      "p.a AND x.s = q.s)",
      // The select list over a join and over a grouped row; a derived table's computed column.
      "SELECT p.id, (SELECT COUNT(*) FROM tl x WHERE x.s < q.s OR x.b > p.b) FROM tl p JOIN tl q ON q.id = "
      "p.id + 2",
      "SELECT o.s, (SELECT MAX(x.id) FROM tl x WHERE x.s = o.s) FROM tl o GROUP BY o.s",
      "SELECT d.t, d.s, (SELECT COUNT(*) FROM tl x WHERE x.a * 2 < d.t AND x.s <> d.s) FROM (SELECT a * 2 "
      "AS t, s FROM tl) d",
      // Nested: the inner one reads the outermost join's row and the middle one's.
      "SELECT p.id, q.id FROM tl p JOIN tl q ON q.id = p.id + 1 WHERE EXISTS (SELECT 1 FROM tl x WHERE x.a "
      "> p.a AND EXISTS (SELECT 1 FROM tl y WHERE y.s = q.s AND y.a < x.a))",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(OperatorColumnsLentTest, ValuesThatOutliveTheJoinRowTheyWereReadFrom) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT MIN(q.s), MAX(q.s), MAX(p.s || q.s) FROM tl p JOIN tl q ON q.a = p.a + 2",
      "SELECT p.a, MAX(q.s), MIN(q.b) FROM tl p JOIN tl q ON q.id > p.id GROUP BY p.a",
      "SELECT d.k, COUNT(*) FROM (SELECT q.s || '-' || p.s AS k FROM tl p JOIN tl q ON q.a >= p.a WHERE "
      "p.s IS NOT NULL AND q.s IS NOT NULL) d GROUP BY d.k",
      "SELECT DISTINCT q.s, p.a FROM tl p JOIN tl q ON q.id <> p.id WHERE q.a < 4",
      "SELECT p.id, CASE WHEN p.a > q.a THEN p.s ELSE q.s END FROM tl p JOIN tl q ON q.id = 8 - p.id",
      "SELECT p.id, COALESCE(q.s, p.s, 'none') FROM tl p LEFT JOIN tl q ON q.id = p.id + 1 AND q.a > 2",
      "SELECT d.s, e.n FROM (SELECT s FROM tl WHERE a > 2) d JOIN (SELECT s, COUNT(*) AS n FROM tl GROUP "
      "BY s) e ON e.s = d.s",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

}  // namespace
}  // namespace qvx::testing
