// General SQL beside SQLite: generated statements of several shapes (bench/sql_general_shapes.h),
// each text sent through a query component of its own on a disk database, as the program sends
// its statements, against SQLite preparing, stepping and finalizing each text on a file with the
// same schema and rows (synchronous=FULL, ANALYZE run); every column of every row is read on both
// sides:
//   (a) 1,000 single-table queries over a 30-row table: arithmetic, CASE, subqueries, ORDER BY;
//   (b) 2,000 compound SELECTs (UNION, UNION ALL, INTERSECT, EXCEPT of 2-5 blocks; IN lists, OR
//       trees, BETWEEN, LIKE) over 100-row tables with 4 indexes each;
//   (c) 732 comma joins with chains of equalities in WHERE over 10-row tables;
//   (d) 30 statements with correlated IN and EXISTS subqueries under joins (a CROSS JOIN with TOP
//       and ORDER BY among them) over 3 tables;
//   (e)-(g) mixed queries (joins, grouping, DISTINCT, TOP, subqueries, set operations, derived
//       tables) over tables of 100-300, 200-600 and 1,000-3,000 rows whose keys repeat.
// Each shape prints its statements, our time, SQLite's and their ratio, and the statements whose
// row counts differ between the two, so that the benchmark checks what it measures. Goal: at most
// SQLite's time.
//
// Where this engine is very slow today a shape would take hours, so the run is bounded:
// - KORVEX_GENERAL_BENCH_SECONDS (default 30): the time our side may spend on one shape; it stops
//   after the statement that passes it (a statement is never cut short), and SQLite runs the same
//   statements;
// - KORVEX_GENERAL_BENCH_JOIN_TABLES (default "4-6"): the fewest and most tables of a join of (c);
//   "4-17" gives the long chains, of which one statement may take minutes here;
// - KORVEX_GENERAL_BENCH_CORRELATED_ROWS (default 400): the rows of each table of (d);
// - KORVEX_GENERAL_BENCH_STATEMENTS (default all): the most statements of a shape, so that a
//   profile under callgrind meets a fixed set of statements;
// - KORVEX_GENERAL_BENCH_KINDS (set to 1): the summary also sums the times of each form of
//   statement of a shape whose generator names its forms, on both sides;
// - KORVEX_GENERAL_BENCH_FORM (a form's number): only the statements of that form run, of the
//   shapes whose generator names its forms, so that a profile meets one form alone.
// One shape alone: --benchmark_filter=Joins (the names are the shapes' own, e.g. Mixed200to600).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine_ship_data.h"
#include "bench/run_benchmarks.h"
#include "bench/sql_general_shapes.h"
#include "bench/sqlite_peer.h"
#include "engine/query/query_component.h"
#include "platform/data/field.h"

namespace {

using korvex_bench::Exec;
using korvex_bench::SideOf;
using korvex_bench::TGeneralShape;

// ---- the run's bounds ----

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  int value = 0;
  return text != nullptr && std::sscanf(text, "%d", &value) == 1 && value > 0 ? value : fallback;
}

double ShapeSeconds() {
  return EnvironmentNumber("KORVEX_GENERAL_BENCH_SECONDS", 30);
}

size_t ShapeStatements() {
  return static_cast<size_t>(EnvironmentNumber("KORVEX_GENERAL_BENCH_STATEMENTS", 1 << 30));
}

std::pair<int, int> JoinTables() {
  int fewest = 4;
  int most = 6;
  if (const char* text = std::getenv("KORVEX_GENERAL_BENCH_JOIN_TABLES")) {
    int low = 0;
    int high = 0;
    if (std::sscanf(text, "%d-%d", &low, &high) == 2 && low >= 2 && low <= high && high <= 64) {
      fewest = low;
      most = high;
    }
  }
  return {fewest, most};
}

// The shapes of the run, made once.
const std::vector<TGeneralShape>& Shapes() {
  static const std::vector<TGeneralShape> shapes = [] {
    const auto [fewest, most] = JoinTables();
    std::vector<TGeneralShape> made;
    made.push_back(korvex_bench::SingleTableShape(1000));
    made.push_back(korvex_bench::CompoundShape(2000));
    made.push_back(korvex_bench::JoinShape(732, fewest, most));
    made.push_back(
        korvex_bench::CorrelatedShape(30, EnvironmentNumber("KORVEX_GENERAL_BENCH_CORRELATED_ROWS", 400)));
    made.push_back(korvex_bench::MixedShape("Mixed100to300", 1000, 100, 300, 20260505));
    made.push_back(korvex_bench::MixedShape("Mixed200to600", 1000, 200, 600, 20260606));
    made.push_back(korvex_bench::MixedShape("Mixed1000to3000", 400, 1000, 3000, 20260707));
    if (const char* text = std::getenv("KORVEX_GENERAL_BENCH_FORM")) {
      int form = -1;
      if (std::sscanf(text, "%d", &form) == 1 && form >= 0) {
        for (TGeneralShape& shape : made) {
          std::erase_if(shape.statements, [form](const korvex_bench::TGeneralStatement& statement) {
            return statement.kind >= 0 && statement.kind != form;
          });
        }
      }
    }
    return made;
  }();
  return shapes;
}

