// The relational operators on a disk "ShipData" file of 10,000 samples and 80,000 measured rows
// (SampleData keyed by SampleID with ByEngineHours on EngineID;EngineRunningHours, MeasuredData
// with BySampleUnit on SampleID;UnitNo), operator trees built by hand, beside SQLite running the
// same SELECT on the same schema:
//   (a) the trend chart: SampleData joined with MeasuredData for one engine and one unit, ordered
//       by DateSampled;
//   (b) GROUP BY EngineID with COUNT(*) and AVG(Iron) over the samples and their measurements;
//   (c) ORDER BY DateSampled DESC with TOP 20.
// Goal: at most SQLite's time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine_ship_data.h"
#include "bench/run_benchmarks.h"
#include "bench/ship_data_goal_rows.h"
#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/executor/ao_join.h"
#include "engine/executor/ao_table.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/executor/ao_top.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/statements/grouping_choice.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;
using korvex_bench::SideOf;

// Both counts come from the goal-row data, which FillGoalRows loads into each side, so the
// row-count checks below match that data.
constexpr int kOperatorsSamples = korvex_bench::kGoalSamples;
constexpr int kOperatorsEngines = korvex_bench::kGoalEngines;
// The trend query filters to this engine and this unit, on both sides.
constexpr int kTrendEngine = 2;
constexpr int kTrendUnit = 3;

// The table name here is the query alias ("s", "m" or empty), not the stored table's name.
qvx::TQVXSelectListItem ColumnItem(const char* table_name, const char* field_name) {
  qvx::TQVXSelectListItem item;
  item.TableName = table_name;
  item.FieldName = field_name;
  return item;
}

// One parser serves both WHERE conditions and select-list values; condition picks which parse
// runs. The lexer is advanced to its first command before parsing, and the ship data's hooks are
// attached first.
std::unique_ptr<qvx::TQVXExpression> Parsed(const std::string& text, bool condition,
                                            const qvx::TQVXEngineHooks& hooks) {
  auto expression = std::make_unique<qvx::TQVXExpression>();
  expression->SetEngineHooks(&hooks);
  qvx::TQVXLexer lexer(text, nullptr);
  lexer.NextCommand();
  if (condition) {
    expression->ParseCondition(lexer);
  } else {
    expression->ParseValue(lexer);
  }
  return expression;
}

// This builds the single join key column for one side of SampleID = SampleID.
qvx::TQVXFields OneKeyField(const char* table_name, const char* field_name) {
  qvx::TQVXFields fields;
  fields.Add(ColumnItem(table_name, field_name));
  return fields;
}

class OperatorsEngineSide {
 public:
  // Each table is defined in its own block, so its TQVXTable object is gone after CreateTable and
  // before the rows are filled. The indexes match the schema in the header: a primary key,
  // ByEngineHours and BySampleUnit.
  OperatorsEngineSide() : ship_data_("ShipDataOperators.qvx") {
    {
      qvx::TQVXTable table;
      table.SetDatabaseName("ShipData");
      table.SetTableName("SampleData");
      table.FieldDefs().Add("SampleID", data::ftAutoInc);
      table.FieldDefs().Add("EngineID", data::ftInteger);
      table.FieldDefs().Add("Port", data::ftString, 40);
      table.FieldDefs().Add("DateSampled", data::ftDate);
      table.FieldDefs().Add("EngineRunningHours", data::ftFloat);
      table.IndexDefs().Add("PK_SampleData", "SampleID", {data::ixPrimary});
      table.IndexDefs().Add("ByEngineHours", "EngineID;EngineRunningHours", {data::ixUnique});
      table.CreateTable();
    }
    {
      qvx::TQVXTable table;
      table.SetDatabaseName("ShipData");
      table.SetTableName("MeasuredData");
      table.FieldDefs().Add("SampleID", data::ftInteger);
      table.FieldDefs().Add("UnitNo", data::ftInteger);
      table.FieldDefs().Add("Iron", data::ftFloat);
      table.FieldDefs().Add("Bn", data::ftFloat);
      table.IndexDefs().Add("BySampleUnit", "SampleID;UnitNo", {data::ixUnique});
      table.CreateTable();
    }
    // Both tables must exist before the goal rows are filled.
    korvex_bench::FillGoalRows(ship_data_.Database());
  }

