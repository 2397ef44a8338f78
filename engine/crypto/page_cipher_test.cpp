/*
 * Checks the page step for every algorithm code: the table entries, refusal of bad codes and
 * buffers, and round trips. It checks the exact bytes against a bare cipher chained by the test
 * support. It also checks that codes and passwords give different pages, and that TPageCipher's
 * single keyed object matches a fresh object per page. For codes 0, 2 and 4 it compares with
 * nettle's AES-128, DES and Blowfish. Encrypted and Decrypted take the buffer by value, so each
 * call works on its own copy and the caller's plain text stays intact.
 */
#include "engine/crypto/page_cipher.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/des.h>

#include <string>
#include <vector>

#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/ripemd_digests.h"
#include "engine/crypto/testing/chaining_test_support.h"
#include "engine/crypto/testing/cipher_test_support.h"

namespace crypto {
namespace {

// Lengths sit around the 8- and 16-byte block sizes, plus zero and two page-sized values, so
// empty, partial and whole last blocks are all covered.
const std::vector<int32_t> kLengths = {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 47, 48, 4056, 4096};
// The empty password is included, and the third password is non-ASCII, passed as its UTF-8 bytes.
const std::vector<std::string> kPasswords = {"", "secret",
                                             "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC"};  // UTF-8 bytes

Bytes Encrypted(uint8_t code, const std::string& password, Bytes data) {
  EncryptPage(code, password, data.data(), static_cast<int32_t>(data.size()));
  return data;
}

Bytes Decrypted(uint8_t code, const std::string& password, Bytes data) {
  DecryptPage(code, password, data.data(), static_cast<int32_t>(data.size()));
  return data;
}

TEST(PageCipherTest, AlgorithmTable) {
  struct Expected {
    const char* name;
    std::string_view cipher;
    std::string_view digest;
    int32_t key_bytes;
  };
  const Expected expected[8] = {
      {"Rijndael_128", "TRijndaelCipher", "TRipeMD128Digest", 16},
      {"Rijndael_256", "TRijndaelCipher", "TRipeMD256Digest", 32},
      {"DES_Single", "TSingleDESCipher", "TRipeMD128Digest", 8},
      {"DES_Triple", "TTripleDESWideCipher", "TRipeMD128Digest", 16},
      {"Blowfish", "TBlowfishCipher", "TRipeMD256Digest", 32},
      {"Twofish_128", "TTwofishCipher", "TRipeMD128Digest", 16},
      {"Twofish_256", "TTwofishCipher", "TRipeMD256Digest", 32},
      {"Square", "TSquareCipher", "TRipeMD128Digest", 16},
  };
  for (uint8_t code = 0; code < kPageAlgorithmCount; ++code) {
    const TPageAlgorithm& algorithm = PageAlgorithm(code);
    EXPECT_EQ(algorithm.Code, code);
    EXPECT_EQ(algorithm.Name, expected[code].name);
    EXPECT_EQ(algorithm.CipherClass->ClassName, expected[code].cipher);
    EXPECT_EQ(algorithm.DigestClass->ClassName, expected[code].digest);
    EXPECT_EQ(algorithm.KeyBytes, expected[code].key_bytes);
  }
}

TEST(PageCipherTest, UnknownAlgorithmIsRefusedAndLeavesThePageAlone) {
  const Bytes plain = RandomBytes(64, 1);
  // Codes just past the table, and the top of the uint8_t range.
  for (int code : {8, 9, 127, 255}) {
    Bytes data = plain;
    try {
      EncryptPage(static_cast<uint8_t>(code), "secret", data.data(), 64);
      ADD_FAILURE() << "no error for " << code;
    } catch (const ECipherError& e) {
      EXPECT_EQ(e.ErrorCode(), kCipherErrorUnknownAlgorithm);
      EXPECT_EQ(std::string(e.what()), "Unknown encryption algorithm code " + std::to_string(code) + ".");
    }
    EXPECT_THROW(DecryptPage(static_cast<uint8_t>(code), "secret", data.data(), 64), ECipherError);
    EXPECT_THROW(TPageCipher(static_cast<uint8_t>(code), "secret"), ECipherError);
    // After all three refusals the page must still equal the plain text.
    EXPECT_EQ(data, plain);
  }
  uint8_t byte = 0;
  // Negative length, and null data with a positive length, are refused, while null data with zero
  // length is accepted.
  EXPECT_THROW(EncryptPage(0, "secret", &byte, -1), ECipherError);
  EXPECT_THROW(EncryptPage(0, "secret", nullptr, 1), ECipherError);
  EXPECT_NO_THROW(EncryptPage(0, "secret", nullptr, 0));
}

// The page step is the block cipher keyed with the digest's first bytes, the chaining started
// at the all-0xFF block, and mode 0 over the whole length, the last partial block included.
TEST(PageCipherTest, EveryCodeFollowsTheContractAndComesBack) {
  for (uint8_t code = 0; code < kPageAlgorithmCount; ++code) {
    const TPageAlgorithm& algorithm = PageAlgorithm(code);
    for (const std::string& password : kPasswords) {
      // The key is the digest of the password bytes; Init receives only its first KeyBytes bytes.
      const Bytes key = DigestOf(*algorithm.DigestClass, password);
      std::unique_ptr<TCipher> bare = algorithm.CipherClass->Create({}, nullptr);
      bare->Init(key.data(), algorithm.KeyBytes, nullptr);
      // The chaining starts at one block of 0xFF bytes, sized by the cipher's own block size.
      const Bytes vector(static_cast<size_t>(bare->BlockSize()), 0xFF);
      auto encrypt = [&](uint8_t* block) { bare->EncryptBlock(block); };
      for (int32_t length : kLengths) {
        SCOPED_TRACE(std::string(algorithm.Name) + " '" + password + "' " + std::to_string(length));
        // The seed mixes length and code, so each case has its own data.
        const Bytes plain = RandomBytes(static_cast<size_t>(length), static_cast<uint32_t>(length) + code);
        const Bytes cipher_text = Encrypted(code, password, plain);
        ASSERT_EQ(cipher_text.size(), plain.size());
        EXPECT_EQ(cipher_text, ChainEncrypt(encrypt, vector, plain));
        // A zero-length page trivially equals its plain text, so inequality is checked only from 4
        // bytes on.
        if (length >= 4) {
          EXPECT_NE(cipher_text, plain);
        }
        EXPECT_EQ(Decrypted(code, password, cipher_text), plain);
      }
    }
  }
}

TEST(PageCipherTest, PasswordsAndCodesGiveDifferentPages) {
  const Bytes plain = RandomBytes(4056, 2);
  std::vector<Bytes> pages;
  for (uint8_t code = 0; code < kPageAlgorithmCount; ++code) {
    for (const std::string& password : kPasswords) pages.push_back(Encrypted(code, password, plain));
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    // 8 codes times 3 passwords give 24 pages, and every pair must differ.
    for (size_t j = i + 1; j < pages.size(); ++j) EXPECT_NE(pages[i], pages[j]) << i << " " << j;
  }
  // A wrong password does not give the page back.
  EXPECT_NE(Decrypted(0, "Secret", Encrypted(0, "secret", plain)), plain);
}

// One keyed object per (algorithm, password), restarted at the 0xFF vector for each page, gives
// the bytes of a fresh object per page.
TEST(PageCipherTest, KeyedOnceEqualsAFreshObjectPerPage) {
  for (uint8_t code = 0; code < kPageAlgorithmCount; ++code) {
    for (const std::string& password : kPasswords) {
      SCOPED_TRACE(std::to_string(code) + " '" + password + "'");
      TPageCipher keyed(code, password);
      EXPECT_EQ(keyed.Code(), code);
      uint32_t seed = 100;
      // Repeated lengths, and a zero between them, check that nothing from one page carries into
      // the next.
      for (int32_t length : {4056, 4056, 25, 0, 4096, 1, 4056}) {
        const Bytes plain = RandomBytes(static_cast<size_t>(length), seed++);
        Bytes page = plain;
        keyed.Encrypt(page.data(), length);
        EXPECT_EQ(page, Encrypted(code, password, plain));
        Bytes back = page;
        keyed.Decrypt(back.data(), length);
        EXPECT_EQ(back, plain);
        // A page decrypted by the keyed object after a page of another length.
        Bytes other = RandomBytes(17, seed++);
        // This page moves the object's chaining state away from the start before the same page is
        // decrypted again.
        keyed.Encrypt(other.data(), 17);
        back = page;
        keyed.Decrypt(back.data(), length);
        EXPECT_EQ(back, plain);
      }
    }
  }
}

// Codes 0, 2 and 4 against nettle's block ciphers, chained in the test, keyed with the RIPEMD
// digests (which the digest tests check against the published vectors).
TEST(PageCipherTest, CodesZeroTwoAndFourAgreeWithNettle) {
  for (const std::string& password : kPasswords) {
    const Bytes r128 = DigestOf(TRipeMD128Digest::Class(), password);
    const Bytes r256 = DigestOf(TRipeMD256Digest::Class(), password);
    aes128_ctx aes;
    // AES-128 takes the first 16 bytes of the RIPEMD-128 digest, matching code 0's KeyBytes of 16;
    // DES reads 8 bytes and Blowfish is given all 32 of RIPEMD-256.
    aes128_set_encrypt_key(&aes, r128.data());
    des_ctx des;
    des_set_key(&des, r128.data());
    blowfish_ctx blowfish;
    blowfish_set_key(&blowfish, 32, r256.data());
    struct Oracle {
      uint8_t code;
      size_t block;
      BlockFunction encrypt;
    };
    // Each oracle encrypts one block in place, and ChainEncrypt chains it from a 0xFF block of the
    // oracle's size.
    const Oracle oracles[] = {
        {0, 16, [&](uint8_t* b) { aes128_encrypt(&aes, 16, b, b); }},
        {2, 8, [&](uint8_t* b) { des_encrypt(&des, 8, b, b); }},
        {4, 8, [&](uint8_t* b) { blowfish_encrypt(&blowfish, 8, b, b); }},
    };
    for (const Oracle& oracle : oracles) {
      for (int32_t length : kLengths) {
        SCOPED_TRACE(std::to_string(oracle.code) + " '" + password + "' " + std::to_string(length));
        const Bytes plain = RandomBytes(static_cast<size_t>(length), 7);
        EXPECT_EQ(Encrypted(oracle.code, password, plain),
                  ChainEncrypt(oracle.encrypt, Bytes(oracle.block, 0xFF), plain));
      }
    }
  }
}

}  // namespace
}  // namespace crypto
