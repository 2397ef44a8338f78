// A differential test against SQLite of a table joined to itself, once under its own name and
// once or twice under an alias: a qualifier that is the table's name means the copy that has no
// alias, never an aliased copy by its real name, in ON, WHERE, the select list, ORDER BY, an
// outer join's padded side and the subqueries under it or above it; likewise a derived table's
// inner tables never answer to a name that another item of the query around it goes by. Each
// case runs with every fast path off, all on, and each join and subquery switch alone on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlSelfJoinNamesTest : public SqlDifferentialTest {
 protected:
  std::vector<bool*> Switches() {
    return {&options_.JoinReorder,           &options_.JoinPipeline,         &options_.KeptCursorScan,
            &options_.SubqueryResultCache,   &options_.SubqueryValueSet,     &options_.SubqueryKeyedAnswers,
            &options_.SubqueryStream,        &options_.SetMergeDropsRepeats, &options_.SubqueryTreeKept,
            &options_.SubqueryScopeFromText, &options_.HashJoinRowScan};
  }

  // SQLite's rows (in its order where the query orders them), with every fast path off, all on
  // and each switch alone on.
  void ExpectSqliteRowsUnderEverySwitch(const std::string& text, bool ordered) {
    SCOPED_TRACE(text);
    TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    EXPECT_FALSE(oracle.rows.empty());
    if (!ordered) std::sort(oracle.rows.begin(), oracle.rows.end());
    const std::vector<bool*> switches = Switches();
    // -2: all on; -1: all off; else the one switch on.
    for (int only = -2; only < static_cast<int>(switches.size()); ++only) {
      SCOPED_TRACE("setting " + std::to_string(only));
      for (size_t i = 0; i < switches.size(); ++i) *switches[i] = only == -2 || static_cast<int>(i) == only;
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(own.failed) << own.error;
      if (!ordered) std::sort(own.rows.begin(), own.rows.end());
      EXPECT_EQ(own.rows, oracle.rows);
    }
  }
};

