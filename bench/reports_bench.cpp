// The history page's reports against their time limits: the export of 1000 samples with 6 units
// each (limit 1 s) and the engine data sheet filled and rendered to PDF (limit 300 ms). The export
// runs over a vessel database through the query component, with the time spent in the measured
// data's statements measured apart, over the same rows held in memory, which is the cost of the
// workbook alone, and as the person runs it: the main window made on a data folder holding that
// database, its "Export to Excel" clicked and the save dialog answered.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/reports/data_sheet_fill.h"
#include "app/reports/data_sheet_form.h"
#include "app/reports/report_query.h"
#include "app/reports/sample_export.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/unattended_prompts.h"
#include "bench/run_benchmarks.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"

namespace {

constexpr int kBenchSamples = 1000;
constexpr int kBenchUnits = 6;
constexpr int kBenchEngines = 4;
constexpr double kExportLimitSeconds = 1.0;
constexpr double kDataSheetLimitSeconds = 0.3;

// Builds a per-process scratch path under $TMPDIR, or /tmp when the variable is unset or empty.
// With pid 4242 and name "sheet.pdf" the path ends in "-4242-sheet.pdf", so concurrent runs and
// the files of one run stay apart.
std::string BenchPath(const char* name) {
  const char* base = getenv("TMPDIR");
  return std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/KorvexReportsBench-" +
         std::to_string(getpid()) + "-" + name;
}

// Averages the wall time since start over every iteration, in milliseconds. For example, 2.4 s
// over 3 iterations gives 800 ms. Because start is taken before the loop, per-iteration setup such
// as building the queries is included.
double MillisecondsPerIteration(std::chrono::steady_clock::time_point start, const benchmark::State& state) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return 1000 * seconds / static_cast<double>(state.iterations());
}

using TBenchRow = std::map<std::string, std::string, std::less<>>;

// Rows in memory, answered by SQL text.
class TMemoryQuery final : public app::TReportQuery {
 public:
  // Holds answers by reference, so the map must outlive the query. Each benchmark keeps it in a
  // local declared before its loop.
  explicit TMemoryQuery(const std::map<std::string, std::vector<TBenchRow>>& answers) : answers_(answers) {}
  void SetSQL(const std::string& text) override { sql_ = text; }
  // Looks up the stored rows by the exact text given to SetSQL. Any difference, even in spacing,
  // finds nothing and the query reads as empty (Eof at once, RecordCount 0) rather than failing.
  void Open() override {
    const auto found = answers_.find(sql_);
    rows_ = found == answers_.end() ? nullptr : &found->second;
    at_ = 0;
  }
  // Dropping the rows makes Eof true until the next Open.
  void Close() override { rows_ = nullptr; }
  bool Eof() override { return rows_ == nullptr || at_ >= rows_->size(); }
  void Next() override { ++at_; }
  int64_t RecordCount() override { return rows_ == nullptr ? 0 : static_cast<int64_t>(rows_->size()); }
  // Precondition: Open found rows, Eof is false and name is a column of the row. The string_view
  // lookup works without a conversion because TBenchRow's std::less<> comparator is transparent.
  std::string FieldText(std::string_view name) override { return (*rows_)[at_].find(name)->second; }

 private:
  const std::map<std::string, std::vector<TBenchRow>>& answers_;
  std::string sql_;
  // Points into answers_ and is null while closed or when the SQL had no answer; at_ indexes the
  // current row in it.
  const std::vector<TBenchRow>* rows_ = nullptr;
  size_t at_ = 0;
};

