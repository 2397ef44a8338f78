// A query prepared by its user keeps its operator tree from one run to the next
// (TQVXEngineOptions::PreparedTreeKept) and must give each run what a tree built for it gives:
// parameters in an index range and in a residual condition, a computed column, a null parameter,
// shapes that build anew (TOP, GROUP BY, an IN list of parameters), a result table refilled where
// it stands or made anew (none kept, or one shown through a projection), rows changed and a table
// dropped and made again between two runs. Every run gives SQLite's rows, with the switch on and
// off, and the plan text marks each run that took the kept tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/table/engine_options.h"

namespace qvx::testing {
namespace {

using TValues = std::vector<std::optional<int32_t>>;

class PreparedTreeKeptTest : public SqlDifferentialTest {
 protected:
  // tp: k is indexed and repeats, a repeats within a k, b holds a null.
  void CreateTable() {
    ChangeBoth({"CREATE TABLE tp (id INTEGER PRIMARY KEY, k INTEGER, a INTEGER, b INTEGER)",
                "CREATE INDEX tp_k ON tp (k)",
                "INSERT INTO tp VALUES (1, 10, 5, 1), (2, 20, 3, 7), (3, 30, 8, NULL), (4, 20, 1, 2), "
                "(5, 20, 3, 4), (6, 30, 8, -1), (7, 50, 2, 3), (8, 20, 9, 0)"});
  }

  // The text with each :p1, :p2 ... replaced by its value (NULL for none), for SQLite.
  static std::string WithValues(std::string text, const TValues& values) {
    for (size_t i = values.size(); i-- > 0;) {
      const std::string marker = ":p" + std::to_string(i + 1);
      const std::string value = values[i] ? std::to_string(*values[i]) : "NULL";
      for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    }
    return text;
  }

