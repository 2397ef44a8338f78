// A statement's projection of one base table reads the table whole from its records where no key
// read serves (TQVXEngineOptions::ProjectionRowScanRows): it must give the rows, in the order, of
// the table searched and stepped, and SQLite's rows. The records lie in another order than their
// keys (rows deleted and added again), and the texts without ORDER BY show it; WHEREs of every
// kind, ORDER BY, TOP, DISTINCT, subqueries in the WHERE and the select list, a table over the
// limit, a table with BLOB fields and failures part-way are met.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/table/engine_options.h"

namespace qvx::testing {
namespace {

class ProjectionRowScanTest : public SqlDifferentialTest {
 protected:
  struct TOwnRun : TOwnQueryRun {
    bool read_whole = false;
  };

  // A new statement for text, each row read, and whether its fill read the table whole.
  static TOwnRun Run(const std::string& text) {
    TOwnRun run{RunOwnQuery(text)};
    run.read_whole = run.plan.find("table read whole") != std::string::npos;
    return run;
  }

  // text stepped (the switch off) and read whole where that serves (on, as the options stood).
  // oracle_text: SQLite's text where it differs (LIMIT for TOP).
  void Compare(const std::string& text, bool read_whole, bool with_oracle = true,
               const char* oracle_text = nullptr) {
    SCOPED_TRACE(text);
    const int32_t limit = options_.ProjectionRowScanRows;
    options_.ProjectionRowScanRows = 0;
    const TOwnRun stepped = Run(text);
    options_.ProjectionRowScanRows = limit;
    const TOwnRun scanned = Run(text);
    EXPECT_FALSE(stepped.read_whole);
    ASSERT_EQ(scanned.failed, stepped.failed) << scanned.error << stepped.error;
    // A failed statement shows no plan.
    if (!scanned.failed) EXPECT_EQ(scanned.read_whole, read_whole);
    EXPECT_EQ(scanned.error, stepped.error);
    EXPECT_EQ(scanned.rows, stepped.rows);
    if (!with_oracle || stepped.failed) return;
    std::vector<std::string> oracle = RunOracle(oracle_text != nullptr ? oracle_text : text, true).rows;
    std::vector<std::string> own = scanned.rows;
    // Without ORDER BY the order is each engine's own.
    if (text.find("ORDER BY") == std::string::npos) {
      std::sort(oracle.begin(), oracle.end());
      std::sort(own.begin(), own.end());
    }
    EXPECT_EQ(own, oracle);
  }

