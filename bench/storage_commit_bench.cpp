// Pages committed per second with one dirty page per commit, each commit durable (fdatasync),
// beside SQLite committing one small row per transaction with synchronous=FULL in
// journal_mode=DELETE and journal_mode=WAL; and the cost of page encryption per algorithm code
// as the ratio of a page written and read back enciphered to the same page in clear.
//
// The files live in a fresh folder under $TMPDIR (else /tmp); point TMPDIR at the disk to
// measure.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/storage/disk_page_manager.h"

namespace {

using korvex_bench::BenchFolder;
using korvex_bench::Exec;

constexpr int32_t kCommitSession = 0;
constexpr uint16_t kCommitPageSize = 4096;

void EngineCommit(benchmark::State& state) {
  const std::string path = BenchFolder() + "/commit.qvx";
  qvx::TQVXDiskPageManager manager(rtl::PosixFileSystem());
  manager.CreateDatabaseFile(path, {}, kCommitPageSize, 8);
  qvx::TQVXPage* page = manager.AddPage(kCommitSession, qvx::ptTableRecord);
  const int32_t page_no = page->PageNo();
  manager.PutPage(page);
  manager.ApplySessionPages(kCommitSession);
  uint32_t value = 0;
  for (auto _ : state) {
    page = manager.GetPage(kCommitSession, page_no, qvx::ptTableRecord, false);
    ++value;
    std::memcpy(page->GetData(), &value, sizeof value);
    page->SetDirty(true);
    manager.PutPage(page);
    manager.ApplySessionPages(kCommitSession);
  }
  state.SetItemsProcessed(state.iterations());
  manager.CloseDatabaseFile();
  std::filesystem::remove(path);
}

void SqliteCommit(benchmark::State& state, const char* journal_mode) {
  const std::string path = BenchFolder() + "/commit-" + journal_mode + ".sqlite";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, (std::string("PRAGMA journal_mode=") + journal_mode).c_str());
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "CREATE TABLE samples(id INTEGER PRIMARY KEY, iron INTEGER, bn REAL)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO samples(iron, bn) VALUES(?, 41.5)", -1, &insert, nullptr);
  int64_t value = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(insert, 1, ++value);
    sqlite3_step(insert);  // autocommit: one transaction per row
    sqlite3_reset(insert);
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(insert);
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

// One page written and read back through the page I/O of the disk page manager, without sync:
// the encryption on the way out and the decryption and CRC check on the way in.
void PageWriteRead(benchmark::State& state, int code) {
  const std::string path = BenchFolder() + "/cipher-" + std::to_string(code) + ".qvx";
  qvx::TQVXDiskPageManager manager(rtl::PosixFileSystem());
  const qvx::TQVXPassword password =
      code < 0 ? qvx::TQVXPassword{} : qvx::TQVXPassword{"Scavenge port", static_cast<uint8_t>(code)};
  manager.CreateDatabaseFile(path, password, kCommitPageSize, 8);
  qvx::TQVXPage* page = manager.AddPage(kCommitSession, qvx::ptTableRecord);
  for (int32_t i = 0; i < page->GetDataSize(); ++i) page->GetData()[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : state) {
    manager.WritePage(*page);
    benchmark::DoNotOptimize(manager.ReadPage(*page));
  }
  state.SetBytesProcessed(state.iterations() * kCommitPageSize);
  manager.PutPage(page);
  manager.CancelSessionPages(kCommitSession);
  manager.CloseDatabaseFile();
  std::filesystem::remove(path);
}

std::string CipherName(int code) {
  return code < 0 ? "PageWriteRead/plain"
                  : "PageWriteRead/" + std::to_string(code) + "_" +
                        std::string(crypto::PageAlgorithm(static_cast<uint8_t>(code)).Name);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Commit/engine", EngineCommit)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Commit/sqlite_delete", SqliteCommit, "DELETE")->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Commit/sqlite_wal", SqliteCommit, "WAL")->Unit(benchmark::kMicrosecond);
  for (int code = -1; code < crypto::kPageAlgorithmCount; ++code) {
    benchmark::RegisterBenchmark(CipherName(code).c_str(), PageWriteRead, code);
  }
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf("\nCommits per second, one page or row each, durable:\n");
    bench::PrintRatesBesidePeers(reporter, "items_per_second", "Commit/engine",
                                 {"Commit/sqlite_delete", "Commit/sqlite_wal"});
    std::printf("\nEncryption cost, page written and read back, time ratio to plain:\n");
    for (int code = 0; code < crypto::kPageAlgorithmCount; ++code) {
      if (const auto ratio = reporter.TimeRatio(CipherName(code), CipherName(-1))) {
        std::printf("  %-26s %.2f\n", CipherName(code).c_str(), *ratio);
      }
    }
  });
}
