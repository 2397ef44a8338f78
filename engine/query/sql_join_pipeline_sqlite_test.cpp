// A chain of keyed joins as a pipeline: a join that reads its other side by key takes the rows of
// the join below it as that join makes them, none stored on the way (the plan text says
// "pipelined" at each join that passes its rows up so). The rows are SQLite's with the pipeline
// on and off (RunOwn runs both): comma chains, chains of LEFT joins whose null-padded rows drive
// the keyed join above, an inner join over a LEFT join, FULL, RIGHT and merge joins below a keyed
// one, terms that are no keys, grouping and order over the chain, and the chain inside a
// subquery that runs again for every outer row. A scanned side whose index turns out not to serve
// the key (a NOCASE index of a number column) is merged instead, and the join below then stores
// its rows after all.

#include <gtest/gtest.h>

#include <string>

#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"

namespace qvx::testing {
namespace {

constexpr int kPipelineRows = 12;

class SqlJoinPipelineTest : public SqlDifferentialTest {
 protected:
  void SetUp() override {
    SqlDifferentialTest::SetUp();
    for (int t = 1; t <= 4; ++t) {
      const std::string n = std::to_string(t);
      Both("CREATE TABLE t" + n + " (a" + n + " INTEGER PRIMARY KEY, b" + n + " INTEGER, x" + n +
           " VARCHAR(20))");
      std::string insert = "INSERT INTO t" + n + " VALUES ";
      for (int a = 1; a <= kPipelineRows; ++a) {
        // Some links lead nowhere (a b past the last key) and t3 has nulls, so that outer joins pad.
        const std::string b =
            t == 3 && a % 4 == 0 ? "NULL" : std::to_string(1 + (a * 5 + t) % (kPipelineRows + 2));
        insert += (a > 1 ? ", (" : "(") + std::to_string(a) + ", " + b + ", 'r" + std::to_string(a) + "')";
      }
      Both(insert);
    }
  }

  void Both(const std::string& text) {
    ASSERT_FALSE(RunOwn(text, false).failed) << text;
    ASSERT_FALSE(RunOracle(text, false).failed) << text;
  }

