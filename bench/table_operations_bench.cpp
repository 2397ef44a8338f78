// The table operations on a disk "ShipData" file of six tables (ShipDetails, ShipEngine,
// SampleData with 10000 samples, MeasuredData with their 80000 readings, Lubricant, Cylinder),
// beside SQLite doing the same work on the same schema with synchronous=FULL:
//   (a) the backup: a new database file and CopyTable of the six tables, with their indexes, into it,
//       against creating the tables and indexes in an attached new file and filling each with
//       INSERT ... SELECT in a transaction of its own;
//   (b) RestructureTable of SampleData adding a column (every row copied into the new structure;
//       every other run takes the column out again), against SQLite's rebuild of a table: create
//       the new table, copy the rows, drop the old table, rename the new one and index it, in one
//       transaction.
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
#include "bench/sqlite_peer.h"
#include "engine/components/advanced_definitions.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/data/field.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;
using korvex_bench::SideOf;

// MeasuredData gets kBackupSamples * kBackupUnits rows (80000) and Cylinder gets kBackupEngines *
// kBackupUnits rows (32). The unit count is also the divisor that BackupCellText uses to split a
// row number into a two-part key.
constexpr int kBackupSamples = 10000;
constexpr int kBackupUnits = 8;
constexpr int kBackupEngines = 4;
// The column that the restructure benchmark adds to SampleData and takes out again.
constexpr const char* kAddedColumn = "Inspector";

// Describes one column for both sides: the engine field type and size, where size is 0 for types
// without a length, and the SQLite column type that CreateSql writes.
struct BackupColumn {
  const char* name;
  data::TFieldType type;
  int32_t size;
  const char* sql_type;
};

// The layout shared by both sides; rows is how many rows the engine's Fill and the SQLite
// constructor insert into the table.
struct BackupTable {
  const char* name;
  std::vector<BackupColumn> columns;
  // The unique key over these columns (";"-separated), named after the table.
  const char* key;
  int rows;
};

// Built once on first call and handed out by reference, in the same order to both sides.
// TableOperationsSqliteSide::Restructure picks entry 2, so SampleData must stay third.
const std::vector<BackupTable>& ShipDataTables() {
  static const std::vector<BackupTable> tables = {
      {"ShipDetails",
       {{"ShipID", data::ftInteger, 0, "INTEGER"},
        {"ShipName", data::ftString, 40, "TEXT"},
        {"IMONumber", data::ftString, 10, "TEXT"},
        {"Owner", data::ftString, 60, "TEXT"}},
       "ShipID",
       1},
      {"ShipEngine",
       {{"EngineID", data::ftInteger, 0, "INTEGER"},
        {"Maker", data::ftString, 40, "TEXT"},
        {"EngineType", data::ftString, 40, "TEXT"},
        {"Cylinders", data::ftInteger, 0, "INTEGER"},
        {"MCROutput", data::ftFloat, 0, "REAL"}},
       "EngineID",
       kBackupEngines},
      {"SampleData",
       {{"SampleID", data::ftInteger, 0, "INTEGER"},
        {"EngineID", data::ftInteger, 0, "INTEGER"},
        {"Port", data::ftString, 40, "TEXT"},
        {"DateSampled", data::ftDate, 0, "TEXT"},
        {"EngineRunningHours", data::ftFloat, 0, "REAL"},
        {"ActualLoad", data::ftFloat, 0, "REAL"},
        {"Remarks", data::ftMemo, 0, "TEXT"}},
       "SampleID",
       kBackupSamples},
      {"MeasuredData",
       {{"SampleID", data::ftInteger, 0, "INTEGER"},
        {"UnitNo", data::ftInteger, 0, "INTEGER"},
        {"Iron", data::ftFloat, 0, "REAL"},
        {"Bn", data::ftFloat, 0, "REAL"},
        {"Water", data::ftFloat, 0, "REAL"}},
       "SampleID;UnitNo",
       kBackupSamples * kBackupUnits},
      {"Lubricant",
       {{"OilID", data::ftInteger, 0, "INTEGER"},
        {"OilName", data::ftString, 40, "TEXT"},
        {"BaseNumber", data::ftFloat, 0, "REAL"}},
       "OilID",
       6},
      {"Cylinder",
       {{"EngineID", data::ftInteger, 0, "INTEGER"},
        {"UnitNo", data::ftInteger, 0, "INTEGER"},
        {"LinerWear", data::ftFloat, 0, "REAL"}},
       "EngineID;UnitNo",
       kBackupEngines * kBackupUnits},
  };
  return tables;
}

