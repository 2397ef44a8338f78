// A base table stepped by the operator above it (a grouping, TOP, a join's driving side, a
// subquery run for each outer row) reads the rows of the key or index range its WHERE fixes in one
// go and lends them to its operator (TQVXEngineOptions::TableKeyRowsLent): every statement must
// give the rows, in the order, of the table searched and stepped, and SQLite's rows. The records
// lie in another order than their keys; the key column holds nulls and repeats; one index keeps
// its column descending; bounds of other types (a fraction, a text, a null), an empty range and a
// term that fails on a row of the key are met, and so are prepared trees run again over changed
// rows and new values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/table/engine_options.h"

namespace qvx::testing {
namespace {

// How a case's table is read with the switch on: lent by key, lent by range, stepped (neither),
// or either way (a shape whose operators choose by sizes the case does not fix).
enum class TLent { kKey, kRange, kNone, kAny };

class TableKeyRowsLentTest : public SqlDifferentialTest {
 protected:
  using TOwnRun = TOwnQueryRun;

  // tl: (k, u) ascending, v descending; k and v hold nulls, k and u repeat, the records lie out
  // of key order. tm: the other side of the joins and the outer rows of the subqueries.
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE tl (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, v INTEGER, x FLOAT)",
         "CREATE INDEX tl_ku ON tl (k, u)", "CREATE INDEX tl_v ON tl (v DESC)",
         "INSERT INTO tl VALUES (1, 20, 3, 5, 1.5), (2, 30, 1, 9, 2.5), (3, 20, 1, NULL, 0.5), "
         "(4, 40, 2, 7, NULL), (5, 10, 9, 1, 4.0), (6, 30, 1, 5, -1.0), (7, 20, 3, 3, 2.0), "
         "(8, 20, 0, 6, 7.25), (9, NULL, 1, 2, 3.0), (10, 25, 2, NULL, 1.0), (11, 40, 4, 8, 0.25), "
         "(12, NULL, 5, 4, 6.0), (13, 20, 2, 9, 1.75)",
         "CREATE TABLE tm (id INTEGER PRIMARY KEY, k INTEGER, w INTEGER)",
         "INSERT INTO tm VALUES (1, 20, 100), (2, 30, 200), (3, 40, 300), (4, 50, 400), (5, NULL, 500), "
         "(6, 20, 600)"});
  }

  // A new statement for text, each row read, and its plan once read.
  static TOwnRun Run(const std::string& text) { return RunOwnQuery(text); }

  static TLent LentIn(const std::string& plan) {
    if (plan.find("rows lent by range") != std::string::npos) return TLent::kRange;
    if (plan.find("rows lent by key") != std::string::npos) return TLent::kKey;
    return TLent::kNone;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(TableKeyRowsLentTest, RowsLentAreTheRowsAndOrderOfTheTableStepped) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  struct TCase {
    const char* text;
    // SQLite's text where it differs; "" where SQLite's rules differ (a null or text bound, TOP
    // without an order) and only the table stepped is compared.
    const char* oracle;
    TLent lent;
  };
  const TCase cases[] = {
      // Groupings over a key, a range on the first column, a key and a range after it.
      {"SELECT u, COUNT(*), SUM(x) FROM tl WHERE k = 20 GROUP BY u", nullptr, TLent::kKey},
      {"SELECT k, COUNT(*), MAX(id) FROM tl WHERE k >= 20 AND k <= 30 GROUP BY k", nullptr, TLent::kRange},
      {"SELECT u, MAX(id) FROM tl WHERE k BETWEEN 15 AND 30 GROUP BY u", nullptr, TLent::kRange},
      {"SELECT u, COUNT(*) FROM tl WHERE k = 20 AND u > 1 GROUP BY u", nullptr, TLent::kRange},
      {"SELECT u, SUM(id) FROM tl WHERE k = 20 AND u BETWEEN 1 AND 2 AND x > 0 GROUP BY u", nullptr,
       TLent::kRange},
      {"SELECT u, COUNT(*) FROM tl WHERE 20 = k AND 2 >= u GROUP BY u", nullptr, TLent::kRange},
      {"SELECT k, COUNT(*) FROM tl WHERE k > 20 GROUP BY k", nullptr, TLent::kRange},
      {"SELECT k, COUNT(*) FROM tl WHERE k >= 25 AND k > 20 AND k < 99 GROUP BY k", nullptr, TLent::kRange},
      // The descending index: its walk starts at the upper bound.
      {"SELECT v, COUNT(*) FROM tl WHERE v < 7 AND v >= 2 GROUP BY v", nullptr, TLent::kRange},
      {"SELECT v, MIN(id) FROM tl WHERE v <= 8 GROUP BY v", nullptr, TLent::kRange},
      // An empty range, and bounds that cross.
      {"SELECT k, COUNT(*) FROM tl WHERE k >= 100 AND k <= 200 GROUP BY k", nullptr, TLent::kRange},
      {"SELECT u, COUNT(*) FROM tl WHERE k BETWEEN 30 AND 20 GROUP BY u", nullptr, TLent::kRange},
      {"SELECT u, COUNT(*) FROM tl WHERE k = 99 GROUP BY u", nullptr, TLent::kKey},
      // Bounds a whole-number column does not hold as they are: left out, the others serve; none
      // left where the walk would start, the table is stepped.
      {"SELECT k, COUNT(*) FROM tl WHERE k > 15 AND k < 30.5 GROUP BY k", nullptr, TLent::kRange},
      {"SELECT k, COUNT(*) FROM tl WHERE k >= 19.5 AND k <= 30 GROUP BY k", nullptr, TLent::kNone},
      {"SELECT k, COUNT(*) FROM tl WHERE k >= '20' GROUP BY k", "", TLent::kNone},
      {"SELECT k, COUNT(*) FROM tl WHERE k >= NULL GROUP BY k", "", TLent::kNone},
      {"SELECT u, COUNT(*) FROM tl WHERE k = 20 AND u >= NULL GROUP BY u", "", TLent::kKey},
      {"SELECT u, COUNT(*) FROM tl WHERE k = 20 AND u > 1.5 GROUP BY u", nullptr, TLent::kKey},
      {"SELECT k, COUNT(*) FROM tl WHERE k >= 5000000000 GROUP BY k", nullptr, TLent::kNone},
      // A range on the descending column's lower side only: nothing bounds the walk's start.
      {"SELECT v, COUNT(*) FROM tl WHERE v > 4 GROUP BY v", nullptr, TLent::kNone},
      // TOP, along the key's index and in record order.
      {"SELECT TOP 2 id, u FROM tl WHERE k = 20 ORDER BY k, u",
       "SELECT id, u FROM tl WHERE k = 20 ORDER BY k, u, id LIMIT 2", TLent::kKey},
      {"SELECT TOP 3 id, k FROM tl WHERE k >= 20 AND k <= 40", "", TLent::kRange},
      {"SELECT TOP 2 id FROM tl WHERE k = 20 AND u = 3", "", TLent::kKey},
      // Joins driven by the table read by key or range, the other side probed or hashed.
      {"SELECT l.id, m.w FROM tl l INNER JOIN tm m ON m.id = l.u WHERE l.k = 20", nullptr, TLent::kKey},
      {"SELECT l.id, m.w FROM tl l INNER JOIN tm m ON m.k = l.k WHERE l.k >= 20 AND l.k <= 30", nullptr,
       TLent::kRange},
      {"SELECT l.id, m.id FROM tl l LEFT JOIN tm m ON m.k = l.k WHERE l.k BETWEEN 25 AND 40", nullptr,
       TLent::kAny},
      {"SELECT m.id, COUNT(*) FROM tm m INNER JOIN tl l ON l.k = m.k WHERE l.u = 1 AND l.k = 30 GROUP BY "
       "m.id",
       nullptr, TLent::kAny},
      // Correlated subqueries run again for each outer row.
      {"SELECT id FROM tm m WHERE EXISTS (SELECT * FROM tl l WHERE l.k = m.k AND l.u > 1)", nullptr,
       TLent::kAny},
      {"SELECT id FROM tm m WHERE m.id IN (SELECT u FROM tl l WHERE l.k = m.k)", nullptr, TLent::kAny},
      {"SELECT id FROM tm m WHERE EXISTS (SELECT * FROM tl l WHERE l.k >= m.k AND l.k <= m.k + 5)", nullptr,
       TLent::kAny},
      {"SELECT id, (SELECT COUNT(*) FROM tl l WHERE l.k > m.k) FROM tm m", nullptr, TLent::kAny},
      // Set operations over sides read by key and by range.
      {"SELECT id FROM tl WHERE k = 20 UNION SELECT id FROM tl WHERE k BETWEEN 30 AND 40", nullptr,
       TLent::kAny},
      {"SELECT u FROM tl WHERE k = 20 EXCEPT SELECT u FROM tl WHERE k > 25", nullptr, TLent::kAny},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Small driving sides are read whole and lent by the join instead: here they are stepped.
    options_.JoinDrivingRowScanRows = 0;
    options_.TableKeyRowsLent = false;
    const TOwnRun stepped = Run(c.text);
    options_.TableKeyRowsLent = true;
    const TOwnRun lent = Run(c.text);
    options_.JoinDrivingRowScanRows = TQVXEngineOptions().JoinDrivingRowScanRows;
    ASSERT_FALSE(stepped.failed) << stepped.error;
    ASSERT_FALSE(lent.failed) << lent.error;
    EXPECT_EQ(lent.rows, stepped.rows);
    EXPECT_EQ(LentIn(stepped.plan), TLent::kNone) << stepped.plan;
    if (c.lent != TLent::kAny) EXPECT_EQ(LentIn(lent.plan), c.lent) << lent.plan;
    if (c.oracle != nullptr && *c.oracle == '\0') continue;
    const TDiffOutcome oracle = RunOracle(c.oracle != nullptr ? c.oracle : c.text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    if (c.oracle != nullptr) {
      EXPECT_EQ(lent.rows, oracle.rows);
    } else {
      EXPECT_EQ(Sorted(lent.rows), Sorted(oracle.rows));
    }
  }
}

// The shapes the bench's prepared statements take: a driving side of one row by its key and a
// grouping of a range, each read by key with the switch on.
TEST_F(TableKeyRowsLentTest, AKeyProbesDrivingSideAndAGroupedRangeAreLent) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  options_.JoinDrivingRowScanRows = 0;
  const TOwnRun join = Run("SELECT m.id, l.id, l.x FROM tm m INNER JOIN tl l ON l.k = m.k WHERE m.id = 2");
  const TOwnRun group = Run("SELECT u, COUNT(*), SUM(x) FROM tl WHERE k >= 20 AND k <= 30 GROUP BY u");
  ASSERT_FALSE(join.failed) << join.error;
  ASSERT_FALSE(group.failed) << group.error;
  EXPECT_NE(join.plan.find("rows lent by key"), std::string::npos) << join.plan;
  EXPECT_NE(group.plan.find("rows lent by range"), std::string::npos) << group.plan;
  EXPECT_EQ(
      Sorted(join.rows),
      Sorted(RunOracle("SELECT m.id, l.id, l.x FROM tm m INNER JOIN tl l ON l.k = m.k WHERE m.id = 2", true)
                 .rows));
  options_.JoinDrivingRowScanRows = TQVXEngineOptions().JoinDrivingRowScanRows;
}