  // Each call makes a new table object, so every query builds its own scans. The first name passed
  // is the stored table and the second is the alias that conditions and select items refer to.
  std::unique_ptr<qvx::TQVXAO> Scan(const char* table_name, const char* alias) {
    auto table = std::make_unique<qvx::TQVXTable>();
    table->SetDatabaseName("ShipData");
    table->SetTableName(table_name);
    return std::make_unique<qvx::TQVXAOTable>(table_name, alias, nullptr, std::move(table));
  }

  // Rows are counted by walking First, Eof and Next, which forces every operator in the tree to
  // produce its output. The count is what the benchmarks check.
  int64_t CountRows(qvx::TQVXAO& op) {
    int64_t rows = 0;
    for (op.First(); !op.Eof(); op.Next()) ++rows;
    return rows;
  }

  // Each filter is attached to its own scan before the join, the same way the SQL's WHERE splits
  // by table.
  int64_t Trend() {
    auto samples = Scan("SampleData", "s");
    samples->AddCondition(Parsed("EngineID = " + std::to_string(kTrendEngine), true, ship_data_.Hooks()));
    auto measured = Scan("MeasuredData", "m");
    measured->AddCondition(Parsed("UnitNo = " + std::to_string(kTrendUnit), true, ship_data_.Hooks()));
    // This is an inner join keyed on s.SampleID = m.SampleID.
    auto join = qvx::MakeJoinOperator(std::move(samples), std::move(measured), qvx::jkInner, false,
                                      OneKeyField("s", "SampleID"), OneKeyField("m", "SampleID"), nullptr);
    auto projection = std::make_unique<qvx::TQVXAOTableExpr>(std::move(join));
    std::vector<qvx::TQVXSelectListItem> items;
    items.push_back(ColumnItem("s", "DateSampled"));
    items.push_back(ColumnItem("m", "Iron"));
    // The projection keeps only DateSampled and Iron, the two columns the SQL selects.
    projection->ExpandSelectList(items, false);
    projection->SetOrder("DateSampled", "", "");
    // Ordering is set before Open, so rows come out sorted by DateSampled.
    projection->Open(true, nullptr, nullptr);
    return CountRows(*projection);
  }

  // No conditions are used here, so every sample is joined with all of its measurements before
  // grouping.
  int64_t GroupByEngine() {
    auto join = qvx::MakeJoinOperator(Scan("SampleData", "s"), Scan("MeasuredData", "m"), qvx::jkInner, false,
                                      OneKeyField("s", "SampleID"), OneKeyField("m", "SampleID"), nullptr);
    qvx::TQVXFields group_fields;
    group_fields.Add(ColumnItem("s", "EngineID"));
    std::vector<qvx::TQVXSelectListItem> items;
    items.push_back(ColumnItem("s", "EngineID"));
    // The aggregates are parsed as values, not conditions, and marked as expression items.
    // COUNT(*) and AVG(m.Iron) follow the EngineID column in select-list order.
    for (const char* aggregate : {"COUNT(*)", "AVG(m.Iron)"}) {
      qvx::TQVXSelectListItem item;
      item.IsExpression = true;
      item.Expression = Parsed(aggregate, false, ship_data_.Hooks());
      items.push_back(std::move(item));
    }
    // group_fields is passed by address and stays alive until this function returns, after the
    // rows are counted.
    auto group = qvx::MakeGroupingOperator(std::move(join), &group_fields, items);
    group->ExpandSelectList(items, false);
    group->Open(true, nullptr, nullptr);
    // One row per engine is expected, checked against kOperatorsEngines.
    return CountRows(*group);
  }

  int64_t LatestTwenty() {
    // As SELECT TOP 20 ... ORDER BY builds it: the table is read in sort order and TOP keeps the
    // first rows.
    auto samples = Scan("SampleData", "");
    std::vector<qvx::TQVXSelectListItem> items;
    items.push_back(ColumnItem("", "SampleID"));
    items.push_back(ColumnItem("", "DateSampled"));
    samples->ExpandSelectList(items, false);
    samples->SetOrder("DateSampled", "DateSampled", "");
    auto top = std::make_unique<qvx::TQVXAOSQLTopRowCount>(std::move(samples));
    // CountRows must see exactly 20 rows from this, or BM_Top reports an error.
    top->SetRowRange(-1, 20);
    top->Open(true, nullptr, nullptr);
    return CountRows(*top);
  }

