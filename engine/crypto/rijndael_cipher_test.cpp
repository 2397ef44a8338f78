#include "engine/crypto/rijndael_cipher.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

// The AES-256 key expansion of FIPS-197, in place of the system's own 14-round rule, so that the
// published AES-256 vectors check the rest of the cipher.
class PublishedRijndael : public TRijndaelCipher {
 protected:
  void ExpandWideGroupTail(uint32_t* w, int32_t first) const override {
    w[first + 4] = w[first - 4] ^ SubWord(w[first + 3]);
    w[first + 5] = w[first - 3] ^ w[first + 4];
    w[first + 6] = w[first - 2] ^ w[first + 5];
    w[first + 7] = w[first - 1] ^ w[first + 6];
  }
};

struct AesVector {
  const char* source;
  const char* key;
  const char* plain;
  const char* cipher;
  uint32_t last_word;  // the last word of the expanded key, FIPS-197 appendix A (0: not checked)
};

const AesVector kFips197[] = {
    {"appendix B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32", 0xb6630ca6},
    {"C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a", 0},
    {"C.2", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191", 0},
    {"A.2", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "00112233445566778899aabbccddeeff", nullptr,
     0x01002202},
};

TEST(RijndaelCipherTest, Fips197VectorsWithKeysOf16And24Bytes) {
  for (const AesVector& v : kFips197) {
    SCOPED_TRACE(v.source);
    TRijndaelCipher cipher;
    const auto key = FromHex(v.key);
    const auto plain = FromHex(v.plain);
    auto block = EncryptOne(cipher, key, plain);
    EXPECT_EQ(cipher.Rounds(), key.size() == 16 ? 10 : 12);
    if (v.cipher != nullptr) {
      EXPECT_EQ(ToHex(block), v.cipher);
    }
    if (v.last_word != 0) {
      EXPECT_EQ(cipher.ScheduleWord(4 * (cipher.Rounds() + 1) - 1), v.last_word);
    }
    cipher.DecryptBlock(block.data());
    EXPECT_EQ(block, plain);
  }
}

TEST(RijndaelCipherTest, Fips197Aes256ThroughThePublishedExpansion) {
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const auto plain = FromHex("00112233445566778899aabbccddeeff");
  PublishedRijndael published;
  auto block = EncryptOne(published, key, plain);
  EXPECT_EQ(published.Rounds(), 14);
  EXPECT_EQ(ToHex(block), "8ea2b7ca516745bfeafc49904b496089");
  published.DecryptBlock(block.data());
  EXPECT_EQ(block, plain);

  // Appendix A.3: the last expanded word under the published rule.
  const auto key_a3 = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  published.Init(key_a3.data(), 32, nullptr);
  EXPECT_EQ(published.ScheduleWord(59), 0x706c631eu);

  // The system's own expansion gives another ciphertext, and still decrypts.
  TRijndaelCipher own;
  auto own_block = EncryptOne(own, key, plain);
  EXPECT_NE(ToHex(own_block), "8ea2b7ca516745bfeafc49904b496089");
  own.DecryptBlock(own_block.data());
  EXPECT_EQ(own_block, plain);
}

TEST(RijndaelCipherTest, OwnWideExpansionDepartsFromWordTwelveOn) {
  // The first eight words are the key and words 8..11 follow FIPS-197; the own rule starts with
  // the second half of the first group of eight.
  std::mt19937 random(7);
  std::vector<uint8_t> key(32);
  for (auto& b : key) b = static_cast<uint8_t>(random());
  TRijndaelCipher own;
  PublishedRijndael published;
  own.Init(key.data(), 32, nullptr);
  published.Init(key.data(), 32, nullptr);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(own.ScheduleWord(i), published.ScheduleWord(i)) << i;
  EXPECT_NE(own.ScheduleWord(12), published.ScheduleWord(12));
}

// Files under the 32-byte key depend on every word of the own expansion, so all 60 are checked
// against the eight rows written out here, group by group.
class ExposedRijndael : public TRijndaelCipher {
 public:
  using TRijndaelCipher::SubWord;
};

TEST(RijndaelCipherTest, OwnWideExpansionFollowsItsEightRowsToWordFiftyNine) {
  std::mt19937 random(13);
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<uint8_t> key(32);
    for (auto& b : key) b = static_cast<uint8_t>(random());
    uint32_t w[64] = {};
    for (int i = 0; i < 8; ++i) {
      w[i] = uint32_t{key[4 * i]} << 24 | uint32_t{key[4 * i + 1]} << 16 | uint32_t{key[4 * i + 2]} << 8 |
             key[4 * i + 3];
    }
    auto sub = [](uint32_t x) { return ExposedRijndael::SubWord(x); };
    uint32_t rcon = 0x01000000;
    for (int k = 1; 8 * k < 60; ++k, rcon = rcon == 0x80000000 ? 0x1B000000 : rcon << 1) {
      w[8 * k] = w[8 * k - 8] ^ sub(std::rotl(w[8 * k - 1], 8)) ^ rcon;
      w[8 * k + 1] = w[8 * k - 7] ^ w[8 * k];
      w[8 * k + 2] = w[8 * k - 6] ^ w[8 * k + 1];
      w[8 * k + 3] = w[8 * k - 5] ^ w[8 * k + 2];
      w[8 * k + 4] = w[8 * k - 4] ^ w[8 * k + 3] ^ sub(w[8 * k + 3]);
      w[8 * k + 5] = w[8 * k - 3] ^ sub(w[8 * k + 3]);
      w[8 * k + 6] = w[8 * k - 2] ^ w[8 * k + 4];
      w[8 * k + 7] = w[8 * k - 1] ^ w[8 * k + 5];
    }
    TRijndaelCipher own;
    own.Init(key.data(), 32, nullptr);
    ASSERT_EQ(own.Rounds(), 14);
    for (int32_t i = 0; i < 60; ++i) EXPECT_EQ(own.ScheduleWord(i), w[i]) << i;
  }
}

