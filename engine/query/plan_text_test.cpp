// The plan text of representative statements: each names the way its operators took (the join,
// grouping and sort strategies, the index a table's WHERE walked, the comma join order, the
// subquery cache), read after the statement ran, when the operators that stored their rows have
// let their children go. The switches of the engine options change what the text shows.

#include "engine/query/plan_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/plan_strategy_tally.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// The fixture sets its own engine options into the hooks before the base set-up runs. It then
// builds two tables whose sizes the expected plans hang on: four engines and 1100 readings. Tests
// change options_ afterwards and rely on the hooks pointing at it for the change to reach the
// statements they run.
class PlanTextTest : public ShipDataTest {
 protected:
  // The invariant format settings are held for the fixture's lifetime, so numbers written into
  // statements and compared in plan text do not vary with the machine's locale.
  PlanTextTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    // A pointer to the member, not a copy of it, so edits to options_ in a test body apply to the
    // next statement without setting the hooks again.
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    // A lookup table small enough to be read into memory, and readings too many to be (read by
    // key through ByEngine) and enough for the radix sort.
    RunShipDataSql("CREATE TABLE PlanEngines (EngineID INTEGER, Name VARCHAR(20))");
    RunShipDataSql("CREATE INDEX ByEngineID ON PlanEngines (EngineID)");
    // Engines 1 to 4, named "Engine 1" to "Engine 4". Four is why the cached correlated subquery
    // reports "runs 4" and why a hash limit of 4 is the exact boundary below.
    for (int e = 1; e <= 4; ++e)
      RunShipDataSql("INSERT INTO PlanEngines VALUES (" + std::to_string(e) + ", 'Engine " +
                     std::to_string(e) + "')");
    RunShipDataSql(
        "CREATE TABLE PlanReadings (ID INTEGER, EngineID INTEGER, Hours INTEGER, Oil VARCHAR(20), Note "
        "MEMO)");
    // ByEngine serves equalities on EngineID and the grouping walk; ByHours serves the Hours
    // ranges. The expected plans name both.
    RunShipDataSql("CREATE INDEX ByEngine ON PlanReadings (EngineID)");
    RunShipDataSql("CREATE INDEX ByHours ON PlanReadings (Hours)");
    // The 1100 inserts share one transaction, committed before any test reads the table.
    ship_db_->StartTransaction();
    // Row i gets EngineID i % 4 + 1 (1 to 4), Hours (i * 7919) % 1000 spread over 0 to 999, and
    // one of three Oil texts. E.g. i = 5 gives EngineID 2, Hours 39595 % 1000 = 595, Oil 'Oil 2'.
    // The row count of 1100 is the radix boundary tested later.
    for (int i = 0; i < 1100; ++i)
      RunShipDataSql("INSERT INTO PlanReadings VALUES (" + std::to_string(i) + ", " +
                     std::to_string(i % 4 + 1) + ", " + std::to_string((i * 7919) % 1000) + ", 'Oil " +
                     std::to_string(i % 3) + "', 'n')");
    ship_db_->Commit(true);
  }

  rtl::ScopedFormatSettings settings_;
  // Default-constructed here. The case-driven limit test resets it per case, while the switches
  // test lets its changes accumulate.
  TQVXEngineOptions options_;
};

