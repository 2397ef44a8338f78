// Start-up of the program on a vessel database of 16 engines and 1000 samples: the time from
// making the seven forms to a usable main window (the database open, the vessel record loaded,
// the first display done with its engine lists), and the first start of a new installation, which
// builds the default database with its six tables first. Beside them SQLite opens a file holding
// the same rows and runs the start-up's reads (the vessel record and the engine list), so that the
// engine's part of the start (the same reads through the query component) can be compared.
//
// Limits: a usable window within 1 s, a first start within 1.5 s. The program runs on Qt's
// offscreen platform unless a display is named.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QtWidgets/QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/unattended_prompts.h"
#include "bench/run_benchmarks.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"

namespace {

constexpr int kStartupEngines = 16;
constexpr int kStartupSamples = 1000;
constexpr int kStartRuns = 10;
constexpr double kUsableWindowLimitSeconds = 1.0;
constexpr double kFirstStartLimitSeconds = 1.5;

std::filesystem::path StartupBenchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvex-startup-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  return folder;
}

// The fleet's rows as INSERT texts, the same for both databases.
std::vector<std::string> FleetStatements() {
  std::vector<std::string> statements = {
      "INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', '9321483', "
      "'07-Mar-2009')"};
  for (int oil = 1; oil <= 4; ++oil)
    statements.push_back("INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL " +
                         std::to_string(60 + oil * 10) + "')");
  for (int engine = 1; engine <= kStartupEngines; ++engine) {
    const int units = 4 + engine % 9;
    statements.push_back(
        "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) VALUES "
        "('ENGINE " +
        std::to_string(100 - engine) + "', 'NORDHAV', '6S60MC-C', " + std::to_string(1 + engine % 4) + ", " +
        std::to_string(units) + ")");
    for (int unit = 1; unit <= units; ++unit)
      statements.push_back("INSERT INTO Cylinder VALUES (" + std::to_string(engine) + ", " +
                           std::to_string(1 + engine % 4) + ", " + std::to_string(unit) + ", 'Y')");
  }
  for (int sample = 1; sample <= kStartupSamples; ++sample) {
    const int engine = 1 + sample % kStartupEngines;
    const int day = 1 + sample % 28, month = 1 + sample % 12, year = 2005 + sample % 5;
    statements.push_back(
        "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed, ActualOutput, "
        "ActualOutputUnit, CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt) VALUES (" +
        std::to_string(engine) + ", 'ROTTERDAM', '" + std::to_string(month) + "/" + std::to_string(day) +
        "/" + std::to_string(year) + "', " + std::to_string(1000 + sample * 7) +
        ", 92, 11200, 'KW', 0.85, 'g/kWh', " + "'ACTUALLOAD')");
    for (int unit = 1; unit <= 4 + engine % 9; ++unit)
      statements.push_back("INSERT INTO MeasuredData VALUES (" + std::to_string(sample) + ", " +
                           std::to_string(unit) + ", " + std::to_string(1 + engine % 4) +
                           ", 45, 38.5, 0.4, 0.85)");
  }
  return statements;
}

// The fleet in a vessel database made as the program makes it; copied into place before each start.
std::filesystem::path FleetTemplate() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path path = StartupBenchFolder() / "fleet.qvx";
    app::CreateVesselDatabase(path);
    qvx::TQVXDatabase database;
    database.SetDatabaseName("BenchFleet");
    database.SetDatabaseFileName(path.string());
    database.Open();
    database.StartTransaction();
    for (const std::string& statement : FleetStatements()) {
      qvx::TQVXQuery query;
      query.SetDatabaseName("BenchFleet");
      query.SetSQL(statement);
      query.ExecSQL();
    }
    database.Commit(true);
    return path;
  }();
  return file;
}

// A data folder with its "Data" folder, holding the fleet or nothing.
std::filesystem::path PrepareDataFolder(bool with_fleet) {
  const std::filesystem::path data_folder = StartupBenchFolder() / "korvex";
  std::filesystem::remove_all(data_folder);
  std::filesystem::create_directories(data_folder / "Data");
  if (with_fleet) std::filesystem::copy_file(FleetTemplate(), data_folder / "Data" / "ShipData.qvx");
  return data_folder;
}

// Makes the forms and shows the main window; the window is usable when the events of its first
// display have run.
void MeasureStarts(benchmark::State& state, bool with_fleet) {
  app::TUnattendedPrompts prompts;
  for (auto _ : state) {
    const std::filesystem::path data_folder = PrepareDataFolder(with_fleet);
    const auto start = std::chrono::steady_clock::now();
    auto forms = std::make_unique<app::TApplicationForms>(prompts, data_folder);
    forms->FormMain().show();
    QApplication::processEvents();
    const auto usable = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(usable - start).count());
    if (forms->FormMain().FormShowFailed() || prompts.Unexpected() != 0)
      state.SkipWithError("the start showed a prompt");
    forms.reset();
  }
}

