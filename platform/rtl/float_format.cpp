/*
 * Formats a double by a pattern of zeros with an optional point. ParsePattern counts the zeros on
 * each side of the point. FloatToDecimal rounds the value to 15 significant digits and that many
 * decimals. The digits are then laid out around the point by their exponent, padded with zeros,
 * and joined with the settings' separator.
 */
#include "platform/rtl/float_format.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/exception.h"
#include "platform/rtl/float_text.h"

namespace rtl {
namespace {

// Significant digits of a double, as the other number texts of the layer give them.
constexpr int kDoublePrecision = 15;

// IntegerDigits is the least number of digits before the point; Decimals is the exact number after
// it.
struct TDigitPattern {
  int IntegerDigits = 0;
  int Decimals = 0;
};

TDigitPattern ParsePattern(std::string_view pattern) {
  TDigitPattern parsed;
  const size_t point = pattern.find('.');
  const std::string_view integer_part = pattern.substr(0, point);
  const std::string_view decimal_part =
      point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);
  const auto only_zeros = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c == '0'; });
  };
  // Accepts "0", "000" and "0.00"; refuses "", ".00", "0." and any other character.
  if (integer_part.empty() || !only_zeros(integer_part) || !only_zeros(decimal_part) ||
      (point != std::string_view::npos && decimal_part.empty())) {
    throw EConvertError("Invalid number format \"" + std::string(pattern) + "\"");
  }
  parsed.IntegerDigits = static_cast<int>(integer_part.size());
  parsed.Decimals = static_cast<int>(decimal_part.size());
  return parsed;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings) {
  const TDigitPattern parsed = ParsePattern(pattern);
  // The pattern is checked first, so a bad pattern raises even for NaN.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // The value is 0.Digits × 10^Exponent, so 2.675 with 2 decimals gives "268" with exponent 1.
  const TFloatRec rec = FloatToDecimal(value, kDoublePrecision, parsed.Decimals);
  // The digits of the rounded value, padded with zeros up to the point and the decimals asked for.
  std::string integer_part;
  std::string decimal_part;
  const int32_t digit_count = static_cast<int32_t>(rec.Digits.size());
  // Digits past the end are zeros, so 1e16 ("1", exponent 17) gives a one and 16 zeros; an
  // exponent of 0 or below gives no integer digits here.
  for (int32_t at = 0; at < rec.Exponent; ++at)
    integer_part.push_back(at < digit_count ? rec.Digits[at] : '0');
  for (int32_t at = 0; at < parsed.Decimals; ++at) {
    const int32_t digit = rec.Exponent + at;
    // A negative index falls before the first digit: 0.0123 with two decimals rounds to "1" with
    // exponent -1, which gives "01".
    decimal_part.push_back(digit >= 0 && digit < digit_count ? rec.Digits[digit] : '0');
  }
  if (static_cast<int>(integer_part.size()) < parsed.IntegerDigits) {
    // Pads on the left, so 7 with "000" gives "007", and an empty integer part gives "0".
    integer_part.insert(0, parsed.IntegerDigits - integer_part.size(), '0');
  }
  // Empty Digits means the value rounded to zero, so -0.4 with "0" shows "0".
  std::string text = rec.Negative && !rec.Digits.empty() ? "-" : "";
  text += integer_part;
  if (parsed.Decimals > 0) text += settings.DecimalSeparator + decimal_part;
  return text;
}

}  // namespace rtl
