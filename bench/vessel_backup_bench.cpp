// The backup of a vessel database at the close of the main window, beside SQLite copying an
// equal database into a new file (VACUUM INTO, synchronous=FULL). The database holds 16 engines
// of 6 units, 3 oils, 1000 samples and their 6000 readings; the backup creates the file, copies
// the six tables with their indexes and renames the file onto its target. VACUUM INTO copies the
// whole file in one transaction with one sync; beside it SQLite does the backup's own work (a new
// file, each table created and filled in a transaction of its own), the like-for-like measure,
// and the same copy made in one transaction: the program's backup syncs its new file once, at
// the end, as SQLite's one transaction does.
// Both sides are measured replacing the copy of the run before and writing under a name no file
// has. VACUUM INTO refuses a file that is not empty, so SQLite replaces its last copy by removing
// it first, and that removal is part of its measured time, as the rename that drops the earlier
// backup is part of the program's: on a disk the blocks of the dropped file are freed (and, where
// the file system discards freed blocks, discarded) in the journal commit that the next sync
// waits for, a cost of some milliseconds that either side pays for the file it replaces. Under a
// new name both sides find no file, each removing the last copy outside the measured time.
// Each side makes a few copies before its measured runs: the first copies of a process take
// several times as long as the later ones (the same instructions and system calls, met cold), a
// cost that only the run measured first would carry.
// Goal: a backup of 1000 samples takes under 2 s.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_backup.h"
#include "app/schema/vessel_database.h"
#include "app/schema/vocabularies.h"
#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/format_settings.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::SideOf;

constexpr int kVesselBackupEngines = 16;
constexpr int kVesselBackupUnits = 6;
constexpr int kVesselBackupSamples = 1000;
constexpr int kBackupRuns = 5;
// The copies each side makes before its measured runs.
constexpr int kWarmUpCopies = 5;
constexpr double kLimitSeconds = 2.0;

// The rows both sides hold, as SQL texts (the engine's dialect and SQLite's agree on these).
template <typename Run>
void ForEachRow(const Run& run) {
  run("INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', '1234567', '')");
  for (const char* oil : {"AXENOR S6", "KORVEX CL 70", "TERN SPECIAL HT 100"})
    run(std::string("INSERT INTO Lubricant (ProductName) VALUES ('") + oil + "')");
  for (int engine = 1; engine <= kVesselBackupEngines; ++engine) {
    run("INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, NoOfCylinders, ProductID, "
        "MaxOutput, "
        "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, "
        "FEHighAlarm) "
        "VALUES ('ENGINE " +
        std::to_string(engine) +
        "', 'MAN', '6S50MC-C', 6, 1, 9480, 'KW', 'LOAD,,,~ALPHA', 'YES', 10, 50, 150, 200)");
    for (int unit = 1; unit <= kVesselBackupUnits; ++unit)
      run("INSERT INTO Cylinder VALUES (" + std::to_string(engine) + ",1," + std::to_string(unit) + ",'Y')");
  }
  for (int sample = 1; sample <= kVesselBackupSamples; ++sample) {
    const std::string engine = std::to_string(sample % kVesselBackupEngines + 1);
    run("INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed, ActualOutput, "
        "ActualOutputUnit, SulphurInFuel, ALLevel, SILevel, VLevel, Viscosity, Sodium, "
        "AvgFuelOilConsumption, "
        "CylOilFeedConsumption, CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt, Remarks) VALUES (" +
        engine + ", 'ROTTERDAM', '3/7/2009', " + std::to_string(10000 + sample) +
        ", 98, 7500, 'KW', 2.8, 12, 15, 80, 380, 25, 32.5, 180, 0.9, 'g/kWh', 'ACTUALLOAD', 'Drip oil "
        "sample')");
    for (int unit = 1; unit <= kVesselBackupUnits; ++unit)
      run("INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron, Bn, Water, CylOilFeedRate) VALUES (" +
          std::to_string(sample) + ", " + std::to_string(unit) + ", 1, " + std::to_string(20 + unit) +
          ".5, 61.5, 0.3, 0.9)");
  }
}

