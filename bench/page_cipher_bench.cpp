// Page encryption speed: 4096-byte pages per second for each algorithm code, with one cipher
// object keyed once per (algorithm, password) and with a fresh object keyed for every page, beside
// nettle's CBC encryption of the same page with the same block cipher where nettle has it: the
// chaining restarts from an all-0xFF vector on every page, as the page step's does, and the key
// is set up once, so the peer does the same work as "keyed once".
//
// For the Rijndael codes 0 and 1 both directions are measured three ways: the page cipher as the
// engine runs it (on the processor's AES instructions where it has them), the same keyed object on
// the table code, and nettle's CBC (which takes the AES instructions too where it can). Encryption
// chains every block to the one before; decryption does not, and keeps eight blocks in flight.

#include <benchmark/benchmark.h>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "engine/crypto/page_cipher.h"
#include "engine/crypto/rijndael_aes_instructions.h"
#include "engine/crypto/rijndael_cipher.h"

namespace {

constexpr int32_t kPageSize = 4096;
constexpr const char* kPassword = "Korvex page benchmark";

std::vector<uint8_t> Page() {
  std::vector<uint8_t> page(kPageSize);
  for (int32_t i = 0; i < kPageSize; ++i) page[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + 7);
  return page;
}

void CountPages(benchmark::State& state) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageSize);
}

void KeyedOnce(benchmark::State& state, uint8_t code, bool decrypt) {
  crypto::TPageCipher cipher(code, kPassword);
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    if (decrypt) {
      cipher.Decrypt(page.data(), kPageSize);
    } else {
      cipher.Encrypt(page.data(), kPageSize);
    }
    benchmark::DoNotOptimize(page.data());
  }
  CountPages(state);
}

