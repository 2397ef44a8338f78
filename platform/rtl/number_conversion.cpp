/*
 * Converts between text and numbers for the run-time layer. Integer text goes through ParseInteger
 * at width 32 or 64. Float and currency text are first split by ParseDecimal into sign,
 * significant digits and a power of ten, which DecimalToDouble or DecimalToCurrency then turn into
 * a value. Each Try function returns false on failure and writes its output only on success, and
 * each plain function calls its Try twin and throws EConvertError on false. Float-to-integer
 * conversions truncate or round half to even, then range-check through FitsInt64 before casting,
 * so the casts stay in range.
 */
#include "platform/rtl/number_conversion.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

// Only space and tab count as blanks; a newline or other whitespace makes the text invalid.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for any character that is not a hexadecimal digit, which the digit loop treats as
// invalid text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An integer of `bits` width (32 or 64) as the header describes it.
bool ParseInteger(std::string_view text, int bits, int64_t& result) {
  // Reads blanks, then sign, then base prefix, in that order, so the sign comes before the prefix:
  // "-$10" gives -16 while "$-10" fails.
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  // A lone "0" is not taken for a prefix because "0x" needs two characters, so "0" parses as
  // decimal zero.
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Nothing left after the sign or prefix fails, so "", "-", "$" and "0x" are all rejected.
  if (i >= text.size()) return false;

  // Digits may fill the whole unsigned width, which lets hexadecimal reach "$FFFFFFFF"; decimal
  // text is held to signed_max further down.
  const uint64_t unsigned_max = bits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull;
  const uint64_t signed_max = unsigned_max >> 1;
  const uint64_t base = hex ? 16 : 10;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    // Any non-digit fails, including trailing blanks, a point or an exponent: "12 " and "1e3" are
    // rejected.
    if (digit < 0) return false;
    // Tests for overflow before multiplying: magnitude * base + digit stays within unsigned_max
    // exactly when magnitude <= (unsigned_max - digit) / base. At 32 bits "4294967295" passes at
    // its last digit (429496729 <= 429496729), but "4294967296" fails there (429496729 >
    // 429496728).
    if (magnitude > (unsigned_max - static_cast<uint64_t>(digit)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }

  int64_t value;
  if (hex) {
    // The digits give a bit pattern of the target width.
    if (bits == 32) {
      // Reinterprets the low 32 bits as signed, so "$FFFFFFFF" gives -1 at 32 bits but 4294967295
      // at 64 bits.
      value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    } else {
      value = static_cast<int64_t>(magnitude);
    }
    if (negative) {
      // Negating the most negative value would overflow, so "-$80000000" at 32 bits fails.
      if (value == (bits == 32 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int64_t>::min())) {
        return false;
      }
      value = -value;
    }
  } else {
    // A negative value may reach one past signed_max: "-2147483648" passes at 32 bits while
    // "2147483648" fails.
    if (magnitude > signed_max + (negative ? 1 : 0)) return false;
    // Negates in unsigned arithmetic and converts back, which is modular in C++20; magnitude 2^63
    // becomes INT64_MIN without a signed overflow.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  }
  result = value;
  return true;
}

// The parts of a decimal number: digits without the point, and the power of ten that scales them.
struct DecimalText {
  bool negative = false;
  std::string digits;    // leading zeros removed; may be empty for zero
  int64_t exponent = 0;  // value = digits * 10^exponent
};

// An empty word never matches, so an empty DecimalSeparator leaves '.' as the only decimal point.
bool MatchAt(std::string_view text, size_t i, std::string_view word) {
  return !word.empty() && text.substr(i, word.size()) == word;
}

// Fills out with sign, significant digits and a power of ten. A false return can leave out partly
// filled, so each caller starts from a fresh DecimalText.
bool ParseDecimal(std::string_view text, const FormatSettings& fs, DecimalText& out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    out.negative = text[i] == '-';
    ++i;
  }
  bool any_digit = false;
  int64_t fraction_digits = 0;
  bool in_fraction = false;
  while (i < text.size()) {
    char c = text[i];
    if (IsDigit(c)) {
      any_digit = true;
      // Leading zeros are dropped even after the point but still count as fraction digits: "0.05"
      // gives digits "5", two fraction digits and exponent -2.
      if (!(out.digits.empty() && c == '0')) out.digits.push_back(c);
      if (in_fraction) ++fraction_digits;
      ++i;
    } else if (!in_fraction && (c == '.' || MatchAt(text, i, fs.DecimalSeparator))) {
      in_fraction = true;
      // Skips the whole separator, so multi-byte separators work.
      i += c == '.' ? 1 : fs.DecimalSeparator.size();
    } else {
      break;
    }
  }
  // A digit on either side of the point is enough: ".5" and "5." pass, while "." and "" fail.
  if (!any_digit) return false;

  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    // The exponent needs at least one digit: "1e" and "1e+" fail.
    if (i >= text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) {
      // Far beyond any double: keep counting without overflowing.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Only blanks may follow the number.
  if (i != text.size()) return false;
  // Folds the point into the exponent: " -2,25e2 " gives digits "225", two fraction digits and
  // exponent 2 - 2 = 0, which is -225.
  out.exponent = exponent - fraction_digits;
  return true;
}

bool DecimalToDouble(const DecimalText& d, double& result) {
  // No significant digits means the value is zero; its sign is kept, so "-0.0" gives -0.0.
  if (d.digits.empty()) {
    result = d.negative ? -0.0 : 0.0;
    return true;
  }
  // Order of magnitude: the value lies in [10^(magnitude-1), 10^magnitude).
  int64_t magnitude = static_cast<int64_t>(d.digits.size()) + d.exponent;
  // Above 10^400 is far past the largest finite double and fails; below 10^-400 is far under the
  // smallest subnormal and reads as a signed zero. Values in between go to the paths below, which
  // settle overflow and underflow precisely.
  if (magnitude > 400) return false;
  if (magnitude < -400) {
    result = d.negative ? -0.0 : 0.0;
    return true;
  }
  // Up to 15 digits are a whole number that a double holds exactly, and so is every power of ten
  // up to 10^22: one multiplication or division of the two rounds once, correctly, and gives what
  // the conversion of the text below gives, without building that text.
  static constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Example "0.1": digits "1" and exponent -1 give 1.0 / 10, one correctly rounded division.
  // "123456789012345e23" has exponent 23 and takes the general path.
  if (d.digits.size() <= 15 && d.exponent >= -22 && d.exponent <= 22) {
    uint64_t whole = 0;
    // At most 15 digits stay below 10^15, well within uint64_t.
    for (char c : d.digits) whole = whole * 10 + static_cast<uint64_t>(c - '0');
    const double digits = static_cast<double>(whole);
    const double value =
        d.exponent < 0 ? digits / kExactPowersOfTen[-d.exponent] : digits * kExactPowersOfTen[d.exponent];
    result = d.negative ? -value : value;
    return true;
  }
  // Rebuilds a compact text such as "9999999999999999e0" for std::from_chars, which rounds
  // correctly for any number of digits.
  std::string text = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
  double value = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // On out-of-range std::from_chars leaves value unset; the sign of magnitude tells overflow,
  // which fails, from underflow, which reads as zero.
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return false;
    result = d.negative ? -0.0 : 0.0;
    return true;
  }
  // Rejects any other error, a text only partly consumed, or a non-finite result.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) return false;
  result = value;
  return true;
}

// Builds the value scaled by 10^4 in integer arithmetic. limit is INT64_MAX for positive values
// and one more for negative ones, so INT64_MIN is reachable.
bool DecimalToCurrency(const DecimalText& d, Currency& result) {
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (d.negative ? 1 : 0);
  // "1,5" has digits "15" and exponent -1, so shift is 3 and the scaled result is 15000.
  int64_t shift = d.exponent + 4;  // scaled = digits * 10^shift
  // Views into the digits: the ones kept and the ones that only decide the rounding.
  std::string_view kept = d.digits;
  bool round_up = false;
  if (shift < 0) {
    const int64_t drop = -shift;
    // When more digits must be dropped than exist, the value is below 10^-5, under half the
    // smallest unit, so the result is a default Currency.
    if (drop > static_cast<int64_t>(kept.size())) {
      result = Currency{};
      return true;
    }
    const std::string_view dropped = kept.substr(kept.size() - static_cast<size_t>(drop));
    kept.remove_suffix(static_cast<size_t>(drop));
    // Rounds half to even on the dropped digits: "0.00015" keeps "1" and drops "5"; the kept digit
    // is odd, so it rounds up to 2. "0.00025" keeps the even "2" and stays 2, and "0.000250001"
    // has a nonzero rest and rounds up to 3.
    if (dropped[0] > '5') {
      round_up = true;
    } else if (dropped[0] == '5') {
      bool rest_nonzero = dropped.find_first_not_of('0', 1) != std::string_view::npos;
      // An empty kept part counts as the even value zero, so an exact half of the smallest unit
      // rounds down to 0.
      bool odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
      round_up = rest_nonzero || odd;
    }
    shift = 0;
  }
  // More than 19 digits after scaling cannot fit the limit, and this check also bounds the shift
  // loop: "1e20" needs 1 + 24 digits and fails. With no kept digits the magnitude is zero and any
  // shift is harmless, as in "0e999".
  if (!kept.empty() && static_cast<int64_t>(kept.size()) + shift > 19) return false;
  uint64_t magnitude = 0;
  for (char c : kept) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Same overflow test as ParseInteger, against limit.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // Stops early at zero, so a large shift on a zero value costs nothing.
  for (int64_t i = 0; i < shift && magnitude != 0; ++i) {
    if (magnitude > limit / 10) return false;
    magnitude *= 10;
  }
  if (round_up) {
    // Rounding up past limit fails: "922337203685477.58075" keeps 9223372036854775807, whose last
    // digit is odd, drops exactly a half, and would need 2^63.
    if (magnitude >= limit) return false;
    ++magnitude;
  }
  // Unsigned negation lets magnitude 2^63 become INT64_MIN.
  result.Scaled = d.negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Steps one away from zero when the fraction is over a half, or exactly a half with an odd
// truncated part: 1.5 gives 2, 2.5 gives 2, -2.5 gives -2, -2.6 gives -3.
double RoundHalfEven(double value) {
  double truncated = std::trunc(value);
  double rest = value - truncated;  // exact for doubles
  if (std::fabs(rest) > 0.5 || (std::fabs(rest) == 0.5 && std::fmod(truncated, 2.0) != 0)) {
    return truncated + (value < 0 ? -1.0 : 1.0);
  }
  return truncated;
}

// [-2^63, 2^63) in doubles; every double in it converts to int64_t exactly.
bool FitsInt64(double value) {
  // The upper bound is exclusive because INT64_MAX has no exact double, and 2^63 itself is out of
  // range. NaN fails both comparisons.
  return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// A whole number (already truncated or rounded) as int64_t; false outside the range.
bool TryWholeToInt64(double whole, int64_t& result) {
  if (!FitsInt64(whole)) return false;
  result = static_cast<int64_t>(whole);
  return true;
}

// Checks the range first so the narrowing cast keeps the value.
bool TryNarrowToInt32(int64_t wide, int32_t& result) {
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
  result = static_cast<int32_t>(wide);
  return true;
}

// Quotes the text as given; the function always throws.
[[noreturn]] void InvalidInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void InvalidFloat(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace

// Scales by Currency::kScale and rounds half to even. NaN and infinities fail isfinite, and values
// like 1e300 fail the int64 range check.
bool TryDoubleToCurrency(double value, Currency& result) {
  return std::isfinite(value) &&
         TryWholeToInt64(RoundHalfEven(value * static_cast<double>(Currency::kScale)), result.Scaled);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t wide = 0;
  if (!ParseInteger(text, 32, wide)) return false;
  // The narrowing cast keeps the value, since ParseInteger at 32 bits only yields values within
  // int32_t.
  value = static_cast<int32_t>(wide);
  return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  return ParseInteger(text, 64, value);
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) InvalidInteger(text);
  return value;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) InvalidInteger(text);
  return value;
}

bool TryStrToFloat(std::string_view text, double& value, const FormatSettings& settings) {
  DecimalText decimal;
  // Short-circuits, so value is untouched when either step fails.
  return ParseDecimal(text, settings, decimal) && DecimalToDouble(decimal, value);
}

double StrToFloat(std::string_view text, const FormatSettings& settings) {
  double value = 0;
  if (!TryStrToFloat(text, value, settings)) InvalidFloat(text);
  return value;
}

bool TryStrToCurr(std::string_view text, Currency& value, const FormatSettings& settings) {
  DecimalText decimal;
  return ParseDecimal(text, settings, decimal) && DecimalToCurrency(decimal, value);
}

Currency StrToCurr(std::string_view text, const FormatSettings& settings) {
  Currency value;
  if (!TryStrToCurr(text, value, settings)) InvalidFloat(text);
  return value;
}

std::string IntToStr(int64_t value) {
  // 24 bytes hold the longest results, the 20 characters of INT64_MIN and of UINT64_MAX.
  char text[24];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, static_cast<size_t>(end - text));
}
std::string UIntToStr(uint64_t value) {
  char text[24];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, static_cast<size_t>(end - text));
}

