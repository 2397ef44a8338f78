// The program's SELECT texts through the query component on a disk "ShipData" file of 4 engines,
// 10,000 samples and 80,000 measured rows, beside SQLite (synchronous=FULL) preparing each text
// anew on the same schema and rows:
//   (a) the trend chart's join for one engine and one unit, ordered by DateSampled;
//   (b) the export's per-sample unit query, 2000 texts;
//   (c) the sample list: samples joined with their engines, ORDER BY DateSampled DESC;
//   (d) GROUP BY EngineID with COUNT(*) and AVG;
//   (e) ORDER BY DateSampled DESC with TOP 20 (LIMIT 20 for SQLite);
//   (f) the export's unit query as (b), but prepared once with the SampleID as a parameter on both
//       sides (SQLite binds and resets one statement): what a reused prepared form costs;
//   (g) the first 4 units of a sample (TOP 4, LIMIT 4 for SQLite) in the same way, 2000 samples;
//   (h) GROUP BY UnitNo with COUNT(*) and MAX over 5 samples in the same way, 2000 ranges;
//   (i) a sample joined with its units in the same way, 2000 samples.
// Every row's every column is read on both sides. Goal: at most SQLite's time.
// The program opens its file for itself alone (not multi-user), so it takes no file lock per
// statement, while SQLite in its normal locking mode takes and drops a shared lock and looks for a
// hot journal at every statement. Beside the rows against that SQLite stand the same rows against a
// second SQLite file that holds its lock (locking_mode=EXCLUSIVE), which does the engine's work.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/engine_ship_data.h"
#include "bench/run_benchmarks.h"
#include "bench/ship_data_goal_rows.h"
#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/query/query_component.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;
using korvex_bench::SideOf;

constexpr int kSqlStatementsSelectSamples = korvex_bench::kGoalSamples;
constexpr int kExportUnitsPerSample = korvex_bench::kGoalUnitsPerSample;
constexpr int kSqlStatementsSelectEngines = korvex_bench::kGoalEngines;
constexpr int kExportSamples = 2000;

std::string TrendText() {
  return "SELECT b.UnitNo,a.SampleID, a.EngineRunningHours, a.DateSampled, b.Iron, b.Bn FROM SampleData a, "
         "MeasuredData b WHERE a.SampleID = b.SampleID AND a.EngineID = 2 AND b.UnitNo = 3 ORDER BY "
         "a.DateSampled "
         "ASC";
}
std::string ExportUnitsText(int sample) {
  return "SELECT b.UnitNo, b.Iron, b.Bn FROM MeasuredData b  WHERE b.SampleID = " + std::to_string(sample) +
         " ORDER BY b.UnitNo ASC";
}
constexpr const char* kExportUnitsParamText =
    "SELECT b.UnitNo, b.Iron, b.Bn FROM MeasuredData b  WHERE b.SampleID = :SampleID ORDER BY b.UnitNo ASC";
constexpr const char* kFirstUnitsParamText =
    "SELECT TOP 4 b.UnitNo, b.Iron FROM MeasuredData b WHERE b.SampleID = :SampleID ORDER BY b.SampleID, "
    "b.UnitNo";
constexpr const char* kFirstUnitsSqliteText =
    "SELECT b.UnitNo, b.Iron FROM MeasuredData b WHERE b.SampleID = :SampleID ORDER BY b.SampleID, b.UnitNo "
    "LIMIT 4";
constexpr int kFirstUnits = 4;
constexpr const char* kUnitGroupsParamText =
    "SELECT b.UnitNo, COUNT(*), MAX(b.Iron) FROM MeasuredData b WHERE b.SampleID >= :FirstID AND "
    "b.SampleID <= :LastID GROUP BY b.UnitNo";
constexpr int kSamplesPerUnitGroup = 5;
constexpr const char* kSampleUnitsParamText =
    "SELECT a.SampleID, a.DateSampled, b.UnitNo, b.Iron FROM SampleData a, MeasuredData b WHERE a.SampleID = "
    "b.SampleID AND a.SampleID = :SampleID ORDER BY b.UnitNo";
