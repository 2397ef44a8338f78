// A hash join's side read into memory straight from its table's records, a page at a time (the
// plan text says "rows read whole"), against the same side stepped row by row through its data
// set (HashJoinRowScan off): the same rows in the same order, and SQLite's. The hashed tables
// have repeated keys in their own order, null keys, holes left by deleted records, rows moved to
// other keys by updates, and a WHERE of their own; a LEFT join pads the driving rows without a
// partner. A side keyed by a unique index of exactly its key columns is read without that index;
// one keyed by an index of exactly its key columns that allows equal keys is read whole and its
// rows put in the index's order of each key's rows; a side whose table order would not give each
// key's rows as its index does (an index that leads with the key and holds more) is still stepped.
// Driven by a join, a side of a few rows keyed by a unique index is read whole as well. A small
// driving table is read whole from its records too, against the same table stepped row by row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlHashJoinRowsTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    // d drives; h is hashed by its b (no index), p by its primary key, n by an index of its b
    // that allows equal keys, q by an index that holds more than the key.
    std::string d_rows;
    std::string h_rows;
    for (int a = 1; a <= 24; ++a) {
      const std::string n = std::to_string(a);
      d_rows += (a > 1 ? ", (" : "(") + n + ", " + (a % 7 == 0 ? "NULL" : std::to_string(a % 9)) + ")";
      h_rows += (a > 1 ? ", (" : "(") + n + ", " + (a % 5 == 0 ? "NULL" : std::to_string((a * 7) % 8)) +
                ", 'h" + n + "')";
    }
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE d (a INTEGER PRIMARY KEY, k INTEGER)",
        "CREATE TABLE h (a INTEGER PRIMARY KEY, b INTEGER, x VARCHAR(10))",
        "CREATE TABLE p (a INTEGER PRIMARY KEY, x VARCHAR(10))",
        "CREATE TABLE q (a INTEGER PRIMARY KEY, b INTEGER, c INTEGER, x VARCHAR(10))",
        "CREATE INDEX q_bc ON q (b, c)",
        "CREATE TABLE n (a INTEGER PRIMARY KEY, b INTEGER, x VARCHAR(10))",
        "CREATE INDEX n_b ON n (b)",
        "INSERT INTO d VALUES " + d_rows,
        "INSERT INTO h VALUES " + h_rows,
        "INSERT INTO p VALUES (1, 'p1'), (2, 'p2'), (3, 'p3'), (5, 'p5'), (8, 'p8')",
        "INSERT INTO q VALUES (1, 2, 9, 'q1'), (2, 2, 1, 'q2'), (3, 4, 5, 'q3'), (4, 4, 2, 'q4')",
        // Holes in the record pages, and rows that change their key.
        "DELETE FROM h WHERE a IN (3, 11, 12)",
        "UPDATE h SET b = 1 WHERE a IN (2, 20)",
        "INSERT INTO h VALUES (30, 1, 'h30'), (31, NULL, 'h31')",
        "INSERT INTO n SELECT a, b, x FROM h",
        "DELETE FROM n WHERE a IN (4, 9, 13)",
        "UPDATE n SET b = 3 WHERE a IN (1, 30)",
        "INSERT INTO n VALUES (40, 3, 'n40'), (41, 1, 'n41'), (42, NULL, 'n42')",
    }));
  }

  // The rows of the query as options_ stand, in the order the engine gives them, and its plan.
  std::vector<std::string> Rows(const std::string& text, std::string& plan) {
    return RowsOfShipData(text, plan);
  }
};

