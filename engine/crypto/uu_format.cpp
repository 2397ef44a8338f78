/*
 * Turns bytes into UU or XX text and back: each line of at most 45 bytes is one length character
 * and then four characters per three bytes. Encode, Decode and IsValid reach the characters only
 * through the virtual GetAlphabet and AlphabetIndex, so TXXFormat swaps the alphabet by overriding
 * just those two.
 */
#include "engine/crypto/uu_format.h"

#include <algorithm>

#include "engine/crypto/crypto_errors.h"

namespace crypto {

namespace {

// A character's position is its value: '`' is 0, '!' is 1 and 'M' is 45. The last four characters
// are separators.
constexpr std::string_view kUUAlphabet =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    " \t\n\r";
constexpr std::string_view kXXAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    " \"()[]'\t\n\r";
static_assert(kUUAlphabet.size() == 68 && kXXAlphabet.size() == 74);

constexpr TAlphabetIndex kUUIndex = MakeAlphabetIndex(kUUAlphabet);
constexpr TAlphabetIndex kXXIndex = MakeAlphabetIndex(kXXAlphabet);

constexpr size_t kLineBytes = 45;
constexpr int kSignificant = 64;  // characters with a 6-bit value; the rest are separators

}  // namespace

std::string TUUFormat::GetName() const {
  return "UU Coding";
}
int32_t TUUFormat::GetFormatCode() const {
  return 21845;
}
std::string_view TUUFormat::GetAlphabet() const {
  return kUUAlphabet;
}
const TAlphabetIndex& TUUFormat::AlphabetIndex() const {
  return kUUIndex;
}

std::string TUUFormat::Encode(std::string_view data) const {
  const std::string_view alphabet = GetAlphabet();
  std::string text;
  // One length character per line plus four characters per three bytes: 46 bytes reserve 2 + 64.
  text.reserve((data.size() + kLineBytes - 1) / kLineBytes + (data.size() + 2) / 3 * 4);
  for (size_t line = 0; line < data.size(); line += kLineBytes) {
    const size_t n = std::min(kLineBytes, data.size() - line);
    text.push_back(alphabet[n]);
    for (size_t i = 0; i < n; i += 3) {
      // Bytes past the end of the line count as zero.
      uint32_t bits = 0;
      for (size_t k = 0; k < 3; ++k) {
        // One byte 0x01 gives bits 0x010000, which is the values 0, 16, 0, 0, so the line is
        // "!`0``".
        const uint32_t byte = i + k < n ? static_cast<unsigned char>(data[line + i + k]) : 0;
        bits = bits << 8 | byte;
      }
      text.push_back(alphabet[bits >> 18 & 63]);
      text.push_back(alphabet[bits >> 12 & 63]);
      text.push_back(alphabet[bits >> 6 & 63]);
      text.push_back(alphabet[bits & 63]);
    }
  }
  return text;
}

std::string TUUFormat::Decode(std::string_view text) const {
  const TAlphabetIndex& index = AlphabetIndex();
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  size_t at = 0;
  while (at < text.size()) {
    // The length character is read with no skipping, so a separator between lines is taken as a
    // length and fails.
    const int16_t length_value = index[static_cast<unsigned char>(text[at++])];
    if (length_value < 0 || length_value >= kSignificant || length_value > static_cast<int16_t>(kLineBytes)) {
      throw EByteTextFormat("Input is not an valid " + GetName() + " Format.");
    }
    int n = length_value;
    while (n > 0) {
      uint32_t bits = 0;
      int gathered = 0;
      while (gathered < 4 && at < text.size()) {
        const int16_t value = index[static_cast<unsigned char>(text[at++])];
        // Separators, and characters outside the alphabet, are passed over without counting toward
        // the group.
        if (value < 0 || value >= kSignificant) continue;
        bits = bits << 6 | static_cast<uint32_t>(value);
        ++gathered;
      }
      // Left-aligns a short group so that its bytes sit where a full group's bytes would.
      bits <<= 6 * (4 - gathered);
      // A length character may promise more bytes than the text still holds: only the
      // bytes that the gathered characters carry in full are taken.
      const int carried = gathered * 6 / 8;
      // With three characters left, 18 bits carry two bytes. A full last group with n = 1 takes
      // one byte and drops the padding.
      const int take = std::min({n, 3, carried});
      for (int k = 0; k < take; ++k) bytes.push_back(static_cast<char>(bits >> (16 - 8 * k)));
      if (gathered < 4) break;  // the text has ended
      n -= 3;
    }
  }
  return bytes;
}

bool TUUFormat::IsValid(std::string_view text, bool for_decoding) const {
  if (!for_decoding) return true;
  const TAlphabetIndex& index = AlphabetIndex();
  int pending = 0;  // significant characters still owed by the current line
  for (const char c : text) {
    const int16_t value = index[static_cast<unsigned char>(c)];
    if (value < 0) return false;
    if (pending == 0) {
      if (value > static_cast<int16_t>(kLineBytes)) return false;
      // One byte owes (4 + 2) / 3 = 2 characters. The two zero padding characters of its group
      // then read as lines of length 0.
      pending = (value * 4 + 2) / 3;
    } else if (value < kSignificant) {
      --pending;
    }
  }
  // Text that ends inside a line fails here, even though Decode returns the bytes that line
  // carries.
  return pending == 0;
}

std::string TXXFormat::GetName() const {
  return "XX Coding";
}
int32_t TXXFormat::GetFormatCode() const {
  return 22616;
}
std::string_view TXXFormat::GetAlphabet() const {
  return kXXAlphabet;
}
const TAlphabetIndex& TXXFormat::AlphabetIndex() const {
  return kXXIndex;
}

}  // namespace crypto
