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

#include "bench/recording_reporter.h"
#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/query/ao_group_by.h"
#include "engine/query/ao_join.h"
#include "engine/query/ao_table.h"
#include "engine/query/ao_table_expr.h"
#include "engine/query/ao_top.h"
#include "engine/query/query_nodes.h"
#include "engine/sql/expression.h"
#include "engine/sql/sql_engine_hooks.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;

constexpr int kSamples = 10000;
constexpr int kUnitsPerSample = 8;
constexpr int kEngines = 4;
constexpr int kTrendEngine = 2;
constexpr int kTrendUnit = 3;

int EngineOf(int sample) {
  return 1 + sample % kEngines;
}
// Samples are not entered in date order: the day runs backwards through each block of 28.
int DayOf(int sample) {
  return 1 + (sample * 11) % 28;
}
int MonthOf(int sample) {
  return 1 + (sample / 28) % 12;
}
int YearOf(int sample) {
  return 2000 + sample / (28 * 12);
}
double IronOf(int sample, int unit) {
  return (sample * 7 + unit * 13) % 200 + 0.25;
}

std::string SampleDateText(int sample) {
  return std::to_string(MonthOf(sample)) + "/" + std::to_string(DayOf(sample)) + "/" +
         std::to_string(YearOf(sample));
}

std::string SampleDateIso(int sample) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", YearOf(sample), MonthOf(sample), DayOf(sample));
  return text;
}

qvx::TQVXSelectListItem ColumnItem(const char* table_name, const char* field_name) {
  qvx::TQVXSelectListItem item;
  item.TableName = table_name;
  item.FieldName = field_name;
  return item;
}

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

qvx::TQVXFields OneKeyField(const char* table_name, const char* field_name) {
  qvx::TQVXFields fields;
  fields.Add(ColumnItem(table_name, field_name));
  return fields;
}

class EngineSide {
 public:
  EngineSide() : settings_(rtl::FormatSettings::Invariant()) {
    qvx::InstallSqlEngineHooks(hooks_);
    qvx::InstallQueryNodes(hooks_);
    globals_ = std::make_unique<qvx::TQVXEngineGlobals>(hooks_);
    db_ = std::make_unique<qvx::TQVXDatabase>();
    db_->SetDatabaseName("ShipData");
    db_->SetDatabaseFileName(BenchFolder() + "/ShipDataOperators.qvx");
    std::filesystem::remove(db_->DatabaseFileName());
    db_->CreateDatabase();
    db_->Open();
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
    qvx::TQVXTable samples;
    samples.SetDatabaseName("ShipData");
    samples.SetTableName("SampleData");
    samples.Open();
    qvx::TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.Open();
    db_->StartTransaction();
    for (int s = 1; s <= kSamples; ++s) {
      samples.Insert();
      samples.Fields()[1].SetAsInteger(EngineOf(s));
      samples.Fields()[2].SetAsString("ROTTERDAM");
      samples.Fields()[3].SetAsString(SampleDateText(s));
      samples.Fields()[4].SetAsFloat(s * 10.0);
      samples.Post();
      for (int unit = 1; unit <= kUnitsPerSample; ++unit) {
        measured.Insert();
        measured.Fields()[0].SetAsInteger(s);
        measured.Fields()[1].SetAsInteger(unit);
        measured.Fields()[2].SetAsFloat(IronOf(s, unit));
        measured.Fields()[3].SetAsFloat(70.0);
        measured.Post();
      }
    }
    db_->Commit(true);
  }
  ~EngineSide() {
    db_.reset();
    globals_.reset();
  }

  std::unique_ptr<qvx::TQVXAO> Scan(const char* table_name, const char* alias) {
    auto table = std::make_unique<qvx::TQVXTable>();
    table->SetDatabaseName("ShipData");
    table->SetTableName(table_name);
    return std::make_unique<qvx::TQVXAOTable>(table_name, alias, nullptr, std::move(table));
  }

