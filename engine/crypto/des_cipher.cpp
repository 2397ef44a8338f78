/*
 * Implements single DES, triple DES in encrypt-decrypt-encrypt order, and the wide triple DES over
 * 24-byte blocks. Init turns key bytes into round-key schedules with MakeSchedule and stores them
 * in the words ScheduleWords exposes: an encryption and a decryption schedule for single DES, and
 * six stage schedules for both triple ciphers. Init must run before any block step, because
 * EncryptBlock and DecryptBlock only read those schedules. Each 8-byte block goes through
 * Transform: a big-endian load, the initial permutation, sixteen Round calls on halves kept
 * rotated left by one bit, and the final permutation. Round reads the S-boxes through
 * kCombinedSBoxes, which is built at compile time from the FIPS tables.
 */
#include "engine/crypto/des_cipher.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

// FIPS 46-3 tables. Bit positions count from 1 at the most significant bit.
constexpr uint8_t kFips46SBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// The permutation P of the round function.
constexpr uint8_t kFips46P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Key schedule: permuted choices 1 (C then D) and 2, and the left shifts by round.
constexpr uint8_t kFips46PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Entries are positions 1..56 of C followed by D; eight of them, among them 9 and 18, are never
// chosen, so each sub-key keeps 48 of the 56 bits.
constexpr uint8_t kFips46PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts sum to 28, so after the sixteenth round C and D are back at their permuted-choice-1
// values.
constexpr uint8_t kFips46Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Eight tables that merge each S-box with P. The index is the S-box's six input bits in
// order; the value is P of the S-box output at its place, rotated left by one bit, because the
// rounds keep both halves rotated left by one (so that each 6-bit group of the expansion E is a
// plain shift of the half).
constexpr std::array<std::array<uint32_t, 64>, 8> kCombinedSBoxes = [] {
  std::array<std::array<uint32_t, 64>, 8> tables{};
  for (int box = 0; box < 8; ++box) {
    for (int x = 0; x < 64; ++x) {
      // The outer bits of the six pick the row and the middle four pick the column. Example: x =
      // 33 (100001) gives row 3 and column 0, so entry 48 of the box.
      const int row = ((x >> 4) & 2) | (x & 1);
      const int column = (x >> 1) & 15;
      const uint32_t output = kFips46SBoxes[box][row * 16 + column];
      // Box 0 lands in bits 31..28 and box 7 in bits 3..0, the inputs of P for that box.
      const uint32_t placed = output << (28 - 4 * box);  // bits 4*box+1 .. 4*box+4
      uint32_t permuted = 0;
      for (int i = 0; i < 32; ++i) {
        // Result position i+1 takes input position P[i]; position p counted from the most
        // significant bit is bit 32 - p. Example: P[0] = 16, so bit 16 of placed becomes bit 1 of
        // the result.
        if ((placed >> (32 - kFips46P[i])) & 1u) permuted |= 1u << (31 - i);
      }
      tables[static_cast<size_t>(box)][static_cast<size_t>(x)] = std::rotl(permuted, 1);
    }
  }
  return tables;
}();

// One round: left ^= f(right, sub-key). Both halves are rotated left by one bit.
inline void Round(uint32_t& left, uint32_t right, const uint32_t* key) {
  const auto& sp = kCombinedSBoxes;
  // With the half rotated left by one, rotating right by four more brings the expansion groups of
  // S-boxes 1, 3, 5 and 7 to bits 24..29, 16..21, 8..13 and 0..5, in input order. The sub-key
  // words carry each group in the low six bits of a byte, so one XOR keys all four groups.
  uint32_t work = std::rotr(right, 4) ^ key[0];
  uint32_t f = sp[6][work & 0x3F] | sp[4][(work >> 8) & 0x3F] | sp[2][(work >> 16) & 0x3F] |
               sp[0][(work >> 24) & 0x3F];
  // The half as kept already has the groups of S-boxes 2, 4, 6 and 8 at those same bit ranges.
  work = right ^ key[1];
  f |= sp[7][work & 0x3F] | sp[5][(work >> 8) & 0x3F] | sp[3][(work >> 16) & 0x3F] |
       sp[1][(work >> 24) & 0x3F];
  // The eight tables set disjoint bits, so OR-ing their values gives f.
  left ^= f;
}

