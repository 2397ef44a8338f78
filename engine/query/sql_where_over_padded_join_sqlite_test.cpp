// A differential test against SQLite of WHERE equalities over the tables of an inner join (or a
// run of them) that stands on the side an outer join pads with nulls: the WHERE tests the outer
// join's rows, so a padded row (nulls on both sides of the equality) is dropped; taken as the
// inner join's keys, the equality would drop the inner pairs first and let the outer join pad
// the row instead. Beside them, the shapes where the equality may join by key: an inner join on
// the kept side, and a comma or inner join above the outer join. Every statement runs with the
// fast paths off and on (RunOwn), and must give SQLite's rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

TEST_F(SqlDifferentialTest, WhereEqualitiesOverAPaddedInnerJoinFilterAfterTheOuterJoin) {
  ASSERT_NO_FATAL_FAILURE(CreateSmallTablesTU());
  const std::vector<std::string> statements = {
      // An inner join inside a LEFT JOIN's padded side, the WHERE over both of its tables.
      "SELECT p.a, r.b, s.b FROM t p LEFT JOIN (u r INNER JOIN u s ON r.x = s.x) ON p.k = r.k "
      "WHERE r.b = s.b",
      "SELECT p.a, r.b, s.a FROM t p LEFT JOIN (u r JOIN t s ON r.x = s.x) ON p.k = r.k WHERE r.b = s.a",
      "SELECT p.a, r.b, s.a FROM t p LEFT JOIN (u r JOIN t s ON r.x = s.x) ON p.k = r.k WHERE s.k = r.k",
      // The same inside a RIGHT JOIN's padded side.
      "SELECT p.a, r.b, s.a FROM (u r INNER JOIN t s ON r.x = s.x) RIGHT JOIN t p ON p.k = r.k "
      "WHERE r.b = s.a",
      // A run of three tables (joined in the order its links give) inside the padded side.
      "SELECT p.a, r.b, s.b, v.a FROM t p LEFT JOIN (u r JOIN u s ON r.x = s.x JOIN t v ON v.k = s.k) ON "
      "p.k = r.k WHERE r.b = s.b",
      "SELECT p.a, r.b, s.b, v.a FROM t p LEFT JOIN (u r CROSS JOIN u s CROSS JOIN t v) ON p.k = r.k WHERE "
      "r.b = s.b AND v.k = s.k",
      "SELECT p.a, r.b, s.b, v.a FROM (u r JOIN u s ON r.x = s.x JOIN t v ON v.k = s.k) RIGHT JOIN t p ON "
      "p.k = r.k WHERE v.a = s.b",
      // Padded rows the WHERE keeps: the equality in an OR, and the padding asked for.
      "SELECT p.a, r.b, s.b FROM t p LEFT JOIN (u r INNER JOIN u s ON r.x = s.x) ON p.k = r.k "
      "WHERE r.b = s.b OR p.a = 5",
      "SELECT p.a, r.b, s.b FROM t p LEFT JOIN (u r INNER JOIN u s ON r.x = s.x) ON p.k = r.k "
      "WHERE r.b IS NULL",
      // The inner join on the kept side, and joins above the outer join: the equality may key them.
      "SELECT p.a, r.b, s.b FROM (t p JOIN u r ON p.k = r.k) LEFT JOIN u s ON s.x = r.x WHERE r.b = p.a",
      "SELECT p.a, r.b, s.b FROM t p LEFT JOIN u r ON p.k = r.k, u s WHERE r.b = s.b",
      "SELECT p.a, r.b, s.b FROM u r RIGHT JOIN t p ON p.k = r.k, u s WHERE r.x = s.x",
      "SELECT p.a, r.b, s.b FROM t p LEFT JOIN u r ON p.k = r.k JOIN u s ON s.k = p.k WHERE r.x = s.x",
      "SELECT p.a, r.b, s.b, v.a FROM t p LEFT JOIN u r ON p.k = r.k, u s, t v WHERE v.k = s.k AND v.x = r.x",
  };
  for (const std::string& text : statements) ExpectSameRowSetAsOracle(text);
}

}  // namespace
}  // namespace qvx::testing
