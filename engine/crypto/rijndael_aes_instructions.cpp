/*
 * Runs Rijndael rounds on 16-byte blocks with the x86 AES instructions. The round keys are
 * TRijndaelCipher's own schedule, which PrepareAesRoundKeys repacks into byte rows, with the
 * Decrypt rows already in equivalent-inverse-cipher form. Each public function switches on the
 * round count to a template for 10, 12 or 14 rounds. That template loads every round key into
 * registers once, then processes one block or a chained run of blocks. The chained functions read
 * the 16-byte chaining value from feedback and write back the value the next call should start
 * from. On other architectures the same functions exist, report no instructions and abort if
 * called.
 */
#include "engine/crypto/rijndael_aes_instructions.h"

#include <cstdlib>

#include "engine/crypto/byte_helpers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// The target attribute lets only the functions marked with it use the AES and SSE2 intrinsics; the
// rest of the program keeps the default instruction set.
#define KORVEX_AES_TARGET __attribute__((target("aes,sse2")))

namespace crypto {

namespace {

// Blocks that decryption keeps in the rounds at once: enough to cover the latency of one AESDEC
// on current processors, few enough that states and keys stay in the sixteen vector registers
// for the most part.
constexpr int kBlocksInFlight = 8;

KORVEX_AES_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KORVEX_AES_TARGET inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Only rows 0 to Rounds are read, so the unused rows of a 10- or 12-round key set are never
// touched. Rounds is a compile-time constant, so the full unroll lets each key live in its own
// register.
template <int Rounds>
KORVEX_AES_TARGET inline void LoadKeys(const uint8_t (&source)[kAesMaxRounds + 1][16],
                                       __m128i (&keys)[Rounds + 1]) {
#pragma GCC unroll 15
  for (int r = 0; r <= Rounds; ++r) keys[r] = Load(source[r]);
}

// All rounds but the first key addition, which the callers fold into their own xors.
template <int Rounds>
KORVEX_AES_TARGET inline __m128i EncryptRounds(const __m128i (&k)[Rounds + 1], __m128i x) {
#pragma GCC unroll 14
  for (int r = 1; r < Rounds; ++r) x = _mm_aesenc_si128(x, k[r]);
  return _mm_aesenclast_si128(x, k[Rounds]);
}

template <int Rounds>
KORVEX_AES_TARGET void EncryptBlockRounds(const TAesRoundKeys& keys, uint8_t* block) {
  __m128i k[Rounds + 1];
  LoadKeys<Rounds>(keys.Encrypt, k);
  Store(block, EncryptRounds<Rounds>(k, _mm_xor_si128(Load(block), k[0])));
}

// The Decrypt rows are already in use order (last key first, inner keys passed through AESIMC), so
// AESDEC walks them forward, just as encryption walks Encrypt.
template <int Rounds>
KORVEX_AES_TARGET void DecryptBlockRounds(const TAesRoundKeys& keys, uint8_t* block) {
  __m128i k[Rounds + 1];
  LoadKeys<Rounds>(keys.Decrypt, k);
  __m128i x = _mm_xor_si128(Load(block), k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < Rounds; ++r) x = _mm_aesdec_si128(x, k[r]);
  Store(block, _mm_aesdeclast_si128(x, k[Rounds]));
}

template <int Rounds>
KORVEX_AES_TARGET void EncryptChain(const TAesRoundKeys& keys, const uint8_t* source, uint8_t* dest,
                                    int32_t blocks, uint8_t* feedback) {
  __m128i k[Rounds + 1];
  LoadKeys<Rounds>(keys.Encrypt, k);
  // The chaining value with the first round key already added: one xor less on the chain that
  // links each block to the one before.
  __m128i keyed_feedback = _mm_xor_si128(Load(feedback), k[0]);
  // With first round key K0 and chaining value F, keyed_feedback is F xor K0, so P xor
  // keyed_feedback is the first round's input. After ciphertext C it becomes (F xor C) xor K0 with
  // a single xor.
  for (int32_t i = 0; i < blocks; ++i) {
    const __m128i c = EncryptRounds<Rounds>(k, _mm_xor_si128(Load(source + 16 * i), keyed_feedback));
    Store(dest + 16 * i, c);
    keyed_feedback = _mm_xor_si128(keyed_feedback, c);
  }
  // Xoring K0 again leaves the plain chaining value F for the caller.
  Store(feedback, _mm_xor_si128(keyed_feedback, k[0]));
}

template <int Rounds>
KORVEX_AES_TARGET void DecryptChain(const TAesRoundKeys& keys, uint8_t* data, int32_t blocks,
                                    uint8_t* feedback) {
  __m128i k[Rounds + 1];
  LoadKeys<Rounds>(keys.Decrypt, k);
  __m128i f = Load(feedback);
  int32_t i = 0;
  // Within a group every chaining value depends only on ciphertext already in the buffer, so the
  // eight AESDEC chains are independent and interleave round by round.
  for (; blocks - i >= kBlocksInFlight; i += kBlocksInFlight) {
    uint8_t* group = data + 16 * i;
    __m128i x[kBlocksInFlight];
#pragma GCC unroll 8
    for (int j = 0; j < kBlocksInFlight; ++j) x[j] = _mm_xor_si128(Load(group + 16 * j), k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
      for (int j = 0; j < kBlocksInFlight; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kBlocksInFlight; ++j) {
      // The ciphertext block is read again before its place is overwritten with the plain text.
      const __m128i c = Load(group + 16 * j);
      Store(group + 16 * j, _mm_xor_si128(_mm_aesdeclast_si128(x[j], k[Rounds]), f));
      // f becomes the vector xor every ciphertext block so far, which is what the next plain text
      // is xored with.
      f = _mm_xor_si128(f, c);
    }
  }
  // The 0 to 7 blocks left after the groups, one at a time. With blocks == 0 neither loop runs and
  // feedback is stored back unchanged.
  for (; i < blocks; ++i) {
    uint8_t* block = data + 16 * i;
    const __m128i c = Load(block);
    __m128i x = _mm_xor_si128(c, k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) x = _mm_aesdec_si128(x, k[r]);
    Store(block, _mm_xor_si128(_mm_aesdeclast_si128(x, k[Rounds]), f));
    f = _mm_xor_si128(f, c);
  }
  Store(feedback, f);
}

}  // namespace

// The probe runs on the first call only; C++ static initialization makes concurrent first calls
// wait for it.
bool ProcessorHasAesInstructions() {
  static const bool kHasThem = [] {
    __builtin_cpu_init();  // may run before the run-time library's own start-up probe
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
  }();
  return kHasThem;
}

// Round key r is words 4r..4r+3, each stored most significant byte first. Decrypt[r] is
// AESIMC(Encrypt[rounds - r]) for the inner rounds; for example, with 10 rounds Decrypt[3] comes
// from Encrypt[7].
KORVEX_AES_TARGET void PrepareAesRoundKeys(const uint32_t* words, int32_t rounds, TAesRoundKeys& keys) {
  for (int32_t r = 0; r <= rounds; ++r) {
    for (int32_t c = 0; c < 4; ++c) StoreBE32(keys.Encrypt[r] + 4 * c, words[4 * r + c]);
  }
  Store(keys.Decrypt[0], Load(keys.Encrypt[rounds]));
  for (int32_t r = 1; r < rounds; ++r)
    Store(keys.Decrypt[r], _mm_aesimc_si128(Load(keys.Encrypt[rounds - r])));
  Store(keys.Decrypt[rounds], Load(keys.Encrypt[0]));
}

// Any rounds value other than 10 or 12 runs the 14-round code; the three functions below dispatch
// the same way.
void AesEncryptBlock(const TAesRoundKeys& keys, int32_t rounds, uint8_t* block) {
  switch (rounds) {
    case 10:
      return EncryptBlockRounds<10>(keys, block);
    case 12:
      return EncryptBlockRounds<12>(keys, block);
    default:
      return EncryptBlockRounds<14>(keys, block);
  }
}

void AesDecryptBlock(const TAesRoundKeys& keys, int32_t rounds, uint8_t* block) {
  switch (rounds) {
    case 10:
      return DecryptBlockRounds<10>(keys, block);
    case 12:
      return DecryptBlockRounds<12>(keys, block);
    default:
      return DecryptBlockRounds<14>(keys, block);
  }
}

// feedback is read at the start and written back at the end, so consecutive calls continue a
// single chain.
void AesEncryptChainBlocks(const TAesRoundKeys& keys, int32_t rounds, const uint8_t* source, uint8_t* dest,
                           int32_t blocks, uint8_t* feedback) {
  switch (rounds) {
    case 10:
      return EncryptChain<10>(keys, source, dest, blocks, feedback);
    case 12:
      return EncryptChain<12>(keys, source, dest, blocks, feedback);
    default:
      return EncryptChain<14>(keys, source, dest, blocks, feedback);
  }
}

void AesDecryptChainBlocks(const TAesRoundKeys& keys, int32_t rounds, uint8_t* data, int32_t blocks,
                           uint8_t* feedback) {
  switch (rounds) {
    case 10:
      return DecryptChain<10>(keys, data, blocks, feedback);
    case 12:
      return DecryptChain<12>(keys, data, blocks, feedback);
    default:
      return DecryptChain<14>(keys, data, blocks, feedback);
  }
}

}  // namespace crypto

#else  // no AES instructions on this architecture: TRijndaelCipher keeps to its tables

namespace crypto {

bool ProcessorHasAesInstructions() {
  return false;
}

// Never called: every caller asks ProcessorHasAesInstructions() first.
void PrepareAesRoundKeys(const uint32_t*, int32_t, TAesRoundKeys&) {
  std::abort();
}
void AesEncryptBlock(const TAesRoundKeys&, int32_t, uint8_t*) {
  std::abort();
}
void AesDecryptBlock(const TAesRoundKeys&, int32_t, uint8_t*) {
  std::abort();
}
void AesEncryptChainBlocks(const TAesRoundKeys&, int32_t, const uint8_t*, uint8_t*, int32_t, uint8_t*) {
  std::abort();
}
void AesDecryptChainBlocks(const TAesRoundKeys&, int32_t, uint8_t*, int32_t, uint8_t*) {
  std::abort();
}

}  // namespace crypto

#endif