// Adds the time spent in every call to another query.
class TTimedQuery final : public app::TReportQuery {
 public:
  // Both references must outlive the wrapper. seconds is only ever added to, so
  // BM_ExportFromDatabase gets one total across all iterations from the fresh wrapper it makes
  // each time.
  TTimedQuery(app::TReportQuery& inner, double& seconds) : inner_(inner), seconds_(seconds) {}
  void SetSQL(const std::string& text) override {
    Time([&] { inner_.SetSQL(text); });
  }
  void Open() override {
    Time([&] { inner_.Open(); });
  }
  void Close() override {
    Time([&] { inner_.Close(); });
  }
  // Eof, Next and FieldText are timed as well, so the total covers walking and reading the rows,
  // not only executing the statements.
  bool Eof() override {
    bool eof = false;
    Time([&] { eof = inner_.Eof(); });
    return eof;
  }
  void Next() override {
    Time([&] { inner_.Next(); });
  }
  int64_t RecordCount() override {
    int64_t count = 0;
    Time([&] { count = inner_.RecordCount(); });
    return count;
  }
  std::string FieldText(std::string_view name) override {
    std::string text;
    Time([&] { text = inner_.FieldText(name); });
    return text;
  }

 private:
  // Times one forwarded call on the monotonic steady clock and adds the duration to the shared
  // total. A change of the system time therefore cannot make a step count negative.
  template <typename Step>
  void Time(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  app::TReportQuery& inner_;
  double& seconds_;
};

// TMemoryQuery answers only text identical to what SetSQL receives. The spacing and the repeated
// a.ActualSpeed in this statement are therefore significant.
const std::string kBenchSamplesSql =
    "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, a.DateLanded, "
    "a.Port,a.Remarks, "
    "a.ActualOutput, a.ActualOutputUnit,c.MaxOutput,c.MaxOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, "
    "a.WaterDrained, a.ActualSpeed, a.Pressure, a.Temperature, a.AvgFuelOilConsumption, a.MeasuredAt,"
    "a.DateSampled, a.ActualSpeed,  a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, "
    "a.Viscosity,a.SulphurInFuel,   a.SILevel, a.ALLevel,a.VLevel,a.Sodium FROM SampleData a, ShipEngine c "
    "WHERE a.EngineID = c.EngineID   ORDER BY c.EngineDesignation ASC, a.DateSampled ASC";

// Numbers the engines from 1: sample 0 gives ME1 and sample 5 gives ME2 (5 % 4 = 1). This matches
// the EngineID 1 + sample % kBenchEngines that TBenchShipData stores.
std::string BenchDesignation(int sample) {
  return "ME" + std::to_string(1 + sample % kBenchEngines);
}

std::map<std::string, std::vector<TBenchRow>> MemoryAnswers() {
  std::map<std::string, std::vector<TBenchRow>> answers;
  std::vector<TBenchRow>& samples = answers[kBenchSamplesSql];
  // Groups the rows by engine, ME1 first, so that engine 0 takes samples 0, 4, 8 and so on. Each
  // of the 4 engines gets 250 rows, in the designation order the statement's ORDER BY asks for.
  for (int engine = 0; engine < kBenchEngines; ++engine) {
    for (int sample = engine; sample < kBenchSamples; sample += kBenchEngines) {
      samples.push_back({
          {"SampleID", std::to_string(sample + 1)},
          {"EngineDesignation", BenchDesignation(sample)},
          {"NoOfCylinders", std::to_string(kBenchUnits)},
          {"EngineRunningHours", std::to_string(40000 + sample)},
          {"DateLanded", "3/14/2009"},
          {"Port", "ROTTERDAM"},
          {"Remarks", "Routine sample"},
          {"ActualOutput", "85"},
          {"ActualOutputUnit", "% MCR"},
          {"MaxOutput", "10000"},
          {"MaxOutputUnit", "BHP"},
          {"CylOilFeedRate", "1.1"},
          {"CylOilFeedRateUnit", "g/bhph"},
          {"WaterDrained", "0.4"},
          {"ActualSpeed", "98"},
          {"Pressure", "2.1"},
          {"Temperature", "41"},
          {"AvgFuelOilConsumption", "31.5"},
          {"MeasuredAt", "ACTUALLOAD"},
          {"DateSampled", "3/7/2009"},
          {"CylOilFeedConsumption", "180"},
          {"Humidity", "60"},
          {"DripOilDrained", "25"},
          {"Viscosity", "380"},
          {"SulphurInFuel", "2.8"},
          {"SILevel", "9"},
          {"ALLevel", "12"},
          {"VLevel", "110"},
          {"Sodium", "20"},
      });
    }
  }
  // The measured rows of all samples, in the order of SampleID and unit.
  std::vector<TBenchRow>& readings = answers
      ["SELECT b.SampleID, b.UnitNo, b.Iron, b.Bn, b.Water,b.CylOilFeedRate FROM MeasuredData b ORDER BY "
       "b.SampleID ASC, b.UnitNo ASC"];
  // Produces 1000 × 6 = 6000 rows ordered by SampleID and then UnitNo. SampleID is sample + 1, the
  // same numbering as the sample rows above.
  for (int sample = 0; sample < kBenchSamples; ++sample) {
    for (int unit = 1; unit <= kBenchUnits; ++unit) {
      readings.push_back({{"SampleID", std::to_string(sample + 1)},
                          {"UnitNo", std::to_string(unit)},
                          {"Iron", "12"},
                          {"Bn", "55"},
                          {"Water", "0.3"},
                          {"CylOilFeedRate", "1.1"}});
    }
  }
  return answers;
}

// A vessel database with the same samples, open as database_name ("ShipData"), in folder.
class TBenchShipData {
 public:
  // Creates the folder and the database file, opens it under database_name and fills it. Any
  // exception leaves the constructor, and both export benchmarks catch std::exception to skip
  // themselves.
  explicit TBenchShipData(const std::filesystem::path& folder = BenchPath("ship"),
                          const std::string& database_name = "ShipData")
      : folder_(folder), database_name_(database_name) {
    std::filesystem::create_directories(folder_);
    // The file is always ShipData.qvx; database_name only names the handle through which Exec's
    // queries reach it.
    app::CreateVesselDatabase(folder_ / "ShipData.qvx");
    database_.SetDatabaseName(database_name_);
    database_.SetDatabaseFileName((folder_ / "ShipData.qvx").string());
    database_.Open();
    Exec("INSERT INTO Lubricant (ProductName) VALUES ('TALVENA XT 70')");
    // Inserts ME1 to ME4 in order. The sample inserts below refer to them by 1 + sample %
    // kBenchEngines, the same numbering BenchDesignation uses for the in-memory rows.
    for (int engine = 1; engine <= kBenchEngines; ++engine) {
      Exec(
          "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, "
          "MaxOutput, "
          "MaxOutputUnit) VALUES ('ME" +
          std::to_string(engine) + "', 'MAN', '6S60', 1, 6, 10000, 'BHP')");
    }
    // Puts all 1000 samples and 6000 measured rows in one transaction, committed once after the
    // loop.
    Exec("START TRANSACTION");
    for (int sample = 0; sample < kBenchSamples; ++sample) {
      Exec(
          "INSERT INTO SampleData (EngineID, Port, DateSampled, DateLanded, EngineRunningHours, ActualSpeed, "
          "ActualOutput, ActualOutputUnit, SulphurInFuel, ALLevel, SILevel, VLevel, Viscosity, Sodium, "
          "AvgFuelOilConsumption, CylOilFeedConsumption, CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt, "
          "Pressure, "
          "Temperature, Humidity, WaterDrained, DripOilDrained, Remarks) VALUES (" +
          std::to_string(1 + sample % kBenchEngines) +
          ", 'ROTTERDAM', DATE '2009-03-07', DATE '2009-03-14', " + std::to_string(40000 + sample) +
          ", 98, 85, '% MCR', 2.8, 12, 9, 110, 380, 20, 31.5, 180, 1.1, 'g/bhph', 'ACTUALLOAD', 2.1, 41, 60, "
          "0.4, "
          "25, 'Routine sample')");
      for (int unit = 1; unit <= kBenchUnits; ++unit) {
        // The first value is sample + 1, the SampleID the matching SampleData row gets when
        // samples are numbered from 1 in insert order.
        Exec("INSERT INTO MeasuredData VALUES (" + std::to_string(sample + 1) + ", " + std::to_string(unit) +
             ", 1, 12, 55, 0.3, 1.1)");
      }
    }
    Exec("COMMIT");
  }
  // Passing an error_code makes remove_all report failure there instead of throwing from the
  // destructor.
  ~TBenchShipData() {
    database_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Closes the database, leaving its file for another to open.
  void Close() { database_.Close(); }

 private:
  // Opens a fresh query per statement, addressed by database_name_. It therefore works only while
  // database_ is open under that name.
  void Exec(const std::string& statement) const {
    qvx::TQVXQuery query;
    query.SetDatabaseName(database_name_);
    query.SetSQL(statement);
    query.ExecSQL();
  }
  std::filesystem::path folder_;
  std::string database_name_;
  qvx::TQVXDatabase database_;
};

// The prompts of an unattended run, but the save dialog names the file.
class TSaveToPrompts final : public app::TPrompts {
 public:
  // Every prompt except the save dialog goes to TUnattendedPrompts. SaveFileName returns path_,
  // the file BM_ExportFromMainWindow later checks for.
  explicit TSaveToPrompts(std::string path) : path_(std::move(path)) {}
  int MessageBox(const std::string& text, const std::optional<std::string>& caption,
                 app::TMessageButtons buttons) override {
    return others_.MessageBox(text, caption, buttons);
  }
  int InformationBox(const std::string& text, const std::optional<std::string>& caption,
                     app::TMessageButtons buttons) override {
    return others_.InformationBox(text, caption, buttons);
  }
  void ShowException(const std::string& message) override { others_.ShowException(message); }
  std::optional<std::string> SaveFileName(const app::TFileDialogRequest&) override { return path_; }
  std::optional<std::string> OpenFileName(const app::TFileDialogRequest& request) override {
    return others_.OpenFileName(request);
  }
  int ShowModal(QWidget& form) override { return others_.ShowModal(form); }
  void PrintPreview(QWidget& report) override { others_.PrintPreview(report); }
  void MoveFocus(QWidget& target) override { others_.MoveFocus(target); }
  // BM_ExportFromMainWindow counts a nonzero value here as a failed export.
  int Unexpected() const { return others_.Unexpected(); }

