// A nested-loop join's scanned side read whole from its table's records once per pass and its kept
// rows stepped for each driving row (the plan text says "scanned table read whole"), against the
// same side stepped through its data set from its first row for every driving row
// (NestedLoopRowScanRows 0): the same rows in the same order, and SQLite's. The tables have holes
// left by deleted records, rows changed by updates, nulls and a WHERE of their own; the joins are
// CROSS joins, commas joined by other terms than equalities, LEFT, RIGHT and FULL joins whose ON
// holds no equality, TOP over ORDER BY, and correlated IN and EXISTS above the join or around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlNestedLoopRowsTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    // sa (30 rows) and sb (20 rows) join by their v and g; sc answers the subqueries; bl holds a
    // large object, whose table the scan leaves to be stepped.
    std::string sa_rows;
    std::string sb_rows;
    std::string sc_rows;
    for (int id = 1; id <= 30; ++id) {
      const std::string n = std::to_string(id);
      sa_rows += (id > 1 ? ", (" : "(") + n + ", " + std::to_string(id % 7) + ", " + std::to_string(id % 4) +
                 ", " + (id % 11 == 0 ? "NULL" : std::to_string((id * 37) % 100)) + ")";
      if (id <= 20)
        sb_rows += (id > 1 ? ", (" : "(") + n + ", " + std::to_string(id % 5) + ", " +
                   std::to_string(id % 3) + ", " + (id % 9 == 0 ? "NULL" : std::to_string((id * 53) % 100)) +
                   ")";
      if (id <= 12)
        sc_rows += (id > 1 ? ", (" : "(") + n + ", " + std::to_string(id % 6) + ", " +
                   std::to_string(id % 4) + ", " + std::to_string((id * 29) % 100) + ")";
    }
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE sa (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v INTEGER)",
        "CREATE TABLE sb (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v INTEGER)",
        "CREATE TABLE sc (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v INTEGER)",
        "CREATE INDEX sb_k ON sb (k)",
        "CREATE INDEX sc_g ON sc (g)",
        "CREATE TABLE bl (id INTEGER PRIMARY KEY, v INTEGER, b BLOB)",
        "INSERT INTO sa VALUES " + sa_rows,
        "INSERT INTO sb VALUES " + sb_rows,
        "INSERT INTO sc VALUES " + sc_rows,
        "INSERT INTO bl (id, v) VALUES (1, 10), (2, 60), (3, 90)",
        // Holes in the record pages, and rows that change.
        "DELETE FROM sa WHERE id IN (4, 13, 14, 27)",
        "DELETE FROM sb WHERE id IN (2, 15)",
        "UPDATE sb SET v = 5 WHERE id IN (3, 19)",
        "INSERT INTO sb VALUES (40, 1, 2, 77), (41, NULL, NULL, 12)",
    }));
  }

  // Our rows as options_ stand, in the engine's order, and the plan once every row was read.
  std::vector<std::string> Rows(const std::string& text, std::string& plan) {
    return RowsOfShipData(text, plan);
  }

  // SQLite's rows of oracle_text: in their order where ordered, else sorted.
  std::vector<std::string> OracleRows(const std::string& oracle_text, bool ordered) {
    TDiffOutcome oracle = RunOracle(oracle_text, true);
    EXPECT_FALSE(oracle.failed) << oracle.error;
    if (!ordered) std::sort(oracle.rows.begin(), oracle.rows.end());
    return oracle.rows;
  }
};

struct TNestedLoopCase {
  const char* text;
  // SQLite's text where it differs (LIMIT for TOP); nullptr: the same.
  const char* oracle_text;
  // The rows come in an order SQLite gives alike (a total ORDER BY).
  bool ordered;
  // Where some join of the plan reads its scanned table whole: 1 read whole, 0 stepped, -1 the
  // join stands in a subquery, whose plan the text does not show.
  int scanned_read_whole;
};

