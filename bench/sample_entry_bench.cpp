// The crew's sample work on a vessel database of 1000 stored samples (16 units each), through the
// program's own forms offscreen, beside SQLite doing the same statements on the same rows:
//   (a) adding a 16-unit sample from the Data Entry page, with the refill of the sample list
//       (limit 200 ms), against one INSERT of the sample and 16 of its units in a transaction and
//       the sample list's join read through;
//   (b) showing the sample search dialog (limit 300 ms), against the search statement's join of
//       composed columns read through;
//   (c) loading a sample into the Historical Data page (limit 100 ms), against its three
//       statements read through.
// Prints each time against its limit and as a multiple of SQLite's.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/date_picker.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/string_grid.h"
#include "app/unattended_prompts.h"
#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;

// Both stores hold 1000 samples with 16 units each, that is 16000 measured rows.
constexpr int kStoredSamples = 1000;
constexpr int kUnits = 16;

// Gives 1000 + 10·index, so index 3 gives 1030. Each index gets distinct hours, which SQLite's
// unique index on (EngineID, EngineRunningHours) needs.
std::string SampleRunningHours(int index) {
  return std::to_string(1000 + index * 10);
}

// Counts days from a fixed start. Stored samples use indexes 0 to 999, and added ones begin at
// kStoredSamples.
rtl::TDateTime SampleDay(int index) {
  return rtl::EncodeDate(2005, 1, 1) + index;
}

// The vessel database of the run, built through the engine's components, and the SQLite file
// with the same rows.
class TSampleWork {
 public:
  // The forms are made only after both stores are filled, so they see the stored samples when they
  // open BenchFolder's Data folder.
  TSampleWork() {
    std::filesystem::create_directories(std::filesystem::path(BenchFolder()) / "Data");
    BuildShipData();
    BuildSqlite();
    forms_ = std::make_unique<app::TApplicationForms>(prompts_, BenchFolder());
    Main().show();
    Main().SelectPage(app::pgDataEntry);
    Main().PageControl1Change();
  }
  // The forms go before the SQLite handle. Both end while the QApplication stands, because main
  // resets work_of_run in its after-runs callback.
  ~TSampleWork() {
    forms_.reset();
    sqlite3_close(db_);
  }

  app::TFormMain& Main() { return forms_->FormMain(); }
  app::TFormSearchEngineData& Search() { return forms_->FormSearchEngineData(); }
  sqlite3* Sqlite() { return db_; }
  int Unexpected() const { return prompts_.Unexpected(); }

  // A valid Data Entry page for the 16-unit engine with readings in every unit.
  void FillEntryPage(int index) {
    // Fields is exposed as const, and the cast lets the benchmark type into the page's widgets.
    auto& c = const_cast<app::TSamplePageControls&>(Main().Entry().Fields);
    c.EngineCombo->setCurrentIndex(c.EngineCombo->findText("MAIN ENGINE"));
    // Called after the engine is chosen and before the grid cells below are set.
    Main().cmdLoadMeasureGrid();
    // Uses kStoredSamples + index, so the added sample 0 gets 11000 hours and the day after every
    // stored one, which keeps each add distinct from the stored rows.
    c.DateSampled->SetDate(SampleDay(kStoredSamples + index));
    c.EngineRunningHours->setText(QString::fromStdString(SampleRunningHours(kStoredSamples + index)));
    c.ActualSpeed->setText("92");
    c.ActualOutput->setText("85");
    c.ComboUnitAO->setCurrentIndex(3);
    for (QLineEdit* edit : {c.AverageFuelOilConsumption, c.CylOilFeedConsumption, c.Viscosity,
                            c.SulphurInFuel, c.SILevel, c.ALLevel, c.VLevel, c.Sodium})
      edit->setText("12");
    c.CylOilFeedRate->setText("1.2");
    c.ComboUnitCOFR->setCurrentIndex(1);
    c.actualLoad->setChecked(true);
    // Fills rows 3 to 5 in columns 1 to 16, one column per unit, with the same readings as the
    // stored measured rows.
    for (int unit = 1; unit <= kUnits; ++unit) {
      c.MeasuredDataGrid->SetCell(3, unit, "45");
      c.MeasuredDataGrid->SetCell(4, unit, "38.5");
      c.MeasuredDataGrid->SetCell(5, unit, "0.4");
    }
  }