// The engine's side of the start-up's reads: open the fleet's file, read the vessel record and the
// engine list, close.
void EngineReads(benchmark::State& state) {
  const std::filesystem::path data_folder = PrepareDataFolder(true);
  const std::string file = (data_folder / "Data" / "ShipData.qvx").string();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    qvx::TQVXDatabase database;
    database.SetDatabaseName("BenchStart");
    database.SetDatabaseFileName(file);
    database.Open();
    int rows = 0;
    for (const char* text : {"SELECT ShipName, LloydsNo, BackupDate FROM ShipDetails",
                             "SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1"}) {
      qvx::TQVXQuery query;
      query.SetDatabaseName("BenchStart");
      query.SetSQL(text);
      query.Open();
      for (; !query.Eof(); query.Next()) ++rows;
    }
    database.Close();
    benchmark::DoNotOptimize(rows);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// SQLite's side: the fleet in an SQLite file; each run opens it and reads what the start reads.
class TSqliteFleet {
 public:
  TSqliteFleet() {
    const std::string path = (StartupBenchFolder() / "fleet.sqlite").string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db,
        "CREATE TABLE ShipDetails (ShipName TEXT, LloydsNo TEXT, BackupDate TEXT);"
        "CREATE TABLE Lubricant (ProductID INTEGER PRIMARY KEY AUTOINCREMENT, ProductName TEXT UNIQUE);"
        "CREATE TABLE ShipEngine (EngineID INTEGER PRIMARY KEY AUTOINCREMENT, EngineDesignation TEXT, "
        "EngineMake TEXT, EngineType TEXT, ProductID INTEGER, NoOfCylinders INTEGER);"
        "CREATE TABLE Cylinder (EngineID INTEGER, ProductID INTEGER, UnitNo INTEGER, TestUnit TEXT);"
        "CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY AUTOINCREMENT, EngineID INTEGER, Port TEXT, "
        "DateSampled TEXT, EngineRunningHours REAL, ActualSpeed REAL, ActualOutput REAL, ActualOutputUnit "
        "TEXT, CylOilFeedRate REAL, CylOilFeedRateUnit TEXT, MeasuredAt TEXT, "
        "UNIQUE (EngineID, EngineRunningHours));"
        "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, ProductID INTEGER, Iron REAL, Bn "
        "REAL, Water REAL, CylOilFeedRate REAL); BEGIN;",
        nullptr, nullptr, nullptr);
    for (const std::string& statement : FleetStatements())
      sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    path_ = path;
  }

  void Start(benchmark::State& state) {
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      sqlite3* db = nullptr;
      sqlite3_open(path_.c_str(), &db);
      int rows = 0;
      for (const char* text : {"SELECT ShipName, LloydsNo, BackupDate FROM ShipDetails",
                               "SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, text, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
        sqlite3_finalize(statement);
      }
      sqlite3_close(db);
      benchmark::DoNotOptimize(rows);
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr &&
      getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  app::TProgramEngine engine;
  std::printf("Fleet: %d engines, %d samples (%zu rows)\n", kStartupEngines, kStartupSamples,
              FleetStatements().size());
  FleetTemplate();
  TSqliteFleet sqlite_fleet;

  bench::RegisterTimedRuns("Start/UsableWindow", kStartRuns,
                           [](benchmark::State& s) { MeasureStarts(s, true); });
  bench::RegisterTimedRuns("Start/FirstStart", kStartRuns,
                           [](benchmark::State& s) { MeasureStarts(s, false); });
  bench::RegisterTimedRuns("Start/EngineReads", kStartRuns, EngineReads);
  bench::RegisterTimedRuns("Start/SqliteReads", kStartRuns,
                           [&](benchmark::State& s) { sqlite_fleet.Start(s); });
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf("\nStart-up against its limits (below 1: within the limit):\n");
    struct TLimit {
      const char* name;
      const char* label;
      double limit;
    };
    for (const TLimit& limit :
         {TLimit{"Start/UsableWindow", "usable window, 16 engines, 1000 samples", kUsableWindowLimitSeconds},
          TLimit{"Start/FirstStart", "first start, building the database", kFirstStartLimitSeconds}}) {
      const auto milliseconds = reporter.Time(std::string(limit.name) + "/iterations:10/manual_time");
      if (!milliseconds) continue;
      const double time = *milliseconds / 1000;
      std::printf("  %-42s %8.1f ms   %5.2f of the %.1f s limit: %s\n", limit.label, *milliseconds,
                  time / limit.limit, limit.limit, time <= limit.limit ? "met" : "NOT MET");
    }
    if (const auto ratio = reporter.TimeRatio("Start/EngineReads/iterations:10/manual_time",
                                              "Start/SqliteReads/iterations:10/manual_time"))
      std::printf("  the engine's open and start-up reads as a multiple of SQLite %s's: %.1fx\n",
                  sqlite3_libversion(), *ratio);
    std::error_code ignored;
    std::filesystem::remove_all(StartupBenchFolder(), ignored);
  });
}