// The text of column c in row r of a table, as the application hands values over.
std::string BackupCellText(const BackupTable& table, size_t c, int r) {
  const BackupColumn& column = table.columns[c];
  const std::string key_name = table.key;
  // A ';' in the key marks a two-part key. For MeasuredData row r = 17, SampleID is 1 + 17 / 8 = 3
  // and UnitNo is 1 + 17 % 8 = 2. Each owner therefore gets units 1 to 8, and no pair repeats,
  // which the unique index needs.
  if (key_name.find(';') != std::string::npos) {
    // Two-part keys: the owner (sample or engine) and the unit.
    if (c == 0) return std::to_string(1 + r / kBackupUnits);
    if (c == 1) return std::to_string(1 + r % kBackupUnits);
  } else if (c == 0) {
    // A single key column gets r + 1, so the keys run 1 to rows and none repeat.
    return std::to_string(r + 1);
  }
  switch (column.type) {
    case data::ftInteger:
      // Every other integer column cycles through 1 to kBackupEngines. For example,
      // SampleData.EngineID at r = 5 is 1 + 5 % 4 = 2.
      return std::to_string(1 + r % kBackupEngines);
    case data::ftString:
      // Strings repeat over 17 values whatever the declared size.
      return "ROTTERDAM " + std::to_string(r % 17);
    case data::ftDate:
      // The day stays in 1 to 28, so every month gives a real date. For r = 13 the text is
      // "2/14/2011".
      return std::to_string(1 + r % 12) + "/" + std::to_string(1 + r % 28) + "/2011";
    case data::ftFloat:
      // The whole part comes from the row and the fraction digit from the column index. For r =
      // 250 and c = 4 the text is "50.4".
      return std::to_string(r % 200) + "." + std::to_string(c);
    default:
      // Columns of any other type, here only the ftMemo Remarks column, get a sentence that names
      // the row.
      return "Drain oil clear, liner wear normal after " + std::to_string(r) + " hours";
  }
}

// Turns the engine's M/d/yyyy text into yyyy-mm-dd before SQLite stores it, so "2/14/2011" becomes
// "2011-02-14". If the scan fails, the fields stay 0 and the result is "0000-00-00".
std::string SqliteDate(const std::string& text) {
  // M/d/yyyy as yyyy-mm-dd.
  int month = 0, day = 0, year = 0;
  std::sscanf(text.c_str(), "%d/%d/%d", &month, &day, &year);
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
  return iso;
}

// ---- the engine ----

class TableOperationsEngineSide {
 public:
  // db_ points into ship_data_, which is declared first and so is built first. All six tables are
  // filled here, before any timed loop runs.
  TableOperationsEngineSide() : ship_data_("ShipDataTables.qvx"), db_(&ship_data_.Database()) {
    // The copies run without the wait dialog.
    db_->SetSilentMode(true);
    for (const BackupTable& table : ShipDataTables()) Fill(table);
  }
  // Each iteration deletes the last backup outside the timing. It creates the new database inside
  // its own scope, so that TQVXDatabase object is gone before the copies open the file. The six
  // tables are then copied by name. On failure, the copy's log becomes the benchmark error and the
  // run ends.
  void Backup(benchmark::State& state) {
    const std::string backup_file = BenchFolder() + "/ShipDataBackup.qvx";
    for (auto _ : state) {
      state.PauseTiming();
      std::filesystem::remove(backup_file);
      state.ResumeTiming();
      {
        qvx::TQVXDatabase backup;
        backup.SetDatabaseName("ShipBackup");
        backup.SetDatabaseFileName(backup_file);
        backup.CreateDatabase();
      }
      for (const BackupTable& table : ShipDataTables()) {
        qvx::TQVXTable source;
        source.SetDatabaseName("ShipData");
        source.SetTableName(table.name);
        std::string log;
        bool continue_work = true;
        if (!source.CopyTable(table.name, log, continue_work, backup_file, "", false, true, true, 0, 100)) {
          state.SkipWithError(log.c_str());
          return;
        }
      }
    }
  }

