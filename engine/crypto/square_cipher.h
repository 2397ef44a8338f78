#pragma once
// TSquareCipher: Square (Daemen, Knudsen, Rijmen, 1997), eight rounds on a 4 x 4 byte array
// whose rows are the four little-endian words of the 16-byte block.

#include <cstdint>

#include "engine/crypto/cipher.h"

namespace crypto {

class TSquareCipher : public TCipherOf<TSquareCipher> {
 public:
  static constexpr std::string_view kClassName = "TSquareCipher";
  static constexpr TCipherSizes kSizes{16, 16, 288};

  explicit TSquareCipher(std::string_view password = {}, std::shared_ptr<TCodingChain> protection = nullptr);

  static std::span<const uint8_t> TestData();

  // A key shorter than 16 bytes is extended with zero bytes.
  void Init(const uint8_t* key, int32_t size, const uint8_t* iv) override;
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 private:
  // The schedule: 9 encryption round keys, then 9 decryption round keys, 4 words each.
  static constexpr int32_t kDecryptionKeys = 36;
};

}  // namespace crypto
