/*
 * Implements the RIPEMD-128 and RIPEMD-256 compressions on top of the MD4 digest's buffering. Each
 * TransformBlock loads a 64-byte block as sixteen little-endian words and runs two independent
 * lines, left and right, of four rounds of sixteen steps each. The rounds and steps are templates,
 * so word choice, rotation, function and constant are fixed at compile time. RIPEMD-128 starts
 * both lines from the same four state words and folds them back with a rotated sum. RIPEMD-256
 * keeps eight state words, swaps one word pair between the lines after each round, and adds each
 * line back to its own half.
 */
#include "engine/crypto/ripemd_digests.h"

#include <utility>

#include "engine/crypto/byte_helpers.h"

namespace crypto {

namespace {

// The published initial values: words 0..3 are MD4's, words 4..7 those of RIPEMD-256's second
// line. Words 8 and 9 are never read.
constexpr uint32_t kRipeMD256InitialState[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0x76543210,
                                                 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0xC3D2E1F0, 0x3C2D1E0F};

// Digests of SharedTestBlock.
constexpr uint8_t kRipeMD128TestData[16] = {
    0x42, 0xdf, 0x4c, 0x5a, 0x38, 0x44, 0xf0, 0x0f, 0x77, 0xed, 0x84, 0xe1, 0x25, 0x23, 0x71, 0x13,
};
constexpr uint8_t kRipeMD256TestData[32] = {
    0x09, 0x61, 0x10, 0x84, 0x43, 0xdb, 0x15, 0x09, 0x5e, 0x5b, 0x77, 0xb9, 0x07, 0xa7, 0x11, 0x52,
    0x17, 0x1a, 0x1a, 0x38, 0xde, 0x98, 0x7f, 0x48, 0xfb, 0x69, 0x2b, 0x63, 0xe6, 0xf8, 0x36, 0x6a,
};

// Word selection and rotation amounts of the left and right lines, four rounds of sixteen steps.
constexpr uint8_t kLeftWord[64] = {0, 1,  2,  3,  4,  5,  6,  7, 8,  9, 10, 11, 12, 13, 14, 15,
                                   7, 4,  13, 1,  10, 6,  15, 3, 12, 0, 9,  5,  2,  14, 11, 8,
                                   3, 10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,  13, 11, 5,  12,
                                   1, 9,  11, 10, 0,  8,  12, 4, 13, 3, 7,  15, 14, 5,  6,  2};
constexpr uint8_t kRightWord[64] = {5,  14, 7, 0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                                    6,  11, 3, 7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                                    15, 5,  1, 3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                                    8,  6,  4, 1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
constexpr uint8_t kLeftShift[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                                    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                                    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                                    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kRightShift[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                                     9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                                     9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                                     15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr uint32_t kLeftConstant[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
// The right line takes the functions in reverse order (4 down to 1), so its last round pairs
// function 1 with a zero constant, as the left line's first round does.
constexpr uint32_t kRightConstant[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// RipeStep only passes 1 to 4; any other value falls through to the last form.
template <int kFunction>
inline uint32_t RipeFunction(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (kFunction == 1)
    return x ^ y ^ z;
  else if constexpr (kFunction == 2)
    return (x & y) | (~x & z);
  else if constexpr (kFunction == 3)
    return (x | ~y) ^ z;
  else
    return (x & z) | (y & ~z);
}

// One step of one line. The variables turn by one place per step (A := D, D := C, C := B,
// B := T), which the index arithmetic expresses without moving values; after each round of
// sixteen steps every variable is back in its place.
template <bool kRight, size_t I>
inline void RipeStep(uint32_t* v, const uint32_t* x) {
  // The variable that is written rotates back by one place each step: step 0 writes v[0], step 1
  // writes v[3], step 2 writes v[2], step 3 writes v[1]. For step 1 the function then reads v[0],
  // v[1] and v[2] as B, C and D.
  constexpr size_t t = (4 - I % 4) % 4;
  constexpr int round = static_cast<int>(I / 16);
  // The left line uses functions 1 to 4 in rounds 0 to 3; the right line uses 4 to 1.
  constexpr int function = kRight ? 4 - round : round + 1;
  constexpr uint32_t constant = kRight ? kRightConstant[round] : kLeftConstant[round];
  constexpr int word = kRight ? kRightWord[I] : kLeftWord[I];
  constexpr int shift = kRight ? kRightShift[I] : kLeftShift[I];
  // Unlike RIPEMD-160 there is no fifth variable: the step is only the rotated sum.
  v[t] = Rol32(
      v[t] + RipeFunction<function>(v[(t + 1) % 4], v[(t + 2) % 4], v[(t + 3) % 4]) + x[word] + constant,
      shift);
}

// The fold runs all sixteen left steps, then all sixteen right steps. The lines share only x, so
// the order within a round is free, but RIPEMD-256's swaps need both lines to have finished the
// round.
template <size_t kRound, size_t... J>
inline void RipeRound(uint32_t* left, uint32_t* right, const uint32_t* x, std::index_sequence<J...>) {
  (RipeStep<false, kRound * 16 + J>(left, x), ...);
  (RipeStep<true, kRound * 16 + J>(right, x), ...);
}

template <size_t kRound>
inline void RipeRound(uint32_t* left, uint32_t* right, const uint32_t* x) {
  RipeRound<kRound>(left, right, x, std::make_index_sequence<16>());
}

// Reads 64 bytes.
void LoadBlock(const uint8_t* block, uint32_t* x) {
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
}

// Their addresses go into the class records; they return the same bytes as GetTestData.
std::span<const uint8_t> RipeMD128TestData() {
  return kRipeMD128TestData;
}
std::span<const uint8_t> RipeMD256TestData() {
  return kRipeMD256TestData;
}

}  // namespace

const TDigestClass& TRipeMD128Digest::Class() {
  static const TDigestClass kClass{"TRipeMD128Digest", 16, &RipeMD128TestData,
                                   &CreateDigest<TRipeMD128Digest>};
  return kClass;
}

TRipeMD128Digest::TRipeMD128Digest(std::shared_ptr<TCodingChain> protection)
    : TMD4Digest(std::move(protection)) {}

std::span<const uint8_t> TRipeMD128Digest::GetTestData() const {
  return kRipeMD128TestData;
}

void TRipeMD128Digest::TransformBlock(const uint8_t* block) {
  uint32_t x[16];
  LoadBlock(block, x);
  uint32_t left[4], right[4];
  // Both lines start from the same four chaining words.
  for (int i = 0; i < 4; ++i) left[i] = right[i] = StateWord(i);
  RipeRound<0>(left, right, x);
  RipeRound<1>(left, right, x);
  RipeRound<2>(left, right, x);
  RipeRound<3>(left, right, x);
  // The old words are saved first because SetStateWord overwrites them while they are still
  // needed.
  uint32_t h0 = StateWord(0), h1 = StateWord(1), h2 = StateWord(2), h3 = StateWord(3);
  // Each new word crosses the lines: for example, word 0 is old h1 plus the left line's C plus the
  // right line's D.
  SetStateWord(0, h1 + left[2] + right[3]);
  SetStateWord(1, h2 + left[3] + right[0]);
  SetStateWord(2, h3 + left[0] + right[1]);
  SetStateWord(3, h0 + left[1] + right[2]);
  // Wipes the message words from the stack.
  SecureZero(x, sizeof x);
}

const TDigestClass& TRipeMD256Digest::Class() {
  static const TDigestClass kClass{"TRipeMD256Digest", 32, &RipeMD256TestData,
                                   &CreateDigest<TRipeMD256Digest>};
  return kClass;
}

TRipeMD256Digest::TRipeMD256Digest(std::shared_ptr<TCodingChain> protection)
    : TMD4Digest(std::move(protection)) {
  // Replaces the state the base constructor set with RIPEMD-256's ten words.
  ResetState(kRipeMD256InitialState);
}

std::span<const uint8_t> TRipeMD256Digest::GetTestData() const {
  return kRipeMD256TestData;
}

void TRipeMD256Digest::Reset() {
  ResetState(kRipeMD256InitialState);
}

void TRipeMD256Digest::TransformBlock(const uint8_t* block) {
  uint32_t x[16];
  LoadBlock(block, x);
  uint32_t left[4], right[4];
  for (int i = 0; i < 4; ++i) {
    left[i] = StateWord(i);
    right[i] = StateWord(4 + i);
  }
  // After each round one word pair changes lines: A, then B, C and D.
  RipeRound<0>(left, right, x);
  // After round 0, A is exchanged between the lines; each later swap moves the next variable.
  std::swap(left[0], right[0]);
  RipeRound<1>(left, right, x);
  std::swap(left[1], right[1]);
  RipeRound<2>(left, right, x);
  std::swap(left[2], right[2]);
  RipeRound<3>(left, right, x);
  std::swap(left[3], right[3]);
  for (int i = 0; i < 4; ++i) {
    // With no cross-combination, the left line feeds words 0 to 3 and the right line feeds words 4
    // to 7.
    SetStateWord(i, StateWord(i) + left[i]);
    SetStateWord(4 + i, StateWord(4 + i) + right[i]);
  }
  SecureZero(x, sizeof x);
}

}  // namespace crypto
