/*
 * Encrypts and decrypts a buffer in place with the x86 AES instructions, using a Rijndael cipher's
 * round keys. The constructor turns the key schedule into byte-ordered round keys and derives the
 * decryption keys from them. Each 16-byte block is combined with a feedback value that starts as
 * the stored vector and takes in every ciphertext block by XOR. A final partial block is XORed
 * with the encrypted feedback.
 */
#include "engine/crypto/aes_hardware.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KORVEX_HAS_AES_INSTRUCTIONS 1
#endif

namespace crypto {

#if KORVEX_HAS_AES_INSTRUCTIONS

namespace {

// Enables the AES and SSE2 instructions for the marked functions alone, so they may run only where
// HardwareAesAvailable reports them.
#define KORVEX_AES_TARGET __attribute__((target("aes,sse2")))

KORVEX_AES_TARGET inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
KORVEX_AES_TARGET inline void Store(uint8_t* at, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}

// One AES block: an XOR with round key 0, then rounds - 1 full rounds, then the last round, which
// has no column mixing.
KORVEX_AES_TARGET inline __m128i EncryptBlock(__m128i block, const uint8_t (*keys)[16], int32_t rounds) {
  block = _mm_xor_si128(block, Load(keys[0]));
  for (int32_t round = 1; round < rounds; ++round) block = _mm_aesenc_si128(block, Load(keys[round]));
  return _mm_aesenclast_si128(block, Load(keys[rounds]));
}

// The AES-NI decryption instructions need the keys in reverse order, with InvMixColumns applied to
// every key except the first and last; _mm_aesimc_si128 applies it.
KORVEX_AES_TARGET void InverseKeys(const uint8_t (*encrypt)[16], uint8_t (*decrypt)[16], int32_t rounds) {
  Store(decrypt[0], Load(encrypt[rounds]));
  for (int32_t round = 1; round < rounds; ++round) {
    Store(decrypt[round], _mm_aesimc_si128(Load(encrypt[rounds - round])));
  }
  Store(decrypt[rounds], Load(encrypt[0]));
}

KORVEX_AES_TARGET void EncryptChain(uint8_t* data, int32_t length, const uint8_t (*keys)[16], int32_t rounds,
                                    const uint8_t* vector) {
  __m128i feedback = Load(vector);
  int32_t at = 0;
  for (; at + 16 <= length; at += 16) {
    const __m128i cipher = EncryptBlock(_mm_xor_si128(Load(data + at), feedback), keys, rounds);
    Store(data + at, cipher);
    // The feedback is the running XOR of the vector and all ciphertext so far, so each block's
    // encryption waits for the one before.
    feedback = _mm_xor_si128(feedback, cipher);
  }
  if (at < length) {
    alignas(16) uint8_t pad[16];
    // A tail under 16 bytes is XORed with the encrypted feedback, so the length stays the same.
    Store(pad, EncryptBlock(feedback, keys, rounds));
    for (int32_t i = 0; at + i < length; ++i) data[at + i] ^= pad[i];
  }
}

KORVEX_AES_TARGET void DecryptChain(uint8_t* data, int32_t length, const uint8_t (*encrypt_keys)[16],
                                    const uint8_t (*keys)[16], int32_t rounds, const uint8_t* vector) {
  constexpr int32_t kLanes = 8;
  __m128i feedback = Load(vector);
  int32_t at = 0;
  // Decryption needs only ciphertext, which is already in the buffer, so eight blocks go through
  // the rounds together once their feedback values are worked out from the ciphertexts.
  for (; at + 16 * kLanes <= length; at += 16 * kLanes) {
    __m128i cipher[kLanes];
    __m128i lane_feedback[kLanes];
    __m128i state[kLanes];
    const __m128i first_key = Load(keys[0]);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
      cipher[lane] = Load(data + at + 16 * lane);
      lane_feedback[lane] = feedback;
      feedback = _mm_xor_si128(feedback, cipher[lane]);
      state[lane] = _mm_xor_si128(cipher[lane], first_key);
    }
    for (int32_t round = 1; round < rounds; ++round) {
      const __m128i key = Load(keys[round]);
      for (int32_t lane = 0; lane < kLanes; ++lane) state[lane] = _mm_aesdec_si128(state[lane], key);
    }
    const __m128i last_key = Load(keys[rounds]);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
      Store(data + at + 16 * lane, _mm_xor_si128(_mm_aesdeclast_si128(state[lane], last_key), lane_feedback[lane]));
    }
  }
  for (; at + 16 <= length; at += 16) {
    const __m128i cipher = Load(data + at);
    __m128i state = _mm_xor_si128(cipher, Load(keys[0]));
    for (int32_t round = 1; round < rounds; ++round) state = _mm_aesdec_si128(state, Load(keys[round]));
    Store(data + at, _mm_xor_si128(_mm_aesdeclast_si128(state, Load(keys[rounds])), feedback));
    feedback = _mm_xor_si128(feedback, cipher);
  }
  if (at < length) {
    alignas(16) uint8_t pad[16];
    // The tail pad is an encryption, as in EncryptChain, which is why this function also takes the
    // encryption keys.
    Store(pad, EncryptBlock(feedback, encrypt_keys, rounds));
    for (int32_t i = 0; at + i < length; ++i) data[at + i] ^= pad[i];
  }
}

}  // namespace