  void MakeTable() {
    // TOP over a table it sorts in memory keeps only its rows of one search of the table where
    // TopRowsScanned lets it: off here, so that such a TOP reads its table whole as well.
    options_.TopRowsScanned = false;
    ASSERT_NO_FATAL_FAILURE(ChangeBoth(
        {"CREATE TABLE tp (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, x FLOAT, s VARCHAR(10))",
         "CREATE INDEX tp_k ON tp (k)", "CREATE INDEX tp_s ON tp (s)",
         "INSERT INTO tp VALUES (1, 20, 3, 1.5, 'ab'), (2, 30, 1, 2.5, 'b'), (3, 20, 1, 0.5, 'a'), "
         "(4, 20, 2, 9.75, 'c'), (5, 10, 9, 4.0, 'ab'), (6, 30, 1, -1.0, 'dd'), (7, 20, 3, 2.0, 'b'), "
         "(8, 20, 0, 7.25, 'a'), (9, 40, 1, 3.0, 'c'), (10, 15, 4, 5.5, 'bc')",
         "DELETE FROM tp WHERE id IN (2, 6)",
         "INSERT INTO tp VALUES (11, 25, 2, 6.5, 'e'), (12, 10, 5, 1.25, 'ab'), (2, 35, 6, 0.0, 'f')"}));
  }
};

TEST_F(ProjectionRowScanTest, RowsReadWholeAreTheRowsAndOrderOfTheTableStepped) {
  ASSERT_NO_FATAL_FAILURE(MakeTable());
  struct TCase {
    const char* text;
    bool read_whole;
    const char* oracle_text = nullptr;
  };
  const TCase cases[] = {
      {"SELECT id, k, x FROM tp", true},
      {"SELECT id, u FROM tp WHERE u > 1", true},
      {"SELECT id FROM tp WHERE k BETWEEN 12 AND 25 OR s LIKE 'a%'", true},
      {"SELECT id, k FROM tp WHERE k IN (10, 30, 35) AND NOT (u = 5)", true},
      {"SELECT id, x * 2 + u, s FROM tp WHERE s >= 'b' AND u + k > 22", true},
      {"SELECT id, k FROM tp WHERE x > 100", true},
      {"SELECT id, k, u FROM tp WHERE u > 1 ORDER BY k DESC, id", true},
      {"SELECT id, x FROM tp ORDER BY x", true},
      {"SELECT TOP 3 id, u FROM tp WHERE u >= 2 ORDER BY u, id", true,
       "SELECT id, u FROM tp WHERE u >= 2 ORDER BY u, id LIMIT 3"},
      {"SELECT TOP 2, 3 id, x FROM tp WHERE u < 4 ORDER BY x DESC", true,
       "SELECT id, x FROM tp WHERE u < 4 ORDER BY x DESC LIMIT 2 OFFSET 2"},
      {"SELECT DISTINCT k FROM tp WHERE u < 5", true},
      {"SELECT DISTINCT u, k FROM tp ORDER BY u, k", true},
      // Subqueries in the WHERE and the select list, the correlated ones reading the row read.
      {"SELECT id FROM tp WHERE k IN (SELECT k FROM tp WHERE u = 1)", true},
      {"SELECT id, u FROM tp WHERE EXISTS(SELECT 1 FROM tp AS y WHERE y.k > tp.k AND y.u < tp.u)", true},
      {"SELECT id, (SELECT COUNT(*) FROM tp AS y WHERE y.x < tp.x) FROM tp WHERE u <> 3 ORDER BY id", true},
      {"SELECT id, u FROM tp WHERE x > (SELECT AVG(x) FROM tp)", true},
      // A read of a key or an index range serves instead; the table stepped along an index for
      // the ORDER BY.
      {"SELECT id, u FROM tp WHERE k = 20", false},
      {"SELECT id, s FROM tp WHERE k > 15 AND x < 5", false},
      {"SELECT TOP 3 id, u FROM tp WHERE k >= 15 ORDER BY u, id", false,
       "SELECT id, u FROM tp WHERE k >= 15 ORDER BY u, id LIMIT 3"},
      {"SELECT id, k FROM tp ORDER BY k", false},
  };
  for (const TCase& c : cases) ASSERT_NO_FATAL_FAILURE(Compare(c.text, c.read_whole, true, c.oracle_text));
}

// A table of more records than the limit is stepped, and one with BLOB fields is never read so.
TEST_F(ProjectionRowScanTest, ALargerTableAndABlobTableAreStepped) {
  ASSERT_NO_FATAL_FAILURE(MakeTable());
  // The table holds 11 records.
  options_.ProjectionRowScanRows = 10;
  ASSERT_NO_FATAL_FAILURE(Compare("SELECT id, x FROM tp WHERE u > 1", false));
  options_.ProjectionRowScanRows = 11;
  ASSERT_NO_FATAL_FAILURE(Compare("SELECT id, x FROM tp WHERE u > 1", true));
  options_.ProjectionRowScanRows = TQVXEngineOptions().ProjectionRowScanRows;
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"CREATE TABLE tb (id INTEGER, m BLOB, n INTEGER)",
                                      "INSERT INTO tb VALUES (1, NULL, 4), (2, NULL, 5), (3, NULL, 6)"}));
  ASSERT_NO_FATAL_FAILURE(Compare("SELECT id, n FROM tb WHERE n > 4", false));
}

// A value that fails part-way fails the statement as stepping the table does; one past the rows
// TOP keeps fails neither, and the next statement reads whole again.
TEST_F(ProjectionRowScanTest, AFailurePartWayIsMetAsSteppingMeetsIt) {
  ASSERT_NO_FATAL_FAILURE(MakeTable());
  struct TCase {
    const char* text;
    bool read_whole;
  };
  const TCase cases[] = {
      {"SELECT id, 100 / u FROM tp", true},
      {"SELECT id, 100 / u FROM tp ORDER BY id", true},
      {"SELECT TOP 2 id, 100 / u FROM tp", true},
      {"SELECT id FROM tp WHERE 100 / u > 1", false},
      {"SELECT TOP 2 id FROM tp WHERE 100 / u > 1", false},
      {"SELECT id, k FROM tp WHERE u <> 1", true},
  };
  for (const TCase& c : cases) ASSERT_NO_FATAL_FAILURE(Compare(c.text, c.read_whole, false));
}

}  // namespace
}  // namespace qvx::testing
