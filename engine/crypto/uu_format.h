#pragma once
// UU and XX text of byte data. The data is cut into lines of at most 45 bytes; each line is a
// length character followed by groups of four characters for every three bytes. The lines
// follow one another without line breaks and without begin or end lines. XX is UU through
// another alphabet.

#include "engine/crypto/byte_text_format.h"

namespace crypto {

class TUUFormat : public TByteTextFormat {
 public:
  std::string GetName() const override;
  int32_t GetFormatCode() const override;
  std::string_view GetAlphabet() const override;

 protected:
  bool NegativeLengthMeansZeroTerminated() const override { return true; }
  std::string Decode(std::string_view text) const override;
  std::string Encode(std::string_view data) const override;
  bool IsValid(std::string_view text, bool for_decoding) const override;

  // The alphabet's positions; the first 64 characters carry the values 0..63.
  virtual const TAlphabetIndex& AlphabetIndex() const;
};

class TXXFormat : public TUUFormat {
 public:
  std::string GetName() const override;
  int32_t GetFormatCode() const override;
  std::string_view GetAlphabet() const override;

 protected:
  const TAlphabetIndex& AlphabetIndex() const override;
};

}  // namespace crypto