 private:
  // Fills the vessel database through the engine's table components under its own handle name
  // "SampleWorkBuild". All samples go in one transaction, committed at the end.
  void BuildShipData() {
    const std::filesystem::path file = std::filesystem::path(BenchFolder()) / "Data" / "ShipData.qvx";
    app::CreateVesselDatabase(file);
    qvx::TQVXDatabase database;
    database.SetDatabaseName("SampleWorkBuild");
    database.SetDatabaseFileName(file.string());
    database.Open();
    auto exec = [](const std::string& statement) {
      qvx::TQVXQuery query;
      query.SetDatabaseName("SampleWorkBuild");
      query.SetSQL(statement);
      query.ExecSQL();
    };
    exec("INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')");
    exec(
        "INSERT INTO ShipEngine (EngineDesignation, ProductID, NoOfCylinders) VALUES ('MAIN ENGINE', 1, 16)");
    exec("INSERT INTO ShipEngine (EngineDesignation, ProductID, NoOfCylinders) VALUES ('AUX ENGINE', 1, 6)");
    // Adds one Cylinder row per unit of engine 1, the 16-unit MAIN ENGINE.
    for (int unit = 1; unit <= kUnits; ++unit)
      exec("INSERT INTO Cylinder VALUES (1,1," + std::to_string(unit) + ",'Y')");
    database.StartTransaction();
    qvx::TQVXTable samples, measured;
    for (qvx::TQVXTable* table : {&samples, &measured}) table->SetDatabaseName("SampleWorkBuild");
    samples.SetTableName("SampleData");
    measured.SetTableName("MeasuredData");
    samples.Open();
    measured.Open();
    for (int index = 0; index < kStoredSamples; ++index) {
      samples.Insert();
      // Every fourth sample (indexes 3, 7 and so on) belongs to engine 2, giving 750 MAIN ENGINE
      // and 250 AUX ENGINE samples. InsertSqliteSample splits the samples the same way.
      samples.FieldByName("EngineID").SetAsString(index % 4 == 3 ? "2" : "1");
      samples.FieldByName("DateSampled").SetAsDateTime(SampleDay(index));
      samples.FieldByName("EngineRunningHours").SetAsString(SampleRunningHours(index));
      for (const char* field :
           {"ActualSpeed", "ActualOutput", "SulphurInFuel", "ALLevel", "SILevel", "VLevel", "Viscosity",
            "Sodium", "AvgFuelOilConsumption", "CylOilFeedConsumption", "CylOilFeedRate"})
        samples.FieldByName(field).SetAsString("12.5");
      samples.FieldByName("ActualOutputUnit").SetAsString("% MCR");
      samples.FieldByName("CylOilFeedRateUnit").SetAsString("g/kWh");
      samples.FieldByName("MeasuredAt").SetAsString("ACTUALLOAD");
      samples.FieldByName("Remarks").SetAsString("");
      samples.Post();
      // Reads the SampleID assigned by Post and gives it to this sample's 16 measured rows.
      const int64_t sample_id = samples.GetLastAutoincValue("SampleID");
      for (int unit = 1; unit <= kUnits; ++unit) {
        measured.Insert();
        measured.FieldByName("SampleID").SetAsInteger(static_cast<int32_t>(sample_id));
        measured.FieldByName("UnitNo").SetAsInteger(unit);
        measured.FieldByName("ProductID").SetAsInteger(1);
        measured.FieldByName("Iron").SetAsString("45");
        measured.FieldByName("Bn").SetAsString("38.5");
        measured.FieldByName("Water").SetAsString("0.4");
        measured.FieldByName("CylOilFeedRate").SetAsString("1.2");
        measured.Post();
      }
    }
    database.Commit(true);
  }

  void BuildSqlite() {
    const std::string path = BenchFolder() + "/peer.sqlite";
    // synchronous=FULL makes each COMMIT wait for the disk, the setting the summary line names.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
    Exec(db_, "PRAGMA synchronous=FULL");
    Exec(db_,
         "CREATE TABLE ShipEngine (EngineID INTEGER PRIMARY KEY, EngineDesignation TEXT);"
         "CREATE TABLE Lubricant (ProductID INTEGER PRIMARY KEY, ProductName TEXT);"
         "CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY, EngineID INTEGER, Port TEXT, DateSampled "
         "TEXT,"
         " DateLanded TEXT, EngineRunningHours REAL, ActualSpeed REAL, ActualOutput REAL, ActualOutputUnit "
         "TEXT,"
         " SulphurInFuel REAL, ALLevel REAL, SILevel REAL, VLevel REAL, Viscosity REAL, Sodium REAL,"
         " AvgFuelOilConsumption REAL, CylOilFeedConsumption REAL, CylOilFeedRate REAL, CylOilFeedRateUnit "
         "TEXT,"
         " MeasuredAt TEXT, Pressure REAL, Temperature REAL, Humidity REAL, WaterDrained REAL,"
         " DripOilDrained REAL, Remarks TEXT);"
         "CREATE UNIQUE INDEX UQ_SampleData_EngineHours ON SampleData (EngineID, EngineRunningHours);"
         "CREATE INDEX IX_SampleData_DateSampled ON SampleData (DateSampled);"
         "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, ProductID INTEGER, Iron REAL, Bn REAL,"
         " Water REAL, CylOilFeedRate REAL);"
         "CREATE INDEX IX_MeasuredData_SampleUnit ON MeasuredData (SampleID, UnitNo);"
         "INSERT INTO Lubricant VALUES (1, 'KORVEX CL 70');"
         "INSERT INTO ShipEngine VALUES (1, 'MAIN ENGINE'), (2, 'AUX ENGINE');");
    // Inserts the stored rows in one transaction. Later peer adds each commit on their own.
    Exec(db_, "BEGIN");
    for (int index = 0; index < kStoredSamples; ++index) InsertSqliteSample(index);
    Exec(db_, "COMMIT");
  }

