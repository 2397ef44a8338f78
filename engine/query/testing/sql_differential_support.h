#pragma once
// Test support of the differential tests against SQLite: a statement run on the vessel database
// ("ShipData") and on SQLite's memory database, with what each gave (rows as text, numbers in
// one form, or the count of changed rows, or a refusal), and the rows of a table on both sides.
// A query runs on our side once with each fast path of the engine off and once with all on
// (TQVXEngineOptions), and both runs must give the same; with them on, the query is prepared and
// run twice, and the second run (which reads the tables the first kept open) is the one compared.
// The strategies its plan text shows are counted per setting (TPlanStrategyTally) and printed when
// the test program ends.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/plan_strategy_tally.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_options.h"
#include "engine/table/table_data.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {

using TDiffRows = std::vector<std::string>;

// A number in one form for both sides: 5 and 5.0 read alike.
inline std::string CanonicalNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

inline std::string RowOfDataSet(data::TDataSet& data_set) {
  std::string row;
  for (int32_t i = 0; i < data_set.Fields().Count(); ++i) {
    const data::TField& field = data_set.Fields()[i];
    if (i > 0) row += "|";
    if (field.IsNull())
      row += "NULL";
    else if (IsNumberField(field))
      row += CanonicalNumber(field.AsFloat());
    else
      row += field.AsString();
  }
  return row;
}

// The rows of a query on "ShipData" (each row as RowOfDataSet gives it, ended by ";"), then a
// line break and its plan text once every row was read, as the engine's options stand.
inline std::string RowsAndPlanOnceRead(const std::string& text) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.Open();
  std::string rows;
  for (query.First(); !query.Eof(); query.Next()) rows += RowOfDataSet(query) + ";";
  return rows + "\n" + PlanText(query);
}

// The rows of an open query from its first (each as RowOfDataSet gives it), in the engine's order.
inline TDiffRows RowsOfQuery(TQVXQuery& query) {
  TDiffRows rows;
  for (query.First(); !query.Eof(); query.Next()) rows.push_back(RowOfDataSet(query));
  return rows;
}

// The rows of a query on "ShipData", as RowsOfQuery gives them, and its plan text into plan once
// every row was read, as the engine's options stand.
inline TDiffRows RowsOfShipData(const std::string& text, std::string& plan) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.Open();
  TDiffRows rows = RowsOfQuery(query);
  plan = PlanText(query);
  return rows;
}

// A statement of ours on "ShipData" as the engine's options stand: its rows and its plan text once
// every row was read, or the error that refused it.
struct TOwnQueryRun {
  bool failed = false;
  std::string error;
  TDiffRows rows;
  std::string plan;
};

inline TOwnQueryRun RunOwnQuery(const std::string& text) {
  TOwnQueryRun run;
  try {
    run.rows = RowsOfShipData(text, run.plan);
  } catch (const std::exception& error) {
    run.failed = true;
    run.error = error.what();
  }
  return run;
}

// The records of table (of "ShipData") read from its pages while run runs.
inline int64_t RecordsOfTableReadWhile(const std::string& table, const std::function<void()>& run) {
  TQVXTable watch;
  watch.SetDatabaseName("ShipData");
  watch.SetTableName(table);
  watch.Open();
  const int64_t before = watch.Cursor()->AttachedTableData()->RecordsRead();
  run();
  return watch.Cursor()->AttachedTableData()->RecordsRead() - before;
}

// What a statement gave: its rows (a query) or its count of changed rows, or a refusal.
struct TDiffOutcome {
  bool failed = false;
  std::string error;
  int64_t changes = 0;
  TDiffRows rows;
  // The names of a query's columns.
  std::vector<std::string> names;
};

