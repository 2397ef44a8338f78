// A differential test against SQLite of correlated subqueries tied to the outer row by equalities
// only, which the engine runs once per statement run and answers from their rows hashed by the
// equated columns (TQVXSubqueryKeyedPass) or, with the switch off, runs per outer value: every
// statement runs both ways (RunOwn) and must give SQLite's rows. The tables hold what a hashed
// match must get right: nulls in the keys on both sides (a null equals nothing, so EXISTS is false
// and COUNT(*) 0 for a null outer value), nulls among IN's values (unknown where nothing
// matches), keys that find no row (IN false and NOT IN true, a null value too), integers keyed
// against floats (2 = 2.0, 2 <> 2.5), texts that differ only in case, and two keys at once. Each
// truth shows itself through CASE, unknown apart from false. = ANY and <> ALL, which SQLite does
// not know, must give the rows of IN and NOT IN.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class KeyedSubqueryTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE ko (id INTEGER, k INTEGER, f FLOAT, s VARCHAR(10), v INTEGER)",
         "CREATE TABLE ki (k INTEGER, f FLOAT, s VARCHAR(10), v INTEGER)",
         "INSERT INTO ko VALUES (1, 1, 1.0, 'abc', 10), (2, 2, 2.5, 'ABC', 20), (3, 3, 3.0, 'Abc', NULL), "
         "(4, NULL, NULL, NULL, 10), (5, 5, 5.5, 'xyz', 50), (6, 2, 2.0, 'abc', 30), (7, 9, 9.0, 'q r', 10)",
         "INSERT INTO ki VALUES (1, 1.0, 'abc', 10), (1, 2.5, 'ABC', NULL), (2, 2.0, 'abc', 20), "
         "(2, 2.5, 'abc', 30), (3, NULL, 'q r', 40), (NULL, 1.0, 'abc', 10), (NULL, NULL, NULL, NULL), "
         "(5, 5.5, NULL, 50), (5, 5.0, 'xyz', NULL)"});
  }

  // The rows of both sides, in any order; no rows is an answer too.
  void ExpectOracleRows(const std::string& text) {
    SCOPED_TRACE(text);
    TDiffOutcome own = RunOwn(text, true);
    TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(own.failed) << own.error;
    ASSERT_FALSE(oracle.failed) << oracle.error;
    std::sort(own.rows.begin(), own.rows.end());
    std::sort(oracle.rows.begin(), oracle.rows.end());
    EXPECT_EQ(own.rows, oracle.rows);
  }
};

// The truth of a condition per row of ko: 1, 0, or 9 for unknown.
std::string TruthPerOuterRow(const std::string& condition) {
  return "SELECT id, CASE WHEN " + condition + " THEN 1 WHEN NOT (" + condition +
         ") THEN 0 ELSE 9 END FROM ko o ORDER BY id";
}

TEST_F(KeyedSubqueryTest, ExistsInAndCountKeyedByTheirEqualitiesAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> conditions = {
      // Null keys on both sides: they meet no row.
      "EXISTS (SELECT * FROM ki i WHERE i.k = o.k)",
      "NOT EXISTS (SELECT * FROM ki i WHERE i.k = o.k AND i.v > 15)",
      "EXISTS (SELECT 1 FROM ki i WHERE o.f = i.f)",
      // Integers against floats, both ways round.
      "EXISTS (SELECT * FROM ki i WHERE i.f = o.k)",
      "EXISTS (SELECT * FROM ki i WHERE i.k = o.f)",
      // Texts: case matters.
      "EXISTS (SELECT * FROM ki i WHERE i.s = o.s)",
      // Two keys, and an outer expression.
      "EXISTS (SELECT * FROM ki i WHERE i.k = o.k AND i.s = o.s)",
      "EXISTS (SELECT * FROM ki i WHERE i.k = o.k + 1 AND i.f > 1)",
      // IN and NOT IN: nulls among the values, a null value, keys without rows.
      "o.v IN (SELECT i.v FROM ki i WHERE i.k = o.k)",
      "o.v NOT IN (SELECT i.v FROM ki i WHERE i.k = o.k)",
      "o.v NOT IN (SELECT i.v FROM ki i WHERE i.k = o.k AND i.v IS NOT NULL)",
      "o.f IN (SELECT i.f FROM ki i WHERE i.s = o.s)",
      "o.k IN (SELECT i.f FROM ki i WHERE i.k = o.k)",
      "o.s NOT IN (SELECT i.s FROM ki i WHERE i.k = o.k)",
      "o.v IN (SELECT i.v + 10 FROM ki i WHERE i.k = o.k AND i.f = o.f)",
      // A subquery inside: keyed by its own enclosing row, or reading the outermost row too, so
      // that the one around it reads the outer row beyond its equality.
      "EXISTS (SELECT * FROM ki i WHERE i.k = o.k AND EXISTS (SELECT * FROM ko j WHERE j.s = i.s))",
      "EXISTS (SELECT * FROM ki i WHERE i.k = o.k AND EXISTS (SELECT * FROM ko j WHERE j.s = i.s AND j.v = "
      "o.v))",
  };
  for (const std::string& condition : conditions) ExpectOracleRows(TruthPerOuterRow(condition));
  // COUNT(*) per key, 0 for a null key or one without rows; under a join, keyed by both tables.
  const std::vector<std::string> statements = {
      "SELECT o.id, (SELECT COUNT(*) FROM ki i WHERE i.k = o.k) FROM ko o",
      "SELECT o.id, (SELECT COUNT(*) FROM ki i WHERE i.s = o.s AND i.f = o.f) FROM ko o",
      "SELECT a.id, b.id FROM ko a JOIN ko b ON a.v = b.v WHERE EXISTS (SELECT * FROM ki i WHERE i.k = a.k "
      "AND i.s = b.s)",
      "SELECT a.id, b.id FROM ko a, ko b WHERE a.id < b.id AND a.v IN (SELECT i.v FROM ki i WHERE i.k = b.k)",
      "SELECT COUNT(*) FROM ko a JOIN ko b ON a.k = b.k WHERE NOT EXISTS (SELECT * FROM ki i WHERE i.k = b.k "
      "AND i.s = a.s)",
  };
  for (const std::string& text : statements) ExpectOracleRows(text);
}