std::string SampleListText() {
  return "SELECT a.SampleID, b.EngineDesignation , a.DateSampled FROM SampleData a, ShipEngine b Where "
         "a.EngineID = "
         "b.EngineID  ORDER BY a.DateSampled DESC";
}
std::string GroupByText() {
  return "SELECT EngineID, COUNT(*), AVG(EngineRunningHours) FROM SampleData GROUP BY EngineID";
}

class SqlStatementsSelectEngineSide {
 public:
  SqlStatementsSelectEngineSide() : ship_data_("ShipDataSelect.qvx") {
    Run("CREATE TABLE ShipEngine (EngineID INTEGER PRIMARY KEY, EngineDesignation STRING(30))");
    Run("CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY, EngineID INTEGER, Port STRING(40), "
        "DateSampled "
        "DATE, EngineRunningHours FLOAT, UNIQUE INDEX ByEngineHours (EngineID, EngineRunningHours))");
    Run("CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, Iron FLOAT, Bn FLOAT, UNIQUE INDEX "
        "BySampleUnit (SampleID, UnitNo))");
    for (int e = 1; e <= kSqlStatementsSelectEngines; ++e)
      Run("INSERT INTO ShipEngine VALUES (" + std::to_string(e) + ", 'ENGINE " + std::to_string(e) + "')");
    korvex_bench::FillGoalRows(ship_data_.Database());
  }

  void Run(const std::string& text) { ship_data_.Run(text); }

  // Opens the text and reads every column of every row; the number of rows.
  int64_t Select(const std::string& text) { return ship_data_.Select(text); }
  int64_t Top() {
    return Select("SELECT TOP 20 SampleID, DateSampled FROM SampleData ORDER BY DateSampled DESC");
  }
  // One query prepared once; each sample sets its parameter and opens it again.
  int64_t ExportUnitsPrepared(int samples) {
    return SamplesPrepared(kExportUnitsParamText, samples, [](qvx::TQVXQuery& query, int s) {
      query.Params().ParamByName("SampleID").SetAsInteger(s);
    });
  }
  int64_t FirstUnitsPrepared(int samples) {
    return SamplesPrepared(kFirstUnitsParamText, samples, [](qvx::TQVXQuery& query, int s) {
      query.Params().ParamByName("SampleID").SetAsInteger(s);
    });
  }
  int64_t SampleUnitsPrepared(int samples) {
    return SamplesPrepared(kSampleUnitsParamText, samples, [](qvx::TQVXQuery& query, int s) {
      query.Params().ParamByName("SampleID").SetAsInteger(s);
    });
  }
  int64_t UnitGroupsPrepared(int samples) {
    return SamplesPrepared(kUnitGroupsParamText, samples, [](qvx::TQVXQuery& query, int s) {
      query.Params().ParamByName("FirstID").SetAsInteger(s);
      query.Params().ParamByName("LastID").SetAsInteger(s + kSamplesPerUnitGroup - 1);
    });
  }

 private:
  // One query of text prepared once; each sample s sets its parameters (bind) and opens it again.
  int64_t SamplesPrepared(const char* text, int samples,
                          const std::function<void(qvx::TQVXQuery&, int)>& bind) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Prepare();
    int64_t rows = 0;
    for (int s = 1; s <= samples; ++s) {
      bind(query, s);
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        for (int32_t i = 0; i < query.Fields().Count(); ++i)
          benchmark::DoNotOptimize(query.Fields()[i].AsString());
        ++rows;
      }
      query.Close();
    }
    return rows;
  }

  korvex_bench::EngineShipData ship_data_;
};

class SqlStatementsSelectSqliteSide {
 public:
  enum class TLocking { PerStatement, HeldByTheConnection };

