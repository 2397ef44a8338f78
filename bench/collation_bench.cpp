// Text comparison: the collator's ASCII fast path and its UTF-8 path against ICU's collator itself
// (the peer), configured as ours is: the root collator with punctuation significant, tertiary
// strength with case and secondary without. ICU compares the same UTF-8 texts through
// ucol_strcollUTF8, and the same texts already in UTF-16 through ucol_strcoll.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/text_encoding.h"

namespace {

// The number of words; every index into them is taken modulo this count.
constexpr size_t kWordCount = 1024;

// The fixed seed gives every benchmark the same words. The shared "Customer " prefix makes each
// comparison read past nine equal bytes. Each word adds 4 to 15 letters, and the non-ASCII set
// trades "z" for a two-byte non-ASCII letter.
std::vector<std::string> Words(bool ascii) {
  std::mt19937 random(1);
  const char* letters[] = {"a", "B", "c", "D", "e", " ", "-", "1", ascii ? "z" : "\xC3\xA9"};
  std::vector<std::string> out;
  for (size_t i = 0; i < kWordCount; ++i) {
    std::string s = "Customer ";
    for (unsigned n = 4 + random() % 12; n > 0; --n) s += letters[random() % std::size(letters)];
    out.push_back(s);
  }
  return out;
}

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using IcuCollator = std::unique_ptr<UCollator, CollatorCloser>;

// The empty locale selects the root collator. Non-ignorable handling makes spaces and punctuation
// count. Secondary strength ignores case, and tertiary strength counts it. status collects any
// error from the open and the attribute setting, is checked once, and aborts the run on failure.
IcuCollator OpenCollator(bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  IcuCollator collator(ucol_open("", &status));
  ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  ucol_setStrength(collator.get(), ignore_case ? UCOL_SECONDARY : UCOL_TERTIARY);
  if (U_FAILURE(status)) std::abort();
  return collator;
}

// range(0): ignore case; range(1): ASCII words (1) or words with a non-ASCII letter (0).
void BM_AnsiCompare(benchmark::State& state) {
  const auto words = Words(state.range(1) != 0);
  const bool ignore_case = state.range(0) != 0;
  size_t i = 0;
  for (auto _ : state) {
    // Compares word i with word (7i + 1) mod 1024: 0 with 1, 1 with 8, 2 with 15. The pairs vary
    // from step to step.
    benchmark::DoNotOptimize(
        rtl::AnsiCompare(words[i % kWordCount], words[(i * 7 + 1) % kWordCount], ignore_case));
    ++i;
  }
}

void BM_IcuStrcollUtf8(benchmark::State& state) {
  const auto words = Words(state.range(1) != 0);
  const IcuCollator collator = OpenCollator(state.range(0) != 0);
  // One status is reused across all calls and is not checked in the loop.
  UErrorCode status = U_ZERO_ERROR;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& a = words[i % kWordCount];
    const std::string& b = words[(i * 7 + 1) % kWordCount];
    benchmark::DoNotOptimize(ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()),
                                              b.data(), static_cast<int32_t>(b.size()), &status));
    ++i;
  }
}

// The texts are converted to UTF-16 before the timing starts: this is ICU's own fastest form.
void BM_IcuStrcollUtf16(benchmark::State& state) {
  // The conversion runs before timing, so only ucol_strcoll is measured.
  std::vector<std::u16string> wide;
  for (const auto& w : Words(state.range(1) != 0)) wide.push_back(rtl::Utf8ToUtf16(w));
  const IcuCollator collator = OpenCollator(state.range(0) != 0);
  size_t i = 0;
  for (auto _ : state) {
    const std::u16string& a = wide[i % kWordCount];
    const std::u16string& b = wide[(i * 7 + 1) % kWordCount];
    benchmark::DoNotOptimize(ucol_strcoll(collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size())));
    ++i;
  }
}

// Four runs per benchmark, named with suffixes such as "/ignore_case:0/ascii:1", which
// PrintCollationRatios rebuilds to look the runs up.
void Arguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"ignore_case", "ascii"});
  for (int ascii : {1, 0}) {
    for (int ignore_case : {0, 1}) benchmark->Args({ignore_case, ascii});
  }
}
BENCHMARK(BM_AnsiCompare)->Apply(Arguments);
BENCHMARK(BM_IcuStrcollUtf8)->Apply(Arguments);
BENCHMARK(BM_IcuStrcollUtf16)->Apply(Arguments);

void PrintCollationRatios(const bench::RecordingReporter& reporter) {
  std::printf("\nSpeed of AnsiCompare as a multiple of ICU's:\n");
  for (int ascii : {1, 0}) {
    for (int ignore_case : {0, 1}) {
      const std::string args =
          "/ignore_case:" + std::to_string(ignore_case) + "/ascii:" + std::to_string(ascii);
      // ICU's time divided by AnsiCompare's, so above 1 means AnsiCompare is faster. A line prints
      // only when both runs were recorded.
      const auto via_utf8 = reporter.TimeRatio("BM_IcuStrcollUtf8" + args, "BM_AnsiCompare" + args);
      const auto utf16 = reporter.TimeRatio("BM_IcuStrcollUtf16" + args, "BM_AnsiCompare" + args);
      if (via_utf8 && utf16) {
        std::printf("  %-10s %-12s %6.2fx ucol_strcollUTF8, %6.2fx ucol_strcoll (UTF-16)\n",
                    ascii ? "ASCII" : "non-ASCII", ignore_case ? "ignore case" : "with case", *via_utf8,
                    *utf16);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, PrintCollationRatios);
}
