#pragma once
// Helpers for the benchmarks that measure SQLite beside the engine on files: a private folder
// for the files of one run, and statements whose failure stops the run instead of measuring
// nothing.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace korvex_bench {

// A folder made once per run under $TMPDIR (else /tmp).
inline std::string BenchFolder() {
  static const std::string folder = [] {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root != nullptr && *root != 0 ? root : "/tmp") + "/qvx-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

// Removes the run's folder and what is left in it, as a program's last step.
inline void RemoveBenchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(BenchFolder(), ignored);
}

inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error != nullptr ? error : "?");
    sqlite3_free(error);
    std::abort();
  }
}

// A new SQLite file of this name in the run's folder (a file left there before is removed),
// committing durably as the engine does (synchronous=FULL).
inline sqlite3* OpenNewDurableDatabase(const std::string& name) {
  const std::string path = BenchFolder() + "/" + name;
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Exec(db, "PRAGMA synchronous=FULL");
  return db;
}

// Runs a query, reads every column of every row as text, and gives the number of rows.
inline int64_t ReadAllRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
  int64_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
      benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
    ++rows;
  }
  sqlite3_finalize(statement);
  return rows;
}

// The one side of its kind (the engine's or SQLite's) that a benchmark program measures: made
// with its files and rows at its first use and kept until the program ends.
template <class Side>
Side& SideOf() {
  static Side side;
  return side;
}

}  // namespace korvex_bench
