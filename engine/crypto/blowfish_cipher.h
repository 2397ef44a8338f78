#pragma once
// TBlowfishCipher: Blowfish as published by Schneier (1993), 16 rounds on 8-byte blocks whose
// halves are read big-endian.

#include <cstdint>

#include "engine/crypto/cipher.h"

namespace crypto {

class TBlowfishCipher : public TCipherOf<TBlowfishCipher> {
 public:
  static constexpr std::string_view kClassName = "TBlowfishCipher";
  static constexpr TCipherSizes kSizes{8, 56, 4168};

  explicit TBlowfishCipher(std::string_view password = {},
                           std::shared_ptr<TCodingChain> protection = nullptr);

  static std::span<const uint8_t> TestData();

  // The published key schedule over the first size key bytes (1 to 56). A key of no bytes,
  // outside the algorithm's range, leaves the P-array to the digits of pi alone before the
  // 521 encryptions.
  void Init(const uint8_t* key, int32_t size, const uint8_t* iv) override;
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 private:
  // The schedule: four S-boxes of 256 words, then the P-array of 18 words.
  uint32_t* SBox(int index) { return ScheduleWords() + 256 * index; }
  uint32_t* PArray() { return ScheduleWords() + 1024; }
  uint32_t F(uint32_t x) const;
  void EncryptHalves(uint32_t& left, uint32_t& right) const;
};

}  // namespace crypto
