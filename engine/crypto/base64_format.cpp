#include "engine/crypto/base64_format.h"

#include <algorithm>

namespace crypto {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
    " $()[]{},;:-_\\*\"'\t\n\r";
static_assert(kBase64Alphabet.size() == 85);

constexpr int kPadValue = 64;  // position of "=" in the alphabet
constexpr TAlphabetIndex kBase64Index = MakeAlphabetIndex(kBase64Alphabet);

}  // namespace

std::string TBase64Format::GetName() const {
  return "MIME Base 64";
}
int32_t TBase64Format::GetFormatCode() const {
  return 4196;
}
std::string_view TBase64Format::GetAlphabet() const {
  return kBase64Alphabet;
}

std::string TBase64Format::Encode(std::string_view data) const {
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) -> uint32_t { return static_cast<unsigned char>(data[k]); };
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t bits = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    text.push_back(kBase64Alphabet[bits >> 18 & 63]);
    text.push_back(kBase64Alphabet[bits >> 12 & 63]);
    text.push_back(kBase64Alphabet[bits >> 6 & 63]);
    text.push_back(kBase64Alphabet[bits & 63]);
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    const uint32_t bits = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    text.push_back(kBase64Alphabet[bits >> 18 & 63]);
    text.push_back(kBase64Alphabet[bits >> 12 & 63]);
    text.push_back(rest == 2 ? kBase64Alphabet[bits >> 6 & 63] : '=');
    text.push_back('=');
  }
  return text;
}

std::string TBase64Format::Decode(std::string_view text) const {
  std::string kept;
  kept.reserve(text.size() + 3);
  for (const char c : text) {
    const int16_t value = kBase64Index[static_cast<unsigned char>(c)];
    if (value >= 0 && value <= kPadValue) kept.push_back(static_cast<char>(value));
  }
  while (kept.size() % 4 != 0) kept.push_back(static_cast<char>(kPadValue));

  // Every group writes three bytes; the output position moves on only by the bytes that
  // the padding leaves. "=" inside the text (not only at its end) may use up the count
  // early: the position then stays where it is, so it never moves backwards and never
  // passes the bytes written.
  std::string bytes(kept.size() / 4 * 3, '\0');
  int64_t remaining = static_cast<int64_t>(kept.size() / 4 * 3);
  size_t position = 0;
  for (size_t g = 0; g < kept.size(); g += 4) {
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint32_t value = static_cast<unsigned char>(kept[g + k]);
      if (value == kPadValue) {
        value = 0;
        --remaining;
      }
      bits = bits << 6 | value;
    }
    bytes[position] = static_cast<char>(bits >> 16);
    bytes[position + 1] = static_cast<char>(bits >> 8);
    bytes[position + 2] = static_cast<char>(bits);
    position += static_cast<size_t>(std::clamp<int64_t>(remaining, 0, 3));
    remaining -= 3;
  }
  bytes.resize(position);
  return bytes;
}

}  // namespace crypto
