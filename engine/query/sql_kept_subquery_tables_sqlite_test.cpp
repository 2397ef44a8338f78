// A subquery's statement takes the base tables it reads from those the query's database
// component keeps open, and hands them back when its tree goes (TQVXEngineOptions::
// KeptSubqueryTables): each statement of a run of new texts still gives SQLite's rows, with rows
// changed, deleted, added and rolled back between them, subqueries nested in one another (each
// holding its table while the inner one runs), one that fails half way, and a derived table.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/local/local_session.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class KeptSubqueryTablesTest : public SqlDifferentialTest {
 protected:
  void CreateTables() {
    ChangeBoth({"CREATE TABLE kt (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER)",
                "INSERT INTO kt VALUES (1, 1, 40), (2, 2, 30), (3, 3, 20), (4, 4, 10), (5, 2, 20)",
                "CREATE TABLE ku (id INTEGER PRIMARY KEY, a INTEGER)",
                "INSERT INTO ku VALUES (1, 2), (2, 3), (3, 7)"});
  }

  // A query compared with SQLite (in order where it has an ORDER BY), or a change made on both
  // sides (in SQLite's words where they differ); a text of ours that fails (a division by zero,
  // where SQLite gives null) must fail.
  struct TStep {
    TStep(const char* sql, bool change = false, bool fails = false,  // NOLINT: a table of texts
          const char* sqlite_sql = nullptr)
        : Sql(sql), Change(change), Fails(fails), SqliteSql(sqlite_sql != nullptr ? sqlite_sql : sql) {}
    std::string Sql;
    bool Change;
    bool Fails;
    std::string SqliteSql;
  };
  void ExpectSqliteSequence(const std::vector<TStep>& steps) {
    for (const TStep& step : steps) {
      SCOPED_TRACE(step.Sql);
      if (step.Change) {
        ASSERT_FALSE(RunOwnOnce(step.Sql, false).failed) << step.Sql;
        ASSERT_FALSE(RunOracle(step.SqliteSql, false).failed) << step.SqliteSql;
        continue;
      }
      TDiffOutcome own = RunOwnOnce(step.Sql, true);
      ASSERT_EQ(own.failed, step.Fails) << own.error;
      if (step.Fails) continue;
      TDiffOutcome oracle = RunOracle(step.Sql, true);
      ASSERT_FALSE(oracle.failed) << oracle.error;
      if (step.Sql.find("ORDER BY") == std::string::npos) {
        std::sort(oracle.rows.begin(), oracle.rows.end());
        std::sort(own.rows.begin(), own.rows.end());
      }
      EXPECT_EQ(own.rows, oracle.rows);
    }
  }
};

TEST_F(KeptSubqueryTablesTest, NewTextsReadingKeptSubqueryTablesGiveSqlitesRows) {
  const std::vector<TStep> steps = {
      "SELECT a, (SELECT count(*) FROM kt AS x WHERE x.b > kt.b) AS c FROM kt ORDER BY id",
      "SELECT id FROM kt WHERE EXISTS (SELECT 1 FROM ku WHERE ku.a = kt.a) ORDER BY id",
      {"UPDATE ku SET a = a + 1", true},
      "SELECT id FROM kt WHERE EXISTS (SELECT 1 FROM ku WHERE ku.a = kt.a) ORDER BY id",
      "SELECT a, (SELECT max(x.b) FROM kt AS x WHERE x.a < kt.a) AS m FROM kt ORDER BY id",
      {"DELETE FROM kt WHERE id = 3", true},
      "SELECT a, (SELECT max(x.b) FROM kt AS x WHERE x.a < kt.a) AS m FROM kt ORDER BY id",
      {"INSERT INTO kt VALUES (6, 5, 5), (7, 0, 50)", true},
      "SELECT a, (SELECT count(*) FROM kt AS x WHERE x.b > kt.b) AS c FROM kt ORDER BY id",
      // Nested: the outer subquery holds its table while the inner one runs.
      "SELECT id FROM kt WHERE a IN (SELECT a FROM ku WHERE a IN (SELECT x.a FROM kt AS x WHERE x.b < 35)) "
      "ORDER BY id",
      {"START TRANSACTION", true, false, "BEGIN"},
      {"UPDATE kt SET b = b + 100 WHERE a = 2", true},
      "SELECT id, (SELECT count(*) FROM kt AS x WHERE x.b > kt.b) AS c FROM kt ORDER BY id",
      {"ROLLBACK", true},
      "SELECT id, (SELECT count(*) FROM kt AS x WHERE x.b > kt.b) AS c FROM kt ORDER BY id",
      // Fails at one row; the next statements still meet tables that serve.
      {"SELECT id, (SELECT 10 / (x.a - 4) FROM kt AS x WHERE x.id = kt.id) AS q FROM kt ORDER BY id", false,
       true},
      "SELECT id FROM kt WHERE b > (SELECT avg(x.b) FROM kt AS x WHERE x.a <> kt.a) ORDER BY id",
      "SELECT d.a FROM (SELECT a FROM kt WHERE b > (SELECT min(b) FROM ku, kt AS y WHERE y.a = ku.a)) AS d "
      "ORDER BY d.a",
      "SELECT id FROM ku WHERE a NOT IN (SELECT a FROM kt) ORDER BY id",
  };
  for (const bool subquery_tables_kept : {false, true}) {
    SCOPED_TRACE(subquery_tables_kept ? "subquery tables kept" : "opened at every build");
    options_.KeptSubqueryTables = subquery_tables_kept;
    ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
    if (subquery_tables_kept) ASSERT_NO_FATAL_FAILURE(ChangeBoth({"DROP TABLE kt", "DROP TABLE ku"}));
    ASSERT_NO_FATAL_FAILURE(CreateTables());
    ASSERT_NO_FATAL_FAILURE(ExpectSqliteSequence(steps));
  }
  options_ = TQVXEngineOptions();
}

}  // namespace
}  // namespace qvx::testing
