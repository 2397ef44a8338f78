// SQL statements through the query component beside SQLite preparing each text anew
// (synchronous=FULL), on the MeasuredData table of the vessel database (unique index on
// SampleID;UnitNo):
//   (f) 1000 INSERT texts in one transaction: START TRANSACTION, one query per INSERT ...
//       VALUES text, COMMIT; against BEGIN, sqlite3_prepare_v2/step/finalize per text, COMMIT.
//   (g) UPDATE and DELETE by key: 200 texts "UPDATE MeasuredData SET Iron = ... WHERE SampleID
//       = s AND UnitNo = u", then 200 texts "DELETE FROM MeasuredData WHERE SampleID = s AND
//       UnitNo = u", each its own statement outside a transaction, over rows put in beforehand.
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

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;
using korvex_bench::SideOf;

constexpr int kInserts = 1000;
constexpr int kInsertUnitsPerSample = 8;
constexpr int kInsertTransactionRuns = 10;
constexpr int kKeyedTexts = 200;
constexpr int kKeyedRuns = 5;
// The keyed rows live in samples of their own, far from those the INSERT texts write.
constexpr int kFirstKeyedSample = 100000;

std::string KeyedWhere(int run, int i) {
  const int sample =
      kFirstKeyedSample + run * kKeyedTexts / kInsertUnitsPerSample + i / kInsertUnitsPerSample;
  return " WHERE SampleID = " + std::to_string(sample) +
         " AND UnitNo = " + std::to_string(i % kInsertUnitsPerSample + 1);
}

std::string UpdateText(int run, int i) {
  return "UPDATE MeasuredData SET Iron = " + std::to_string(i % 50) + ".5, Water = 0.4" + KeyedWhere(run, i);
}

std::string DeleteText(int run, int i) {
  return "DELETE FROM MeasuredData" + KeyedWhere(run, i);
}

// The rows the keyed texts find, as one INSERT ... VALUES text per sample.
std::vector<std::string> KeyedRowTexts() {
  std::vector<std::string> texts;
  for (int sample = 0; sample < kKeyedRuns * kKeyedTexts / kInsertUnitsPerSample; ++sample) {
    std::string text = "INSERT INTO MeasuredData VALUES ";
    for (int unit = 1; unit <= kInsertUnitsPerSample; ++unit) {
      text += (unit > 1 ? ", (" : "(") + std::to_string(kFirstKeyedSample + sample) + ", " +
              std::to_string(unit) + ", 7, 12.5, 61.5, 0.3, 1.1)";
    }
    texts.push_back(text);
  }
  return texts;
}

// The text of the i-th INSERT of run r; every run writes samples of its own.
std::string InsertText(int run, int i) {
  const int sample = run * kInserts / kInsertUnitsPerSample + i / kInsertUnitsPerSample + 1;
  const int unit = i % kInsertUnitsPerSample + 1;
  return "INSERT INTO MeasuredData VALUES (" + std::to_string(sample) + ", " + std::to_string(unit) +
         ", 7, " + std::to_string(unit * 10) + ".25, 61.5, 0.3, 1.1)";
}

class SqlStatementsEngineSide {
 public:
  SqlStatementsEngineSide() : ship_data_("ShipData.qvx") {
    Run("CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, ProductID INTEGER, Iron FLOAT, Bn "
        "FLOAT, "
        "Water FLOAT, CylOilFeedRate FLOAT, UNIQUE INDEX BySampleUnit (SampleID, UnitNo))");
    for (const std::string& text : KeyedRowTexts()) Run(text);
  }
  void Run(const std::string& text) { ship_data_.Run(text); }

  void Inserts(benchmark::State& state) {
    bench::TimeIterations(state, run_, [&](int run) {
      Run("START TRANSACTION");
      for (int i = 0; i < kInserts; ++i) Run(InsertText(run, i));
      Run("COMMIT FLUSH");
    });
  }

  // Each text runs as its own statement, in its own automatic transaction.
  void Keyed(benchmark::State& state, std::string (*text_of)(int, int)) {
    bench::TimeIterations(state, text_of == &UpdateText ? update_run_ : delete_run_, [&](int run) {
      for (int i = 0; i < kKeyedTexts; ++i) Run(text_of(run, i));
    });
  }