 private:
  std::string path_;
  app::TUnattendedPrompts others_;
};

// Measures the workbook cost alone. The answers are built once outside the timing, and two fresh
// queries are made per iteration because each keeps its own cursor over the shared map.
void BM_ExportFromMemory(benchmark::State& state) {
  const std::map<std::string, std::vector<TBenchRow>> answers = MemoryAnswers();
  const std::string path = BenchPath("memory.xls");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TMemoryQuery samples(answers);
    TMemoryQuery units(answers);
    app::BuildSampleWorkbook(samples, units)->Write(path);
  }
  state.counters["run_ms"] = MillisecondsPerIteration(start, state);
  std::remove(path.c_str());
}

void BM_ExportFromDatabase(benchmark::State& state) {
  std::unique_ptr<TBenchShipData> ship_data;
  try {
    ship_data = std::make_unique<TBenchShipData>();
    // Opens a statement on ShipDetails before any timing, so a database that cannot be read skips
    // the benchmark instead of failing inside the loop.
    auto probe = app::MakeShipQuery("ShipData");
    probe->SetSQL("SELECT ShipName FROM ShipDetails");
    probe->Open();
  } catch (const std::exception& error) {
    state.SkipWithError((std::string("the vessel database cannot be read yet: ") + error.what()).c_str());
    // The empty loop still enters the state's range-for, which ends at once after SkipWithError.
    for (auto _ : state) {
    }
    return;
  }
  const std::string path = BenchPath("database.xls");
  double unit_seconds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::unique_ptr<app::TReportQuery> samples = app::MakeShipQuery("ShipData");
    const std::unique_ptr<app::TReportQuery> units = app::MakeShipQuery("ShipData");
    // Only the measured-data query is wrapped, so unit_statements_ms is the part of run_ms spent
    // in its calls. For example, 90 ms summed over 3 iterations reports 30.
    TTimedQuery timed_units(*units, unit_seconds);
    app::BuildSampleWorkbook(*samples, timed_units)->Write(path);
  }
  state.counters["run_ms"] = MillisecondsPerIteration(start, state);
  state.counters["unit_statements_ms"] = 1000 * unit_seconds / static_cast<double>(state.iterations());
  std::remove(path.c_str());
}