std::string IntToHex(int32_t value, int digits) {
  return UIntToHex(static_cast<uint32_t>(value), digits);
}
std::string IntToHex(int64_t value, int digits) {
  return UIntToHex(static_cast<uint64_t>(value), digits);
}

std::string UIntToHex(uint64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Prepends one nibble at a time from the low end; the do-while makes zero give "0".
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // Pads only when digits exceeds the text length; zero or negative digits pad nothing.
  if (digits > static_cast<int>(text.size())) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return text;
}

std::string CurrToStr(Currency value, const FormatSettings& settings) {
  // Unsigned negation gives INT64_MIN a magnitude without overflow.
  uint64_t magnitude =
      value.Scaled < 0 ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
  std::string text;
  if (value.Scaled < 0) text += '-';
  text += std::to_string(magnitude / Currency::kScale);
  // Scaled -1 gives whole part 0 and fraction 1, padded to "0001", so the text is "-0", the
  // separator and "0001". 15000 gives "1" and fraction 5000, which trims to "5".
  uint64_t fraction = magnitude % Currency::kScale;
  if (fraction != 0) {
    std::string decimals = std::to_string(fraction);
    decimals.insert(0, 4 - decimals.size(), '0');
    while (decimals.back() == '0') decimals.pop_back();
    text += settings.DecimalSeparator + decimals;
  }
  return text;
}

bool TryTruncToInt64(double value, int64_t& result) {
  // Truncates before the range check, so 2147483647.9 becomes INT32_MAX while 2147483648.0 fails
  // the narrowing.
  return std::isfinite(value) && TryWholeToInt64(std::trunc(value), result);
}

bool TryTruncToInt32(double value, int32_t& result) {
  int64_t wide = 0;
  return TryTruncToInt64(value, wide) && TryNarrowToInt32(wide, result);
}

// Rounds before the range check, so 2147483647.5 rounds to the even 2147483648 and then fails at
// 32 bits.
bool TryRoundToInt64(double value, int64_t& result) {
  return std::isfinite(value) && TryWholeToInt64(RoundHalfEven(value), result);
}

bool TryRoundToInt32(double value, int32_t& result) {
  int64_t wide = 0;
  return TryRoundToInt64(value, wide) && TryNarrowToInt32(wide, result);
}

}  // namespace rtl