// Runs each statement with the default options and compares the whole plan text, every line and
// indent, against the expectation.
TEST_F(PlanTextTest, NamesEachOperatorsStrategyAndKeys) {
  // what labels the failure trace, statement is the SQL run, and plan is the full expected text,
  // each line ending in "\n".
  struct Case {
    const char* what;
    std::string statement;
    std::string plan;
  };
  // Table lines follow SearchText: "scan", "index ByHours range Hours > .. <" for a two-ended
  // range, and "no rows" when the terms contradict. Subquery lines list only their set flags; the
  // cached correlated one runs once per engine, 4 times, and the keyed one once.
  const std::vector<Case> cases = {
      {"a keyed join reads the large side by key through its index",
       "SELECT e.Name, r.ID FROM PlanEngines e JOIN PlanReadings r ON e.EngineID = r.EngineID",
       "Join(key probe: e.EngineID = r.EngineID, driving table read whole)\n"
       "  Table(PlanEngines e: scan)\n"
       "  Table(PlanReadings r: scan, sort: index)\n"},
      {"a small scanned side keyed by whole numbers is hashed",
       "SELECT r.ID, e.Name FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID",
       "Join(hash: r.EngineID = e.EngineID, rows read whole)\n"
       "  Table(PlanReadings r: scan)\n"
       "  Table(PlanEngines e: scan, sort: index)\n"},
      {"text keys are merged, each side in key order",
       "SELECT a.ID, b.ID FROM PlanReadings a JOIN PlanReadings b ON a.Oil = b.Oil WHERE a.ID < 3 AND b.ID < "
       "5",
       "Join(merge: a.Oil = b.Oil)\n"
       "  Table(PlanReadings a: scan, sort: index)\n"
       "  Table(PlanReadings b: scan, sort: index)\n"},
      {"a cross product compares every pair of rows",
       "SELECT a.ID, e.Name FROM PlanReadings a, PlanEngines e WHERE a.ID < 3",
       "Join(cross, nested loop, scanned table read whole)\n"
       "  Table(PlanReadings a: scan)\n"
       "  Table(PlanEngines e: scan)\n"},
      {"a left join says so",
       "SELECT e.Name, r.ID FROM PlanEngines e LEFT JOIN PlanReadings r ON e.EngineID = r.EngineID",
       "Join(left, key probe: e.EngineID = r.EngineID, driving table read whole)\n"
       "  Table(PlanEngines e: scan)\n"
       "  Table(PlanReadings r: scan, sort: index)\n"},
      {"groups read off the index in one walk",
       "SELECT EngineID, COUNT(*) FROM PlanReadings GROUP BY EngineID",
       "Group(index walk: EngineID)\n"
       "  Table(PlanReadings: scan, sort: index)\n"},
      {"a group column named by its table's alias or by a select-list alias walks the index too",
       "SELECT r.EngineID AS Unit, COUNT(*) FROM PlanReadings r GROUP BY Unit",
       "Group(index walk: EngineID)\n"
       "  Table(PlanReadings r: scan, sort: index)\n"},
      {"a WHERE term keeps the walk off the index; the rows come in its order",
       "SELECT EngineID, COUNT(*) FROM PlanReadings WHERE Hours > 500 GROUP BY EngineID",
       "Group(sorted: EngineID)\n"
       "  Table(PlanReadings: index ByHours range Hours >, sort: index)\n"},
      {"groups without an index go to a table in memory",
       "SELECT EngineID, Oil, COUNT(*) FROM PlanReadings GROUP BY EngineID, Oil",
       "Group(in memory: EngineID;Oil)\n"
       "  Table(PlanReadings: scan)\n"},
      {"an aggregate without GROUP BY", "SELECT COUNT(*) FROM PlanReadings",
       "Group(whole input)\n"
       "  Table(PlanReadings: scan)\n"},
      {"a thousand rows by one whole-number column: radix",
       "SELECT r.ID, r.Hours FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID ORDER BY "
       "r.Hours",
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: radix)\n"
       "  Table(PlanReadings r: scan)\n"
       "  Table(PlanEngines e: scan, sort: index)\n"},
      {"a few rows by one whole-number column: compared as numbers",
       "SELECT r.ID, r.Hours FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID WHERE r.ID < "
       "50 "
       "ORDER BY r.Hours",
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: number)\n"
       "  Table(PlanReadings r: scan)\n"
       "  Table(PlanEngines e: scan, sort: index)\n"},
      {"a text column: whole keys compared",
       "SELECT r.ID, r.Oil FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID WHERE r.ID < 50 "
       "ORDER BY r.Oil",
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: key)\n"
       "  Table(PlanReadings r: scan)\n"
       "  Table(PlanEngines e: scan, sort: index)\n"},
      {"a MEMO column keeps the sort to a temporary index",
       "SELECT r.ID, r.Note FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID WHERE r.ID < "
       "50 "
       "ORDER BY r.Hours",
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: index)\n"
       "  Table(PlanReadings r: scan)\n"
       "  Table(PlanEngines e: scan, sort: index)\n"},
      {"an equality on an indexed column", "SELECT ID FROM PlanReadings WHERE EngineID = 2",
       "Project\n"
       "  Table(PlanReadings: index ByEngine range EngineID =)\n"},
      {"a range bounded from both ends", "SELECT ID FROM PlanReadings WHERE Hours > 10 AND Hours < 20",
       "Project\n"
       "  Table(PlanReadings: index ByHours range Hours > .. <)\n"},
      {"terms that contradict each other read nothing",
       "SELECT ID FROM PlanReadings WHERE Hours > 20 AND Hours < 10",
       "Project\n"
       "  Table(PlanReadings: no rows)\n"},
      {"a comma list joined from the table bound by a constant, each table linked to those before it",
       "SELECT a.ID FROM PlanReadings a, PlanReadings b, PlanEngines e WHERE a.Hours = 3 AND b.EngineID = "
       "e.EngineID AND a.ID = e.EngineID",
       "Join(key probe: e.EngineID = b.EngineID, comma order reordered)\n"
       "  Join(hash: a.ID = e.EngineID, pipelined, rows read whole)\n"
       "    Table(PlanReadings a: index ByHours range Hours =)\n"
       "    Table(PlanEngines e: scan, sort: index)\n"
       "  Table(PlanReadings b: scan, sort: index)\n"},
      {"a correlated subquery runs once per engine, its answers kept and its rows counted as they are made",
       "SELECT r.ID FROM PlanReadings r WHERE r.ID < 20 AND EXISTS (SELECT 1 FROM PlanEngines e WHERE "
       "e.EngineID "
       ">= r.EngineID AND e.Name > 'A')",
       "Project\n"
       "  Table(PlanReadings r: scan)\n"
       "    Subquery(correlated, cache, streamed, tree kept, rows counted, runs 4)\n"},
      {"a subquery tied by an equality runs once, its rows keyed by the engine",
       "SELECT r.ID FROM PlanReadings r WHERE r.ID < 20 AND EXISTS (SELECT 1 FROM PlanEngines e WHERE "
       "e.EngineID = r.EngineID AND e.Name > 'A')",
       "Project\n"
       "  Table(PlanReadings r: scan)\n"
       "    Subquery(correlated, keyed answers, streamed, runs 1)\n"},
      {"an uncorrelated subquery that qualifies no name is known to read no enclosing row from its text",
       "SELECT ID FROM PlanReadings WHERE ID < 3 AND EngineID IN (SELECT EngineID FROM PlanEngines WHERE "
       "Name "
       "> 'A')",
       "Project\n"
       "  Table(PlanReadings: scan)\n"
       "    Subquery(uncorrelated, value set, streamed, scope from text, scope tree run, rows searched, runs "
       "1)\n"},
      {"qualifiers that are only aliases bind inside: known from the text",
       "SELECT ID FROM PlanReadings WHERE ID < 3 AND EngineID IN (SELECT e.EngineID FROM PlanEngines e WHERE "
       "e.Name > 'A' AND EXISTS (SELECT 1 FROM PlanReadings AS x WHERE x.EngineID = e.EngineID))",
       "Project\n"
       "  Table(PlanReadings: scan)\n"
       "    Subquery(uncorrelated, value set, streamed, scope from text, rows searched, runs 1)\n"},
      {"the real name of an aliased table may name an enclosing table: the subquery's names are probed",
       "SELECT ID FROM PlanReadings WHERE ID < 3 AND EngineID IN (SELECT PlanEngines.EngineID FROM "
       "PlanEngines "
       "e WHERE e.Name > 'A')",
       "Project\n"
       "  Table(PlanReadings: scan)\n"
       "    Subquery(uncorrelated, value set, streamed, rows searched, runs 1)\n"},
      {"so may one aliased in a nested subquery",
       "SELECT ID FROM PlanReadings WHERE ID < 3 AND EngineID IN (SELECT PlanEngines.EngineID FROM "
       "PlanEngines "
       "WHERE EXISTS (SELECT 1 FROM PlanEngines AS n WHERE n.EngineID = PlanEngines.EngineID))",
       "Project\n"
       "  Table(PlanReadings: scan)\n"
       "    Subquery(uncorrelated, value set, streamed, rows searched, runs 1)\n"},
      {"set operations",
       "SELECT ID FROM PlanReadings WHERE ID < 3 UNION ALL SELECT EngineID FROM PlanEngines",
       "Union(all)\n"
       "  Table(PlanReadings: scan)\n"
       "  Table(PlanEngines: scan)\n"},
      {"a set operation without ALL drops the repeats as it merges its sides, each read at once and "
       "sorted in memory",
       "SELECT EngineID FROM PlanReadings INTERSECT SELECT EngineID FROM PlanEngines",
       "Intersect(distinct merge, side rows sorted)\n"
       "  Table(PlanReadings: scan)\n"
       "  Table(PlanEngines: scan)\n"},
      {"a side that is itself a merge hands its rows up as it makes them",
       "SELECT EngineID FROM PlanReadings INTERSECT SELECT EngineID FROM PlanEngines UNION SELECT Hours FROM "
       "PlanReadings",
       "Union(distinct merge, side streamed, side rows sorted)\n"
       "  Intersect(distinct merge, side rows sorted)\n"
       "    Table(PlanReadings: scan)\n"
       "    Table(PlanEngines: scan)\n"
       "  Table(PlanReadings: scan)\n"},
  };
  for (const Case& c : cases) {
    // The description is attached to any failure in this iteration, and the statement is streamed
    // after a mismatch, so a failing case is named twice over.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlanOnceRead(c.statement), c.plan) << c.statement;
  }
}

