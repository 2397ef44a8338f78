#pragma once
// Page encryption of encrypted database files: the algorithm codes 0 to 7, each naming a cipher
// class and a digest class, and the step that enciphers or deciphers the data part of one page
// in place.
//
// What stored files depend on: the key is the first min(digest size, KeySize) bytes of the
// digest of the password bytes (the UTF-8 bytes of the password text), the chaining value starts
// as a block of 0xFF bytes, and the data runs through the block chaining (mode 0) from its first
// byte, a last partial block included.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/crypto/cipher.h"
#include "engine/crypto/digest.h"

namespace crypto {

inline constexpr uint8_t kPageAlgorithmCount = 8;

struct TPageAlgorithm {
  uint8_t Code;
  std::string_view Name;  // the name the storage engine gives the code
  const TCipherClass* CipherClass;
  const TDigestClass* DigestClass;
  int32_t KeyBytes;  // min(digest size, KeySize)
};

// Raises ECipherError (kCipherErrorUnknownAlgorithm) for a code above 7: a page must never be
// left in clear under a header that says it is encrypted.
const TPageAlgorithm& PageAlgorithm(uint8_t code);

// One page step with a fresh cipher object, as the file format defines it: create the cipher
// with the password, switch to the code's digest class, key it again from the password with the
// cipher's own (all-0xFF) vector as IV, run the data through it, free it. Raises on any failure.
// A negative length, or no data for a positive length, is refused.
void EncryptPage(uint8_t code, std::string_view password, uint8_t* data, int32_t length);
void DecryptPage(uint8_t code, std::string_view password, uint8_t* data, int32_t length);

// The same step with one cipher object keyed once per (algorithm, password): each page restarts
// the chaining at the all-0xFF vector, so the bytes equal those of a fresh object per page.
// The password itself is not kept.
class TPageCipher {
 public:
  TPageCipher(uint8_t code, std::string_view password);

  uint8_t Code() const { return code_; }
  void Encrypt(uint8_t* data, int32_t length);
  void Decrypt(uint8_t* data, int32_t length);

 private:
  uint8_t code_;
  std::unique_ptr<TCipher> cipher_;
};

}  // namespace crypto