// ---- the two sides ----

class SqlGeneralEngineSide {
 public:
  SqlGeneralEngineSide() : database_("GeneralSql.qvx") {
    for (const TGeneralShape& shape : Shapes())
      for (const std::string& text : shape.tables) database_.Run(text);
    database_.Run("START TRANSACTION");
    for (const TGeneralShape& shape : Shapes())
      for (const std::string& text : shape.rows) database_.Run(text);
    database_.Run("COMMIT");
  }

  // Opens the text and reads every column of every row: the number of rows, or -1 when the
  // engine refused the text (error gets its message).
  int64_t Select(const std::string& text, std::string& error) {
    try {
      return database_.Select(text);
    } catch (const std::exception& refusal) {
      // A refused statement is reported beside the times and the run goes on to the next one.
      error = refusal.what();
      return -1;
    }
  }

 private:
  korvex_bench::EngineShipData database_;
};

class SqlGeneralSqliteSide {
 public:
  SqlGeneralSqliteSide() {
    db_ = korvex_bench::OpenNewDurableDatabase("GeneralSql.sqlite");
    Exec(db_, "BEGIN");
    for (const TGeneralShape& shape : Shapes()) {
      for (const std::string& text : shape.tables) Exec(db_, text.c_str());
      for (const std::string& text : shape.rows) Exec(db_, text.c_str());
    }
    Exec(db_, "COMMIT");
    Exec(db_, "ANALYZE");
  }
  ~SqlGeneralSqliteSide() { sqlite3_close(db_); }

  int64_t Select(const std::string& text) { return korvex_bench::ReadAllRows(db_, text); }

 private:
  sqlite3* db_ = nullptr;
};

// ---- the runs ----

// What the two runs of a shape measured, statement by statement.
struct TShapeResult {
  // Rows of each statement run on our side (-1: refused), in order, and its time; SQLite's of the
  // same ones.
  std::vector<int64_t> engine_rows;
  std::vector<double> engine_times;
  std::vector<std::string> engine_errors;
  std::vector<int64_t> sqlite_rows;
  std::vector<double> sqlite_times;
  bool engine_ran = false;
  bool sqlite_ran = false;
};

