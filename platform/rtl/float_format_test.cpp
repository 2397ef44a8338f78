/*
 * Table-driven checks of FormatFloat: half-away-from-zero rounding on the shortest text, padding,
 * the separator taken from the settings, non-numbers, and refused patterns.
 */
#include "platform/rtl/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

struct FloatPatternCase {
  const char* pattern;
  double value;
  const char* expected;
};

TEST(FormatFloatTest, RoundsHalfAwayFromZeroOnTheShortestText) {
  // 0.125 gives "0.13" (a half rounds away from zero). -0.005 keeps its minus because it rounds to
  // 1 in the last decimal, and 0.999 carries into "1.00".
  const FloatPatternCase cases[] = {
      {"0", 80.0, "80"},
      {"0", 67.97281, "68"},
      {"0", 0.5, "1"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", -0.4, "0"},
      {"0", 0.0, "0"},
      {"0", 5950.0, "5950"},
      {"0", 1e16, "10000000000000000"},
      {"0.00", 1.2, "1.20"},
      {"0.00", 1.2 * 0.736, "0.88"},
      {"0.00", 1.2 * 1.358695652173913, "1.63"},
      {"0.00", 1.0 * 1.358695652173913, "1.36"},
      // 2.675 is stored as 2.67499999999999982236431605997495353221893310546875; its shortest text is 2.675.
      {"0.00", 2.675, "2.68"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 0.004, "0.00"},
      {"0.00", -0.005, "-0.01"},
      {"0.00", 0.999, "1.00"},
      {"000", 7.0, "007"},
      {"0.0", 12345.67, "12345.7"},
  };
  for (const FloatPatternCase& c : cases) {
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
  }
}

TEST(FormatFloatTest, TakesTheDecimalSeparatorFromTheSettings) {
  FormatSettings settings;
  settings.DecimalSeparator = ",";
  EXPECT_EQ(FormatFloat("0.00", 1.5, settings), "1,50");
  // With no decimals the separator never appears; 1.5 rounds to 2.
  EXPECT_EQ(FormatFloat("0", 1.5, settings), "2");
}

TEST(FormatFloatTest, NonNumbersAndUnknownPatterns) {
  EXPECT_EQ(FormatFloat("0", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
  // Each pattern is refused: empty, with no integer zero, a point with no decimals, or characters
  // other than zeros.
  for (const char* pattern : {"", ".00", "0.", "#,##0", "0.0x", "0%"}) {
    EXPECT_THROW(FormatFloat(pattern, 1.0), EConvertError) << pattern;
  }
}

}  // namespace
}  // namespace rtl
