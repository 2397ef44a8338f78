// A base table's WHERE of comparisons between its number columns and constants, outer columns or
// its other number columns is tested on each record's bytes (TQVXEngineOptions::
// RecordBytesTested). It must pass the rows the expression's nodes pass: integers, 64-bit
// integers beyond the 32-bit range and floats against one another and against constants of each
// kind, nulls on either side (in the table and in the outer row), ANDs whose first term fails,
// trees of OR, NOT, IN lists and BETWEEN whose nulls the nodes must settle, and correlated
// subqueries whose kept tree reads a new outer row at every run. Every statement
// gives SQLite's rows with the switch off and on, with the kept tree and the outer values kept by
// their references on and off, and with a walk's tests holding the outer values for the walk
// (TQVXEngineOptions::WalkTestValuesHeld) on and off. Its text columns against texts and LIKE
// (TQVXEngineOptions::RecordTextsTested) give SQLite's rows too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class RecordBytesTest : public SqlDifferentialTest {
 protected:
  // tn: a, g and f hold nulls; g passes the 32-bit range; a and f meet at 2 and 3.
  void CreateTables() {
    ChangeBoth({"CREATE TABLE tn (id INTEGER PRIMARY KEY, a INTEGER, g LARGEINT, f FLOAT, s VARCHAR(10))",
                "INSERT INTO tn VALUES (1, 2, 5000000000, 2.0, 'pear'), (2, -3, 2, 2.5, 'fig'), "
                "(3, NULL, -7, 3.0, NULL), (4, 3, NULL, NULL, 'kiwi'), (5, 7, 3, -1.5, 'lime'), "
                "(6, 2, 4000000000, 3.0, 'plum')"});
  }

  void ExpectSqliteRows(const std::string& text) {
    ExpectSqliteRowSetUnderEach(text, {{&options_.RecordBytesTested},
                                       {&options_.SubqueryTreeKept, &options_.OuterValuesKeptByReferences},
                                       {&options_.WalkTestValuesHeld}});
  }
};

