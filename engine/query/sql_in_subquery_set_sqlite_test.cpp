// A differential test against SQLite of IN and NOT IN over uncorrelated subqueries, whose probes
// the engine answers from the result's values hashed once per run (TQVXSubqueryValueSet) or,
// with the switch off, by searching the result: every statement runs both ways (RunOwn) and must
// give SQLite's rows. The tables hold what a hashed match must get right: nulls on both sides
// (IN and NOT IN are unknown for a null probe and where no value matches but one is null, and
// false and true over no rows even for a null probe), integers probed with floats and floats
// with integers (2 = 2.0, 2 <> 2.5), texts that differ only in case, duplicates, and subqueries
// without rows. Each truth shows itself through CASE, unknown apart from false. = ANY and <> ALL,
// which SQLite does not know, must give the rows of IN and NOT IN.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/executor/subquery_value_set.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class InSubquerySetTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE vp (id INTEGER, n INTEGER, f FLOAT, s VARCHAR(10))",
         "CREATE TABLE vs (n INTEGER, f FLOAT, s VARCHAR(10))",
         "INSERT INTO vp VALUES (1, 1, 1.0, 'abc'), (2, 2, 2.5, 'ABC'), (3, 3, 3.0, 'Abc'), "
         "(4, NULL, NULL, NULL), (5, 5, 5.5, 'xyz'), (6, 2, 2.0, 'abc'), (7, -1, -1.0, 'q r')",
         "INSERT INTO vs VALUES (2, 2.0, 'abc'), (2, 2.5, 'abc'), (3, 1.0, 'ABC'), (NULL, 3.0, 'q r'), "
         "(5, NULL, NULL), (-1, -1.0, 'xyz')"});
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

// The truth of a condition per row of vp: 1, 0, or 9 for unknown.
std::string TruthOf(const std::string& condition) {
  return "SELECT id, CASE WHEN " + condition + " THEN 1 WHEN NOT (" + condition +
         ") THEN 0 ELSE 9 END FROM vp ORDER BY id";
}

TEST_F(InSubquerySetTest, InAndNotInOverUncorrelatedSubqueriesAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> conditions = {
      // A null in the column: NOT IN is never true, IN unknown where nothing matches.
      "n IN (SELECT n FROM vs)",
      "n NOT IN (SELECT n FROM vs)",
      // Without the null; duplicates in the column.
      "n IN (SELECT n FROM vs WHERE n IS NOT NULL)",
      "n NOT IN (SELECT n FROM vs WHERE n IS NOT NULL)",
      // No rows: IN false and NOT IN true, for the null probe as well.
      "n IN (SELECT n FROM vs WHERE n > 100)",
      "n NOT IN (SELECT n FROM vs WHERE n > 100)",
      // Only nulls.
      "n NOT IN (SELECT n FROM vs WHERE n IS NULL)",
      // Integers probed with floats and floats with integers.
      "n IN (SELECT f FROM vs)",
      "n NOT IN (SELECT f FROM vs WHERE f IS NOT NULL)",
      "f IN (SELECT n FROM vs)",
      "f NOT IN (SELECT n FROM vs WHERE n IS NOT NULL)",
      "f IN (SELECT f FROM vs)",
      "n + 0.5 IN (SELECT f FROM vs)",
      "n * 1.0 NOT IN (SELECT n FROM vs WHERE n > 0)",
      // Texts: case matters.
      "s IN (SELECT s FROM vs)",
      "s NOT IN (SELECT s FROM vs WHERE s IS NOT NULL)",
      "s NOT IN (SELECT s FROM vs WHERE n = 3 OR n = -1)",
      // A union as the subquery.
      "n IN (SELECT n FROM vs WHERE n < 3 UNION SELECT id FROM vp WHERE id > 5)",
  };
  for (const std::string& condition : conditions) ExpectOracleRows(TruthOf(condition));
  // Under WHERE, under OR and NOT, in the blocks of a set operation, under a join.
  const std::vector<std::string> statements = {
      "SELECT id FROM vp WHERE n NOT IN (SELECT n FROM vs WHERE n IS NOT NULL) OR s = 'xyz'",
      "SELECT id FROM vp WHERE NOT (s IN (SELECT s FROM vs WHERE s IS NOT NULL)) AND f NOT IN (SELECT f FROM "
      "vs WHERE f > 2)",
      "SELECT id FROM vp WHERE n IN (SELECT n FROM vs) UNION SELECT id FROM vp WHERE f NOT IN (SELECT n FROM "
      "vs "
      "WHERE n > 2) EXCEPT SELECT id FROM vp WHERE s IN (SELECT s FROM vs WHERE n = 2)",
      "SELECT a.id, b.id FROM vp a JOIN vp b ON b.n = a.n WHERE a.f IN (SELECT f FROM vs WHERE f < 3)",
  };
  for (const std::string& text : statements) ExpectOracleRows(text);
}

