#pragma once
// MIME Base64 text of byte data (RFC 2045 alphabet, "=" padding, no line breaks).
// Decoding keeps only the 64 letters and "=", so blanks, line breaks and other characters in
// between are ignored and unpadded text decodes as if padded. The SQL function that turns
// MIME text into binary calls TextToBinary directly on any text, so decoding is safe on every
// input.

#include "engine/crypto/hex_format.h"

namespace crypto {

class TBase64Format : public THexFormat {
 public:
  std::string GetName() const override;
  int32_t GetFormatCode() const override;
  std::string_view GetAlphabet() const override;

 protected:
  std::string Decode(std::string_view text) const override;
  std::string Encode(std::string_view data) const override;
};

}  // namespace crypto