// Exchanges the bits of a selected by mask, shifted by n, with the bits of b under mask.
inline void SwapBits(uint32_t& a, uint32_t& b, int n, uint32_t mask) {
  // Example: n = 4 with mask 0x0F0F0F0F exchanges the high nibble of each byte of a with the low
  // nibble of the same byte of b.
  const uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

// The initial permutation, leaving both halves rotated left by one bit.
inline void InitialPermutation(uint32_t& left, uint32_t& right) {
  // The exchanges move the bits to their initial-permutation places; the rotations and the masked
  // exchange of alternating bits finish it in the rotated form Round expects.
  SwapBits(left, right, 4, 0x0F0F0F0F);
  SwapBits(left, right, 16, 0x0000FFFF);
  SwapBits(right, left, 2, 0x33333333);
  SwapBits(right, left, 8, 0x00FF00FF);
  right = std::rotl(right, 1);
  const uint32_t t = (left ^ right) & 0xAAAAAAAA;
  left ^= t;
  right ^= t;
  left = std::rotl(left, 1);
}

// The final permutation of the rotated halves; the halves come out exchanged.
inline void FinalPermutation(uint32_t& left, uint32_t& right) {
  // Runs the steps of InitialPermutation backward, rotating back first, so the result is plain
  // unrotated halves.
  right = std::rotr(right, 1);
  const uint32_t t = (left ^ right) & 0xAAAAAAAA;
  left ^= t;
  right ^= t;
  left = std::rotr(left, 1);
  SwapBits(left, right, 8, 0x00FF00FF);
  SwapBits(left, right, 2, 0x33333333);
  SwapBits(right, left, 16, 0x0000FFFF);
  SwapBits(right, left, 4, 0x0F0F0F0F);
}

// Known-answer blocks (see TCipher::GetTestData).
constexpr uint8_t kSingleDESTestData[32] = {
    0x35, 0xda, 0x0b, 0x80, 0x09, 0x2a, 0xd6, 0x59, 0x8b, 0xaa, 0x2f, 0x1a, 0x55, 0x99, 0xbd, 0x95,
    0xc9, 0x00, 0x92, 0x37, 0x58, 0xc1, 0x4d, 0xa6, 0xbb, 0xf0, 0x51, 0x92, 0xb5, 0xcd, 0x2b, 0x38,
};
constexpr uint8_t kTripleDESTestData[32] = {
    0xf3, 0xa0, 0x14, 0xf8, 0x5c, 0xd8, 0xa5, 0x3f, 0x1d, 0xa1, 0x58, 0x07, 0xca, 0x48, 0x5f, 0xce,
    0x7e, 0x75, 0xbb, 0x85, 0x4e, 0xc4, 0x2f, 0x58, 0x48, 0xd6, 0x33, 0x5d, 0xdb, 0x2e, 0x8a, 0x20,
};
constexpr uint8_t kTripleDESWideTestData[32] = {
    0xd8, 0x5e, 0x94, 0xc1, 0x56, 0x2c, 0x9a, 0xe7, 0xf7, 0x7e, 0x8d, 0x20, 0x5c, 0x2b, 0x7b, 0x91,
    0xf6, 0xc8, 0x78, 0x69, 0x20, 0x5b, 0xe2, 0x02, 0xca, 0x35, 0x88, 0xb1, 0xe5, 0xba, 0x80, 0xb4,
};

}  // namespace

// --- TSingleDESCipher ---

TSingleDESCipher::TSingleDESCipher(std::string_view password, std::shared_ptr<TCodingChain> protection)
    : TSingleDESCipher(kSizes, std::move(protection)) {
  InitialKey(password);
}

