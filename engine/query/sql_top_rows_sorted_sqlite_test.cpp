// TOP over one table whose ORDER BY no index of its serves sorts the qualifying rows in memory and
// stores the first ones (TQVXEngineOptions::TopRowsSortedInMemory) instead of reading the table
// along a temporary index: the rows must be SQLite's with the switch off and on, for descending
// and text orders, nulls, a start row, a count past the rows and a WHERE that leaves none; ties the
// order leaves open must come as the index gives them; an order an index serves, and a table past
// the record limit, keep the index. TOP over an operator that sorts its own rows has it store only
// the rows TOP reads (TopRowsOfSortedChild).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class TopRowsSortedTest : public SqlDifferentialTest {
 protected:
  // tv: v repeating, half of them .5, null for every 13th; s a word, null for every 17th; k
  // indexed.
  void CreateTable() {
    static const char* const kWords[] = {"keel", "Anchor", "mast", "bilge", "davit", "hatch", "cargo"};
    std::string rows;
    for (int id = 1; id <= 90; ++id) {
      const std::string v =
          id % 13 == 0 ? "NULL" : std::to_string((id * 29) % 17) + (id % 2 == 0 ? ".5" : "");
      const std::string s = id % 17 == 0 ? "NULL" : std::string("'") + kWords[(id * 5) % 7] + "'";
      rows += (rows.empty() ? "" : ", ") +
              ("(" + std::to_string(id) + ", " + std::to_string(id % 11) + ", " + v + ", " + s + ")");
    }
    ChangeBoth({"CREATE TABLE tv (id INTEGER PRIMARY KEY, k INTEGER, v FLOAT, s VARCHAR(12))",
                "CREATE INDEX tv_k ON tv (k)", "INSERT INTO tv VALUES " + rows});
  }

  // Our rows, in order, with the switch off and on, and the plan's note of the sort with it on.
  void ExpectSqliteRows(const std::string& own_text, const std::string& oracle_text, bool sorted_in_memory) {
    SCOPED_TRACE(own_text);
    const TDiffOutcome oracle = RunOracle(oracle_text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    for (const bool on : {false, true}) {
      options_.TopRowsSortedInMemory = on;
      std::string plan;
      const TDiffRows rows = RowsOfShipData(own_text, plan);
      EXPECT_EQ(rows, oracle.rows) << (on ? "on" : "off") << "\n" << plan;
      const bool noted = plan.find("top rows sorted") != std::string::npos;
      EXPECT_EQ(noted, on && sorted_in_memory) << plan;
    }
  }
};

TEST_F(TopRowsSortedTest, TheFirstRowsInSortOrderAreSqlites) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  struct Case {
    std::string top;    // TOP's own words
    std::string rest;   // the select list and what follows it
    std::string limit;  // SQLite's LIMIT
    bool sorted_in_memory;
  };
  const std::vector<Case> cases = {
      {"TOP 7", "id, v FROM tv WHERE k > 2 ORDER BY v DESC, id", "LIMIT 7", true},
      // Nulls first ascending, last descending, as SQLite places them.
      {"TOP 12", "id, v, s FROM tv ORDER BY v, id DESC", "LIMIT 12", true},
      {"TOP 9", "id, s FROM tv WHERE v < 10 OR s IS NULL ORDER BY s DESC, id", "LIMIT 9", true},
      // A start row; a count past the rows there are; a WHERE that leaves no row.
      {"TOP 5, 4", "id, v FROM tv ORDER BY v DESC, id", "LIMIT 5 OFFSET 3", true},
      {"TOP 8, 85", "id, v FROM tv ORDER BY v, id", "LIMIT 8 OFFSET 84", true},
      {"TOP 500", "id, k FROM tv WHERE v > 3 ORDER BY k DESC, id", "LIMIT 500", true},
      {"TOP 3", "id, v FROM tv WHERE v > 1000 ORDER BY v, id", "LIMIT 3", true},
      {"TOP 6", "id, v FROM tv WHERE v > 4 ORDER BY id DESC", "LIMIT 6", true},
      // Orders an index serves walk it; a sort column TOP does not show takes the index as well.
      {"TOP 6", "id, v FROM tv WHERE v > 4 ORDER BY id", "LIMIT 6", false},
      {"TOP 6", "id, k FROM tv WHERE v > 4 ORDER BY k", "LIMIT 6", false},
      {"TOP 6", "id, k FROM tv WHERE k < 9 ORDER BY v DESC, id", "LIMIT 6", false},
  };
  for (const Case& test : cases) {
    ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows("SELECT " + test.top + " " + test.rest,
                                             "SELECT " + test.rest + " " + test.limit,
                                             test.sorted_in_memory));
  }
  // A table of more records than the limit takes the index.
  options_.TopRowsSortedRecordLimit = 89;
  ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows("SELECT TOP 7 id, v FROM tv ORDER BY v DESC, id",
                                           "SELECT id, v FROM tv ORDER BY v DESC, id LIMIT 7", false));
  options_.TopRowsSortedRecordLimit = 90;
  ASSERT_NO_FATAL_FAILURE(ExpectSqliteRows("SELECT TOP 7 id, v FROM tv ORDER BY v DESC, id",
                                           "SELECT id, v FROM tv ORDER BY v DESC, id LIMIT 7", true));
}

