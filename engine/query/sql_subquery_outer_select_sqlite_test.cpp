// A differential test against SQLite of subqueries that read the enclosing query's columns outside
// their WHERE: in their select list (scalar, EXISTS, IN, a scalar subquery in the WHERE, two
// levels deep, over GROUP BY) and in HAVING. Such a column binds when the subquery's tree is
// built, as a condition's does; it makes the subquery correlated and is part of the key under
// which the subquery's answers are kept (t holds two rows of one k with different a, so that a
// key of k alone would answer the second row from the first). Every statement runs with the
// fast paths off and on (RunOwn), and must give SQLite's rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

TEST_F(SqlDifferentialTest, SubqueriesReadTheEnclosingRowInTheirSelectListAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(
      {"CREATE TABLE t (a INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(10), y FLOAT)",
       "CREATE TABLE u (b INTEGER, k INTEGER, x VARCHAR(10))",
       "INSERT INTO t VALUES (1, 10, 'a', 1.5), (2, 20, 'c', 2.5), (3, 30, 'b', 0.5), (4, 10, 'd', 4), "
       "(5, NULL, 'e', 3)",
       "INSERT INTO u VALUES (1, 10, 'a'), (3, 20, 'c'), (4, 30, 'b'), (6, 40, 'c'), (8, 50, 'a')"}));
  const std::vector<std::string> statements = {
      // Scalar, the enclosing column read in the select list only.
      "SELECT p.a, (SELECT p.k + w.b FROM u w WHERE w.b = 1) FROM t p",
      "SELECT p.a, (SELECT p.x FROM u w WHERE w.b = 3) AS s FROM t p",
      // With an aggregate beside it, over no and over a correlated WHERE: the key must hold p.a.
      "SELECT p.a, (SELECT MAX(w.b) + p.a FROM u w) FROM t p",
      "SELECT p.a, (SELECT p.a * 100 + MAX(w.b) FROM u w WHERE w.k = p.k) FROM t p",
      "SELECT p.a, (SELECT COUNT(*) * p.a FROM u w WHERE w.k >= p.k) FROM t p",
      // EXISTS and IN.
      "SELECT p.a FROM t p WHERE EXISTS (SELECT p.k FROM u w WHERE w.b > 6)",
      "SELECT p.a FROM t p WHERE p.k + 1 IN (SELECT p.k + w.b FROM u w)",
      "SELECT p.a FROM t p WHERE 41 IN (SELECT p.a * 10 + w.b FROM u w WHERE w.k = p.k)",
      // A scalar subquery in the WHERE.
      "SELECT p.a FROM t p WHERE (SELECT p.k + w.b FROM u w WHERE w.b = 1) > 20",
      "SELECT p.a FROM t p WHERE (SELECT MAX(w.b) - p.a FROM u w WHERE w.k = p.k) > 0",
      // Two levels: the innermost reads the outermost row and the middle one's.
      "SELECT p.a, (SELECT (SELECT p.k + w.b + z.a FROM t z WHERE z.a = 1) FROM u w WHERE w.b = 1) FROM t p",
      "SELECT p.a, (SELECT MAX((SELECT p.a * 10 + w.b FROM t z WHERE z.a = 2)) FROM u w WHERE w.k = p.k) "
      "FROM t p",
      "SELECT p.a FROM t p WHERE EXISTS (SELECT * FROM u w WHERE w.b IN (SELECT p.a + z.a FROM t z))",
      // GROUP BY in the subquery, the enclosing column in its select list and in HAVING.
      "SELECT p.a, (SELECT MAX(w.b) + p.a FROM u w GROUP BY w.x HAVING w.x = 'a') FROM t p",
      "SELECT p.a FROM t p WHERE p.a + 8 IN (SELECT MAX(w.b) + p.a FROM u w GROUP BY w.x)",
      "SELECT p.a FROM t p WHERE EXISTS (SELECT w.x FROM u w GROUP BY w.x HAVING COUNT(*) >= p.a)",
      "SELECT p.a, (SELECT COUNT(*) FROM u w WHERE w.b < 5 GROUP BY w.k HAVING w.k = p.k) FROM t p "
      "WHERE p.a < 4",
  };
  for (const std::string& text : statements) ExpectSameRowSetAsOracle(text);
  // An ORDER BY names a column of the block's own rows: SQLite refuses an enclosing one as well.
  for (const char* text : {"SELECT p.a FROM t p WHERE p.k IN (SELECT w.k FROM u w ORDER BY p.x)",
                           "SELECT p.a, (SELECT p.a + w.b FROM u w WHERE w.b = 3 ORDER BY p.k) FROM t p"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(RunOracle(text, true).failed);
    EXPECT_NE(RunOwn(text, true).error.find("Native error: 30195"), std::string::npos);
  }
}

}  // namespace
}  // namespace qvx::testing