  explicit SqlStatementsSelectSqliteSide(TLocking locking = TLocking::PerStatement) {
    db_ = korvex_bench::OpenNewDurableDatabase(
        locking == TLocking::PerStatement ? "ShipDataSelect.sqlite" : "ShipDataSelectHeld.sqlite");
    if (locking == TLocking::HeldByTheConnection) Exec(db_, "PRAGMA locking_mode=EXCLUSIVE");
    Exec(db_, "CREATE TABLE ShipEngine (EngineID INTEGER PRIMARY KEY, EngineDesignation TEXT)");
    korvex_bench::FillGoalRows(db_);
    Exec(db_, "BEGIN");
    for (int e = 1; e <= kSqlStatementsSelectEngines; ++e)
      Exec(db_,
           ("INSERT INTO ShipEngine VALUES (" + std::to_string(e) + ", 'ENGINE " + std::to_string(e) + "')")
               .c_str());
    Exec(db_, "COMMIT");
    Exec(db_, "ANALYZE");
  }
  ~SqlStatementsSelectSqliteSide() { sqlite3_close(db_); }

  int64_t Select(const std::string& text) { return korvex_bench::ReadAllRows(db_, text); }
  int64_t Top() {
    return Select("SELECT SampleID, DateSampled FROM SampleData ORDER BY DateSampled DESC LIMIT 20");
  }
  int64_t ExportUnitsPrepared(int samples) {
    return SamplesPrepared(kExportUnitsParamText, samples,
                           [](sqlite3_stmt* statement, int s) { sqlite3_bind_int(statement, 1, s); });
  }
  int64_t FirstUnitsPrepared(int samples) {
    return SamplesPrepared(kFirstUnitsSqliteText, samples,
                           [](sqlite3_stmt* statement, int s) { sqlite3_bind_int(statement, 1, s); });
  }
  int64_t SampleUnitsPrepared(int samples) {
    return SamplesPrepared(kSampleUnitsParamText, samples,
                           [](sqlite3_stmt* statement, int s) { sqlite3_bind_int(statement, 1, s); });
  }
  int64_t UnitGroupsPrepared(int samples) {
    return SamplesPrepared(kUnitGroupsParamText, samples, [](sqlite3_stmt* statement, int s) {
      sqlite3_bind_int(statement, 1, s);
      sqlite3_bind_int(statement, 2, s + kSamplesPerUnitGroup - 1);
    });
  }

 private:
  // One statement of text prepared once; each sample s binds its parameters (bind) and resets it.
  int64_t SamplesPrepared(const char* text, int samples,
                          const std::function<void(sqlite3_stmt*, int)>& bind) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    int64_t rows = 0;
    for (int s = 1; s <= samples; ++s) {
      bind(statement, s);
      while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
          benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
        ++rows;
      }
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  sqlite3* db_ = nullptr;
};

// SQLite holding its file's lock from the first statement on, as the engine holds its own file.
class SqliteLockHeldSide : public SqlStatementsSelectSqliteSide {
 public:
  SqliteLockHeldSide() : SqlStatementsSelectSqliteSide(TLocking::HeldByTheConnection) {}
};

struct TWorkload {
  const char* title;
  const char* name;
  int64_t rows;  // the rows one run reads
  std::function<int64_t(SqlStatementsSelectEngineSide&)> engine;
  std::function<int64_t(SqlStatementsSelectSqliteSide&)> sqlite;
};

template <class Side>
int64_t ExportUnits(Side& side) {
  int64_t rows = 0;
  for (int s = 1; s <= kExportSamples; ++s) rows += side.Select(ExportUnitsText(s));
  return rows;
}