void BM_ExportFromMainWindow(benchmark::State& state) {
  // The program keeps its vessel database in <data folder>/Data; it is built there under another
  // name and closed before the program opens it as "ShipData".
  const std::filesystem::path data_folder = BenchPath("program");
  std::unique_ptr<TBenchShipData> ship_data;
  try {
    // The database is built under a name other than "ShipData" so its handle does not clash with
    // the one the program opens. It is closed at once so the program can open the file, but
    // ship_data is kept alive because its destructor removes the folder.
    ship_data = std::make_unique<TBenchShipData>(data_folder / "Data", "BenchProgramShipData");
    ship_data->Close();
  } catch (const std::exception& error) {
    state.SkipWithError((std::string("the vessel database cannot be built yet: ") + error.what()).c_str());
    for (auto _ : state) {
    }
    return;
  }
  const std::string path = BenchPath("program.xls");
  // prompts must outlive forms, which receives it by reference here.
  TSaveToPrompts prompts(path);
  auto forms = std::make_unique<app::TApplicationForms>(prompts, data_folder);
  // Showing the window and processing its events before start keeps the first layout and paint out
  // of the timing.
  forms->FormMain().show();
  QApplication::processEvents();
  const auto start = std::chrono::steady_clock::now();
  // Only the clicks are timed, so run_ms holds whatever the Export button's handler does before
  // click returns.
  for (auto _ : state) forms->FormMain().History().Export->click();
  state.counters["run_ms"] = MillisecondsPerIteration(start, state);
  // Checked once after the loop. An errored run is not recorded by RecordingReporter, so main then
  // prints no line for it.
  if (prompts.Unexpected() != 0 || !std::filesystem::exists(path))
    state.SkipWithError("the export did not run");
  // Order matters. The forms go first, then ship_data, whose destructor closes its handle and
  // removes data_folder/Data, and only then the saved file and the rest of data_folder.
  forms.reset();
  ship_data.reset();
  std::remove(path.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(data_folder, ignored);
}

void BM_DataSheetToPdf(benchmark::State& state) {
  std::map<std::string, std::vector<TBenchRow>> answers;
  answers
      ["SELECT a.SampleID, b.ProductName, b.ProductID, c.EngineMake, c.EngineType, c.MaxOutput, "
       "c.MaxOutputUnit, "
       "c.EngineDesignation, c.PistonClearingRing, c.LubricatorType, c.NoOfCylinders, a.EngineRunningHours, "
       "a.ActualOutput, a.ActualOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, "
       "a.MeasuredAt,a.SulphurInFuel, "
       "a.AvgFuelOilConsumption, a.Pressure, a.Temperature, a.Port, a.DateLanded, a.DateSampled, "
       "a.ActualSpeed, "
       "a.ALLevel, a.Viscosity,a.Sodium,a.SILevel, a.VLevel, a.CylOilFeedConsumption, a.Humidity, "
       "a.DripOilDrained, a.WaterDrained, a.Remarks FROM SampleData a, Lubricant b, ShipEngine c WHERE "
       "a.EngineID = c.EngineID AND c.ProductID = b.ProductID AND a.SampleID = 1"] = {{
          {"ProductName", "TALVENA XT 70"},
          {"ProductID", "1"},
          {"EngineMake", "MAN"},
          {"EngineType", "6S60"},
          {"MaxOutput", "10000"},
          {"MaxOutputUnit", "BHP"},
          {"EngineDesignation", "ME1"},
          {"PistonClearingRing", "YES"},
          {"LubricatorType", "LOAD,,RPM,~ALPHA"},
          {"NoOfCylinders", "6"},
          {"EngineRunningHours", "41250"},
          {"ActualOutput", "8000"},
          {"ActualOutputUnit", "BHP"},
          {"CylOilFeedRate", "1.2"},
          {"CylOilFeedRateUnit", "g/kWh"},
          {"MeasuredAt", "MCR"},
          {"SulphurInFuel", "2.8"},
          {"AvgFuelOilConsumption", "31.5"},
          {"Pressure", "2.1"},
          {"Temperature", "41"},
          {"Port", "ROTTERDAM"},
          {"DateLanded", "3/14/2009"},
          {"DateSampled", "3/7/2009"},
          {"ActualSpeed", "98"},
          {"ALLevel", "12"},
          {"Viscosity", "380"},
          {"Sodium", "20"},
          {"SILevel", "9"},
          {"VLevel", "110"},
          {"CylOilFeedConsumption", "180"},
          {"Humidity", "60"},
          {"DripOilDrained", "25"},
          {"WaterDrained", "0.4"},
          {"Remarks", "Routine sample"},
      }};
  const std::string path = BenchPath("sheet.pdf");
  // The sheet is made once and refilled each iteration. A new QPdfWriter per iteration writes a
  // fresh file at path.
  app::TFormDataSheet sheet;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TMemoryQuery query(answers);
    app::FillDataSheet(sheet, query, 1);
    QPdfWriter writer(QString::fromStdString(path));
    sheet.SetUpPage(writer);
    sheet.PaintPages(writer);
  }
  state.counters["run_ms"] = MillisecondsPerIteration(start, state);
  std::remove(path.c_str());
}

