#pragma once
// Test support of the database repair: the vessel database "ShipData" built on an in-memory file
// system with rows in every table (a remark long enough for BLOB pages on some samples), an engine
// of its own for each step (so that a step can run on a copy of the files, or after a crash), the
// repair of a file, and the rows a file holds.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/scripted_engine_dialogs.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/table/engine_hooks.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {

inline constexpr char kRepairShipPath[] = "/vessel/Data/ShipData.qvx";
inline constexpr int32_t kRepairSamples = 42;
inline constexpr int32_t kRepairUnitsPerSample = 6;

// An engine over one file system, with scripted dialogs, and the "ShipData" component on path.
class TRepairEngine {
 public:
  explicit TRepairEngine(rtl::FileSystem& files, const std::string& path = kRepairShipPath) {
    InstallSqlEngineHooks(hooks_);
    hooks_.Dialogs = &dialogs_;
    globals_.emplace(hooks_, &files);
    ship_db_.emplace();
    ship_db_->SetName("ShipDB");
    ship_db_->SetDatabaseName("ShipData");
    ship_db_->SetDatabaseFileName(path);
  }
  ~TRepairEngine() {
    ship_db_.reset();
    globals_.reset();
  }
  TQVXDatabase& ShipDB() { return *ship_db_; }
  TScriptedEngineDialogs& Dialogs() { return dialogs_; }

 private:
  TScriptedEngineDialogs dialogs_;
  TQVXEngineHooks hooks_;
  std::optional<TQVXEngineGlobals> globals_;
  std::optional<TQVXDatabase> ship_db_;
};

inline std::string RepairRemark(int32_t sample) {
  // Every seventh sample has a remark over two pages: those live on BLOB pages.
  if (sample % 7 == 3) return std::string(9000, static_cast<char>('a' + sample % 26));
  return "liner wear at unit " + std::to_string(sample % 6 + 1);
}

inline void InsertSamples(TQVXDatabase& ship_db, int32_t first, int32_t count) {
  TQVXTable samples;
  samples.SetDatabaseName(ship_db.DatabaseName());
  samples.SetTableName("SampleData");
  samples.Open();
  TQVXTable measured;
  measured.SetDatabaseName(ship_db.DatabaseName());
  measured.SetTableName("MeasuredData");
  measured.Open();
  for (int32_t sample = first; sample < first + count; ++sample) {
    samples.Insert();
    samples.FieldByName("EngineID").SetAsInteger(1 + sample % 2);
    samples.FieldByName("Port").SetAsString("ROTTERDAM");
    samples.FieldByName("EngineRunningHours").SetAsFloat(20000.0 + sample);
    samples.FieldByName("Remarks").SetAsString(RepairRemark(sample));
    samples.Post();
    for (int32_t unit = 1; unit <= kRepairUnitsPerSample; ++unit) {
      measured.Insert();
      measured.FieldByName("SampleID").SetAsInteger(sample + 1);
      measured.FieldByName("UnitNo").SetAsInteger(unit);
      measured.FieldByName("Iron").SetAsFloat(40.0 + unit);
      measured.Post();
    }
  }
}

// The vessel database with two engines and kRepairSamples samples, closed cleanly.
inline void MakeRepairShipData(rtl::TestFileSystem& files) {
  TRepairEngine engine(files);
  engine.ShipDB().CreateDatabase();
  engine.ShipDB().Open();
  CreateShipDataTables();
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  engines.Open();
  for (const char* designation : {"ME PORT", "ME STBD"}) {
    engines.Insert();
    engines.FieldByName("EngineDesignation").SetAsString(designation);
    engines.Post();
  }
  engines.Close();
  InsertSamples(engine.ShipDB(), 0, kRepairSamples);
  engine.ShipDB().Close();
}

struct TRepairRun {
  bool raised = false;
  std::string error;
  std::string log;
  TQVXRepairOutcome outcome;
};

// RepairDatabase of the file at path, with an engine of its own.
inline TRepairRun RepairFile(rtl::TestFileSystem& files, const std::string& path = kRepairShipPath) {
  TRepairRun run;
  TRepairEngine engine(files, path);
  engine.ShipDB().SetSilentMode(true);
  try {
    engine.ShipDB().RepairDatabase(run.log, run.outcome);
  } catch (const std::exception& error) {
    run.raised = true;
    run.error = error.what();
  }
  return run;
}

// Opens the vessel file at path and hands each of its tables that exists to visit, open.
template <class Visit>
void ForEachRepairTable(rtl::FileSystem& files, const std::string& path, Visit&& visit) {
  TRepairEngine engine(files, path);
  engine.ShipDB().SetSilentMode(true);
  engine.ShipDB().Open();
  for (const char* name : {"ShipEngine", "SampleData", "MeasuredData"}) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    if (!table.Exists()) continue;
    table.Open();
    visit(table);
  }
}

// The rows of each table of the file at path, by table name; empty when the file does not open.
inline std::map<std::string, int64_t> RowsOfFile(rtl::FileSystem& files,
                                                 const std::string& path = kRepairShipPath) {
  std::map<std::string, int64_t> rows;
  ForEachRepairTable(files, path, [&](TQVXTable& table) {
    int64_t count = 0;
    for (table.First(); !table.Eof(); table.Next()) ++count;
    rows[table.TableName()] = count;
  });
  return rows;
}

inline std::map<std::string, int64_t> FullRepairShipRows() {
  return {{"ShipEngine", 2},
          {"SampleData", kRepairSamples},
          {"MeasuredData", kRepairSamples * kRepairUnitsPerSample}};
}

}  // namespace qvx::testing