// A term that fails on a row of the key fails the statement as the table's own stepping does;
// a table with BLOB fields is stepped.
TEST_F(TableKeyRowsLentTest, AFailingRowFailsAsSteppedAndABlobTableIsStepped) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(
      {"CREATE TABLE tf (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, b BLOB)",
       "CREATE INDEX tf_k ON tf (k)",
       "INSERT INTO tf (id, k, u) VALUES (1, 5, 2), (2, 5, 0), (3, 6, 0), (4, 5, 4)",
       "CREATE TABLE tg (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER)", "CREATE INDEX tg_k ON tg (k)",
       "INSERT INTO tg VALUES (1, 5, 2), (2, 5, 0), (3, 6, 0), (4, 5, 4)"}));
  const std::string failing = "SELECT u, COUNT(*) FROM tg WHERE k >= 5 AND k <= 5 AND 8 / u > 1 GROUP BY u";
  options_.TableKeyRowsLent = false;
  const TOwnRun stepped = Run(failing);
  options_.TableKeyRowsLent = true;
  const TOwnRun lent = Run(failing);
  ASSERT_TRUE(stepped.failed);
  EXPECT_TRUE(lent.failed);
  EXPECT_EQ(lent.error, stepped.error);
  const std::string blob = "SELECT u, COUNT(*) FROM tf WHERE k = 5 GROUP BY u";
  const TOwnRun blob_run = Run(blob);
  ASSERT_FALSE(blob_run.failed) << blob_run.error;
  EXPECT_EQ(LentIn(blob_run.plan), TLent::kNone) << blob_run.plan;
  EXPECT_EQ(Sorted(blob_run.rows), Sorted(RunOracle(blob, true).rows));
}