// Turns the optional strategies off and checks the general ways that remain. options_ is never
// reset here, so each later statement runs with every change made above it.
TEST_F(PlanTextTest, TheSwitchesOffShowTheGeneralWays) {
  options_.JoinReorder = false;
  options_.SubqueryResultCache = false;
  options_.JoinPipeline = false;
  options_.SubqueryKeyedAnswers = false;
  // A hash row limit of 0 allows no hash join at all, which is why the comma join further down
  // probes by key.
  options_.HashJoinRowLimit = 0;
  options_.SubqueryStream = false;
  options_.SubqueryTreeKept = false;
  options_.SetMergeDropsRepeats = false;
  options_.DistinctInMemory = false;
  options_.SetSideRowsSorted = false;
  // With every set switch off, the Intersect shows no flags and both sides report "sort: index".
  EXPECT_EQ(PlanOnceRead("SELECT EngineID FROM PlanReadings INTERSECT SELECT EngineID FROM PlanEngines"),
            "Intersect\n"
            "  Table(PlanReadings: scan, sort: index)\n"
            "  Table(PlanEngines: scan, sort: index)\n");
  // Dropping repeats by merge is switched back on, so the next two expectations show "distinct
  // merge" again.
  options_.SetMergeDropsRepeats = true;
  // A side that stores its rows is read in the order it stored them, else through an index.
  options_.SetSidesStreamed = false;
  // With streaming of sides off, the Union reads its stored Intersect side "as stored", and the
  // inner Intersect loses "side rows sorted".
  EXPECT_EQ(PlanOnceRead("SELECT EngineID FROM PlanReadings INTERSECT SELECT EngineID FROM PlanEngines UNION "
                         "SELECT Hours FROM PlanReadings"),
            "Union(distinct merge, side read as stored)\n"
            "  Intersect(distinct merge)\n"
            "    Table(PlanReadings: scan, sort: index)\n"
            "    Table(PlanEngines: scan, sort: index)\n"
            "  Table(PlanReadings: scan, sort: index)\n");
  // Turning SetMergeOrderKept off removes "side read as stored" as well, leaving the merge with no
  // side flag.
  options_.SetMergeOrderKept = false;
  EXPECT_EQ(PlanOnceRead("SELECT EngineID FROM PlanReadings INTERSECT SELECT EngineID FROM PlanEngines UNION "
                         "SELECT Hours FROM PlanReadings"),
            "Union(distinct merge)\n"
            "  Intersect(distinct merge)\n"
            "    Table(PlanReadings: scan, sort: index)\n"
            "    Table(PlanEngines: scan, sort: index)\n"
            "  Table(PlanReadings: scan, sort: index)\n");
  // With JoinReorder off, the comma list keeps its written order. a and b are crossed first by
  // nested loop, then e is probed by key on both equalities, joined by "and" in the label.
  EXPECT_EQ(
      PlanOnceRead(
          "SELECT a.ID FROM PlanReadings a, PlanReadings b, PlanEngines e WHERE a.Hours = 3 AND b.EngineID "
          "= e.EngineID AND a.ID = e.EngineID"),
      "Join(key probe: b.EngineID = e.EngineID and a.ID = e.EngineID)\n"
      "  Join(cross, nested loop)\n"
      "    Table(PlanReadings a: index ByHours range Hours =)\n"
      "    Table(PlanReadings b: scan)\n"
      "  Table(PlanEngines e: scan, sort: index)\n");
  // With neither the cache nor keyed answers, the correlated subquery shows no flags and its run
  // count rises from 1 in the default plan to 21.
  EXPECT_EQ(
      PlanOnceRead(
          "SELECT r.ID FROM PlanReadings r WHERE r.ID < 20 AND EXISTS (SELECT 1 FROM PlanEngines e WHERE "
          "e.EngineID = r.EngineID AND e.Name > 'A')"),
      "Project\n"
      "  Table(PlanReadings r: scan)\n"
      "    Subquery(correlated, runs 21)\n");
  // With these three off as well, the IN subquery shows only its kind and "value set", with none
  // of the scope or streaming flags.
  options_.SubqueryScopeFromText = false;
  options_.SubqueryScopeTreeRun = false;
  options_.SubqueryValueSetStreamed = false;
  EXPECT_EQ(
      PlanOnceRead(
          "SELECT ID FROM PlanReadings WHERE ID < 3 AND EngineID IN (SELECT EngineID FROM PlanEngines)"),
      "Project\n"
      "  Table(PlanReadings: scan)\n"
      "    Subquery(uncorrelated, value set, runs 1)\n");
}