TEST(RijndaelCipherTest, AgreesWithNettleForKeysOf16And24AndWithThePublishedRuleFor32) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<uint8_t> key(32), block(16);
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : block) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> expected(16);
    aes128_ctx c128;
    aes128_set_encrypt_key(&c128, key.data());
    aes128_encrypt(&c128, 16, expected.data(), block.data());
    TRijndaelCipher cipher;
    EXPECT_EQ(EncryptOne(cipher, {key.begin(), key.begin() + 16}, block), expected);

    aes192_ctx c192;
    aes192_set_encrypt_key(&c192, key.data());
    aes192_encrypt(&c192, 16, expected.data(), block.data());
    EXPECT_EQ(EncryptOne(cipher, {key.begin(), key.begin() + 24}, block), expected);

    aes256_ctx c256;
    aes256_set_encrypt_key(&c256, key.data());
    aes256_encrypt(&c256, 16, expected.data(), block.data());
    PublishedRijndael published;
    EXPECT_EQ(EncryptOne(published, key, block), expected);
  }
}

TEST(RijndaelCipherTest, ShortKeysAreZeroExtendedAndChooseTheRounds) {
  const auto full = FromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00");
  const std::vector<uint8_t> plain(16, 0x5A);
  struct Case {
    int32_t size;
    int32_t extended;  // the key must act as its first min(size, 32) bytes padded with zeros to this
    int32_t rounds;
  };
  for (const Case& c : {Case{0, 16, 10}, Case{5, 16, 10}, Case{16, 16, 10}, Case{17, 24, 12},
                        Case{24, 24, 12}, Case{25, 32, 14}, Case{32, 32, 14}, Case{33, 32, 14}}) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> key(full.begin(), full.begin() + c.size);
    std::vector<uint8_t> padded(full.begin(), full.begin() + std::min(c.size, 32));
    padded.resize(static_cast<size_t>(c.extended), 0);
    TRijndaelCipher short_key, padded_key;
    EXPECT_EQ(EncryptOne(short_key, key, plain), EncryptOne(padded_key, padded, plain));
    EXPECT_EQ(short_key.Rounds(), c.rounds);
  }
}

TEST(RijndaelCipherTest, ScheduleHalvesEndAfterTheLastRoundKey) {
  // 10 rounds use 44 words of each 60-word half; the rest stays zero. 14 rounds fill each
  // half exactly, and a write past word 59 would land in the decryption half or past the end.
  const std::vector<uint8_t> key(16, 0x11);
  TRijndaelCipher cipher;
  cipher.Init(key.data(), 16, nullptr);
  auto schedule = cipher.Schedule();
  for (size_t i = 176; i < 240; ++i) EXPECT_EQ(schedule[i], 0) << i;
  for (size_t i = 240 + 176; i < 480; ++i) EXPECT_EQ(schedule[i], 0) << i;
  // Round keys 0 and 10 are plain copies in the decryption half.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(schedule[i], schedule[240 + i]);
  for (size_t i = 160; i < 176; ++i) EXPECT_EQ(schedule[i], schedule[240 + i]);
}

}  // namespace
}  // namespace crypto