  // Alternates between adding kAddedColumn and deleting it, so SampleData returns to its first
  // shape every two runs. InitFieldDefs loads the current definitions before they are edited.
  // added_ flips only after a successful restructure, so it keeps matching the file.
  void Restructure(benchmark::State& state) {
    for (auto _ : state) {
      qvx::TQVXTable samples;
      samples.SetDatabaseName("ShipData");
      samples.SetTableName("SampleData");
      samples.InitFieldDefs();
      if (added_) {
        samples.AdvFieldDefs().Delete(kAddedColumn);
      } else {
        qvx::TQVXAdvFieldDef& inspector = samples.AdvFieldDefs().AddFieldDef();
        inspector.Name = kAddedColumn;
        inspector.FieldType = qvx::qftString;
        inspector.Size = 20;
      }
      std::string log;
      if (!samples.RestructureTable(log)) {
        state.SkipWithError(log.c_str());
        return;
      }
      added_ = !added_;
    }
  }

 private:
  // Defines the fields, then one unique index named "By" plus the table name over the key columns,
  // still ';'-separated. It creates and opens the table, then inserts every row as text from
  // BackupCellText inside a single transaction.
  void Fill(const BackupTable& layout) {
    qvx::TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(layout.name);
    for (const BackupColumn& column : layout.columns)
      table.FieldDefs().Add(column.name, column.type, column.size);
    table.IndexDefs().Add(std::string("By") + layout.name, layout.key, {data::ixUnique});
    table.CreateTable();
    table.Open();
    db_->StartTransaction();
    for (int r = 0; r < layout.rows; ++r) {
      table.Insert();
      for (size_t c = 0; c < layout.columns.size(); ++c)
        table.Fields()[static_cast<int32_t>(c)].SetAsString(BackupCellText(layout, c, r));
      table.Post();
    }
    db_->Commit(true);
  }

  korvex_bench::EngineShipData ship_data_;
  qvx::TQVXDatabase* db_;
  // SampleData has the added column after every other run.
  bool added_ = false;
};

// ---- SQLite ----

