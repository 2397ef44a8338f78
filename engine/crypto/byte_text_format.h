#pragma once
// TByteTextFormat: turns byte strings into printable text and back. The base class is the
// plain copy; the hexadecimal, Base64, UU and XX formats derive from it. Format objects are
// stateless: any instance serves, and the registry keeps one of each.
//
// The pointer-and-length operations follow one rule for every format except the copy: a
// length below 0 means "up to the first zero byte", and a missing pointer or a length of 0
// gives an empty result. The copy gives an empty result for any length below 1.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace crypto {

class TByteTextFormat {
 public:
  virtual ~TByteTextFormat() = default;

  std::string TextToBinary(const char* text, int32_t length) const;
  std::string TextToBinary(std::string_view text) const { return Decode(text); }
  std::string BinaryToText(const char* data, int32_t length) const;
  std::string BinaryToText(std::string_view data) const { return Encode(data); }
  bool IsValidText(const char* text, int32_t length, bool for_decoding) const;
  bool IsValidText(std::string_view text, bool for_decoding) const { return IsValid(text, for_decoding); }

  virtual std::string GetName() const;
  virtual int32_t GetFormatCode() const;
  // The significant characters of the format, then the separators it tolerates.
  // Empty for the copy, which has no alphabet.
  virtual std::string_view GetAlphabet() const;

 protected:
  // Whether a negative length counts up to the first zero byte (else it gives an empty result).
  virtual bool NegativeLengthMeansZeroTerminated() const { return false; }
  virtual std::string Decode(std::string_view text) const;
  virtual std::string Encode(std::string_view data) const;
  virtual bool IsValid(std::string_view text, bool for_decoding) const;

 private:
  std::string_view Resolve(const char* text, int32_t length) const;
};

// Position of each byte value in an alphabet (its first occurrence), or -1 when absent.
using TAlphabetIndex = std::array<int16_t, 256>;

constexpr TAlphabetIndex MakeAlphabetIndex(std::string_view alphabet) {
  TAlphabetIndex index{};
  for (auto& entry : index) entry = -1;
  for (size_t i = alphabet.size(); i-- > 0;)
    index[static_cast<unsigned char>(alphabet[i])] = static_cast<int16_t>(i);
  return index;
}

}  // namespace crypto