TEST_F(InSubquerySetTest, EqualAnyAndNotEqualAllGiveTheRowsOfInAndNotIn) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> subqueries = {
      "SELECT n FROM vs", "SELECT n FROM vs WHERE n IS NOT NULL", "SELECT f FROM vs WHERE n > 100",
      "SELECT f FROM vs", "SELECT s FROM vs WHERE s IS NOT NULL",
  };
  for (const std::string column : {"n", "f", "s"}) {
    for (const std::string& subquery : subqueries) {
      if ((column == std::string("s")) != (subquery.find(" s ") != std::string::npos)) continue;
      const std::string any = TruthOf(column + " = ANY (" + subquery + ")");
      const std::string all = TruthOf(column + " <> ALL (" + subquery + ")");
      SCOPED_TRACE(any);
      const TDiffOutcome own_any = RunOwn(any, true);
      const TDiffOutcome own_all = RunOwn(all, true);
      ASSERT_FALSE(own_any.failed) << own_any.error;
      ASSERT_FALSE(own_all.failed) << own_all.error;
      EXPECT_EQ(own_any.rows, RunOracle(TruthOf(column + " IN (" + subquery + ")"), true).rows);
      EXPECT_EQ(own_all.rows, RunOracle(TruthOf(column + " NOT IN (" + subquery + ")"), true).rows);
    }
  }
}

TEST_F(InSubquerySetTest, NullsInAnInListMakeItUnknownAsSqliteDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  for (const char* condition :
       {"n IN (1, NULL)", "n NOT IN (1, NULL)", "n NOT IN (1, 2)", "s IN ('x', NULL, 'xyz')"})
    ExpectOracleRows(TruthOf(condition));
}

TEST_F(InSubquerySetTest, ThePlanTextMarksTheValueSetAndItsLimitLetsItGo) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text =
      "SELECT id FROM vp WHERE n NOT IN (SELECT n FROM vs WHERE n IS NOT NULL) ORDER BY id";
  const std::string set = RowsAndPlanOnceRead(text);
  EXPECT_NE(set.find("Subquery(uncorrelated, value set, streamed, scope from text, scope tree run, rows "
                     "searched, runs 1)"),
            std::string::npos)
      << set;
  EXPECT_EQ(set.substr(0, set.find('\n')), "1;");
  // Stepped where the table's records are not taken in one search.
  options_.SubqueryValueSetSearched = false;
  const std::string stepped = RowsAndPlanOnceRead(text);
  EXPECT_NE(
      stepped.find("Subquery(uncorrelated, value set, streamed, scope from text, scope tree run, runs 1)"),
      std::string::npos)
      << stepped;
  EXPECT_EQ(stepped.substr(0, stepped.find('\n')), "1;");
  options_.SubqueryValueSetSearched = true;
  // Stored and read back where the values are not hashed as the tree makes the rows.
  options_.SubqueryValueSetStreamed = false;
  const std::string stored = RowsAndPlanOnceRead(text);
  EXPECT_NE(stored.find("Subquery(uncorrelated, value set, scope from text, scope tree run, runs 1)"),
            std::string::npos)
      << stored;
  EXPECT_EQ(stored.substr(0, stored.find('\n')), "1;");
  options_.SubqueryValueSetStreamed = true;
  options_.SubqueryValueSetBytes = 2 * TQVXSubqueryValueSet::kKeyOverhead;
  const std::string limited = RowsAndPlanOnceRead(text);
  EXPECT_NE(limited.find("Subquery(uncorrelated, scope from text, scope tree run, runs 1)"),
            std::string::npos)
      << limited;
  EXPECT_EQ(limited.substr(0, limited.find('\n')), "1;");
  options_.SubqueryValueSetBytes = TQVXEngineOptions().SubqueryValueSetBytes;
  options_.SubqueryValueSet = false;
  const std::string off = RowsAndPlanOnceRead(text);
  EXPECT_NE(off.find("Subquery(uncorrelated, scope from text, scope tree run, runs 1)"), std::string::npos)
      << off;
  EXPECT_EQ(off.substr(0, off.find('\n')), "1;");
  // A correlated subquery keeps its cache, and no value set.
  options_.SubqueryValueSet = true;
  const std::string correlated =
      RowsAndPlanOnceRead("SELECT id FROM vp WHERE n IN (SELECT n FROM vs WHERE vs.f > vp.f)");
  EXPECT_EQ(correlated.find("value set"), std::string::npos) << correlated;
}

