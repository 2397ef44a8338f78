// The system's own table work on a database file beside SQLite on a file of the same machine, in
// the same run: a 24-column sample table with a unique index on its key,
//   (a) 100 000 rows inserted in one transaction,
//   (b) 1 000 rows each committed on its own,
//   (c) 10 000 lookups of random keys through the unique index (fixed seed),
//   (d) a full scan in index order,
// each printed as our time divided by SQLite's.
//
// SQLite runs with synchronous=FULL, 4096-byte pages and its default rollback journal
// (journal_mode=DELETE) and the engine's page cache budget of 1000 pages: like the engine it writes the
// changed pages into the file itself at commit and is durable when the commit returns. WAL appends to a log
// instead and is measured beside it for the single-row commits only, for information. Both sides check the
// unique key on insert and read every column of every row they fetch.
//
// The files live in a fresh folder under $TMPDIR (else /tmp); point TMPDIR at the disk to
// measure.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench/disk_table_engine.h"
#include "bench/run_benchmarks.h"
#include "bench/sample_rows.h"
#include "bench/sqlite_peer.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::EngineSampleTable;
using korvex_bench::SampleRow;

constexpr int32_t kBulkRows = 100000;
constexpr int32_t kCommittedRows = 1000;
constexpr int32_t kLookups = 10000;

const std::vector<SampleRow>& BulkRows() {
  static const std::vector<SampleRow> rows = korvex_bench::MakeSampleRows(kBulkRows, 7);
  return rows;
}

const std::vector<SampleRow>& CommittedRows() {
  static const std::vector<SampleRow> rows = korvex_bench::MakeSampleRows(kCommittedRows, 11);
  return rows;
}

const std::vector<int32_t>& LookupKeys() {
  static const std::vector<int32_t> keys = [] {
    std::mt19937 random(23);
    std::vector<int32_t> out(kLookups);
    for (int32_t& key : out) key = 1 + static_cast<int32_t>(random() % kBulkRows);
    return out;
  }();
  return keys;
}

void RemoveDatabase(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);
}

class SqliteSampleTable {
 public:
  SqliteSampleTable(const std::string& path, bool create, const char* journal_mode = "DELETE") {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
    korvex_bench::Exec(db_, "PRAGMA page_size=4096");
    korvex_bench::Exec(db_, (std::string("PRAGMA journal_mode=") + journal_mode).c_str());
    korvex_bench::Exec(db_, "PRAGMA synchronous=FULL");
    // The page cache budget of the engine: 1000 pages of 4096 bytes.
    korvex_bench::Exec(db_, "PRAGMA cache_size=1000");
    if (create) {
      korvex_bench::Exec(db_,
                         "CREATE TABLE SampleData(SampleID INTEGER, EngineID INTEGER, SampleDate INTEGER,"
                         " ReceivedAt INTEGER, RunningHours INTEGER, EngineSpeed REAL,"
                         " ActualOutput REAL, ActualOutputUnit TEXT, FuelSulphur REAL, FuelViscosity REAL,"
                         " ScavengeTemperature REAL, ScavengePressure REAL, CylOilFeedRate REAL,"
                         " CylOilFeedRateUnit TEXT, CylOilConsumption REAL, MeasuredAt TEXT,"
                         " PistonCleaningRing TEXT, LubricatorType TEXT, LubricantName TEXT, UnitCount "
                         "INTEGER, Iron REAL, BN REAL,"
                         " Water REAL, Remarks TEXT)");
      korvex_bench::Exec(db_, "CREATE UNIQUE INDEX BySampleID ON SampleData(SampleID)");
    }
  }
  ~SqliteSampleTable() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(lookup_);
    sqlite3_close(db_);
  }

  void Insert(const std::vector<SampleRow>& rows, bool one_transaction) {
    if (insert_ == nullptr) {
      Prepare("INSERT INTO SampleData VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", insert_);
    }
    if (one_transaction) korvex_bench::Exec(db_, "BEGIN");
    for (const SampleRow& row : rows) {
      int column = 0;
      const auto integer = [&](int64_t value) { sqlite3_bind_int64(insert_, ++column, value); };
      const auto real = [&](double value) { sqlite3_bind_double(insert_, ++column, value); };
      const auto text = [&](const std::string& value) {
        sqlite3_bind_text(insert_, ++column, value.c_str(), static_cast<int>(value.size()), SQLITE_STATIC);
      };
      integer(row.sample_id);
      integer(row.engine_id);
      integer(row.sample_date);
      integer(int64_t{row.received_day} * 86400000 + row.received_ms);
      integer(row.running_hours);
      real(row.engine_speed);
      real(row.actual_output);
      text(row.output_unit);
      real(row.fuel_sulphur);
      real(row.fuel_viscosity);
      real(row.scavenge_temperature);
      real(row.scavenge_pressure);
      real(row.feed_rate);
      text(row.feed_rate_unit);
      real(row.oil_consumption);
      text(row.measured_at);
      text(row.cleaning_ring);
      text(row.lubricator_type);
      text(row.oil_name);
      integer(row.unit_count);
      real(row.iron);
      real(row.bn);
      real(row.water);
      text(row.remarks);
      if (sqlite3_step(insert_) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert_);
    }
    if (one_transaction) korvex_bench::Exec(db_, "COMMIT");
  }

  double Lookup(const std::vector<int32_t>& keys) {
    if (lookup_ == nullptr) Prepare("SELECT * FROM SampleData WHERE SampleID = ?", lookup_);
    double sum = 0;
    for (int32_t key : keys) {
      sqlite3_bind_int(lookup_, 1, key);
      if (sqlite3_step(lookup_) != SQLITE_ROW || sqlite3_column_int(lookup_, 0) != key) std::abort();
      sum += ReadRow(lookup_);
      sqlite3_reset(lookup_);
    }
    return sum;
  }

  double ScanInIndexOrder(int64_t expected_rows) {
    sqlite3_stmt* select = nullptr;
    Prepare("SELECT * FROM SampleData ORDER BY SampleID", select);
    double sum = 0;
    int64_t rows = 0;
    int32_t last = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const int32_t id = sqlite3_column_int(select, 0);
      if (id <= last) std::abort();
      last = id;
      sum += ReadRow(select);
      ++rows;
    }
    sqlite3_finalize(select);
    if (rows != expected_rows) std::abort();
    return sum;
  }

 private:
  void Prepare(const char* sql, sqlite3_stmt*& statement) {
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  }

  // Every column of the row, as the engine side reads every field.
  static double ReadRow(sqlite3_stmt* row) {
    double sum = 0;
    for (int column = 0; column < korvex_bench::kSampleColumns; ++column) {
      switch (sqlite3_column_type(row, column)) {
        case SQLITE_INTEGER:
          sum += static_cast<double>(sqlite3_column_int64(row, column));
          break;
        case SQLITE_FLOAT:
          sum += sqlite3_column_double(row, column);
          break;
        case SQLITE_TEXT:
          sum += sqlite3_column_bytes(row, column) + sqlite3_column_text(row, column)[0];
          break;
        default:
          break;
      }
    }
    return sum;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
};