class SqlDifferentialTest : public ShipDataTest {
 protected:
  SqlDifferentialTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &oracle_), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(oracle_);
    ShipDataTest::TearDown();
  }

  // A query with the engine's fast paths off and on: the second run's outcome, refused when the
  // two differ (in rows, or in refusal: by the engine's error code where there is one, as an
  // expression's column takes a drawn name in each run). A change runs once, with the fast paths
  // on.
  TDiffOutcome RunOwn(const std::string& text, bool is_query) {
    if (!is_query) return RunOwnOnce(text, false);
    options_.SubqueryResultCache = false;
    options_.JoinReorder = false;
    options_.JoinPipeline = false;
    options_.KeptCursorScan = false;
    options_.CursorRecordPageHeld = false;
    options_.SearchHitReadOnce = false;
    options_.SubqueryValueSet = false;
    options_.SubqueryKeyedAnswers = false;
    options_.SubqueryKeyedPassStreamed = false;
    options_.SubqueryKeyedPassSearched = false;
    options_.SubqueryStream = false;
    options_.SubqueryTreeKept = false;
    options_.SubqueryAnswersKept = false;
    options_.SubqueryOuterValuesHeld = false;
    options_.OuterValuesKeptByReferences = false;
    options_.RecordBytesTested = false;
    options_.RecordTextsTested = false;
    options_.SetMergeDropsRepeats = false;
    options_.SetMergeOrderKept = false;
    options_.SetSideTableUnprojected = false;
    options_.KeptSetSideResultTables = false;
    options_.SetSidesStreamed = false;
    options_.SetAllSideMerged = false;
    options_.SetSideRowsSorted = false;
    options_.KeptSubqueryResultTables = false;
    options_.KeptSubqueryTables = false;
    options_.SubqueryValueSetStreamed = false;
    options_.SubqueryValueSetSearched = false;
    options_.HashJoinRowScan = false;
    options_.JoinKeyRunsKept = false;
    options_.SubqueryScopeFromText = false;
    options_.SubqueryScopeTreeRun = false;
    options_.AggregateSearchWalk = false;
    options_.SearchWalkExtremesAsNumbers = false;
    options_.StreamedRowsCounted = false;
    options_.HeldWalkRecords = false;
    options_.WalkTestValuesHeld = false;
    options_.KeptResultTablesProjected = false;
    options_.PreparedTreeKept = false;
    options_.PreparedTreeKeyRead = false;
    options_.PreparedTreeKeptTopAndGroups = false;
    options_.PreparedTreeKeptJoins = false;
    options_.ResultReaderKept = false;
    options_.ResultRowWriterKept = false;
    options_.StatementKeyRead = false;
    options_.TableKeyRowsLent = false;
    options_.KeyReadKeptWithTable = false;
    options_.KeyReadTrustsKey = false;
    options_.OperatorColumnsLent = false;
    options_.DistinctInMemory = false;
    options_.ResultRowsAppended = false;
    options_.DistinctNumbersByBytes = false;
    options_.GroupKeysHashed = false;
    options_.TopRowsSortedInMemory = false;
    options_.TopRowsSortBounded = false;
    options_.TopRowsScanned = false;
    options_.TopRowsOfSortedChild = false;
    options_.IndexBuildNumberSort = false;
    options_.JoinTablesOpenUnpositioned = false;
    options_.JoinHashKeptWithTable = false;
    options_.OperatorColumnRoutes = false;
    options_.KeptColumnValueSet = false;
    options_.IndexUnion = false;
    options_.KeptQueryTables = 0;
    options_.HashJoinUniqueSideRows = 0;
    options_.JoinDrivingRowScanRows = 0;
    options_.NestedLoopRowScanRows = 0;
    options_.ProjectionRowScanRows = 0;
    options_.NestedLoopOrderedForTop = false;
    const TDiffOutcome general = RunOwnOnce(text, true);
    options_.SubqueryResultCache = true;
    options_.JoinReorder = true;
    options_.JoinPipeline = true;
    options_.KeptCursorScan = true;
    options_.CursorRecordPageHeld = true;
    options_.SearchHitReadOnce = true;
    options_.SubqueryValueSet = true;
    options_.SubqueryKeyedAnswers = true;
    options_.SubqueryKeyedPassStreamed = true;
    options_.SubqueryKeyedPassSearched = true;
    options_.SubqueryStream = true;
    options_.SubqueryTreeKept = true;
    options_.SubqueryAnswersKept = true;
    options_.SubqueryOuterValuesHeld = true;
    options_.OuterValuesKeptByReferences = true;
    options_.RecordBytesTested = true;
    options_.RecordTextsTested = true;
    options_.SetMergeDropsRepeats = true;
    options_.SetMergeOrderKept = true;
    options_.SetSideTableUnprojected = true;
    options_.KeptSetSideResultTables = true;
    options_.SetSidesStreamed = true;
    options_.SetAllSideMerged = true;
    options_.SetSideRowsSorted = true;
    options_.KeptSubqueryResultTables = true;
    options_.KeptSubqueryTables = true;
    options_.SubqueryValueSetStreamed = true;
    options_.SubqueryValueSetSearched = true;
    options_.HashJoinRowScan = true;
    options_.JoinKeyRunsKept = true;
    options_.SubqueryScopeFromText = true;
    options_.SubqueryScopeTreeRun = true;
    options_.AggregateSearchWalk = true;
    options_.SearchWalkExtremesAsNumbers = true;
    options_.StreamedRowsCounted = true;
    options_.HeldWalkRecords = true;
    options_.WalkTestValuesHeld = true;
    options_.KeptResultTablesProjected = true;
    options_.PreparedTreeKept = true;
    options_.PreparedTreeKeyRead = true;
    options_.PreparedTreeKeptTopAndGroups = true;
    options_.PreparedTreeKeptJoins = true;
    options_.ResultReaderKept = true;
    options_.ResultRowWriterKept = true;
    options_.StatementKeyRead = true;
    options_.TableKeyRowsLent = true;
    options_.KeyReadKeptWithTable = true;
    options_.KeyReadTrustsKey = true;
    options_.OperatorColumnsLent = true;
    options_.DistinctInMemory = true;
    options_.ResultRowsAppended = true;
    options_.DistinctNumbersByBytes = true;
    options_.GroupKeysHashed = true;
    options_.TopRowsSortedInMemory = true;
    options_.TopRowsSortBounded = true;
    options_.TopRowsScanned = true;
    options_.TopRowsOfSortedChild = true;
    options_.IndexBuildNumberSort = true;
    options_.JoinTablesOpenUnpositioned = true;
    options_.JoinHashKeptWithTable = true;
    options_.OperatorColumnRoutes = true;
    options_.KeptColumnValueSet = true;
    options_.IndexUnion = true;
    options_.KeptQueryTables = TQVXEngineOptions().KeptQueryTables;
    options_.HashJoinUniqueSideRows = TQVXEngineOptions().HashJoinUniqueSideRows;
    options_.JoinDrivingRowScanRows = TQVXEngineOptions().JoinDrivingRowScanRows;
    options_.NestedLoopRowScanRows = TQVXEngineOptions().NestedLoopRowScanRows;
    options_.ProjectionRowScanRows = TQVXEngineOptions().ProjectionRowScanRows;
    options_.NestedLoopOrderedForTop = true;
    // Prepared and run twice: the second run reads the tables the first one kept open, and runs
    // the first one's tree again where it was kept.
    TDiffOutcome fast = RunOwnOnce(text, true, true);
    // In any order: a query without ORDER BY gives its rows in the order of its joins, which
    // the join order changes (the rows of an ORDER BY are compared with SQLite's in order).
    TDiffRows general_rows = general.rows;
    TDiffRows fast_rows = fast.rows;
    std::sort(general_rows.begin(), general_rows.end());
    std::sort(fast_rows.begin(), fast_rows.end());
    if (fast.failed != general.failed || RefusalOf(fast.error) != RefusalOf(general.error) ||
        fast_rows != general_rows) {
      std::string rows;
      for (const std::string& row : general.rows) rows += "\n    " + row;
      fast.failed = true;
      fast.error = "the fast paths change the outcome; without them: " +
                   (general.failed ? "error " + general.error : rows);
    }
    return fast;
  }

  // What a refusal says for the comparison of two runs: its engine error code where it has
  // one, since the text may name a computed column by a name drawn anew in each run ("Expr"
  // and digits); else the whole text.
  static std::string RefusalOf(const std::string& error) {
    static constexpr std::string_view kNative = "Native error: ";
    const size_t at = error.rfind(kNative);
    return at == std::string::npos ? error : error.substr(at);
  }

  TDiffOutcome RunOwnOnce(const std::string& text, bool is_query, bool run_prepared_twice = false) {
    TDiffOutcome outcome;
    try {
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(text);
      if (is_query) {
        if (run_prepared_twice) {
          query.Prepare();
          query.Open();
          for (query.First(); !query.Eof(); query.Next()) RowOfDataSet(query);
          query.Close();
        }
        query.Open();
        for (int32_t i = 0; i < query.Fields().Count(); ++i)
          outcome.names.push_back(query.Fields()[i].FieldName());
        for (query.First(); !query.Eof(); query.Next()) outcome.rows.push_back(RowOfDataSet(query));
        // The ways the operators took, counted per setting of the switches (all on or all off).
        TPlanStrategyTally::Instance().Count(
            options_.SubqueryResultCache && options_.JoinReorder && options_.JoinPipeline, PlanText(query));
        query.Close();
      } else {
        query.ExecSQL();
        outcome.changes = query.RowsAffected();
      }
    } catch (const std::exception& error) {
      outcome.failed = true;
      outcome.error = error.what();
    }
    return outcome;
  }

  TDiffOutcome RunOracle(const std::string& text, bool is_query) {
    TDiffOutcome outcome;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(oracle_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      outcome.failed = true;
      outcome.error = sqlite3_errmsg(oracle_);
      return outcome;
    }
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
      outcome.names.push_back(sqlite3_column_name(statement, i));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += "|";
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_NULL:
            row += "NULL";
            break;
          case SQLITE_INTEGER:
          case SQLITE_FLOAT:
            row += CanonicalNumber(sqlite3_column_double(statement, i));
            break;
          default:
            row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        }
      }
      outcome.rows.push_back(row);
    }
    if (step != SQLITE_DONE) {
      outcome.failed = true;
      outcome.error = sqlite3_errmsg(oracle_);
    }
    sqlite3_finalize(statement);
    if (!is_query) outcome.changes = sqlite3_changes(oracle_);
    return outcome;
  }

  // Changes made in both; a refusal by either fails the test (wrap in ASSERT_NO_FATAL_FAILURE).
  void ChangeBoth(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      ASSERT_FALSE(RunOwn(text, false).failed) << text;
      ASSERT_FALSE(RunOracle(text, false).failed) << text;
    }
  }

  // The two small tables of the subquery and outer-join tests, made in both: t holds two rows of
  // one k with different a, and a row whose k is NULL; u holds k that no t has, so that outer
  // joins pad rows and correlated subqueries answer rows differently.
  void CreateSmallTablesTU() {
    ChangeBoth(
        {"CREATE TABLE t (a INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(10))",
         "CREATE TABLE u (b INTEGER, k INTEGER, x VARCHAR(10))",
         "INSERT INTO t VALUES (1, 10, 'a'), (2, 20, 'c'), (3, 30, 'b'), (4, 10, 'd'), (5, NULL, 'e'), "
         "(6, 20, 'a')",
         "INSERT INTO u VALUES (1, 10, 'a'), (3, 20, 'c'), (4, 30, 'b'), (6, 40, 'c'), (8, 50, 'a')"});
  }

  // The two small tables of the name-binding tests, made in both: st's ids run 1..6 so that
  // st.id + 1 finds a row but for the last, a differs on every row and k repeats, so that a column
  // read from the wrong copy or level gives other rows; sr has columns of other names, so that an
  // unqualified name passes it by.
  void CreateSmallTablesStSr() {
    ChangeBoth({"CREATE TABLE st (id INTEGER PRIMARY KEY, a INTEGER, k INTEGER)",
                "CREATE TABLE sr (n INTEGER PRIMARY KEY, b INTEGER)",
                "INSERT INTO st VALUES (1, 5, 1), (2, 3, 1), (3, 8, 2), (4, 1, 2), (5, 9, 1), (6, 2, 2)",
                "INSERT INTO sr VALUES (1, 4), (2, 7), (3, 2), (4, 6)"});
  }

  // A query that must give rows, run in both: the same rows in the same order.
  void ExpectSameRowsAsOracle(const std::string& text) {
    SCOPED_TRACE(text);
    const TDiffOutcome own = RunOwn(text, true);
    const TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(own.failed) << own.error;
    ASSERT_FALSE(oracle.failed) << oracle.error;
    EXPECT_FALSE(oracle.rows.empty());
    EXPECT_EQ(own.rows, oracle.rows);
  }

  // SQLite's rows in any order, and ours the same under every combination of the switch groups
  // (the switches of a group go on and off together); the engine's options are the defaults after.
  void ExpectSqliteRowSetUnderEach(const std::string& text, const std::vector<std::vector<bool*>>& groups) {
    SCOPED_TRACE(text);
    TDiffOutcome oracle = RunOracle(text, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    std::sort(oracle.rows.begin(), oracle.rows.end());
    for (uint32_t setting = 0; setting < (1u << groups.size()); ++setting) {
      std::string trace = "switch groups on:";
      for (size_t group = 0; group < groups.size(); ++group) {
        const bool on = (setting >> group & 1u) != 0;
        for (bool* option : groups[group]) *option = on;
        if (on) trace += " " + std::to_string(group);
      }
      SCOPED_TRACE(trace);
      TDiffOutcome own = RunOwnOnce(text, true);
      ASSERT_FALSE(own.failed) << own.error;
      std::sort(own.rows.begin(), own.rows.end());
      EXPECT_EQ(own.rows, oracle.rows);
    }
    options_ = TQVXEngineOptions();
  }

  // The same, the rows in any order (a query without a total ORDER BY).
  void ExpectSameRowSetAsOracle(const std::string& text) { ExpectSameRowSetAsOracle(text, text); }

  // The same where SQLite is given a text of its own that means what ours means in the dialect.
  void ExpectSameRowSetAsOracle(const std::string& own_text, const std::string& oracle_text) {
    SCOPED_TRACE(own_text);
    TDiffOutcome own = RunOwn(own_text, true);
    TDiffOutcome oracle = RunOracle(oracle_text, true);
    ASSERT_FALSE(own.failed) << own.error;
    ASSERT_FALSE(oracle.failed) << oracle.error;
    EXPECT_FALSE(oracle.rows.empty());
    std::sort(own.rows.begin(), own.rows.end());
    std::sort(oracle.rows.begin(), oracle.rows.end());
    EXPECT_EQ(own.rows, oracle.rows);
  }

  // The rows of a table in both, each sorted.
  TDiffRows OwnTable(const std::string& name) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    TDiffRows rows;
    if (!table.Exists()) return {"no table"};
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) rows.push_back(RowOfDataSet(table));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  TDiffRows OracleTable(const std::string& name) {
    const TDiffOutcome outcome = RunOracle("SELECT * FROM " + name, true);
    if (outcome.failed) return {"no table"};
    TDiffRows rows = outcome.rows;
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  sqlite3* oracle_ = nullptr;
  rtl::ScopedFormatSettings settings_;
  TQVXEngineOptions options_;
};

}  // namespace qvx::testing