const TWorkload kWorkloads[] = {
    {"(a) trend join for one engine and unit", "Trend",
     kSqlStatementsSelectSamples / kSqlStatementsSelectEngines,
     [](SqlStatementsSelectEngineSide& side) { return side.Select(TrendText()); },
     [](SqlStatementsSelectSqliteSide& side) { return side.Select(TrendText()); }},
    {"(b) export's unit query, 2000 texts", "ExportUnits", kExportSamples* kExportUnitsPerSample,
     [](SqlStatementsSelectEngineSide& side) { return ExportUnits(side); },
     [](SqlStatementsSelectSqliteSide& side) { return ExportUnits(side); }},
    {"(c) sample list join, DateSampled DESC", "SampleList", kSqlStatementsSelectSamples,
     [](SqlStatementsSelectEngineSide& side) { return side.Select(SampleListText()); },
     [](SqlStatementsSelectSqliteSide& side) { return side.Select(SampleListText()); }},
    {"(d) GROUP BY EngineID, COUNT(*), AVG", "GroupBy", kSqlStatementsSelectEngines,
     [](SqlStatementsSelectEngineSide& side) { return side.Select(GroupByText()); },
     [](SqlStatementsSelectSqliteSide& side) { return side.Select(GroupByText()); }},
    {"(e) ORDER BY DateSampled DESC, TOP 20", "Top", 20,
     [](SqlStatementsSelectEngineSide& side) { return side.Top(); },
     [](SqlStatementsSelectSqliteSide& side) { return side.Top(); }},
    {"(f) export's unit query, prepared once", "ExportUnitsPrepared", kExportSamples* kExportUnitsPerSample,
     [](SqlStatementsSelectEngineSide& side) { return side.ExportUnitsPrepared(kExportSamples); },
     [](SqlStatementsSelectSqliteSide& side) { return side.ExportUnitsPrepared(kExportSamples); }},
    {"(g) first 4 units of a sample, TOP, prepared once", "FirstUnitsPrepared", kExportSamples* kFirstUnits,
     [](SqlStatementsSelectEngineSide& side) { return side.FirstUnitsPrepared(kExportSamples); },
     [](SqlStatementsSelectSqliteSide& side) { return side.FirstUnitsPrepared(kExportSamples); }},
    {"(h) GROUP BY UnitNo over 5 samples, prepared once", "UnitGroupsPrepared",
     kExportSamples* kExportUnitsPerSample,
     [](SqlStatementsSelectEngineSide& side) { return side.UnitGroupsPrepared(kExportSamples); },
     [](SqlStatementsSelectSqliteSide& side) { return side.UnitGroupsPrepared(kExportSamples); }},
    {"(i) a sample joined with its units, prepared once", "SampleUnitsPrepared",
     kExportSamples* kExportUnitsPerSample,
     [](SqlStatementsSelectEngineSide& side) { return side.SampleUnitsPrepared(kExportSamples); },
     [](SqlStatementsSelectSqliteSide& side) { return side.SampleUnitsPrepared(kExportSamples); }},
};

}  // namespace

int main(int argc, char** argv) {
  // Both databases are filled before any time is taken.
  SideOf<SqlStatementsSelectEngineSide>();
  SideOf<SqlStatementsSelectSqliteSide>();
  SideOf<SqliteLockHeldSide>();
  for (const TWorkload& workload : kWorkloads) {
    const std::string name = workload.name;
    benchmark::RegisterBenchmark((name + "/engine").c_str(), [&workload](benchmark::State& state) {
      for (auto _ : state)
        if (workload.engine(SideOf<SqlStatementsSelectEngineSide>()) != workload.rows)
          state.SkipWithError("row count");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/sqlite").c_str(), [&workload](benchmark::State& state) {
      for (auto _ : state)
        if (workload.sqlite(SideOf<SqlStatementsSelectSqliteSide>()) != workload.rows)
          state.SkipWithError("row count");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/sqlite-lock-held").c_str(), [&workload](benchmark::State& state) {
      for (auto _ : state)
        if (workload.sqlite(SideOf<SqliteLockHeldSide>()) != workload.rows) state.SkipWithError("row count");
    })->Unit(benchmark::kMillisecond);
  }
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf(
        "\nQuery component's time as a multiple of SQLite %s's ((a)-(e): each text prepared anew; (f)-(i): "
        "one prepared statement reused; below 1: faster):\n",
        sqlite3_libversion());
    for (const TWorkload& workload : kWorkloads) {
      const std::string name = workload.name;
      if (const auto ratio = reporter.TimeRatio(name + "/engine", name + "/sqlite"))
        bench::PrintGoalRatio(workload.title, *ratio);
    }
    std::printf(
        "\nThe same against SQLite holding its file's lock (locking_mode=EXCLUSIVE), as the engine's "
        "single-user file does:\n");
    for (const TWorkload& workload : kWorkloads) {
      const std::string name = workload.name;
      if (const auto ratio = reporter.TimeRatio(name + "/engine", name + "/sqlite-lock-held"))
        bench::PrintGoalRatio(workload.title, *ratio);
    }
    korvex_bench::RemoveBenchFolder();
  });
}
