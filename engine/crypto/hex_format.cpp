/*
 * Turns bytes into two hex digits each, and hex text back into bytes, for an upper-case and a
 * lower-case format that differ only in alphabet, name and code. Encoding takes the first 16
 * alphabet characters as its digits. Decoding accepts digits of either case whatever the alphabet,
 * so the full 48-character alphabet matters only to IsValid's check of text meant for decoding.
 */
#include "engine/crypto/hex_format.h"

namespace crypto {

namespace {

// The 16 digits come first, as Encode takes them from the front; the rest are the prefix markers
// and separators that IsValid lets through.
constexpr std::string_view kHexUpperAlphabet =
    "0123456789ABCDEFX$"
    " abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr std::string_view kHexLowerAlphabet =
    "0123456789abcdefX$"
    " ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
static_assert(kHexUpperAlphabet.size() == 48 && kHexLowerAlphabet.size() == 48);

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsPrefixMarker(char c) {
  return c == 'X' || c == 'x' || c == '$';
}

}  // namespace

std::string THexFormat::GetName() const {
  return "Hexadecimal";
}
int32_t THexFormat::GetFormatCode() const {
  return 16;
}
std::string_view THexFormat::GetAlphabet() const {
  return kHexUpperAlphabet;
}

std::string THexFormat::Encode(std::string_view data) const {
  const std::string_view digits = GetAlphabet().substr(0, 16);
  std::string text;
  text.reserve(data.size() * 2);
  for (const char byte : data) {
    const auto value = static_cast<unsigned char>(byte);
    text.push_back(digits[value >> 4]);
    text.push_back(digits[value & 0x0F]);
  }
  return text;
}

std::string THexFormat::Decode(std::string_view text) const {
  std::string bytes;
  bytes.reserve(text.size() / 2 + 1);
  bool marker_seen = false;
  size_t digit_count = 0;
  for (const char c : text) {
    const int value = HexDigitValue(c);
    if (value >= 0) {
      // An even digit count starts a new byte with the digit as its high nibble, and an odd count
      // ORs the digit into the low nibble, so "1 2" gives 0x12.
      if (digit_count % 2 == 0) {
        bytes.push_back(static_cast<char>(value << 4));
      } else {
        bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) | value);
      }
      ++digit_count;
    } else if (IsPrefixMarker(c) && !marker_seen) {
      // "0x1F" and "$1F" name the same byte: what stood before the prefix is not data.
      marker_seen = true;
      bytes.clear();
      digit_count = 0;
    }
  }
  if (digit_count % 2 != 0) bytes.pop_back();  // a digit without its partner
  return bytes;
}

bool THexFormat::IsValid(std::string_view text, bool for_decoding) const {
  // Text that is to be encoded is not checked at all.
  if (!for_decoding) return true;
  const std::string_view alphabet = GetAlphabet();
  for (const char c : text) {
    if (alphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string THexLowerFormat::GetName() const {
  return "Hexadecimal lowercase";
}
int32_t THexLowerFormat::GetFormatCode() const {
  return 1016;
}
std::string_view THexLowerFormat::GetAlphabet() const {
  return kHexLowerAlphabet;
}

}  // namespace crypto
