/*
 * Tests the conversions of number_conversion.h and the float text functions from float_text.h.
 * Table-driven cases pin exact results and failures. Generated cases compare FloatToStr with
 * FloatToText in the general format, and FloatToDecimal with a reference built from std::to_chars.
 * TXorShift with fixed seeds makes each generated set the same on every run, and Settings builds
 * format settings with chosen separators.
 */
#include "platform/rtl/number_conversion.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

// A repeatable stream of 64-bit values for the generated cases (xorshift64).
struct TXorShift {
  // Must start nonzero: a zero state stays zero at every step.
  uint64_t State;
  // Each call advances State by three shift-xor steps and returns the new state.
  uint64_t operator()() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
};

// Starts from the invariant settings and replaces only the two separators.
FormatSettings Settings(const char* decimal, const char* thousand) {
  FormatSettings fs = FormatSettings::Invariant();
  // Built as std::string first: g++ 12 at -O3 warns (-Wrestrict, falsely) on assigning a C string.
  fs.DecimalSeparator = std::string(decimal);
  fs.ThousandSeparator = std::string(thousand);
  return fs;
}

TEST(NumberConversionTest, IntegersParseWithinTheirWidth) {
  // The 32-bit and 64-bit parses are checked side by side; a value is compared only when its parse
  // should succeed.
  struct Case {
    const char* text;
    bool ok32;
    int32_t value32;
    bool ok64;
    int64_t value64;
  };
  // Rows cover the width edges, "$FFFFFFFF" reading -1 at 32 bits but 4294967295 at 64, and texts
  // that only look numeric, such as "12 ", "1.0" and "1e3".
  const std::vector<Case> cases = {
      {"42", true, 42, true, 42},
      {"  -17", true, -17, true, -17},
      {"+5", true, 5, true, 5},
      {"2147483647", true, INT32_MAX, true, INT32_MAX},
      {"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {"2147483648", false, 0, true, 2147483648LL},
      {"4294967295", false, 0, true, 4294967295LL},
      {"9223372036854775807", false, 0, true, INT64_MAX},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"99999999999999999999999", false, 0, false, 0},
      {"$FF", true, 255, true, 255},
      {"0x7fffffff", true, INT32_MAX, true, INT32_MAX},
      {"$FFFFFFFF", true, -1, true, 0xFFFFFFFFLL},
      {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
      {"-$10", true, -16, true, -16},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"12 ", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"x", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    int32_t v32 = 0;
    int64_t v64 = 0;
    // Each text goes to both widths and is printed with any failure.
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32) << c.text;
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64) << c.text;
    if (c.ok32) {
      EXPECT_EQ(v32, c.value32) << c.text;
    }
    if (c.ok64) {
      EXPECT_EQ(v64, c.value64) << c.text;
    }
  }
}

TEST(NumberConversionTest, FailuresRaiseTheConversionError) {
  // A try block with FAIL checks the message text; EXPECT_THROW below checks only the exception
  // type.
  try {
    StrToInt("4294967295");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'4294967295' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64("abc"), EConvertError);
  try {
    // With ',' as thousand separator, "1,5.3" still fails, since thousand separators are not
    // accepted.
    StrToFloat("1,5.3", Settings(".", ","));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5.3' is not a valid floating point value");
  }
  // 1e20 fits a double but is too large for a currency value.
  EXPECT_THROW(StrToCurr("1e20"), EConvertError);
}

