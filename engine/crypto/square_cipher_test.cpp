#include "engine/crypto/square_cipher.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

TEST(SquareCipherTest, ReferenceVector) {
  // The reference implementation's example: key and plaintext 00 01 .. 0f.
  TSquareCipher square;
  ExpectKnownAnswer(square, {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f",
                             "7c3491d94994e70f0ec2e7a5ccb5a14f"});
}

TEST(SquareCipherTest, RoundTripAndZeroExtendedKeys) {
  std::mt19937 random(19);
  TSquareCipher square, padded_square;
  for (int32_t size = 0; size <= 17; ++size) {
    Bytes key(static_cast<size_t>(size)), plain(16);
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    Bytes padded(key.begin(), key.begin() + std::min(size, 16));
    padded.resize(16, 0);
    Bytes block = EncryptOne(square, key, plain);
    EXPECT_EQ(block, EncryptOne(padded_square, padded, plain)) << size;
    EXPECT_NE(block, plain);
    square.DecryptBlock(block.data());
    EXPECT_EQ(block, plain) << size;
  }
}

TEST(SquareCipherTest, KeyScheduleFollowsThePublishedRecurrence) {
  // The last decryption round key is theta(k0), the first is k8; k8 is also the last
  // encryption round key. With a zero key, k1 row 0 is the constant 1 alone.
  TSquareCipher square;
  const Bytes zero(16, 0);
  square.Init(zero.data(), 16, nullptr);
  auto schedule = square.Schedule();
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(schedule[32 * 4 + i], schedule[144 + i]);  // k8 in both halves
    EXPECT_EQ(schedule[i], 0) << i;                      // theta(k0) of a zero key
  }
  // k1 is the decryption key before theta(k0): rows 01 00 00 00 repeated down the rows.
  EXPECT_EQ(ToHex(Bytes(schedule.begin() + 144 + 7 * 16, schedule.begin() + 144 + 8 * 16)),
            "01000000010000000100000001000000");
}

}  // namespace
}  // namespace crypto
