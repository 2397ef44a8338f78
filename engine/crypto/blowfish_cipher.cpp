/*
 * Blowfish on TCipher's schedule buffer, which holds 1042 words: four S-boxes in words 0..1023 and
 * the P-array in 1024..1041. TCipher wipes this buffer. Init loads the pi tables and folds the key
 * into P, then rewrites P and the S-boxes by repeatedly encrypting a running block. EncryptBlock
 * and DecryptBlock read the halves big-endian and run 16 rounds, two per loop pass.
 */
#include "engine/crypto/blowfish_cipher.h"

#include <cstring>
#include <utility>

#include "engine/crypto/blowfish_tables.h"
#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

constexpr int kRounds = 16;

// Known-answer block (see TCipher::GetTestData).
constexpr uint8_t kBlowfishTestData[32] = {
    0x90, 0xa6, 0xef, 0xbc, 0xa0, 0xa7, 0xca, 0x4c, 0x7d, 0x98, 0x7e, 0xb5, 0xc8, 0x91, 0x29, 0xb3,
    0xc2, 0x41, 0xf4, 0x6e, 0x76, 0x64, 0x85, 0x96, 0x8e, 0xde, 0x0b, 0x9a, 0xe7, 0xbb, 0x3f, 0xf8,
};

}  // namespace

// InitialKey keys the cipher only for a non-empty password. Otherwise encryption raises until Init
// or InitKey is called.
TBlowfishCipher::TBlowfishCipher(std::string_view password, std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TBlowfishCipher>(kSizes, std::move(protection)) {
  InitialKey(password);
}

std::span<const uint8_t> TBlowfishCipher::TestData() {
  return kBlowfishTestData;
}

// Each byte of x, from the top byte down, indexes one S-box: (S0 + S1) xor S2, then + S3, with the
// sums wrapping modulo 2^32.
uint32_t TBlowfishCipher::F(uint32_t x) const {
  const uint32_t* s = ScheduleWords();
  return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

void TBlowfishCipher::EncryptHalves(uint32_t& left, uint32_t& right) const {
  const uint32_t* p = ScheduleWords() + 1024;
  uint32_t l = left ^ p[0];
  uint32_t r = right;
  // Two rounds per pass, so eight passes make the 16 rounds. The halves alternate roles instead of
  // being swapped.
  for (int i = 1; i <= kRounds; i += 2) {
    r ^= F(l) ^ p[i];
    l ^= F(r) ^ p[i + 1];
  }
  // The final swap: the last left half, masked with P[17], becomes the output's left word.
  left = r ^ p[kRounds + 1];
  right = l;
}

void TBlowfishCipher::EncryptBlock(uint8_t* block) {
  uint32_t left = LoadBE32(block);
  uint32_t right = LoadBE32(block + 4);
  EncryptHalves(left, right);
  StoreBE32(block, left);
  StoreBE32(block + 4, right);
}

// The same rounds with the P entries in reverse order: P[17] first, P[0] last.
void TBlowfishCipher::DecryptBlock(uint8_t* block) {
  const uint32_t* p = PArray();
  uint32_t l = LoadBE32(block) ^ p[kRounds + 1];
  uint32_t r = LoadBE32(block + 4);
  for (int i = kRounds; i >= 1; i -= 2) {
    r ^= F(l) ^ p[i];
    l ^= F(r) ^ p[i - 1];
  }
  StoreBE32(block, r ^ p[0]);
  StoreBE32(block + 4, l);
}

void TBlowfishCipher::Init(const uint8_t* key, int32_t size, const uint8_t* iv) {
  // BeginInit wipes the old schedule and clamps size into 0..56, so a 60-byte key uses only its
  // first 56 bytes.
  size = BeginInit(size);
  for (int box = 0; box < 4; ++box)
    std::memcpy(SBox(box), kBlowfishPiSBoxes[box], sizeof kBlowfishPiSBoxes[box]);
  uint32_t* p = PArray();
  std::memcpy(p, kBlowfishPiPArray, sizeof kBlowfishPiPArray);
  // For example, with a 5-byte key k0..k4, P[0] takes k0 k1 k2 k3 and P[1] takes k4 k0 k1 k2.
  if (size > 0) {
    int32_t next = 0;  // the key is taken cyclically, continuing from one P entry to the next
    for (int i = 0; i < kRounds + 2; ++i) {
      uint32_t data = 0;
      for (int j = 0; j < 4; ++j) {
        data = (data << 8) | key[next];
        next = (next + 1) % size;
      }
      p[i] ^= data;
    }
  }
  // The block starts at zero and each encryption continues from the previous output. That makes 9
  // encryptions for P and 512 for the S-boxes. P is done first, so the S-box passes already run
  // with the new P.
  uint32_t left = 0, right = 0;
  uint32_t* schedule = ScheduleWords();
  // The P-array first (words 1024..1041), then the four S-boxes (words 0..1023).
  for (int i = 0; i < kRounds + 2; i += 2) {
    EncryptHalves(left, right);
    p[i] = left;
    p[i + 1] = right;
  }
  for (int i = 0; i < 1024; i += 2) {
    EncryptHalves(left, right);
    schedule[i] = left;
    schedule[i + 1] = right;
  }
  // With a null iv, the vector (all 0xFF after the wipe) is encrypted under the new key.
  SetInitVector(iv);
}

}  // namespace crypto
