// A statement that stores the rows of one base table reads them, at its first fill, by the key
// its WHERE fixes (TQVXEngineOptions::StatementKeyRead): it must give the rows, in the order, of
// the table searched and stepped, and SQLite's rows. The records lie in another order than their
// keys, and the texts without ORDER BY show it; a residual term, a constant the column cannot
// hold, a null, a term that fails on a row of the key, and the shapes the read leaves alone are
// met.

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

class StatementKeyReadTest : public SqlDifferentialTest {
 protected:
  struct TOwnRun : TOwnQueryRun {
    bool read_by_key = false;
  };

  // A new statement for text, each row read, and whether its fill read the rows by key.
  static TOwnRun Run(const std::string& text) {
    TOwnRun run{RunOwnQuery(text)};
    run.read_by_key = run.plan.find("rows by key") != std::string::npos;
    return run;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(StatementKeyReadTest, RowsReadByKeyAreTheRowsAndOrderOfTheTableStepped) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth(
      {"CREATE TABLE tk (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, x FLOAT, s VARCHAR(10))",
       "CREATE INDEX tk_ku ON tk (k, u)", "CREATE INDEX tk_s ON tk (s)",
       "INSERT INTO tk VALUES (1, 20, 3, 1.5, 'a'), (2, 30, 1, 2.5, 'b'), (3, 20, 1, 0.5, 'a'), "
       "(4, 20, 2, NULL, 'c'), (5, 10, 9, 4.0, 'a'), (6, 30, 1, -1.0, NULL), (7, 20, 3, 2.0, 'b'), "
       "(8, 20, 0, 7.25, 'a'), (9, NULL, 1, 3.0, 'c')"}));
  struct TCase {
    const char* text;
    // Whether the fill reads the rows by key with the switch on.
    bool by_key;
  };
  const TCase cases[] = {
      {"SELECT id, u, x FROM tk WHERE k = 20", true},
      {"SELECT x, id FROM tk WHERE u = 1 AND k = 30", true},
      {"SELECT id, x FROM tk WHERE k = 20 AND x > 1.25 ORDER BY x DESC", true},
      {"SELECT u, id FROM tk WHERE 20 = k AND id <> 7 ORDER BY u, id", true},
      {"SELECT id, s FROM tk WHERE k = 99", true},
      // The primary key's index; the second index column left open by a range.
      {"SELECT k, u FROM tk WHERE id = 7", true},
      {"SELECT id FROM tk WHERE k = 20 AND u > 1", true},
      // The table stepped along the key's index for the ORDER BY: its rows in the index's order.
      {"SELECT u, id, x FROM tk WHERE k = 20 ORDER BY k, u", true},
      {"SELECT u, id FROM tk WHERE k = 30 AND x > -5 ORDER BY k DESC, u DESC", true},
      // A range on the index's first column is read as a range of the index.
      {"SELECT id FROM tk WHERE k > 10", true},
      // No key: a constant the column cannot hold, a null, IS NULL, a text column, no WHERE.
      {"SELECT id FROM tk WHERE k = 20.5", false},
      {"SELECT id FROM tk WHERE k = NULL", false},
      {"SELECT id FROM tk WHERE k IS NULL", false},
      {"SELECT id FROM tk WHERE s = 'a'", false},
      {"SELECT id FROM tk", false},
      // Shapes the read leaves alone: DISTINCT, TOP, grouping, a join, a subquery, a function
      // whose value changes.
      {"SELECT DISTINCT u FROM tk WHERE k = 20", false},
      {"SELECT COUNT(*), MAX(x) FROM tk WHERE k = 20", false},
      {"SELECT a.id, b.id FROM tk a, tk b WHERE a.k = 30 AND b.id = a.u ORDER BY a.id", false},
      {"SELECT id FROM tk WHERE k = 20 AND u IN (SELECT u FROM tk WHERE k = 30) ORDER BY id", false},
      {"SELECT id FROM tk WHERE k = 20 AND RAND(10) < 20 ORDER BY id", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    options_.StatementKeyRead = false;
    const TOwnRun stepped = Run(c.text);
    options_.StatementKeyRead = true;
    const TOwnRun by_key = Run(c.text);
    ASSERT_FALSE(stepped.failed) << stepped.error;
    ASSERT_FALSE(by_key.failed) << by_key.error;
    EXPECT_EQ(by_key.rows, stepped.rows);
    EXPECT_FALSE(stepped.read_by_key);
    EXPECT_EQ(by_key.read_by_key, c.by_key);
    // A null compares as the engine's own rule has it, not as SQLite's; SQLite has no RAND(n).
    const std::string text = c.text;
    if (text.find("NULL") == std::string::npos && text.find("RAND") == std::string::npos)
      EXPECT_EQ(Sorted(by_key.rows), Sorted(RunOracle(c.text, true).rows));
  }
}

// A term that fails on a row of the key fails the statement as the table's own search does, and
// the next statement over the same (kept) table reads by key again.
TEST_F(StatementKeyReadTest, AFailingRowFailsTheStatementAsTheSearchDoes) {
  ASSERT_NO_FATAL_FAILURE(ChangeBoth({"CREATE TABLE tf (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER)",
                                      "CREATE INDEX tf_k ON tf (k)",
                                      "INSERT INTO tf VALUES (1, 5, 2), (2, 5, 0), (3, 6, 0), (4, 5, 4)"}));
  const std::string failing = "SELECT id FROM tf WHERE k = 5 AND 8 / u > 1";
  options_.StatementKeyRead = false;
  const TOwnRun stepped = Run(failing);
  options_.StatementKeyRead = true;
  const TOwnRun by_key = Run(failing);
  ASSERT_TRUE(stepped.failed);
  EXPECT_TRUE(by_key.failed);
  EXPECT_EQ(by_key.error, stepped.error);
  const std::string next_text = "SELECT id, u FROM tf WHERE k = 5 AND u <> 0";
  const TOwnRun next = Run(next_text);
  ASSERT_FALSE(next.failed) << next.error;
  EXPECT_TRUE(next.read_by_key);
  EXPECT_EQ(Sorted(next.rows), Sorted(RunOracle(next_text, true).rows));
}

// A read by key keeps its cursor with the (kept) table for the statements that follow: the next
// ones read by key through it whatever changed between them, another index, another length of
// key, rows added, changed and deleted, an index dropped and made anew over other columns, the
// table made anew, and give the rows of the table stepped and SQLite's.
TEST_F(StatementKeyReadTest, AReadKeptWithItsTableServesTheStatementsThatFollow) {
  ASSERT_NO_FATAL_FAILURE(
      ChangeBoth({"CREATE TABLE tr (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, v INTEGER)",
                  "CREATE INDEX tr_ku ON tr (k, u)", "CREATE INDEX tr_v ON tr (v)",
                  "INSERT INTO tr VALUES (1, 1, 2, 7), (2, 2, 1, 8), (3, 1, 1, 7), "
                  "(4, 3, 5, 9), (5, 2, 2, 8), (6, 1, 3, 9)"}));
  struct TStep {
    // Run on both sides before the statement, where given.
    std::vector<std::string> change;
    const char* text;
  };
  const TStep steps[] = {
      {{}, "SELECT id, u FROM tr WHERE k = 1"},
      {{}, "SELECT id, u FROM tr WHERE k = 2"},
      {{}, "SELECT id FROM tr WHERE k = 1 AND u = 3"},
      {{}, "SELECT id, k FROM tr WHERE v = 8"},
      {{}, "SELECT id, u FROM tr WHERE k = 1 ORDER BY u DESC"},
      {{"INSERT INTO tr VALUES (7, 1, 0, 8), (8, 2, 9, 7)"}, "SELECT id, u FROM tr WHERE k = 1"},
      {{"UPDATE tr SET k = 2 WHERE id = 1", "DELETE FROM tr WHERE id = 3"},
       "SELECT id, v FROM tr WHERE k = 1"},
      {{}, "SELECT id, v FROM tr WHERE k = 2"},
      {{"DROP INDEX tr.tr_ku", "CREATE INDEX tr_ku ON tr (u, k)"},
       "SELECT id, v FROM tr WHERE k = 2 AND u = 2"},
      {{}, "SELECT id, k FROM tr WHERE u = 1"},
      {{"DROP TABLE tr", "CREATE TABLE tr (id INTEGER PRIMARY KEY, k INTEGER, w FLOAT)",
        "CREATE INDEX tr_k ON tr (k)", "INSERT INTO tr VALUES (1, 4, 0.5), (2, 5, 1.5), (3, 4, 2.5)"},
       "SELECT id, w FROM tr WHERE k = 4"},
      {{}, "SELECT w FROM tr WHERE k = 5"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.text);
    for (const std::string& change : step.change) {
      // SQLite names an index to drop without its table.
      const std::string dropped = "DROP INDEX tr.";
      const std::string oracle_change =
          change.rfind(dropped, 0) == 0 ? "DROP INDEX " + change.substr(dropped.size()) : change;
      ASSERT_FALSE(RunOwn(change, false).failed) << change;
      ASSERT_FALSE(RunOracle(oracle_change, false).failed) << oracle_change;
    }
    // A read of its own first: it leaves the read the last statement kept with the table.
    options_.KeyReadKeptWithTable = false;
    const TOwnRun own = Run(step.text);
    options_.KeyReadKeptWithTable = true;
    const TOwnRun kept = Run(step.text);
    ASSERT_FALSE(kept.failed) << kept.error;
    EXPECT_TRUE(kept.read_by_key);
    EXPECT_EQ(kept.rows, own.rows);
    EXPECT_EQ(Sorted(kept.rows), Sorted(RunOracle(step.text, true).rows));
  }
}

}  // namespace
}  // namespace qvx::testing
