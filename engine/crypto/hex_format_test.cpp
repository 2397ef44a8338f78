/*
 * Drives both hex formats through the base format's TextToBinary, BinaryToText and IsValidText.
 * Every decoding case runs on both formats, as they read the same digits whatever case they write.
 */
#include "engine/crypto/hex_format.h"

#include <gtest/gtest.h>

#include "engine/crypto/testing/text_format_test_support.h"

namespace crypto {
namespace {

TEST(HexFormatTest, DecodesDigitsOfEitherCaseSkippingSeparatorsAndHonouringTheFirstPrefix) {
  // In "{0A, 0b}; [FFh]" the brackets, commas and h are all skipped, and "h" or "7" on its own
  // leaves no whole byte, hence the empty results.
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"01 ab-CD:ef", test::Bytes({0x01, 0xAB, 0xCD, 0xEF})},
      {"12$34", test::Bytes({0x34})},
      {"0x1F", test::Bytes({0x1F})},
      {"$1F", test::Bytes({0x1F})},
      {"X1Fx20$30", test::Bytes({0x1F, 0x20, 0x30})},  // only the first marker restarts
      {"123", test::Bytes({0x12})},                    // the unpaired last digit is dropped
      {"1 2 3 4", test::Bytes({0x12, 0x34})},
      {"{0A, 0b}; [FFh]", test::Bytes({0x0A, 0x0B, 0xFF})},
      {"h", ""},
      {"7", ""},
  };
  const THexFormat upper;
  const THexLowerFormat lower;
  for (const auto& c : cases) {
    // A length of -1 reads up to the zero byte that ends each of these C strings.
    EXPECT_EQ(upper.TextToBinary(c.text, -1), c.bytes) << c.text;
    EXPECT_EQ(lower.TextToBinary(c.text, -1), c.bytes) << c.text;
  }
}

TEST(HexFormatTest, WritesTwoDigitsPerByteInItsOwnCase) {
  const std::string data = test::Bytes({0x00, 0x01, 0x9A, 0xBC, 0xFF});
  EXPECT_EQ(THexFormat().BinaryToText(data), "00019ABCFF");
  EXPECT_EQ(THexLowerFormat().BinaryToText(data), "00019abcff");
  EXPECT_EQ(THexLowerFormat().TextToBinary("00019abcff"), data);
}

TEST(HexFormatTest, LengthRules) {
  const THexFormat hex;
  // The embedded zero splits the literal, so the length argument decides whether the "03" after it
  // is read.
  const char text[] =
      "0102\0"
      "03";
  EXPECT_EQ(hex.TextToBinary(text, -1), test::Bytes({1, 2}));  // up to the zero byte
  EXPECT_EQ(hex.TextToBinary(text, 2), test::Bytes({1}));      // only the first two
  EXPECT_EQ(hex.TextToBinary(text, 0), "");
  EXPECT_EQ(hex.TextToBinary(nullptr, 4), "");
  // All seven characters are encoded, the zero included: '0','1','0','2', zero, '0','3' give 30 31
  // 30 32 00 30 33.
  EXPECT_EQ(hex.BinaryToText(text, 7), "30313032003033");  // binary data may hold zeros
}

TEST(HexFormatTest, ValidTextForDecodingUsesTheWholeAlphabet) {
  const THexFormat upper;
  const THexLowerFormat lower;
  // The 'z' characters are outside the alphabet.
  EXPECT_FALSE(upper.IsValidText("01 zz", true));
  // The zero byte is not in the alphabet either, so a view that holds it fails.
  EXPECT_FALSE(upper.IsValidText(std::string_view("01\0", 3), true));
  // With for_decoding false nothing is checked.
  EXPECT_TRUE(upper.IsValidText("01 zz", false));
  EXPECT_TRUE(upper.IsValidText("0x1F, $20; [ab] {CD} \"ef\" 'h' H / \\ * + _ -\t\r\n", true));
  EXPECT_TRUE(lower.IsValidText("0x1f, $20; [AB] {cd} \"EF\" 'h' H / \\ * + _ -\t\r\n", true));
  // '.' is not among the separators.
  EXPECT_FALSE(upper.IsValidText("0.1", true));
}

}  // namespace
}  // namespace crypto