 private:
  korvex_bench::EngineShipData ship_data_;
};

class OperatorsSqliteSide {
 public:
  OperatorsSqliteSide() {
    // Any file from an earlier run is removed, so the rows are loaded into an empty database.
    const std::string path = BenchFolder() + "/ShipDataOperators.sqlite";
    std::filesystem::remove(path);
    sqlite3_open(path.c_str(), &db_);
    korvex_bench::FillGoalRows(db_);
    // ANALYZE gives SQLite's planner statistics on the freshly filled tables and indexes before
    // any query is timed.
    Exec(db_, "ANALYZE");
  }
  ~OperatorsSqliteSide() { sqlite3_close(db_); }

  // Every query's result is the number of rows read, so both sides are checked by the same counts.
  int64_t Run(const std::string& sql) { return korvex_bench::ReadAllRows(db_, sql); }
  // Same filter, join and order as the engine's Trend.
  int64_t Trend() {
    return Run(
        "SELECT s.DateSampled, m.Iron FROM SampleData s JOIN MeasuredData m ON s.SampleID = m.SampleID "
        "WHERE s.EngineID = " +
        std::to_string(kTrendEngine) + " AND m.UnitNo = " + std::to_string(kTrendUnit) +
        " ORDER BY s.DateSampled");
  }
  int64_t GroupByEngine() {
    return Run(
        "SELECT s.EngineID, COUNT(*), AVG(m.Iron) FROM SampleData s JOIN MeasuredData m ON "
        "s.SampleID = m.SampleID GROUP BY s.EngineID");
  }
  int64_t LatestTwenty() {
    return Run("SELECT SampleID, DateSampled FROM SampleData ORDER BY DateSampled DESC LIMIT 20");
  }

 private:
  sqlite3* db_ = nullptr;
};

template <typename Side>
void BM_Trend(benchmark::State& state) {
  // The side is obtained before the loop, so whatever SideOf does to build it is not timed.
  Side& side = SideOf<Side>();
  for (auto _ : state) {
    // The trend must return kOperatorsSamples / kOperatorsEngines rows. Any other count marks the
    // run as failed rather than timing wrong work.
    if (side.Trend() != kOperatorsSamples / kOperatorsEngines) state.SkipWithError("trend row count");
  }
}

template <typename Side>
void BM_GroupBy(benchmark::State& state) {
  Side& side = SideOf<Side>();
  for (auto _ : state) {
    // One group per engine.
    if (side.GroupByEngine() != kOperatorsEngines) state.SkipWithError("group count");
  }
}

template <typename Side>
void BM_Top(benchmark::State& state) {
  Side& side = SideOf<Side>();
  for (auto _ : state) {
    if (side.LatestTwenty() != 20) state.SkipWithError("top count");
  }
}

// Each entry pairs a label and a short name with the engine and SQLite versions of one query, for
// registration and for the ratio table.
const bench::PeerGoal kOperatorsGoals[] = {
    {"(a) trend join for one engine and unit", "Trend", BM_Trend<OperatorsEngineSide>,
     BM_Trend<OperatorsSqliteSide>},
    {"(b) GROUP BY EngineID, COUNT(*), AVG(Iron)", "GroupBy", BM_GroupBy<OperatorsEngineSide>,
     BM_GroupBy<OperatorsSqliteSide>},
    {"(c) ORDER BY DateSampled DESC, TOP 20", "Top", BM_Top<OperatorsEngineSide>,
     BM_Top<OperatorsSqliteSide>},
};

}  // namespace

int main(int argc, char** argv) {
  // The goals must be registered before RunBenchmarks runs them and before the callback prints
  // their ratios.
  bench::RegisterPeerGoals(kOperatorsGoals);
  return bench::RunBenchmarks(argc, argv, [](const bench::RecordingReporter& reporter) {
    std::printf("\nQuery time as a multiple of SQLite %s's on ShipData (below 1: faster; goal at most 1):\n",
                sqlite3_libversion());
    // The ratios are printed as engine time over SQLite time, with below 1 meaning the engine was
    // faster.
    bench::PrintPeerGoalRatios(reporter, kOperatorsGoals, 44);
  });
}