  // One run of the prepared query with values: its rows, whether it ran the kept tree, and
  // whether that tree read its table's rows by key.
  static std::vector<std::string> Run(TQVXQuery& query, const TValues& values, bool& ran_kept_tree,
                                      bool* read_by_key = nullptr) {
    for (size_t i = 0; i < values.size(); ++i) {
      data::TParam& param = query.Params().ParamByName("p" + std::to_string(i + 1));
      if (values[i]) {
        param.SetAsInteger(*values[i]);
      } else {
        param.Clear();
        param.SetDataType(data::ftInteger);
      }
    }
    query.Open();
    TDiffRows rows = RowsOfQuery(query);
    const std::string plan = PlanText(query);
    ran_kept_tree = plan.find("tree run again") != std::string::npos;
    if (read_by_key != nullptr) *read_by_key = plan.find("rows by key") != std::string::npos;
    query.Close();
    return rows;
  }
};

TEST_F(PreparedTreeKeptTest, EveryRunGivesTheRowsOfATreeBuiltForItsValues) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  struct TCase {
    const char* text;
    // SQLite's text where it differs (markers as in text); nullptr: text.
    const char* oracle;
    // Whether a run after one with the same nulls takes the kept tree.
    bool kept;
  };
  const TCase cases[] = {
      // The first parameter bounds the index range, the second a residual term.
      {"SELECT id, a FROM tp WHERE k = :p1 AND a > :p2 ORDER BY a DESC, id", nullptr, true},
      {"SELECT id, k FROM tp WHERE :p1 < k AND b <= :p2 ORDER BY k DESC, id", nullptr, true},
      // A column computed from each row, stored and sorted anew.
      {"SELECT id, a * 2 + id AS x FROM tp WHERE k >= :p1 AND k <= :p2 ORDER BY x, id", nullptr, true},
      // Columns shown under other names: the result table is shown through a projection, which
      // the keeper does not keep, so each run stores its rows in a table made anew.
      {"SELECT id AS n, a AS m FROM tp WHERE k = :p1 AND a > :p2 ORDER BY m DESC, n", nullptr, true},
      // TOP over an ORDER BY, which sorts every row of the table before it keeps the first ones,
      // and a grouping, its HAVING reading a parameter, run their trees again.
      {"SELECT TOP 2 id, a FROM tp WHERE k = :p1 AND a >= :p2 ORDER BY a DESC, id",
       "SELECT id, a FROM tp WHERE k = :p1 AND a >= :p2 ORDER BY a DESC, id LIMIT 2", true},
      {"SELECT a, COUNT(*) FROM tp WHERE k = :p1 AND id > :p2 GROUP BY a ORDER BY a", nullptr, true},
      {"SELECT a, SUM(b) AS s FROM tp WHERE id > :p2 GROUP BY a HAVING MAX(k) >= :p1 ORDER BY s, a", nullptr,
       true},
      // TOP read along the stored index that orders the table runs again; an IN list of
      // parameters builds anew.
      {"SELECT TOP 3 id, k FROM tp WHERE k >= :p1 AND a > :p2 ORDER BY id",
       "SELECT id, k FROM tp WHERE k >= :p1 AND a > :p2 ORDER BY id LIMIT 3", true},
      {"SELECT id FROM tp WHERE a IN (:p1, :p2) ORDER BY id", nullptr, false},
  };
  const TValues runs[] = {{20, 0}, {30, 5}, {20, 3}, {20, 3}, {std::nullopt, 0}, {20, 0}, {99, 0}, {10, 50}};
  for (const TCase& c : cases) {
    // The rows of each run with the switch off: what a tree built for the run gives.
    std::vector<std::vector<std::string>> built_rows;
    // Kept on, the tree refills its result table where it stands; with no result tables kept
    // the table goes at each run and the fill makes one anew.
    for (const size_t kept_result_tables : {TQVXEngineOptions().KeptResultTables, size_t{0}}) {
      for (const bool switched_on : {false, true}) {
        if (kept_result_tables == 0 && !switched_on) continue;
        SCOPED_TRACE(std::string(c.text) + (switched_on ? ", tree kept" : ", switched off") +
                     (kept_result_tables == 0 ? ", no result table kept" : ""));
        options_.PreparedTreeKept = switched_on;
        options_.KeptResultTables = kept_result_tables;
        TQVXQuery query;
        query.SetDatabaseName("ShipData");
        query.SetSQL(c.text);
        query.Prepare();
        const TValues* last = nullptr;
        for (size_t run = 0; run < std::size(runs); ++run) {
          const TValues& values = runs[run];
          SCOPED_TRACE(WithValues("(:p1, :p2)", values));
          bool ran_kept_tree = false;
          const std::vector<std::string> rows = Run(query, values, ran_kept_tree);
          // A null compares as the engine's own rule has it (below every value), not as SQLite's.
          if (values[0].has_value()) {
            EXPECT_EQ(rows,
                      RunOracle(WithValues(c.oracle != nullptr ? c.oracle : c.text, values), true).rows);
          }
          if (switched_on) {
            EXPECT_EQ(rows, built_rows[run]);
          } else {
            built_rows.push_back(rows);
          }
          const bool same_nulls = last != nullptr && (*last)[0].has_value() == values[0].has_value();
          EXPECT_EQ(ran_kept_tree, switched_on && c.kept && same_nulls);
          last = &values;
        }
      }
    }
  }
}

TEST_F(PreparedTreeKeptTest, ChangesBetweenRunsAndAFailedRunAreReadAsANewTreeReadsThem) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  const std::string text = "SELECT id, a, b FROM tp WHERE k = :p1 AND a > :p2 ORDER BY b, id";
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.Prepare();
  bool ran_kept_tree = false;
  const auto expect_run = [&](const TValues& values, bool kept) {
    SCOPED_TRACE(WithValues("(:p1, :p2)", values));
    EXPECT_EQ(Run(query, values, ran_kept_tree), RunOracle(WithValues(text, values), true).rows);
    EXPECT_EQ(ran_kept_tree, kept);
  };
  expect_run({20, 0}, false);
  // Rows of other statements, the index's own column among them.
  ASSERT_NO_FATAL_FAILURE(
      ChangeBoth({"INSERT INTO tp VALUES (9, 20, 4, -5)", "UPDATE tp SET k = 30 WHERE id = 2",
                  "DELETE FROM tp WHERE id = 8", "UPDATE tp SET b = 10 WHERE id = 5"}));
  expect_run({20, 0}, true);
  expect_run({30, 1}, true);
  // The definitions change: the tree is let go and built anew, then kept again.
  ASSERT_FALSE(RunOwn("DROP INDEX tp.tp_k", false).failed);
  expect_run({20, 0}, false);
  expect_run({30, 0}, true);
  // A run that fails (its table is gone), then good runs on the table made again.
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"DROP TABLE tp"}));
  EXPECT_THROW(Run(query, {20, 0}, ran_kept_tree), std::exception);
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  expect_run({20, 2}, false);
  expect_run({20, 0}, true);
}

