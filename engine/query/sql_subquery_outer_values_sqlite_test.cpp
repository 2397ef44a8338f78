// A correlated subquery's run answers the outer columns it reads from the values it asked the
// enclosing operator for once (TQVXEngineOptions::SubqueryOuterValuesHeld), and its column
// references keep what they read for the rest of the run (OuterValuesKeptByReferences): every outer row must
// still be seen with its own values. The outer columns here are read through the operator, not
// a record buffer: a select list over a grouped, joined, derived or sorted row, texts and nulls
// among the values, a nested subquery reading the outermost row and the middle one's, and outer
// rows whose values repeat (the cache off, so each runs). Every statement gives SQLite's rows
// with the switch off and on, the cache and the kept tree on and off.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SubqueryOuterValuesTest : public SqlDifferentialTest {
 protected:
  // tv: a and s repeat (rows 2 and 5), s and b hold nulls.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tv (id INTEGER PRIMARY KEY, a INTEGER, s VARCHAR(20), b FLOAT)",
                "INSERT INTO tv VALUES (1, 5, 'pear', 1.5), (2, 3, 'apple', NULL), (3, 8, NULL, 2.0), "
                "(4, 1, 'quince', -1.0), (5, 3, 'apple', 4.5), (6, 7, 'fig', 0.25)"});
  }

  // SQLite's rows in any order, with the cache, the kept tree and the held values each on and off.
  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.SubqueryResultCache, &options_.SubqueryKeyedAnswers},
                                       {&options_.SubqueryTreeKept},
                                       {&options_.SubqueryOuterValuesHeld},
                                       {&options_.OuterValuesKeptByReferences}});
  }
};

TEST_F(SubqueryOuterValuesTest, EachOuterRowIsSeenWithItsOwnValues) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // The select list: the enclosing operator answers for the row it stands on.
      "SELECT id, (SELECT COUNT(*) FROM tv x WHERE x.a > o.a) FROM tv o",
      "SELECT id, (SELECT MAX(x.id) FROM tv x WHERE x.s < o.s OR x.b > o.b) FROM tv o",
      "SELECT id, (SELECT x.s FROM tv x WHERE x.id = 7 - o.id AND x.s > o.s) FROM tv o",
      "SELECT id, (SELECT COUNT(*) FROM tv x WHERE x.a > o.a AND x.id <> o.id) FROM tv o ORDER BY o.a, id",
      // Grouped, derived and joined rows.
      "SELECT o.a, (SELECT COUNT(*) FROM tv x WHERE x.a < o.a) FROM tv o GROUP BY o.a",
      "SELECT d.t, (SELECT COUNT(*) FROM tv x WHERE x.a + x.id < d.t) FROM (SELECT a * 2 AS t FROM tv) d",
      "SELECT p.id, q.id, (SELECT COUNT(*) FROM tv x WHERE x.a BETWEEN p.a AND q.a) FROM tv p JOIN tv q "
      "ON q.id = p.id + 1",
      // Nested: the inner one reads the outermost row and the middle one's, which moves within
      // the middle run.
      "SELECT id, (SELECT COUNT(*) FROM tv x WHERE x.a > o.a AND EXISTS (SELECT 1 FROM tv y WHERE y.a < "
      "x.a AND y.id > o.id)) FROM tv o",
      "SELECT id, (SELECT SUM((SELECT COUNT(*) FROM tv y WHERE y.a = x.a AND y.id <> o.id)) FROM tv x WHERE "
      "x.s >= o.s) FROM tv o",
      // One outer column read several times for each inner row, a null among its values, and
      // read again by the select list and inside CASE.
      "SELECT id, (SELECT COUNT(*) FROM tv x WHERE x.b > o.b OR (o.b IS NULL AND x.a + o.a > o.a * 2)) "
      "FROM tv o",
      "SELECT id, (SELECT MAX(x.a + o.a) FROM tv x WHERE x.a < o.a AND x.s <> o.s) FROM tv o",
      "SELECT id, (SELECT SUM(CASE WHEN x.a > o.a THEN o.a ELSE x.a END) FROM tv x WHERE x.id <> o.id) "
      "FROM tv o GROUP BY id, a",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(SubqueryOuterValuesTest, ThePlanTextMarksASubqueryThatReadHeldValues) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // HAVING reads the group's row through the grouping operator; a table's WHERE reads the
  // record buffer it searches, which holds nothing to keep.
  const char* grouped =
      "SELECT o.a FROM tv o GROUP BY o.a HAVING (SELECT COUNT(*) FROM tv x WHERE x.a > o.a) > 0";
  const char* searched = "SELECT id FROM tv o WHERE (SELECT COUNT(*) FROM tv x WHERE x.a > o.a) > 1";
  EXPECT_NE(PlanOnceRead(grouped).find(", outer values held, runs 5)"), std::string::npos)
      << PlanOnceRead(grouped);
  EXPECT_EQ(PlanOnceRead(searched).find("outer values held"), std::string::npos) << PlanOnceRead(searched);
  options_.SubqueryOuterValuesHeld = false;
  EXPECT_EQ(PlanOnceRead(grouped).find("outer values held"), std::string::npos) << PlanOnceRead(grouped);
}

}  // namespace
}  // namespace qvx::testing