TSingleDESCipher::TSingleDESCipher(const TCipherSizes& sizes, std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TSingleDESCipher>(sizes, std::move(protection)) {}

std::span<const uint8_t> TSingleDESCipher::TestData() {
  return kSingleDESTestData;
}

void TSingleDESCipher::MakeSchedule(const uint8_t* key, bool decrypt, uint32_t* schedule) {
  // Position 1 is the most significant bit of key[0]. Example: position 57 reads byte 7 shifted by
  // 7, its top bit.
  auto key_bit = [key](int position) -> uint32_t {  // position 1..64
    return (key[(position - 1) / 8] >> (7 - (position - 1) % 8)) & 1u;
  };
  uint32_t c = 0, d = 0;  // 28 bits each
  // PC-1 never names positions 8, 16, ..., 64, which is why parity bits have no effect.
  for (int i = 0; i < 28; ++i) {
    c = (c << 1) | key_bit(kFips46PC1[i]);
    d = (d << 1) | key_bit(kFips46PC1[28 + i]);
  }
  for (int round = 0; round < 16; ++round) {
    const int shift = kFips46Shifts[round];
    // A 28-bit rotate; the mask drops the bits shifted past bit 27.
    c = ((c << shift) | (c >> (28 - shift))) & 0x0FFFFFFF;
    d = ((d << shift) | (d >> (28 - shift))) & 0x0FFFFFFF;
    // C takes bits 55..28 and D bits 27..0, so position p of C D is bit 56 - p.
    const uint64_t cd = (uint64_t{c} << 28) | d;  // bit 1 of C D is bit 55
    uint32_t groups[8] = {};
    for (int i = 0; i < 48; ++i) {
      const uint32_t bit = static_cast<uint32_t>((cd >> (56 - kFips46PC2[i])) & 1u);
      groups[i / 6] = (groups[i / 6] << 1) | bit;
    }
    // The layout the rounds read: S-boxes 1, 3, 5, 7 in the first word, 2, 4, 6, 8 in the second.
    const int slot = decrypt ? 15 - round : round;
    schedule[2 * slot] = (groups[0] << 24) | (groups[2] << 16) | (groups[4] << 8) | groups[6];
    schedule[2 * slot + 1] = (groups[1] << 24) | (groups[3] << 16) | (groups[5] << 8) | groups[7];
    // The 6-bit groups are key material, so they are wiped before the next round overwrites them.
    SecureZero(groups, sizeof groups);
  }
}

void TSingleDESCipher::Transform(uint8_t* block, const uint32_t* schedule) {
  // The block is read as two big-endian words, byte 0 being the most significant bit of the left
  // half.
  uint32_t left = LoadBE32(block);
  uint32_t right = LoadBE32(block + 4);
  InitialPermutation(left, right);
  // Each pass does two rounds and switches the roles of the halves instead of swapping them,
  // stepping four schedule words.
  for (int round = 0; round < 16; round += 2) {
    Round(left, right, schedule + 2 * round);
    Round(right, left, schedule + 2 * round + 2);
  }
  FinalPermutation(left, right);
  // The right half is stored first, matching the exchanged halves FinalPermutation leaves.
  StoreBE32(block, right);
  StoreBE32(block + 4, left);
}

void TSingleDESCipher::Init(const uint8_t* key, int32_t size, const uint8_t* iv) {
  size = BeginInit(size);
  // Only the first size bytes, as BeginInit returns them, are copied into a zeroed 8-byte buffer,
  // so a shorter key is zero-extended.
  uint8_t padded[8] = {};
  if (size > 0) std::memcpy(padded, key, static_cast<size_t>(size));
  // Encryption schedule in words 0..31, decryption schedule in words 32..63: 256 bytes in all.
  MakeSchedule(padded, false, ScheduleWords());
  MakeSchedule(padded, true, ScheduleWords() + kDesScheduleWords);
  SecureZero(padded, sizeof padded);
  SetInitVector(iv);
}

void TSingleDESCipher::EncryptBlock(uint8_t* block) {
  Transform(block, ScheduleWords());
}

void TSingleDESCipher::DecryptBlock(uint8_t* block) {
  Transform(block, ScheduleWords() + kDesScheduleWords);
}

// --- TTripleDESCipher ---

TTripleDESCipher::TTripleDESCipher(std::string_view password, std::shared_ptr<TCodingChain> protection)
    : TTripleDESCipher(kSizes, std::move(protection)) {
  InitialKey(password);
}

TTripleDESCipher::TTripleDESCipher(const TCipherSizes& sizes, std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TTripleDESCipher, TSingleDESCipher>(sizes, std::move(protection)) {}

std::span<const uint8_t> TTripleDESCipher::TestData() {
  return kTripleDESTestData;
}

void TTripleDESCipher::ExtendKey(uint8_t* /*key24*/, int32_t /*size*/) const {}

// The key is copied into 24 zeroed bytes before ExtendKey sees it, so any key bytes past size are
// zero unless an override fills them.
void TTripleDESCipher::Init(const uint8_t* key, int32_t size, const uint8_t* iv) {
  size = BeginInit(size);
  uint8_t padded[24] = {};
  if (size > 0) std::memcpy(padded, key, static_cast<size_t>(size));
  ExtendKey(padded, size);
  const uint8_t* k1 = padded;
  const uint8_t* k2 = padded + 8;
  const uint8_t* k3 = padded + 16;
  uint32_t* schedule = ScheduleWords();
  // Stages 0..2 are used by EncryptBlock, stages 3..5 by DecryptBlock, each a 128-byte schedule,
  // 768 bytes in all.
  MakeSchedule(k1, false, schedule);
  MakeSchedule(k2, true, schedule + kDesScheduleWords);
  MakeSchedule(k3, false, schedule + 2 * kDesScheduleWords);
  MakeSchedule(k3, true, schedule + 3 * kDesScheduleWords);
  MakeSchedule(k2, false, schedule + 4 * kDesScheduleWords);
  MakeSchedule(k1, true, schedule + 5 * kDesScheduleWords);
  SecureZero(padded, sizeof padded);
  SetInitVector(iv);
}

void TTripleDESCipher::EncryptBlock(uint8_t* block) {
  // Stage 0 uses E(K1), stage 1 D(K2) and stage 2 E(K3).
  for (int stage = 0; stage < 3; ++stage) Transform(block, StageSchedule(stage));
}

void TTripleDESCipher::DecryptBlock(uint8_t* block) {
  // D(K3), E(K2) and D(K1) undo the encryption stages in reverse order.
  for (int stage = 3; stage < 6; ++stage) Transform(block, StageSchedule(stage));
}

// --- TTripleDESWideCipher ---

TTripleDESWideCipher::TTripleDESWideCipher(std::string_view password,
                                           std::shared_ptr<TCodingChain> protection)
    : TCipherOf<TTripleDESWideCipher, TTripleDESCipher>(kSizes, std::move(protection)) {
  InitialKey(password);
}

std::span<const uint8_t> TTripleDESWideCipher::TestData() {
  return kTripleDESWideTestData;
}

void TTripleDESWideCipher::ExchangeStageWords(uint8_t* block) const {
  uint8_t word[4];
  // Exchanges bytes 4..7 with bytes 8..11, the second half of DES block 0 with the first half of
  // block 1. Doing it twice restores the block, so decryption uses the same exchange.
  std::memcpy(word, block + 4, 4);
  std::memcpy(block + 4, block + 8, 4);
  std::memcpy(block + 8, word, 4);
}

void TTripleDESWideCipher::Stage(uint8_t* block, int stage) const {
  // Each of the three 8-byte parts is transformed on its own with the same stage schedule.
  for (int part = 0; part < 3; ++part) Transform(block + 8 * part, StageSchedule(stage));
}

// Bytes 16..23 are never exchanged, so they come out as plain triple DES of the last eight input
// bytes.
void TTripleDESWideCipher::EncryptBlock(uint8_t* block) {
  Stage(block, 0);
  ExchangeStageWords(block);
  Stage(block, 1);
  ExchangeStageWords(block);
  Stage(block, 2);
}

// The exchanges fall between the same stage pairs as in EncryptBlock, so each undoes the one that
// came before it there.
void TTripleDESWideCipher::DecryptBlock(uint8_t* block) {
  Stage(block, 3);
  ExchangeStageWords(block);
  Stage(block, 4);
  ExchangeStageWords(block);
  Stage(block, 5);
}

}  // namespace crypto