  int64_t CountRows(qvx::TQVXAO& op) {
    int64_t rows = 0;
    for (op.First(); !op.Eof(); op.Next()) ++rows;
    return rows;
  }

  int64_t Trend() {
    auto samples = Scan("SampleData", "s");
    samples->AddCondition(Parsed("EngineID = " + std::to_string(kTrendEngine), true, hooks_));
    auto measured = Scan("MeasuredData", "m");
    measured->AddCondition(Parsed("UnitNo = " + std::to_string(kTrendUnit), true, hooks_));
    auto join = std::make_unique<qvx::TQVXAOJoin>(std::move(samples), std::move(measured), qvx::jkInner,
                                                  false, OneKeyField("s", "SampleID"),
                                                  OneKeyField("m", "SampleID"), nullptr);
    auto projection = std::make_unique<qvx::TQVXAOTableExpr>(std::move(join));
    std::vector<qvx::TQVXSelectListItem> items;
    items.push_back(ColumnItem("s", "DateSampled"));
    items.push_back(ColumnItem("m", "Iron"));
    projection->ExpandSelectList(items, false);
    projection->SetOrder("DateSampled", "", "");
    projection->Open(true, nullptr, nullptr);
    return CountRows(*projection);
  }

  int64_t GroupByEngine() {
    auto join = std::make_unique<qvx::TQVXAOJoin>(Scan("SampleData", "s"), Scan("MeasuredData", "m"),
                                                  qvx::jkInner, false, OneKeyField("s", "SampleID"),
                                                  OneKeyField("m", "SampleID"), nullptr);
    qvx::TQVXFields group_fields;
    group_fields.Add(ColumnItem("s", "EngineID"));
    std::vector<qvx::TQVXSelectListItem> items;
    items.push_back(ColumnItem("s", "EngineID"));
    for (const char* aggregate : {"COUNT(*)", "AVG(m.Iron)"}) {
      qvx::TQVXSelectListItem item;
      item.IsExpression = true;
      item.Expression = Parsed(aggregate, false, hooks_);
      items.push_back(std::move(item));
    }
    auto group = std::make_unique<qvx::TQVXAOGroupBy>(std::move(join), &group_fields, items);
    group->ExpandSelectList(items, false);
    group->Open(true, nullptr, nullptr);
    return CountRows(*group);
  }

  int64_t LatestTwenty() {
    auto projection = std::make_unique<qvx::TQVXAOTableExpr>(Scan("SampleData", ""));
    std::vector<qvx::TQVXSelectListItem> items;
    items.push_back(ColumnItem("", "SampleID"));
    items.push_back(ColumnItem("", "DateSampled"));
    projection->ExpandSelectList(items, false);
    projection->SetOrder("DateSampled", "DateSampled", "");
    auto top = std::make_unique<qvx::TQVXAOSQLTopRowCount>(std::move(projection));
    top->SetRowRange(-1, 20);
    top->Open(true, nullptr, nullptr);
    return CountRows(*top);
  }

 private:
  rtl::ScopedFormatSettings settings_;
  qvx::TQVXEngineHooks hooks_;
  std::unique_ptr<qvx::TQVXEngineGlobals> globals_;
  std::unique_ptr<qvx::TQVXDatabase> db_;
};