struct DiskTableEngineSide {
  using Table = EngineSampleTable;
  static constexpr const char* kSuffix = ".qvx";
  static std::unique_ptr<Table> Open(const std::string& path, bool create) {
    return std::make_unique<Table>(path, create);
  }
};

struct DiskTableSqliteSide {
  using Table = SqliteSampleTable;
  static constexpr const char* kSuffix = ".sqlite";
  static std::unique_ptr<Table> Open(const std::string& path, bool create) {
    return std::make_unique<Table>(path, create);
  }
};

struct SqliteWalSide {
  using Table = SqliteSampleTable;
  static constexpr const char* kSuffix = ".wal.sqlite";
  static std::unique_ptr<Table> Open(const std::string& path, bool create) {
    return std::make_unique<Table>(path, create, "WAL");
  }
};

// (a) and (b): each iteration inserts into a new file; only the inserts and their commits are
// timed.
template <class Side>
void BM_DiskInsert(benchmark::State& state, bool one_transaction) {
  const std::vector<SampleRow>& rows = one_transaction ? BulkRows() : CommittedRows();
  const std::string path = BenchFolder() + "/insert" + Side::kSuffix;
  for (auto _ : state) {
    RemoveDatabase(path);
    auto table = Side::Open(path, true);
    const auto start = std::chrono::steady_clock::now();
    table->Insert(rows, one_transaction);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Untimed: every row is there, in key order.
    benchmark::DoNotOptimize(table->ScanInIndexOrder(static_cast<int64_t>(rows.size())));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
  RemoveDatabase(path);
}

// (c) and (d) read a file of the 100 000 rows, written once per side and run, and opened
// anew before the reads as the program opens its database.
template <class Side>
std::unique_ptr<typename Side::Table> OpenFilledTable() {
  const std::string path = BenchFolder() + "/filled" + Side::kSuffix;
  static bool written = false;
  if (!written) {
    RemoveDatabase(path);
    Side::Open(path, true)->Insert(BulkRows(), true);
    written = true;
  }
  return Side::Open(path, false);
}

template <class Side>
void BM_Lookup(benchmark::State& state) {
  auto table = OpenFilledTable<Side>();
  for (auto _ : state) benchmark::DoNotOptimize(table->Lookup(LookupKeys()));
  state.SetItemsProcessed(state.iterations() * kLookups);
}

template <class Side>
void BM_DiskScanInIndexOrder(benchmark::State& state) {
  auto table = OpenFilledTable<Side>();
  for (auto _ : state) benchmark::DoNotOptimize(table->ScanInIndexOrder(kBulkRows));
  state.SetItemsProcessed(state.iterations() * kBulkRows);
}

// The write benchmarks run a fixed number of iterations on manual time, the read benchmarks for
// a minimum time, and their runs are named so.
constexpr int kWriteIterations = 2;
constexpr double kReadMinTime = 1.5;

std::string RunName(const std::string& name, bool write) {
  if (write) return name + "/iterations:" + std::to_string(kWriteIterations) + "/manual_time";
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "/min_time:%0.3f", kReadMinTime);
  return name + suffix;
}

