// Set operations whose blocks are base tables read in place: the set operation reads the
// table's fields by number, and the table shows the block's select list through a projection
// only where the switch is off (TQVXEngineOptions::SetSideTableUnprojected), or where the block
// renames a column or has a DISTINCT of its own. Checked against SQLite with the switch off and
// on: columns chosen in another order than the table's, one column twice, a WHERE over columns
// not shown, CORRESPONDING pairing by the shown names, and the names the result shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/local/local_session.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlSetSideTableTest : public SqlDifferentialTest {
 protected:
  void CreateCalls() {
    ChangeBoth(
        {"CREATE TABLE c (k INTEGER PRIMARY KEY, x VARCHAR(10), f FLOAT, n INTEGER)",
         "CREATE TABLE v (m INTEGER, x VARCHAR(10), k INTEGER, f FLOAT)", "CREATE INDEX c_n ON c (n)",
         "INSERT INTO c VALUES (1, 'a', 2.0, 7), (2, 'A', 0.5, 3), (3, 'b', 1.5, 7), (4, 'c', NULL, 1), "
         "(5, NULL, 3.0, 9), (6, 'b', 4.5, 3)",
         "INSERT INTO v VALUES (10, 'a', 1, 2.0), (11, 'b', 3, 9.0), (12, 'a', NULL, NULL), (13, 'd', "
         "6, 1.0), (14, 'c', 4, 2.0), (15, NULL, 5, 3.0), (16, 'b', 3, 9.0)"});
  }
};

TEST_F(SqlSetSideTableTest, BlocksReadInPlaceGiveSqlitesRowsWithTheSwitchOffAndOn) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  const std::vector<std::string> statements = {
      // Columns in another order than the table's, and a WHERE over columns not shown.
      "SELECT x, k FROM c WHERE n > 2 UNION SELECT x, k FROM v WHERE m < 15",
      "SELECT f, n FROM c WHERE k <> 3 UNION ALL SELECT f, m FROM v WHERE k > 2",
      "SELECT n FROM c WHERE f > 1 INTERSECT SELECT k FROM v",
      "SELECT k, x FROM c EXCEPT SELECT k, x FROM v WHERE f > 1.5",
      // One column twice, and a column named in another case than the table's (a name the table
      // shows through its projection with the switch on as well).
      "SELECT k, k FROM c WHERE n = 7 UNION SELECT m, k FROM v",
      "SELECT K FROM c UNION SELECT k FROM v WHERE x = 'a'",
      // A renamed column, a DISTINCT block and a qualified one.
      "SELECT x AS label FROM c UNION SELECT x FROM v",
      "SELECT DISTINCT n FROM c UNION ALL SELECT k FROM v",
      "SELECT c.x, c.n FROM c WHERE c.k < 4 INTERSECT SELECT v.x, v.k FROM v",
      // Three and more blocks, under an IN subquery as well.
      "SELECT x FROM c WHERE n = 3 UNION SELECT x FROM v WHERE m > 13 EXCEPT SELECT x FROM c WHERE k = 6",
      "SELECT k FROM v WHERE k IN (SELECT n FROM c UNION SELECT k FROM c WHERE f > 4)",
      // Set operations below others, of one and of two columns: each run stores its rows in a
      // table the last run's operation of the same columns left emptied.
      "SELECT k FROM c INTERSECT SELECT k FROM v UNION SELECT n FROM c WHERE f < 2",
      "SELECT k, x FROM c UNION ALL SELECT k, x FROM v EXCEPT SELECT k, x FROM v WHERE m > 12 UNION SELECT "
      "n, x FROM c",
      "SELECT k FROM v INTERSECT SELECT n FROM c UNION SELECT k FROM c WHERE n > 1 EXCEPT SELECT m FROM v",
  };
  for (const std::string& text : statements)
    ExpectSqliteRowSetUnderEach(text,
                                {{&options_.SetSideTableUnprojected}, {&options_.KeptSetSideResultTables}});
}

