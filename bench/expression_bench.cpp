// SQL expressions beside SQLite: a typical WHERE condition (comparisons, AND/OR, LIKE) evaluated
// over the same rows, LIKE alone beside sqlite3_strlike, and parse times of a deeply nested
// condition and a long IN list. Prints the ratios (goal: at most SQLite's time per row) and the
// allocations per evaluated row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/like_pattern.h"
#include "engine/values/like_matcher.h"

namespace {

using namespace qvx;

// Each benchmark pass evaluates the condition over all 10,000 rows, and allocs_per_row divides by
// that count per iteration.
constexpr int kConditionRows = 10000;
constexpr const char* kCondition = "n > 100 AND n < 900 AND (name LIKE '%mar%tin%' OR price >= 75.5)";

struct ConditionRow {
  int32_t n;
  std::string name;
  double price;
};

// The rows are made once with a fixed seed, so every benchmark and both engines see the same data:
// n from 0 to 999, price from 0.00 to 99.99, names of 2 to 6 syllables.
const std::vector<ConditionRow>& ConditionRows() {
  static const std::vector<ConditionRow> rows = [] {
    std::mt19937 random(2026);
    const char* syllables[] = {"mar", "tin", "an", "del", "o", "ri", "ca", "sen", "ber", "ta"};
    std::vector<ConditionRow> r;
    for (int i = 0; i < kConditionRows; ++i) {
      std::string name;
      for (unsigned k = 2 + random() % 5; k > 0; --k) name += syllables[random() % 10];
      r.push_back(
          {static_cast<int32_t>(random() % 1000), name, static_cast<double>(random() % 10000) / 100.0});
    }
    return r;
  }();
  return rows;
}

// The rows as record buffers: null flags, then n (int32), name (31 bytes + zero), price (double).
class RowBuffers : public TQVXColumnSource {
 public:
  static constexpr int32_t kNameSize = 32;
  // 1 + 4 + 32 + 8 = 45 bytes, with n at offset 1, name at 5 and price at 37; FindColumn must
  // report the same offsets.
  static constexpr int32_t kRecordSize = 1 + 4 + kNameSize + 8;

  RowBuffers() {
    for (const ConditionRow& row : ConditionRows()) {
      std::vector<uint8_t> record(kRecordSize, 0);
      std::memcpy(&record[1], &row.n, 4);
      // At most 31 bytes are copied, so the zeroed last byte always ends the name; names here are
      // at most 18 bytes.
      std::memcpy(&record[5], row.name.data(), std::min<size_t>(row.name.size(), kNameSize - 1));
      std::memcpy(&record[5 + kNameSize], &row.price, 8);
      records_.push_back(std::move(record));
    }
  }
  const std::vector<std::vector<uint8_t>>& Records() const { return records_; }

  // Only n, name and price resolve; any other column name makes the lookup fail.
  bool FindColumn(std::string_view, std::string_view field_name, bool, TQVXColumnInfo& info) override {
    if (field_name == "n")
      info = {0, "n", qftInteger, 4, 1, 0};
    else if (field_name == "name")
      info = {1, "name", qftString, kNameSize, 5, 0};
    else if (field_name == "price")
      info = {2, "price", qftFloat, 8, 5 + kNameSize, 0};
    else
      return false;
    return true;
  }
  // Always the first record; the evaluation loop points the expression at each record with
  // SetRecordBuffer.
  const uint8_t* CurrentRecordBuffer() override { return records_[0].data(); }
  void GetColumnValue(TQVXVariant&, int32_t) override {}
  std::string ReadBlob(int32_t, const uint8_t*) override { return {}; }