// Prepared trees kept between runs read by key and by range at each run, over new values and
// rows inserted and deleted between the runs, as trees built for each run read them.
TEST_F(TableKeyRowsLentTest, PreparedTreesLendTheRowsOfEachRun) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  using TValues = std::vector<std::optional<int32_t>>;
  const auto with_values = [](std::string text, const TValues& values) {
    for (size_t i = values.size(); i-- > 0;) {
      const std::string marker = ":p" + std::to_string(i + 1);
      const std::string value = values[i] ? std::to_string(*values[i]) : "NULL";
      for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    }
    return text;
  };
  const char* const texts[] = {
      "SELECT u, COUNT(*), SUM(x) FROM tl WHERE k >= :p1 AND k <= :p2 GROUP BY u",
      "SELECT k, MAX(id) FROM tl WHERE k BETWEEN :p1 AND :p2 GROUP BY k",
      "SELECT m.id, l.id, l.u FROM tm m INNER JOIN tl l ON l.k = m.k WHERE m.id = :p1 AND l.u <= :p2",
      "SELECT TOP 2 id, u FROM tl WHERE k = :p1 AND u >= :p2",
  };
  struct TRun {
    TValues values;
    // Run on both sides before the run, where given.
    std::vector<std::string> change;
  };
  const TRun runs[] = {
      {{20, 30}, {}},
      {{20, 30}, {"INSERT INTO tl VALUES (20, 20, 1, 1, 9.5), (21, 30, 7, 2, 0.0)"}},
      {{1, 2}, {}},
      {{25, 40}, {"DELETE FROM tl WHERE id IN (2, 10)"}},
      {{std::nullopt, 40}, {}},
      {{3, 9}, {"INSERT INTO tm VALUES (7, 30, 700)", "DELETE FROM tl WHERE id = 4"}},
      {{100, 200}, {}},
      {{20, 3}, {}},
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({"DELETE FROM tl WHERE id >= 20", "DELETE FROM tm WHERE id >= 7"}));
    // The rows of each run stepped, which the rows lent must repeat in their order.
    std::vector<std::vector<std::string>> stepped_rows;
    for (const bool on : {false, true}) {
      size_t run_no = 0;
      options_.TableKeyRowsLent = on;
      options_.JoinDrivingRowScanRows = 0;
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(text);
      query.Prepare();
      bool lent_once = false;
      for (const TRun& run : runs) {
        SCOPED_TRACE(with_values(text, run.values));
        for (const std::string& change : run.change) {
          ASSERT_FALSE(RunOwn(change, false).failed) << change;
          ASSERT_FALSE(RunOracle(change, false).failed) << change;
        }
        for (size_t i = 0; i < run.values.size(); ++i) {
          data::TParam& param = query.Params().ParamByName("p" + std::to_string(i + 1));
          if (run.values[i]) {
            param.SetAsInteger(*run.values[i]);
          } else {
            param.Clear();
            param.SetDataType(data::ftInteger);
          }
        }
        query.Open();
        const std::vector<std::string> rows = RowsOfQuery(query);
        const TLent lent = LentIn(PlanText(query));
        query.Close();
        lent_once = lent_once || lent != TLent::kNone;
        if (!on) {
          EXPECT_EQ(lent, TLent::kNone);
          stepped_rows.push_back(rows);
        } else {
          EXPECT_EQ(rows, stepped_rows[run_no]);
        }
        ++run_no;
        // SQLite has no TOP, and its rows without an order are its own; a null compares as the
        // engine's own rule has it, not as SQLite's.
        if (std::string(text).find("TOP") != std::string::npos ||
            std::find(run.values.begin(), run.values.end(), std::nullopt) != run.values.end())
          continue;
        const TDiffOutcome oracle = RunOracle(with_values(text, run.values), true);
        ASSERT_FALSE(oracle.failed) << oracle.error;
        EXPECT_EQ(Sorted(rows), Sorted(oracle.rows));
      }
      // Undo the changes of the runs for the next setting.
      ASSERT_NO_FATAL_FAILURE(ChangeBoth({"DELETE FROM tl WHERE id >= 20", "DELETE FROM tm WHERE id >= 7",
                                          "DELETE FROM tl WHERE id IN (2, 4, 10)",
                                          "INSERT INTO tl VALUES (2, 30, 1, 9, 2.5), (4, 40, 2, 7, NULL), "
                                          "(10, 25, 2, NULL, 1.0)"}));
      EXPECT_EQ(lent_once, on);
    }
  }
  options_.JoinDrivingRowScanRows = TQVXEngineOptions().JoinDrivingRowScanRows;
}

}  // namespace
}  // namespace qvx::testing
