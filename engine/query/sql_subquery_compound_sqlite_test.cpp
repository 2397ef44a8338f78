// A differential test against SQLite of correlated subqueries whose compound statement (UNION,
// UNION ALL, INTERSECT, EXCEPT) reads the enclosing row in any of its blocks, not only in the
// first: under IN, NOT IN, EXISTS, NOT EXISTS and as a scalar. The answers a subquery keeps are
// keyed by every outer column any block reads: t holds two rows of one k with different a, so
// that a key that misses a column read by a later block would answer one row from another's
// result. Every statement runs with the fast paths off and on (RunOwn), and must give SQLite's
// rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

TEST_F(SqlDifferentialTest, CompoundSubqueriesReadTheEnclosingRowInEveryBlockAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesTU());
  const std::vector<std::string> statements = {
      // Both blocks read the enclosing row, in their WHERE.
      "SELECT p.a FROM t p WHERE p.k IN (SELECT w.k FROM u w WHERE w.b > p.a UNION SELECT z.k FROM t z "
      "WHERE z.a = p.a + 1)",
      // Only a later block reads it: the first alone would pass for uncorrelated.
      "SELECT p.a FROM t p WHERE p.k IN (SELECT w.k FROM u w WHERE w.b = 4 UNION SELECT z.k FROM t z "
      "WHERE z.a = p.a + 1)",
      "SELECT p.a FROM t p WHERE p.k NOT IN (SELECT w.k FROM u w WHERE w.b = 4 UNION ALL SELECT z.k FROM t z "
      "WHERE z.a = p.a - 1 AND z.k IS NOT NULL)",
      // The later block reads it in its select list.
      "SELECT p.a FROM t p WHERE p.a * 2 IN (SELECT w.b FROM u w UNION SELECT p.a + z.a FROM t z WHERE "
      "z.a = 5)",
      // INTERSECT and EXCEPT, the blocks reading different columns of the enclosing row.
      "SELECT p.a FROM t p WHERE p.k IN (SELECT w.k FROM u w WHERE w.b <= p.a INTERSECT SELECT z.k FROM t z "
      "WHERE z.x <> p.x)",
      "SELECT p.a FROM t p WHERE p.k IN (SELECT w.k FROM u w WHERE w.b < 7 EXCEPT SELECT z.k FROM t z WHERE "
      "z.a < p.a)",
      // EXISTS and NOT EXISTS.
      "SELECT p.a FROM t p WHERE EXISTS (SELECT w.k FROM u w WHERE w.b = 8 UNION SELECT z.k FROM t z WHERE "
      "z.a = p.a * 2)",
      "SELECT p.a FROM t p WHERE NOT EXISTS (SELECT w.k FROM u w WHERE w.k = p.k INTERSECT SELECT z.k FROM "
      "t z WHERE z.a <> p.a)",
      "SELECT p.a FROM t p WHERE EXISTS (SELECT w.k FROM u w WHERE w.k = p.k EXCEPT SELECT z.k FROM t z "
      "WHERE z.a > p.a)",
      // Scalar subqueries: the answer differs between two rows of one k.
      "SELECT p.a, (SELECT w.b FROM u w WHERE w.b = p.a UNION SELECT z.a + 10 FROM t z WHERE z.a = p.a AND "
      "z.x = 'c') FROM t p",
      "SELECT p.a, (SELECT COUNT(*) FROM (SELECT w.k FROM u w WHERE w.b > 2 UNION SELECT z.k FROM t z "
      "WHERE z.a >= p.a) s) FROM t p",
      // Three blocks, the enclosing row read by the last only, under a join.
      "SELECT p.a, q.b FROM t p JOIN u q ON q.k = p.k WHERE p.k IN (SELECT w.k FROM u w WHERE w.b = 1 "
      "UNION SELECT w.k FROM u w WHERE w.b = 3 UNION SELECT z.k FROM t z WHERE z.a = p.a AND z.x = q.x)",
  };
  for (const std::string& text : statements) ExpectSameRowSetAsOracle(text);
}

}  // namespace
}  // namespace qvx::testing