TEST_F(TopRowsSortedTest, TiesTheOrderLeavesOpenComeAsTheIndexGivesThem) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  // Rows moved about first, so that the table's order is not the order the rows came in.
  ChangeBoth({"DELETE FROM tv WHERE id BETWEEN 20 AND 31 OR id IN (3, 44, 71)",
              "INSERT INTO tv VALUES (201, 3, 5.5, 'keel')", "INSERT INTO tv VALUES (20, 4, 8, 'keel')",
              "UPDATE tv SET v = 8 WHERE k = 5"});
  for (const char* text :
       {"SELECT TOP 10 id, v FROM tv ORDER BY v DESC", "SELECT TOP 15, 6 id, s FROM tv ORDER BY s",
        "SELECT TOP 20 id, v FROM tv WHERE k < 6 ORDER BY v"}) {
    SCOPED_TRACE(text);
    TDiffRows rows[2];
    for (const bool on : {false, true}) {
      options_.TopRowsSortedInMemory = on;
      std::string plan;
      rows[on] = RowsOfShipData(text, plan);
    }
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_GE(rows[0].size(), 10u);
  }
}

// TOP over a join or a grouping that sorts its own rows: the operator sorts and
// stores only the rows TOP reads (TopRowsOfSortedChild). The rows must be SQLite's with the switch
// off and on, with a start row, a count past the rows, and ties the order leaves open as the whole
// sort gives them.
class TopRowsOfSortedChildTest : public TopRowsSortedTest {
 protected:
  void CreateTables() {
    ASSERT_NO_FATAL_FAILURE(CreateTable());
    std::string rows;
    for (int id = 1; id <= 40; ++id) {
      rows += (rows.empty() ? "" : ", ") + ("(" + std::to_string(id) + ", " + std::to_string(id % 9) + ", " +
                                            std::to_string((id * 7) % 5) + ")");
    }
    ChangeBoth(
        {"CREATE TABLE tw (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER)", "INSERT INTO tw VALUES " + rows});
  }

  // Our rows with the switch off and on; whether the plan notes the sort of the first rows.
  std::vector<TDiffRows> OwnRows(const std::string& text, bool& noted) {
    std::vector<TDiffRows> rows;
    for (const bool on : {false, true}) {
      options_.TopRowsOfSortedChild = on;
      std::string plan;
      rows.push_back(RowsOfShipData(text, plan));
      noted = on && plan.find("top rows sorted") != std::string::npos;
    }
    return rows;
  }
};

TEST_F(TopRowsOfSortedChildTest, TheFirstRowsOfTheSortedChildAreSqlites) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  struct Case {
    std::string top;    // TOP's own words
    std::string rest;   // the select list and what follows it
    std::string limit;  // SQLite's LIMIT
    bool first_rows_only;
  };
  const std::vector<Case> cases = {
      {"TOP 7", "x.id, w.id, x.v FROM tv x JOIN tw w ON x.k = w.k ORDER BY x.v, x.id, w.id", "LIMIT 7", true},
      {"TOP 9", "x.id, w.id FROM tv x JOIN tw w ON x.k = w.k WHERE w.g = 2 ORDER BY x.s DESC, x.id, w.id",
       "LIMIT 9", true},
      // A start row; a count past the rows there are; none at all.
      {"TOP 5, 4", "x.id, w.id FROM tv x JOIN tw w ON x.k = w.k ORDER BY w.g DESC, x.id, w.id",
       "LIMIT 5 OFFSET 3", true},
      {"TOP 6, 300", "x.id, w.id FROM tv x JOIN tw w ON x.k = w.k ORDER BY x.id DESC, w.id",
       "LIMIT 6 OFFSET 299", false},
      {"TOP 4", "x.id, w.id FROM tv x JOIN tw w ON x.k = w.k WHERE x.v > 1000 ORDER BY x.id, w.id", "LIMIT 4",
       false},
      // A grouping under TOP; DISTINCT keeps every row.
      {"TOP 3", "k, COUNT(*) AS n FROM tv GROUP BY k ORDER BY n DESC, k", "LIMIT 3", false},
      {"DISTINCT TOP 5", "w.g FROM tv x JOIN tw w ON x.k = w.k ORDER BY w.g", "LIMIT 5", false},
  };
  for (const Case& test : cases) {
    const std::string own = "SELECT " + test.top + " " + test.rest;
    SCOPED_TRACE(own);
    const std::string distinct = test.top.find("DISTINCT") != std::string::npos ? "DISTINCT " : "";
    const TDiffOutcome oracle = RunOracle("SELECT " + distinct + test.rest + " " + test.limit, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    bool noted = false;
    const std::vector<TDiffRows> rows = OwnRows(own, noted);
    EXPECT_EQ(rows[0], oracle.rows) << "off";
    EXPECT_EQ(rows[1], oracle.rows) << "on";
    if (test.first_rows_only) EXPECT_TRUE(noted);
  }
}

TEST_F(TopRowsOfSortedChildTest, TiesTheOrderLeavesOpenComeAsTheWholeSortGivesThem) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  for (const char* text :
       {"SELECT TOP 10 x.id, w.id FROM tv x JOIN tw w ON x.k = w.k ORDER BY w.g",
        "SELECT TOP 12, 5 x.id, w.id, x.v FROM tv x JOIN tw w ON x.k = w.k ORDER BY w.g DESC, x.v"}) {
    SCOPED_TRACE(text);
    bool noted = false;
    const std::vector<TDiffRows> rows = OwnRows(text, noted);
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_GE(rows[0].size(), 10u);
    EXPECT_TRUE(noted);
  }
}

}  // namespace
}  // namespace qvx::testing
