// The AES instructions and the table code of TRijndaelCipher give the same bytes: for the page
// step of codes 0 (10 rounds) and 1 (14 rounds, the system's own expansion) at every length class
// and every kind of password, and for every chaining mode and key length besides.

#include "engine/crypto/rijndael_aes_instructions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/page_cipher.h"
#include "engine/crypto/rijndael_cipher.h"
#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

// Empty, short, more than 16 and fewer than 8 blocks, group boundaries of the eight blocks that
// decryption keeps in flight (112, 128, 144 bytes ...), and the data parts of pages of 1 to 32 KB.
std::vector<int32_t> LengthClasses() {
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 17; ++n) lengths.push_back(n);
  for (int32_t blocks : {2, 3, 7, 8, 9, 15, 16, 17, 24}) {
    for (int32_t extra : {-1, 0, 1, 8}) lengths.push_back(16 * blocks + extra);
  }
  for (int32_t page : {1024, 2048, 4096, 8192, 16384, 32768}) lengths.push_back(page - 40);
  for (int32_t n : {4095, 4096, 4097}) lengths.push_back(n);
  return lengths;
}

const std::vector<std::string> kPasswordKinds = {
    "",
    "secret",
    "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC",  // UTF-8 bytes
    std::string("zero\0inside", 11),        // bytes after a zero byte count too
    std::string(200, 'K'),                  // longer than a digest block
};

bool SkipWithoutInstructions() {
  return !ProcessorHasAesInstructions();
}

