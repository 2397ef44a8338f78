/*
 * Tests the A1 reference helpers: formatting positions as text, parsing single references and
 * areas, clipping areas to the sheet, and a randomized round trip. Each failed parse is checked to
 * leave its output exactly as it was. Each accepted parse must land on the 256-by-65536 sheet and
 * reformat into text that parses back to the same cell. The random test also passes the first two
 * characters to the hex parser, accepting either a matching byte or an rtl::Exception.
 */
#include "workbook/common/cell_references.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/rtl/exception.h"
#include "workbook/common/biff_strings.h"
#include "workbook/common/hex_text.h"

namespace workbook {
namespace {

TEST(CellReferencesTest, PositionsBecomeReferenceText) {
  EXPECT_EQ(ColRowToRefStr(0, 0, false, false), "A1");
  EXPECT_EQ(ColRowToRefStr(25, 0, false, false), "Z1");
  EXPECT_EQ(ColRowToRefStr(26, 0, false, false), "AA1");
  EXPECT_EQ(ColRowToRefStr(27, 9, true, true), "$AB$10");
  EXPECT_EQ(ColRowToRefStr(255, 65535, false, false), "IV65536");
  EXPECT_EQ(AreaToRefStr(0, 0, 1, 1, false, true, true, false), "A$1:$B2");
  // Row 2 shifted left by 8 is 0x200, and ORed with column 3 it gives 0x0203; the largest key
  // needs only 24 bits.
  EXPECT_EQ(MakeCellKey(3, 2), 0x0203u);
  EXPECT_EQ(MakeCellKey(255, 65535), 0xFFFFFFu);
}

TEST(CellReferencesTest, ReferenceTextIsParsedOrRefused) {
  struct Case {
    const char* text;
    bool ok;
    TCellRef ref;
  };
  const Case cases[] = {
      {"$C$7", true, {2, 6, true, true}},
      {"A1", true, {0, 0, false, false}},
      {"B$012", true, {1, 11, false, true}},
      {"IV65536", true, {255, 65535, false, false}},
      {"$AB10", true, {27, 9, true, false}},
      // Past the sheet: refused, never wrapped onto another cell.
      {"IW1", false, {}},
      {"IZ3", false, {}},
      {"A65537", false, {}},
      {"A0", false, {}},
      {"A99999999999999999999", false, {}},
      // Malformed.
      {"JA1", false, {}},
      {"a1", false, {}},
      {"A", false, {}},
      {"B ", false, {}},
      {"", false, {}},
      {"$", false, {}},
      {"A$", false, {}},
      {"AAA1", false, {}},
      {"A1B", false, {}},
      {"A-1", false, {}},
  };
  for (const Case& c : cases) {
    // Preset to 99, 99 so that a failed parse that wrote to ref is caught: failure cases must
    // still read 99, 99, false, false afterwards.
    TCellRef ref{99, 99, false, false};
    EXPECT_EQ(RefStrToColRow(c.text, ref), c.ok) << c.text;
    const TCellRef expected = c.ok ? c.ref : TCellRef{99, 99, false, false};
    EXPECT_EQ(ref.col, expected.col) << c.text;
    EXPECT_EQ(ref.row, expected.row) << c.text;
    EXPECT_EQ(ref.col_fixed, expected.col_fixed) << c.text;
    EXPECT_EQ(ref.row_fixed, expected.row_fixed) << c.text;
  }
}

TEST(CellReferencesTest, AreasNeedAColonAndTwoGoodCorners) {
  TCellRef first;
  TCellRef second;
  ASSERT_TRUE(RefStrToArea("A1:B2", first, second));
  EXPECT_EQ(first.col, 0);
  EXPECT_EQ(first.row, 0);
  EXPECT_EQ(second.col, 1);
  EXPECT_EQ(second.row, 1);
  // "A1:B2:C3" fails because the split is at the first colon, which leaves "B2:C3" as the second
  // corner; "A1:IW2" and "A0:B2" fail on a corner that lies off the sheet.
  for (const char* text : {"A1", "A1:", ":B2", "A1:B2:C3", "A1:IW2", "A0:B2"}) {
    EXPECT_FALSE(RefStrToArea(text, first, second)) << text;
  }
  // The expectations count from 1, since the colon is the third character; "A1", which has no
  // colon, gives -1.
  EXPECT_EQ(CharPos(':', "A1:B2"), 3);
  EXPECT_EQ(CharPos(':', "A1"), -1);
}

TEST(CellReferencesTest, AreasAreClippedToTheSheet) {
  struct Case {
    int32_t in[4];
    bool ok;
    int32_t out[4];
  };
  // The first case is clipped at both ends; each of the four refusals lies wholly past one edge
  // and must come back untouched.
  const Case cases[] = {
      {{-5, -1, 300, 70000}, true, {0, 0, 255, 65535}}, {{2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {{256, 0, 300, 10}, false, {256, 0, 300, 10}},    {{0, 65536, 3, 70000}, false, {0, 65536, 3, 70000}},
      {{-9, 0, -1, 10}, false, {-9, 0, -1, 10}},        {{0, -9, 4, -1}, false, {0, -9, 4, -1}},
  };
  for (const Case& c : cases) {
    int32_t a[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    EXPECT_EQ(ClipAreaToSheet(a[0], a[1], a[2], a[3]), c.ok);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], c.out[i]) << c.in[0] << "," << c.in[1];
  }
}

// Random texts, mostly near the reference alphabet: a parser either refuses or yields a
// position on the sheet whose text parses back to the same position.
TEST(CellReferencesTest, ParsersStayOnTheSheetForRandomText) {
  // A fixed seed gives the same 100000 texts on every run.
  std::mt19937 rng(0xA1B2C3u);
  // '$' appears twice to double its weight; I, V, W, J and Z sit around the column edge between IV
  // and IW, and ':', 'a', ' ' and '-' drive the refusal paths.
  const std::string alphabet = "$$ABCHIJVWZ0123456789:a -";
  for (int round = 0; round < 100000; ++round) {
    // Lengths run from 0 to 11, so empty text is covered too.
    std::string text(rng() % 12, ' ');
    for (char& c : text) {
      // About one character in 20 is an arbitrary byte from outside the alphabet.
      c = rng() % 20 == 0 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    }
    TCellRef ref;
    if (RefStrToColRow(text, ref)) {
      ASSERT_GE(ref.col, 0);
      ASSERT_LE(ref.col, 255);
      ASSERT_GE(ref.row, 0);
      ASSERT_LE(ref.row, 65535);
      TCellRef again;
      // The range checks above keep these narrowing casts from altering the values.
      const std::string canonical = ColRowToRefStr(
          static_cast<uint8_t>(ref.col), static_cast<uint16_t>(ref.row), ref.col_fixed, ref.row_fixed);
      ASSERT_TRUE(RefStrToColRow(canonical, again)) << text;
      ASSERT_EQ(again.col, ref.col);
      ASSERT_EQ(again.row, ref.row);
    }
    TCellRef first;
    TCellRef second;
    // An accepted area must also stay within the last column and the last row.
    if (RefStrToArea(text, first, second)) {
      ASSERT_LE(first.col, 255);
      ASSERT_LE(second.row, 65535);
    }
    // substr(0, 2) may give fewer than two characters or characters that are not hex; the
    // resulting rtl::Exception is an accepted outcome, and a byte that does parse must equal the
    // one HexToBytes gives for the same characters.
    try {
      const uint8_t byte = HexToByte(text.substr(0, 2));
      ASSERT_EQ(HexToBytes(text.substr(0, 2)).at(0), byte);
    } catch (const rtl::Exception&) {
    }
  }
}

}  // namespace
}  // namespace workbook
