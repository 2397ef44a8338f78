#pragma once
// AES rounds on the processor's AES instructions for the page chaining of Rijndael (page
// algorithm codes 0 and 1). The round keys come from TRijndaelCipher's own expansion, so the
// 14-round keys of this system's file format are kept exactly; only the rounds move to the
// hardware. Encryption of the chain is serial by nature; decryption keeps eight blocks in
// flight, since each block's feedback is known from the ciphertext alone.

#include <cstdint>

#include "engine/crypto/rijndael_cipher.h"

namespace crypto {

// Whether this processor has the AES instructions.
bool HardwareAesAvailable();

class THardwareAesChain {
 public:
  // Takes the round keys of a keyed cipher and the chain's starting vector (16 bytes).
  THardwareAesChain(const TRijndaelCipher& cipher, const uint8_t* vector);
  ~THardwareAesChain();

  // The page chaining of TCipher::EncryptData / DecryptData (mode 0) from the starting vector,
  // in place, a last partial block included.
  void Encrypt(uint8_t* data, int32_t length) const;
  void Decrypt(uint8_t* data, int32_t length) const;

 private:
  int32_t rounds_;
  alignas(16) uint8_t encrypt_keys_[15][16];
  alignas(16) uint8_t decrypt_keys_[15][16];  // equivalent inverse cipher, last round first
  alignas(16) uint8_t vector_[16];
};

}  // namespace crypto
