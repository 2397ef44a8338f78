// Key comparison of typed values (CompareValuesSign, as the B-tree calls it once per key column)
// against plain comparisons of the same data: integer and float three-way compares, memcmp and
// strcoll for text. A counting allocator shows that same-typed keys and numbers of different
// types are compared without any allocation, while text against a number pays for a converted
// copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/run_benchmarks.h"
#include "engine/btree/key_comparator.h"
#include "engine/values/value_comparison.h"

using bench::g_allocations;

namespace {

using qvx::TQVXBaseDataType;

// Both indexes of a pair run over 0..4095.
constexpr size_t kKeys = 4096;

// Key pairs laid out as a B-tree page would hold them: raw values side by side.
struct Keys {
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<std::string> texts;
};

// Built once, from a fixed seed, so every benchmark and every run compares the same keys.
const Keys& TestKeys() {
  static const Keys keys = [] {
    Keys k;
    std::mt19937 random(7);
    const char* syllables[] = {"ka", "ro", "Ve", "ship", "-", " ", "Mar", "tin", "0", "9"};
    for (size_t i = 0; i < kKeys; ++i) {
      // The 32-bit draws cast to int32_t give both negative and positive keys.
      k.ints.push_back(static_cast<int32_t>(random()));
      k.doubles.push_back(static_cast<double>(random()) / 1000.0);
      std::string s = "Vessel ";
      // Each text gets 2 to 7 syllables after the shared "Vessel " prefix, so comparisons must
      // look past its first 7 bytes. The mixed case, digits, spaces and hyphens give strcoll and
      // the ignore-case compare something to differ on. The longest text is 7 + 7 × 4 = 35 bytes.
      for (unsigned n = 2 + random() % 6; n > 0; --n) s += syllables[random() % std::size(syllables)];
      k.texts.push_back(s);
    }
    return k;
  }();
  return keys;
}

// Runs body(i) for every iteration and reports the allocations made per comparison.
template <class Body>
void Measure(benchmark::State& state, Body body) {
  size_t i = 0;
  // The global counter is read before and after the loop, so any allocation in between counts,
  // whoever makes it.
  const long long before = g_allocations.load();
  for (auto _ : state) {
    // Pair i is (i mod 4096, (7i + 1) mod 4096): i = 0 gives (0, 1) and i = 1 gives (1, 8). The
    // two indexes differ by 6i + 1, which is odd, so a key is never compared with itself.
    benchmark::DoNotOptimize(body(i % kKeys, (i * 7 + 1) % kKeys));
    ++i;
  }
  // For example, 4096 allocations over 4096 iterations report 1.0.
  state.counters["allocs_per_compare"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}

// Fixes the last four arguments; among the benchmarks, only the ignore-case one calls
// CompareValuesSign with a different last argument.
int32_t Sign(const void* a, const void* b, TQVXBaseDataType ta, TQVXBaseDataType tb) {
  return qvx::CompareValuesSign(a, b, ta, tb, false, false, -1, false);
}

void BM_Int32_CompareValuesSign(benchmark::State& state) {
  const auto& k = TestKeys().ints;
  Measure(state, [&](size_t a, size_t b) { return Sign(&k[a], &k[b], qvx::bdtInt32, qvx::bdtInt32); });
}
void BM_Int32_Direct(benchmark::State& state) {
  const auto& k = TestKeys().ints;
  // The difference of two comparisons gives -1, 0 or 1 without the overflow that k[a] - k[b] could
  // hit.
  Measure(state, [&](size_t a, size_t b) { return (k[a] > k[b]) - (k[a] < k[b]); });
}
void BM_Double_CompareValuesSign(benchmark::State& state) {
  const auto& k = TestKeys().doubles;
  Measure(state, [&](size_t a, size_t b) { return Sign(&k[a], &k[b], qvx::bdtDouble, qvx::bdtDouble); });
}
void BM_Double_Direct(benchmark::State& state) {
  const auto& k = TestKeys().doubles;
  Measure(state, [&](size_t a, size_t b) { return (k[a] > k[b]) - (k[a] < k[b]); });
}
void BM_Text_CompareValuesSign(benchmark::State& state) {
  const auto& k = TestKeys().texts;
  Measure(state, [&](size_t a, size_t b) {
    return Sign(k[a].c_str(), k[b].c_str(), qvx::bdtString, qvx::bdtString);
  });
}
void BM_Text_CompareValuesSignIgnoreCase(benchmark::State& state) {
  const auto& k = TestKeys().texts;
  Measure(state, [&](size_t a, size_t b) {
    return qvx::CompareValuesSign(k[a].c_str(), k[b].c_str(), qvx::bdtString, qvx::bdtString, false, false,
                                  -1, true);
  });
}
void BM_Text_Memcmp(benchmark::State& state) {
  const auto& k = TestKeys().texts;
  // Compares the bytes up to the terminating zero.
  Measure(state, [&](size_t a, size_t b) { return std::strcmp(k[a].c_str(), k[b].c_str()); });
}
void BM_Text_Strcoll(benchmark::State& state) {
  const auto& k = TestKeys().texts;
  // Orders by the LC_COLLATE locale that main sets.
  Measure(state, [&](size_t a, size_t b) { return std::strcoll(k[a].c_str(), k[b].c_str()); });
}
// Int64 keys: the int32 keys widened and spread over the whole range.
const std::vector<int64_t>& Int64Keys() {
  static const std::vector<int64_t> keys = [] {
    std::vector<int64_t> k;
    // The factor 0x100000001 puts the value into both 32-bit halves, so 1 becomes 4294967297.
    for (int32_t v : TestKeys().ints) k.push_back(static_cast<int64_t>(v) * 0x100000001LL);
    return k;
  }();
  return keys;
}
void BM_Int64_CompareValuesSign(benchmark::State& state) {
  const auto& k = Int64Keys();
  Measure(state, [&](size_t a, size_t b) { return Sign(&k[a], &k[b], qvx::bdtInt64, qvx::bdtInt64); });
}
void BM_Int64_Direct(benchmark::State& state) {
  const auto& k = Int64Keys();
  Measure(state, [&](size_t a, size_t b) { return (k[a] > k[b]) - (k[a] < k[b]); });
}

// The key comparator of an index over one column of the type, on keys laid out as in a B-tree
// page: a null flag and the value, packed without alignment.
template <class T>
struct PackedKeys {
  // Each key is a flag byte, left zero by resize, followed by the value at offset 1. For int32 the
  // stride is 5, so keys start at 0, 5, 10, and memcpy does the unaligned writes.
  PackedKeys(const std::vector<T>& values, TQVXBaseDataType type) {
    std::vector<qvx::TQVXKeyColumn> columns(1);
    columns[0].KeyLength = static_cast<int32_t>(sizeof(T)) + 1;
    columns[0].DataType = type;
    comparator = qvx::TQVXKeyComparator(columns);
    bytes.resize(values.size() * kStride);
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&bytes[i * kStride + 1], &values[i], sizeof(T));
  }
  const uint8_t* Key(size_t i) const { return &bytes[i * kStride]; }
  static constexpr size_t kStride = sizeof(T) + 1;
  qvx::TQVXKeyComparator comparator;
  std::vector<uint8_t> bytes;
};

template <class T>
void KeyComparatorOver(benchmark::State& state, const std::vector<T>& values, TQVXBaseDataType type) {
  // The packing is built before Measure, outside the timed loop.
  const PackedKeys<T> keys(values, type);
  Measure(state, [&](size_t a, size_t b) { return keys.comparator.Compare(keys.Key(a), keys.Key(b), 1); });
}
void BM_Int32_KeyComparator(benchmark::State& state) {
  KeyComparatorOver(state, TestKeys().ints, qvx::bdtInt32);
}
void BM_Int64_KeyComparator(benchmark::State& state) {
  KeyComparatorOver(state, Int64Keys(), qvx::bdtInt64);
}
void BM_Double_KeyComparator(benchmark::State& state) {
  KeyComparatorOver(state, TestKeys().doubles, qvx::bdtDouble);
}
void BM_Text_KeyComparator(benchmark::State& state) {
  // Each key is a flag byte and a 48-byte field. At most 47 text bytes are copied, so a zero byte
  // always follows; the 35-byte texts at most are never cut.
  constexpr size_t kSize = 48;
  std::vector<qvx::TQVXKeyColumn> columns(1);
  columns[0].KeyLength = kSize + 1;
  columns[0].DataType = qvx::bdtString;
  const qvx::TQVXKeyComparator comparator(columns);
  const auto& texts = TestKeys().texts;
  std::vector<uint8_t> bytes(texts.size() * (kSize + 1), 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::memcpy(&bytes[i * (kSize + 1) + 1], texts[i].data(), std::min(kSize - 1, texts[i].size()));
  }
  Measure(state, [&](size_t a, size_t b) {
    return comparator.Compare(&bytes[a * (kSize + 1)], &bytes[b * (kSize + 1)], 1);
  });
}

// Numbers of different types compare by their exact values in place.
void BM_Mixed_Int32AgainstInt64(benchmark::State& state) {
  const auto& k = TestKeys().ints;
  // A widened copy of the same values, built outside the timed loop.
  std::vector<int64_t> wide(k.begin(), k.end());
  Measure(state, [&](size_t a, size_t b) { return Sign(&k[a], &wide[b], qvx::bdtInt32, qvx::bdtInt64); });
}
void BM_Mixed_Int64AgainstDouble(benchmark::State& state) {
  const auto& k = TestKeys();
  std::vector<int64_t> wide(k.ints.begin(), k.ints.end());
  Measure(state,
          [&](size_t a, size_t b) { return Sign(&wide[a], &k.doubles[b], qvx::bdtInt64, qvx::bdtDouble); });
}
// Text against a number converts the number into a temporary text first.
void BM_Mixed_Int32AgainstText(benchmark::State& state) {
  const auto& k = TestKeys();
  Measure(state, [&](size_t a, size_t b) {
    return Sign(&k.ints[a], k.texts[b].c_str(), qvx::bdtInt32, qvx::bdtString);
  });
}

// The summary finds runs by their names, so the order of registration only sets the order of
// output.
BENCHMARK(BM_Int32_CompareValuesSign);
BENCHMARK(BM_Int32_KeyComparator);
BENCHMARK(BM_Int64_CompareValuesSign);
BENCHMARK(BM_Int64_KeyComparator);
BENCHMARK(BM_Int64_Direct);
BENCHMARK(BM_Double_KeyComparator);
BENCHMARK(BM_Text_KeyComparator);
BENCHMARK(BM_Int32_Direct);
BENCHMARK(BM_Double_CompareValuesSign);
BENCHMARK(BM_Double_Direct);
BENCHMARK(BM_Text_CompareValuesSign);
BENCHMARK(BM_Text_CompareValuesSignIgnoreCase);
BENCHMARK(BM_Text_Memcmp);
BENCHMARK(BM_Text_Strcoll);
BENCHMARK(BM_Mixed_Int32AgainstInt64);
BENCHMARK(BM_Mixed_Int64AgainstDouble);
BENCHMARK(BM_Mixed_Int32AgainstText);

void PrintValueCompareSummary(const bench::RecordingReporter& reporter) {
  const auto ratio = [&](const char* what, const std::string& ours, const std::string& peer) {
    // Prints only when the ratio comes back set.
    if (const auto r = reporter.TimeRatio(ours, peer)) std::printf("  %-32s %6.2fx\n", what, *r);
  };
  std::printf("\nRatio of CompareValuesSign to the plain comparison of the same keys:\n");
  ratio("Int32", "BM_Int32_CompareValuesSign", "BM_Int32_Direct");
  ratio("Double", "BM_Double_CompareValuesSign", "BM_Double_Direct");
  // A mixed compare is measured against the plain compare of one of its two types.
  ratio("Int32 against Int64", "BM_Mixed_Int32AgainstInt64", "BM_Int32_Direct");
  ratio("Int64 against Double", "BM_Mixed_Int64AgainstDouble", "BM_Double_Direct");
  ratio("Text vs memcmp", "BM_Text_CompareValuesSign", "BM_Text_Memcmp");
  ratio("Text vs strcoll", "BM_Text_CompareValuesSign", "BM_Text_Strcoll");
  ratio("Text, case ignored, vs strcoll", "BM_Text_CompareValuesSignIgnoreCase", "BM_Text_Strcoll");
  const auto cpu_ratio = [&](const char* what, const std::string& ours, const std::string& peer) {
    if (const auto r = reporter.CpuTimeRatio(ours, peer)) std::printf("  %-32s %6.2fx\n", what, *r);
  };
  // Compares CPU time, not wall time, against the 2x goal.
  std::printf("\nRatio of an index's key comparator to the plain comparison, CPU time (goal: within 2x):\n");
  cpu_ratio("Int32", "BM_Int32_KeyComparator", "BM_Int32_Direct");
  cpu_ratio("Int64", "BM_Int64_KeyComparator", "BM_Int64_Direct");
  cpu_ratio("Double", "BM_Double_KeyComparator", "BM_Double_Direct");
  // The text key comparator is set beside CompareValuesSign rather than strcmp.
  cpu_ratio("Text vs CompareValuesSign", "BM_Text_KeyComparator", "BM_Text_CompareValuesSign");
  std::printf("\nAllocations per comparison:\n");
  // Lists every run that reported the counter.
  for (const auto& [name, allocs] : reporter.Counter("allocs_per_compare")) {
    std::printf("  %-40s %.3f\n", name.c_str(), allocs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // strcoll follows the process locale; a UTF-8 locale gives it real collation work to do.
  if (!std::setlocale(LC_COLLATE, "C.UTF-8")) std::setlocale(LC_COLLATE, "");
  return bench::RunBenchmarks(argc, argv, PrintValueCompareSummary);
}
