/*
 * Tests the DES ciphers against published vectors and against Nettle's DES, the reference here.
 * Single DES is checked on the FIPS 81 example, a selection of the SP 800-17 known-answer tests,
 * random keys and blocks, and keys of 0 to 9 bytes. Triple DES is checked block by block on an SP
 * 800-67 example and by composing Nettle encryptions and decryptions, including how a 16-byte key
 * gets its zero third key. Two subclasses override the keying and stage-exchange hooks so that the
 * published triple DES answers can check the rest of the code.
 */
#include "engine/crypto/des_cipher.h"

#include <gtest/gtest.h>
#include <nettle/des.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

// One DES step through Nettle: the block is taken by value, transformed in place and returned.
Bytes NettleDes(const Bytes& key, Bytes block, bool decrypt = false) {
  des_ctx context;
  des_set_key(&context, key.data());  // answers false for weak keys, which it still sets
  if (decrypt) {
    des_decrypt(&context, 8, block.data(), block.data());
  } else {
    des_encrypt(&context, 8, block.data(), block.data());
  }
  return block;
}

// The published two- and three-key triple DES keying, in place of the zero third key, so that
// the published triple DES vectors check the rest.
class PublishedTripleDES : public TTripleDESCipher {
 protected:
  // Example: an 8-byte key gives K1 = K2 = K3, so it works as single DES; a 16-byte key passes
  // only the second test and gets K3 = K1.
  void ExtendKey(uint8_t* key24, int32_t size) const override {
    if (size <= 8) std::memcpy(key24 + 8, key24, 8);
    if (size <= 16) std::memcpy(key24 + 16, key24, 8);
  }
};

// The wide cipher without the exchange between its stages: three triple DES blocks side by side.
class UnlinkedTripleDESWide : public TTripleDESWideCipher {
 protected:
  // With no exchange, each 8-byte part of the wide block is plain triple DES under the same key.
  void ExchangeStageWords(uint8_t*) const override {}
};

// FIPS 81 example, and the known-answer tests of NIST SP 800-17 (variable plaintext, variable
// key, permutation and substitution tables; a selection of each).
const CipherVector kDesVectors[] = {
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    // variable plaintext, key 01 01 01 01 01 01 01 01
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"0101010101010101", "2000000000000000", "2e8653104f3834ea"},
    {"0101010101010101", "1000000000000000", "4bd388ff6cd81d4f"},
    {"0101010101010101", "0800000000000000", "20b9e767b2fb1456"},
    {"0101010101010101", "0400000000000000", "55579380d77138ef"},
    {"0101010101010101", "0200000000000000", "6cc5defaaf04512f"},
    {"0101010101010101", "0100000000000000", "0d9f279ba5d87260"},
    {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    // variable key, plaintext 0
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    {"2001010101010101", "0000000000000000", "7ad16ffb79c45926"},
    {"1001010101010101", "0000000000000000", "d3746294ca6a6cf3"},
    {"0801010101010101", "0000000000000000", "809f5f873c1fd761"},
    {"0401010101010101", "0000000000000000", "c02faffec989d1fc"},
    {"0201010101010101", "0000000000000000", "4615aa1d33e72f10"},
    {"0101010101010102", "0000000000000000", "869efd7f9f265a09"},
    // substitution table test
    {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
    {"3849674c2602319e", "51454b582ddf440a", "7178876e01f19b2a"},
    {"04b915ba43feb5b6", "42fd443059577fa2", "af37fb421f8c4095"},
    {"0113b970fd34f2ce", "059b5e0851cf143a", "86a560f10ec6d85b"},
    {"0170f175468fb5e6", "0756d8e0774761d2", "0cd3da020021dc09"},
    {"43297fad38e373fe", "762514b829bf486a", "ea676b2cb7db2b7a"},
    {"07a7137045da2a16", "3bdd119049372802", "dfd64a815caf1a0f"},
    {"04689104c2fd3b2f", "26955f6835af609a", "5c513c9c4886c088"},
    {"37d06bb516cb7546", "164d5e404f275232", "0a2aeeae3ff4ab77"},
    {"1f08260d1ac2465e", "6b056e18759f5cca", "ef1bf03e5dfa575a"},
    {"584023641aba6176", "004bd6ef09176062", "88bf0db6d70dee56"},
    {"025816164629b007", "480d39006ee762f2", "a1f9915541020b56"},
    {"49793ebc79b3258f", "437540c8698f3cfa", "6fbf1cafcffd0556"},
    {"4fb05e1515ab73a7", "072d43a077075292", "2f22e49bab7ca1ac"},
    {"49e95d6d4ca229bf", "02fe55778117f12a", "5a6b612cc26cce4a"},
    {"018310dc409b26d6", "1d9d5c5018f728c2", "5f4c038ed12b2e41"},
    {"1c587f1c13924fef", "305532286d6f295a", "63fac0d034d9f793"},
};

TEST(DesCipherTest, PublishedVectors) {
  TSingleDESCipher des;
  for (const CipherVector& v : kDesVectors) {
    SCOPED_TRACE(v.key + std::string(" ") + v.plain);
    ExpectKnownAnswer(des, v);
  }
}

// The fixed seed makes the 200 random keys and blocks the same on every run.
TEST(DesCipherTest, AgreesWithNettleOnRandomKeysAndBlocks) {
  std::mt19937 random(3);
  TSingleDESCipher des;
  for (int trial = 0; trial < 200; ++trial) {
    Bytes key(8), block(8);
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : block) b = static_cast<uint8_t>(random());
    EXPECT_EQ(EncryptOne(des, key, block), NettleDes(key, block));
  }
}