// A Rijndael object keyed exactly as the page step keys its cipher for the code.
std::unique_ptr<TRijndaelCipher> PageKeyed(uint8_t code, const std::string& password, bool instructions) {
  auto cipher = std::make_unique<TRijndaelCipher>();
  cipher->SetUseAesInstructions(instructions);
  cipher->SetHashClass(PageAlgorithm(code).DigestClass);
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

Bytes FeedbackOf(TCipher& cipher) {
  return Bytes(cipher.Feedback(), cipher.Feedback() + cipher.BlockSize());
}

TEST(RijndaelAesInstructionsTest, TheSwitchSelectsTheCode) {
  TRijndaelCipher cipher;
  EXPECT_EQ(cipher.UsesAesInstructions(), ProcessorHasAesInstructions());
  cipher.SetUseAesInstructions(false);
  EXPECT_FALSE(cipher.UsesAesInstructions());
  cipher.SetUseAesInstructions(true);
  EXPECT_EQ(cipher.UsesAesInstructions(), ProcessorHasAesInstructions());
}

TEST(RijndaelAesInstructionsTest, PageStepGivesTheSameBytesOnBothCodes) {
  if (SkipWithoutInstructions()) GTEST_SKIP() << "this processor has no AES instructions";
  const std::vector<int32_t> lengths = LengthClasses();
  for (uint8_t code : {uint8_t{0}, uint8_t{1}}) {
    for (const std::string& password : kPasswordKinds) {
      auto instructions = PageKeyed(code, password, true);
      auto tables = PageKeyed(code, password, false);
      ASSERT_TRUE(instructions->UsesAesInstructions());
      ASSERT_FALSE(tables->UsesAesInstructions());
      EXPECT_EQ(instructions->Rounds(), code == 0 ? 10 : 14);
      TPageCipher page_cipher(code, password);
      uint32_t seed = 1000u * code;
      for (int32_t length : lengths) {
        SCOPED_TRACE(std::to_string(code) + " '" + password.substr(0, 20) + "' " + std::to_string(length));
        const Bytes plain = RandomBytes(static_cast<size_t>(length), ++seed);

        // Encryption, chained on from the previous length: the chaining values must agree too.
        Bytes by_instructions = plain, by_tables = plain;
        instructions->EncryptData(by_instructions.data(), by_instructions.data(), length);
        tables->EncryptData(by_tables.data(), by_tables.data(), length);
        ASSERT_EQ(by_instructions, by_tables);
        ASSERT_EQ(FeedbackOf(*instructions), FeedbackOf(*tables));

        // The page step from the 0xFF vector, against the table code restarted the same way.
        instructions->RestartChain();
        tables->RestartChain();
        Bytes page = plain, expected = plain;
        page_cipher.Encrypt(page.data(), length);
        tables->EncryptData(expected.data(), expected.data(), length);
        ASSERT_EQ(page, expected);
        Bytes fresh = plain;
        EncryptPage(code, password, fresh.data(), length);
        ASSERT_EQ(fresh, expected);

        // Decryption of the page and of arbitrary bytes, which no encryption made.
        for (const Bytes& input : {page, RandomBytes(static_cast<size_t>(length), seed + 500000)}) {
          instructions->RestartChain();
          tables->RestartChain();
          by_instructions = input;
          by_tables = input;
          instructions->DecryptData(by_instructions.data(), by_instructions.data(), length);
          tables->DecryptData(by_tables.data(), by_tables.data(), length);
          ASSERT_EQ(by_instructions, by_tables);
          ASSERT_EQ(FeedbackOf(*instructions), FeedbackOf(*tables));
        }
        Bytes back = page;
        page_cipher.Decrypt(back.data(), length);
        ASSERT_EQ(back, plain);
      }
    }
  }
}

// Every key length (10, 12 and 14 rounds), every chaining mode, single blocks, separate source
// and destination buffers, and a key set while the table code was chosen.
TEST(RijndaelAesInstructionsTest, EveryModeAndKeyLengthGivesTheSameBytes) {
  if (SkipWithoutInstructions()) GTEST_SKIP() << "this processor has no AES instructions";
  const Bytes key = RandomBytes(32, 7);
  const Bytes vector = RandomBytes(16, 8);
  for (int32_t key_size : {0, 16, 24, 32}) {
    TRijndaelCipher instructions, tables;
    tables.SetUseAesInstructions(false);
    instructions.SetUseAesInstructions(false);
    instructions.Init(key.data(), key_size, vector.data());
    instructions.SetUseAesInstructions(true);
    tables.Init(key.data(), key_size, vector.data());

    Bytes block = RandomBytes(16, 9), other = block;
    instructions.EncryptBlock(block.data());
    tables.EncryptBlock(other.data());
    EXPECT_EQ(block, other);
    instructions.DecryptBlock(block.data());
    tables.DecryptBlock(other.data());
    EXPECT_EQ(block, other);
    EXPECT_EQ(block, RandomBytes(16, 9));

    for (int mode = cmBlockChain; mode <= cmCFB8MAC; ++mode) {
      instructions.SetMode(static_cast<TCipherMode>(mode));
      tables.SetMode(static_cast<TCipherMode>(mode));
      for (int32_t length : {0, 5, 16, 130, 4056}) {
        SCOPED_TRACE("key " + std::to_string(key_size) + " mode " + std::to_string(mode) + " length " +
                     std::to_string(length));
        const Bytes plain = RandomBytes(static_cast<size_t>(length), static_cast<uint32_t>(length) + 11);
        for (bool decrypt : {false, true}) {
          instructions.RestartChain();
          tables.RestartChain();
          Bytes by_instructions(plain.size()), by_tables(plain.size());
          if (decrypt) {
            instructions.DecryptData(plain.data(), by_instructions.data(), length);
            tables.DecryptData(plain.data(), by_tables.data(), length);
          } else {
            instructions.EncryptData(plain.data(), by_instructions.data(), length);
            tables.EncryptData(plain.data(), by_tables.data(), length);
          }
          EXPECT_EQ(by_instructions, by_tables);
          EXPECT_EQ(FeedbackOf(instructions), FeedbackOf(tables));
        }
      }
    }
  }
}

}  // namespace
}  // namespace crypto