TEST_F(KeyedSubqueryTest, EqualAnyAndNotEqualAllGiveTheRowsOfInAndNotIn) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  for (const std::string subquery :
       {"SELECT i.v FROM ki i WHERE i.k = o.k", "SELECT i.f FROM ki i WHERE i.s = o.s"}) {
    for (const std::string value : {"o.v", "o.f"}) {
      const std::string any = TruthPerOuterRow(value + " = ANY (" + subquery + ")");
      const std::string all = TruthPerOuterRow(value + " <> ALL (" + subquery + ")");
      SCOPED_TRACE(any);
      const TDiffOutcome own_any = RunOwn(any, true);
      const TDiffOutcome own_all = RunOwn(all, true);
      ASSERT_FALSE(own_any.failed) << own_any.error;
      ASSERT_FALSE(own_all.failed) << own_all.error;
      EXPECT_EQ(own_any.rows, RunOracle(TruthPerOuterRow(value + " IN (" + subquery + ")"), true).rows);
      EXPECT_EQ(own_all.rows, RunOracle(TruthPerOuterRow(value + " NOT IN (" + subquery + ")"), true).rows);
    }
  }
}

// Keys and values of whole numbers are answered by one look-up of the pair (outer key, value):
// the table of cases holds what that look-up must still get right. Outer rows repeat their key
// (and their key and value); keys are 0, negative and past 32 bits; a key has only null values,
// another a null beside a value, another none; values are INTEGER, LARGEINT, SMALLINT, whole and
// fractional FLOAT, and texts that differ in case; probes and keys come as other number types.
TEST_F(KeyedSubqueryTest, WholeNumberKeysAndValuesAnswerAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(
      {"CREATE TABLE wo (id INTEGER, k INTEGER, g LARGEINT, f FLOAT, s VARCHAR(10), v INTEGER, w SMALLINT)",
       "CREATE TABLE wi (k INTEGER, g LARGEINT, f FLOAT, v INTEGER, w LARGEINT, x FLOAT, t VARCHAR(10))",
       "INSERT INTO wo VALUES (1, 1, 1, 1.0, 'abc', 10, 1), (2, 1, 1, 1.5, 'ABC', 20, 1), "
       "(3, 1, 5000000000, 1.0, 'abc', NULL, 1), (4, 0, 0, 0.0, 'x', 0, 0), (5, -3, -3, -3.0, 'Q', -7, -3), "
       "(6, 2, 2, 2.0, 'abc', 30, 2), (7, 2, 2, 2.5, 'q', 40, 2), (8, NULL, NULL, NULL, NULL, 10, NULL), "
       "(9, 4, 4, 4.0, 'abc', 10, 4), (10, 1, 1, 1.0, 'abc', 10, 1), (11, 6, 6, 6.0, 'z', 5, 6)",
       "INSERT INTO wi VALUES (1, 1, 1.0, 10, 10, 10.0, 'abc'), (1, 1, 1.0, 20, 20, 20.5, 'ABC'), "
       "(1, 5000000000, 1.0, 30, 5000000000, 30.0, 'abc'), (0, 0, 0.0, 0, 0, 0.0, 'x'), "
       "(-3, -3, -3.0, -7, -7, -7.0, 'q'), (2, 2, 2.0, NULL, NULL, NULL, NULL), (2, 2, 2.5, 30, 30, 30.0, "
       "'abc'), "
       "(4, 4, 4.0, NULL, NULL, NULL, NULL), (NULL, NULL, NULL, 10, 10, 10.0, 'abc'), (6, 6, 6.0, 6, 6, 6.5, "
       "'z')"}));
  const std::vector<std::string> conditions = {
      // INTEGER keys and values: a null value beside one (key 2), only nulls (key 4), none (key 1),
      // a null outer key, a null probe.
      "o.v IN (SELECT i.v FROM wi i WHERE i.k = o.k)",
      "o.v NOT IN (SELECT i.v FROM wi i WHERE i.k = o.k)",
      "o.v IN (SELECT i.v FROM wi i WHERE i.k = o.k AND i.v IS NULL)",
      "o.v NOT IN (SELECT i.v FROM wi i WHERE i.k = o.k AND i.v IS NOT NULL)",
      // LARGEINT keys and values against INTEGER ones, past 32 bits.
      "o.v IN (SELECT i.w FROM wi i WHERE i.g = o.g)",
      "o.g IN (SELECT i.w FROM wi i WHERE i.g = o.g)",
      "o.g IN (SELECT i.v FROM wi i WHERE i.k = o.k)",
      // FLOAT values, whole and fractional, and FLOAT probes and keys on either side.
      "o.v IN (SELECT i.x FROM wi i WHERE i.k = o.k)",
      "o.f IN (SELECT i.v FROM wi i WHERE i.k = o.k)",
      "o.v IN (SELECT i.v FROM wi i WHERE i.f = o.k)",
      "o.v IN (SELECT i.v FROM wi i WHERE i.k = o.f)",
      // SMALLINT probes and keys.
      "o.w IN (SELECT i.v FROM wi i WHERE i.k = o.w)",
      "o.v IN (SELECT i.k FROM wi i WHERE i.g = o.w)",
      // Texts with case among the values, and keys of two columns.
      "o.s IN (SELECT i.t FROM wi i WHERE i.k = o.k)",
      "o.s NOT IN (SELECT i.t FROM wi i WHERE i.k = o.k)",
      "EXISTS (SELECT * FROM wi i WHERE i.k = o.k AND i.g = o.g)",
      "NOT EXISTS (SELECT * FROM wi i WHERE i.g = o.k AND i.v = o.v)",
      "o.v IN (SELECT i.v FROM wi i WHERE i.k = o.k AND i.g = o.g)",
  };
  for (const std::string& condition : conditions) {
    std::string text = TruthPerOuterRow(condition);
    text.replace(text.find("FROM ko o"), 9, "FROM wo o");
    ExpectOracleRows(text);
  }
  // Under a join the same outer key comes back on many rows, beside other values.
  ExpectOracleRows(
      "SELECT a.id, b.id FROM wo a, wo b WHERE a.v IN (SELECT i.v FROM wi i WHERE i.k = b.k) AND a.id <> "
      "b.id");
  ExpectOracleRows(
      "SELECT a.id, b.id FROM wo a CROSS JOIN wo b WHERE a.v NOT IN (SELECT i.x FROM wi i WHERE i.k = b.k)");
}