 private:
  std::vector<std::vector<uint8_t>> records_;
};

// Shared by the three condition benchmarks; rows and expression are set up before timing starts.
void WhereOurs(benchmark::State& state, const char* condition) {
  RowBuffers rows;
  TQVXExpression expression;
  // Parsing happens once, outside the timed loop, so only evaluation is measured.
  expression.ParseFilter(&rows, condition, false, false);
  long long allocations = 0, evaluated = 0;
  for (auto _ : state) {
    int matches = 0;
    // Allocations are counted only around the evaluation loop; 30 allocations in one pass of
    // 10,000 rows give 0.003 per row.
    const long long before = bench::g_allocations.load();
    for (const auto& record : rows.Records()) {
      expression.SetRecordBuffer(record.data(), false);
      matches += expression.GetBooleanValue();
    }
    allocations += bench::g_allocations.load() - before;
    evaluated += kConditionRows;
    benchmark::DoNotOptimize(matches);
  }
  state.counters["allocs_per_row"] = static_cast<double>(allocations) / static_cast<double>(evaluated);
}

void BM_Where_Ours(benchmark::State& state) {
  WhereOurs(state, kCondition);
}

// Arithmetic on the way: the types are fixed when the condition is bound and the numbers stay
// inside the nodes' values (goal: no allocation per row).
constexpr const char* kArithmeticCondition = "n * 2 + 1 > 901 AND price / 2 < 40";
void BM_Arithmetic_Ours(benchmark::State& state) {
  WhereOurs(state, kArithmeticCondition);
}

// Mixed integer and float operands, negation and numeric functions.
constexpr const char* kFunctionCondition =
    "ABS(price - n) < 50 AND -n * price / 3 < -100 OR SQRT(price) > 9.9";
void BM_ArithmeticFunctions_Ours(benchmark::State& state) {
  WhereOurs(state, kFunctionCondition);
}

class SqliteRows {
 public:
  SqliteRows() {
    sqlite3_open(":memory:", &db_);
    // case_sensitive_like makes SQLite's LIKE operator keep case when it tests the shared
    // condition.
    korvex_bench::Exec(db_,
                       "CREATE TABLE t (n INTEGER, name TEXT, price REAL); PRAGMA case_sensitive_like = ON");
    // All inserts run in one transaction, with one prepared statement bound, stepped and reset per
    // row.
    korvex_bench::Exec(db_, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (const ConditionRow& row : ConditionRows()) {
      sqlite3_bind_int(insert, 1, row.n);
      // SQLITE_STATIC is enough because the name lives in the static row vector for the whole
      // program.
      sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 3, row.price);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    korvex_bench::Exec(db_, "COMMIT");
  }
  ~SqliteRows() { sqlite3_close(db_); }
  sqlite3* Db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// SQLite reads the same rows from its in-memory table and tests the same condition.
void WhereSqlite(benchmark::State& state, const char* condition) {
  // The table is filled before timing starts.
  SqliteRows rows;
  sqlite3_stmt* query = nullptr;
  // count(*) makes SQLite test every row while returning one value per step.
  const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + condition;
  // A condition SQLite cannot prepare skips that benchmark with SQLite's error message instead of
  // timing nothing.
  if (sqlite3_prepare_v2(rows.Db(), sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(rows.Db()));
    return;
  }
  for (auto _ : state) {
    // Each iteration steps once to get the count and resets so the next iteration runs the query
    // again.
    sqlite3_step(query);
    benchmark::DoNotOptimize(sqlite3_column_int(query, 0));
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
}

void BM_Where_Sqlite(benchmark::State& state) {
  WhereSqlite(state, kCondition);
}
void BM_Arithmetic_Sqlite(benchmark::State& state) {
  WhereSqlite(state, kArithmeticCondition);
}
void BM_ArithmeticFunctions_Sqlite(benchmark::State& state) {
  WhereSqlite(state, kFunctionCondition);
}

constexpr const char* kLikePattern = "%mar%tin%";

void BM_Like_Compiled(benchmark::State& state) {
  TQVXLikePattern pattern;
  // Compiled once, before timing; only matching is measured.
  pattern.Compile(kLikePattern, false, 0, false);
  for (auto _ : state) {
    int matches = 0;
    for (const ConditionRow& row : ConditionRows()) matches += pattern.Matches(row.name);
    benchmark::DoNotOptimize(matches);
  }
}

void BM_Like_CompiledIgnoreCase(benchmark::State& state) {
  TQVXLikePattern pattern;
  pattern.Compile(kLikePattern, false, 0, true);
  for (auto _ : state) {
    int matches = 0;
    for (const ConditionRow& row : ConditionRows()) matches += pattern.Matches(row.name);
    benchmark::DoNotOptimize(matches);
  }
}

// MatchLikePattern is given the pattern text on every call instead of a compiled pattern.
void BM_Like_Matcher(benchmark::State& state) {
  for (auto _ : state) {
    int matches = 0;
    for (const ConditionRow& row : ConditionRows())
      matches += MatchLikePattern(row.name, kLikePattern, false, 0, false);
    benchmark::DoNotOptimize(matches);
  }
}

void BM_Like_SqliteStrlike(benchmark::State& state) {
  for (auto _ : state) {
    int matches = 0;
    for (const ConditionRow& row : ConditionRows())
      matches += sqlite3_strlike(kLikePattern, row.name.c_str(), 0) == 0;
    benchmark::DoNotOptimize(matches);
  }
}

void BM_Like_SqliteStrglob(benchmark::State& state) {
  for (auto _ : state) {
    int matches = 0;
    for (const ConditionRow& row : ConditionRows())
      matches += sqlite3_strglob("*mar*tin*", row.name.c_str()) == 0;
    benchmark::DoNotOptimize(matches);
  }
}

// Nested(3) gives "(((a = 1)))".
std::string Nested(int depth) {
  return std::string(static_cast<size_t>(depth), '(') + "a = 1" +
         std::string(static_cast<size_t>(depth), ')');
}

// LongInList(3) gives "a IN (0, 1, 2)"; the first item gets no leading comma.
std::string LongInList(int items) {
  std::string text = "a IN (";
  for (int i = 0; i < items; ++i) text += (i ? ", " : "") + std::to_string(i);
  return text + ")";
}

void ParseOurs(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // A new expression each iteration, so its construction and destruction are timed with the
    // parse; no column source is passed.
    TQVXExpression expression;
    expression.ParseFilter(nullptr, text, false, false);
    benchmark::DoNotOptimize(expression.Root());
  }
}

void ParseSqlite(benchmark::State& state, const std::string& text) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // The table supplies the column a that the condition names, so prepare can resolve it.
  korvex_bench::Exec(db, "CREATE TABLE t (a INTEGER)");
  const std::string sql = "SELECT 1 FROM t WHERE " + text;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    // Prepare and finalize each iteration, so SQLite's time covers compiling the whole SELECT, not
    // only its condition.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
}

void BM_Parse_Nested30_Ours(benchmark::State& state) {
  ParseOurs(state, Nested(30));
}
void BM_Parse_Nested30_Sqlite(benchmark::State& state) {
  ParseSqlite(state, Nested(30));
}
void BM_Parse_In10000_Ours(benchmark::State& state) {
  ParseOurs(state, LongInList(10000));
}
void BM_Parse_In10000_Sqlite(benchmark::State& state) {
  ParseSqlite(state, LongInList(10000));
}

BENCHMARK(BM_Where_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Where_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Arithmetic_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Arithmetic_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArithmeticFunctions_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArithmeticFunctions_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Like_Compiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Like_CompiledIgnoreCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Like_Matcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Like_SqliteStrlike)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Like_SqliteStrglob)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_Nested30_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_Nested30_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_In10000_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_In10000_Sqlite)->Unit(benchmark::kMicrosecond);

