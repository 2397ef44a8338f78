// GROUP BY held in a table of groups in memory whose keys are fixed-width numbers finds its groups
// by the keys hashed (TQVXEngineOptions::GroupKeysHashed), and must give SQLite's rows and, with
// the switch on and off, the same rows in the same order:
// - keys of whole numbers, large integers, Doubles (0 and -0 one group), nulls as one group, one
//   and two columns; texts (case differs, accents the collator calls equal) on the ordered way;
// - COUNT, SUM, MIN, MAX, AVG over groups whose values are all null, DISTINCT aggregates, HAVING,
//   many groups, no rows, and a SUM of whole numbers past the 64-bit range (an error either way);
// - a prepared query run again with new values, whose table of groups serves run after run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/table/engine_options.h"

namespace qvx::testing {
namespace {

class GroupKeysHashedTest : public SqlDifferentialTest {
 protected:
  // gt: k and g repeat (k null twice), b holds large integers, f holds 0, -0 and nulls, n is null
  // in every row of g = 3, s holds case and accent variants and a null.
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE gt (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, b LARGEINT, f FLOAT, n INTEGER, "
         "s VARCHAR(12))",
         "INSERT INTO gt VALUES (1, 3, 1, 5000000000, 0.0, 4, 'keel'), (2, 1, 2, -7, 1.5, 2, 'Keel'), "
         "(3, 3, 1, 5000000000, -0.0, 4, 'keel'), (4, NULL, 3, NULL, NULL, NULL, NULL), "
         "(5, 2, 1, 12, 1.5, 9, 'mast'), (6, NULL, 3, 12, 2.5, NULL, 'davit'), "
         "(7, 1, 2, -7, 1.5, -3, 'Keel'), (8, 2, 3, 40, NULL, NULL, 'davit'), "
         "(9, 3, 1, 12, 0.0, 4, 'mast'), (10, 4, 2, 40, 2.5, 1, 'caf\xC3\xA9'), "
         "(11, 4, 2, 5000000000, 2.5, 1, 'cafe\xCC\x81'), (12, 1, 2, -7, -1.25, 7, 'keel')",
         "CREATE TABLE big (id INTEGER PRIMARY KEY, k INTEGER, v INTEGER)",
         "CREATE TABLE huge (id INTEGER PRIMARY KEY, k INTEGER, v LARGEINT)",
         "INSERT INTO huge VALUES (1, 1, 9223372036854775000), (2, 2, 5), (3, 1, 9223372036854775000)"});
    std::string rows = "INSERT INTO big VALUES ";
    for (int32_t i = 1; i <= 3000; ++i)
      rows += (i > 1 ? ", (" : "(") + std::to_string(i) + ", " + std::to_string((i * 7919) % 1009) + ", " +
              std::to_string(i % 13) + ")";
    ChangeBoth({rows});
  }

  // Ours with the switch off and on: the same rows in the same order, and the way taken or not.
  void ExpectSameRowsEitherWay(const std::string& text, bool hashed) {
    SCOPED_TRACE(text);
    options_.GroupKeysHashed = false;
    const TDiffOutcome ordered = RunOwnOnce(text, true, true);
    options_.GroupKeysHashed = true;
    const TDiffOutcome fast = RunOwnOnce(text, true, true);
    ASSERT_FALSE(ordered.failed) << ordered.error;
    ASSERT_FALSE(fast.failed) << fast.error;
    EXPECT_EQ(fast.rows, ordered.rows);
    const std::string plan = RowsAndPlanOnceRead(text);
    EXPECT_EQ(plan.find("keys hashed") != std::string::npos, hashed) << plan;
  }
};