// Size 9 checks that a ninth key byte is ignored; sizes below 8 compare against Nettle with zeros
// filled in.
TEST(DesCipherTest, ShortKeysAreZeroExtendedAndLongKeysCut) {
  const Bytes full = FromHex("133457799bbcdff1aa");
  const Bytes plain = FromHex("0123456789abcdef");
  TSingleDESCipher des;
  for (int32_t size = 0; size <= 9; ++size) {
    Bytes key(full.begin(), full.begin() + size);
    Bytes padded(full.begin(), full.begin() + std::min(size, 8));
    padded.resize(8, 0);
    EXPECT_EQ(EncryptOne(des, key, plain), NettleDes(padded, plain)) << size;
  }
}

// Each block is encrypted, compared with the expected answer, then decrypted back, so both stage
// orders are checked.
TEST(TripleDesCipherTest, Sp80067ExampleBlockByBlock) {
  const Bytes key = FromHex("0123456789abcdef 23456789abcdef01 456789abcdef0123");
  const Bytes plain =
      FromHex("5468652071756663 6b2062726f776e20 666f78206a756d70");  // "The qufck brown fox jump"
  const char* expected[] = {"a826fd8ce53b855f", "cce21c8112256fe6", "68d5c05dd9b6b900"};
  TTripleDESCipher tdes;
  tdes.Init(key.data(), 24, nullptr);
  for (int i = 0; i < 3; ++i) {
    Bytes block(plain.begin() + 8 * i, plain.begin() + 8 * i + 8);
    tdes.EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), expected[i]);
    tdes.DecryptBlock(block.data());
    EXPECT_EQ(block, Bytes(plain.begin() + 8 * i, plain.begin() + 8 * i + 8));
  }
  // The wide cipher without its word exchange takes the three blocks at once.
  UnlinkedTripleDESWide wide;
  // With the exchange removed, the 24-byte result must be the three block answers joined.
  Bytes block = plain;
  wide.Init(key.data(), 24, nullptr);
  wide.EncryptBlock(block.data());
  EXPECT_EQ(ToHex(block), std::string(expected[0]) + expected[1] + expected[2]);
}