void PrintExpressionSummary(const bench::RecordingReporter& reporter) {
  const auto ratio = [&](const char* what, const char* ours, const char* peer) {
    // A line is printed only when TimeRatio returns a value for the pair.
    if (const auto r = reporter.TimeRatio(ours, peer)) std::printf("  %-52s %7.2fx\n", what, *r);
  };
  std::printf("\nTime of ours / time of the peer (below 1: faster than the peer):\n");
  ratio("WHERE condition per row vs SQLite", "BM_Where_Ours", "BM_Where_Sqlite");
  ratio("condition with arithmetic per row vs SQLite", "BM_Arithmetic_Ours", "BM_Arithmetic_Sqlite");
  ratio("arithmetic with ABS, SQRT, negation per row vs SQLite", "BM_ArithmeticFunctions_Ours",
        "BM_ArithmeticFunctions_Sqlite");
  ratio("LIKE '%mar%tin%' (case kept) vs sqlite3_strlike", "BM_Like_Compiled", "BM_Like_SqliteStrlike");
  ratio("LIKE '%mar%tin%' (case ignored) vs sqlite3_strlike", "BM_Like_CompiledIgnoreCase",
        "BM_Like_SqliteStrlike");
  ratio("collator-aware matcher vs sqlite3_strlike", "BM_Like_Matcher", "BM_Like_SqliteStrlike");
  ratio("parse of a condition 30 parentheses deep vs SQLite prepare", "BM_Parse_Nested30_Ours",
        "BM_Parse_Nested30_Sqlite");
  ratio("parse of a 10,000-item IN list vs SQLite prepare", "BM_Parse_In10000_Ours",
        "BM_Parse_In10000_Sqlite");
  std::printf("\nAllocations per evaluated row:\n");
  // Lists allocs_per_row by benchmark name; in this file only WhereOurs sets that counter.
  for (const auto& [name, allocs] : reporter.Counter("allocs_per_row"))
    std::printf("  %-40s %.3f\n", name.c_str(), allocs);
}

}  // namespace

int main(int argc, char** argv) {
  // RunBenchmarks is handed the summary printer, which reads the recorded results.
  return bench::RunBenchmarks(argc, argv, PrintExpressionSummary);
}