TEST_F(GroupKeysHashedTest, GroupsGiveSqlitesRowsInTheOrderedWaysOrder) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  struct TCase {
    const char* text;
    bool hashed;
    // SQLite's text where the dialects differ; "" where SQLite means something else (its texts
    // compare by their bytes, not by the collator).
    const char* oracle = nullptr;
  };
  const std::vector<TCase> cases = {
      {"SELECT k, COUNT(*), SUM(n), MIN(n), MAX(n), AVG(n), COUNT(n) FROM gt GROUP BY k", true},
      {"SELECT g, k, COUNT(*), MAX(f), MIN(f), SUM(f) FROM gt GROUP BY g, k", true},
      {"SELECT b, COUNT(*), MIN(s), MAX(k) FROM gt GROUP BY b", true},
      // 0 and -0 are one group, as are the nulls.
      {"SELECT f, COUNT(*), SUM(b) FROM gt GROUP BY f", true},
      // Every value of group 3 is null: SUM, MIN, MAX and AVG are null, COUNT 0.
      {"SELECT g, SUM(n), MIN(n), MAX(n), AVG(n), COUNT(n), COUNT(*) FROM gt GROUP BY g", true},
      {"SELECT k, SUM DISTINCT (n), AVG DISTINCT (f), COUNT DISTINCT (g) FROM gt GROUP BY k", true,
       "SELECT k, SUM(DISTINCT n), AVG(DISTINCT f), COUNT(DISTINCT g) FROM gt GROUP BY k"},
      {"SELECT k, COUNT(*) FROM gt GROUP BY k HAVING COUNT(*) > 2", true},
      {"SELECT g, MAX(b) FROM gt GROUP BY g HAVING SUM(n) > 5 OR MIN(f) < 0", true},
      {"SELECT k, s, COUNT(*) FROM gt WHERE id < 10 GROUP BY k, s", false},
      {"SELECT k, COUNT(*), MAX(v), SUM(v) FROM big GROUP BY k", true},
      {"SELECT v, k, COUNT(*) FROM big WHERE id > 1500 GROUP BY v, k", true},
      {"SELECT k, COUNT(*) FROM gt WHERE id > 100 GROUP BY k", true, ""},
      // Texts go the ordered way: case tells them apart, the two spellings of "café" are one.
      {"SELECT s, COUNT(*), MAX(n) FROM gt GROUP BY s", false, ""},
      {"SELECT s, k, COUNT(*) FROM gt GROUP BY s, k", false, ""},
  };
  for (const TCase& c : cases) {
    ExpectSameRowsEitherWay(c.text, c.hashed);
    // Every fast path off, then on.
    if (c.oracle == nullptr || *c.oracle != '\0')
      ExpectSameRowSetAsOracle(c.text, c.oracle ? c.oracle : c.text);
  }
}

TEST_F(GroupKeysHashedTest, AnIntegerSumPastItsRangeFailsEitherWay) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text = "SELECT k, SUM(v) FROM huge GROUP BY k";
  for (const bool hashed : {false, true}) {
    options_.GroupKeysHashed = hashed;
    const TDiffOutcome own = RunOwnOnce(text, true);
    EXPECT_TRUE(own.failed) << hashed;
    EXPECT_NE(own.error.find("Integer overflow"), std::string::npos) << own.error;
  }
  ExpectSqliteRowSetUnderEach("SELECT k, SUM(v) FROM huge WHERE id > 1 GROUP BY k",
                              {{&options_.GroupKeysHashed}});
}

TEST_F(GroupKeysHashedTest, APreparedGroupingRunAgainGivesEachRunsGroups) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::string text =
      "SELECT k, COUNT(*), MAX(f), SUM(n), SUM DISTINCT (g) FROM gt WHERE id >= :lo AND id <= :hi GROUP BY k";
  // More groups than the run before, fewer, none, and the first again.
  const std::vector<std::pair<int32_t, int32_t>> ranges = {{1, 3},   {1, 12}, {5, 8},
                                                           {20, 30}, {1, 3},  {4, 11}};
  for (const bool hashed : {false, true}) {
    options_.GroupKeysHashed = hashed;
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Prepare();
    for (const auto& [lo, hi] : ranges) {
      SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi) + (hashed ? " hashed" : ""));
      query.Params().ParamByName("lo").SetAsInteger(lo);
      query.Params().ParamByName("hi").SetAsInteger(hi);
      query.Open();
      TDiffRows rows = RowsOfQuery(query);
      const std::string plan = PlanText(query);
      query.Close();
      TDiffOutcome oracle = RunOracle(
          "SELECT k, COUNT(*), MAX(f), SUM(n), SUM(DISTINCT g) FROM gt WHERE id >= " + std::to_string(lo) +
              " AND id <= " + std::to_string(hi) + " GROUP BY k",
          true);
      ASSERT_FALSE(oracle.failed) << oracle.error;
      std::sort(rows.begin(), rows.end());
      std::sort(oracle.rows.begin(), oracle.rows.end());
      EXPECT_EQ(rows, oracle.rows);
      EXPECT_EQ(plan.find("keys hashed") != std::string::npos, hashed) << plan;
    }
  }
}

}  // namespace
}  // namespace qvx::testing