struct DiskTableGoal {
  const char* title;
  const char* name;
  bool write;
  double at_most;
};

const DiskTableGoal kDiskTableGoals[] = {
    {"(a) insert 100k, one transaction", "BulkInsert", true, 1.0},
    {"(b) 1000 rows, a commit each", "CommittedInserts", true, 1.0},
    {"(c) 10k key lookups", "Lookup", false, 1.0},
    {"(d) full scan in index order", "ScanInIndexOrder", false, 1.0},
};

void PrintDiskTableRatios(const bench::RecordingReporter& reporter) {
  std::printf(
      "\nDisk table time as a multiple of SQLite %s's (rollback journal, synchronous=FULL; below 1: "
      "faster):\n",
      sqlite3_libversion());
  for (const DiskTableGoal& goal : kDiskTableGoals) {
    const std::string ours = std::string(goal.name) + "/engine";
    const std::string peer = std::string(goal.name) + "/sqlite";
    if (const auto ratio = reporter.TimeRatio(RunName(ours, goal.write), RunName(peer, goal.write))) {
      std::printf("  %-34s %6.2fx   goal at most %.1fx: %s\n", goal.title, *ratio, goal.at_most,
                  *ratio <= goal.at_most ? "met" : "NOT MET");
    }
  }
  if (const auto ratio = reporter.TimeRatio(RunName("CommittedInserts/engine", true),
                                            RunName("CommittedInserts/sqlite_wal", true))) {
    std::printf("  %-34s %6.2fx   (information: SQLite in WAL mode)\n", "(b) against WAL", *ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Single runs of the write benchmarks: each is thousands of rows (or durable commits) and a
  // new file, so that the whole program stays well under a minute.
  bench::RegisterTimedRuns("BulkInsert/engine", kWriteIterations, BM_DiskInsert<DiskTableEngineSide>, true);
  bench::RegisterTimedRuns("BulkInsert/sqlite", kWriteIterations, BM_DiskInsert<DiskTableSqliteSide>, true);
  bench::RegisterTimedRuns("CommittedInserts/engine", kWriteIterations, BM_DiskInsert<DiskTableEngineSide>,
                           false);
  bench::RegisterTimedRuns("CommittedInserts/sqlite", kWriteIterations, BM_DiskInsert<DiskTableSqliteSide>,
                           false);
  bench::RegisterTimedRuns("CommittedInserts/sqlite_wal", kWriteIterations, BM_DiskInsert<SqliteWalSide>,
                           false);
  // The reads go through a page cache much smaller than the file, so single runs vary with
  // the machine's load: each read benchmark runs for a while.
  const auto reads = [](benchmark::internal::Benchmark* b) {
    b->MinTime(kReadMinTime)->Unit(benchmark::kMillisecond);
  };
  reads(benchmark::RegisterBenchmark("Lookup/engine", BM_Lookup<DiskTableEngineSide>));
  reads(benchmark::RegisterBenchmark("Lookup/sqlite", BM_Lookup<DiskTableSqliteSide>));
  reads(
      benchmark::RegisterBenchmark("ScanInIndexOrder/engine", BM_DiskScanInIndexOrder<DiskTableEngineSide>));
  reads(
      benchmark::RegisterBenchmark("ScanInIndexOrder/sqlite", BM_DiskScanInIndexOrder<DiskTableSqliteSide>));
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    PrintDiskTableRatios(reporter);
    RemoveDatabase(BenchFolder() + "/filled.qvx");
    RemoveDatabase(BenchFolder() + "/filled.sqlite");
    std::error_code ignored;
    std::filesystem::remove(BenchFolder(), ignored);
  });
}
