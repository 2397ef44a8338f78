// A subquery's statement takes its result table from the tables its database keeps and hands it
// back when its tree goes (TQVXEngineOptions::KeptSubqueryResultTables): each statement still
// gives SQLite's rows where subqueries of the same columns nest in one another, run again for
// each outer row, share a keeper of one table with the statement's root, or fail half way.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class KeptSubqueryResultTablesTest : public SqlDifferentialTest {
 protected:
  void CreateTable() {
    ChangeBoth({"CREATE TABLE ks (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s VARCHAR(10))",
                "INSERT INTO ks VALUES (1, 1, 40, 'pear'), (2, 2, 30, 'fig'), (3, 3, 20, 'kiwi'), "
                "(4, 4, 10, 'plum'), (5, 2, 20, 'lime')"});
  }

  // Each statement after the one before, so that each may take what the last one kept. A text
  // of ours that fails (a division by zero, where SQLite gives null) must fail as it runs.
  struct TStep {
    TStep(const char* sql, bool fails = false) : Sql(sql), Fails(fails) {}  // NOLINT: a table of texts
    std::string Sql;
    bool Fails;
  };
  void ExpectSqliteSequence(const std::vector<TStep>& steps) {
    for (const TStep& step : steps) {
      const std::string& text = step.Sql;
      SCOPED_TRACE(text);
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_EQ(own.failed, step.Fails) << own.error;
      if (step.Fails) continue;
      TDiffOutcome oracle = RunOracle(text, true);
      ASSERT_FALSE(oracle.failed) << oracle.error;
      if (text.find("ORDER BY") == std::string::npos) {
        std::sort(oracle.rows.begin(), oracle.rows.end());
        std::sort(own.rows.begin(), own.rows.end());
      }
      EXPECT_EQ(own.rows, oracle.rows);
      EXPECT_EQ(own.names, oracle.names);
    }
  }
};

TEST_F(KeptSubqueryResultTablesTest, SubqueriesGiveSqlitesRowsWithTheirTablesKept) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  const std::vector<TStep> texts = {
      "SELECT a, (SELECT max(b) FROM ks AS x WHERE x.a < ks.a) AS m FROM ks ORDER BY id",
      "SELECT a, (SELECT count(*) FROM ks AS x WHERE x.b > ks.b) AS m FROM ks ORDER BY id",
      // Subqueries of one column each, nested: the inner one runs while the outer holds its table.
      "SELECT id FROM ks WHERE a IN (SELECT a FROM ks WHERE b IN (SELECT b FROM ks WHERE a > 2)) ORDER BY id",
      "SELECT id FROM ks WHERE b > (SELECT avg(b) FROM ks) AND a < (SELECT max(a) FROM ks) ORDER BY id",
      "SELECT id, CASE WHEN b > (SELECT avg(b) FROM ks) THEN a * 2 ELSE b END AS v FROM ks ORDER BY id",
      "SELECT id FROM ks WHERE EXISTS (SELECT 1 FROM ks AS x WHERE x.b < ks.b AND x.a <> ks.a) ORDER BY id",
      "SELECT DISTINCT a FROM ks WHERE a NOT IN (SELECT DISTINCT a FROM ks AS x WHERE x.b > 25)",
      "SELECT s FROM ks WHERE s IN (SELECT s FROM ks AS x WHERE x.a = ks.a ORDER BY s) ORDER BY s",
      // A subquery that fails at one row: the next statements still meet tables that serve.
      {"SELECT id, (SELECT 10 / (x.a - 3) FROM ks AS x WHERE x.id = ks.id) AS q FROM ks ORDER BY id", true},
      {"SELECT id FROM ks WHERE a < (SELECT max(10 / (x.a - 3)) FROM ks AS x WHERE x.b > 15)", true},
      "SELECT a, (SELECT min(s) FROM ks AS x WHERE x.a = ks.a) AS m FROM ks ORDER BY id",
      "SELECT id FROM ks WHERE a = (SELECT max(a) FROM ks AS x WHERE x.b > 15) ORDER BY id",
      "SELECT id FROM ks WHERE a = (SELECT max(a) FROM ks AS x WHERE x.b > (SELECT min(b) FROM ks))",
      "SELECT a, (SELECT max(b) FROM ks AS x WHERE x.a < ks.a) AS m FROM ks ORDER BY id",
  };
  for (const size_t kept : {size_t{1}, TQVXEngineOptions().KeptResultTables}) {
    for (const bool subqueries_kept : {false, true}) {
      SCOPED_TRACE("kept " + std::to_string(kept) + (subqueries_kept ? ", subqueries'" : ", roots' only"));
      options_.KeptResultTables = kept;
      options_.KeptSubqueryResultTables = subqueries_kept;
      ASSERT_NO_FATAL_FAILURE(ExpectSqliteSequence(texts));
    }
  }
  options_ = TQVXEngineOptions();
}

TEST_F(KeptSubqueryResultTablesTest, ASubqueryHandsItsTableBackAndTheNextRunTakesIt) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  // Uncorrelated subqueries of columns of their own each, run once and stored: what the keeper
  // holds once the query closed tells whose tables came back.
  const std::string text =
      "SELECT id FROM ks WHERE b > (SELECT avg(b) FROM ks) "
      "AND a < (SELECT max(a) FROM ks AS x WHERE x.b > 15) ORDER BY id";
  for (const bool subqueries_kept : {false, true}) {
    SCOPED_TRACE(subqueries_kept ? "subqueries'" : "roots' only");
    options_.KeptSubqueryResultTables = subqueries_kept;
    ship_db_->ResultTables().Clear();
    for (int run = 0; run < 2; ++run) {
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(text);
      query.Open();
      EXPECT_EQ(RowsOfQuery(query), RunOracle(text, true).rows);
      query.Close();
      // The root's table, and each subquery's where they are kept; the second run took them all.
      EXPECT_EQ(ship_db_->ResultTables().TableCount(), subqueries_kept ? 3u : 1u);
    }
  }
  options_ = TQVXEngineOptions();
}

}  // namespace
}  // namespace qvx::testing
