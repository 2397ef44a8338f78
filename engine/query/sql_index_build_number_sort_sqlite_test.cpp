// An index built over the records with a key of one whole-number column sorts its keys by the
// numbers drawn out of them (TQVXEngineOptions::IndexBuildNumberSort): the rows read through such
// an index (a temporary index for an ORDER BY or for a join read by key, CREATE INDEX) must come
// as with the keys compared, and as SQLite gives them: negative values and extremes, nulls, keys
// repeated over many rows, ascending and descending.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class IndexBuildNumberSortTest : public SqlDifferentialTest {
 protected:
  // nk: k repeating, negative, extreme and null, w a 64-bit copy of k; nu: u unique.
  void CreateTables() {
    std::string rows;
    for (int id = 1; id <= 60; ++id) {
      const int k = id % 7 == 0 ? -2147483647 : id % 11 == 0 ? 2147483647 : (id * 37) % 23 - 11;
      const std::string value = id % 9 == 0 ? "NULL" : std::to_string(k);
      rows += (rows.empty() ? "" : ", ") + ("(" + std::to_string(id) + ", " + value + ", " + value + ", " +
                                            std::to_string((id * 53) % 61 - 30) + ")");
    }
    ChangeBoth({"CREATE TABLE nk (id INTEGER PRIMARY KEY, k INTEGER, w LARGEINT, u INTEGER)",
                "INSERT INTO nk VALUES " + rows});
  }

  void ExpectSqliteRows(const std::string& text) {
    options_.HashJoinRowLimit = 0;
    ExpectSqliteRowSetUnderEach(text, {{&options_.IndexBuildNumberSort}});
  }
};

TEST_F(IndexBuildNumberSortTest, RowsReadThroughTheIndexAreSqlites) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // Joins read by key through a temporary index of the other side's column.
  for (const char* text : {"SELECT a.id, b.id FROM nk a JOIN nk b ON a.k = b.k WHERE a.id < 20",
                           "SELECT a.id, b.id FROM nk a JOIN nk b ON a.w = b.w WHERE a.u > 10",
                           "SELECT a.id, b.id FROM nk a LEFT JOIN nk b ON a.k = b.u"})
    ExpectSqliteRows(text);
  // Read in the index's order: u is unique, so the order is whole.
  for (const std::string order : {"u DESC", "u"}) {
    const std::string text = "SELECT TOP 7 id, u FROM nk WHERE id > 3 ORDER BY " + order;
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    const TDiffOutcome oracle =
        RunOracle("SELECT id, u FROM nk WHERE id > 3 ORDER BY " + order + " LIMIT 7", true);
    ASSERT_FALSE(own.failed) << own.error;
    EXPECT_EQ(own.rows, oracle.rows);
    // TOP's rows read along the index, not sorted in memory.
    options_.TopRowsSortedInMemory = false;
    EXPECT_NE(RowsAndPlanOnceRead(text).find("sort: index"), std::string::npos) << RowsAndPlanOnceRead(text);
  }
  // An index made over the rows there.
  ChangeBoth({"CREATE INDEX nk_k ON nk (k)", "CREATE INDEX nk_w ON nk (w DESC)"});
  for (const char* text : {"SELECT id FROM nk WHERE k BETWEEN -5 AND 5", "SELECT id FROM nk WHERE w > 3",
                           "SELECT id FROM nk WHERE k IS NULL", "SELECT id FROM nk WHERE w < -100"})
    ExpectSqliteRows(text);
}

}  // namespace
}  // namespace qvx::testing