double Sum(const std::vector<double>& times) {
  double sum = 0;
  for (double time : times) sum += time;
  return sum;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunEngine(benchmark::State& state, const TGeneralShape& shape, TShapeResult& result) {
  SqlGeneralEngineSide& side = SideOf<SqlGeneralEngineSide>();
  const double cap = ShapeSeconds();
  const size_t most = ShapeStatements();
  for (auto _ : state) {
    result = TShapeResult{};
    double seconds = 0;
    for (const korvex_bench::TGeneralStatement& statement : shape.statements) {
      if (seconds >= cap || result.engine_rows.size() >= most) break;
      std::string error;
      const auto start = std::chrono::steady_clock::now();
      const int64_t rows = side.Select(statement.own, error);
      const double time = SecondsSince(start);
      seconds += time;
      result.engine_rows.push_back(rows);
      result.engine_times.push_back(time);
      result.engine_errors.push_back(error);
    }
    result.engine_ran = true;
    state.SetIterationTime(seconds);
    state.counters["statements"] = static_cast<double>(result.engine_rows.size());
  }
}

// The statements our side ran (all of them when it did not run).
void RunSqlite(benchmark::State& state, const TGeneralShape& shape, TShapeResult& result) {
  SqlGeneralSqliteSide& side = SideOf<SqlGeneralSqliteSide>();
  const size_t count = result.engine_ran ? result.engine_rows.size() : shape.statements.size();
  for (auto _ : state) {
    result.sqlite_rows.clear();
    result.sqlite_times.clear();
    for (size_t i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const int64_t rows = side.Select(shape.statements[i].sqlite);
      result.sqlite_times.push_back(SecondsSince(start));
      result.sqlite_rows.push_back(rows);
    }
    result.sqlite_ran = true;
    state.SetIterationTime(Sum(result.sqlite_times));
    state.counters["statements"] = static_cast<double>(count);
  }
}

void PrintSqlGeneralSummary(const std::vector<TGeneralShape>& shapes,
                            const std::vector<TShapeResult>& results) {
  std::printf(
      "\nGeneral SQL, each text prepared anew on both sides: our time beside SQLite %s's (ratio below 1: "
      "faster; goal at most 1). Our side stops a shape after %.0f s. \"agreeing\": the ratio over the "
      "statements whose row counts agree.\n",
      sqlite3_libversion(), ShapeSeconds());
  std::printf("  %-44s %11s %9s %9s %9s %9s %7s %7s %7s\n", "shape", "statements", "ours (s)", "SQLite(s)",
              "ratio", "agreeing", "with", "counts", "refused");
  std::printf("  %-44s %11s %9s %9s %9s %9s %7s %7s %7s\n", "", "", "", "", "", "", "rows", "differ",
              "by us");
  for (size_t s = 0; s < shapes.size(); ++s) {
    const TShapeResult& result = results[s];
    if (!result.engine_ran || !result.sqlite_ran) continue;
    int differ = 0;
    int refused = 0;
    int with_rows = 0;
    double agreeing_engine = 0;
    double agreeing_sqlite = 0;
    for (size_t i = 0; i < result.engine_rows.size() && i < result.sqlite_rows.size(); ++i) {
      with_rows += result.sqlite_rows[i] > 0 ? 1 : 0;
      if (result.engine_rows[i] < 0) {
        ++refused;
      } else if (result.engine_rows[i] != result.sqlite_rows[i]) {
        ++differ;
      } else {
        agreeing_engine += result.engine_times[i];
        agreeing_sqlite += result.sqlite_times[i];
      }
    }
    const std::string statements =
        std::to_string(result.engine_rows.size()) + "/" + std::to_string(shapes[s].statements.size());
    const double engine = Sum(result.engine_times);
    const double sqlite = Sum(result.sqlite_times);
    std::printf("  %-44s %11s %9.3f %9.3f %8.2fx %8.2fx %7d %7d %7d\n", shapes[s].title.c_str(),
                statements.c_str(), engine, sqlite, sqlite > 0 ? engine / sqlite : 0,
                agreeing_sqlite > 0 ? agreeing_engine / agreeing_sqlite : 0, with_rows, differ, refused);
  }
  // The first statements of each shape whose counts differ or that our side refused.
  for (size_t s = 0; s < shapes.size(); ++s) {
    const TShapeResult& result = results[s];
    int shown = 0;
    for (size_t i = 0; i < result.engine_rows.size() && i < result.sqlite_rows.size() && shown < 5; ++i) {
      if (result.engine_rows[i] < 0) {
        std::printf("  %s: refused by us: %s\n    %s\n", shapes[s].name.c_str(),
                    result.engine_errors[i].c_str(), shapes[s].statements[i].own.c_str());
        ++shown;
      } else if (result.engine_rows[i] != result.sqlite_rows[i]) {
        std::printf("  %s: %lld rows here, %lld in SQLite:\n    %s\n", shapes[s].name.c_str(),
                    static_cast<long long>(result.engine_rows[i]),
                    static_cast<long long>(result.sqlite_rows[i]), shapes[s].statements[i].own.c_str());
        ++shown;
      }
    }
  }
}

// Our time and SQLite's summed by the generator's form of statement, where it names them.
void PrintKindBreakdown(const std::vector<TGeneralShape>& shapes, const std::vector<TShapeResult>& results) {
  if (EnvironmentNumber("KORVEX_GENERAL_BENCH_KINDS", 0) == 0) return;
  for (size_t s = 0; s < shapes.size(); ++s) {
    const TShapeResult& result = results[s];
    std::map<int, std::array<double, 3>> kinds;  // form: ours, SQLite's, statements
    for (size_t i = 0; i < result.engine_times.size() && i < result.sqlite_times.size(); ++i) {
      const int kind = shapes[s].statements[i].kind;
      if (kind < 0) continue;
      std::array<double, 3>& sums = kinds[kind];
      sums[0] += result.engine_times[i];
      sums[1] += result.sqlite_times[i];
      sums[2] += 1;
    }
    if (kinds.empty()) continue;
    std::printf("  %s by form: %5s %11s %9s %9s %8s\n", shapes[s].name.c_str(), "form", "statements",
                "ours (ms)", "SQLite(ms)", "ratio");
    for (const auto& [kind, sums] : kinds) {
      std::printf("  %*s %5d %11.0f %9.2f %9.2f %7.2fx\n", static_cast<int>(shapes[s].name.size() + 8), "",
                  kind, sums[2], sums[0] * 1e3, sums[1] * 1e3, sums[1] > 0 ? sums[0] / sums[1] : 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<TGeneralShape>& shapes = Shapes();
  // Both databases are filled before any time is taken.
  SideOf<SqlGeneralEngineSide>();
  SideOf<SqlGeneralSqliteSide>();
  std::vector<TShapeResult> results(shapes.size());
  for (size_t s = 0; s < shapes.size(); ++s) {
    const TGeneralShape& shape = shapes[s];
    TShapeResult& result = results[s];
    bench::RegisterTimedRuns((shape.name + "/engine").c_str(), 1,
                             [&shape, &result](benchmark::State& state) { RunEngine(state, shape, result); });
    bench::RegisterTimedRuns((shape.name + "/sqlite").c_str(), 1,
                             [&shape, &result](benchmark::State& state) { RunSqlite(state, shape, result); });
  }
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter&) {
    PrintSqlGeneralSummary(shapes, results);
    PrintKindBreakdown(shapes, results);
    korvex_bench::RemoveBenchFolder();
  });
}