  // The statement gives SQLite's rows, and with the engine's joins as they stand the very rows,
  // in their order, that reads by key give (no side hashed).
  void ExpectRowsOfTheReadsByKey(const std::string& text) {
    ExpectSameRowSetAsOracle(text);
    const TDiffOutcome kept = RunOwnOnce(text, true);
    options_.HashJoinRowLimit = 0;
    const TDiffOutcome by_key = RunOwnOnce(text, true);
    options_.HashJoinRowLimit = TQVXEngineOptions().HashJoinRowLimit;
    ASSERT_FALSE(kept.failed || by_key.failed) << kept.error << by_key.error;
    EXPECT_EQ(kept.rows, by_key.rows);
  }
};

TEST_F(SqlJoinPipelineTest, AChainOfKeyedJoinsPassesItsRowsUp) {
  const std::string chain = " FROM t1, t2, t3, t4 WHERE b1 = a2 AND b2 = a3 AND b3 = a4";
  // Sides of a few rows keyed by their primary keys are read whole, and pass their rows up alike.
  EXPECT_EQ(PlanOnceRead("SELECT x1, x2, x3, x4" + chain),
            "Join(hash: t3.b3 = t4.a4, rows read whole)\n"
            "  Join(hash: t2.b2 = t3.a3, pipelined, rows read whole)\n"
            "    Join(hash: t1.b1 = t2.a2, pipelined, rows read whole, driving table read whole)\n"
            "      Table(t1: scan)\n"
            "      Table(t2: scan)\n"
            "    Table(t3: scan)\n"
            "  Table(t4: scan)\n");
  options_.HashJoinUniqueSideRows = 0;
  EXPECT_EQ(PlanOnceRead("SELECT x1, x2, x3, x4" + chain),
            "Join(key probe: t3.b3 = t4.a4)\n"
            "  Join(key probe: t2.b2 = t3.a3, pipelined)\n"
            "    Join(hash: t1.b1 = t2.a2, pipelined, rows read whole, driving table read whole)\n"
            "      Table(t1: scan)\n"
            "      Table(t2: scan)\n"
            "    Table(t3: scan, sort: index)\n"
            "  Table(t4: scan, sort: index)\n");
  options_.JoinPipeline = false;
  EXPECT_EQ(PlanOnceRead("SELECT x1, x2, x3, x4" + chain),
            "Join(key probe: t3.b3 = t4.a4)\n"
            "  Join(key probe: t2.b2 = t3.a3)\n"
            "    Join(hash: t1.b1 = t2.a2, rows read whole, driving table read whole)\n"
            "      Table(t1: scan)\n"
            "      Table(t2: scan)\n"
            "    Table(t3: scan, sort: index)\n"
            "  Table(t4: scan, sort: index)\n");

  ExpectSameRowSetAsOracle("SELECT x1, x2, x3, x4, a1" + chain);
  ExpectSameRowsAsOracle("SELECT a1, a2, a3, a4" + chain + " ORDER BY a4 DESC, a1");
  ExpectSameRowSetAsOracle("SELECT b4, COUNT(*), SUM(a1)" + chain + " GROUP BY b4");
  ExpectSameRowSetAsOracle("SELECT DISTINCT b2, b4" + chain);
  // A term that is no key stays with the join that has its tables.
  ExpectSameRowSetAsOracle("SELECT a1, a3, a4" + chain + " AND a1 < a4 AND b4 > 2");
  // The null-padded rows of LEFT joins drive the keyed joins above them: a null key finds no row.
  ExpectSameRowSetAsOracle(
      "SELECT a1, x2, x3, x4 FROM t1 LEFT JOIN t2 ON b1 = a2 LEFT JOIN t3 ON b2 = a3 LEFT JOIN t4 ON b3 = "
      "a4");
  ExpectSameRowSetAsOracle(
      "SELECT a1, a2, a3, x4 FROM t1 LEFT JOIN t3 ON b1 = a3 JOIN t2 ON a2 = b3 LEFT JOIN t4 ON b2 = a4");
  // Joins of every other way pass their rows up as well: FULL and RIGHT (rows of either side
  // alone), a merge of text keys.
  ExpectSameRowSetAsOracle("SELECT a1, a2, a3, x3 FROM t1 FULL JOIN t2 ON b1 = a2 LEFT JOIN t3 ON a3 = b2");
  ExpectSameRowSetAsOracle("SELECT a1, a2, a3 FROM t1 RIGHT JOIN t2 ON b1 = a2 JOIN t3 ON a3 = b2");
  ExpectSameRowSetAsOracle("SELECT a1, a2, a3 FROM t1 JOIN t2 ON x1 = x2 JOIN t3 ON a3 = b2");
  // The chain runs again for each outer row, from its first row each time.
  ExpectSameRowSetAsOracle(
      "SELECT a1 FROM t1 WHERE EXISTS (SELECT 1 FROM t2, t3, t4 WHERE b2 = a3 AND b3 = a4 AND a2 = t1.b1 "
      "AND b4 > 3)");
  ExpectSameRowSetAsOracle(
      "SELECT a1, (SELECT COUNT(*) FROM t2, t3, t4 WHERE b2 = a3 AND b3 = a4 AND b4 = t1.a1) FROM t1");
  ExpectSameRowSetAsOracle(
      "SELECT d.a2, d.x4, x1 FROM t1, (SELECT a2, x4 FROM t2, t3, t4 WHERE b2 = a3 AND b3 = a4) d WHERE "
      "b1 = d.a2");
}

// A scanned side that no index of its own serves would be indexed for a read by key: driven by a
// join below, it is read whole into memory instead, no index made. Each key's rows come in the
// order the reads by key give them (t6 repeats its keys in no order of theirs).
TEST_F(SqlJoinPipelineTest, ScannedSidesWithoutAnIndexOfTheirKeyAreKeptInMemory) {
  Both("CREATE TABLE t6 (a6 INTEGER PRIMARY KEY, b6 INTEGER, x6 VARCHAR(20))");
  Both(
      "INSERT INTO t6 VALUES (1, 8, 's1'), (2, 10, 's2'), (3, 8, 's3'), (4, NULL, 's4'), (5, 2, 's5'), "
      "(6, 8, 's6'), (7, 10, 's7'), (8, 4, 's8')");
  const std::string chain = "SELECT x1, x2, x3 FROM t1, t2, t3 WHERE b1 = b2 AND b2 = b3";
  EXPECT_EQ(PlanOnceRead(chain),
            "Join(hash: t2.b2 = t3.b3, rows read whole)\n"
            "  Join(hash: t1.b1 = t2.b2, pipelined, rows read whole, driving table read whole)\n"
            "    Table(t1: scan)\n"
            "    Table(t2: scan)\n"
            "  Table(t3: scan)\n");
  const std::string padded = "SELECT x1, x2, x6 FROM t1 JOIN t2 ON b1 = a2 LEFT JOIN t6 ON b2 = b6";
  EXPECT_EQ(PlanOnceRead(padded),
            "Join(left, hash: t2.b2 = t6.b6, rows read whole)\n"
            "  Join(hash: t1.b1 = t2.a2, pipelined, rows read whole, driving table read whole)\n"
            "    Table(t1: scan)\n"
            "    Table(t2: scan)\n"
            "  Table(t6: scan)\n");
  const std::string ties = "SELECT x1, x2, x6 FROM t1, t2, t6 WHERE b1 = a2 AND b2 = b6";
  for (const std::string& text : {chain, padded, ties}) {
    SCOPED_TRACE(text);
    ExpectRowsOfTheReadsByKey(text);
  }
  options_.HashJoinRowLimit = 0;
  EXPECT_EQ(PlanOnceRead(padded),
            "Join(left, key probe: t2.b2 = t6.b6)\n"
            "  Join(key probe: t1.b1 = t2.a2, pipelined, driving table read whole)\n"
            "    Table(t1: scan)\n"
            "    Table(t2: scan, sort: index)\n"
            "  Table(t6: scan, sort: index)\n");
}

// Three hundred rows with no index of their key, driven by the twelve of t1: a read by key would
// index them whole first, so the statement's own join hashes them however few rows drive; its
// rows are those of the reads by key, in their order. A subquery's join, which runs again for
// every outer row, reads them by key as before.
TEST_F(SqlJoinPipelineTest, AnUnindexedSideOfManyRowsIsHashedHoweverFewRowsDrive) {
  Both("CREATE TABLE t7 (a7 INTEGER PRIMARY KEY, b7 INTEGER, x7 VARCHAR(20))");
  std::string insert = "INSERT INTO t7 VALUES ";
  for (int a = 1; a <= 300; ++a) {
    const std::string b = a % 13 == 0 ? "NULL" : std::to_string((a * 7) % 16);
    insert += (a > 1 ? ", (" : "(") + std::to_string(a) + ", " + b + ", 'u" + std::to_string(a) + "')";
  }
  Both(insert);
  const std::string padded = "SELECT a1, a7, x7 FROM t1 LEFT JOIN t7 ON b1 = b7 WHERE a1 < 9";
  const std::string plan = PlanOnceRead(padded);
  EXPECT_EQ(plan.substr(0, plan.find('\n')),
            "Join(left, hash: t1.b1 = t7.b7, rows read whole, driving table read whole)")
      << plan;
  for (const std::string& text :
       {padded, std::string("SELECT a1, a7 FROM t1 JOIN t7 ON b1 = b7 AND a7 > 150"),
        std::string("SELECT b7, COUNT(*) FROM t1 LEFT JOIN t7 ON b1 = b7 GROUP BY b7")}) {
    SCOPED_TRACE(text);
    ExpectRowsOfTheReadsByKey(text);
  }
  ExpectSameRowSetAsOracle(
      "SELECT a1, (SELECT COUNT(*) FROM t2 LEFT JOIN t7 ON b2 = b7 WHERE a2 = t1.b1) FROM t1");
}

TEST_F(SqlJoinPipelineTest, AScannedSideItsIndexCannotServeIsMergedWithTheRowsBelowStored) {
  // The index found for the key of t5 compares its column without case: the probe cannot use it,
  // and the merge reads the join below in key order from a table of its rows.
  Both("CREATE TABLE t5 (a5 INTEGER, x5 VARCHAR(20))");
  ASSERT_FALSE(RunOwn("CREATE INDEX t5_a ON t5 (a5 NOCASE)", false).failed);
  Both("INSERT INTO t5 VALUES (1, 'one'), (3, 'three'), (3, 'three again'), (7, 'seven'), (NULL, 'none')");
  const std::string text = "SELECT a1, a2, x5 FROM t1, t2, t5 WHERE b1 = a2 AND b2 = a5";
  EXPECT_EQ(PlanOnceRead(text),
            "Join(merge: t2.b2 = t5.a5)\n"
            "  Join(hash: t1.b1 = t2.a2, rows read whole, driving table read whole)\n"
            "    Table(t1: scan)\n"
            "    Table(t2: scan)\n"
            "  Table(t5: scan, sort: index)\n");
  ExpectSameRowSetAsOracle(text);
  ExpectSameRowSetAsOracle("SELECT a1, a2, x5 FROM t1 LEFT JOIN t2 ON b1 = a2 LEFT JOIN t5 ON b2 = a5");
}

}  // namespace
}  // namespace qvx::testing
