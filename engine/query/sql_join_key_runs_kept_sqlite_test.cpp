// A join that reads its scanned side by key, driven by a join below it, takes the rows it read for
// a key again for the driving rows of the same key that follow (JoinKeyRunsKept), against every
// driving row reading its key anew (off): the same rows in the same order, SQLite's, and fewer
// records read. The driving keys repeat in runs, with keys no row has between them; the scanned
// side has a WHERE of its own, an ON term that reads the driving row and a key lengthened by the
// WHERE; rows written to it between two runs are met by the second.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlJoinKeyRunsKeptTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    // Every join reads its side by key: none is hashed.
    options_.HashJoinRowLimit = 0;
    // d's keys come in runs in its own order; t holds 1-3 rows of each key 1..5 (none of 6).
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE d (a INTEGER PRIMARY KEY, k INTEGER, v INTEGER)",
        "CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER, c INTEGER, x VARCHAR(10))",
        "CREATE INDEX t_bc ON t (b, c)",
        "INSERT INTO d VALUES (1, 2, 5), (2, 2, 1), (3, 2, 9), (4, 6, 0), (5, 1, 3), (6, 1, 7), "
        "(7, NULL, 1), (8, 1, 2), (9, 3, 4), (10, 3, 8), (11, 5, 6), (12, 5, 1)",
        "INSERT INTO t VALUES (1, 1, 1, 't1'), (2, 1, 2, 't2'), (3, 2, 1, 't3'), (4, 2, 2, 't4'), "
        "(5, 2, 3, 't5'), (6, 3, 1, 't6'), (7, 4, 2, 't7'), (8, 5, 2, 't8'), (9, 5, 1, 't9')",
        "CREATE TABLE u (a INTEGER PRIMARY KEY, b INTEGER)",
        "INSERT INTO u VALUES (1, 2), (2, 5), (3, 1), (4, 3)",
    }));
  }

  // The rows of the query as options_ stand, in the order the engine gives them, its plan, and
  // the records read from t meanwhile.
  std::vector<std::string> Rows(const std::string& text, std::string& plan, int64_t& t_read) {
    std::vector<std::string> rows;
    t_read = RecordsOfTableReadWhile("t", [&] { rows = RowsOfShipData(text, plan); });
    return rows;
  }
};

TEST_F(SqlJoinKeyRunsKeptTest, AKeySoughtAgainGivesTheRowsReadForItBefore) {
  // u's rows drive d's by key, so that the rows of one key of d come one after another.
  const std::string below = "SELECT u.a, d.a, t.a, t.x FROM u JOIN d ON d.k = u.b ";
  const std::string texts[] = {
      below + "JOIN t ON t.b = d.k",
      below + "JOIN t ON t.b = d.k AND t.c < d.v WHERE t.x <> 't4'",
      below + "LEFT JOIN t ON t.b = d.k AND t.x > 't2'",
      // The WHERE's equality on c lengthens the key: one row of each of keys 2, 1 and 5, none of 3.
      below + "JOIN t ON t.b = d.k WHERE t.c = 2",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string kept_plan;
    std::string plan;
    int64_t kept_read = 0;
    int64_t read = 0;
    // Without the runs kept first: a later run of a text may read a record more (its tables kept
    // open), which must not pass for a run kept.
    options_.JoinKeyRunsKept = false;
    const std::vector<std::string> anew = Rows(text, plan, read);
    options_.JoinKeyRunsKept = true;
    const std::vector<std::string> kept = Rows(text, kept_plan, kept_read);
    EXPECT_NE(kept_plan.find("key probe"), std::string::npos) << kept_plan;
    EXPECT_EQ(kept_plan, plan);
    EXPECT_EQ(kept, anew);
    EXPECT_LT(kept_read, read);
    ExpectSameRowSetAsOracle(text);
  }
}

TEST_F(SqlJoinKeyRunsKeptTest, RowsWrittenToTheTableReadByKeyAreSeenByTheNextRun) {
  const std::string text = "SELECT u.a, d.a, t.a FROM u JOIN d ON d.k = u.b JOIN t ON t.b = d.k";
  ExpectSameRowSetAsOracle(text);
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({
      "INSERT INTO t VALUES (10, 2, 4, 't10'), (11, 1, 3, 't11')",
      "UPDATE t SET b = 3 WHERE a IN (1, 9)",
      "DELETE FROM t WHERE a = 3",
  }));
  ExpectSameRowSetAsOracle(text);
}

}  // namespace
}  // namespace qvx::testing