TEST(TripleDesCipherTest, KeyPartsAndTheZeroThirdKey) {
  std::mt19937 random(5);
  Bytes key(24), plain(8);
  for (auto& b : key) b = static_cast<uint8_t>(random());
  for (auto& b : plain) b = static_cast<uint8_t>(random());
  const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16),
      k3(key.begin() + 16, key.end());
  const Bytes zero(8, 0);
  TTripleDESCipher tdes;
  // 24 bytes: E_K3(D_K2(E_K1(x))).
  EXPECT_EQ(EncryptOne(tdes, key, plain), NettleDes(k3, NettleDes(k2, NettleDes(k1, plain), true)));
  // 16 bytes: K3 is zero, not K1.
  const Bytes key16(key.begin(), key.begin() + 16);
  // The third stage uses an all-zero key rather than K1.
  EXPECT_EQ(EncryptOne(tdes, key16, plain), NettleDes(zero, NettleDes(k2, NettleDes(k1, plain), true)));
  PublishedTripleDES two_key;
  // The published keying gives K3 = K1, so this must differ from the call above, which the next
  // check confirms.
  EXPECT_EQ(EncryptOne(two_key, key16, plain), NettleDes(k1, NettleDes(k2, NettleDes(k1, plain), true)));
  EXPECT_NE(EncryptOne(tdes, key16, plain), EncryptOne(two_key, key16, plain));
  // 16 bytes whose second half is zero: K2 = K3 = 0 cancel, leaving single DES under K1.
  Bytes half_zero(k1);
  // D under the zero K2 and E under the zero K3 cancel, leaving only E under K1.
  half_zero.resize(16, 0);
  EXPECT_EQ(EncryptOne(tdes, half_zero, plain), NettleDes(k1, plain));
}

TEST(TripleDesWideCipherTest, OnlyWordsOneAndTwoChangePlaces) {
  std::mt19937 random(9);
  Bytes key(24), plain(24);
  for (auto& b : key) b = static_cast<uint8_t>(random());
  for (auto& b : plain) b = static_cast<uint8_t>(random());
  TTripleDESWideCipher wide;
  Bytes block = EncryptOne(wide, key, plain);

  // The last eight bytes take part in no exchange: triple DES of the last eight input bytes.
  TTripleDESCipher tdes;
  // Bytes 16..23 never take part in an exchange, so they must match plain triple DES of the last
  // eight input bytes.
  const Bytes last = EncryptOne(tdes, key, Bytes(plain.begin() + 16, plain.end()));
  EXPECT_EQ(Bytes(block.begin() + 16, block.end()), last);

  // The first sixteen bytes, staged by hand with the exchange of bytes 4..7 and 8..11.
  const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16),
      k3(key.begin() + 16, key.end());
  // Runs one DES step with Nettle on each 8-byte part of data, as Stage does.
  auto stage = [](Bytes data, const Bytes& k, bool decrypt) {
    for (size_t part = 0; part < data.size(); part += 8) {
      Bytes piece = NettleDes(k, Bytes(data.begin() + part, data.begin() + part + 8), decrypt);
      std::copy(piece.begin(), piece.end(), data.begin() + part);
    }
    return data;
  };
  auto exchange = [](Bytes data) {
    std::swap_ranges(data.begin() + 4, data.begin() + 8, data.begin() + 8);
    return data;
  };
  // Encrypt under K1, exchange, decrypt under K2, exchange, encrypt under K3: the wide cipher
  // built by hand.
  const Bytes by_hand = stage(exchange(stage(exchange(stage(plain, k1, false)), k2, true)), k3, false);
  EXPECT_EQ(block, by_hand);
  // Had the exchange no effect, the first eight bytes would equal plain triple DES of the first
  // eight input bytes.
  EXPECT_NE(Bytes(block.begin(), block.begin() + 8),
            EncryptOne(tdes, key, Bytes(plain.begin(), plain.begin() + 8)));

  // Init again with the same key; decrypting the result must give back the plain bytes.
  wide.Init(key.data(), 24, nullptr);
  wide.DecryptBlock(block.data());
  EXPECT_EQ(block, plain);
}

}  // namespace
}  // namespace crypto
