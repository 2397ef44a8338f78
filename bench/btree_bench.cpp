// Inserts and point seeks of an index B+-tree, beside std::map and beside SQLite's own B-tree
// index on the same keys (a WITHOUT ROWID table keyed by key and record id, in an in-memory
// database, all in one transaction). The tree works on 4096-byte pages of an in-memory page
// manager in one session, uncommitted, as inside one transaction. Keys are int64 and texts;
// each insert carries a 6-byte record id.
//
// Text keys: the tree orders them by the system collator (ICU root collation), SQLite and
// std::map by their bytes; the text ratios include that difference.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "bench/sqlite_peer.h"
#include "engine/btree/btree.h"
#include "engine/btree/key_comparator.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/record_id.h"
#include "engine/values/base_data_type.h"

namespace {

using namespace qvx;

// One session id is used for every tree call, and nothing is committed.
constexpr int32_t kSession = 0;
// The width of a text key's value. Keys are cut to kTextSize - 1 bytes, so at least one zero byte
// always follows the text.
constexpr int32_t kTextSize = 32;
constexpr TQVXBTreeMoveErrors kMoveErrors{20069, 20070, 20069, 20071};

// A record index's key reference over one column: the null flag and the value.
class OneColumnKeyRef : public TQVXBTreeKeyRef {
 public:
  // Key layout: one null-flag byte, then data_size bytes of value. With a single column, the key
  // and the full key have the same length, and the value is a stored record id.
  OneColumnKeyRef(TQVXBaseDataType type, int32_t data_size) {
    SetColumnCount(1);
    TQVXKeyColumn& column = Columns()[0];
    column.KeyLength = column.FullKeyLength = data_size + 1;
    column.DataType = type;
    SetKeySize(data_size + 1);
    SetFullKeySize(data_size + 1);
    SetValueSize(TQVXRecordID::kStoredSize);
    SetActiveColumnCount(1);
    comparator_ = TQVXKeyComparator(Columns());
  }
  // Ignores the extra arguments and compares the active columns only.
  int32_t Compare(const uint8_t* a, const uint8_t* b, bool, int32_t, const uint8_t*,
                  const uint8_t*) override {
    return comparator_.Compare(a, b, ActiveColumnCount());
  }
  int32_t FullCompare(const uint8_t* a, const uint8_t* b) override { return comparator_.Compare(a, b, 1); }

 private:
  TQVXKeyComparator comparator_;
};

// Keys are cached per count, so each size is built once and every benchmark of that size sees the
// same keys. The generator is seeded with n, so runs repeat. The right shift makes every key a
// non-negative int64.
const std::vector<int64_t>& Int64Keys(size_t n) {
  static std::map<size_t, std::vector<int64_t>> cache;
  auto& keys = cache[n];
  if (keys.empty()) {
    std::mt19937_64 random(n);
    keys.resize(n);
    for (auto& k : keys) k = static_cast<int64_t>(random() >> 1);
  }
  return keys;
}

// Each key is "Vessel ", six random syllables and a number below 100000, cut to 31 bytes. Six long
// syllables already fill the 31 bytes, so the number can be cut off and two keys can be equal.
const std::vector<std::string>& TextKeys(size_t n) {
  static std::map<size_t, std::vector<std::string>> cache;
  auto& keys = cache[n];
  if (keys.empty()) {
    std::mt19937 random(static_cast<unsigned>(n));
    const char* syllables[] = {"ka", "ro", "Ve", "ship", "-", " ", "Mar", "tin", "0", "9", "oil", "Cyl"};
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      std::string s = "Vessel ";
      for (int p = 0; p < 6; ++p) s += syllables[random() % std::size(syllables)];
      s += std::to_string(random() % 100000);
      keys.push_back(s.substr(0, kTextSize - 1));
    }
  }
  return keys;
}

// ---- the tree ----

struct Tree {
  // The cache capacity is set to its maximum so that the pages stay in memory. The root must exist
  // before the first AddKey.
  Tree(TQVXBaseDataType type, int32_t data_size) : key_ref(type, data_size) {
    manager.SetCacheCapacity(TQVXPageManager::kMaxCacheCapacity);
    tree.CreateRoot(kSession);
  }
  // The members are initialised in declaration order, so the manager and key_ref exist before the
  // tree that takes references to them.
  TQVXInMemoryPageManager manager{4096, 0};
  OneColumnKeyRef key_ref;
  TQVXBTree tree{manager, key_ref, kMoveErrors};
};

// Byte 0, the null flag, is set to 0. It is followed by the 8 bytes of k in memory order.
void Int64Key(int64_t k, uint8_t* key) {
  key[0] = 0;
  std::memcpy(key + 1, &k, 8);
}
// Zero-fills the whole key so that shorter texts are padded the same way on every call.
void TextKey(const std::string& s, uint8_t* key) {
  std::memset(key, 0, kTextSize + 1);
  std::memcpy(key + 1, s.data(), s.size());
}

