#include "platform/rtl/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace rtl {
namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::u16string Utf16FromLittleEndian(const std::string& bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(
        static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return out;
}

// Python's decoder replaces ill-formed UTF-8 the same way (one U+FFFD per maximal ill-formed
// subsequence), so it serves as the oracle over random byte strings biased to the hard cases.
TEST(TextEncodingTest, Utf8DecodingMatchesPython) {
  const char* script = R"(
import random
random.seed(20240611)
interesting = [0x00, 0x41, 0x7f, 0x80, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xa0, 0x9f, 0xed, 0xee, 0xef,
               0xf0, 0x90, 0x8f, 0xf4, 0xf5, 0xff]
for n in range(3000):
    b = bytes(random.choice(interesting) if random.random() < 0.7 else random.randrange(256)
              for _ in range(random.randrange(12)))
    valid = random.choice(["\u00e9", "\u20ac", "\U0001F600", "\u0131", "z"]).encode()
    b = b[:len(b)//2] + valid + b[len(b)//2:]
    print(b.hex(), b.decode("utf-8", "replace").encode("utf-16-le").hex())
)";
  // The script holds no single quotes, so it travels inside one shell argument.
  std::FILE* pipe = popen(("/usr/bin/python3 -c '" + std::string(script) + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char in_hex[256], out_hex[512];
  int cases = 0;
  while (std::fscanf(pipe, "%255s %511s", in_hex, out_hex) == 2) {
    const std::string input = FromHex(in_hex);
    const std::u16string expected = Utf16FromLittleEndian(FromHex(out_hex));
    EXPECT_EQ(Utf8ToUtf16(input), expected) << in_hex;
    // Going back gives valid UTF-8 that decodes to the same text.
    const std::string again = Utf16ToUtf8(expected);
    EXPECT_TRUE(IsValidUtf8(again));
    EXPECT_EQ(Utf8ToUtf16(again), expected);
    EXPECT_EQ(IsValidUtf8(input), expected.find(u'\uFFFD') == std::u16string::npos) << in_hex;
    ++cases;
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(cases, 3000);
}

TEST(TextEncodingTest, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string input;
    std::string expected;
  };
  const Case cases[] = {
      {u"", ""},
      {u"a\u00e9\u20ac", "a\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},                      // lead alone at the end
      {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // trail before lead
      {std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
      {std::u16string{u'\0', u'a'}, std::string("\0a", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.input), c.expected);
}

TEST(TextEncodingTest, TruncationNeverSplitsACharacter) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // 1+2+3+4+1 bytes
  const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};
  for (size_t max = 0; max < std::size(expected); ++max)
    EXPECT_EQ(Utf8TruncatedLength(text, max), expected[max]) << max;
  // Ill-formed bytes are single characters; a cut inside a broken sequence may keep part of it.
  EXPECT_EQ(Utf8TruncatedLength("\xE2\x82"
                                "abc",
                                2),
            2u);
  EXPECT_EQ(Utf8TruncatedLength("\xFF\xFF", 1), 1u);
}

TEST(TextEncodingTest, CodePointHelpers) {
  size_t i = 0;
  const std::string text =
      "\xF4\x90\x80\x80"
      "A";  // past U+10FFFF: F4 then three stray bytes
  EXPECT_EQ(NextUtf8CodePoint(text, i), -1);
  EXPECT_EQ(i, 1u);
  std::string out;
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
  std::u16string wide;
  AppendUtf16(wide, 0x10FFFF);
  EXPECT_EQ(wide, (std::u16string{0xDBFF, 0xDFFF}));
  EXPECT_TRUE(IsAscii("plain \x7F"));
  EXPECT_FALSE(IsAscii("caf\xC3\xA9"));
}

}  // namespace
}  // namespace rtl
