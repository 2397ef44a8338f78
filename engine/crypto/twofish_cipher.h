#pragma once
// TTwofishCipher: Twofish (Schneier, Kelsey, Whiting, Wagner, Hall, Ferguson, 1998) on 16-byte
// blocks read as four little-endian words, with one step of the round sub-key derivation of this
// system's own, which encrypted database files depend on (see OddSubKey).

#include <cstdint>

#include "engine/crypto/cipher.h"

namespace crypto {

class TTwofishCipher : public TCipherOf<TTwofishCipher> {
 public:
  static constexpr std::string_view kClassName = "TTwofishCipher";
  static constexpr TCipherSizes kSizes{16, 32, 4256};

  explicit TTwofishCipher(std::string_view password = {}, std::shared_ptr<TCodingChain> protection = nullptr);

  static std::span<const uint8_t> TestData();

  // A key shorter than 16, 24 or 32 bytes is extended with zero bytes to the next of these.
  void Init(const uint8_t* key, int32_t size, const uint8_t* iv) override;
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

  // Round sub-key 0..39.
  uint32_t SubKey(int32_t index) const { return ScheduleWords()[index]; }

 protected:
  // Sub-key 2i+1 from A = h(2i·rho, Me) and B = ROL(h((2i+1)·rho, Mo), 8). The publication
  // has ROL(A + 2B, 9); here B is shifted right by one bit instead.
  virtual uint32_t OddSubKey(uint32_t a, uint32_t b) const;

 private:
  // The schedule: 40 sub-keys, then the four key-dependent tables of g.
  static constexpr int32_t kTables = 40;
  uint32_t G(uint32_t x) const;
};

}  // namespace crypto
