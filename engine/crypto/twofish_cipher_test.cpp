#include "engine/crypto/twofish_cipher.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <bit>
#include <random>

#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

// The published odd sub-key rule, ROL(A + 2B, 9), so that the paper's vectors check the rest.
class PublishedTwofish : public TTwofishCipher {
 protected:
  uint32_t OddSubKey(uint32_t a, uint32_t b) const override { return std::rotl(a + 2 * b, 9); }
};

// The Twofish paper's test vectors: the 128-bit chain from the zero key, and one each for
// 192- and 256-bit keys.
const CipherVector kPaperVectors[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000",
     "9f589f5cf6122c32b6bfec2f2ae8c35a"},
    {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a",
     "d491db16e7b1c39e86cb086b789f5419"},
    {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419",
     "019f9809de1711858faac3a3ba20fbc3"},
    {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
     "cfd1d2e5a9be9cdf501f13b892bd2248"},
    {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "00000000000000000000000000000000",
     "37527be0052334b89f0cfccae87cfa20"},
};

TEST(TwofishCipherTest, PaperVectorsThroughThePublishedSubKeyRule) {
  PublishedTwofish published;
  TTwofishCipher own;
  for (const CipherVector& v : kPaperVectors) {
    SCOPED_TRACE(v.key);
    ExpectKnownAnswer(published, v);

    // The system's own odd sub-keys: the vectors do not hold, the even sub-keys still do, and
    // the block comes back.
    const Bytes plain = FromHex(v.plain);
    Bytes own_block = EncryptOne(own, FromHex(v.key), plain);
    EXPECT_NE(ToHex(own_block), v.cipher);
    for (int32_t i = 0; i < 40; i += 2) EXPECT_EQ(own.SubKey(i), published.SubKey(i)) << i;
    for (int32_t i = 1; i < 40; i += 2) EXPECT_NE(own.SubKey(i), published.SubKey(i)) << i;
    own.DecryptBlock(own_block.data());
    EXPECT_EQ(own_block, plain);
  }
}

// The published sub-keys give A and B back: K[2i] = A + B and ROR(K[2i+1], 9) = A + 2B. The
// own odd sub-key must then be exactly ROL(A + (B shr 1), 9), which files of the system depend on.
TEST(TwofishCipherTest, OwnOddSubKeysAreAPlusHalfB) {
  std::mt19937 random(23);
  for (size_t length : {16u, 24u, 32u}) {
    Bytes key(length);
    for (auto& b : key) b = static_cast<uint8_t>(random());
    PublishedTwofish published;
    TTwofishCipher own;
    published.Init(key.data(), static_cast<int32_t>(length), nullptr);
    own.Init(key.data(), static_cast<int32_t>(length), nullptr);
    for (int32_t i = 0; i < 40; i += 2) {
      const uint32_t a_plus_b = published.SubKey(i);
      const uint32_t b = std::rotr(published.SubKey(i + 1), 9) - a_plus_b;
      const uint32_t a = a_plus_b - b;
      EXPECT_EQ(own.SubKey(i), a_plus_b) << length << " " << i;
      EXPECT_EQ(own.SubKey(i + 1), std::rotl(a + (b >> 1), 9)) << length << " " << i;
    }
  }
}

TEST(TwofishCipherTest, PublishedRuleAgreesWithNettle) {
  std::mt19937 random(17);
  PublishedTwofish published;
  for (size_t length : {16u, 24u, 32u}) {
    for (int trial = 0; trial < 5; ++trial) {
      Bytes key(length), block(16), expected(16);
      for (auto& b : key) b = static_cast<uint8_t>(random());
      for (auto& b : block) b = static_cast<uint8_t>(random());
      twofish_ctx context;
      twofish_set_key(&context, key.size(), key.data());
      twofish_encrypt(&context, 16, expected.data(), block.data());
      EXPECT_EQ(EncryptOne(published, key, block), expected) << length;
    }
  }
}

TEST(TwofishCipherTest, ShortKeysAreZeroExtended) {
  const Bytes full = FromHex("00112233445566778899aabbccddeeff0123456789abcdeffedcba98765432100f");
  const Bytes plain(16, 0xA5);
  TTwofishCipher short_key, padded_key;
  for (int32_t size : {0, 1, 15, 16, 17, 23, 24, 25, 31, 32, 33}) {
    const int32_t used = std::min(size, 32);
    Bytes key(full.begin(), full.begin() + size);
    Bytes padded(full.begin(), full.begin() + used);
    padded.resize(used <= 16 ? 16 : used <= 24 ? 24 : 32, 0);
    EXPECT_EQ(EncryptOne(short_key, key, plain), EncryptOne(padded_key, padded, plain)) << size;
  }
}

}  // namespace
}  // namespace crypto
