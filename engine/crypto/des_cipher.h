#pragma once
// Ciphers built on the Data Encryption Standard (FIPS 46-3): single DES, triple DES in
// encrypt-decrypt-encrypt order, and the system's own wide triple DES over 24-byte blocks.

#include <cstdint>

#include "engine/crypto/cipher.h"

namespace crypto {

// The 128-byte schedule of one DES key: sixteen round sub-keys of two words in the order one
// direction uses them.
inline constexpr int32_t kDesScheduleWords = 32;

class TSingleDESCipher : public TCipherOf<TSingleDESCipher> {
 public:
  static constexpr std::string_view kClassName = "TSingleDESCipher";
  static constexpr TCipherSizes kSizes{8, 8, 256};

  explicit TSingleDESCipher(std::string_view password = {},
                            std::shared_ptr<TCodingChain> protection = nullptr);

  static std::span<const uint8_t> TestData();

  // A key shorter than 8 bytes is extended with zero bytes; parity bits are ignored.
  void Init(const uint8_t* key, int32_t size, const uint8_t* iv) override;
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  TSingleDESCipher(const TCipherSizes& sizes, std::shared_ptr<TCodingChain> protection);

  // Writes the schedule of one 8-byte key, in encryption or decryption order.
  static void MakeSchedule(const uint8_t* key, bool decrypt, uint32_t* schedule);
  // The DES transform of one 8-byte block under one schedule.
  static void Transform(uint8_t* block, const uint32_t* schedule);
};

class TTripleDESCipher : public TCipherOf<TTripleDESCipher, TSingleDESCipher> {
 public:
  static constexpr std::string_view kClassName = "TTripleDESCipher";
  static constexpr TCipherSizes kSizes{8, 24, 768};

  explicit TTripleDESCipher(std::string_view password = {},
                            std::shared_ptr<TCodingChain> protection = nullptr);

  static std::span<const uint8_t> TestData();

  // K1 is key bytes 0..7, K2 bytes 8..15 and K3 bytes 16..23 of the key extended with zero
  // bytes to 24 (see ExtendKey). The schedules are E(K1), D(K2), E(K3), D(K3), E(K2), D(K1).
  void Init(const uint8_t* key, int32_t size, const uint8_t* iv) override;
  // E_K3(D_K2(E_K1(block))) and its inverse.
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  TTripleDESCipher(const TCipherSizes& sizes, std::shared_ptr<TCodingChain> protection);

  // The key bytes after the first size bytes are zero, so a 16-byte key gives K3 = zero bytes
  // (not K3 = K1 as in two-key triple DES). Files of the system depend on that; this is the one
  // place where it departs from the published keying options.
  virtual void ExtendKey(uint8_t* key24, int32_t size) const;
  const uint32_t* StageSchedule(int stage) const { return ScheduleWords() + stage * kDesScheduleWords; }
};

class TTripleDESWideCipher : public TCipherOf<TTripleDESWideCipher, TTripleDESCipher> {
 public:
  static constexpr std::string_view kClassName = "TTripleDESWideCipher";
  static constexpr TCipherSizes kSizes{24, 24, 768};

  explicit TTripleDESWideCipher(std::string_view password = {},
                                std::shared_ptr<TCodingChain> protection = nullptr);

  static std::span<const uint8_t> TestData();

  // Each stage of triple DES runs on the three DES blocks of the 24-byte block; between the
  // stages words 1 and 2 (bytes 4..7 and 8..11) change places.
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  // The exchange between the stages, which no standard defines.
  virtual void ExchangeStageWords(uint8_t* block) const;

 private:
  void Stage(uint8_t* block, int stage) const;
};

}  // namespace crypto
