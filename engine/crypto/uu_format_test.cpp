/*
 * Checks the UU line layout, and that both formats agree byte for byte with rows from an oracle
 * script, with XX rows derived from the UU rows. Also checks where separators are accepted and
 * what a line whose length promises more than its text decodes to.
 */
#include "engine/crypto/uu_format.h"

#include <gtest/gtest.h>

#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/testing/text_format_test_support.h"

namespace crypto {
namespace {

// XX text is UU text with each character replaced by the XX character of the same value.
std::string UUToXX(const std::string& uu) {
  // Keeps only the 64 value characters: a character outside them makes find miss and at throw.
  const std::string_view uu_alphabet = TUUFormat().GetAlphabet().substr(0, 64);
  const std::string_view xx_alphabet = TXXFormat().GetAlphabet().substr(0, 64);
  std::string xx;
  for (const char c : uu) xx.push_back(xx_alphabet.at(uu_alphabet.find(c)));
  return xx;
}

TEST(UUFormatTest, LinesOfFortyFiveBytesWithoutSeparators) {
  const TUUFormat uu;
  EXPECT_EQ(uu.BinaryToText(test::Bytes({0x01})), "!`0``");
  const std::string text45 = uu.BinaryToText(std::string(45, 'a'));
  // 1 length character plus 15 groups of 4.
  EXPECT_EQ(text45.size(), 61u);
  EXPECT_EQ(text45[0], 'M');
  const std::string text46 = uu.BinaryToText(std::string(46, 'a'));
  // The 46th byte starts a second line: 61 characters, then '!' and one group.
  EXPECT_EQ(text46.size(), 66u);
  EXPECT_EQ(text46.substr(0, 61), text45);
  EXPECT_EQ(text46[61], '!');
}

TEST(UUFormatTest, AgreesWithPythonPerLineAndXXFollowsThroughItsAlphabet) {
  const TUUFormat uu;
  const TXXFormat xx;
  const auto rows = test::RunOracle("uu_oracle.py");
  // Keeps an empty oracle run from passing.
  ASSERT_GT(rows.size(), 200u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    const std::string data = test::FromHex(row[0]);
    const std::string uu_text = test::FromHex(row[1]);
    EXPECT_EQ(uu.BinaryToText(data), uu_text) << row[0];
    EXPECT_EQ(uu.TextToBinary(uu_text), data) << row[1];
    EXPECT_TRUE(uu.IsValidText(uu_text, true)) << row[1];
    const std::string xx_text = UUToXX(uu_text);
    EXPECT_EQ(xx.BinaryToText(data), xx_text) << row[0];
    EXPECT_EQ(xx.TextToBinary(xx_text), data) << row[0];
    EXPECT_TRUE(xx.IsValidText(xx_text, true)) << row[0];
  }
}

TEST(UUFormatTest, SeparatorsInsideALineAreSkippedButNotBetweenLines) {
  const TUUFormat uu;
  EXPECT_EQ(uu.TextToBinary("!`0 \r\n``"), test::Bytes({0x01}));
  EXPECT_EQ(uu.TextToBinary("!`0``!`0``"), test::Bytes({0x01, 0x01}));
  // Each of these throws: a newline or a space where a line starts, a length of 46 ('N'), and a
  // character outside the UU alphabet.
  for (const char* text : {"!`0``\n!`0``", " !`0``", "N", "a"}) {
    try {
      uu.TextToBinary(text);
      ADD_FAILURE() << text;
    } catch (const EByteTextFormat& e) {
      EXPECT_STREQ(e.what(), "Input is not an valid UU Coding Format.");
    }
  }
  // The space is an XX separator too, so it is refused at the start of a line.
  EXPECT_THROW(TXXFormat().TextToBinary(" +"), EByteTextFormat);
  EXPECT_FALSE(uu.IsValidText("!`0``\n!`0``", true));
  EXPECT_FALSE(uu.IsValidText("!`0``~", true));  // not in the alphabet
}

// A length character may promise up to 45 bytes that the text does not hold: only what the
// characters carry comes out.
TEST(UUFormatTest, ShortLinesGiveOnlyTheBytesTheyCarry) {
  const TUUFormat uu;
  const std::string line = uu.BinaryToText("abcdefghi");  // "I" and 12 characters
  EXPECT_EQ(uu.TextToBinary("M"), "");
  EXPECT_EQ(uu.TextToBinary(std::string("M") + line.substr(1, 4)), "abc");
  // The second group has three characters, which is 18 bits, so two bytes.
  EXPECT_EQ(uu.TextToBinary(std::string("M") + line.substr(1, 7)), "abcde");
  // Five characters follow the length: one full group, then one character that carries no byte.
  EXPECT_EQ(uu.TextToBinary(line.substr(0, 6)), "abc");
  // Length 9 owes 12 characters, but only 5 follow.
  EXPECT_FALSE(uu.IsValidText(line.substr(0, 6), true));
  EXPECT_FALSE(uu.IsValidText("M", true));
}

}  // namespace
}  // namespace crypto