TEST(NumberConversionTest, FloatsAcceptThePointAndTheLocaleSeparator) {
  // Comma is the decimal separator here, yet '.' is also accepted as the point.
  const FormatSettings comma = Settings(",", ".");
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Notable rows: "1e-400" reads as zero, "1e309" overflows, "1.000,5" fails because '.' already
  // took the point, and "0x10", "INF" and "NAN" fail.
  const std::vector<Case> cases = {
      {"1.5", true, 1.5},      {"1,5", true, 1.5},    {" -2,25e2 ", true, -225.0},
      {".5", true, 0.5},       {"5.", true, 5.0},     {"1E-5", true, 1e-5},
      {"1e+308", true, 1e308}, {"0.1", true, 0.1},    {"1e-400", true, 0.0},
      {"1e309", false, 0},     {"1.000,5", false, 0}, {"1,2,3", false, 0},
      {"", false, 0},          {".", false, 0},       {"1e", false, 0},
      {"INF", false, 0},       {"NAN", false, 0},     {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so a success that wrote nothing would show.
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v, comma), c.ok) << c.text;
    if (c.ok) {
      // Compares exactly, since the parse should give the correctly rounded double.
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // A multi-byte separator (as some locales use) works as well.
  double v = 0;
  // The literal is split so that "25" is not read as part of the preceding hexadecimal escape.
  EXPECT_TRUE(
      TryStrToFloat("3\xC2\xB7"
                    "25",
                    v, Settings("\xC2\xB7", "")));
  EXPECT_EQ(v, 3.25);
}

TEST(NumberConversionTest, FloatToStrUsesFifteenDigitsAndCompactExponents) {
  const FormatSettings fs = Settings(".", ",");
  struct Case {
    double value;
    const char* text;
  };
  // Rows show the plain form up to fifteen digits, E notation from 1E15 up and below 0.0001,
  // rounding to fifteen significant digits (1/3, 0.1 + 0.2), -0.0 written as "0", and "NAN", "INF"
  // and "-INF".
  const std::vector<Case> cases = {
      {0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1e20, "1E20"},
      {1e15, "1E15"},
      {999999999999999.0, "999999999999999"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e-5, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {-1.25e-300, "-1.25E-300"},
      {9.9999999999999999e14, "1E15"},
      {0.9999999999999999, "1"},
      {99.99999999999999, "100"},
      {-0.000123, "-0.000123"},
      {1234567.0, "1234567"},
      {-73.25, "-73.25"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {1e16, "1E16"},
      {123456789.125, "123456789.125"},
      {-123456789.125, "-123456789.125"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {1000.0, "1000"},
      {0.49999999999999994, "0.5"},
      {99999999999999.98, "100000000000000"},
      {12345678901234.56, "12345678901234.6"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, fs), c.text) << c.value;
  // The settings' decimal separator replaces the point.
  EXPECT_EQ(FloatToStr(1234.5, Settings(",", ".")), "1234,5");
}

// FloatToStr writes short decimals by a way of its own: the text is the general format's, byte
// for byte, for short decimals of every scale and their neighbours, the edges of the plain form
// (exponents -3 and 15, fifteen and sixteen digits), doubles of any bits, and separators of one
// byte, several bytes and more than the quick way writes.
TEST(NumberConversionTest, FloatToStrOfShortDecimalsIsTheGeneralFormatsText) {
  // Hand-picked edges come first; generated values are appended after them.
  std::vector<double> values = {0.0001,
                                0.00012345,
                                0.000099999,
                                1e-5,
                                123456789012345.0,
                                999999999999999.0,
                                999999999999999.9,
                                100000000000000.5,
                                0.1,
                                7.0,
                                1125899906842623.0};
  // Fixed seed, so every run checks the same values.
  TXorShift next{0x2545F4914F6CDD1Du};
  for (int i = 0; i < 6000; ++i) {
    // A whole number below 10^16, shortened by a right shift of 0 to 55 bits, is divided by a
    // power of ten from 10^0 to 10^21; for example 12345 over 10^3 gives 12.345.
    const auto whole = static_cast<int64_t>(next() % 10000000000000000u) >> (next() % 56);
    const double value = static_cast<double>(whole) / std::pow(10.0, static_cast<double>(next() % 22));
    // Each value also brings its neighbouring doubles toward zero and toward larger values, and
    // every one is added with both signs.
    for (const double near : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) {
      values.push_back(near);
      values.push_back(-near);
    }
    // Random bits copied into a double may give NaN, infinities or subnormals, and all of them
    // stay in this test.
    double bits_value = 0;
    const uint64_t bits = next();
    std::memcpy(&bits_value, &bits, sizeof bits_value);
    values.push_back(bits_value);
  }
  // Separators of one byte, two bytes and longer strings; the last two are plain words used as
  // separators.
  for (const char* separator : {".", ",", "\xC2\xB7", "<decimal>", "<a separator too long>"}) {
    // ASSERT_EQ stops at the first mismatch and prints the value and the separator.
    const FormatSettings fs = Settings(separator, " ");
    for (const double value : values)
      ASSERT_EQ(FloatToStr(value, fs), FloatToText(value, ffGeneral, 15, 0, fs)) << value << " " << separator;
  }
}

// The digits of a value as the rule states them: the shortest text that reads back as the
// double, rounded half away from zero to `precision` significant digits; "" for zero.
std::pair<std::string, int32_t> ShortestThenRounded(double value, int precision) {
  // std::to_chars in scientific form with no precision writes the shortest text that reads back as
  // the same double: 123.25 gives "1.2325e+02".
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits.push_back(c);
  // Adds one so the value is 0.digits times 10^exponent: 123.25 gives digits "12325" and exponent
  // 3.
  int32_t exponent = std::stoi(text.substr(e + 1)) + 1;
  if (static_cast<int>(digits.size()) > precision) {
    // Rounds on the magnitude, which gives half away from zero. 2/3 has sixteen shortest digits,
    // all 6, so at precision 15 the last kept 6 becomes 7.
    const bool up = digits[static_cast<size_t>(precision)] >= '5';
    digits.resize(static_cast<size_t>(precision));
    for (int i = precision - 1; up && i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] != '9') {
        ++digits[static_cast<size_t>(i)];
        break;
      }
      digits[static_cast<size_t>(i)] = '0';
      // A carry through all nines becomes a leading 1 with one more power of ten, and the last
      // digit is dropped to keep the length: precision 6 on 9.9999999 gives "100000" with exponent
      // 2, later trimmed to "1".
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // The text of zero has only the digit 0, which the trim removes, so zero gives "" with exponent
  // 0.
  if (digits.empty()) exponent = 0;
  return {digits, exponent};
}

// Measured values are mostly short decimals, which take a quicker way to their digits: every way
// gives the digits of the rule, for short decimals of every length and scale, their neighbouring
// doubles, values at the limits of the quick way, and doubles of any bits.
TEST(NumberConversionTest, DecimalDigitsFollowTheShortestTextForEveryKindOfValue) {
  // Fixed values cover short decimals, doubles at the ends of the range, and halves and values
  // just below them.
  std::vector<double> values = {
      0.1, 0.2, 0.3, 70.0, 123.25, 1e-5, 9.99999e-6, 0.05, 1200.0, 1125899906842623.0, 1125899906842624.0,
      1125899906842625.0, 4503599627370495.5, 0.1 + 0.2, 1.0 / 3, 5e-324, 1.7976931348623157e308,
      999999999999999.4, 0.30000000000000004,
      // Halves and values just below a half: the whole number nearest to a scaled value.
      0.5, 2.5, 0.125, 0.49999999999999994, 0.049999999999999996, 1125899906842623.5, 1.0000000000000002e-5};
  TXorShift next{0x9E3779B97F4A7C15u};
  for (int i = 0; i < 4000; ++i) {
    // Wholes below 10^11 are divided by powers of ten and by 4 and 1024, giving short decimals as
    // well as exact binary fractions.
    const auto whole = static_cast<int64_t>(next() % 100000000000u);
    for (double scale : {1.0, 10.0, 100.0, 1000.0, 1e6, 1e9, 1e12, 1e15, 4.0, 1024.0}) {
      const double value = static_cast<double>(whole) / scale;
      values.push_back(value);
      values.push_back(std::nextafter(value, 0.0));
      values.push_back(std::nextafter(value, 1e300));
    }
    double bits_value = 0;
    const uint64_t bits = next();
    std::memcpy(&bits_value, &bits, sizeof bits_value);
    // Only finite values are fed to FloatToDecimal here.
    if (std::isfinite(bits_value)) values.push_back(bits_value);
  }
  for (const double value : values) {
    // Precisions below, at and above fifteen digits, so rounding happens for some values and not
    // for others.
    for (const int precision : {15, 6, 17}) {
      const TFloatRec rec = FloatToDecimal(value, precision, 9999);
      const auto [digits, exponent] = ShortestThenRounded(value, precision);
      // Digits and exponent must both match the reference.
      ASSERT_EQ(rec.Digits, digits) << value << " precision " << precision;
      ASSERT_EQ(rec.Exponent, exponent) << value << " precision " << precision;
    }
  }
}

TEST(NumberConversionTest, ExtendedToStrKeepsExponentsBeyondTheDoubleRange) {
  const FormatSettings fs = Settings(".", ",");
  // The arguments are long double literals outside the double range, so the exponent must come out
  // in full.
  EXPECT_EQ(ExtendedToStr(1e400L, fs), "1E400");
  EXPECT_EQ(ExtendedToStr(-2.5e-4000L, fs), "-2.5E-4000");
  EXPECT_EQ(ExtendedToStr(1.0L / 3 * 1e500L, Settings(",", ".")), "3,33333333333333E499");
  // Inside the double range it answers exactly as FloatToStr.
  for (double v : {0.0, 1.5, 1e20, 1e-5, 4.9e-324, 1.7976931348623157e308}) {
    // Inside the double range both functions must agree.
    EXPECT_EQ(ExtendedToStr(v, fs), FloatToStr(v, fs)) << v;
  }
}

TEST(NumberConversionTest, FloatTextRoundTripsThroughStrToFloat) {
  const FormatSettings fs = Settings(".", ",");
  for (double v : {0.1, 123.456, 1e-10, 6.02214076e23, -987654321.125, 4.9e-324}) {
    // Seventeen significant digits identify any double, so reading the text back must give the
    // same value.
    double back = StrToFloat(FloatToStrF(v, ffGeneral, 17, 0, fs), fs);
    EXPECT_EQ(back, v);
  }
}

// Short decimals are converted by arithmetic; they must give the correctly rounded double that
// the standard conversion gives, at the edges of that way (15 digits, powers up to 10^22) and
// past them.
TEST(NumberConversionTest, DecimalsGiveTheCorrectlyRoundedDouble) {
  const FormatSettings fs = Settings(".", ",");
  const std::vector<std::string> texts = {"0.1",
                                          "10.25",
                                          "-61.5",
                                          "0.3",
                                          "1.1",
                                          "999999999999999",
                                          "9999999999999999",
                                          "123456789012345e22",
                                          "123456789012345e23",
                                          "1e-22",
                                          "1e-23",
                                          "0.000000000000000000001234",
                                          "4503599627370497.5",
                                          "9007199254740993",
                                          "2.2250738585072014e-308",
                                          "1.7976931348623157e308",
                                          "-0.0",
                                          "7E+3",
                                          "314159265358979e-14"};
  for (const std::string& text : texts) {
    double expected = 0;
    // The sign is stripped before std::from_chars and applied afterwards, since negation is exact.
    const std::string plain = text[0] == '-' ? text.substr(1) : text;
    ASSERT_EQ(std::from_chars(plain.data(), plain.data() + plain.size(), expected).ec, std::errc()) << text;
    if (text[0] == '-') expected = -expected;
    // Starts at 1 so a conversion that wrote nothing shows up.
    double value = 1;
    ASSERT_TRUE(TryStrToFloat(text, value, fs)) << text;
    // Compares bit patterns, so "-0.0" must yield negative zero, which EXPECT_EQ would accept as
    // equal to 0.0.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
        << text << ": " << value << " against " << expected;
  }
}

TEST(NumberConversionTest, CurrencyKeepsFourDecimalsExactly) {
  // Comma settings; texts with '.' are read as well.
  const FormatSettings fs = Settings(",", ".");
  struct Case {
    const char* text;
    int64_t scaled;
    const char* back;
  };
  const std::vector<Case> cases = {
      {"1,5", 15000, "1,5"},
      {"100", 1000000, "100"},
      {"-0,0001", -1, "-0,0001"},
      {"0.00015", 2, "0,0002"},  // half to even: up
      {"0.00025", 2, "0,0002"},  // half to even: down
      {"0.000250001", 3, "0,0003"},
      {"0.00004", 0, "0"},
      {"1.5e3", 15000000, "1500"},
      {"922337203685477.5807", INT64_MAX, "922337203685477,5807"},
      {"-922337203685477.5808", INT64_MIN, "-922337203685477,5808"},
  };
  for (const Case& c : cases) {
    // Each text is parsed, checked as the scaled integer, then written back with the settings'
    // separator.
    Currency value = StrToCurr(c.text, fs);
    EXPECT_EQ(value.Scaled, c.scaled) << c.text;
    EXPECT_EQ(CurrToStr(value, fs), c.back) << c.text;
  }
  Currency out;
  // One unit past the positive maximum fails, while its negative passes above; the next text would
  // round up past the maximum.
  EXPECT_FALSE(TryStrToCurr("922337203685477.5808", out, fs));
  EXPECT_FALSE(TryStrToCurr("922337203685477.58075", out, fs));
  // Doubles go through TryDoubleToCurrency: 2.5 converts, 1e300 is out of range and NaN fails.
  EXPECT_TRUE(TryDoubleToCurrency(2.5, out));
  EXPECT_EQ(out.Scaled, 25000);
  EXPECT_FALSE(TryDoubleToCurrency(1e300, out));
  EXPECT_FALSE(TryDoubleToCurrency(std::nan(""), out));
}

TEST(NumberConversionTest, IntegerText) {
  // The extremes fill the 24-byte buffer and reach the unsigned path.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-7), "-7");
  EXPECT_EQ(UIntToStr(0), "0");
  EXPECT_EQ(UIntToStr(UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // A plain -1 selects the int32_t overload, so only eight digits appear, and a width of 1 pads
  // nothing.
  EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 1), "FFFFFFFFFFFFFFFF");
}

TEST(NumberConversionTest, FloatToIntegerChecksRange) {
  int32_t i32 = 0;
  int64_t i64 = 0;
  EXPECT_TRUE(TryTruncToInt32(-2.9, i32));
  EXPECT_EQ(i32, -2);
  // Truncation happens before the range check, so a value just under 2^31 still fits.
  EXPECT_TRUE(TryTruncToInt32(2147483647.9, i32));
  EXPECT_EQ(i32, INT32_MAX);
  EXPECT_FALSE(TryTruncToInt32(2147483648.0, i32));
  // 2^63 is out of range, while -2^63 is exactly INT64_MIN.
  EXPECT_FALSE(TryTruncToInt64(9223372036854775808.0, i64));
  EXPECT_TRUE(TryTruncToInt64(-9223372036854775808.0, i64));
  EXPECT_EQ(i64, INT64_MIN);
  EXPECT_FALSE(TryTruncToInt64(std::nan(""), i64));
  EXPECT_FALSE(TryRoundToInt64(std::numeric_limits<double>::infinity(), i64));
  // Halves go to the even neighbour in both directions.
  for (auto [value, rounded] : std::vector<std::pair<double, int32_t>>{
           {0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-2.6, -3}, {2.4999, 2}}) {
    EXPECT_TRUE(TryRoundToInt32(value, i32));
    EXPECT_EQ(i32, rounded) << value;
  }
  // Rounds to the even 2147483648, which is past INT32_MAX.
  EXPECT_FALSE(TryRoundToInt32(2147483647.5, i32));
}

}  // namespace
}  // namespace rtl