TEST_F(SqlNestedLoopRowsTest, TheScannedSideReadWholeGivesTheRowsOfTheSideSteppedRowByRow) {
  const TNestedLoopCase cases[] = {
      {"SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.v > b.v", nullptr, false, 1},
      {"SELECT a.id, b.id, b.v FROM sa a, sb b WHERE a.v < b.v AND b.k > 1 AND a.g <> 2", nullptr, false, 1},
      {"SELECT a.id, b.id FROM sa a, sb b WHERE b.v < a.v - 40 OR b.g = a.k", nullptr, false, 1},
      {"SELECT a.id, b.id FROM sa a LEFT JOIN sb b ON a.v < b.v - 50", nullptr, false, 1},
      {"SELECT a.id, b.id FROM sa a LEFT JOIN sb b ON a.v < b.v - 50 AND b.g = 1 WHERE a.k < 5", nullptr,
       false, 1},
      {"SELECT a.id, b.id FROM sa a RIGHT JOIN sb b ON a.v > b.v + 60", nullptr, false, 1},
      {"SELECT a.id, b.id FROM sa a FULL JOIN sb b ON a.v > b.v + 70", nullptr, false, 1},
      {"SELECT a.id, b.id FROM sb b FULL JOIN sa a ON a.v > b.v + 70 AND a.g = 1", nullptr, false, 1},
      {"SELECT a.id, b.id, c.id FROM sa a CROSS JOIN sb b CROSS JOIN sc c WHERE a.v + b.v < c.v AND c.id < 6",
       nullptr, false, 1},
      {"SELECT TOP 7 a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.k IN (SELECT c.k FROM sc c WHERE c.g = "
       "b.g) "
       "ORDER BY a.id, b.id",
       "SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.k IN (SELECT c.k FROM sc c WHERE c.g = b.g) "
       "ORDER BY a.id, b.id LIMIT 7",
       true, 1},
      {"SELECT TOP 5 a.id, b.id FROM sa a, sb b WHERE b.v < 50 AND EXISTS (SELECT * FROM sc c WHERE c.k = "
       "a.k "
       "AND c.g = b.g) ORDER BY b.id, a.id",
       "SELECT a.id, b.id FROM sa a, sb b WHERE b.v < 50 AND EXISTS (SELECT * FROM sc c WHERE c.k = a.k AND "
       "c.g "
       "= b.g) ORDER BY b.id, a.id LIMIT 5",
       true, 1},
      {"SELECT a.id, b.id FROM sa a, sb b WHERE a.v > b.v AND NOT EXISTS (SELECT * FROM sc c WHERE c.g = a.g "
       "AND c.v < b.v)",
       nullptr, false, 1},
      // The nested loop inside a correlated subquery, run anew for each enclosing row.
      {"SELECT a.id FROM sa a WHERE EXISTS (SELECT * FROM sb b, sc c WHERE b.v > c.v + 20 AND b.k = a.k AND "
       "c.g = a.g)",
       nullptr, false, -1},
      // A scanned table with a large object is stepped.
      {"SELECT a.id, l.id FROM sa a CROSS JOIN bl l WHERE a.v > l.v", nullptr, false, 0},
  };
  // The TOP cases sort every pair here, as they do where their ORDER BY leaves ties.
  options_.NestedLoopOrderedForTop = false;
  for (const TNestedLoopCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string whole_plan;
    std::string stepped_plan;
    const std::vector<std::string> whole = Rows(c.text, whole_plan);
    options_.NestedLoopRowScanRows = 0;
    const std::vector<std::string> stepped = Rows(c.text, stepped_plan);
    options_.NestedLoopRowScanRows = TQVXEngineOptions().NestedLoopRowScanRows;
    if (c.scanned_read_whole >= 0) {
      EXPECT_NE(whole_plan.find("nested loop"), std::string::npos) << whole_plan;
      EXPECT_EQ(whole_plan.find("scanned table read whole") != std::string::npos, c.scanned_read_whole == 1)
          << whole_plan;
    }
    EXPECT_EQ(stepped_plan.find("scanned table read whole"), std::string::npos) << stepped_plan;
    EXPECT_EQ(whole, stepped);
    std::vector<std::string> own = whole;
    if (!c.ordered) std::sort(own.begin(), own.end());
    EXPECT_EQ(own, OracleRows(c.oracle_text != nullptr ? c.oracle_text : c.text, c.ordered));
  }
}

TEST_F(SqlNestedLoopRowsTest, TheJoinMarksTheTablesItReadsWholeAndStepsTheOthers) {
  const std::string text = "SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.v > b.v AND b.g = 1";
  const struct {
    int32_t scanned_limit;
    int32_t driving_limit;
    const char* top;
  } cases[] = {
      {TQVXEngineOptions().NestedLoopRowScanRows, TQVXEngineOptions().JoinDrivingRowScanRows,
       "Join(cross, nested loop, driving table read whole, scanned table read whole)\n"},
      {TQVXEngineOptions().NestedLoopRowScanRows, 0, "Join(cross, nested loop, scanned table read whole)\n"},
      // Fewer records than the table holds: it is stepped (sb keeps 20 records, sa 26).
      {10, TQVXEngineOptions().JoinDrivingRowScanRows,
       "Join(cross, nested loop, driving table read whole)\n"},
      {0, 0, "Join(cross, nested loop)\n"},
  };
  std::vector<std::string> first_rows;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    options_.NestedLoopRowScanRows = c.scanned_limit;
    options_.JoinDrivingRowScanRows = c.driving_limit;
    std::string plan;
    const std::vector<std::string> rows = Rows(text, plan);
    EXPECT_EQ(plan.substr(0, plan.find('\n') + 1), c.top) << plan;
    if (first_rows.empty()) first_rows = rows;
    EXPECT_EQ(rows, first_rows);
  }
  EXPECT_FALSE(first_rows.empty());
}

