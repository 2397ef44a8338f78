/*
 * Checks DecimalRoundDouble and DecimalRound on hand-picked cases, on inputs that must come back
 * unchanged, and on 6000 random cases whose answers come from Python's decimal module. The oracle
 * script is written to a temporary file, run through popen, and its output is parsed one case per
 * line. Each line's decimal text is read as the nearest double, and the result must equal Python's
 * rounding of the exact text.
 */
#include "engine/expressions/decimal_round.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace qvx {
namespace {

TEST(DecimalRound, OwnVectors) {
  struct Case {
    double value;
    int32_t digits;
    // The mode is a plain int so that the value 10, outside the enum, can be listed.
    int mode;
    double expected;
  };
  // Trace for 2.675 at 2 digits: the double is 2.67499999..., so x is about 267.49999999999998,
  // and e is about 2.675 × 5.48e-16 × 100 ≈ 1.5e-13. Half-up rounds x + e, which reaches 267.5,
  // giving 2.68. Half-even gets r1 = 267 (odd) and takes the rounding of x + e instead, again
  // 2.68. For 1350 at −2 digits, x = 13.5: x − e rounds to 13 (odd), so 14 and 1400 result.
  const Case cases[] = {
      {2.5, 0, rmHalfEven, 2},
      {3.5, 0, rmHalfEven, 4},
      {-2.5, 0, rmHalfEven, -2},
      {2.5, 0, rmHalfPos, 3},
      {-2.5, 0, rmHalfPos, -2},
      {2.5, 0, rmHalfNeg, 2},
      {-2.5, 0, rmHalfNeg, -3},
      {2.5, 0, rmHalfDown, 2},
      {-2.5, 0, rmHalfDown, -2},
      {2.5, 0, rmHalfUp, 3},
      {-2.5, 0, rmHalfUp, -3},
      {2.7, 0, rmRndNeg, 2},
      {-2.3, 0, rmRndNeg, -3},
      {2.3, 0, rmRndPos, 3},
      {-2.7, 0, rmRndPos, -2},
      {-2.7, 0, rmRndDown, -2},
      {-2.3, 0, rmRndUp, -3},
      {2.0, 0, rmRndUp, 2},
      {2.675, 2, rmHalfUp, 2.68},
      {2.675, 2, rmHalfEven, 2.68},
      {1.005, 2, rmHalfUp, 1.01},
      {1234.5, -2, rmHalfEven, 1200},
      {1250, -2, rmHalfEven, 1200},
      {1350, -2, rmHalfEven, 1400},
      {1.0000000000000002, 0, rmRndPos, 1},
      {2.9999999999999996, 0, rmRndNeg, 3},
      {2.675, 2, 10, 2.67},
      // The band stays below half a unit: large integers stay themselves in every mode.
      {1e15, 0, rmHalfUp, 1e15},
      {1e15, 0, rmRndUp, 1e15},
      {-1e15, 0, rmRndNeg, -1e15},
      {123456789012345.0, 0, rmHalfEven, 123456789012345.0},
      {4e15 + 2, 0, rmHalfPos, 4e15 + 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<double>(DecimalRoundDouble(c.value, c.digits, static_cast<TQVXRoundMode>(c.mode))),
              c.expected)
        << c.value << " digits " << c.digits << " mode " << c.mode;
  }
  // Every integer in every mode stays itself.
  for (int mode = 1; mode <= 9; ++mode) {
    for (double v : {0.0, 1.0, -1.0, 7.0, 1e6, -123456789.0, 9007199254740992.0}) {
      EXPECT_EQ(static_cast<double>(DecimalRoundDouble(v, 0, static_cast<TQVXRoundMode>(mode))), v)
          << v << " " << mode;
    }
  }
}

TEST(DecimalRound, UnchangedInputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int mode = 0; mode <= 10; ++mode) {
    // Mode 10 is included: NaN and infinities return before any mode is looked at.
    const auto m = static_cast<TQVXRoundMode>(mode);
    EXPECT_TRUE(std::isnan(DecimalRoundDouble(nan, 2, m)));
    EXPECT_EQ(DecimalRoundDouble(inf, 2, m), inf);
    EXPECT_EQ(DecimalRoundDouble(-inf, 0, m), -inf);
  }
  // Mode 0 keeps the bits, also for digits 0.
  const long double odd = 2.675L;
  const long double same = DecimalRound(odd, 0, kDecimalRoundMaxRelErr, rmNone);
  // The bytes are compared rather than the values, so any change of bits shows. Rounding at digits
  // 0 would have given 3.
  EXPECT_EQ(std::memcmp(&odd, &same, 10), 0);
  // Digit counts beyond the extended range and scaled values beyond int64 come back unchanged.
  for (int32_t digits : {INT32_MIN, -100000, 5000, 100000, INT32_MAX}) {
    EXPECT_EQ(DecimalRoundDouble(2.5, digits, rmHalfUp), 2.5L) << digits;
  }
  // 1e300 × 100 and |−1.5e19| are at or above 2^62, so both come back unchanged.
  EXPECT_EQ(DecimalRoundDouble(1e300, 2, rmHalfUp), static_cast<long double>(1e300));
  EXPECT_EQ(DecimalRoundDouble(-1.5e19, 0, rmRndUp), -1.5e19L);
  // 10^4000 is still finite in extended precision, so this is not returned unchanged. x = 1234 /
  // 10^4000 rounds to 0, and 0 × scale gives 0.
  EXPECT_EQ(DecimalRoundDouble(1234.0, -4000, rmHalfEven), 0.0L);
}

