// The base tables under a join of paired columns open without a search for their first row
// (JoinTablesOpenUnpositioned): the join steps its driving table to its first row and reads its
// other side by key or from the table's records. The rows must be SQLite's with the switch on and
// off, whichever way the other side is read (in memory or by key), with a WHERE of the other
// side's own, outer joins, a chain of joins that pipelines its rows, an order taken from the
// driving table and a driving table with no rows; and the searches saved show as fewer records
// read from the other side's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlJoinTablesUnpositionedTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE d (a INTEGER PRIMARY KEY, k INTEGER, v INTEGER)",
        "CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER, c INTEGER, x VARCHAR(10))",
        "CREATE INDEX t_b ON t (b)",
        "CREATE TABLE u (a INTEGER PRIMARY KEY, b INTEGER)",
        "CREATE TABLE e (a INTEGER PRIMARY KEY, k INTEGER)",
        "INSERT INTO d VALUES (1, 2, 5), (2, 2, 1), (3, 6, 9), (4, 1, 0), (5, NULL, 3), (6, 3, 7)",
        "INSERT INTO t VALUES (1, 1, 1, 't1'), (2, 1, 2, 't2'), (3, 2, 1, 't3'), (4, 2, 2, 't4'), "
        "(5, 3, 3, 't5'), (6, 4, 1, 't6'), (7, NULL, 2, 't7')",
        "INSERT INTO u VALUES (1, 2), (2, 5), (3, 1), (4, 3), (5, 6)",
    }));
  }

  // The records read from t while the text runs as options_ stand.
  int64_t RecordsOfTRead(const std::string& text, std::string& plan) {
    return RecordsOfTableReadWhile("t", [&] { RowsOfShipData(text, plan); });
  }
};

TEST_F(SqlJoinTablesUnpositionedTest, RowsAreSqlitesWhicheverWayTheOtherSideIsRead) {
  const std::string texts[] = {
      "SELECT d.a, t.a FROM d JOIN t ON t.b = d.k",
      "SELECT d.a, t.a FROM d JOIN t ON t.c = d.k",
      "SELECT d.a, t.x FROM d JOIN t ON t.a = d.k WHERE t.c = 1",
      "SELECT d.a, t.x FROM d LEFT JOIN t ON t.c = d.k WHERE t.x IS NULL OR t.x > 't2'",
      "SELECT d.a, t.a FROM d LEFT JOIN t ON t.b = d.k AND t.c > 1",
      "SELECT d.a, t.a FROM t RIGHT JOIN d ON t.b = d.k",
      "SELECT u.a, d.a, t.a FROM u JOIN d ON d.k = u.b JOIN t ON t.b = d.k WHERE t.x <> 't4'",
      "SELECT d.a, u.a FROM d, u WHERE u.a = d.k AND d.v > 2",
      "SELECT d.a, t.a FROM d JOIN t ON t.b = d.k ORDER BY d.v",
      "SELECT e.a, t.a FROM e JOIN t ON t.b = e.k",
  };
  // The other side read into memory, and read by key (no side kept in memory).
  for (const int32_t hashed_rows : {TQVXEngineOptions().HashJoinRowLimit, 0}) {
    SCOPED_TRACE(hashed_rows);
    for (const std::string& text : texts) {
      options_.HashJoinRowLimit = hashed_rows;
      ExpectSqliteRowSetUnderEach(text, {{&options_.JoinTablesOpenUnpositioned}});
    }
  }
}

TEST_F(SqlJoinTablesUnpositionedTest, TheOtherSideIsNotSearchedForAFirstRowItNeverShows) {
  // t read into memory (no index of its own leads with c), then by key through its index on b.
  const struct {
    std::string text;
    int32_t hashed_rows;
    const char* strategy;
  } cases[] = {
      {"SELECT d.a, t.a FROM d JOIN t ON t.c = d.k WHERE t.x <> 't4'", TQVXEngineOptions().HashJoinRowLimit,
       "hash"},
      {"SELECT d.a, t.a FROM d JOIN t ON t.b = d.k WHERE t.c = 2", 0, "key probe"},
      {"SELECT d.a, t.a FROM d LEFT JOIN t ON t.b = d.k", 0, "key probe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    options_.HashJoinRowLimit = c.hashed_rows;
    std::string plan_on;
    std::string plan_off;
    options_.JoinTablesOpenUnpositioned = false;
    // A first run keeps the tables open, and the index a read by key makes, for both runs measured.
    RecordsOfTRead(c.text, plan_off);
    const int64_t read_off = RecordsOfTRead(c.text, plan_off);
    options_.JoinTablesOpenUnpositioned = true;
    const int64_t read_on = RecordsOfTRead(c.text, plan_on);
    EXPECT_LT(read_on, read_off) << plan_on;
    EXPECT_NE(plan_on.find(c.strategy), std::string::npos) << plan_on;
    ExpectSameRowSetAsOracle(c.text);
  }
}

}  // namespace
}  // namespace qvx::testing