class TableOperationsSqliteSide {
 public:
  // Each table's unique index is created before its rows are loaded, so each insert also updates
  // the index, as the engine's Fill does. Each table loads in a transaction of its own, with dates
  // rewritten by SqliteDate.
  TableOperationsSqliteSide() {
    db_ = korvex_bench::OpenNewDurableDatabase("ShipDataTables.sqlite");
    for (const BackupTable& table : ShipDataTables()) {
      Exec(db_, CreateSql("main", table.name, table).c_str());
      Exec(db_, IndexSql("main", table.name, table).c_str());
      std::string insert = std::string("INSERT INTO ") + table.name + " VALUES (";
      // Builds one placeholder per column. For three columns this gives "?,?,?".
      for (size_t c = 0; c < table.columns.size(); ++c) insert += c ? ",?" : "?";
      insert += ")";
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
      Exec(db_, "BEGIN");
      for (int r = 0; r < table.rows; ++r) {
        for (size_t c = 0; c < table.columns.size(); ++c) {
          std::string text = BackupCellText(table, c, r);
          if (table.columns[c].type == data::ftDate) text = SqliteDate(text);
          // SQLITE_TRANSIENT is needed because text is a local that is rebuilt for every column.
          sqlite3_bind_text(statement, static_cast<int>(c + 1), text.c_str(), -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
        sqlite3_reset(statement);
      }
      Exec(db_, "COMMIT");
      sqlite3_finalize(statement);
    }
  }
  ~TableOperationsSqliteSide() { sqlite3_close(db_); }

  void Backup(benchmark::State& state) {
    const std::string backup_file = BenchFolder() + "/ShipDataBackup.sqlite";
    for (auto _ : state) {
      state.PauseTiming();
      std::filesystem::remove(backup_file);
      state.ResumeTiming();
      // The backup file was removed just before, so ATTACH starts an empty database each
      // iteration.
      Exec(db_, ("ATTACH DATABASE '" + backup_file + "' AS backup").c_str());
      // The synchronous setting applies to one schema at a time, so the attached file needs its
      // own FULL to be as durable as main.
      Exec(db_, "PRAGMA backup.synchronous=FULL");
      for (const BackupTable& table : ShipDataTables()) {
        Exec(db_, "BEGIN");
        Exec(db_, CreateSql("backup", table.name, table).c_str());
        Exec(db_, IndexSql("backup", table.name, table).c_str());
        Exec(db_,
             (std::string("INSERT INTO backup.") + table.name + " SELECT * FROM main." + table.name).c_str());
        Exec(db_, "COMMIT");
      }
      // Detaching closes the backup file, so the next iteration can delete it.
      Exec(db_, "DETACH DATABASE backup");
    }
  }

  void Restructure(benchmark::State& state) {
    // Works on a copy of SampleData's layout. kept lists the original seven columns and is used on
    // both sides of the copy, so the added column starts out NULL.
    BackupTable layout = ShipDataTables()[2];
    const size_t kept_columns = layout.columns.size();
    std::string kept = layout.columns[0].name;
    for (size_t c = 1; c < kept_columns; ++c) kept += std::string(", ") + layout.columns[c].name;
    for (auto _ : state) {
      // Every run first trims the layout to the kept columns and then appends Inspector only when
      // it is absent. The new table therefore has 8 columns and 7 columns on alternate runs.
      layout.columns.resize(kept_columns);
      if (!added_) layout.columns.push_back({kAddedColumn, data::ftString, 20, "TEXT"});
      Exec(db_, "BEGIN");
      Exec(db_, CreateSql("main", "SampleDataNew", layout).c_str());
      Exec(db_, ("INSERT INTO SampleDataNew (" + kept + ") SELECT " + kept + " FROM SampleData").c_str());
      // Dropping SampleData also drops its index BySampleData, so that name is free again for
      // IndexSql after the rename.
      Exec(db_, "DROP TABLE SampleData");
      Exec(db_, "ALTER TABLE SampleDataNew RENAME TO SampleData");
      Exec(db_, IndexSql("main", "SampleData", layout).c_str());
      Exec(db_, "COMMIT");
      added_ = !added_;
    }
  }

 private:
  // No primary key is declared; the unique index from IndexSql supplies the key. For example:
  // "CREATE TABLE main.Lubricant (OilID INTEGER, OilName TEXT, BaseNumber REAL)".
  static std::string CreateSql(const char* schema, const char* name, const BackupTable& table) {
    std::string sql = std::string("CREATE TABLE ") + schema + "." + name + " (";
    for (size_t c = 0; c < table.columns.size(); ++c) {
      if (c > 0) sql += ", ";
      sql += std::string(table.columns[c].name) + " " + table.columns[c].sql_type;
    }
    return sql + ")";
  }
  // The schema goes on the index name and the table is left unqualified, so the index lands in the
  // same database as its table. For example: "CREATE UNIQUE INDEX backup.ByCylinder ON Cylinder
  // (EngineID,UnitNo)".
  static std::string IndexSql(const char* schema, const char* name, const BackupTable& table) {
    std::string columns = table.key;
    for (char& c : columns)
      if (c == ';') c = ',';
    return std::string("CREATE UNIQUE INDEX ") + schema + ".By" + name + " ON " + name + " (" + columns + ")";
  }

  sqlite3* db_ = nullptr;
  bool added_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Backup/engine", [](benchmark::State& s) {
    SideOf<TableOperationsEngineSide>().Backup(s);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Backup/sqlite", [](benchmark::State& s) {
    SideOf<TableOperationsSqliteSide>().Backup(s);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Restructure/engine", [](benchmark::State& s) {
    SideOf<TableOperationsEngineSide>().Restructure(s);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Restructure/sqlite", [](benchmark::State& s) {
    SideOf<TableOperationsSqliteSide>().Restructure(s);
  })->Unit(benchmark::kMillisecond);
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf(
        "\nTable operations' time as a multiple of SQLite %s's (synchronous=FULL; below 1: faster):\n",
        sqlite3_libversion());
    const struct {
      const char* title;
      const char* name;
    } goals[] = {
        {"(a) backup of the six ShipData tables", "Backup"},
        {"(b) RestructureTable adding a column to 10000 samples", "Restructure"},
    };
    for (const auto& goal : goals) {
      const std::string name = goal.name;
      // A goal whose ratio is not available is left out of the printout.
      if (const auto ratio = reporter.TimeRatio(name + "/engine", name + "/sqlite")) {
        bench::PrintGoalRatio(goal.title, *ratio);
      }
    }
    // The bench folder is removed only after every benchmark has run and its results have been
    // printed.
    korvex_bench::RemoveBenchFolder();
  });
}
