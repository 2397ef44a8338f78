// Random texts through every decoder: a decoder either returns bytes within the bound its
// format allows or refuses the text with EByteTextFormat. The sanitizers catch the rest.

#include <gtest/gtest.h>

#include <random>

#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/string_format_registry.h"
#include "engine/crypto/testing/decoded_text_bound.h"

namespace crypto {
namespace {

using test::DecodedBound;

TEST(TextFormatFuzzTest, DecodersStayInBoundsOnRandomText) {
  std::mt19937 rng(0x5EED2026u);
  const auto& formats = FormatRegistry();
  for (int round = 0; round < 20000; ++round) {
    const TByteTextFormat& format = *formats[round % formats.size()];
    // Mostly the format's own characters, sometimes any byte; in some texts one character of
    // the alphabet (a padding "=", a large length character) comes up half the time.
    const std::string_view alphabet = format.GetAlphabet();
    const size_t length = rng() % 300;
    const unsigned any_byte_percent = rng() % 3 == 0 ? 100 : 5;
    const unsigned favourite_percent = rng() % 2 == 0 ? 50 : 0;
    const char favourite = alphabet.empty() ? '\0' : alphabet[rng() % alphabet.size()];
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      if (alphabet.empty() || rng() % 100 < any_byte_percent) {
        text.push_back(static_cast<char>(rng()));
      } else if (rng() % 100 < favourite_percent) {
        text.push_back(favourite);
      } else {
        text.push_back(alphabet[rng() % alphabet.size()]);
      }
    }
    const int32_t code = format.GetFormatCode();
    try {
      EXPECT_LE(format.TextToBinary(text).size(), DecodedBound(code, text.size()));
    } catch (const EByteTextFormat&) {
    }
    try {
      EXPECT_LE(DecodeFromText(text, code).size(), DecodedBound(code, text.size()));
    } catch (const EByteTextFormat&) {
    }
    format.IsValidText(text, true);
  }
}

}  // namespace
}  // namespace crypto
