// The join order of a FROM list of commas: a chain of equalities listed out of its order (t1, t3,
// t2 with t1-t2 and t2-t3 linked) is joined so that each table links to those before it, rather
// than as a cross product of t1 and t3; the rows are SQLite's, the columns stay in the written
// order, and the records read show that no cross product was made. The plan itself is checked
// over a table of link graphs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/executor/join_order.h"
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

  // t1 and t3 are linked only through t2's column: written t1, t3, t2, they join by the implied
  // b1 = a3 (read by t3's key) rather than as a cross product.
  const std::string implied = " FROM t1, t3, t2 WHERE b1 = b2 AND b2 = a3";
  ExpectSameRowSetAsOracle("SELECT a1, a2, a3" + implied);
  const int64_t implied_read = RecordsReadBy("SELECT x1, x2, x3" + implied);
  EXPECT_LE(implied_read, 6 * kChainRows) << implied_read;

  // A run of inner joins written out of its linked order is joined as the comma list is; the ON
  // that needs only t1 and t3 still holds, and the columns keep the written order.
  for (const std::string& run : std::vector<std::string>{
           " FROM t1 JOIN t3 ON t1.a1 > 0 JOIN t2 ON t1.b1 = a2 AND b2 = a3",
           " FROM t1 CROSS JOIN t3 CROSS JOIN t2 WHERE b1 = a2 AND b2 = a3",
           " FROM t1 JOIN t3 ON t1.a1 > 0 JOIN t2 ON t1.b1 = a2 AND b2 = a3 LEFT JOIN t1 AS l "
           "ON l.a1 = t3.b3 AND l.b1 > 15"}) {
    ExpectSameRowSetAsOracle("SELECT t1.x1, t2.x2, t3.x3, t1.a1" + run);
    EXPECT_EQ(RunOwn("SELECT t3.a3, t1.a1, t2.a2" + run, true).names,
              (std::vector<std::string>{"a3", "a1", "a2"}));
    const int64_t run_read = RecordsReadBy("SELECT t1.x1, t2.x2, t3.x3" + run);
    EXPECT_LE(run_read, 8 * kChainRows) << run << " " << run_read;
  }
  // An ON that names a table its join has not joined yet is refused as written, reordered or not;
  // one whose subquery reads such a table keeps the written order (RunOwn compares the two).
  EXPECT_TRUE(RunOwn("SELECT t1.a1 FROM t1 JOIN t3 ON b2 = a3 JOIN t2 ON t1.b1 = a2", true).failed);
  const std::string subquery =
      "SELECT t1.a1 FROM t1 JOIN t3 ON t1.a1 > (SELECT MIN(w.a1) FROM t1 AS w WHERE w.a1 = b2) JOIN t2 ON "
      "t1.b1 = a2 AND b2 = a3";
  EXPECT_EQ(RunOwn(subquery, true).error.find("fast paths"), std::string::npos);
}