template <class K, class MakeKey>
std::unique_ptr<Tree> BuildTree(const std::vector<K>& keys, TQVXBaseDataType type, int32_t size,
                                MakeKey make_key) {
  auto t = std::make_unique<Tree>(type, size);
  std::vector<uint8_t> key(static_cast<size_t>(size) + 1);
  uint8_t value[6];
  for (size_t i = 0; i < keys.size(); ++i) {
    make_key(keys[i], key.data());
    // Record id i marks each insert, like the r column in SQLite and the mapped value in the
    // multimap.
    TQVXRecordID{static_cast<int32_t>(i), 0}.Store(value);
    t->tree.AddKey(kSession, key.data(), value);
  }
  return t;
}

template <class K, class MakeKey>
void TreeInsert(benchmark::State& state, const std::vector<K>& keys, TQVXBaseDataType type, int32_t size,
                MakeKey make_key) {
  // Each iteration builds a fresh tree, so the setup of the page manager and the root is timed
  // with the inserts.
  for (auto _ : state) benchmark::DoNotOptimize(BuildTree(keys, type, size, make_key));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <class K, class MakeKey>
void TreeSeek(benchmark::State& state, const std::vector<K>& keys, TQVXBaseDataType type, int32_t size,
              MakeKey make_key) {
  // The tree is built before the timed loop, so only the seeks are measured.
  const auto t = BuildTree(keys, type, size, make_key);
  std::vector<uint8_t> key(static_cast<size_t>(size) + 1);
  uint8_t value[6];
  TQVXKeyPath path;
  size_t i = 0;
  for (auto _ : state) {
    // Strides by 7919 through the keys: with n = 100000 the indices run 0, 7919, 15838 and so on.
    // Because 7919 shares no factor with 100000 or 1000000, every key is visited before any
    // repeats, and the seeks are scattered instead of walking the keys in order.
    make_key(keys[(i++ * 7919) % keys.size()], key.data());
    // An exact-match seek. Every key was inserted, so a miss marks the run as failed.
    if (!t->tree.Seek(kSession, true, key.data(), sckEqual, path)) state.SkipWithError("key not found");
    // Reads the record id at the found path, so each seek also pays for fetching its entry.
    t->tree.GetEntryAtPath(kSession, path, nullptr, value, 20068);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- std::map ----

template <class K>
void MapInsert(benchmark::State& state, const std::vector<K>& keys) {
  for (auto _ : state) {
    // A multimap, because truncated text keys can repeat, as they may in the tree and in SQLite.
    std::multimap<K, TQVXRecordID> map;
    for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], TQVXRecordID{static_cast<int32_t>(i), 0});
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <class K>
void MapSeek(benchmark::State& state, const std::vector<K>& keys) {
  std::multimap<K, TQVXRecordID> map;
  for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], TQVXRecordID{static_cast<int32_t>(i), 0});
  size_t i = 0;
  for (auto _ : state) {
    // lower_bound lands on the first equal key. Every sought key is present, so found is never
    // end().
    auto found = map.lower_bound(keys[(i++ * 7919) % keys.size()]);
    benchmark::DoNotOptimize(found->second);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- SQLite ----

struct Sqlite {
  // A WITHOUT ROWID table with the primary key (k, r) stores SQLite's rows in a B-tree ordered by
  // key and record id, the same pair as the tree. BEGIN puts all inserts in one transaction, and
  // the destructor commits it.
  explicit Sqlite(const char* key_type) {
    sqlite3_open(":memory:", &db);
    const std::string create =
        std::string("CREATE TABLE t(k ") + key_type + ", r INTEGER, PRIMARY KEY(k, r)) WITHOUT ROWID";
    korvex_bench::Exec(db, create.c_str());
    korvex_bench::Exec(db, "BEGIN");
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT r FROM t WHERE k = ? LIMIT 1", -1, &select, nullptr);
  }
  ~Sqlite() {
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    korvex_bench::Exec(db, "COMMIT");
    sqlite3_close(db);
  }
  void Bind(sqlite3_stmt* s, int64_t k) { sqlite3_bind_int64(s, 1, k); }
  void Bind(sqlite3_stmt* s, const std::string& k) {
    // With SQLITE_STATIC, SQLite uses the caller's bytes without copying them, so k must outlive
    // the step. The key vectors outlive every statement.
    sqlite3_bind_text(s, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
  }
  template <class K>
  void Insert(const K& k, int64_t r) {
    Bind(insert, k);
    sqlite3_bind_int64(insert, 2, r);
    sqlite3_step(insert);
    // Resetting lets the one prepared statement be reused for the next insert.
    sqlite3_reset(insert);
  }
  template <class K>
  bool Seek(const K& k) {
    Bind(select, k);
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    if (found) benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    return found;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
};

template <class K>
void SqliteInsert(benchmark::State& state, const std::vector<K>& keys, const char* key_type) {
  for (auto _ : state) {
    // Each iteration times a fresh database: opening, creating the table, preparing, and the
    // commit and close in the destructor.
    Sqlite sqlite(key_type);
    for (size_t i = 0; i < keys.size(); ++i) sqlite.Insert(keys[i], static_cast<int64_t>(i));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <class K>
void SqliteSeek(benchmark::State& state, const std::vector<K>& keys, const char* key_type) {
  Sqlite sqlite(key_type);
  for (size_t i = 0; i < keys.size(); ++i) sqlite.Insert(keys[i], static_cast<int64_t>(i));
  size_t i = 0;
  for (auto _ : state) {
    if (!sqlite.Seek(keys[(i++ * 7919) % keys.size()])) state.SkipWithError("key not found");
  }
  state.SetItemsProcessed(state.iterations());
}

// range(0) is the key count that KEY_COUNTS supplies.
size_t Count(const benchmark::State& state) {
  return static_cast<size_t>(state.range(0));
}

void BM_Tree_Insert_Int64(benchmark::State& s) {
  TreeInsert(s, Int64Keys(Count(s)), bdtInt64, 8, Int64Key);
}
void BM_Map_Insert_Int64(benchmark::State& s) {
  MapInsert(s, Int64Keys(Count(s)));
}
void BM_Sqlite_Insert_Int64(benchmark::State& s) {
  SqliteInsert(s, Int64Keys(Count(s)), "INTEGER");
}
void BM_Tree_Seek_Int64(benchmark::State& s) {
  TreeSeek(s, Int64Keys(Count(s)), bdtInt64, 8, Int64Key);
}
void BM_Map_Seek_Int64(benchmark::State& s) {
  MapSeek(s, Int64Keys(Count(s)));
}
void BM_Sqlite_Seek_Int64(benchmark::State& s) {
  SqliteSeek(s, Int64Keys(Count(s)), "INTEGER");
}
void BM_Tree_Insert_Text(benchmark::State& s) {
  TreeInsert(s, TextKeys(Count(s)), bdtString, kTextSize, TextKey);
}
void BM_Map_Insert_Text(benchmark::State& s) {
  MapInsert(s, TextKeys(Count(s)));
}
void BM_Sqlite_Insert_Text(benchmark::State& s) {
  SqliteInsert(s, TextKeys(Count(s)), "TEXT");
}
void BM_Tree_Seek_Text(benchmark::State& s) {
  TreeSeek(s, TextKeys(Count(s)), bdtString, kTextSize, TextKey);
}
void BM_Map_Seek_Text(benchmark::State& s) {
  MapSeek(s, TextKeys(Count(s)));
}
void BM_Sqlite_Seek_Text(benchmark::State& s) {
  SqliteSeek(s, TextKeys(Count(s)), "TEXT");
}

// Each benchmark runs at 100000 and at 1000000 keys.
#define KEY_COUNTS ->Arg(100000)->Arg(1000000)
BENCHMARK(BM_Tree_Insert_Int64) KEY_COUNTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Insert_Int64) KEY_COUNTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_Insert_Int64) KEY_COUNTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_Seek_Int64) KEY_COUNTS->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Map_Seek_Int64) KEY_COUNTS->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Sqlite_Seek_Int64) KEY_COUNTS->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Tree_Insert_Text) KEY_COUNTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Insert_Text) KEY_COUNTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_Insert_Text) KEY_COUNTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_Seek_Text) KEY_COUNTS->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Map_Seek_Text) KEY_COUNTS->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Sqlite_Seek_Text) KEY_COUNTS->Unit(benchmark::kNanosecond);

