#pragma once
// Helpers shared by the tests of the ciphers and digests: hexadecimal text of byte strings,
// seeded random bytes, one block through a keyed cipher, and the check of a known-answer vector.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/cipher.h"
#include "engine/crypto/digest.h"

namespace crypto {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hexadecimal digit");
  };
  Bytes bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of hexadecimal digits");
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
  }
  return bytes;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

inline std::string ToHex(const Bytes& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

// The same bytes for the same size and seed.
inline Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// The digest of text by a fresh object of the digest class.
inline Bytes DigestOf(const TDigestClass& digest_class, std::string_view text) {
  std::unique_ptr<TDigest> digest = digest_class.Create();
  digest->Reset();
  digest->Update(text.data(), static_cast<int32_t>(text.size()));
  digest->Finish();
  return Bytes(digest->GetDigest(), digest->GetDigest() + digest->GetDigestSize());
}

// Keys the cipher with the whole key (no initialisation vector) and encrypts one block.
inline Bytes EncryptOne(TCipher& cipher, const Bytes& key, Bytes block) {
  cipher.Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
  cipher.EncryptBlock(block.data());
  return block;
}

// A published known-answer vector of a block cipher, in hexadecimal.
struct CipherVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// The vector's plaintext encrypts to its ciphertext under its key and decrypts back.
inline void ExpectKnownAnswer(TCipher& cipher, const CipherVector& v) {
  const Bytes plain = FromHex(v.plain);
  Bytes block = EncryptOne(cipher, FromHex(v.key), plain);
  EXPECT_EQ(ToHex(block), v.cipher);
  cipher.DecryptBlock(block.data());
  EXPECT_EQ(block, plain);
}

}  // namespace crypto
