// TOP over one table whose ORDER BY no index of its serves sorts the qualifying rows in memory and
// stores the first ones (TQVXEngineOptions::TopRowsSortedInMemory) instead of reading the table
// along a temporary index, the sort keeping only the rows up to the range's end
// (TopRowsSortBounded), of the rows stepped or of one search of the table (TopRowsScanned): the
// rows must be SQLite's with the switches off and on, for descending and text orders, nulls, a
// start row, a count past the rows and a WHERE that leaves none; ties the order leaves open must
// come as the index gives them; an order an index serves, and a sort holding more rows than the
// record limit, keep the index. TOP over an operator that sorts its own rows has it store only the
// rows TOP reads (TopRowsOfSortedChild).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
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

  // The switches' settings: the index; a sort of every row; a sort that keeps the range's rows
  // of the rows stepped; and of one search of the table.
  static constexpr struct Mode {
    bool in_memory;
    bool bounded;
    bool scanned;
    const char* name;
  } kModes[] = {{false, false, false, "off"},
                {true, false, false, "every row"},
                {true, true, false, "bounded"},
                {true, true, true, "scanned"}};

  void SetMode(const Mode& mode) {
    options_.TopRowsSortedInMemory = mode.in_memory;
    options_.TopRowsSortBounded = mode.bounded;
    options_.TopRowsScanned = mode.scanned;
  }

  // Our rows, in order, in each mode, and the plan's note of the sort where the sort is on.
  void ExpectSqliteRows(const std::string& own_text, const std::string& oracle_text, bool sorted_in_memory) {
    SCOPED_TRACE(own_text);
    const TDiffOutcome oracle = RunOracle(oracle_text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    for (const Mode& mode : kModes) {
      SetMode(mode);
      std::string plan;
      const TDiffRows rows = RowsOfShipData(own_text, plan);
      EXPECT_EQ(rows, oracle.rows) << mode.name << "\n" << plan;
      const bool noted = plan.find("top rows sorted") != std::string::npos;
      EXPECT_EQ(noted, mode.in_memory && sorted_in_memory) << mode.name << "\n" << plan;
      const bool scanned = plan.find("range rows scanned") != std::string::npos;
      EXPECT_EQ(scanned, mode.scanned && sorted_in_memory) << mode.name << "\n" << plan;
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
      // The largest count TOP takes holds no more than the table's rows.
      {"TOP 2147483647", "id, v FROM tv WHERE v > 2 ORDER BY v, id", "LIMIT 2147483647", true},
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
  // A sort that would hold more rows than the limit takes the index: every record of the table
  // where the sort keeps them all, twice the range's rows where a read of the table in one search
  // keeps only those.
  const std::string own = "SELECT TOP 2, 6 id, v FROM tv ORDER BY v DESC, id";
  const std::string oracle = "SELECT id, v FROM tv ORDER BY v DESC, id LIMIT 2 OFFSET 5";
  struct LimitCase {
    int64_t record_limit;
    bool bounded;  // read in one search, keeping the range's rows
    bool sorted_in_memory;
  };
  for (const LimitCase& test : {LimitCase{89, false, false}, LimitCase{90, false, true},
                                LimitCase{13, true, false}, LimitCase{14, true, true}}) {
    SCOPED_TRACE(test.record_limit);
    options_.TopRowsSortedRecordLimit = test.record_limit;
    const Mode& mode = kModes[test.bounded ? 3 : 1];
    SetMode(mode);
    std::string plan;
    EXPECT_EQ(RowsOfShipData(own, plan), RunOracle(oracle, true).rows) << plan;
    EXPECT_EQ(plan.find("top rows sorted") != std::string::npos, test.sorted_in_memory) << plan;
  }
}

TEST_F(TopRowsSortedTest, TiesTheOrderLeavesOpenComeAsTheIndexGivesThem) {
  ASSERT_NO_FATAL_FAILURE(CreateTable());
  // Rows moved about first, so that the table's order is not the order the rows came in.
  ChangeBoth({"DELETE FROM tv WHERE id BETWEEN 20 AND 31 OR id IN (3, 44, 71)",
              "INSERT INTO tv VALUES (201, 3, 5.5, 'keel')", "INSERT INTO tv VALUES (20, 4, 8, 'keel')",
              "UPDATE tv SET v = 8 WHERE k = 5"});
  // One whole-number column with many ties and nulls, its keys compared as numbers.
  std::string numbers;
  for (int id = 1; id <= 60; ++id) {
    numbers += (numbers.empty() ? "(" : ", (") + std::to_string(id) + ", " +
               (id % 9 == 0 ? std::string("NULL") : std::to_string((id * 7) % 4)) + ")";
  }
  ChangeBoth({"CREATE TABLE tn (id INTEGER PRIMARY KEY, n INTEGER)", "INSERT INTO tn VALUES " + numbers});
  for (const char* text :
       {"SELECT TOP 10 id, v FROM tv ORDER BY v DESC", "SELECT TOP 15, 6 id, s FROM tv ORDER BY s",
        "SELECT TOP 20 id, v FROM tv WHERE k < 6 ORDER BY v",
        // Few rows of many ties: the bounded sort drops and keeps rows of equal keys throughout.
        "SELECT TOP 3, 2 id, v FROM tv ORDER BY v", "SELECT TOP 4 id, s FROM tv ORDER BY s DESC",
        "SELECT TOP 5, 3 id, n FROM tn ORDER BY n DESC",
        "SELECT TOP 7 id, n FROM tn WHERE id > 5 ORDER BY n"}) {
    SCOPED_TRACE(text);
    TDiffRows rows[std::size(kModes)];
    for (size_t i = 0; i < std::size(kModes); ++i) {
      SetMode(kModes[i]);
      std::string plan;
      rows[i] = RowsOfShipData(text, plan);
    }
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(rows[2], rows[0]);
    EXPECT_EQ(rows[3], rows[0]);
    EXPECT_GE(rows[0].size(), 3u);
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