bool HardwareAesAvailable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_AES) != 0 && (edx & bit_SSE2) != 0;
}

THardwareAesChain::THardwareAesChain(const TRijndaelCipher& cipher, const uint8_t* vector)
    : rounds_(cipher.Rounds()) {
  // Schedule words are written with the first key byte most significant: the bytes of each
  // round key in block order.
  for (int32_t round = 0; round <= rounds_; ++round) {
    for (int32_t word = 0; word < 4; ++word) {
      const uint32_t w = cipher.ScheduleWord(4 * round + word);
      for (int32_t byte = 0; byte < 4; ++byte) {
        // A word 0x0A0B0C0D becomes the bytes 0A 0B 0C 0D.
        encrypt_keys_[round][4 * word + byte] = static_cast<uint8_t>(w >> (24 - 8 * byte));
      }
    }
  }
  InverseKeys(encrypt_keys_, decrypt_keys_, rounds_);
  std::memcpy(vector_, vector, sizeof vector_);
}

void THardwareAesChain::Encrypt(uint8_t* data, int32_t length) const {
  EncryptChain(data, length, encrypt_keys_, rounds_, vector_);
}

void THardwareAesChain::Decrypt(uint8_t* data, int32_t length) const {
  DecryptChain(data, length, encrypt_keys_, decrypt_keys_, rounds_, vector_);
}

#else

// Without the x86 instructions, the check reports false and Encrypt and Decrypt leave the data
// unchanged.
bool HardwareAesAvailable() { return false; }
THardwareAesChain::THardwareAesChain(const TRijndaelCipher& cipher, const uint8_t* vector) : rounds_(cipher.Rounds()) {
  std::memcpy(vector_, vector, sizeof vector_);
}
void THardwareAesChain::Encrypt(uint8_t*, int32_t) const {}
void THardwareAesChain::Decrypt(uint8_t*, int32_t) const {}

#endif

THardwareAesChain::~THardwareAesChain() {
  // Round keys do not outlive the chain in memory.
  volatile uint8_t* keys = &encrypt_keys_[0][0];
  // The stores go through a volatile pointer so the compiler cannot drop them as dead writes to an
  // object that is ending.
  for (size_t i = 0; i < sizeof encrypt_keys_; ++i) keys[i] = 0;
  keys = &decrypt_keys_[0][0];
  for (size_t i = 0; i < sizeof decrypt_keys_; ++i) keys[i] = 0;
}

}  // namespace crypto
