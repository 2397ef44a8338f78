// DISTINCT whose repeats are dropped in memory (TQVXEngineOptions::DistinctInMemory) must keep the
// rows the unique index keeps, in the order it keeps them, and give SQLite's rows:
// - one and several columns, over a table, a join and a set operation, with nulls, with repeats
//   whose bytes are the same and with keys the collator calls equal though their bytes differ
//   (the first row of such a key is the one shown), whole-number keys told apart by their bytes
//   alone (nulls among them) or sorted as any other key;
// - the ways back to the unique index: DISTINCT with an ORDER BY of its own, texts longer than
//   an index keeps whole, more rows than a sort may hold in memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class DistinctInMemoryTest : public SqlDifferentialTest {
 protected:
  // dt: k and g repeat, f holds 0 and -0, s holds case and accent variants (a precomposed and a
  // combining accent that the collator calls equal) and nulls; du pairs with dt on k; dl holds
  // texts longer than an index keeps whole.
  void CreateTables() {
    ChangeBoth(
        {"CREATE TABLE dt (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, f FLOAT, s VARCHAR(12))",
         "CREATE TABLE du (id INTEGER PRIMARY KEY, k INTEGER, s VARCHAR(12))",
         "CREATE TABLE dl (id INTEGER PRIMARY KEY, s VARCHAR(300))",
         "INSERT INTO dt VALUES (1, 3, 1, 0.0, 'keel'), (2, 1, 2, 1.5, 'Keel'), (3, 3, 1, -0.0, 'keel'), "
         "(4, NULL, 2, NULL, NULL), (5, 2, 1, 1.5, 'mast'), (6, NULL, 2, 2.5, NULL), "
         "(7, 1, 2, 1.5, 'Keel'), (8, 2, 3, NULL, 'davit'), (9, 3, 1, 0.0, 'mast'), "
         "(10, 4, 3, 2.5, 'caf\xC3\xA9'), (11, 4, 3, 2.5, 'cafe\xCC\x81'), (12, 1, 2, 1.5, 'keel')",
         "INSERT INTO du VALUES (1, 1, 'mast'), (2, 3, 'hatch'), (3, 3, 'mast'), (4, 2, 'keel'), "
         "(5, NULL, 'hatch'), (6, 1, 'mast')",
         "INSERT INTO dl VALUES (1, '" + std::string(250, 'x') + "a'), (2, '" + std::string(250, 'x') +
             "b'), (3, '" + std::string(250, 'x') + "a'), (4, 'short')"});
  }

  // Ours with the switch off and on, row for row in the same order (the unique index keeps the
  // first row of each key where it came), and the switch's way taken or not as expected.
  void ExpectSameRowsEitherWay(const std::string& text, bool held_in_memory) {
    SCOPED_TRACE(text);
    options_.DistinctInMemory = false;
    const TDiffOutcome general = RunOwnOnce(text, true);
    options_.DistinctInMemory = true;
    const TDiffOutcome fast = RunOwnOnce(text, true);
    // Keys of whole numbers decided by their bytes alone, or sorted as any other key.
    options_.DistinctNumbersByBytes = false;
    const TDiffOutcome sorted = RunOwnOnce(text, true);
    options_.DistinctNumbersByBytes = true;
    ASSERT_FALSE(general.failed) << general.error;
    ASSERT_FALSE(fast.failed) << fast.error;
    ASSERT_FALSE(sorted.failed) << sorted.error;
    EXPECT_EQ(fast.rows, general.rows);
    EXPECT_EQ(sorted.rows, general.rows);
    EXPECT_EQ(PlanOf(text).find("distinct in memory") != std::string::npos, held_in_memory) << PlanOf(text);
  }

  std::string PlanOf(const std::string& text) {
    const std::string rows_and_plan = RowsAndPlanOnceRead(text);
    return rows_and_plan.substr(rows_and_plan.find('\n') + 1);
  }
};

TEST_F(DistinctInMemoryTest, RepeatsDroppedInMemoryGiveSqlitesRows) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  const std::vector<std::string> statements = {
      "SELECT DISTINCT k FROM dt",
      "SELECT DISTINCT g, k FROM dt WHERE id > 2",
      // 0 and -0 are one value; nulls are one key.
      "SELECT DISTINCT f FROM dt",
      "SELECT DISTINCT k, f FROM dt",
      "SELECT DISTINCT dt.g, du.s FROM dt JOIN du ON dt.k = du.k",
      "SELECT DISTINCT du.s FROM dt, du WHERE dt.k = du.k AND dt.g < 3",
      "SELECT COUNT(*) FROM (SELECT DISTINCT g, s FROM dt WHERE id < 10) d",
      "SELECT k FROM dt WHERE g = 1 UNION SELECT k FROM du",
      "SELECT k, s FROM dt WHERE id < 10 UNION SELECT k, s FROM du WHERE id > 1",
  };
  for (const std::string& text : statements) {
    ExpectSqliteRowSetUnderEach(
        text,
        {{&options_.DistinctInMemory}, {&options_.SetMergeDropsRepeats}, {&options_.DistinctNumbersByBytes}});
    ExpectSameRowSetAsOracle(text);
  }
  // No row at all.
  ExpectSqliteRowSetUnderEach("SELECT DISTINCT k FROM dt WHERE id > 100", {{&options_.DistinctInMemory}});
}

TEST_F(DistinctInMemoryTest, TheFirstRowOfEachKeyStaysWhereItCame) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // The two spellings of "café" are one key to the collator: the one that came first is shown.
  ExpectSameRowsEitherWay("SELECT DISTINCT s FROM dt", true);
  ExpectSameRowsEitherWay("SELECT DISTINCT s FROM dt WHERE id <> 10", true);
  ExpectSameRowsEitherWay("SELECT DISTINCT g, s FROM dt", true);
  ExpectSameRowsEitherWay("SELECT DISTINCT dt.k, du.s FROM dt JOIN du ON dt.k = du.k", true);
  // Whole numbers, nulls among them, told apart by their bytes.
  ExpectSameRowsEitherWay("SELECT DISTINCT k, g FROM dt", true);
  ExpectSameRowsEitherWay("SELECT DISTINCT du.k, dt.g FROM dt JOIN du ON dt.k = du.k WHERE du.id > 1", true);
  options_.SetMergeDropsRepeats = false;
  ExpectSameRowsEitherWay("SELECT s FROM du UNION SELECT s FROM dt", true);
}

TEST_F(DistinctInMemoryTest, TheUniqueIndexStaysWhereMemoryCannotServe) {
  ASSERT_NO_FATAL_FAILURE(CreateTables());
  // An order of its own: the index that sorts the rows drops the repeats.
  ExpectSameRowsEitherWay("SELECT DISTINCT k FROM dt ORDER BY k", false);
  // Texts an index cuts: their keys are told apart through the stored rows.
  ExpectSameRowsEitherWay("SELECT DISTINCT s FROM dl", false);
  ExpectSameRowSetAsOracle("SELECT DISTINCT s FROM dl");
  // More rows than a sort may hold (a few of them, repeats among them): the rows held go to the
  // unique index, and the rest after them.
  options_.SortBytesInMemory = 300;
  ExpectSameRowsEitherWay("SELECT DISTINCT g, s FROM dt", false);
  options_.SortBytesInMemory = 300;
  ExpectSameRowSetAsOracle("SELECT DISTINCT k, f FROM dt");
}

}  // namespace
}  // namespace qvx::testing