// Equal columns make classes: u1.a = u2.a AND u2.a = u3.b also joins u1 to u3 by u3's index on b
// when the tables are written u1, u3, u2, with NULLs and repeats in every joined column, so
// that the implied equality must select exactly the rows the written ones do. Columns of other
// types (a float, a text) join their own classes or none.
TEST_F(SqlCommaJoinOrderTest, AnImpliedEqualityJoinsWithoutChangingTheRows) {
  const std::vector<std::string> setup = {
      "CREATE TABLE u1 (id INTEGER PRIMARY KEY, a INTEGER, f FLOAT, s VARCHAR(10))",
      "CREATE TABLE u2 (id INTEGER PRIMARY KEY, a INTEGER, f FLOAT, s VARCHAR(10))",
      "CREATE TABLE u3 (id INTEGER PRIMARY KEY, b INTEGER, f FLOAT, s VARCHAR(10))",
      "CREATE INDEX u3b ON u3 (b)",
      "INSERT INTO u1 VALUES (1, 1, 1.5, 'p'), (2, 2, NULL, 'q'), (3, NULL, 2.0, NULL), (4, 2, 1.5, 'p'), "
      "(5, 7, 3.0, 'r')",
      "INSERT INTO u2 VALUES (1, 2, 1.5, 'q'), (2, NULL, 2.0, 'p'), (3, 1, NULL, NULL), (4, 2, 3.0, 'p'), "
      "(5, 9, 1.0, 'r')",
      "INSERT INTO u3 VALUES (1, 2, 2.0, 'p'), (2, NULL, 1.5, 'q'), (3, 1, NULL, 'r'), (4, 2, 1.5, NULL), "
      "(5, 1, 3.0, 'p'), (6, 8, 2.0, 'q')",
  };
  for (const std::string& text : setup) {
    ASSERT_FALSE(RunOwn(text, false).failed) << text;
    ASSERT_FALSE(RunOracle(text, false).failed) << text;
  }
  for (const std::string& where : std::vector<std::string>{
           " WHERE u1.a = u2.a AND u2.a = u3.b",
           " WHERE u2.a = u1.a AND u3.b = u2.a AND u1.id > 1",
           " WHERE u1.a = u2.a AND u2.a = u3.b AND u3.b = 2",
           " WHERE u1.f = u2.f AND u2.f = u3.f",
           " WHERE u1.s = u2.s AND u2.s = u3.s",
           " WHERE u1.a = u2.f AND u2.f = u3.b",
           " WHERE u1.a = u2.a AND u2.a = u3.b AND u1.s = u2.s AND u2.s = u3.s",
           " WHERE u1.a = u2.a AND u2.a = u3.b OR u1.id = 1",
       }) {
    for (const std::string& from :
         std::vector<std::string>{" FROM u1, u3, u2", " FROM u3, u1, u2", " FROM u1, u2, u3"})
      ExpectSameRowSetAsOracle("SELECT u1.id, u2.id, u3.id, u3.b" + from + where);
  }
  ExpectSameRowSetAsOracle(
      "SELECT COUNT(*), SUM(u3.id) FROM u1, u3, u2, t1 WHERE u1.a = u2.a AND u2.a = u3.b AND t1.a1 = u3.b");

  // Runs of inner joins: their ONs order and imply as a WHERE would, NULLs and all; an outer
  // join after the run keeps its place.
  for (const std::string& from : std::vector<std::string>{
           " FROM u1 JOIN u3 ON u1.id > 0 JOIN u2 ON u1.a = u2.a AND u2.a = u3.b",
           " FROM u1 JOIN u2 ON u1.a = u2.a JOIN u3 ON u2.a = u3.b",
           " FROM u1 INNER JOIN u2 ON u2.a = u1.a INNER JOIN u3 ON u3.b = u2.a AND u3.s = u2.s",
           " FROM u1 CROSS JOIN u3 CROSS JOIN u2 WHERE u1.a = u2.a AND u2.a = u3.b",
           " FROM u1 JOIN u3 ON u1.id > 0 JOIN u2 ON u1.a = u2.a AND u2.a = u3.b LEFT JOIN t1 ON t1.a1 = "
           "u3.id + 3",
           " FROM u1 JOIN u3 ON u1.f = u3.f JOIN u2 ON u1.a = u2.a AND u2.a = u3.b WHERE u2.s IS NOT NULL",
           " FROM u1 LEFT JOIN u3 ON u1.a = u3.b JOIN u2 ON u2.a = u1.a",
           " FROM t1, u1 JOIN u3 ON u1.id > 0 JOIN u2 ON u1.a = u2.a AND u2.a = u3.b WHERE t1.a1 = u2.id",
       })
    ExpectSameRowSetAsOracle("SELECT u1.id, u2.id, u3.id, u3.b" + from);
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

TEST(JoinOrderPlan, FollowsAChainThatCrossesSixtyFourTables) {
  // Written 0, 1, ..., 69 but linked 0-69, 69-68, ..., 2-1: every table after the first is
  // reached only through the one written after it, and tables past the 64th are among them.
  constexpr size_t kTables = 70;
  const std::vector<TQVXJoinOrderTable> tables(kTables, TQVXJoinOrderTable{10, false});
  std::vector<TQVXJoinOrderLink> links = {{0, kTables - 1, false, true}};
  std::vector<size_t> order = {0};
  for (size_t t = kTables - 1; t >= 2; --t) links.push_back({t, t - 1, false, true});
  for (size_t t = kTables - 1; t >= 1; --t) order.push_back(t);
  EXPECT_EQ(PlanJoinOrder(tables, links), order);
}

TEST(JoinOrderPlan, FollowsAReversedChainOnEitherSideOfTheSetsKeptInPlace) {
  // A plan of up to 64 tables keeps its sets of tables in one word each, one of more in words
  // of 64: a chain written in reverse is followed link by link at either size and across it.
  for (const size_t count :
       {size_t{3}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{64}, size_t{65}}) {
    SCOPED_TRACE(count);
    const std::vector<TQVXJoinOrderTable> tables(count, TQVXJoinOrderTable{10, false});
    std::vector<TQVXJoinOrderLink> links = {{0, count - 1, false, true}};
    std::vector<size_t> order = {0};
    for (size_t t = count - 1; t >= 2; --t) links.push_back({t, t - 1, false, true});
    for (size_t t = count - 1; t >= 1; --t) order.push_back(t);
    EXPECT_EQ(PlanJoinOrder(tables, links), order);
  }
}

struct TEqualityClassCase {
  const char* what;
  std::vector<TQVXJoinOrderTable> tables;
  std::vector<TQVXJoinColumn> columns;
  std::vector<TQVXColumnEquality> equalities;
  std::vector<size_t> order;
};

TEST(JoinOrderPlan, AClassOfEqualColumnsLinksEachTableToEveryMember) {
  const TQVXJoinOrderTable ten{10, false};
  const TQVXJoinOrderTable bound{10, true};
  // Columns 0, 1, 2 of tables 0, 1, 2; the second indexed.
  const std::vector<TQVXJoinColumn> chain = {{0, false}, {1, true}, {2, false}};
  const std::vector<TEqualityClassCase> cases = {
      {"t1, t3, t2: t1 reaches t3 by key through t2's column",
       {ten, ten, ten},
       chain,
       {{0, 2, true}, {2, 1, true}},
       {0, 1, 2}},
      {"equalities of unlike types imply nothing",
       {ten, ten, ten},
       chain,
       {{0, 2, false}, {2, 1, true}},
       {0, 2, 1}},
      {"a written order that only implied links reach starts at the bound table",
       {ten, ten, bound},
       {{0, true}, {1, true}, {2, false}},
       {{0, 2, true}, {1, 2, true}},
       {2, 0, 1}},
  };
  for (const TEqualityClassCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TQVXEqualityLinks links = EqualityLinks(c.columns, c.equalities);
    EXPECT_EQ(PlanJoinOrder(c.tables, links.Own, links.Implied), c.order);
  }
  EXPECT_EQ(EqualityClasses(5, {{0, 3, true}, {4, 3, true}, {1, 2, false}}),
            (std::vector<size_t>{0, 1, 2, 0, 0}));
}

}  // namespace
}  // namespace qvx::testing