// Each form whose tree a prepared query keeps (a projection, TOP, a grouping, an aggregate of the
// whole input) meets rows inserted, changed and deleted between its runs, an index made (the tree
// is let go and built anew, and may take another way), a result that comes out empty and a
// parameter that turns null: every run gives the rows of the same text run in a query of its own
// (built anew), and SQLite's, and the plan text marks the runs that took the kept tree.
TEST_F(PreparedTreeKeptTest, EachKeptFormReadsTheRowsAsTheyAreAtEachRun) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  struct TForm {
    const char* text;
    // SQLite's text (markers as in text); nullptr: text; "" none (an order SQLite need not share).
    const char* oracle;
    // TOP or a grouping, kept only with PreparedTreeKeptTopAndGroups; a join, kept only with
    // PreparedTreeKeptJoins.
    bool top_or_group;
    bool join = false;
    // Read along a temporary index (a merge of text keys), which is not kept up as the table
    // changes: built anew at every run.
    bool builds_anew = false;
  };
  const TForm forms[] = {
      {"SELECT id, a FROM tp WHERE k = :p1 AND a > :p2 ORDER BY a DESC, id", nullptr, false},
      {"SELECT TOP 3 id, a, b FROM tp WHERE k >= :p1 AND id > :p2 ORDER BY a DESC, id",
       "SELECT id, a, b FROM tp WHERE k >= :p1 AND id > :p2 ORDER BY a DESC, id LIMIT 3", true},
      {"SELECT TOP 2 id, b FROM tp WHERE k = :p1 AND a > :p2", "", true},
      {"SELECT a, COUNT(*), SUM(b) FROM tp WHERE k >= :p1 AND id > :p2 GROUP BY a ORDER BY a", nullptr, true},
      {"SELECT a, COUNT(*) AS n FROM tp WHERE id > :p2 GROUP BY a HAVING MAX(k) > :p1 ORDER BY n DESC, a",
       nullptr, true},
      {"SELECT k, COUNT(*), MIN(a) FROM tp WHERE a > :p2 AND k <> :p1 GROUP BY k ORDER BY k", nullptr, true},
      {"SELECT COUNT(*), MAX(a), SUM(b) FROM tp WHERE k = :p1 AND a > :p2", nullptr, true},
      {"SELECT COUNT(*) FROM tp WHERE k >= :p1 AND id > :p2", nullptr, true},
      // Inner joins: a comma join read from memory or by key, a join under its ORDER BY, a
      // self-join with a residual term, and a join of three tables.
      {"SELECT tp.id, tq.name FROM tp, tq WHERE tp.k = tq.k AND tp.a > :p2 AND tq.w <> :p1 ORDER BY tp.id",
       nullptr, false, true},
      {"SELECT tp.id, tq.w FROM tp INNER JOIN tq ON tp.k = tq.k WHERE tq.k >= :p1 AND tp.id > :p2 "
       "ORDER BY tq.w, tp.id",
       nullptr, false, true},
      {"SELECT x.id, y.id FROM tp x, tp y WHERE x.k = y.k AND x.id < y.id AND x.k >= :p1 AND y.a > :p2 "
       "ORDER BY x.id, y.id",
       nullptr, false, true},
      {"SELECT x.id, tq.name, y.b FROM tp x, tq, tp y WHERE x.k = tq.k AND tq.w = y.id AND x.k = :p1 "
       "AND y.a >= :p2 ORDER BY x.id, y.b",
       nullptr, false, true},
      {"SELECT x.k, y.w FROM tq x, tq y WHERE x.name = y.name AND x.k >= :p1 AND y.w > :p2 ORDER BY x.k",
       nullptr, false, true, true},
  };
  struct TStep {
    // Run in both before the run.
    std::vector<std::string> changes;
    TValues values;
    bool kept;
  };
  const TStep steps[] = {
      {{}, {20, 0}, false},
      {{}, {30, 5}, true},
      {{"INSERT INTO tp VALUES (9, 20, 4, -5)", "UPDATE tp SET k = 30 WHERE id = 2",
        "DELETE FROM tp WHERE id = 8"},
       {20, 0},
       true},
      // A new index lets every kept tree go: the next run builds anew (a grouping by a may walk it).
      {{"CREATE INDEX tp_a ON tp (a)"}, {20, 3}, false},
      {{}, {20, 3}, true},
      {{"UPDATE tp SET a = a + 1 WHERE k = 20", "INSERT INTO tp VALUES (10, 30, 8, 6), (11, 10, 1, NULL)",
        "UPDATE tq SET w = w + 1 WHERE k <> 30", "INSERT INTO tq VALUES (40, 'd', 3)"},
       {30, 0},
       true},
      {{"DELETE FROM tp WHERE k = 30"}, {30, 0}, true},
      {{}, {std::nullopt, 0}, false},
      {{}, {20, 0}, false},
      {{}, {10, 0}, true},
  };
  for (const bool top_and_groups : {true, false}) {
    for (const TForm& form : forms) {
      SCOPED_TRACE(std::string(form.text) + (top_and_groups ? "" : ", TOP, groupings and joins built anew"));
      options_.PreparedTreeKeptTopAndGroups = top_and_groups;
      options_.PreparedTreeKeptJoins = top_and_groups;
      ASSERT_NO_FATAL_FAILURE(ChangeBoth({"DROP TABLE tp", "DROP TABLE IF EXISTS tq"}));
      ASSERT_NO_FATAL_FAILURE(CreateTable());
      ASSERT_NO_FATAL_FAILURE(
          ChangeBoth({"CREATE TABLE tq (k INTEGER PRIMARY KEY, name VARCHAR(10), w INTEGER)",
                      "INSERT INTO tq VALUES (10, 'a', 2), (20, 'b', 5), (30, 'c', 1), (50, 'e', 4)"}));
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(form.text);
      query.Prepare();
      for (size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + " " + WithValues("(:p1, :p2)", steps[step].values));
        ASSERT_NO_FATAL_FAILURE(ChangeBoth(steps[step].changes));
        bool ran_kept_tree = false;
        const std::vector<std::string> rows = Run(query, steps[step].values, ran_kept_tree);
        TQVXQuery built;
        built.SetDatabaseName("ShipData");
        built.SetSQL(form.text);
        bool built_kept = false;
        EXPECT_EQ(rows, Run(built, steps[step].values, built_kept));
        EXPECT_FALSE(built_kept);
        // A null compares as the engine's own rule has it (below every value), not as SQLite's.
        const std::string oracle = form.oracle != nullptr ? form.oracle : form.text;
        if (steps[step].values[0].has_value() && !oracle.empty())
          EXPECT_EQ(rows, RunOracle(WithValues(oracle, steps[step].values), true).rows);
        EXPECT_EQ(ran_kept_tree, steps[step].kept && !form.builds_anew &&
                                     (top_and_groups || (!form.top_or_group && !form.join)));
      }
    }
  }
  options_.PreparedTreeKeptTopAndGroups = true;
  options_.PreparedTreeKeptJoins = true;
}