TEST_F(SqlSelfJoinNamesTest, TheTablesOwnNameMeansTheUnaliasedCopyAsInSqlite) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  struct TCase {
    const char* text;
    bool ordered = false;
  };
  const std::vector<TCase> cases = {
      // The unaliased copy on the left, then on the right; its name in ON, WHERE and the list.
      {"SELECT st.id FROM st JOIN st z ON z.id = st.id + 1 WHERE st.a < 7"},
      {"SELECT st.id, z.a FROM st z JOIN st ON z.id = st.id + 1 WHERE st.a < 7"},
      {"SELECT z.id, st.id FROM st z JOIN st ON st.id = z.id + 2"},
      {"SELECT st.a, z.a FROM st JOIN st z ON z.id = st.id + 1"},
      {"SELECT z.id FROM st z JOIN st ON st.id = z.id + 1 WHERE st.a > z.a"},
      {"SELECT st.id, st.a - z.a FROM st JOIN st z ON z.k = st.k AND z.a > st.a"},
      // A list of commas: the name in the WHERE's join term and its filter.
      {"SELECT z.id FROM st z, st WHERE st.id = z.id + 1 AND st.a > 4"},
      {"SELECT st.id FROM st, st z WHERE z.id = st.id + 1 AND z.a < st.a"},
      // Unqualified beside qualified columns: ambiguous nowhere, as each copy is named.
      {"SELECT st.id, z.id FROM st JOIN st z ON z.k = st.k WHERE z.id = st.id + 3"},
      // ORDER BY the unaliased copy's column, which the list does not show.
      {"SELECT z.id FROM st z JOIN st ON st.id = z.id - 1 ORDER BY st.a", true},
      {"SELECT st.id FROM st JOIN st z ON z.id = st.id + 1 ORDER BY z.a DESC, st.a", true},
      // Outer joins: the unaliased copy padded, or driving.
      {"SELECT st.id, z.id FROM st LEFT JOIN st z ON z.id = st.id + 1 AND z.a > st.a"},
      {"SELECT z.id, st.id FROM st z LEFT JOIN st ON st.id = z.id + 1 AND st.a > z.a"},
      {"SELECT z.id FROM st z LEFT JOIN st ON st.id = z.id + 1 AND st.a > z.a WHERE st.id IS NULL"},
      {"SELECT st.id, z.a FROM st z RIGHT JOIN st ON z.id = st.id + 1 WHERE st.a < 6"},
      // Three copies, the unaliased one first, in the middle and last.
      {"SELECT st.id, a.id, b.id FROM st JOIN st a ON a.id = st.id + 1 JOIN st b ON b.id = a.id + 1 "
       "WHERE st.a < b.a"},
      {"SELECT a.id, st.id, b.id FROM st a JOIN st ON st.id = a.id + 1 JOIN st b ON b.id = st.id + 1 "
       "WHERE st.a < 5"},
      {"SELECT st.id FROM st a JOIN st b ON b.id = a.id + 1 JOIN st ON st.id = b.id + 1 WHERE st.a > a.a"},
      {"SELECT st.id, a.id, b.id FROM st, st a, st b WHERE a.id = st.id + 1 AND b.k = st.k AND b.a < st.a"},
      // Beside another table, the unaliased copy joined through it.
      {"SELECT st.id, z.id FROM st z JOIN sr ON sr.n = z.id JOIN st ON st.id = sr.b"},
      // A subquery under a self-join reads the unaliased copy's row by its name.
      {"SELECT st.id, (SELECT COUNT(*) FROM sr WHERE sr.b < st.a) FROM st JOIN st z ON z.id = st.id + 1"},
      {"SELECT z.id FROM st z JOIN st ON st.id = z.id + 1 WHERE EXISTS (SELECT 1 FROM sr WHERE "
       "sr.b = st.a + 1)"},
      {"SELECT st.id FROM st LEFT JOIN st z ON z.id = st.id + 1 WHERE st.a IN (SELECT sr.b FROM sr "
       "WHERE sr.n <> st.id)"},
      // A self-join inside a correlated subquery: its own unaliased copy, not the enclosing row.
      {"SELECT p.id FROM st p WHERE EXISTS (SELECT 1 FROM st JOIN st z ON z.id = st.id + 1 WHERE "
       "st.id = p.id AND z.a > st.a)"},
      {"SELECT p.id, (SELECT MAX(z.a) FROM st z JOIN st ON st.id = z.id + 1 WHERE st.k = p.k) FROM st p"},
      {"SELECT id FROM st WHERE EXISTS (SELECT 1 FROM st x JOIN st ON st.id = x.id + 1 WHERE x.a > st.a AND "
       "st.k = 1)"},
      {"SELECT st.id FROM st WHERE st.a > (SELECT MIN(st.a) FROM st, st z WHERE z.id = st.id + 1 AND "
       "z.a > st.a)"},
      // A subquery's aliased copy by its real name, under a join whose other side is what the
      // subquery reads besides: the name is the enclosing query's unaliased copy's, so the term
      // waits for the join that has both, one level down or two, in WHERE or in ON.
      {"SELECT st.id FROM st JOIN sr z ON z.n = st.id + 1 WHERE EXISTS (SELECT 1 FROM st y WHERE "
       "y.a > st.a AND y.k = z.n)"},
      {"SELECT st.id FROM st, sr z WHERE z.n = st.id + 1 AND EXISTS (SELECT 1 FROM sr WHERE sr.n = z.n AND "
       "EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = sr.n))"},
      {"SELECT st.id FROM st JOIN st z ON z.id = st.id + 1 WHERE EXISTS (SELECT 1 FROM sr WHERE sr.n = "
       "z.id AND EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = sr.n))"},
      {"SELECT st.id, z.n FROM st JOIN sr z ON z.n = st.k AND st.a < (SELECT MAX(y.a) FROM st y WHERE y.k = "
       "z.n AND y.id <> st.id)"},
      // A subquery that reads no enclosing row where none is in reach reads one where it stands
      // when a qualifier is the real name of a table it aliases, at its own level or deeper; its
      // own aliases bind inside it, though the enclosing query goes by the same ones.
      {"SELECT st.id FROM st WHERE st.k IN (SELECT st.k + 0 FROM st x WHERE x.id > st.id - 2)"},
      {"SELECT st.id FROM st WHERE st.k IN (SELECT sr.n FROM sr WHERE EXISTS (SELECT 1 FROM st y WHERE "
       "y.k = sr.n AND st.a > 3))"},
      {"SELECT x.id FROM st x WHERE x.a IN (SELECT x.b + 1 FROM sr x WHERE x.n > 1) OR x.k IN (SELECT "
       "y.n FROM sr y WHERE EXISTS (SELECT 1 FROM st x WHERE x.a = y.b))"},
  };
  for (const TCase& c : cases) ExpectSqliteRowsUnderEverySwitch(c.text, c.ordered);
}