 public:
  // Writes the date as zero-padded YYYY-MM-DD text, so ORDER BY DateSampled on text sorts in date
  // order. The 16-byte buffer holds those 10 characters and the terminator.
  void InsertSqliteSample(int index) {
    char date[16];
    int32_t year = 0, month = 0, day = 0;
    rtl::DecodeDate(SampleDay(index), year, month, day);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    const std::string sample =
        "INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours, ActualSpeed, ActualOutput,"
        " ActualOutputUnit, SulphurInFuel, ALLevel, SILevel, VLevel, Viscosity, Sodium, "
        "AvgFuelOilConsumption,"
        " CylOilFeedConsumption, CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt, Remarks) VALUES (" +
        std::string(index % 4 == 3 ? "2" : "1") + ",'" + date + "'," + SampleRunningHours(index) +
        ",92,85,'% MCR',12,12,12,12,12,12,12,12,1.2,'g/kWh','ACTUALLOAD','')";
    Exec(db_, sample.c_str());
    // Uses the rowid of the sample just inserted as the SampleID of its 16 unit rows.
    const std::string sample_id = std::to_string(sqlite3_last_insert_rowid(db_));
    for (int unit = 1; unit <= kUnits; ++unit) {
      const std::string row = "INSERT INTO MeasuredData VALUES (" + sample_id + "," + std::to_string(unit) +
                              ",1,45,38.5,0.4,1.2)";
      Exec(db_, row.c_str());
    }
  }

 private:
  app::TUnattendedPrompts prompts_{app::mrOk};
  std::unique_ptr<app::TApplicationForms> forms_;
  sqlite3* db_ = nullptr;
};

// Made at the first run and ended by main while the application object still stands.
std::unique_ptr<TSampleWork> work_of_run;

// Builds the shared data on the first benchmark that runs, so a command line that selects none
// builds nothing.
TSampleWork& Work() {
  if (!work_of_run) work_of_run = std::make_unique<TSampleWork>();
  return *work_of_run;
}

// Reads every row of a statement as text, as the forms read theirs.
size_t ReadThrough(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // A statement that fails to prepare aborts the run rather than being timed as empty.
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      // Summing the byte counts makes the result depend on every column, and DoNotOptimize then
      // keeps the reads from being dropped.
      if (text != nullptr) bytes += static_cast<size_t>(sqlite3_column_bytes(statement, column));
    }
  }
  sqlite3_finalize(statement);
  return bytes;
}

constexpr const char* kSqliteSampleList =
    "SELECT a.SampleID, b.EngineDesignation , a.DateSampled FROM SampleData a, ShipEngine b Where a.EngineID "
    "= "
    "b.EngineID  ORDER BY a.DateSampled DESC";
// Composes text columns the way the search dialog shows them; for example, 1030 hours reads "1030
// Hrs".
constexpr const char* kSqliteSearch =
    "SELECT a.SampleID, b.EngineDesignation as 'Equipment', a.DateSampled as 'Date Sampled', "
    "a.EngineRunningHours || ' Hrs', a.ActualOutput || ' ' || a.ActualOutputUnit, a.SulphurInFuel || ' %wt', "
    "a.AvgFuelOilConsumption || ' MT/24h', a.CylOilFeedRate || ' ' || a.CylOilFeedRateUnit "
    "FROM SampleData a, ShipEngine b Where a.EngineID = b.EngineID ORDER BY a.DateSampled DESC";

// Pausing around FillEntryPage leaves only the click, the add with its list refill, in the timing.
// The static counter goes on across repetitions, so every add gets new hours.
void AddSampleOurs(benchmark::State& state) {
  TSampleWork& work = Work();
  static int added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work.FillEntryPage(added++);
    state.ResumeTiming();
    work.Main().Entry().Add->click();
  }
  // Only the state after the last iteration is checked.
  if (work.Main().StatusText() != "Sample has been added" || work.Unexpected() != 0)
    state.SkipWithError("the add failed");
}