TEST_F(InSubquerySetTest, ValuesHashedAsTheTreeMakesThemAnswerAsTheStoredResult) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Values the result table would convert (a computed column of another type or size than its
  // own), a union and a projection at the root, and probes of every type the set is unsure of:
  // the fast paths off and on alike, as SQLite where it reads them alike.
  for (const char* condition :
       {"n IN (SELECT n * 2 FROM vs)", "f NOT IN (SELECT n + 0.5 FROM vs WHERE n IS NOT NULL)",
        "n IN (SELECT -n FROM vs)", "n IN (SELECT n FROM vs WHERE f > 1 UNION SELECT id FROM vp)"})
    ExpectOracleRows(TruthOf(condition));
  for (const char* condition :
       {"s IN (SELECT n FROM vs)", "'2' IN (SELECT n FROM vs)", "s = ANY (SELECT f FROM vs)",
        "s <> ALL (SELECT n FROM vs WHERE n > 2)", "n NOT IN (SELECT n, f FROM vs)"}) {
    const std::string text = TruthOf(condition);
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    EXPECT_EQ(own.error.find("the fast paths change the outcome"), std::string::npos) << own.error;
  }
}

TEST_F(InSubquerySetTest, ValuesTakenByAnIndexWalkAnswerAsSqliteDoes) {
  // Enough rows that a search walks an index between the keys of a subquery's condition: its
  // hits come in key order, and the set must hold exactly the rows a step of the table passes.
  // Nulls in the walked columns, duplicates, a text index, a two-column index, and bounds that
  // take the whole index or none of it.
  std::vector<std::string> texts = {"CREATE TABLE vw (id INTEGER, k INTEGER, f FLOAT, s VARCHAR(10))",
                                    "CREATE INDEX vw_k ON vw (k)", "CREATE INDEX vw_fk ON vw (f, k)",
                                    "CREATE INDEX vw_s ON vw (s)"};
  std::string rows;
  for (int i = 1; i <= 300; ++i) {
    const std::string k = i % 23 == 0 ? "NULL" : std::to_string((i * 37) % 151 - 20);
    const std::string f = i % 19 == 0 ? "NULL" : std::to_string(i % 41) + ".5";
    const std::string text =
        i % 17 == 0 ? "NULL" : "'" + std::string(1, static_cast<char>('a' + i % 26)) + "'";
    rows += (rows.empty() ? "" : ", ") + ("(" + std::to_string(i) + ", " + k + ", " + f + ", " + text + ")");
  }
  texts.push_back("INSERT INTO vw VALUES " + rows);
  ChangeBoth(texts);
  const std::vector<std::string> subqueries = {
      "SELECT k FROM vw WHERE k > 100",
      "SELECT k FROM vw WHERE k BETWEEN 10 AND 14",
      "SELECT k FROM vw WHERE k = 17",
      "SELECT k FROM vw WHERE k < -100",
      "SELECT k FROM vw WHERE k >= -20 AND id > 250",
      "SELECT k FROM vw WHERE f > 38",
      "SELECT k FROM vw WHERE f >= 3 AND f < 4 AND k < 60",
      "SELECT id FROM vw WHERE s = 'q'",
      "SELECT f FROM vw WHERE s > 'x'",
      "SELECT k FROM vw WHERE k > 120 OR k < -18",
  };
  for (const std::string& subquery : subqueries) {
    for (const std::string op : {" IN (", " NOT IN ("}) {
      const std::string text = "SELECT id, CASE WHEN k" + op + subquery + ") THEN 1 WHEN NOT (k" + op +
                               subquery + ")) THEN 0 ELSE 9 END FROM vw ORDER BY id";
      ExpectOracleRows(text);
    }
  }
  // In the blocks of a compound statement, as the compound shapes of the benchmark use it.
  ExpectOracleRows(
      "SELECT id FROM vw WHERE k IN (SELECT k FROM vw WHERE f > 30.0) UNION SELECT id FROM vw WHERE id IN "
      "(SELECT k FROM vw WHERE k > 90) EXCEPT SELECT id FROM vw WHERE f NOT IN (SELECT f FROM vw WHERE k < "
      "0)");
  const std::string plan =
      RowsAndPlanOnceRead("SELECT id FROM vw WHERE id IN (SELECT k FROM vw WHERE k > 100)");
  EXPECT_NE(plan.find("value set, streamed, scope from text, scope tree run, rows searched"),
            std::string::npos)
      << plan;
}