// A derived table goes by its alias alone in the query around it: a qualifier that another item
// of that query goes by means that item, never a table the derived table reads under that name
// (in ON, WHERE, the select list, ORDER BY, an outer join), and a subquery condition tried on the
// derived table's side lets a table it aliases yield its real name to that item, so the condition
// waits for the join that holds it. The derived table's own query still reads its tables by name.
TEST_F(SqlSelfJoinNamesTest, ADerivedTableGoesByItsAliasInTheQueryAroundIt) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  struct TCase {
    const char* text;
    bool ordered = false;
  };
  const std::vector<TCase> cases = {
      // A subquery reads the enclosing query's unaliased table beside the derived table's row.
      {"SELECT st.id FROM st JOIN (SELECT n, b FROM sr) z ON z.n = st.id + 1 "
       "WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = z.n)"},
      {"SELECT st.id FROM (SELECT n, b FROM sr) z JOIN st ON z.n = st.id + 1 "
       "WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = z.n)"},
      {"SELECT st.id FROM st, (SELECT n, b FROM sr) z WHERE z.n = st.id + 1 "
       "AND NOT EXISTS (SELECT 1 FROM st y WHERE y.a < st.a AND y.a >= z.b)"},
      {"SELECT st.id FROM st JOIN (SELECT n, b FROM sr) z ON z.n = st.id + 1 WHERE EXISTS (SELECT 1 FROM sr "
       "WHERE sr.n = z.n AND EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = sr.n))"},
      {"SELECT st.id FROM st JOIN (SELECT n, b FROM sr UNION SELECT id, a FROM st) z ON z.n = st.id + 1 "
       "WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = z.n)"},
      {"SELECT st.id FROM st JOIN (SELECT n, COUNT(*) AS c FROM sr GROUP BY n) z ON z.n = st.id + 1 "
       "WHERE EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = z.c)"},
      // The derived table reads the enclosing query's table itself, under its name or an alias.
      {"SELECT st.id FROM st JOIN (SELECT st.k AS n, st.a FROM st) z ON z.n = st.k WHERE z.a > st.a"},
      {"SELECT st.id FROM st JOIN (SELECT y.k AS n, y.a FROM st y) z ON z.n = st.k WHERE z.a > st.a"},
      {"SELECT st.id, z.a FROM st JOIN (SELECT x.id, x.a FROM st x) z ON z.id = st.id + 1 WHERE st.a < z.a"},
      {"SELECT st.id, z.a FROM (SELECT x.id, x.a FROM st x) z JOIN st ON z.id = st.id + 1 ORDER BY st.a",
       true},
      {"SELECT st.id, z.id FROM st JOIN (SELECT id, a FROM st WHERE st.a > 2) z ON z.id = st.id + 1"},
      {"SELECT st.id, z.c FROM st JOIN (SELECT st.id, st.a + 1 AS c FROM st) z ON z.id = st.id"},
      {"SELECT st.id, z.c FROM st LEFT JOIN (SELECT k, COUNT(*) AS c FROM st GROUP BY k) z "
       "ON z.k = st.k + 1"},
      {"SELECT st.id FROM st, (SELECT id FROM st) z WHERE z.id = st.id AND st.a > 4"},
      {"SELECT st.id FROM st JOIN (SELECT DISTINCT k AS n FROM st) z ON z.n = st.k "
       "WHERE NOT EXISTS (SELECT 1 FROM st y WHERE y.a > st.a AND y.k = z.n)"},
      // The same within a correlated subquery.
      {"SELECT p.id FROM st p WHERE EXISTS (SELECT 1 FROM st JOIN (SELECT x.id, x.a FROM st x) z "
       "ON z.id = st.id + 1 WHERE st.k = p.k AND z.a > st.a)"},
  };
  for (const TCase& c : cases) ExpectSqliteRowsUnderEverySwitch(c.text, c.ordered);
}

// An alias that is another table's name takes that name from an aliased copy's real name: a
// column the aliased table lacks is refused, as SQLite refuses it.
TEST_F(SqlSelfJoinNamesTest, AnAliasOfThatNameTakesItFromTheRealName) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  for (const char* text : {"SELECT st.id FROM st z, sr st WHERE st.n = z.id",
                           "SELECT st.b FROM st z JOIN sr st ON st.n = z.id WHERE st.a > 2"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(RunOracle(text, true).failed);
    const TDiffOutcome own = RunOwn(text, true);
    EXPECT_TRUE(own.failed);
    EXPECT_EQ(own.error.find("fast paths change"), std::string::npos) << own.error;
  }
  ExpectSqliteRowsUnderEverySwitch("SELECT st.n, z.a FROM st z, sr st WHERE st.n = z.id AND st.b > z.a",
                                   false);
}

// Where no copy bears the name itself, the real name still reaches an aliased table: the
// dialect's own reading, which SQLite refuses.
TEST_F(SqlSelfJoinNamesTest, TheRealNameOfASingleAliasedCopyStillFindsIt) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesStSr());
  struct TCase {
    const char* own;
    const char* oracle;
  };
  const std::vector<TCase> cases = {
      {"SELECT st.id, sr.b FROM st x JOIN sr ON sr.n = st.id WHERE st.a < 7",
       "SELECT x.id, sr.b FROM st x JOIN sr ON sr.n = x.id WHERE x.a < 7"},
      {"SELECT p.id FROM st p WHERE EXISTS (SELECT 1 FROM sr x JOIN st ON st.id = x.n WHERE sr.b > st.a)",
       "SELECT p.id FROM st p WHERE EXISTS (SELECT 1 FROM sr x JOIN st ON st.id = x.n WHERE x.b > st.a)"},
  };
  for (const TCase& c : cases) ExpectSameRowSetAsOracle(c.own, c.oracle);
}

}  // namespace
}  // namespace qvx::testing