// Google Benchmark appends "/iterations:N/real_time" to these names, and main's limit table looks
// up those exact strings. UseRealTime reports wall time rather than CPU time.
BENCHMARK(BM_ExportFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportFromMainWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DataSheetToPdf)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The data sheet paints with Qt's fonts, which need an application object; no display is used.
  if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The application object must exist before any benchmark paints. The engine is made after it and
  // lives until main returns.
  QApplication application(argc, argv);
  app::TProgramEngine engine;
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    const std::map<std::string, double> run_ms = reporter.Counter("run_ms");
    const std::map<std::string, double> unit_ms = reporter.Counter("unit_statements_ms");
    // The names must match the registered runs exactly. Runs that were filtered out, skipped or
    // that errored are absent from run_ms and are passed over.
    const std::pair<const char*, double> limits[] = {
        {"BM_ExportFromDatabase/iterations:3/real_time", kExportLimitSeconds},
        {"BM_ExportFromMemory/iterations:3/real_time", kExportLimitSeconds},
        {"BM_ExportFromMainWindow/iterations:3/real_time", kExportLimitSeconds},
        {"BM_DataSheetToPdf/iterations:10/real_time", kDataSheetLimitSeconds},
    };
    for (const auto& [run, limit] : limits) {
      const auto found = run_ms.find(run);
      if (found == run_ms.end()) continue;
      // found->second / (10 * limit) is the percentage of the limit. For example, 250 ms against
      // 0.3 s gives 250 / 3, printed as 83%.
      std::printf("%s: %.1f ms against the limit of %.0f ms (%.0f%% of it)\n", run, found->second,
                  1000 * limit, found->second / (10 * limit));
      if (const auto units = unit_ms.find(run); units != unit_ms.end()) {
        // The share of the unit statements in the run: 30 ms of 120 ms prints as 25%.
        std::printf("  of which the unit statements: %.1f ms (%.0f%%)\n", units->second,
                    100 * units->second / found->second);
      }
    }
  });
}