// Each case starts from default options, applies one change, and compares only the first line, the
// top operator, where the join and sort strategy show.
TEST_F(PlanTextTest, TheLimitsOfTheOptionsShapeThePlan) {
  // Four engines on the scanned side, read 1100 readings sorted by hours.
  const std::string hashed =
      "SELECT r.ID, e.Name FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID";
  // Same join plus ORDER BY r.Hours, so the top line gains a "sort:" entry naming the sort the
  // 1100 rows took.
  const std::string sorted = hashed + " ORDER BY r.Hours";
  // set edits the fresh options before the run; first_line is the expected text up to, not
  // including, the first newline.
  struct Case {
    const char* what;
    std::function<void(TQVXEngineOptions&)> set;
    std::string statement;
    std::string first_line;
  };
  // Each limit sits at a boundary. A hash limit of 4 equals the four engine rows and still hashes,
  // while 3 and 0 fall to a key probe. RadixSortMinRows of 1100 equals the sorted rows and uses
  // radix, while 1101 falls to a number sort. A 4096-byte sort budget sends the rows to a
  // temporary index.
  const std::vector<Case> cases = {
      {"the defaults", [](TQVXEngineOptions&) {}, sorted,
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: radix)"},
      {"a hash limit of exactly the scanned side's rows",
       [](TQVXEngineOptions& o) { o.HashJoinRowLimit = 4; }, hashed,
       "Join(hash: r.EngineID = e.EngineID, rows read whole)"},
      {"a hash limit below them reads the side by key", [](TQVXEngineOptions& o) { o.HashJoinRowLimit = 3; },
       hashed, "Join(key probe: r.EngineID = e.EngineID)"},
      {"a hash limit of 0 builds no hash table", [](TQVXEngineOptions& o) { o.HashJoinRowLimit = 0; }, hashed,
       "Join(key probe: r.EngineID = e.EngineID)"},
      {"radix passes only from more rows than the sort has",
       [](TQVXEngineOptions& o) { o.RadixSortMinRows = 1101; }, sorted,
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: number)"},
      {"radix passes from exactly the sort's rows", [](TQVXEngineOptions& o) { o.RadixSortMinRows = 1100; },
       sorted, "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: radix)"},
      {"rows beyond the memory a sort may take go to a temporary index",
       [](TQVXEngineOptions& o) { o.SortBytesInMemory = 4096; }, sorted,
       "Join(hash: r.EngineID = e.EngineID, rows read whole, sort: index)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset before each case so one case's limit cannot carry into the next.
    options_ = TQVXEngineOptions();
    c.set(options_);
    const std::string plan = PlanOnceRead(c.statement);
    // find returns npos when there is no newline, and substr then keeps the whole string, so a
    // one-line plan still compares.
    EXPECT_EQ(plan.substr(0, plan.find('\n')), c.first_line) << plan;
  }
}

// Three hundred log rows with no index of their engine, joined to four engines that drive: a read
// by key would index the log whole first, so the log is hashed, beyond the few rows that drive it;
// a limit below its rows reads it by key through an index made for the join.
TEST_F(PlanTextTest, AnUnindexedScannedSideIsHashedHoweverFewRowsDrive) {
  // PlanLog has no index on EngineID. Its 300 rows take EngineID i % 5 (0 to 4), so EngineID 0
  // matches no engine and 1 to 4 each match 60 rows.
  RunShipDataSql("CREATE TABLE PlanLog (ID INTEGER, EngineID INTEGER)");
  // One transaction for the 300 inserts, committed before the join runs.
  ship_db_->StartTransaction();
  for (int i = 0; i < 300; ++i)
    RunShipDataSql("INSERT INTO PlanLog VALUES (" + std::to_string(i) + ", " + std::to_string(i % 5) + ")");
  ship_db_->Commit(true);
  const std::string joined =
      "SELECT e.Name, l.ID FROM PlanEngines e LEFT JOIN PlanLog l ON e.EngineID = l.EngineID";
  // Pairs of hash limit and expected top line. The default limit and 300, exactly the log's rows,
  // both hash the log; 299, one below, reads it by key instead.
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {TQVXEngineOptions().HashJoinRowLimit,
       "Join(left, hash: e.EngineID = l.EngineID, rows read whole, driving table read whole)"},
      {300, "Join(left, hash: e.EngineID = l.EngineID, rows read whole, driving table read whole)"},
      {299, "Join(left, key probe: e.EngineID = l.EngineID, driving table read whole)"},
  };
  for (const auto& [limit, first_line] : cases) {
    // The trace names the limit that was in force when a case fails.
    SCOPED_TRACE(limit);
    // Only this limit changes between iterations; every other option stays at the fixture's
    // default.
    options_.HashJoinRowLimit = limit;
    const std::string plan = PlanOnceRead(joined);
    EXPECT_EQ(plan.substr(0, plan.find('\n')), first_line) << plan;
  }
}

