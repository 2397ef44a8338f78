// Page encryption speed: 4096-byte pages per second for each algorithm code, with one cipher
// object keyed once per (algorithm, password) and with a fresh object keyed for every page, beside
// nettle's ECB speed for the same block cipher where nettle has it (the peer does no chaining and
// no key set-up, so it is the ceiling of the block function).

#include <benchmark/benchmark.h>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/des.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/crypto/page_cipher.h"

namespace {

constexpr int32_t kPageSize = 4096;
constexpr const char* kPassword = "Korvex page benchmark";

std::vector<uint8_t> Page() {
  std::vector<uint8_t> page(kPageSize);
  for (int32_t i = 0; i < kPageSize; ++i) page[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + 7);
  return page;
}

void CountPages(benchmark::State& state) {
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageSize);
}

void KeyedOnce(benchmark::State& state, uint8_t code) {
  crypto::TPageCipher cipher(code, kPassword);
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    cipher.Encrypt(page.data(), kPageSize);
    benchmark::DoNotOptimize(page.data());
  }
  CountPages(state);
}

void KeyedPerPage(benchmark::State& state, uint8_t code) {
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    crypto::EncryptPage(code, kPassword, page.data(), kPageSize);
    benchmark::DoNotOptimize(page.data());
  }
  CountPages(state);
}

// nettle's ECB over one page; the key bytes are arbitrary, the work per block is what counts.
using NettleEcb = std::function<void(uint8_t*)>;

NettleEcb NettleFor(uint8_t code) {
  static const std::vector<uint8_t> key(32, 0x5C);
  switch (code) {
    case 0: {
      auto context = std::make_shared<aes128_ctx>();
      aes128_set_encrypt_key(context.get(), key.data());
      return [context](uint8_t* p) { aes128_encrypt(context.get(), kPageSize, p, p); };
    }
    case 1: {  // the same 14-round function, keyed by the published expansion
      auto context = std::make_shared<aes256_ctx>();
      aes256_set_encrypt_key(context.get(), key.data());
      return [context](uint8_t* p) { aes256_encrypt(context.get(), kPageSize, p, p); };
    }
    case 2: {
      auto context = std::make_shared<des_ctx>();
      des_set_key(context.get(), key.data());
      return [context](uint8_t* p) { des_encrypt(context.get(), kPageSize, p, p); };
    }
    case 3: {  // three DES passes per 8 bytes, as in the wide block
      auto context = std::make_shared<des3_ctx>();
      des3_set_key(context.get(), key.data());
      return [context](uint8_t* p) { des3_encrypt(context.get(), kPageSize, p, p); };
    }
    case 4: {
      auto context = std::make_shared<blowfish_ctx>();
      blowfish_set_key(context.get(), 32, key.data());
      return [context](uint8_t* p) { blowfish_encrypt(context.get(), kPageSize, p, p); };
    }
    case 5:
    case 6: {
      auto context = std::make_shared<twofish_ctx>();
      twofish_set_key(context.get(), code == 5 ? 16 : 32, key.data());
      return [context](uint8_t* p) { twofish_encrypt(context.get(), kPageSize, p, p); };
    }
    default:
      return nullptr;  // nettle has no Square
  }
}

void NettleEcbPages(benchmark::State& state, NettleEcb encrypt) {
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    encrypt(page.data());
    benchmark::DoNotOptimize(page.data());
  }
  CountPages(state);
}

// Keeps each run's pages per second for the closing table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto counter = run.counters.find("pages/s");
      if (counter != run.counters.end()) pages_per_second_[run.benchmark_name()] = counter->second.value;
    }
  }
  double Rate(const std::string& name) const {
    auto found = pages_per_second_.find(name);
    return found == pages_per_second_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> pages_per_second_;
};

std::string Name(const char* kind, uint8_t code) {
  return std::string(kind) + "/" + std::to_string(code) + "_" + std::string(crypto::PageAlgorithm(code).Name);
}

}  // namespace

int main(int argc, char** argv) {
  for (uint8_t code = 0; code < crypto::kPageAlgorithmCount; ++code) {
    benchmark::RegisterBenchmark(Name("KeyedOnce", code).c_str(), KeyedOnce, code);
    benchmark::RegisterBenchmark(Name("KeyedPerPage", code).c_str(), KeyedPerPage, code);
    if (NettleEcb nettle = NettleFor(code)) {
      benchmark::RegisterBenchmark(Name("NettleEcb", code).c_str(), NettleEcbPages, nettle);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-16s %14s %14s %10s %14s %12s\n", "pages/s", "keyed once", "keyed per page", "once/per",
              "nettle ECB", "once/nettle");
  for (uint8_t code = 0; code < crypto::kPageAlgorithmCount; ++code) {
    const double once = reporter.Rate(Name("KeyedOnce", code));
    const double per_page = reporter.Rate(Name("KeyedPerPage", code));
    const double nettle = reporter.Rate(Name("NettleEcb", code));
    std::printf("%u %-14s %14.0f %14.0f %10.2f", code, std::string(crypto::PageAlgorithm(code).Name).c_str(), once,
                per_page, per_page > 0 ? once / per_page : 0.0);
    if (nettle > 0) {
      std::printf(" %14.0f %12.2f\n", nettle, once / nettle);
    } else {
      std::printf(" %14s %12s\n", "-", "-");
    }
  }
  benchmark::Shutdown();
  return 0;
}