// The vessel schema on SQLite's side; schema names the attached database the statements
// create their objects in ("" for the main one).
std::vector<std::string> SchemaStatements(const std::string& schema) {
  static const char* const kStatements[] = {
      "CREATE TABLE ShipDetails (ShipName VARCHAR(40), LloydsNo VARCHAR(7), BackupDate VARCHAR(11))",
      "CREATE TABLE ShipEngine (EngineID INTEGER PRIMARY KEY AUTOINCREMENT, EngineDesignation "
      "VARCHAR(31), "
      "EngineMake VARCHAR(31), EngineType VARCHAR(31), ProductID INTEGER, NoOfCylinders INTEGER, "
      "MaxOutput "
      "FLOAT, MaxOutputUnit VARCHAR(3), LubricatorType VARCHAR(60), PistonClearingRing VARCHAR(3), "
      "BNLowAlarm FLOAT, BNHighAlarm FLOAT, FELowAlarm FLOAT, FEHighAlarm FLOAT)",
      "CREATE TABLE Lubricant (ProductID INTEGER PRIMARY KEY AUTOINCREMENT, ProductName VARCHAR(40) "
      "UNIQUE)",
      "CREATE TABLE Cylinder (EngineID INTEGER, ProductID INTEGER, UnitNo INTEGER, TestUnit "
      "VARCHAR(1))",
      "CREATE INDEX IX_Cylinder_EngineUnit ON Cylinder (EngineID, UnitNo)",
      "CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY AUTOINCREMENT, EngineID INTEGER, Port "
      "VARCHAR(40), DateSampled DATE, DateLanded DATE, EngineRunningHours FLOAT, ActualSpeed FLOAT, "
      "ActualOutput FLOAT, ActualOutputUnit VARCHAR(5), SulphurInFuel FLOAT, ALLevel FLOAT, SILevel "
      "FLOAT, "
      "VLevel FLOAT, Viscosity FLOAT, Sodium FLOAT, AvgFuelOilConsumption FLOAT, "
      "CylOilFeedConsumption "
      "FLOAT, CylOilFeedRate FLOAT, CylOilFeedRateUnit VARCHAR(6), MeasuredAt VARCHAR(10), Pressure "
      "FLOAT, "
      "Temperature FLOAT, Humidity FLOAT, WaterDrained FLOAT, DripOilDrained FLOAT, Remarks TEXT)",
      "CREATE UNIQUE INDEX UQ_SampleData_EngineHours ON SampleData (EngineID, EngineRunningHours)",
      "CREATE INDEX IX_SampleData_DateSampled ON SampleData (DateSampled)",
      "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, ProductID INTEGER, Iron FLOAT, Bn "
      "FLOAT, "
      "Water FLOAT, CylOilFeedRate FLOAT)",
      "CREATE INDEX IX_MeasuredData_SampleUnit ON MeasuredData (SampleID, UnitNo)",
  };
  const std::string prefix = schema.empty() ? std::string() : schema + ".";
  std::vector<std::string> statements;
  for (std::string text : kStatements) {
    // "CREATE TABLE Name", "CREATE INDEX Name" and "CREATE UNIQUE INDEX Name" take the schema.
    for (const char* head : {"CREATE TABLE ", "CREATE UNIQUE INDEX ", "CREATE INDEX "}) {
      if (text.rfind(head, 0) == 0) {
        text.insert(std::char_traits<char>::length(head), prefix);
        break;
      }
    }
    statements.push_back(std::move(text));
  }
  return statements;
}

// The table a statement of SchemaStatements("") belongs to: the name after "ON " or after
// "CREATE TABLE ".
std::string StatementTable(const std::string& text) {
  const std::string on = " ON ";
  const size_t at = text.find(on);
  const size_t begin = at != std::string::npos ? at + on.size() : std::string("CREATE TABLE ").size();
  return text.substr(begin, text.find_first_of(" (", begin) - begin);
}

