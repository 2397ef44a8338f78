// The cost of reading under a table read lock in a database shared by several processes: the
// engine takes ltRead on a table (whole-file lock, a test of the other slots' bytes, its own
// byte), re-reads a small counters file with the page currency test, and gives the lock back;
// beside SQLite opening a read transaction, reading one row by its key and ending it, on a file
// in journal_mode=DELETE and in journal_mode=WAL. Also a session's connect and disconnect
// through the sessions file of 500 slots.
//
// The files live in a fresh folder under $TMPDIR (else /tmp).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/storage/active_sessions_file.h"
#include "engine/storage/system_directory.h"
#include "engine/storage/system_session.h"
#include "engine/storage/table_list_file.h"
#include "engine/storage/table_lock_manager.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;
using qvx::kSystemSession;

constexpr int32_t kSlots = 500;

// A shared database with its system files, one table's locks file and a 64-byte counters file.
struct SharedDatabase {
  explicit SharedDatabase(const std::string& path) : path_(path) {
    {
      qvx::TQVXDiskPageManager creator(rtl::PosixFileSystem());
      creator.CreateDatabaseFile(path, {}, 4096, 8);
      qvx::TQVXSystemDirectory directory(creator);
      qvx::TQVXActiveSessionsFile sessions(creator);
      qvx::TQVXTableListFile tables(creator);
      directory.CreateFile();
      directory.AddSystemFile(qvx::sfActiveSessions, sessions.CreateFile(kSlots));
      directory.AddSystemFile(qvx::sfTableList, tables.CreateFile());
      directory.SaveToFile();
      qvx::TQVXTableLocksFile locks(creator);
      locks_page_ = locks.CreateFile(kSlots);
      qvx::TQVXInternalDBTransactedAccessFile counters(creator, qvx::ptTableMostUpdated);
      counters.CreateFile(kSystemSession);
      const std::vector<uint8_t> values(64, 7);
      counters.WriteFile(kSystemSession, values.data(), 64, qvx::caNone, 0);
      counters_page_ = counters.StartPageNo();
      creator.ApplySessionPages(kSystemSession);
    }
    bool read_only = false;
    bool needs_repair = false;
    bool multi_user = true;
    manager_.OpenDatabaseFile(path, {}, read_only, needs_repair, false, multi_user);
  }
  ~SharedDatabase() {
    manager_.CloseDatabaseFile();
    std::filesystem::remove(path_);
  }
  std::string path_;
  qvx::TQVXDiskPageManager manager_{rtl::PosixFileSystem()};
  int32_t locks_page_ = -1;
  int32_t counters_page_ = -1;
};

void EngineLockedRead(benchmark::State& state) {
  SharedDatabase database(BenchFolder() + "/locks.qvx");
  qvx::TQVXDatabaseTableLockManager locks(kSlots, database.manager_);
  qvx::TQVXTableLocksFile locks_file(database.manager_);
  locks_file.OpenFile(database.locks_page_);
  qvx::TQVXInternalDBTransactedAccessFile counters(database.manager_, qvx::ptTableMostUpdated);
  counters.OpenFile(database.counters_page_);
  uint8_t values[64];
  for (auto _ : state) {
    if (!locks.LockTable(0, qvx::ltRead, locks_file, 1, 0, false, false)) std::abort();
    counters.ReadFile(0, values, sizeof values, true);
    benchmark::DoNotOptimize(values[0]);
    locks.UnlockTable(0, qvx::ltRead, false, false, locks_file);
  }
  state.SetItemsProcessed(state.iterations());
}

void SqliteLockedRead(benchmark::State& state, const char* journal_mode) {
  const std::string path = BenchFolder() + "/locks-" + journal_mode + ".sqlite";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, (std::string("PRAGMA journal_mode=") + journal_mode).c_str());
  Exec(db, "CREATE TABLE counters(id INTEGER PRIMARY KEY, stamp INTEGER)");
  Exec(db, "INSERT INTO counters(stamp) VALUES(7)");
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "SELECT stamp FROM counters WHERE id = 1", -1, &select, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  for (auto _ : state) {
    sqlite3_step(begin);
    sqlite3_reset(begin);
    if (sqlite3_step(select) != SQLITE_ROW) std::abort();
    benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);  // the shared lock is taken by the read and kept to COMMIT
    sqlite3_step(commit);
    sqlite3_reset(commit);
  }
  state.SetItemsProcessed(state.iterations());
  for (sqlite3_stmt* statement : {begin, select, commit}) sqlite3_finalize(statement);
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

void EngineConnect(benchmark::State& state) {
  SharedDatabase database(BenchFolder() + "/connect.qvx");
  qvx::TQVXSystemDirectory directory(database.manager_);
  directory.LoadFromFile();
  qvx::TQVXActiveSessionsFile sessions(database.manager_);
  sessions.OpenFile(directory.GetSystemFilePageNo(qvx::sfActiveSessions));
  for (auto _ : state) sessions.DisconnectSession(sessions.ConnectSession());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("LockedRead/engine", EngineLockedRead);
  benchmark::RegisterBenchmark("LockedRead/sqlite_delete", SqliteLockedRead, "DELETE");
  benchmark::RegisterBenchmark("LockedRead/sqlite_wal", SqliteLockedRead, "WAL");
  benchmark::RegisterBenchmark("Connect/engine", EngineConnect);
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf("\nReads under a read lock per second, multi-user file:\n");
    bench::PrintRatesBesidePeers(reporter, "items_per_second", "LockedRead/engine",
                                 {"LockedRead/sqlite_delete", "LockedRead/sqlite_wal"});
    std::printf("Session connect and disconnect (500 slots): %.0f/s\n",
                reporter.CounterValue("items_per_second", "Connect/engine"));
  });
}