// For each kind and size, prints the tree's time over that of std::map and of SQLite, in CPU time
// and in real time. A run that was not recorded shows as -1. The static buffer is copied into a
// string before the next ratio overwrites it.
void PrintBtreeSummary(const bench::RecordingReporter& reporter) {
  std::printf("\nTime of the tree over its peer's, CPU (real) time; below 1 the tree is faster:\n");
  for (const std::string kind : {"Insert_Int64", "Seek_Int64", "Insert_Text", "Seek_Text"}) {
    for (const std::string n : {"100000", "1000000"}) {
      const std::string suffix = kind + "/" + n;
      const auto ratios = [&](const std::string& peer) {
        const auto cpu = reporter.CpuTimeRatio("BM_Tree_" + suffix, "BM_" + peer + "_" + suffix);
        const auto real = reporter.TimeRatio("BM_Tree_" + suffix, "BM_" + peer + "_" + suffix);
        static char text[64];
        std::snprintf(text, sizeof text, "%5.2fx (%5.2fx)", cpu.value_or(-1), real.value_or(-1));
        return std::string(text);
      };
      std::printf("  %-20s vs std::map %s   vs SQLite %s\n", (kind + "/" + n).c_str(), ratios("Map").c_str(),
                  ratios("Sqlite").c_str());
    }
  }
}

}  // namespace

// RunBenchmarks receives the summary printer along with the command line.
int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, PrintBtreeSummary);
}
