#pragma once
// Hexadecimal text of byte data, two digits per byte with the high nibble first.
// THexFormat writes upper-case digits, THexLowerFormat lower-case ones; both read either case,
// skip separators, and treat the first "X", "x" or "$" as a prefix that drops what came before.

#include "engine/crypto/byte_text_format.h"

namespace crypto {

class THexFormat : public TByteTextFormat {
 public:
  std::string GetName() const override;
  int32_t GetFormatCode() const override;
  std::string_view GetAlphabet() const override;

 protected:
  bool NegativeLengthMeansZeroTerminated() const override { return true; }
  std::string Decode(std::string_view text) const override;
  std::string Encode(std::string_view data) const override;
  // For decoding: every character belongs to the alphabet, separators included.
  bool IsValid(std::string_view text, bool for_decoding) const override;
};

class THexLowerFormat : public THexFormat {
 public:
  std::string GetName() const override;
  int32_t GetFormatCode() const override;
  std::string_view GetAlphabet() const override;
};

}  // namespace crypto
