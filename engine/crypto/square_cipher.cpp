#include "engine/crypto/square_cipher.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

// The S-box of the Square publication.
constexpr uint8_t kSquareSBox[256] = {
    0xB1, 0xCE, 0xC3, 0x95, 0x5A, 0xAD, 0xE7, 0x02, 0x4D, 0x44, 0xFB, 0x91, 0x0C, 0x87, 0xA1, 0x50,
    0xCB, 0x67, 0x54, 0xDD, 0x46, 0x8F, 0xE1, 0x4E, 0xF0, 0xFD, 0xFC, 0xEB, 0xF9, 0xC4, 0x1A, 0x6E,
    0x5E, 0xF5, 0xCC, 0x8D, 0x1C, 0x56, 0x43, 0xFE, 0x07, 0x61, 0xF8, 0x75, 0x59, 0xFF, 0x03, 0x22,
    0x8A, 0xD1, 0x13, 0xEE, 0x88, 0x00, 0x0E, 0x34, 0x15, 0x80, 0x94, 0xE3, 0xED, 0xB5, 0x53, 0x23,
    0x4B, 0x47, 0x17, 0xA7, 0x90, 0x35, 0xAB, 0xD8, 0xB8, 0xDF, 0x4F, 0x57, 0x9A, 0x92, 0xDB, 0x1B,
    0x3C, 0xC8, 0x99, 0x04, 0x8E, 0xE0, 0xD7, 0x7D, 0x85, 0xBB, 0x40, 0x2C, 0x3A, 0x45, 0xF1, 0x42,
    0x65, 0x20, 0x41, 0x18, 0x72, 0x25, 0x93, 0x70, 0x36, 0x05, 0xF2, 0x0B, 0xA3, 0x79, 0xEC, 0x08,
    0x27, 0x31, 0x32, 0xB6, 0x7C, 0xB0, 0x0A, 0x73, 0x5B, 0x7B, 0xB7, 0x81, 0xD2, 0x0D, 0x6A, 0x26,
    0x9E, 0x58, 0x9C, 0x83, 0x74, 0xB3, 0xAC, 0x30, 0x7A, 0x69, 0x77, 0x0F, 0xAE, 0x21, 0xDE, 0xD0,
    0x2E, 0x97, 0x10, 0xA4, 0x98, 0xA8, 0xD4, 0x68, 0x2D, 0x62, 0x29, 0x6D, 0x16, 0x49, 0x76, 0xC7,
    0xE8, 0xC1, 0x96, 0x37, 0xE5, 0xCA, 0xF4, 0xE9, 0x63, 0x12, 0xC2, 0xA6, 0x14, 0xBC, 0xD3, 0x28,
    0xAF, 0x2F, 0xE6, 0x24, 0x52, 0xC6, 0xA0, 0x09, 0xBD, 0x8C, 0xCF, 0x5D, 0x11, 0x5F, 0x01, 0xC5,
    0x9F, 0x3D, 0xA2, 0x9B, 0xC9, 0x3B, 0xBE, 0x51, 0x19, 0x1F, 0x3F, 0x5C, 0xB2, 0xEF, 0x4A, 0xCD,
    0xBF, 0xBA, 0x6F, 0x64, 0xD9, 0xF3, 0x3E, 0xB4, 0xAA, 0xDC, 0xD5, 0x06, 0xC0, 0x7E, 0xF6, 0x66,
    0x6C, 0x84, 0x71, 0x38, 0xB9, 0x1D, 0x7F, 0x9D, 0x48, 0x8B, 0x2A, 0xDA, 0xA5, 0x33, 0x82, 0x39,
    0xD6, 0x78, 0x86, 0xFA, 0xE4, 0x2B, 0xA9, 0x1E, 0x89, 0x60, 0x6B, 0xEA, 0x55, 0x4C, 0xF7, 0xE2,
};

constexpr std::array<uint8_t, 256> kSquareInverseSBox = [] {
  std::array<uint8_t, 256> box{};
  for (int x = 0; x < 256; ++x) box[kSquareSBox[x]] = static_cast<uint8_t>(x);
  return box;
}();

// Multiplication in GF(2^8) modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr uint8_t SquareMultiply(uint8_t a, uint8_t b) {
  uint16_t x = a;
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= static_cast<uint8_t>(x);
    x <<= 1;
    if (x & 0x100) x ^= 0x1F5;
    b >>= 1;
  }
  return product;
}

// theta multiplies each row by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1; its inverse by
// d(x) = 14 + 9x + 13x^2 + 11x^3.
constexpr uint8_t kTheta[4] = {2, 1, 1, 3};
constexpr uint8_t kInverseTheta[4] = {14, 9, 13, 11};

// Byte j of a row word is the coefficient of x^j.
constexpr uint32_t MultiplyRow(const uint8_t (&coefficients)[4], uint32_t row) {
  uint32_t out = 0;
  for (int j = 0; j < 4; ++j) {
    uint8_t sum = 0;
    for (int k = 0; k < 4; ++k) {
      sum ^= SquareMultiply(coefficients[(j - k + 4) % 4], static_cast<uint8_t>(row >> (8 * k)));
    }
    out |= uint32_t{sum} << (8 * j);
  }
  return out;
}