TEST_F(RecordBytesTest, TheRowsTheNodesPass) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // Columns against constants of each kind, the constant on either side.
      "SELECT id FROM tn WHERE a > 2",
      "SELECT id FROM tn WHERE 2 < a",
      "SELECT id FROM tn WHERE a <= 2.5",
      "SELECT id FROM tn WHERE f = 3",
      "SELECT id FROM tn WHERE g >= 3000000000",
      "SELECT id FROM tn WHERE g <> 2",
      "SELECT id FROM tn WHERE g < 2.5",
      // Two columns of the record: int against float, 64-bit against int and against float.
      "SELECT id FROM tn WHERE a >= f",
      "SELECT id FROM tn WHERE g > a",
      "SELECT id FROM tn WHERE g <> f",
      // ANDs, the first term failing on some rows; a text term leaves the whole to the nodes.
      "SELECT id FROM tn WHERE a <> 3 AND f < 3 AND g > -10",
      "SELECT id FROM tn WHERE f > 2 AND a = 2",
      "SELECT id FROM tn WHERE a > 0 AND s > 'kiwi'",
      // Correlated: the outer row's values against the record's, nulls among both.
      "SELECT id, (SELECT COUNT(*) FROM tn x WHERE x.a > o.a) FROM tn o",
      "SELECT id, (SELECT COUNT(*) FROM tn x WHERE x.f <= o.f AND x.a <> o.a) FROM tn o",
      "SELECT id, (SELECT MAX(x.id) FROM tn x WHERE x.g >= o.a AND x.id <> o.id) FROM tn o",
      "SELECT id, (SELECT MIN(x.id) FROM tn x WHERE x.g < o.f) FROM tn o",
      "SELECT id FROM tn o WHERE EXISTS (SELECT 1 FROM tn x WHERE x.f > o.a AND x.id <> o.id)",
      "SELECT o.a, (SELECT COUNT(*) FROM tn x WHERE x.a < o.a) FROM tn o GROUP BY o.a",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(RecordBytesTest, TreesOfOrNotInAndBetween) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      // Nulls under OR. A comparison with a null is False in this dialect, never null, so NOT
      // stays on a column without nulls here (the nodes' answer under NOT is checked apart).
      "SELECT id FROM tn WHERE a > 2 OR f < 2.5",
      "SELECT id FROM tn WHERE NOT (id > 4)",
      "SELECT id FROM tn WHERE NOT (id = 2 OR id IN (4, 5)) AND g > 0",
      "SELECT id FROM tn WHERE (a > 2 OR f = 2.5) AND NOT (id < 2 OR id BETWEEN 5 AND 9)",
      // IN lists: items of each kind, a null item, NOT IN.
      "SELECT id FROM tn WHERE a IN (7, 2, 9)",
      "SELECT id FROM tn WHERE f IN (3, 2.5)",
      "SELECT id FROM tn WHERE g IN (2, 5000000000)",
      "SELECT id FROM tn WHERE a IN (3, NULL)",
      "SELECT id FROM tn WHERE a NOT IN (2, 3)",
      "SELECT id FROM tn WHERE a NOT IN (7, NULL)",
      "SELECT id FROM tn WHERE g IN (2.5, 3)",
      // Lists of integer constants alone, searched as a sorted list: over a float column (a
      // whole number equals an item, a 64-bit item too), a 64-bit column, negated, and in trees.
      "SELECT id FROM tn WHERE f IN (3, 2, 7)",
      "SELECT id FROM tn WHERE f NOT IN (2, 7)",
      "SELECT id FROM tn WHERE f IN (5000000000, -1) OR g IN (5000000000, 3)",
      "SELECT id FROM tn WHERE a IN (2, 3) AND g NOT IN (2, 4000000000)",
      "SELECT id FROM tn WHERE NOT (a IN (3, 7) OR id IN (1))",
      // BETWEEN: columns as bounds, an empty range, NOT BETWEEN, a 64-bit value against floats.
      "SELECT id FROM tn WHERE a BETWEEN 2 AND 3",
      "SELECT id FROM tn WHERE f BETWEEN a AND 3",
      "SELECT id FROM tn WHERE a BETWEEN 3 AND 2",
      "SELECT id FROM tn WHERE a NOT BETWEEN 0 AND 2.5",
      "SELECT id FROM tn WHERE g BETWEEN 1.5 AND 3.5 OR a = 7",
      // A text term anywhere leaves the whole tree to the nodes.
      "SELECT id FROM tn WHERE a > 2 OR s = 'fig'",
      // Correlated: the outer row's values in the tree, nulls among both.
      "SELECT id, (SELECT COUNT(*) FROM tn x WHERE x.a > o.a OR x.f < o.f) FROM tn o",
      "SELECT id, (SELECT COUNT(*) FROM tn x WHERE x.a IN (o.a, 7) AND NOT x.id = o.id) FROM tn o",
      "SELECT id FROM tn o WHERE EXISTS (SELECT 1 FROM tn x WHERE x.f BETWEEN o.a AND o.f AND x.id <> o.id)",
  };
  for (const std::string& text : statements) ExpectSqliteRows(text);
}

TEST_F(RecordBytesTest, TextsAndLike) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT id FROM tn WHERE s = 'fig'",
      "SELECT id FROM tn WHERE s <> 'fig' AND a > 0",
      "SELECT id FROM tn WHERE s > 'kiwi' OR f < 2.5",
      "SELECT id FROM tn WHERE s IN ('lime', 'pear', 'apple')",
      "SELECT id FROM tn WHERE s BETWEEN 'fig' AND 'lime'",
      "SELECT id FROM tn WHERE s LIKE 'p%'",
      "SELECT id FROM tn WHERE s LIKE '_i%' AND NOT id = 4",
      // NOT LIKE over the rows without a null (the engine reads a null subject as empty text).
      "SELECT id FROM tn WHERE id <> 3 AND s NOT LIKE '%e'",
      "SELECT id FROM tn WHERE NOT (s LIKE 'p%' OR a IN (2, 7))",
      // Outer texts: kept by the walk, nulls among them.
      "SELECT id, (SELECT COUNT(*) FROM tn x WHERE x.s < o.s) FROM tn o",
      "SELECT id FROM tn o WHERE EXISTS (SELECT 1 FROM tn x WHERE x.s LIKE o.s AND x.id <> o.id)",
      "SELECT id, (SELECT MAX(x.id) FROM tn x WHERE x.s LIKE 'p%' AND x.a >= o.a) FROM tn o",
  };
  for (const std::string& text : statements)
    ExpectSqliteRowSetUnderEach(text, {{&options_.RecordTextsTested}, {&options_.WalkTestValuesHeld}});
}

}  // namespace
}  // namespace qvx::testing
