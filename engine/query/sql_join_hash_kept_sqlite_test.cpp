// A join's side read whole into a hash table from its table's records is kept with the table for
// the next statement that reads it alike (JoinHashKeptWithTable): that statement reads none of
// the table's records, and its rows must still be SQLite's after rows are added, moved to other
// keys and deleted between the statements, when the table is read by other key columns in turn
// (each of which keeps its own rows, as far as the bytes kept allow), and when a statement's own
// WHERE on the table picks other rows than the kept ones.

#include <gtest/gtest.h>

#include <string>

#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

class SqlJoinHashKeptTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    // d drives; h is read into memory by its b or its c, neither of which an index leads with.
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({
        "CREATE TABLE d (a INTEGER PRIMARY KEY, k INTEGER)",
        "CREATE TABLE h (a INTEGER PRIMARY KEY, b INTEGER, c INTEGER, x VARCHAR(10))",
        "INSERT INTO d VALUES (1, 1), (2, 2), (3, 2), (4, 5), (5, NULL), (6, 3), (7, 4), (8, 6)",
        "INSERT INTO h VALUES (1, 1, 4, 'h1'), (2, 2, 3, 'h2'), (3, 2, 2, 'h3'), (4, NULL, 1, 'h4'), "
        "(5, 3, 6, 'h5'), (6, 5, 5, 'h6')",
    }));
  }

  // The records read from h while the text runs as options_ stand; plan gets its plan text.
  int64_t RecordsOfHRead(const std::string& text, std::string& plan) {
    return RecordsOfTableReadWhile("h", [&] { RowsOfShipData(text, plan); });
  }
};

TEST_F(SqlJoinHashKeptTest, TheNextStatementTakesTheKeptRowsWhileTheTableStandsAsItWas) {
  const std::string text = "SELECT d.a, h.a, h.x FROM d JOIN h ON h.b = d.k";
  std::string plan;
  EXPECT_GT(RecordsOfHRead(text, plan), 0);
  EXPECT_NE(plan.find("hash"), std::string::npos) << plan;
  EXPECT_EQ(RecordsOfHRead(text, plan), 0) << plan;
  ExpectSameRowSetAsOracle(text);
  // Without the switch every statement reads the side.
  options_.JoinHashKeptWithTable = false;
  EXPECT_GT(RecordsOfHRead(text, plan), 0);
  options_.JoinHashKeptWithTable = true;
  // Each change moves the table's records on: the next statement reads them anew.
  for (const char* change : {"INSERT INTO h VALUES (7, 6, 7, 'h7'), (8, 2, 8, 'h8')",
                             "UPDATE h SET b = 4 WHERE a IN (1, 5)", "DELETE FROM h WHERE a = 3"}) {
    SCOPED_TRACE(change);
    ASSERT_NO_FATAL_FAILURE(ChangeBoth({change}));
    ExpectSameRowSetAsOracle(text);
    ExpectSameRowSetAsOracle(text);
  }
}

TEST_F(SqlJoinHashKeptTest, OtherKeysAndAWhereOfTheStatementsOwnReadTheirOwnRows) {
  const std::string by_b = "SELECT d.a, h.a FROM d JOIN h ON h.b = d.k";
  const std::string by_c = "SELECT d.a, h.a FROM d JOIN h ON h.c = d.k";
  const std::string where = "SELECT d.a, h.a FROM d JOIN h ON h.b = d.k WHERE h.c > 2";
  const std::string left = "SELECT d.a, h.x FROM d LEFT JOIN h ON h.c = d.k";
  for (const std::string& text : {by_b, by_c, by_b, where, by_b, where, left, by_c, left})
    ExpectSqliteRowSetUnderEach(text, {{&options_.JoinHashKeptWithTable}});
}

TEST_F(SqlJoinHashKeptTest, EachKeyKeepsItsOwnRowsWhileTheyFitTogether) {
  // h by b holds five rows (one b is null), by c all six, of one layout.
  const std::string by_b = "SELECT d.a, h.a FROM d JOIN h ON h.b = d.k";
  const std::string by_c = "SELECT d.a, h.a FROM d JOIN h ON h.c = d.k";
  std::string plan;
  EXPECT_GT(RecordsOfHRead(by_b, plan), 0);
  EXPECT_GT(RecordsOfHRead(by_c, plan), 0);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(RecordsOfHRead(by_b, plan), 0) << plan;
    EXPECT_EQ(RecordsOfHRead(by_c, plan), 0) << plan;
  }
  ExpectSameRowSetAsOracle(by_b);
  ExpectSameRowSetAsOracle(by_c);
  // The fewest bytes that keep the rows by c: room for the rows by b or by c, not for both.
  const auto kept_within = [&](size_t bytes) {
    options_.KeptJoinHashBytes = bytes;
    RecordsOfHRead(by_c, plan);
    return RecordsOfHRead(by_c, plan) == 0;
  };
  size_t too_few = 0, enough = 64 * 1024;
  ASSERT_TRUE(kept_within(enough));
  while (enough - too_few > 1) {
    const size_t middle = (too_few + enough) / 2;
    (kept_within(middle) ? enough : too_few) = middle;
  }
  options_.KeptJoinHashBytes = enough;
  RecordsOfHRead(by_b, plan);
  RecordsOfHRead(by_c, plan);
  // The rows by c, kept last, pushed those by b out.
  EXPECT_EQ(RecordsOfHRead(by_c, plan), 0) << plan;
  EXPECT_GT(RecordsOfHRead(by_b, plan), 0);
  EXPECT_EQ(RecordsOfHRead(by_b, plan), 0) << plan;
  EXPECT_GT(RecordsOfHRead(by_c, plan), 0);
  ExpectSameRowSetAsOracle(by_b);
  ExpectSameRowSetAsOracle(by_c);
}

}  // namespace
}  // namespace qvx::testing
