// The join order of a FROM list of commas: a chain of equalities listed out of its order (t1, t3,
// t2 with t1-t2 and t2-t3 linked) is joined so that each table links to those before it, rather
// than as a cross product of t1 and t3; the rows are SQLite's, the columns stay in the written
// order, and the records read show that no cross product was made. The plan itself is checked
// over a table of link graphs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/query/join_order.h"
#include "engine/query/testing/sql_differential_support.h"
#include "engine/table/table_data.h"

namespace qvx::testing {
namespace {

constexpr int kChainRows = 30;

class SqlCommaJoinOrderTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    for (int t = 1; t <= 3; ++t) {
      const std::string n = std::to_string(t);
      const std::string create = "CREATE TABLE t" + n + " (a" + n + " INTEGER PRIMARY KEY, b" + n +
                                 " INTEGER, x" + n + " VARCHAR(20))";
      std::string insert = "INSERT INTO t" + n + " VALUES ";
      for (int a = 1; a <= kChainRows; ++a)
        insert += (a > 1 ? ", (" : "(") + std::to_string(a) + ", " +
                  std::to_string(1 + (a * 7 + t) % kChainRows) + ", 'row " + std::to_string(a) + "')";
      for (const std::string& text : {create, insert}) {
        ASSERT_FALSE(RunOwn(text, false).failed) << text;
        ASSERT_FALSE(RunOracle(text, false).failed) << text;
      }
    }
  }

  // The records read from the three tables while the statement runs once, as options_ stand.
  int64_t RecordsReadBy(const std::string& text) {
    std::vector<std::unique_ptr<TQVXTable>> watches;
    int64_t before = 0;
    for (const char* name : {"t1", "t2", "t3"}) {
      auto watch = std::make_unique<TQVXTable>();
      watch->SetDatabaseName("ShipData");
      watch->SetTableName(name);
      watch->Open();
      before += watch->Cursor()->AttachedTableData()->RecordsRead();
      watches.push_back(std::move(watch));
    }
    EXPECT_FALSE(RunOwnOnce(text, true).failed) << text;
    int64_t after = 0;
    for (const auto& watch : watches) after += watch->Cursor()->AttachedTableData()->RecordsRead();
    return after - before;
  }
};

TEST_F(SqlCommaJoinOrderTest, AChainListedOutOfOrderIsJoinedLinkByLink) {
  const std::string chain = " FROM t1, t3, t2 WHERE b1 = a2 AND b2 = a3";
  ExpectSameRowSetAsOracle("SELECT x1, x2, x3, a1" + chain);
  ExpectSameRowsAsOracle("SELECT a1, a2, a3" + chain + " ORDER BY a1");
  ExpectSameRowSetAsOracle("SELECT COUNT(*), SUM(a3)" + chain + " AND a1 > 5");
  // A constant on the last table written, and two links from one table.
  ExpectSameRowSetAsOracle("SELECT a1, a2, a3 FROM t3, t1, t2 WHERE a2 = b1 AND a3 = b1 AND a3 = 11");
  // The columns keep the written order, names and all.
  const TDiffOutcome own = RunOwn("SELECT t3.*, t1.*, a2" + chain, true);
  EXPECT_EQ(own.names, (std::vector<std::string>{"a3", "b3", "x3", "a1", "b1", "x1", "a2"}));

  // Joined as written, t1 and t3 would make a cross product of kChainRows * kChainRows rows; linked,
  // each table is read about once per row of the chain.
  options_ = TQVXEngineOptions{};
  const int64_t read = RecordsReadBy("SELECT x1, x2, x3" + chain);
  EXPECT_LE(read, 6 * kChainRows) << read;
}

struct TJoinOrderCase {
  const char* what;
  std::vector<TQVXJoinOrderTable> tables;
  std::vector<TQVXJoinOrderLink> links;
  std::vector<size_t> order;
};

TEST(JoinOrderPlan, LinksEachTableToThoseBeforeItOnlyWhereTheWrittenOrderCrosses) {
  const TQVXJoinOrderTable ten{10, false};
  const TQVXJoinOrderTable bound{10, true};
  const TQVXJoinOrderTable small{3, false};
  const std::vector<TJoinOrderCase> cases = {
      {"two tables stay", {ten, ten}, {}, {0, 1}},
      {"a linked chain stays", {ten, ten, ten}, {{0, 1, true, false}, {1, 2, false, true}}, {0, 1, 2}},
      {"no links: every order crosses", {ten, small, ten}, {}, {0, 1, 2}},
      {"t1, t3, t2 with t1-t2 and t2-t3",
       {ten, ten, ten},
       {{0, 2, false, true}, {2, 1, false, true}},
       {0, 2, 1}},
      {"the bound table starts", {ten, ten, bound}, {{0, 2, false, false}, {2, 1, false, false}}, {2, 0, 1}},
      {"the bound table starts a reordered chain",
       {ten, ten, ten, bound},
       {{0, 3, false, false}, {1, 2, false, false}, {2, 3, false, false}},
       {3, 0, 2, 1}},
      {"the fewest records start, a keyed link first",
       {ten, ten, small, ten},
       {{2, 0, false, false}, {2, 3, false, true}, {3, 1, false, false}},
       {2, 3, 0, 1}},
      {"a cross product it cannot spare keeps the written order",
       {ten, ten, ten, ten},
       {{0, 2, false, false}, {2, 3, false, false}},
       {0, 1, 2, 3}},
      {"the unlinked table comes last",
       {ten, ten, ten, ten},
       {{0, 3, false, false}, {3, 2, false, false}},
       {0, 3, 2, 1}},
  };
  for (const TJoinOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlanJoinOrder(c.tables, c.links), c.order);
  }
}

}  // namespace
}  // namespace qvx::testing