TEST_F(InSubquerySetTest, ValuesOfEachNumberTypeAnswerAsSqliteDoes) {
  // The set takes a searched table's numbers of every stored number type: whole and fractional
  // floats (a whole one shares an integer's key), negatives, duplicates and nulls, probed across
  // types, with and without an index walk; the fast paths off and on (RunOwn), and with a limit
  // of bytes the values pass halfway, as SQLite answers.
  std::vector<std::string> texts = {
      "CREATE TABLE vb (id INTEGER, i8 SHORTINT, i16 SMALLINT, i64 LARGEINT, u8 BYTE, u16 WORD, "
      "sg SINGLE, db FLOAT, cy CURRENCY)",
      "CREATE INDEX vb_i16 ON vb (i16)", "CREATE INDEX vb_db ON vb (db, id)"};
  std::string rows;
  for (int i = 1; i <= 120; ++i) {
    const auto value = [i](int every, const std::string& v) {
      return i % every == 0 ? std::string("NULL") : v;
    };
    const std::string whole = std::to_string(i % 37 - 12);
    const std::string half = std::to_string(i % 29 - 9) + (i % 3 == 0 ? ".5" : ".0");
    rows += (rows.empty() ? "" : ", ") +
            ("(" + std::to_string(i) + ", " + value(11, whole) + ", " + value(13, whole) + ", " +
             value(17, std::to_string((i % 31) * 1000000007LL)) + ", " + value(19, std::to_string(i % 41)) +
             ", " + value(23, std::to_string(i % 43)) + ", " + value(7, half) + ", " + value(9, half) + ", " +
             value(10, half) + ")");
  }
  texts.push_back("INSERT INTO vb VALUES " + rows);
  ChangeBoth(texts);
  const std::vector<std::pair<std::string, std::string>> probes = {
      {"i8", "SELECT i16 FROM vb WHERE i16 > 3"},
      {"i16", "SELECT i8 FROM vb WHERE id > 40"},
      {"id", "SELECT u8 FROM vb WHERE i16 < 0"},
      {"id", "SELECT u16 FROM vb"},
      {"i64", "SELECT i64 FROM vb WHERE id < 60"},
      {"db", "SELECT sg FROM vb WHERE db > 4"},
      {"i8", "SELECT db FROM vb WHERE db < 2"},
      {"sg", "SELECT cy FROM vb WHERE id > 10"},
      {"cy", "SELECT i16 FROM vb WHERE i16 BETWEEN -5 AND 5"},
  };
  for (const int64_t limit : {TQVXEngineOptions().SubqueryValueSetBytes, int64_t{600}}) {
    options_.SubqueryValueSetBytes = limit;
    for (const auto& [probe, subquery] : probes) {
      for (const std::string op : {" IN (", " NOT IN (", " = ANY ("}) {
        if (op == " = ANY (") {
          // SQLite knows no = ANY: it must give the rows IN gives there.
          const std::string text = "SELECT id FROM vb WHERE " + probe + op + subquery + ") ORDER BY id";
          SCOPED_TRACE(text);
          const TDiffOutcome own = RunOwn(text, true);
          ASSERT_FALSE(own.failed) << own.error;
          EXPECT_EQ(own.rows,
                    RunOracle("SELECT id FROM vb WHERE " + probe + " IN (" + subquery + ") ORDER BY id", true)
                        .rows);
          continue;
        }
        ExpectOracleRows("SELECT id, CASE WHEN " + probe + op + subquery + ") THEN 1 WHEN NOT (" + probe +
                         op + subquery + ")) THEN 0 ELSE 9 END FROM vb ORDER BY id");
      }
    }
  }
  options_.SubqueryValueSetBytes = TQVXEngineOptions().SubqueryValueSetBytes;
  const std::string plan =
      RowsAndPlanOnceRead("SELECT id FROM vb WHERE id IN (SELECT u8 FROM vb WHERE i16 > 3)");
  EXPECT_NE(plan.find("value set, streamed, scope from text, scope tree run, rows searched"),
            std::string::npos)
      << plan;
}

}  // namespace
}  // namespace qvx::testing