TEST_F(SqlHashJoinRowsTest, TheSideReadWholeGivesTheRowsOfTheSideSteppedRowByRow) {
  const struct {
    const char* text;
    bool read_whole;
  } cases[] = {
      {"SELECT d.a, h.a, h.x FROM d JOIN h ON d.k = h.b", true},
      {"SELECT d.a, h.a, h.x FROM d JOIN h ON d.k = h.b WHERE h.x <> 'h6' AND h.a < 28", true},
      {"SELECT d.a, h.a, h.x FROM d LEFT JOIN h ON d.k = h.b AND h.a > 4", true},
      {"SELECT d.a, p.x FROM d JOIN p ON d.k = p.a", true},
      {"SELECT d.a, p.x FROM d LEFT JOIN p ON d.k = p.a WHERE d.a > 3", true},
      {"SELECT d.a, n.a, n.x FROM d JOIN n ON d.k = n.b", true},
      {"SELECT d.a, n.a, n.x FROM d LEFT JOIN n ON d.k = n.b AND n.x <> 'h2' WHERE d.a < 20", true},
      {"SELECT d.a, q.a, q.x FROM d JOIN q ON d.k = q.b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string whole_plan;
    std::string stepped_plan;
    options_.HashJoinRowScan = true;
    const std::vector<std::string> whole = Rows(c.text, whole_plan);
    options_.HashJoinRowScan = false;
    const std::vector<std::string> stepped = Rows(c.text, stepped_plan);
    EXPECT_NE(whole_plan.find("hash"), std::string::npos) << whole_plan;
    EXPECT_EQ(whole_plan.find("rows read whole") != std::string::npos, c.read_whole) << whole_plan;
    EXPECT_EQ(stepped_plan.find("rows read whole"), std::string::npos) << stepped_plan;
    EXPECT_EQ(whole, stepped);
    options_.HashJoinRowScan = true;
    ExpectSameRowSetAsOracle(c.text);
  }
}

TEST_F(SqlHashJoinRowsTest, ASideKeyedByAUniqueIndexIsReadWholeWithoutThatIndex) {
  // Each key has one row at most, so the table's own order serves as the index's would.
  const std::string text = "SELECT d.a, p.x FROM d JOIN p ON d.k = p.a";
  std::string plan;
  Rows(text, plan);
  EXPECT_EQ(plan,
            "Join(hash: d.k = p.a, rows read whole, driving table read whole)\n  Table(d: scan)\n  Table(p: "
            "scan)\n");
  options_.HashJoinRowScan = false;
  Rows(text, plan);
  EXPECT_EQ(
      plan,
      "Join(hash: d.k = p.a, driving table read whole)\n  Table(d: scan)\n  Table(p: scan, sort: index)\n");
}

TEST_F(SqlHashJoinRowsTest, ASmallSideKeyedByAUniqueIndexIsReadWholeWhereAJoinDrivesIt) {
  // p (5 rows) is read whole under HashJoinUniqueSideRows, by key at 0 or under a limit below its
  // rows; each key has one row at most, so the rows come in the same order either way.
  const struct {
    const char* text;
    const char* top_join;
  } cases[] = {
      {"SELECT d.a, h.a, p.x FROM d JOIN h ON d.k = h.b JOIN p ON h.b = p.a", "Join(hash: h.b = p.a"},
      {"SELECT d.a, h.a, p.x FROM d JOIN h ON d.k = h.b LEFT JOIN p ON h.b = p.a AND p.x <> 'p3'",
       "Join(left, hash: h.b = p.a"},
      {"SELECT d.a, h.a, p.x FROM d JOIN h ON d.k = h.b JOIN p ON h.b = p.a WHERE p.x <> 'p2' AND d.a > 2",
       "Join(hash: h.b = p.a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string whole_plan;
    const std::vector<std::string> whole = Rows(c.text, whole_plan);
    EXPECT_EQ(whole_plan.rfind(std::string(c.top_join) + ", rows read whole)\n", 0), 0u) << whole_plan;
    for (const int32_t limit : {0, 4}) {
      options_.HashJoinUniqueSideRows = limit;
      std::string by_key_plan;
      EXPECT_EQ(Rows(c.text, by_key_plan), whole);
      EXPECT_NE(by_key_plan.find("key probe: h.b = p.a"), std::string::npos) << by_key_plan;
    }
    options_.HashJoinUniqueSideRows = TQVXEngineOptions().HashJoinUniqueSideRows;
    ExpectSameRowSetAsOracle(c.text);
  }
}

TEST_F(SqlHashJoinRowsTest, ADrivingTableReadWholeGivesTheRowsOfTheTableSteppedRowByRow) {
  // d drives with holes left by deleted records and a null key; read whole by default, stepped at
  // 0 and under a limit below its rows, each join read from memory and read by key.
  ASSERT_NO_FATAL_FAILURE(
      ChangeBoth({"DELETE FROM d WHERE a IN (2, 9, 17)", "INSERT INTO d VALUES (40, 3), (41, NULL)"}));
  const char* const texts[] = {
      "SELECT d.a, h.a, h.x FROM d JOIN h ON d.k = h.b",
      "SELECT d.a, h.a FROM d LEFT JOIN h ON d.k = h.b AND h.a > 4 WHERE d.a > 3 AND d.k <> 2",
      "SELECT d.a, p.x, h.a FROM d JOIN p ON d.k = p.a JOIN h ON p.a = h.b WHERE h.x <> 'h6'",
      "SELECT d.a, p.x FROM p RIGHT JOIN d ON p.a = d.k",
      "SELECT d.a, n.a FROM d JOIN n ON d.k = n.b ORDER BY d.k DESC, d.a",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    for (const int32_t hash_limit : {TQVXEngineOptions().HashJoinRowLimit, 0}) {
      SCOPED_TRACE(hash_limit);
      options_.HashJoinRowLimit = hash_limit;
      std::string plan;
      const std::vector<std::string> read_whole = Rows(text, plan);
      for (const int32_t limit : {0, 10}) {
        options_.JoinDrivingRowScanRows = limit;
        EXPECT_EQ(Rows(text, plan), read_whole);
      }
      options_.JoinDrivingRowScanRows = TQVXEngineOptions().JoinDrivingRowScanRows;
      ExpectSameRowSetAsOracle(text);
    }
  }
}

}  // namespace
}  // namespace qvx::testing
