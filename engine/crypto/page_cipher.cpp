/*
 * Maps each page algorithm code to a cipher class, a digest class and a key length, and keys
 * cipher objects for page encryption. EncryptPage and DecryptPage look up the code, then check the
 * buffer, build a keyed cipher, run the data in place and drop the object. The code is checked
 * first, so an unknown code is reported even for a bad buffer. TPageCipher keys once in its
 * constructor and calls RestartChain before each page, so every page starts at the same chaining
 * value.
 */
#include "engine/crypto/page_cipher.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/crypto/blowfish_cipher.h"
#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/des_cipher.h"
#include "engine/crypto/rijndael_cipher.h"
#include "engine/crypto/ripemd_digests.h"
#include "engine/crypto/square_cipher.h"
#include "engine/crypto/twofish_cipher.h"

namespace crypto {

namespace {

// A function-local static built on first use, so the class records it reads already exist by then.
const std::array<TPageAlgorithm, kPageAlgorithmCount>& PageAlgorithms() {
  static const std::array<TPageAlgorithm, kPageAlgorithmCount> kAlgorithms = [] {
    const TDigestClass* r128 = &TRipeMD128Digest::Class();
    const TDigestClass* r256 = &TRipeMD256Digest::Class();
    auto entry = [](uint8_t code, std::string_view name, const TCipherClass& cipher,
                    const TDigestClass* digest) {
      // KeyBytes is the smaller of digest size and cipher key size; the table test expects 8 for
      // DES_Single with the 16-byte RIPEMD-128 digest.
      return TPageAlgorithm{code, name, &cipher, digest, std::min(digest->DigestSize, cipher.Sizes.KeySize)};
    };
    // The array position is the code, and PageAlgorithm indexes by it, so the entries must stay in
    // code order.
    return std::array<TPageAlgorithm, kPageAlgorithmCount>{
        entry(0, "Rijndael_128", TRijndaelCipher::Class(), r128),
        entry(1, "Rijndael_256", TRijndaelCipher::Class(), r256),
        entry(2, "DES_Single", TSingleDESCipher::Class(), r128),
        entry(3, "DES_Triple", TTripleDESWideCipher::Class(), r128),
        entry(4, "Blowfish", TBlowfishCipher::Class(), r256),
        entry(5, "Twofish_128", TTwofishCipher::Class(), r128),
        entry(6, "Twofish_256", TTwofishCipher::Class(), r256),
        entry(7, "Square", TSquareCipher::Class(), r128),
    };
  }();
  return kAlgorithms;
}

void CheckPage(const uint8_t* data, int32_t length) {
  // A null pointer passes when the length is zero; only a positive length needs data.
  if (length < 0 || (length > 0 && data == nullptr)) {
    throw ECipherError("Invalid page buffer for encryption.", kCipherErrorInvalidBuffer);
  }
}

// Steps 1 to 3 of the page step. Creating with the password keys the object once with the
// default digest; switching the digest class and keying again with the object's own vector as
// IV replaces all of that.
std::unique_ptr<TCipher> KeyedPageCipher(const TPageAlgorithm& algorithm, std::string_view create_password,
                                         std::string_view password) {
  std::unique_ptr<TCipher> cipher = algorithm.CipherClass->Create(create_password, nullptr);
  cipher->SetHashClass(algorithm.DigestClass);
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

}  // namespace

const TPageAlgorithm& PageAlgorithm(uint8_t code) {
  // Codes 8 to 255 raise here, before any buffer is checked or touched.
  if (code >= kPageAlgorithmCount) {
    throw ECipherError("Unknown encryption algorithm code " + std::to_string(code) + ".",
                       kCipherErrorUnknownAlgorithm);
  }
  return PageAlgorithms()[code];
}

void EncryptPage(uint8_t code, std::string_view password, uint8_t* data, int32_t length) {
  const TPageAlgorithm& algorithm = PageAlgorithm(code);
  CheckPage(data, length);
  KeyedPageCipher(algorithm, password, password)->EncryptData(data, data, length);
}

void DecryptPage(uint8_t code, std::string_view password, uint8_t* data, int32_t length) {
  const TPageAlgorithm& algorithm = PageAlgorithm(code);
  CheckPage(data, length);
  KeyedPageCipher(algorithm, password, password)->DecryptData(data, data, length);
}

TPageCipher::TPageCipher(uint8_t code, std::string_view password)
    // No password at creation: the first keying of a fresh page object is replaced at once,
    // so it is skipped here.
    : code_(code), cipher_(KeyedPageCipher(PageAlgorithm(code), {}, password)) {}

void TPageCipher::Encrypt(uint8_t* data, int32_t length) {
  CheckPage(data, length);
  // The chaining goes back to its starting vector, so the bytes of this page do not depend on the
  // pages processed before it.
  cipher_->RestartChain();
  cipher_->EncryptData(data, data, length);
}

void TPageCipher::Decrypt(uint8_t* data, int32_t length) {
  CheckPage(data, length);
  cipher_->RestartChain();
  cipher_->DecryptData(data, data, length);
}

}  // namespace crypto