using Tables = std::array<std::array<uint32_t, 256>, 4>;

// A round's gamma, pi and theta (or their inverses) in four tables: table k gives the
// contribution of a byte of row k to the output row whose index is that byte's column.
constexpr Tables BuildRoundTables(const uint8_t* box, const uint8_t (&coefficients)[4]) {
  Tables tables{};
  for (int x = 0; x < 256; ++x) {
    uint32_t word = 0;
    for (int j = 0; j < 4; ++j) word |= uint32_t{SquareMultiply(coefficients[j], box[x])} << (8 * j);
    for (int k = 0; k < 4; ++k)
      tables[static_cast<size_t>(k)][static_cast<size_t>(x)] = std::rotl(word, 8 * k);
  }
  return tables;
}

constexpr Tables kSquareEncryptTables = BuildRoundTables(kSquareSBox, kTheta);
constexpr Tables kSquareDecryptTables = BuildRoundTables(kSquareInverseSBox.data(), kInverseTheta);

inline uint8_t ByteOf(uint32_t word, int index) {
  return static_cast<uint8_t>(word >> (8 * index));
}

// Eight rounds: key 0, seven table rounds each followed by its key, and a last round of the
// S-box and the transposition followed by key 8.
void RunRounds(const uint32_t* keys, const Tables& t, const uint8_t* box, uint8_t* block) {
  uint32_t s[4], u[4];
  for (int i = 0; i < 4; ++i) s[i] = LoadLE32(block + 4 * i) ^ keys[i];
  for (int round = 1; round < 8; ++round) {
    const uint32_t* key = keys + 4 * round;
    for (int i = 0; i < 4; ++i) {
      u[i] = t[0][ByteOf(s[0], i)] ^ t[1][ByteOf(s[1], i)] ^ t[2][ByteOf(s[2], i)] ^ t[3][ByteOf(s[3], i)] ^
             key[i];
    }
    std::memcpy(s, u, sizeof s);
  }
  const uint32_t* key = keys + 32;
  for (int i = 0; i < 4; ++i) {
    const uint32_t row = uint32_t{box[ByteOf(s[0], i)]} | uint32_t{box[ByteOf(s[1], i)]} << 8 |
                         uint32_t{box[ByteOf(s[2], i)]} << 16 | uint32_t{box[ByteOf(s[3], i)]} << 24;
    StoreLE32(block + 4 * i, row ^ key[i]);
  }
}

// Known-answer block (see TCipher::GetTestData).
constexpr uint8_t kSquareTestData[32] = {
    0x92, 0x3a, 0xad, 0xb7, 0x66, 0xfd, 0xac, 0xcc, 0x9f, 0x39, 0xd6, 0x8b, 0xc4, 0x7c, 0xee, 0xa4,
    0x3f, 0x7c, 0x8a, 0x23, 0xd5, 0xf1, 0x92, 0x3f, 0x09, 0x20, 0x15, 0x26, 0x2b, 0x93, 0x86, 0xb9,
};

}  // namespace

TSquareCipher::TSquareCipher(std::string_view password, std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TSquareCipher>(kSizes, std::move(protection)) {
  InitialKey(password);
}

std::span<const uint8_t> TSquareCipher::TestData() {
  return kSquareTestData;
}

void TSquareCipher::Init(const uint8_t* key, int32_t size, const uint8_t* iv) {
  size = BeginInit(size);
  uint8_t padded[16] = {};
  if (size > 0) std::memcpy(padded, key, static_cast<size_t>(size));
  uint32_t k[9][4];
  for (int i = 0; i < 4; ++i) k[0][i] = LoadLE32(padded + 4 * i);
  SecureZero(padded, sizeof padded);
  for (int t = 1; t <= 8; ++t) {
    // Row 3 rotated by one byte (bytes 1, 2, 3, 0) and the constant 2^(t-1) in the first byte.
    k[t][0] = k[t - 1][0] ^ std::rotr(k[t - 1][3], 8) ^ (1u << (t - 1));
    for (int i = 1; i < 4; ++i) k[t][i] = k[t - 1][i] ^ k[t][i - 1];
  }
  uint32_t* encryption = ScheduleWords();
  uint32_t* decryption = encryption + kDecryptionKeys;
  for (int i = 0; i < 4; ++i) {
    for (int t = 0; t < 8; ++t) encryption[4 * t + i] = MultiplyRow(kTheta, k[t][i]);
    encryption[32 + i] = k[8][i];
    for (int t = 0; t < 8; ++t) decryption[4 * t + i] = k[8 - t][i];
    decryption[32 + i] = MultiplyRow(kTheta, k[0][i]);
  }
  SecureZero(k, sizeof k);
  SetInitVector(iv);
}

void TSquareCipher::EncryptBlock(uint8_t* block) {
  RunRounds(ScheduleWords(), kSquareEncryptTables, kSquareSBox, block);
}

void TSquareCipher::DecryptBlock(uint8_t* block) {
  RunRounds(ScheduleWords() + kDecryptionKeys, kSquareDecryptTables, kSquareInverseSBox.data(), block);
}

}  // namespace crypto
