/*
 * Tests TBase64Format through its public BinaryToText and TextToBinary, which reach the virtual
 * Encode and Decode. It checks fixed vectors both ways, junk characters and missing padding, "="
 * placed anywhere in the text, and rows of random data produced by an oracle script.
 */
#include "engine/crypto/base64_format.h"

#include <gtest/gtest.h>

#include <cctype>

#include "engine/crypto/testing/text_format_test_support.h"

namespace crypto {
namespace {

TEST(Base64FormatTest, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  const TBase64Format base64;
  // Each pair is checked in both directions; the empty string maps to the empty string each way.
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64.BinaryToText(plain), encoded);
    EXPECT_EQ(base64.TextToBinary(encoded), plain);
  }
}

TEST(Base64FormatTest, SkipsJunkAndLineBreaksAndDecodesUnpaddedText) {
  const TBase64Format base64;
  EXPECT_EQ(base64.BinaryToText(test::Bytes({0, 1, 2, 3})), "AAECAw==");
  // The blank, the CR LF and the "*" are dropped before grouping. The six remaining characters are
  // padded with "==" to eight, and the two pads cut the second group to one byte, giving four
  // bytes.
  EXPECT_EQ(base64.TextToBinary("AQ ID\r\nBA*"), test::Bytes({1, 2, 3, 4}));
  EXPECT_EQ(base64.TextToBinary("AQIDBA"), test::Bytes({1, 2, 3, 4}));
  EXPECT_EQ(base64.TextToBinary("Zm9vYmE"), "fooba");
  // "Zg" is padded to "Zg==", so remaining is 3 - 2 = 1 and only one byte is kept.
  EXPECT_EQ(base64.TextToBinary("Zg"), "f");
  // No character survives the filter, so there are no groups and the result is empty.
  EXPECT_EQ(base64.TextToBinary("*** ..."), "");
  EXPECT_TRUE(base64.IsValidText("AQ ID\r\nBA*", true));
  // "*" is among the alphabet's tolerated separators and "." is not, so only the second text is
  // rejected.
  EXPECT_FALSE(base64.IsValidText("AQ.ID", true));
}

// The decoder takes any text (SQL literals among others): "=" anywhere must neither move
// the output backwards nor produce more than the groups hold.
TEST(Base64FormatTest, PaddingInsideTheTextStaysWithinTheResult) {
  const TBase64Format base64;
  for (const char* text : {"=", "==", "====", "====AAAA", "========AAAA", "A===", "QQ==QQ==", "=A=A=A=A",
                           "Zg==Zm8=Zm9v", "AB=C=D==EF", "=========================QUJD"}) {
    size_t kept = 0;
    // Counts the characters Decode keeps (letters, digits and "="); none of these texts holds "+"
    // or "/".
    for (const char* c = text; *c; ++c) kept += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '=');
    const std::string bytes = base64.TextToBinary(text);
    // The bound is three bytes per padded group. For example, "====AAAA" keeps 8 and gives 2 zero
    // bytes: the all-pad group moves the position by 2, and the next group by clamp(-1) = 0.
    EXPECT_LE(bytes.size(), (kept + 3) / 4 * 3) << text;
  }
  // Well-formed text keeps its standard meaning next to these.
  EXPECT_EQ(base64.TextToBinary("Zm9vYg=="), "foob");
}

TEST(Base64FormatTest, AgreesWithPythonOnRandomDataWithJunk) {
  const TBase64Format base64;
  // Each row holds four hex columns: the data, its encoding, that encoding mixed with junk, and
  // the expected decoding of the mixed text.
  const auto rows = test::RunOracle("base64_oracle.py");
  ASSERT_EQ(rows.size(), 400u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const std::string data = test::FromHex(row[0]);
    const std::string encoded = test::FromHex(row[1]);
    const std::string mixed = test::FromHex(row[2]);
    EXPECT_EQ(base64.BinaryToText(data), encoded) << row[0];
    EXPECT_EQ(base64.TextToBinary(encoded), data) << row[1];
    EXPECT_EQ(base64.TextToBinary(mixed), test::FromHex(row[3])) << row[2];
  }
}

}  // namespace
}  // namespace crypto