// Python's decimal module rounds the decimal text itself; the tolerance band must make the
// binary double of that text round the same way.
TEST(DecimalRound, MatchesPythonDecimal) {
  // The fixed seed repeats the cases. m − m % 10 + 5 makes half of the values end in 5, which are
  // exact ties at some digit count. Decimal has no ties toward ±infinity, so modes 2 and 3 map to
  // half-up or half-down by sign.
  const char* script = R"PY(
import random
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_FLOOR, ROUND_CEILING, ROUND_DOWN, ROUND_UP
random.seed(20261212)
def rnd(v, q, mode):
    neg = v < 0
    table = {1: ROUND_HALF_EVEN, 4: ROUND_HALF_DOWN, 5: ROUND_HALF_UP, 6: ROUND_FLOOR, 7: ROUND_CEILING, 8: ROUND_DOWN, 9: ROUND_UP}
    if mode == 2: r = ROUND_HALF_DOWN if neg else ROUND_HALF_UP
    elif mode == 3: r = ROUND_HALF_UP if neg else ROUND_HALF_DOWN
    else: r = table[mode]
    return v.quantize(q, rounding=r)
for i in range(6000):
    k = random.randint(0, 7)
    m = random.randint(-10**random.randint(1, 13), 10**random.randint(1, 13))
    if random.random() < 0.5: m = m - m % 10 + 5
    v = Decimal(m).scaleb(-k)
    d = random.randint(-3, k)
    mode = random.randint(1, 9)
    print(f"{v} {d} {mode} {rnd(v, Decimal(1).scaleb(-d), mode)}")
)PY";
  // The process id in the name keeps parallel runs from writing the same script file.
  const std::string path = ::testing::TempDir() + "decimal_round_oracle_" + std::to_string(getpid()) + ".py";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(script, file);
  std::fclose(file);
  FILE* pipe = popen(("/usr/bin/python3 " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char value[64], expected[64];
  int digits = 0, mode = 0, count = 0, mismatches = 0;
  // %63s keeps each token within its 64-byte buffer. The loop ends at the first line that does not
  // yield four fields.
  while (std::fscanf(pipe, "%63s %d %d %63s", value, &digits, &mode, expected) == 4) {
    ++count;
    const long double got =
        DecimalRoundDouble(std::strtod(value, nullptr), digits, static_cast<TQVXRoundMode>(mode));
    const double want = std::strtod(expected, nullptr);
    // Every mismatch is counted, but only the first 20 are reported.
    if (static_cast<double>(got) != want && mismatches++ < 20) {
      ADD_FAILURE() << value << " digits " << digits << " mode " << mode << ": " << static_cast<double>(got)
                    << " expected " << expected;
    }
  }
  pclose(pipe);
  std::remove(path.c_str());
  // A count of 6000 shows that the script ran to the end rather than stopping early.
  EXPECT_EQ(count, 6000);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace qvx
