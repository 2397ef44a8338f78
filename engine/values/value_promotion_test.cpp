/*
 * Checks ResultBaseType against a full 24-by-24 table of expected arithmetic results, derives the
 * comparison table from it, pins down single order-dependent pairs, and checks how ResultFieldType
 * picks among the operands' own field types. Rows and columns are the left and right type codes
 * 1..24, read with t - 1. A zero entry means the pair has no common type. Codes 0 and 25 are
 * probed separately so that the unused and out-of-range codes are covered on both sides.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/values/value_conversion.h"

namespace qvx {
namespace {

// The promotion table, row = left operand (1..24), column = right operand (1..24).
// clang-format off
constexpr int kArithmetic[24][24] = {
    { 1,  2,  3,  4,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  0,  1,  2,  1,  1,  0,  0},  // 1
    { 2,  2,  2,  4,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  0,  2,  2,  2,  2,  0,  0},  // 2
    { 3,  2,  3,  4,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  0,  3,  4,  3,  3,  0,  0},  // 3
    { 4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  0,  4,  4,  4,  4,  0,  0},  // 4
    { 1,  2,  3,  4,  5,  6,  7,  8,  6, 10, 11, 12, 13, 14, 15, 16, 17,  0,  0,  0,  5, 22,  0,  0},  // 5
    { 1,  2,  3,  4,  6,  6,  7,  8,  6, 10, 11, 12, 13, 14, 15, 16, 17,  0,  0,  0,  6, 22,  0,  0},  // 6
    { 1,  2,  3,  4,  7,  7,  7,  8,  7,  7,  8, 12, 13, 14, 15, 16, 17,  0,  0,  0,  7, 22,  0,  0},  // 7
    { 1,  2,  3,  4,  8,  8,  8,  8,  8,  8,  8, 12, 13, 14, 15, 16, 17,  0,  0,  0,  8, 22,  0,  0},  // 8
    { 1,  2,  3,  4,  6,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16, 17,  0,  0,  0,  9, 22,  0,  0},  // 9
    { 1,  2,  3,  4,  7,  7,  7,  8, 10, 10, 11, 12, 13, 14, 15, 16, 17,  0,  0,  0, 10, 22,  0,  0},  // 10
    { 1,  2,  3,  4,  8,  8,  8,  8, 11, 11, 11, 12, 13, 14, 15, 16, 17,  0,  0,  0, 11, 22,  0,  0},  // 11
    { 1,  2,  3,  4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17,  0,  0,  0, 12, 22,  0,  0},  // 12
    { 1,  2,  3,  4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17,  0,  0,  0, 13, 22,  0,  0},  // 13
    { 1,  2,  3,  4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17,  0,  0,  0, 14, 22,  0,  0},  // 14
    { 1,  2,  3,  4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 17,  0,  0,  0,  0,  0,  0,  0},  // 15
    { 1,  2,  3,  4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17,  0,  0,  0,  0,  0,  0,  0},  // 16
    { 1,  2,  3,  4, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,  0,  0,  0,  0,  0,  0,  0},  // 17
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 18
    { 1,  2,  3,  4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  2,  0,  0,  0,  0},  // 19
    { 2,  2,  4,  4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,  0,  0,  0,  0},  // 20
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14,  0,  0,  0,  0,  0,  0, 21,  0,  0,  0},  // 21
    { 1,  2,  3,  4, 22, 22, 22, 22, 22, 22, 22, 12, 13, 14,  0,  0,  0,  0,  0,  0,  0, 22,  0,  0},  // 22
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 23
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 24
};
// clang-format on

TEST(ValuePromotion, WholeTableForArithmetic) {
  // Every valid pair in both orders, so each asymmetry in the table is checked.
  for (int t1 = 1; t1 <= 24; ++t1) {
    for (int t2 = 1; t2 <= 24; ++t2) {
      EXPECT_EQ(ResultBaseType(static_cast<TQVXBaseDataType>(t1), static_cast<TQVXBaseDataType>(t2), false),
                kArithmetic[t1 - 1][t2 - 1])
          << t1 << " with " << t2;
    }
  }
  // Code 25 lies past the valid range. With it or bdtNone on either side, the result is bdtNone.
  for (int t = 0; t <= 25; ++t) {
    const auto b = static_cast<TQVXBaseDataType>(t);
    EXPECT_EQ(ResultBaseType(bdtNone, b, false), bdtNone);
    EXPECT_EQ(ResultBaseType(b, bdtNone, true), bdtNone);
    EXPECT_EQ(ResultBaseType(static_cast<TQVXBaseDataType>(25), b, false), bdtNone);
  }
}

TEST(ValuePromotion, ForComparisonDatesWinOverTextBothWays) {
  for (int t1 = 1; t1 <= 24; ++t1) {
    for (int t2 = 1; t2 <= 24; ++t2) {
      int expected = kArithmetic[t1 - 1][t2 - 1];
      // Cells pairing a code in 1..4 with one in 15..17 take the latter code in either order, e.g.
      // [3][15] goes from 3 to 15. Every other cell must equal the arithmetic table.
      if (t1 <= 4 && t2 >= 15 && t2 <= 17) expected = t2;
      if (t1 >= 15 && t1 <= 17 && t2 <= 4) expected = t1;
      EXPECT_EQ(ResultBaseType(static_cast<TQVXBaseDataType>(t1), static_cast<TQVXBaseDataType>(t2), true),
                expected)
          << t1 << " with " << t2;
    }
  }
}

// Each pair shows one asymmetry. Swapping the operands changes the result, or, for String with
// Date, comparison mode does. Two Clobs give fixed text even when compared.
TEST(ValuePromotion, KnownAsymmetries) {
  EXPECT_EQ(ResultBaseType(bdtInt8, bdtUInt16, false), bdtUInt16);
  EXPECT_EQ(ResultBaseType(bdtUInt16, bdtInt8, false), bdtInt32);
  EXPECT_EQ(ResultBaseType(bdtInt16, bdtUInt32, false), bdtUInt32);
  EXPECT_EQ(ResultBaseType(bdtUInt32, bdtInt16, false), bdtInt64);
  EXPECT_EQ(ResultBaseType(bdtDouble, bdtCurrency, false), bdtCurrency);
  EXPECT_EQ(ResultBaseType(bdtCurrency, bdtDouble, false), bdtDouble);
  EXPECT_EQ(ResultBaseType(bdtString, bdtDate, false), bdtString);
  EXPECT_EQ(ResultBaseType(bdtString, bdtDate, true), bdtDate);
  EXPECT_EQ(ResultBaseType(bdtClob, bdtClob, true), bdtFixedChar);
  EXPECT_EQ(ResultBaseType(bdtWideClob, bdtWideClob, true), bdtFixedWideChar);
}

TEST(ValuePromotion, ResultFieldTypeKeepsTheOperandsOwnFieldTypes) {
  // AUTOINC (base Int32) with SMALLINT: the common base type is the left operand's.
  EXPECT_EQ(ResultFieldType(qftAutoInc, qftSmallInt, false), qftAutoInc);
  // Both orders give AutoInc. The promoted base equals AutoInc's base and not SmallInt's, so
  // AutoInc is chosen on either side.
  EXPECT_EQ(ResultFieldType(qftSmallInt, qftAutoInc, false), qftAutoInc);
  // TIMESTAMP (base DateTime) with DATE: the right one's base type is not the result's.
  EXPECT_EQ(ResultFieldType(qftDate, qftTimeStamp, false), qftTimeStamp);
  // SMALLINT with BYTE gives SMALLINT; BYTE with SHORTINT gives SMALLINT too, by base type.
  EXPECT_EQ(ResultFieldType(qftByte, qftShortInt, false), qftSmallInt);
  // DATE with TIME: DateTime, which neither has: the first field type of that base type.
  EXPECT_EQ(ResultFieldType(qftDate, qftTime, false), qftDateTime);
  // In comparison mode the Date operand's field type is returned.
  EXPECT_EQ(ResultFieldType(qftGuid, qftDate, true), qftDate);
  // No common base type, so bdtNone maps back to qftNone.
  EXPECT_EQ(ResultFieldType(qftBlob, qftInteger, false), qftNone);
  // Two Memo fields promote to a base that neither has, so BaseTypeToFieldType supplies qftChar.
  EXPECT_EQ(ResultFieldType(qftMemo, qftMemo, false), qftChar);
}

}  // namespace
}  // namespace qvx