// Offsetting by 100000 keeps the peer's added hours away from the stored indexes 0 to 999. Each
// add is its own transaction with a full-sync commit, followed by the list read.
void AddSamplePeer(benchmark::State& state) {
  TSampleWork& work = Work();
  static int added = 0;
  for (auto _ : state) {
    Exec(work.Sqlite(), "BEGIN");
    work.InsertSqliteSample(kStoredSamples + 100000 + added++);
    Exec(work.Sqlite(), "COMMIT");
    benchmark::DoNotOptimize(ReadThrough(work.Sqlite(), kSqliteSampleList));
  }
}

void SearchOurs(benchmark::State& state) {
  TSampleWork& work = Work();
  for (auto _ : state) {
    work.Search().show();
    // done(app::mrCancel) closes the dialog again, so each iteration shows it from scratch.
    work.Search().done(app::mrCancel);
  }
  if (work.Unexpected() != 0) state.SkipWithError("the search dialog failed");
}

void SearchPeer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadThrough(Work().Sqlite(), kSqliteSearch));
}

void HistoryOurs(benchmark::State& state) {
  TSampleWork& work = Work();
  // Loads sample 500 every iteration. HistoryPeer reads the same id.
  for (auto _ : state) work.Main().LoadSampleIntoHistory(kStoredSamples / 2);
  if (work.Unexpected() != 0) state.SkipWithError("the load failed");
}

void HistoryPeer(benchmark::State& state) {
  sqlite3* db = Work().Sqlite();
  const std::string id = std::to_string(kStoredSamples / 2);
  const std::string sample = "SELECT * FROM SampleData WHERE SampleID = " + id;
  const std::string engine =
      "SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = b.EngineID "
      " "
      "and SampleID = " +
      id;
  const std::string readings =
      "SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate FROM "
      "MeasuredData a, "
      "Lubricant b WHERE a.SampleID = " +
      id + " AND a.ProductID = b.ProductID  ORDER BY 1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadThrough(db, sample.c_str()));
    benchmark::DoNotOptimize(ReadThrough(db, engine.c_str()));
    benchmark::DoNotOptimize(ReadThrough(db, readings.c_str()));
  }
}

// The ratio prints 0 when the peer did not run, and a goal is met only strictly below its limit.
void PrintAgainstLimits(const bench::RecordingReporter& reporter) {
  std::printf("\nSample work on 1000 stored samples, against the limits and SQLite %s (synchronous=FULL):\n",
              sqlite3_libversion());
  const struct {
    const char* title;
    const char* name;
    const char* suffix;
    double limit_ms;
  } goals[] = {
      {"(a) 16-unit add with the list refill", "AddSixteenUnitSample", "/iterations:20", 200},
      {"(b) showing the search dialog", "ShowSearchDialog", "", 300},
      {"(c) loading the history page", "LoadHistoryPage", "", 100},
  };
  for (const auto& goal : goals) {
    // The suffix repeats "/iterations:20", which Google Benchmark adds to runs registered with
    // Iterations(20). Without it the names would not match.
    const std::string ours = std::string(goal.name) + "/forms" + goal.suffix;
    const std::string peer = std::string(goal.name) + "/sqlite" + goal.suffix;
    const auto ms = reporter.Time(ours);
    if (!ms) continue;
    const auto ratio = reporter.TimeRatio(ours, peer);
    std::printf("  %-40s %8.2f ms  limit %4.0f ms: %-7s  %6.2fx SQLite\n", goal.title, *ms, goal.limit_ms,
                *ms < goal.limit_ms ? "met" : "NOT MET", ratio.value_or(0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  // Applied before any form is made and kept for the whole run.
  rtl::ScopedFormatSettings settings(rtl::FormatSettings::Invariant());
  app::TProgramEngine engine;
  benchmark::RegisterBenchmark("AddSixteenUnitSample/forms", AddSampleOurs)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("AddSixteenUnitSample/sqlite", AddSamplePeer)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::RegisterBenchmark("ShowSearchDialog/forms", SearchOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ShowSearchDialog/sqlite", SearchPeer)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LoadHistoryPage/forms", HistoryOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LoadHistoryPage/sqlite", HistoryPeer)->Unit(benchmark::kMillisecond);
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    PrintAgainstLimits(reporter);
    // Reset here, before RunBenchmarks returns, so the forms end before the QApplication does. The
    // folder is removed only after that.
    work_of_run.reset();
    korvex_bench::RemoveBenchFolder();
  });
}