 private:
  korvex_bench::EngineShipData ship_data_;
  int run_ = 0;
  int update_run_ = 0;
  int delete_run_ = 0;
};

class SqlStatementsSqliteSide {
 public:
  SqlStatementsSqliteSide() {
    db_ = korvex_bench::OpenNewDurableDatabase("ShipData.sqlite");
    Exec(
        db_,
        "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, ProductID INTEGER, Iron REAL, Bn REAL, "
        "Water REAL, CylOilFeedRate REAL)");
    Exec(db_, "CREATE UNIQUE INDEX BySampleUnit ON MeasuredData (SampleID, UnitNo)");
    for (const std::string& text : KeyedRowTexts()) Exec(db_, text.c_str());
  }
  ~SqlStatementsSqliteSide() { sqlite3_close(db_); }

  // Each text is prepared anew.
  void Run(const std::string& text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
    sqlite3_finalize(statement);
  }

  void Inserts(benchmark::State& state) {
    bench::TimeIterations(state, run_, [&](int run) {
      Exec(db_, "BEGIN");
      for (int i = 0; i < kInserts; ++i) Run(InsertText(run, i));
      Exec(db_, "COMMIT");
    });
  }

  // Each text runs in autocommit.
  void Keyed(benchmark::State& state, std::string (*text_of)(int, int)) {
    bench::TimeIterations(state, text_of == &UpdateText ? update_run_ : delete_run_, [&](int run) {
      for (int i = 0; i < kKeyedTexts; ++i) Run(text_of(run, i));
    });
  }

 private:
  sqlite3* db_ = nullptr;
  int run_ = 0;
  int update_run_ = 0;
  int delete_run_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterTimedRuns("InsertTexts/engine", kInsertTransactionRuns,
                           [](benchmark::State& s) { SideOf<SqlStatementsEngineSide>().Inserts(s); });
  bench::RegisterTimedRuns("InsertTexts/sqlite", kInsertTransactionRuns,
                           [](benchmark::State& s) { SideOf<SqlStatementsSqliteSide>().Inserts(s); });
  bench::RegisterTimedRuns("UpdatesByKey/engine", kKeyedRuns, [](benchmark::State& s) {
    SideOf<SqlStatementsEngineSide>().Keyed(s, &UpdateText);
  });
  bench::RegisterTimedRuns("UpdatesByKey/sqlite", kKeyedRuns, [](benchmark::State& s) {
    SideOf<SqlStatementsSqliteSide>().Keyed(s, &UpdateText);
  });
  bench::RegisterTimedRuns("DeletesByKey/engine", kKeyedRuns, [](benchmark::State& s) {
    SideOf<SqlStatementsEngineSide>().Keyed(s, &DeleteText);
  });
  bench::RegisterTimedRuns("DeletesByKey/sqlite", kKeyedRuns, [](benchmark::State& s) {
    SideOf<SqlStatementsSqliteSide>().Keyed(s, &DeleteText);
  });
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf(
        "\nQuery component's time as a multiple of SQLite %s's (synchronous=FULL; below 1: faster):\n",
        sqlite3_libversion());
    if (const auto ratio = reporter.TimeRatio("InsertTexts/engine/iterations:10/manual_time",
                                              "InsertTexts/sqlite/iterations:10/manual_time"))
      bench::PrintGoalRatio("(f) 1000 INSERT texts in one transaction", *ratio);
    const struct {
      const char* engine;
      const char* sqlite;
      const char* title;
    } keyed_rows[] = {
        {"UpdatesByKey/engine/iterations:5/manual_time", "UpdatesByKey/sqlite/iterations:5/manual_time",
         "(g) 200 UPDATE texts by key"},
        {"DeletesByKey/engine/iterations:5/manual_time", "DeletesByKey/sqlite/iterations:5/manual_time",
         "(g) 200 DELETE texts by key"},
    };
    for (const auto& row : keyed_rows) {
      if (const auto ratio = reporter.TimeRatio(row.engine, row.sqlite))
        bench::PrintGoalRatio(row.title, *ratio);
    }
    korvex_bench::RemoveBenchFolder();
  });
}
