// Prepared queries whose kept trees read one key of an index at each run (a table read by the key
// its WHERE fixes, a join's side probed by the driving row's key) while the table changes between
// runs: rows inserted under one key until its entries split leaves, rows deleted, keys moved to
// another value, a key sought that holds no row and then some. Each run reads the index as it
// stands then: it gives SQLite's rows, and a WHERE that the key answers gives the rows, in the
// order, that testing it on each row gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/table/engine_options.h"

namespace qvx::testing {
namespace {

class KeyReadAfterChangesTest : public SqlDifferentialTest {
 protected:
  // One INSERT of the rows (id, k, u, id / 4) for u in [first_u, last_u] under key k, ids from
  // first_id on.
  static std::string InsertKeyRows(int32_t first_id, int32_t k, int32_t first_u, int32_t last_u) {
    std::string text = "INSERT INTO km VALUES ";
    for (int32_t u = first_u, id = first_id; u <= last_u; ++u, ++id) {
      if (u > first_u) text += ", ";
      text += "(" + std::to_string(id) + ", " + std::to_string(k) + ", " + std::to_string(u) + ", " +
              std::to_string(id) + " / 4.0)";
    }
    return text;
  }

  // The text with :p1 replaced by value, for SQLite.
  static std::string WithValue(std::string text, int32_t value) {
    const size_t at = text.find(":p1");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(value));
    return text;
  }

  // One run of the prepared query: its rows and its plan text.
  static TDiffRows Run(TQVXQuery& query, int32_t value, std::string& plan) {
    query.Params().ParamByName("p1").SetAsInteger(value);
    query.Open();
    TDiffRows rows = RowsOfQuery(query);
    plan = PlanText(query);
    query.Close();
    return rows;
  }
};

TEST_F(KeyReadAfterChangesTest, EachRunReadsTheKeyAsTheIndexHoldsItThen) {
  // km's records lie in another order than their keys: u runs outside, k inside. u is unique
  // within a k, so that every ORDER BY below orders the rows fully.
  std::vector<std::string> fill = {"CREATE TABLE km (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, x FLOAT)",
                                   "CREATE INDEX km_ku ON km (k, u)",
                                   "CREATE TABLE kd (id INTEGER PRIMARY KEY, k INTEGER)"};
  for (int32_t u = 1; u <= 8; ++u) {
    std::string text = "INSERT INTO km VALUES ";
    for (int32_t k = 1; k <= 60; ++k)
      text += (k > 1 ? ", (" : "(") + std::to_string(u * 100 + k) + ", " + std::to_string(k) + ", " +
              std::to_string(u) + ", " + std::to_string(k) + ".5)";
    fill.push_back(text);
  }
  std::string drivers = "INSERT INTO kd VALUES ";
  for (int32_t k = 1; k <= 70; ++k)
    drivers += (k > 1 ? ", (" : "(") + std::to_string(k) + ", " + std::to_string(k) + ")";
  fill.push_back(drivers);
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(fill));

  struct TQueryCase {
    const char* text;
    // SQLite's text where it differs (LIMIT for TOP).
    const char* oracle;
    // The plan text every run after the first shows.
    const char* plan;
    // The engine's order is SQLite's (an ORDER BY that orders fully).
    bool ordered;
  };
  const TQueryCase queries[] = {
      // The WHERE is the key: the key's rows answer it.
      {"SELECT u, id, x FROM km WHERE k = :p1", nullptr, "rows by key", false},
      // A further term is tested on each row.
      {"SELECT u, id FROM km WHERE k = :p1 AND x > 30", nullptr, "rows by key", false},
      {"SELECT TOP 5 u, id FROM km WHERE k = :p1 ORDER BY k, u",
       "SELECT u, id FROM km WHERE k = :p1 ORDER BY k, u LIMIT 5", "rows by key", true},
      // The driving table reads its own key; km is probed by the driving row's key.
      {"SELECT a.id, b.u, b.x FROM kd a, km b WHERE a.k = b.k AND a.id = :p1 ORDER BY b.u", nullptr,
       "key probe", true},
  };
  struct TRun {
    int32_t p1;
    // Made in both before the run; empty: none.
    std::string change;
  };
  const TRun runs[] = {
      {5, ""},
      {6, ""},
      // Enough entries under one key to split its leaf, and the leaves after it, more than once.
      {7, InsertKeyRows(10000, 7, 100, 699)},
      {8, "DELETE FROM km WHERE k = 8 AND u > 4"},
      {7, "DELETE FROM km WHERE k = 7 AND u >= 150 AND u < 600"},
      {9, "UPDATE km SET k = 9, u = u + 50 WHERE k = 10"},
      {10, ""},
      {61, ""},
      {61, InsertKeyRows(20000, 61, 1, 3)},
      {7, InsertKeyRows(30000, 6, 900, 1400)},
      {6, ""},
      {1, ""},
      {60, "DELETE FROM km WHERE k = 60 AND u = 1"},
  };
  std::vector<std::unique_ptr<TQVXQuery>> prepared;
  for (const TQueryCase& q : queries) {
    prepared.push_back(std::make_unique<TQVXQuery>());
    prepared.back()->SetDatabaseName("ShipData");
    prepared.back()->SetSQL(q.text);
    prepared.back()->Prepare();
  }
  const auto sorted = [](TDiffRows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  for (size_t r = 0; r < std::size(runs); ++r) {
    const TRun& run = runs[r];
    SCOPED_TRACE("run " + std::to_string(r) + ", :p1 = " + std::to_string(run.p1));
    if (!run.change.empty()) ASSERT_NO_FATAL_FAILURE(ChangeBoth({run.change}));
    for (size_t i = 0; i < std::size(queries); ++i) {
      const TQueryCase& q = queries[i];
      SCOPED_TRACE(q.text);
      std::string plan;
      options_.KeyReadTrustsKey = true;
      const TDiffRows rows = Run(*prepared[i], run.p1, plan);
      const TDiffRows oracle =
          RunOracle(WithValue(q.oracle != nullptr ? q.oracle : q.text, run.p1), true).rows;
      EXPECT_EQ(q.ordered ? rows : sorted(rows), q.ordered ? oracle : sorted(oracle));
      if (r > 0) {
        EXPECT_NE(plan.find("tree run again"), std::string::npos) << plan;
        EXPECT_NE(plan.find(q.plan), std::string::npos) << plan;
      }
      // Tested on each row, the WHERE lets the same rows through in the same order.
      options_.KeyReadTrustsKey = false;
      EXPECT_EQ(Run(*prepared[i], run.p1, plan), rows);
    }
  }
  options_.KeyReadTrustsKey = true;
}

}  // namespace
}  // namespace qvx::testing