TEST_F(SqlSetSideTableTest, TheResultShowsTheSameNamesAndPairsByThemWithTheSwitchOffAndOn) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  struct TCase {
    const char* text;
    std::vector<std::string> rows;
  };
  const TCase cases[] = {
      {"SELECT x, k FROM c WHERE k < 3 UNION SELECT x, k FROM v WHERE k = 1", {"A|2", "a|1"}},
      {"SELECT f, x FROM c WHERE k = 1 UNION CORRESPONDING SELECT x, m FROM v WHERE m = 13", {"a", "d"}},
      {"SELECT n, k FROM c WHERE k = 2 UNION ALL CORRESPONDING BY (k) SELECT k, m FROM v WHERE m = 11",
       {"2", "3"}},
      {"SELECT K, X FROM c WHERE k < 3 UNION SELECT k, x FROM v WHERE k = 1", {"1|a", "2|A"}},
      // A select list that names no column of the table is refused alike.
      {"SELECT nothing FROM c UNION SELECT k FROM v", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    options_.SetSideTableUnprojected = false;
    TDiffOutcome projected = RunOwnOnce(c.text, true);
    options_.SetSideTableUnprojected = true;
    TDiffOutcome in_place = RunOwnOnce(c.text, true);
    EXPECT_EQ(in_place.failed, projected.failed);
    EXPECT_EQ(RefusalOf(in_place.error), RefusalOf(projected.error));
    EXPECT_EQ(in_place.names, projected.names);
    std::sort(in_place.rows.begin(), in_place.rows.end());
    EXPECT_EQ(in_place.rows, c.rows);
  }
}

// Shown whole, a block's table stands as a new open leaves it once the merge is done with its
// order (an index of its own), and the query's database keeps it for the next run.
TEST_F(SqlSetSideTableTest, BlocksReadInPlaceLeaveTheirTablesKeptForTheNextQuery) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  const std::string text = "SELECT k FROM c WHERE f > 1 UNION SELECT n FROM c WHERE k < 5";
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place);
    options_.SetSideTableUnprojected = in_place;
    ship_db_->EngineSession()->ReleaseKeptQueryTables(nullptr);
    const TDiffOutcome own = RunOwnOnce(text, true);
    ASSERT_FALSE(own.failed) << own.error;
    EXPECT_EQ(own.rows, (std::vector<std::string>{"1", "3", "5", "6", "7"}));
    EXPECT_EQ(ship_db_->EngineSession()->KeptQueryTableCount(), in_place ? 2u : 0u);
  }
}

// A set operation below another stores its rows in a temporary table that the query's keeper of
// result tables takes back emptied when the operation goes, as it takes the root's.
TEST_F(SqlSetSideTableTest, ASetOperationBelowAnotherHandsItsResultTableToTheKeeper) {
  ASSERT_NO_FATAL_FAILURE(CreateCalls());
  const std::string text = "SELECT k FROM c INTERSECT SELECT k FROM v UNION SELECT n FROM c WHERE f < 2";
  // What the keeper holds after each of two runs, with the operation below handing its table
  // back and without: the second run takes the tables the first one left.
  std::vector<size_t> kept_tables[2];
  // Streamed, the operation below would store nothing.
  options_.SetSidesStreamed = false;
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept);
    options_.KeptSetSideResultTables = kept;
    ship_db_->ResultTables().Clear();
    for (int run = 0; run < 2; ++run) {
      const TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(own.failed) << own.error;
      EXPECT_EQ(own.rows, (std::vector<std::string>{"1", "3", "4", "5", "6", "7"})) << run;
      kept_tables[kept ? 1 : 0].push_back(ship_db_->ResultTables().TableCount());
    }
  }
  EXPECT_EQ(kept_tables[1], (std::vector<size_t>{kept_tables[0][0] + 1, kept_tables[0][1] + 1}));
}

// A block over a table of many record pages, its rows stored in another order than its key's, is
// read in the key's order for the merge: the records the index takes one after another lie on
// pages apart, and the walk's held page changes back and forth.
TEST_F(SqlSetSideTableTest, BlocksReadInKeyOrderOverManyPagesGiveSqlitesRows) {
  std::vector<std::string> changes = {
      "CREATE TABLE w (k INTEGER PRIMARY KEY, n INTEGER, label VARCHAR(200))"};
  constexpr int kRows = 307;
  for (int i = 0; i < kRows; ++i) {
    const int k = i * 89 % kRows;
    changes.push_back("INSERT INTO w VALUES (" + std::to_string(k) + ", " + std::to_string(k * 7 % 50) +
                      ", '" + std::string(150 + k % 40, static_cast<char>('a' + k % 26)) + "')");
  }
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(changes));
  for (const char* text :
       {"SELECT k FROM w WHERE n < 20 UNION SELECT k FROM w WHERE n > 40 OR k IN (3, 5, 8)",
        "SELECT k FROM w WHERE n BETWEEN 10 AND 30 INTERSECT SELECT k FROM w WHERE label > 'm'",
        "SELECT k FROM w EXCEPT SELECT k FROM w WHERE n <> 7 UNION SELECT n FROM w WHERE k > 290"})
    ExpectSameRowsAsOracle(std::string(text) + " ORDER BY 1");
}

}  // namespace
}  // namespace qvx::testing
