// The trend chart of one engine of 16 cylinder units with 500 samples: Draw Chart on the main
// window (16 statements, the series and the axis rules) with the first paint of the chart into an
// image, beside the 16 statements alone. The goal is a draw under 500 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/main/application_forms.h"
#include "app/main/korvex_application.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/reports/trend_chart.h"
#include "app/reports/trend_statement.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/unattended_prompts.h"
#include "bench/run_benchmarks.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"

namespace {

// 16 units by 500 samples give 8000 MeasuredData rows for engine 1; the constructor of
// TChartingWindow and the per-unit loop of StatementsAlone both go by these counts.
constexpr int kChartUnits = 16;
constexpr int kTrendChartSamples = 500;
constexpr double kDrawGoalMilliseconds = 500;

// Milliseconds per iteration of each run, by the clock of this program.
double draw_milliseconds = 0;
// Stays zero when StatementsAlone has not run, and the summary then leaves out both its line and
// the ratio line; draw_milliseconds above works the same way for DrawChart.
double statements_milliseconds = 0;

// Starts counting at construction, so the time it gives covers whatever happens between its
// declaration and the call to Milliseconds.
class TStopwatch {
 public:
  double Milliseconds() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::filesystem::path TrendChartBenchFolder() {
  // The process id in the name keeps runs made at the same time from sharing database files; the
  // summary callback removes the folder at the end.
  return std::filesystem::temp_directory_path() / ("korvex-trend-bench-" + std::to_string(getpid()));
}

// The program's window on a vessel database with one engine ME1 of 16 units and 500 samples.
struct TChartingWindow {
  TChartingWindow() {
    std::filesystem::create_directories(TrendChartBenchFolder() / "Data");
    const std::filesystem::path file = TrendChartBenchFolder() / "Data" / "ShipData.qvx";
    app::CreateVesselDatabase(file);
    {
      // The block ends the database object's life before the forms are created on the same file.
      qvx::TQVXDatabase database;
      database.SetDatabaseName("TrendBench");
      database.SetDatabaseFileName(file.string());
      database.Open();
      // All inserts go into one transaction, committed below.
      database.StartTransaction();
      auto run = [](const std::string& statement) {
        qvx::TQVXQuery query;
        query.SetDatabaseName("TrendBench");
        query.SetSQL(statement);
        query.ExecSQL();
      };
      run("INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, BNLowAlarm, BNHighAlarm, FELowAlarm, "
          "FEHighAlarm) VALUES ('ME1', 16, 10, 50, 150, 200)");
      for (int sample = 1; sample <= kTrendChartSamples; ++sample) {
        // Sample 1 is dated '2/2/1995' with 1024 running hours, and sample 500 is dated
        // '9/25/2007' with 13000; the hours rise by 24 per sample.
        run("INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours) VALUES (1, '" +
            std::to_string(1 + sample % 12) + "/" + std::to_string(1 + sample % 28) + "/" +
            std::to_string(1995 + sample / 40) + "', " + std::to_string(1000 + 24 * sample) + ")");
        for (int unit = 1; unit <= kChartUnits; ++unit)
          run("INSERT INTO MeasuredData VALUES (" + std::to_string(sample) + ", " + std::to_string(unit) +
              ", 1, " + std::to_string(20 + (sample * 7 + unit * 13) % 180) + ", " +
              std::to_string(30 + (sample + unit) % 40) + ", 0.5, null)");
      }
      database.Commit(true);
    }
    forms = std::make_unique<app::TApplicationForms>(prompts, TrendChartBenchFolder());
    app::TFormMain& main = forms->FormMain();
    main.show();
    main.SelectPage(app::pgCharting);
    // ME1, Engine Running Hours, Iron (ppm); the lists are reached as objects, by their names.
    for (const char* list : {"ComboEquip", "ComboXAxis", "ComboYAxis"})
      main.findChild<QObject*>(list)->setProperty("currentIndex", 1);
    // Lets the events queued by show() and by the three list changes be handled before the first
    // measured draw.
    QCoreApplication::processEvents();
  }
  ~TChartingWindow() { forms.reset(); }

  app::TUnattendedPrompts prompts;
  std::unique_ptr<app::TApplicationForms> forms;
};

TChartingWindow& Window() {
  // Built on first use and never destroyed at static teardown; the summary callback deletes it,
  // while the application object from main still exists. Both benchmarks call this before starting
  // their stopwatch, so the setup never counts in either time.
  static TChartingWindow* window = new TChartingWindow();
  return *window;
}

void DrawChart(benchmark::State& state) {
  app::TFormMain& main = Window().forms->FormMain();
  TStopwatch stopwatch;
  for (auto _ : state) {
    main.cmdDrawChartClick();
    // The first paint, alarm lines included.
    benchmark::DoNotOptimize(main.Charting().Chart->RenderImage());
  }
  // For example, 10 iterations taking 3200 ms in all give 320 ms per draw.
  draw_milliseconds = stopwatch.Milliseconds() / static_cast<double>(state.iterations());
  state.counters["series"] = static_cast<double>(main.Charting().Chart->Series().size());
}

void StatementsAlone(benchmark::State& state) {
  // Makes sure the database exists and is filled even when this benchmark runs alone.
  Window();
  size_t rows = 0;
  TStopwatch stopwatch;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports one pass: up to 16 × 500 = 8000 rows.
    rows = 0;
    qvx::TQVXQuery query;
    query.SetDatabaseName(app::kShipDatabaseName);
    for (int unit = 1; unit <= kChartUnits; ++unit) {
      app::PrepareTrendQuery(query, 1, "", "", unit);
      query.Open();
      for (; !query.Eof(); query.Next()) {
        benchmark::DoNotOptimize(query.FieldByName("EngineRunningHours").AsString());
        benchmark::DoNotOptimize(query.FieldByName("Iron").AsString());
        ++rows;
      }
      // Closed before the same query object is prepared again for the next unit.
      query.Close();
    }
  }
  statements_milliseconds = stopwatch.Milliseconds() / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a QT_QPA_PLATFORM already set in the environment; otherwise the
  // offscreen platform lets the forms run without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  app::TUnattendedPrompts prompts;
  app::TKorvexApplication application(argc, argv, prompts);
  app::TProgramEngine engine;
  benchmark::RegisterBenchmark("TrendChart/draw", DrawChart)->Unit(benchmark::kMillisecond)->Iterations(10);
  benchmark::RegisterBenchmark("TrendChart/statements", StatementsAlone)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter&) {
    std::printf("\nTrend chart of %d units with %d samples each:\n", kChartUnits, kTrendChartSamples);
    if (draw_milliseconds > 0)
      std::printf("  %-52s %8.1f ms   goal under %.0f ms: %s\n", "Draw Chart with its first paint",
                  draw_milliseconds, kDrawGoalMilliseconds,
                  draw_milliseconds < kDrawGoalMilliseconds ? "met" : "NOT MET");
    if (statements_milliseconds > 0)
      std::printf("  %-52s %8.1f ms\n", "the 16 statements alone", statements_milliseconds);
    if (draw_milliseconds > 0 && statements_milliseconds > 0)
      std::printf("  %-52s %8.2fx\n", "draw as a multiple of its statements",
                  draw_milliseconds / statements_milliseconds);
    // Tears down the forms before their folder is removed.
    delete &Window();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(TrendChartBenchFolder(), ignored);
  });
}