// A fresh query that has only been given its SQL has not run, and an UPDATE that did run builds no
// operator tree, so PlanText returns "" in both cases.
TEST_F(PlanTextTest, NothingBeforeAStatementRanAndNoneForAChange) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT ID FROM PlanReadings");
  EXPECT_EQ(PlanText(query), "");
  query.SetSQL("UPDATE PlanReadings SET Hours = 1 WHERE ID = 1");
  query.ExecSQL();
  EXPECT_EQ(PlanText(query), "");
}

// StrategiesOf turns plan text into a flat list of strategy tags, line by line and in each line's
// order. E.g. "Subquery(correlated, runs 4)" without "cache" counts as
// subquery_correlated_uncached, and "left", "cross", "all" and the run counts add no tag of their
// own.
TEST(PlanStrategyTallyTest, ReadsEveryWayOffAPlanText) {
  // The input mixes nested joins, index and temporary-index tables, a group, five subquery lines
  // and two top-level set operations. The tally reads each line by its words, whatever its indent.
  const std::string plan =
      "Join(left, key probe: e.EngineID = b.EngineID, comma order reordered, sort: radix)\n"
      "  Join(hash: a.ID = e.EngineID, pipelined)\n"
      "    Table(PlanReadings a: index ByHours range Hours =)\n"
      "    Table(PlanEngines e: temporary index range ID > .. <, sort: index)\n"
      "  Group(in memory: EngineID;Oil)\n"
      "    Table(PlanReadings b: scan)\n"
      "      Subquery(correlated, cache, runs 4)\n"
      "      Subquery(correlated, runs 4)\n"
      "      Subquery(uncorrelated, runs 1)\n"
      "      Subquery(uncorrelated, value set, runs 1)\n"
      "      Subquery(uncorrelated, scope from text, runs 1)\n"
      "Union(distinct merge)\n"
      "Except(distinct merge, side read as stored)\n";
  // The temporary index line yields both table_temporary_index and sort_index. The Union and
  // Except lines each give set_distinct_merge, so duplicate tags are kept, not merged.
  EXPECT_EQ(TPlanStrategyTally::StrategiesOf(plan),
            (std::vector<std::string>{
                "join_key_probe", "comma_reordered", "sort_radix", "join_hash", "join_pipelined",
                "table_index", "table_temporary_index", "sort_index", "group_in_memory", "table_scan",
                "subquery_cache", "subquery_correlated_uncached", "subquery_uncorrelated",
                "subquery_value_set", "subquery_uncorrelated", "subquery_scope_from_text",
                "set_distinct_merge", "set_distinct_merge", "set_side_read_as_stored"}));
  // A single indented line is read alone; "scope tree run" has its own tag, distinct from "scope
  // from text".
  EXPECT_EQ(TPlanStrategyTally::StrategiesOf("  Subquery(uncorrelated, scope tree run, runs 1)\n"),
            (std::vector<std::string>{"subquery_uncorrelated", "subquery_scope_tree_run"}));
  EXPECT_EQ(TPlanStrategyTally::StrategiesOf("Union(distinct merge, side streamed, side rows sorted)\n"),
            (std::vector<std::string>{"set_distinct_merge", "set_side_streamed", "set_side_rows_sorted"}));
  // "merged keeping all" maps to set_all_merged_in_order, and the "all" before it adds nothing.
  EXPECT_EQ(TPlanStrategyTally::StrategiesOf("  Union(all, merged keeping all, side streamed)\n"),
            (std::vector<std::string>{"set_all_merged_in_order", "set_side_streamed"}));
  // A hashed side and a driving table, each read whole from its records, count apart.
  EXPECT_EQ(TPlanStrategyTally::StrategiesOf(
                "Join(hash: t1.b1 = t2.a2, pipelined, rows read whole, driving table read whole)\n"),
            (std::vector<std::string>{"join_hash", "join_pipelined", "join_rows_read_whole",
                                      "join_driving_table_read_whole"}));
}

}  // namespace
}  // namespace qvx::testing