// TOP whose table is read along a temporary index made for its ORDER BY (not sorted in memory)
// builds anew at every run: the index is not kept up as the table changes.
TEST_F(PreparedTreeKeptTest, TopAlongATemporaryIndexBuildsAnew) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  options_.TopRowsSortedInMemory = false;
  const std::string text = "SELECT TOP 2 id, a FROM tp WHERE k >= :p1 AND id > :p2 ORDER BY a DESC, id";
  const std::string oracle = "SELECT id, a FROM tp WHERE k >= :p1 AND id > :p2 ORDER BY a DESC, id LIMIT 2";
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.Prepare();
  const TValues runs[] = {{20, 0}, {20, 0}, {10, 2}};
  for (const TValues& values : runs) {
    SCOPED_TRACE(WithValues("(:p1, :p2)", values));
    ASSERT_NO_FATAL_FAILURE(
        ChangeBoth({"UPDATE tp SET a = a + 7 WHERE id = " + std::to_string(*values[0] / 10)}));
    bool ran_kept_tree = false;
    EXPECT_EQ(Run(query, values, ran_kept_tree), RunOracle(WithValues(oracle, values), true).rows);
    EXPECT_FALSE(ran_kept_tree);
  }
  options_.TopRowsSortedInMemory = true;
}

// A kept tree whose WHERE fixes the first columns of an index reads that key's rows in one go
// (TQVXEngineOptions::PreparedTreeKeyRead): each run gives the rows, in the order, of the same
// tree stepping its table, and SQLite's rows. The records lie in another order than their keys,
// and the queries without ORDER BY show it; a residual term, a constant of another type, the
// second index column left open, and a null value (which reads the table its own way) are met.
TEST_F(PreparedTreeKeptTest, RowsReadByKeyAreTheRowsAndOrderOfTheTableStepped) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(
      {"CREATE TABLE tk (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, x FLOAT)",
       "CREATE INDEX tk_ku ON tk (k, u)",
       "INSERT INTO tk VALUES (1, 20, 3, 1.5), (2, 30, 1, 2.5), (3, 20, 1, 0.5), (4, 20, 2, NULL), "
       "(5, 10, 9, 4.0), (6, 30, 1, -1.0), (7, 20, 3, 2.0), (8, 20, 0, 7.25), (9, NULL, 1, 3.0)"}));
  struct TCase {
    const char* text;
    // The markers of the text, and those whose values the key takes: a null among these reads
    // the table its own way.
    size_t markers;
    size_t key_markers;
    // SQLite's text where it differs (LIMIT for TOP).
    const char* oracle = nullptr;
  };
  const TCase cases[] = {
      {"SELECT id, u, x FROM tk WHERE k = :p1", 1, 1},
      {"SELECT x, id FROM tk WHERE u = :p2 AND k = :p1", 2, 2},
      {"SELECT id, x FROM tk WHERE k = :p1 AND x > 1.25 ORDER BY x DESC", 1, 1},
      {"SELECT u, id FROM tk WHERE :p1 = k AND id <> :p2 ORDER BY u, id", 2, 1},
      // The primary key's index.
      {"SELECT k, u FROM tk WHERE id = :p1", 1, 1},
      // TOP with the table stepped along the key's index: the key's rows in the index's order,
      // rows of equal (k, u) as the index keeps them; no key has more than two rows before u
      // differs, nor more than nine rows.
      {"SELECT TOP 2 u, id FROM tk WHERE k = :p1 ORDER BY k, u", 1, 1,
       "SELECT u, id FROM tk WHERE k = :p1 ORDER BY k, u LIMIT 2"},
      {"SELECT TOP 9 u, id, x FROM tk WHERE k = :p1 AND id <> :p2 ORDER BY k, u", 2, 1,
       "SELECT u, id, x FROM tk WHERE k = :p1 AND id <> :p2 ORDER BY k, u LIMIT 9"},
  };
  const TValues runs[] = {{20, 1}, {30, 1}, {20, 3}, {20, 9}, {std::nullopt, 1}, {10, 9}, {99, 1}, {20, 1}};
  const auto sorted = [](std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  // A run that builds its tree reads its own way: only the kept tree's reads are asked here.
  options_.StatementKeyRead = false;
  for (const TCase& c : cases) {
    std::vector<std::vector<std::string>> stepped_rows;
    for (const bool by_key : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (by_key ? ", read by key" : ", table stepped"));
      options_.PreparedTreeKeyRead = by_key;
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(c.text);
      query.Prepare();
      for (size_t run = 0; run < std::size(runs); ++run) {
        const TValues values(runs[run].begin(), runs[run].begin() + static_cast<std::ptrdiff_t>(c.markers));
        SCOPED_TRACE(WithValues("(:p1, :p2)", runs[run]));
        bool ran_kept_tree = false;
        bool read_by_key = false;
        const std::vector<std::string> rows = Run(query, values, ran_kept_tree, &read_by_key);
        if (values[0].has_value())
          EXPECT_EQ(
              sorted(rows),
              sorted(RunOracle(WithValues(c.oracle != nullptr ? c.oracle : c.text, values), true).rows));
        if (by_key) {
          EXPECT_EQ(rows, stepped_rows[run]);
        } else {
          stepped_rows.push_back(rows);
        }
        bool key_values = true;
        for (size_t i = 0; i < c.key_markers; ++i) key_values = key_values && values[i].has_value();
        EXPECT_EQ(read_by_key, by_key && ran_kept_tree && key_values);
      }
    }
  }
  options_.PreparedTreeKeyRead = true;
  options_.StatementKeyRead = true;
}