TEST_F(KeyedSubqueryTest, ThePlanTextMarksTheKeyedAnswersAndTheLimitAndTheSwitchLetThemGo) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text =
      "SELECT o.id FROM ko o WHERE o.v IN (SELECT i.v FROM ki i WHERE i.k = o.k) ORDER BY o.id";
  const std::string keyed = RowsAndPlanOnceRead(text);
  EXPECT_NE(keyed.find("Subquery(correlated, keyed answers, runs 1)"), std::string::npos) << keyed;
  EXPECT_EQ(keyed.substr(0, keyed.find('\n')), "1;2;5;6;");
  // Room for one key and its values: the others are run per outer value, with their cache.
  options_.SubqueryKeyedAnswerBytes = 100;
  const std::string limited = RowsAndPlanOnceRead(text);
  EXPECT_NE(limited.find("Subquery(correlated, cache, tree kept, runs"), std::string::npos) << limited;
  EXPECT_EQ(limited.substr(0, limited.find('\n')), "1;2;5;6;");
  options_.SubqueryKeyedAnswerBytes = TQVXEngineOptions().SubqueryKeyedAnswerBytes;
  options_.SubqueryKeyedAnswers = false;
  const std::string off = RowsAndPlanOnceRead(text);
  EXPECT_EQ(off.find("keyed answers"), std::string::npos) << off;
  EXPECT_EQ(off.substr(0, off.find('\n')), "1;2;5;6;");
}

}  // namespace
}  // namespace qvx::testing