class VesselBackupEngineSide {
 public:
  VesselBackupEngineSide() {
    app::CreateVesselDatabase(ShipFile());
    ship_db_.SetDatabaseName("ShipData");
    ship_db_.SetDatabaseFileName(ShipFile().string());
    ship_db_.Open();
    ship_db_.StartTransaction();
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    ForEachRow([&](const std::string& text) {
      query.SetSQL(text);
      query.ExecSQL();
    });
    ship_db_.Commit(true);
    backup_db_.SetDatabaseName("1234567");
    // The replacing run's first backup then has a file to replace too. The slowest backup is the
    // goal's measure, and the first of the process (the program makes one at its close) is it.
    for (int copy = 0; copy < kWarmUpCopies; ++copy) {
      const auto start = std::chrono::steady_clock::now();
      BackUp();
      slowest_seconds_ = std::max(
          slowest_seconds_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }

  // The backup onto the file of an earlier one (the second backup of a day replaces the first).
  void Backup(benchmark::State& state) { BackupOnto(state, false); }
  // The backup under a new name: the last one is removed outside the measured time, and the
  // rename replaces no file.
  void BackupToNewName(benchmark::State& state) { BackupOnto(state, true); }
  double SlowestSeconds() const { return slowest_seconds_; }

 private:
  void BackupOnto(benchmark::State& state, bool remove_earlier) {
    for (auto _ : state) {
      if (remove_earlier) std::filesystem::remove(Target());
      const auto start = std::chrono::steady_clock::now();
      BackUp();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(seconds);
      slowest_seconds_ = std::max(slowest_seconds_, seconds);
    }
  }

  // As the main window does: the vessel database closes for the copies and opens again.
  void BackUp() {
    ship_db_.Close();
    app::WriteVesselBackup("ShipData", backup_db_, table_, Target());
    ship_db_.Open();
  }

  static std::filesystem::path ShipFile() { return std::filesystem::path(BenchFolder()) / "ShipData.qvx"; }
  static std::filesystem::path Target() {
    return std::filesystem::path(BenchFolder()) / "07-Mar-2009-1234567.qvx";
  }

  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  app::TProgramEngine engine_;
  qvx::TQVXDatabase ship_db_;
  qvx::TQVXDatabase backup_db_;
  qvx::TQVXTable table_;
  double slowest_seconds_ = 0;
};

class VesselBackupSqliteSide {
 public:
  VesselBackupSqliteSide() {
    const std::string file = BenchFolder() + "/ShipData.sqlite";
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) std::abort();
    korvex_bench::Exec(db_, "PRAGMA synchronous=FULL");
    for (const std::string& text : SchemaStatements("")) korvex_bench::Exec(db_, text.c_str());
    korvex_bench::Exec(db_, "BEGIN");
    ForEachRow([&](const std::string& text) { korvex_bench::Exec(db_, text.c_str()); });
    korvex_bench::Exec(db_, "COMMIT");
    for (int copy = 0; copy < kWarmUpCopies; ++copy) {
      std::filesystem::remove(Target());
      korvex_bench::Exec(db_, ("VACUUM INTO '" + Target() + "'").c_str());
    }
  }
  ~VesselBackupSqliteSide() { sqlite3_close(db_); }

  // VACUUM INTO onto the copy of the run before: the copy is removed first, within the measured
  // time, since VACUUM INTO writes only into a file that is missing or empty.
  void Backup(benchmark::State& state) { VacuumInto(state, false); }
  // VACUUM INTO a name no file has: the last copy is removed outside the measured time.
  void BackupToNewName(benchmark::State& state) { VacuumInto(state, true); }

  // The work the program's backup does, on SQLite: a new file, then each of the six tables
  // created with its indexes and filled in a transaction of its own (synchronous=FULL).
  void BackupPerTable(benchmark::State& state) { BackupTableByTable(state, false); }

  // The same copy in one transaction, synced once at its commit as the program's backup syncs
  // its new file once.
  void BackupInOneTransaction(benchmark::State& state) { BackupTableByTable(state, true); }

 private:
  static std::string Target() { return BenchFolder() + "/07-Mar-2009-1234567.sqlite"; }

  void VacuumInto(benchmark::State& state, bool remove_earlier) {
    const std::string target = Target();
    for (auto _ : state) {
      if (remove_earlier) std::filesystem::remove(target);
      const auto start = std::chrono::steady_clock::now();
      if (!remove_earlier) std::filesystem::remove(target);
      korvex_bench::Exec(db_, ("VACUUM INTO '" + target + "'").c_str());
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }

  void BackupTableByTable(benchmark::State& state, bool one_transaction) {
    const std::string target = BenchFolder() + (one_transaction ? "/07-Mar-2009-1234567-one.sqlite"
                                                                : "/07-Mar-2009-1234567-tables.sqlite");
    const std::vector<std::string> plain = SchemaStatements("");
    const std::vector<std::string> attached = SchemaStatements("backup");
    for (auto _ : state) {
      std::filesystem::remove(target);
      const auto start = std::chrono::steady_clock::now();
      korvex_bench::Exec(db_, ("ATTACH DATABASE '" + target + "' AS backup").c_str());
      korvex_bench::Exec(db_, "PRAGMA backup.synchronous=FULL");
      if (one_transaction) korvex_bench::Exec(db_, "BEGIN");
      for (std::string_view table_name : app::kVesselTables) {
        const std::string table(table_name);
        if (!one_transaction) korvex_bench::Exec(db_, "BEGIN");
        for (size_t i = 0; i < plain.size(); ++i) {
          if (StatementTable(plain[i]) == table) korvex_bench::Exec(db_, attached[i].c_str());
        }
        korvex_bench::Exec(db_, ("INSERT INTO backup." + table + " SELECT * FROM main." + table).c_str());
        if (!one_transaction) korvex_bench::Exec(db_, "COMMIT");
      }
      if (one_transaction) korvex_bench::Exec(db_, "COMMIT");
      korvex_bench::Exec(db_, "DETACH DATABASE backup");
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterTimedRuns("VesselBackup/engine", kBackupRuns,
                           [](benchmark::State& s) { SideOf<VesselBackupEngineSide>().Backup(s); });
  bench::RegisterTimedRuns("VesselBackupToNewName/engine", kBackupRuns,
                           [](benchmark::State& s) { SideOf<VesselBackupEngineSide>().BackupToNewName(s); });
  bench::RegisterTimedRuns("VesselBackup/sqlite", kBackupRuns,
                           [](benchmark::State& s) { SideOf<VesselBackupSqliteSide>().Backup(s); });
  bench::RegisterTimedRuns("VesselBackupToNewName/sqlite", kBackupRuns,
                           [](benchmark::State& s) { SideOf<VesselBackupSqliteSide>().BackupToNewName(s); });
  bench::RegisterTimedRuns("VesselBackupPerTable/sqlite", kBackupRuns,
                           [](benchmark::State& s) { SideOf<VesselBackupSqliteSide>().BackupPerTable(s); });
  bench::RegisterTimedRuns("VesselBackupOneTransaction/sqlite", kBackupRuns, [](benchmark::State& s) {
    SideOf<VesselBackupSqliteSide>().BackupInOneTransaction(s);
  });
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    const std::string engine_run = "VesselBackup/engine/iterations:5/manual_time";
    const std::string sqlite_run = "VesselBackup/sqlite/iterations:5/manual_time";
    const std::string new_name_run = "VesselBackupToNewName/engine/iterations:5/manual_time";
    if (const auto ratio = reporter.TimeRatio(engine_run, sqlite_run))
      std::printf(
          "\nBackup's time as a multiple of SQLite %s's VACUUM INTO, each replacing its last copy: %.2fx\n",
          sqlite3_libversion(), *ratio);
    if (const auto ratio =
            reporter.TimeRatio(new_name_run, "VesselBackupToNewName/sqlite/iterations:5/manual_time"))
      std::printf("The same, each under a name no file has: %.2fx\n", *ratio);
    // VACUUM INTO copies the whole file in one go and syncs it once; the program's backup, as
    // SQLite does it table by table with a transaction per table, is the like-for-like measure.
    // SQLite's table-by-table copies go to files removed outside the measured time, so they stand
    // beside the program's backup under a new name.
    if (const auto ratio =
            reporter.TimeRatio(new_name_run, "VesselBackupPerTable/sqlite/iterations:5/manual_time"))
      std::printf(
          "Backup under a new name as a multiple of SQLite's copy table by table (one transaction each): "
          "%.2fx\n",
          *ratio);
    // The program syncs its backup once, at the end: so does SQLite's copy in one transaction.
    if (const auto ratio =
            reporter.TimeRatio(new_name_run, "VesselBackupOneTransaction/sqlite/iterations:5/manual_time"))
      std::printf(
          "Backup under a new name as a multiple of SQLite's copy table by table in one transaction: %.2fx\n",
          *ratio);
    const double slowest = SideOf<VesselBackupEngineSide>().SlowestSeconds();
    std::printf("Slowest backup of %d samples: %.3f s   goal under %.1f s: %s\n", kVesselBackupSamples,
                slowest, kLimitSeconds, slowest < kLimitSeconds ? "met" : "NOT MET");
    korvex_bench::RemoveBenchFolder();
  });
}