// The page step of codes 0 and 1 on the table code: a Rijndael object keyed as the page cipher
// keys it, restarted at its vector for every page, with the AES instructions switched off.
void TablesOnce(benchmark::State& state, uint8_t code, bool decrypt) {
  crypto::TRijndaelCipher cipher;
  cipher.SetUseAesInstructions(false);
  cipher.SetHashClass(crypto::PageAlgorithm(code).DigestClass);
  cipher.InitKey(kPassword, cipher.Vector());
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    cipher.RestartChain();
    if (decrypt) {
      cipher.DecryptData(page.data(), page.data(), kPageSize);
    } else {
      cipher.EncryptData(page.data(), page.data(), kPageSize);
    }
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

// nettle's block functions in the form its CBC mode takes them.
template <typename Context, void (*Encrypt)(const Context*, size_t, uint8_t*, const uint8_t*)>
void BlockFunction(const void* context, size_t length, uint8_t* dst, const uint8_t* src) {
  Encrypt(static_cast<const Context*>(context), length, dst, src);
}

// nettle's CBC over one page; the key bytes are arbitrary, the work per block is what counts.
struct NettleCbc {
  std::shared_ptr<void> context;
  nettle_cipher_func* encrypt = nullptr;
  size_t block_size = 0;
  explicit operator bool() const { return encrypt != nullptr; }
};

template <typename Context, void (*Encrypt)(const Context*, size_t, uint8_t*, const uint8_t*)>
NettleCbc MakeCbc(size_t block_size, const std::function<void(Context*)>& set_key) {
  auto context = std::make_shared<Context>();
  set_key(context.get());
  return NettleCbc{context, &BlockFunction<Context, Encrypt>, block_size};
}

NettleCbc NettleFor(uint8_t code) {
  static const std::vector<uint8_t> key(32, 0x5C);
  switch (code) {
    case 0:
      return MakeCbc<aes128_ctx, aes128_encrypt>(
          AES_BLOCK_SIZE, [](aes128_ctx* c) { aes128_set_encrypt_key(c, key.data()); });
    case 1:  // the same 14-round function, keyed by the published expansion
      return MakeCbc<aes256_ctx, aes256_encrypt>(
          AES_BLOCK_SIZE, [](aes256_ctx* c) { aes256_set_encrypt_key(c, key.data()); });
    case 2:
      return MakeCbc<des_ctx, des_encrypt>(DES_BLOCK_SIZE, [](des_ctx* c) { des_set_key(c, key.data()); });
    case 3:  // three DES passes per 8 bytes, as in the wide block
      return MakeCbc<des3_ctx, des3_encrypt>(DES3_BLOCK_SIZE,
                                             [](des3_ctx* c) { des3_set_key(c, key.data()); });
    case 4:
      return MakeCbc<blowfish_ctx, blowfish_encrypt>(
          BLOWFISH_BLOCK_SIZE, [](blowfish_ctx* c) { blowfish_set_key(c, 32, key.data()); });
    case 5:
    case 6:
      return MakeCbc<twofish_ctx, twofish_encrypt>(TWOFISH_BLOCK_SIZE, [code](twofish_ctx* c) {
        twofish_set_key(c, code == 5 ? 16 : 32, key.data());
      });
    default:
      return {};  // nettle has no Square
  }
}

// nettle's AES decryption for CBC decryption, codes 0 and 1 only.
NettleCbc NettleDecryptFor(uint8_t code) {
  static const std::vector<uint8_t> key(32, 0x5C);
  switch (code) {
    case 0:
      return MakeCbc<aes128_ctx, aes128_decrypt>(
          AES_BLOCK_SIZE, [](aes128_ctx* c) { aes128_set_decrypt_key(c, key.data()); });
    case 1:
      return MakeCbc<aes256_ctx, aes256_decrypt>(
          AES_BLOCK_SIZE, [](aes256_ctx* c) { aes256_set_decrypt_key(c, key.data()); });
    default:
      return {};
  }
}

void NettleCbcPages(benchmark::State& state, NettleCbc peer, bool decrypt) {
  std::vector<uint8_t> page = Page();
  std::vector<uint8_t> vector(peer.block_size);
  for (auto _ : state) {
    std::fill(vector.begin(), vector.end(), 0xFF);  // every page starts its chain afresh
    if (decrypt) {
      cbc_decrypt(peer.context.get(), peer.encrypt, peer.block_size, vector.data(), kPageSize, page.data(),
                  page.data());
    } else {
      cbc_encrypt(peer.context.get(), peer.encrypt, peer.block_size, vector.data(), kPageSize, page.data(),
                  page.data());
    }
    benchmark::DoNotOptimize(page.data());
  }
  CountPages(state);
}

std::string Name(const char* kind, uint8_t code) {
  return std::string(kind) + "/" + std::to_string(code) + "_" + std::string(crypto::PageAlgorithm(code).Name);
}

double Ratio(double a, double b) {
  return b > 0 ? a / b : 0.0;
}

void PrintRates(const bench::RecordingReporter& reporter) {
  const auto rate = [&](const std::string& name) { return reporter.CounterValue("pages/s", name); };
  std::printf("\n%-16s %14s %14s %10s %14s %12s\n", "pages/s", "keyed once", "keyed per page", "once/per",
              "nettle CBC", "once/nettle");
  for (uint8_t code = 0; code < crypto::kPageAlgorithmCount; ++code) {
    const double once = rate(Name("KeyedOnce", code));
    const double per_page = rate(Name("KeyedPerPage", code));
    const double nettle = rate(Name("NettleCbc", code));
    std::printf("%u %-14s %14.0f %14.0f %10.2f", code, std::string(crypto::PageAlgorithm(code).Name).c_str(),
                once, per_page, Ratio(once, per_page));
    if (nettle > 0) {
      std::printf(" %14.0f %12.2f\n", nettle, Ratio(once, nettle));
    } else {
      std::printf(" %14s %12s\n", "-", "-");
    }
  }

  std::printf("\nRijndael rounds on the %s, beside the table code and nettle's CBC (pages/s):\n",
              crypto::ProcessorHasAesInstructions() ? "AES instructions"
                                                    : "table code (this processor has no AES instructions)");
  std::printf("%-16s %-8s %14s %14s %14s %12s %12s %12s\n", "", "", "instructions", "tables", "nettle CBC",
              "instr/tables", "instr/nettle", "tables/nettle");
  for (uint8_t code : {uint8_t{0}, uint8_t{1}}) {
    for (bool decrypt : {false, true}) {
      const char* suffix = decrypt ? "Decrypt" : "";
      const double instructions = rate(Name((std::string("KeyedOnce") + suffix).c_str(), code));
      const double tables = rate(Name((std::string("TablesOnce") + suffix).c_str(), code));
      const double nettle = rate(Name((std::string("NettleCbc") + suffix).c_str(), code));
      std::printf("%u %-14s %-8s %14.0f %14.0f %14.0f %12.2f %12.2f %12.2f\n", code,
                  std::string(crypto::PageAlgorithm(code).Name).c_str(), decrypt ? "decrypt" : "encrypt",
                  instructions, tables, nettle, Ratio(instructions, tables), Ratio(instructions, nettle),
                  Ratio(tables, nettle));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (uint8_t code = 0; code < crypto::kPageAlgorithmCount; ++code) {
    benchmark::RegisterBenchmark(Name("KeyedOnce", code).c_str(), KeyedOnce, code, false);
    benchmark::RegisterBenchmark(Name("KeyedPerPage", code).c_str(), KeyedPerPage, code);
    if (NettleCbc nettle = NettleFor(code)) {
      benchmark::RegisterBenchmark(Name("NettleCbc", code).c_str(), NettleCbcPages, nettle, false);
    }
  }
  for (uint8_t code : {uint8_t{0}, uint8_t{1}}) {
    benchmark::RegisterBenchmark(Name("TablesOnce", code).c_str(), TablesOnce, code, false);
    benchmark::RegisterBenchmark(Name("KeyedOnceDecrypt", code).c_str(), KeyedOnce, code, true);
    benchmark::RegisterBenchmark(Name("TablesOnceDecrypt", code).c_str(), TablesOnce, code, true);
    benchmark::RegisterBenchmark(Name("NettleCbcDecrypt", code).c_str(), NettleCbcPages,
                                 NettleDecryptFor(code), true);
  }
  return bench::RunBenchmarks(argc, argv, PrintRates);
}