// The key read matches the WHERE's equalities to its index's columns once and writes only their
// values at each run: parameters whose values change (a null, a fraction on a whole-number key,
// a whole number held as a float or as a text) must give the rows a tree built for them gives,
// and SQLite's. A kept tree whose key cannot take its values now reads the table its own way. The
// table's rows change between runs. A one-table query's kept tree and a join whose driving side
// reads its own key are met; the tables are not read whole, however small.
TEST_F(PreparedTreeKeptTest, KeyTermsMatchedOnceTakeEachRunsValuesOrReadTheTableItsOwnWay) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"CREATE TABLE kv (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER)",
                                      "CREATE INDEX kv_ku ON kv (k, u)",
                                      "CREATE TABLE kd (k INTEGER, d INTEGER)", "CREATE INDEX kd_k ON kd (k)",
                                      "INSERT INTO kd VALUES (20, 7), (21, 8), (30, 9), (20, 6)"}));
  // A run's values of :p1 and :p2 (none: NULL), whether a kept tree reads kv by key with them,
  // and the change made to both tables before it.
  using TValue = std::variant<std::monostate, int32_t, double, std::string>;
  struct TRun {
    TValue p1;
    TValue p2;
    bool key_read;
    const char* change = nullptr;
  };
  const TRun runs[] = {
      {20, 1, true},
      {21, 2, true},
      {std::monostate{}, 1, false},
      {30, 1, true},
      {20, 1, true, "UPDATE kv SET k = 20 WHERE id = 4"},
      {20, 2, true},
      {20, std::monostate{}, false},
      {21, 2, true, "INSERT INTO kv VALUES (7, 21, 2)"},
      {20.0, 1.0, true},
      {21.0, 2.0, true},
      {20.5, 1.0, false},
      {30.0, 1.5, false},
      {20.0, 2.0, true},
      {std::string("20"), std::string("1"), true},
      {std::string("21"), std::string("2"), true, "DELETE FROM kv WHERE id = 3"},
      {20, 2, true},
  };
  const auto literal = [](const TValue& value) -> std::string {
    if (const auto* whole = std::get_if<int32_t>(&value)) return std::to_string(*whole);
    if (const auto* number = std::get_if<double>(&value)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return "'" + *text + "'";
    return "NULL";
  };
  const auto assign = [](data::TParam& param, const TValue& value) {
    if (const auto* whole = std::get_if<int32_t>(&value)) {
      param.SetAsInteger(*whole);
    } else if (const auto* number = std::get_if<double>(&value)) {
      param.SetAsFloat(*number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      param.SetAsString(*text);
    } else {
      param.Clear();
      param.SetDataType(data::ftInteger);
    }
  };
  const char* const texts[] = {
      "SELECT id, u FROM kv WHERE k = :p1 AND u = :p2",
      "SELECT id FROM kv WHERE u = :p2 AND k = :p1 AND id > 0",
      "SELECT kv.id, kd.d FROM kv JOIN kd ON kd.k = kv.k WHERE kv.k = :p1 AND kv.u = :p2",
  };
  const auto sorted = [](std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  options_.ProjectionRowScanRows = 0;
  options_.JoinDrivingRowScanRows = 0;
  int32_t kept_tree_key_reads = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Each query starts from the same rows.
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({"DELETE FROM kv",
                                        "INSERT INTO kv VALUES (1, 20, 3), (2, 30, 1), "
                                        "(3, 20, 1), (4, 21, 2), (5, 20, 2), (6, NULL, 1)"}));
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Prepare();
    for (const TRun& run : runs) {
      SCOPED_TRACE("(" + literal(run.p1) + ", " + literal(run.p2) + ")");
      if (run.change != nullptr) ASSERT_NO_FATAL_FAILURE(ChangeBoth({run.change}));
      assign(query.Params().ParamByName("p1"), run.p1);
      assign(query.Params().ParamByName("p2"), run.p2);
      query.Open();
      const std::vector<std::string> rows = RowsOfQuery(query);
      const std::string plan = PlanText(query);
      query.Close();
      std::string oracle = text;
      oracle.replace(oracle.find(":p1"), 3, literal(run.p1));
      oracle.replace(oracle.find(":p2"), 3, literal(run.p2));
      // A null parameter is compared by the engine's own rule (as the tests above take it).
      const bool null_value =
          std::holds_alternative<std::monostate>(run.p1) || std::holds_alternative<std::monostate>(run.p2);
      if (!null_value) EXPECT_EQ(sorted(rows), sorted(RunOracle(oracle, true).rows));
      if (plan.find("tree run again") == std::string::npos) continue;
      const bool read_by_key = plan.find("by key") != std::string::npos;
      EXPECT_EQ(read_by_key, run.key_read) << plan;
      kept_tree_key_reads += read_by_key ? 1 : 0;
    }
  }
  EXPECT_GT(kept_tree_key_reads, 10);
  options_.ProjectionRowScanRows = TQVXEngineOptions().ProjectionRowScanRows;
  options_.JoinDrivingRowScanRows = TQVXEngineOptions().JoinDrivingRowScanRows;
}

}  // namespace
}  // namespace qvx::testing
