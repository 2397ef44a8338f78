/*
 * Converts between hexadecimal text and byte vectors for the cipher and digest tests. FromHex
 * drops spaces, accepts both letter cases and throws std::invalid_argument on any other character
 * or an odd digit count; ToHex always writes lowercase.
 */
#pragma once
// Hexadecimal text of byte strings, for the tests of the ciphers and digests.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hexadecimal digit");
  };
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  // The count is taken after spaces are removed, so "0 1 2" leaves three digits and throws.
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of hexadecimal digits");
  for (size_t i = 0; i < digits.size(); i += 2) {
    // Pairs digits high nibble first: "a5" gives 10 * 16 + 5 = 165.
    bytes.push_back(static_cast<uint8_t>(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
  }
  return bytes;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // The high nibble is written first, so 0xA5 becomes "a5".
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

}  // namespace crypto