class SqliteSide {
 public:
  SqliteSide() {
    const std::string path = BenchFolder() + "/ShipDataOperators.sqlite";
    std::filesystem::remove(path);
    sqlite3_open(path.c_str(), &db_);
    Exec(db_,
         "CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY, EngineID INTEGER, Port TEXT, DateSampled "
         "TEXT, "
         "EngineRunningHours REAL)");
    Exec(db_, "CREATE UNIQUE INDEX ByEngineHours ON SampleData (EngineID, EngineRunningHours)");
    Exec(db_, "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, Iron REAL, Bn REAL)");
    Exec(db_, "CREATE UNIQUE INDEX BySampleUnit ON MeasuredData (SampleID, UnitNo)");
    Exec(db_, "BEGIN");
    sqlite3_stmt* sample = nullptr;
    sqlite3_stmt* measure = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO SampleData VALUES (?, ?, 'ROTTERDAM', ?, ?)", -1, &sample, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO MeasuredData VALUES (?, ?, ?, 70.0)", -1, &measure, nullptr);
    for (int s = 1; s <= kSamples; ++s) {
      const std::string date = SampleDateIso(s);
      sqlite3_bind_int(sample, 1, s);
      sqlite3_bind_int(sample, 2, EngineOf(s));
      sqlite3_bind_text(sample, 3, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(sample, 4, s * 10.0);
      sqlite3_step(sample);
      sqlite3_reset(sample);
      for (int unit = 1; unit <= kUnitsPerSample; ++unit) {
        sqlite3_bind_int(measure, 1, s);
        sqlite3_bind_int(measure, 2, unit);
        sqlite3_bind_double(measure, 3, IronOf(s, unit));
        sqlite3_step(measure);
        sqlite3_reset(measure);
      }
    }
    sqlite3_finalize(sample);
    sqlite3_finalize(measure);
    Exec(db_, "COMMIT");
    Exec(db_, "ANALYZE");
  }
  ~SqliteSide() { sqlite3_close(db_); }

  int64_t Run(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c)
        benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
      ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
  }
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
Side& SideInstance() {
  static Side side;
  return side;
}

template <typename Side>
void BM_Trend(benchmark::State& state) {
  Side& side = SideInstance<Side>();
  for (auto _ : state) {
    if (side.Trend() != kSamples / kEngines) state.SkipWithError("trend row count");
  }
}

template <typename Side>
void BM_GroupBy(benchmark::State& state) {
  Side& side = SideInstance<Side>();
  for (auto _ : state) {
    if (side.GroupByEngine() != kEngines) state.SkipWithError("group count");
  }
}

template <typename Side>
void BM_Top(benchmark::State& state) {
  Side& side = SideInstance<Side>();
  for (auto _ : state) {
    if (side.LatestTwenty() != 20) state.SkipWithError("top count");
  }
}

struct Goal {
  const char* title;
  const char* name;
};

const Goal kGoals[] = {
    {"(a) trend join for one engine and unit", "Trend"},
    {"(b) GROUP BY EngineID, COUNT(*), AVG(Iron)", "GroupBy"},
    {"(c) ORDER BY DateSampled DESC, TOP 20", "Top"},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Goal& goal : kGoals) {
    const std::string name = goal.name;
    benchmark::internal::Benchmark* ours = nullptr;
    benchmark::internal::Benchmark* peer = nullptr;
    if (name == "Trend") {
      ours = benchmark::RegisterBenchmark((name + "/engine").c_str(), BM_Trend<EngineSide>);
      peer = benchmark::RegisterBenchmark((name + "/sqlite").c_str(), BM_Trend<SqliteSide>);
    } else if (name == "GroupBy") {
      ours = benchmark::RegisterBenchmark((name + "/engine").c_str(), BM_GroupBy<EngineSide>);
      peer = benchmark::RegisterBenchmark((name + "/sqlite").c_str(), BM_GroupBy<SqliteSide>);
    } else {
      ours = benchmark::RegisterBenchmark((name + "/engine").c_str(), BM_Top<EngineSide>);
      peer = benchmark::RegisterBenchmark((name + "/sqlite").c_str(), BM_Top<SqliteSide>);
    }
    ours->Unit(benchmark::kMillisecond);
    peer->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nQuery time as a multiple of SQLite %s's on ShipData (below 1: faster; goal at most 1):\n",
              sqlite3_libversion());
  for (const Goal& goal : kGoals) {
    const std::string name = goal.name;
    if (const auto ratio = reporter.TimeRatio(name + "/engine", name + "/sqlite")) {
      std::printf("  %-44s %6.2fx   %s\n", goal.title, *ratio, *ratio <= 1.0 ? "met" : "NOT MET");
    }
  }
  benchmark::Shutdown();
  return 0;
}
