// Text comparison: the collator's ASCII fast path against ICU's own compare of the same
// texts (the peer), and UTF-8 text that has to go through ICU.
#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/recording_reporter.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/text_encoding.h"

namespace {

std::vector<std::string> Words(bool ascii) {
  std::mt19937 random(1);
  const char* letters[] = {"a", "B", "c", "D", "e", " ", "-", "1", ascii ? "z" : "\xC3\xA9"};
  std::vector<std::string> out;
  for (int i = 0; i < 1024; ++i) {
    std::string s = "Customer ";
    for (unsigned n = 4 + random() % 12; n > 0; --n) s += letters[random() % std::size(letters)];
    out.push_back(s);
  }
  return out;
}

void BM_AnsiCompare_Ascii(benchmark::State& state) {
  const auto words = Words(true);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rtl::AnsiCompare(words[i % 1024], words[(i * 7 + 1) % 1024], state.range(0)));
    ++i;
  }
}
BENCHMARK(BM_AnsiCompare_Ascii)->Arg(0)->Arg(1);

void BM_IcuCompare_Ascii(benchmark::State& state) {
  const auto words = Words(true);
  std::vector<std::u16string> wide;
  for (const auto& w : words) wide.push_back(rtl::Utf8ToUtf16(w));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  collator->setStrength(state.range(0) ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  size_t i = 0;
  for (auto _ : state) {
    const auto& a = wide[i % 1024];
    const auto& b = wide[(i * 7 + 1) % 1024];
    benchmark::DoNotOptimize(collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                               static_cast<int32_t>(b.size()), status));
    ++i;
  }
}
BENCHMARK(BM_IcuCompare_Ascii)->Arg(0)->Arg(1);

void BM_AnsiCompare_Utf8(benchmark::State& state) {
  const auto words = Words(false);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rtl::AnsiCompare(words[i % 1024], words[(i * 7 + 1) % 1024], state.range(0)));
    ++i;
  }
}
BENCHMARK(BM_AnsiCompare_Utf8)->Arg(0)->Arg(1);

void PrintRatios(const bench::RecordingReporter& reporter) {
  for (const char* arg : {"0", "1"}) {
    const auto speed = reporter.TimeRatio(std::string("BM_IcuCompare_Ascii/") + arg,
                                          std::string("BM_AnsiCompare_Ascii/") + arg);
    if (speed)
      std::printf("ASCII fast path (ignore case %s): %.2fx the speed of ICU's compare\n", arg, *speed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