TEST_F(SqlNestedLoopRowsTest, TopStopsEarlyAndAFailedRunLeavesTheNextRunWhole) {
  // TOP without an order takes the join's first rows as the join makes them, read whole or not.
  const std::string top = "SELECT TOP 4 a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.v > b.v";
  std::string plan;
  const std::vector<std::string> whole = Rows(top, plan);
  EXPECT_NE(plan.find("scanned table read whole"), std::string::npos) << plan;
  options_.NestedLoopRowScanRows = 0;
  options_.JoinDrivingRowScanRows = 0;
  EXPECT_EQ(Rows(top, plan), whole);
  EXPECT_EQ(whole.size(), 4u);
  options_ = TQVXEngineOptions();
  // A division by zero on a pair partway through the scanned rows ends the run (sb's v is 5 for
  // ids 3 and 19), under either way of reading; the same prepared query then runs from its start.
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.v / (b.v + :p) >= 0 ORDER BY a.id, b.id");
  query.Prepare();
  const std::vector<std::string> oracle = OracleRows(
      "SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.v / (b.v + 1) >= 0 ORDER BY a.id, b.id", true);
  EXPECT_FALSE(oracle.empty());
  for (const int32_t limit : {TQVXEngineOptions().NestedLoopRowScanRows, 0}) {
    SCOPED_TRACE(limit);
    options_.NestedLoopRowScanRows = limit;
    query.Params().ParamByName("p").SetAsInteger(-5);
    EXPECT_ANY_THROW(query.Open());
    query.Close();
    query.Params().ParamByName("p").SetAsInteger(1);
    query.Open();
    EXPECT_EQ(RowsOfQuery(query), oracle);
    query.Close();
  }
}

TEST_F(SqlNestedLoopRowsTest, TopOverAnOrderOfBothPrimaryKeysReadsTheSidesInThatOrder) {
  // Each ORDER BY names one table's columns up to its primary key, then the other's: the join
  // drives by the first in that order and stops once TOP has its rows.
  const struct {
    const char* text;
    const char* oracle_text;
    bool in_order;
  } cases[] = {
      {"SELECT TOP 7 a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.k IN (SELECT c.k FROM sc c WHERE c.g = "
       "b.g) "
       "ORDER BY a.id, b.id",
       "SELECT a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.k IN (SELECT c.k FROM sc c WHERE c.g = b.g) "
       "ORDER "
       "BY a.id, b.id LIMIT 7",
       true},
      {"SELECT TOP 9 a.id, b.id, b.v FROM sa a, sb b WHERE b.v < 60 AND EXISTS (SELECT * FROM sc c WHERE c.k "
       "= "
       "a.k AND c.g = b.g) ORDER BY b.id, a.id",
       "SELECT a.id, b.id, b.v FROM sa a, sb b WHERE b.v < 60 AND EXISTS (SELECT * FROM sc c WHERE c.k = a.k "
       "AND c.g = b.g) ORDER BY b.id, a.id LIMIT 9",
       true},
      {"SELECT TOP 6 a.id, b.id FROM sa a, sb b WHERE a.v > b.v ORDER BY a.g DESC, a.id DESC, b.v, b.id",
       "SELECT a.id, b.id FROM sa a, sb b WHERE a.v > b.v ORDER BY a.g DESC, a.id DESC, b.v, b.id LIMIT 6",
       true},
      // Orders that leave ties, or mix the sides, sort every pair.
      {"SELECT TOP 6 a.id, b.id FROM sa a, sb b WHERE a.v > b.v ORDER BY a.id, b.v, b.k, b.g, b.id DESC",
       "SELECT a.id, b.id FROM sa a, sb b WHERE a.v > b.v ORDER BY a.id, b.v, b.k, b.g, b.id DESC LIMIT 6",
       true},
      {"SELECT TOP 6 a.id, b.id FROM sa a, sb b WHERE a.v > b.v ORDER BY a.g, b.id, a.id",
       "SELECT a.id, b.id FROM sa a, sb b WHERE a.v > b.v ORDER BY a.g, b.id, a.id LIMIT 6", false},
      {"SELECT TOP 6 a.id, b.id FROM sa a LEFT JOIN sb b ON a.v > b.v ORDER BY a.id, b.id",
       "SELECT a.id, b.id FROM sa a LEFT JOIN sb b ON a.v > b.v ORDER BY a.id, b.id LIMIT 6", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string plan;
    const std::vector<std::string> ordered = Rows(c.text, plan);
    EXPECT_EQ(plan.find("sides in order") != std::string::npos, c.in_order) << plan;
    options_.NestedLoopOrderedForTop = false;
    std::string sorted_plan;
    EXPECT_EQ(Rows(c.text, sorted_plan), ordered);
    EXPECT_EQ(sorted_plan.find("sides in order"), std::string::npos) << sorted_plan;
    options_.NestedLoopOrderedForTop = true;
    const std::vector<std::string> oracle = OracleRows(c.oracle_text, true);
    EXPECT_EQ(ordered, oracle);
    // Prepared and run twice: the second run goes through the tree the first one kept.
    const TDiffOutcome twice = RunOwnOnce(c.text, true, true);
    EXPECT_FALSE(twice.failed) << twice.error;
    EXPECT_EQ(twice.rows, oracle);
  }
}

}  // namespace
}  // namespace qvx::testing
