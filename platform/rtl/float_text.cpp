#include "platform/rtl/float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>

namespace rtl {
namespace {

constexpr int kMaxPrecision = 18;
constexpr int kMaxDecimals = 18;

// Room for the shortest round-trip digits of a double (17) and a carry of the rounding.
constexpr int kMaxDigits = 20;

// The digits of a value's magnitude, rounded: value = 0.digits * 10^exponent, no trailing zeros
// (none at all for a value that rounds to zero, with exponent 0). Written into a buffer of the
// caller's, for the one text of a number read per field is built without a string in between.
struct TDecimalDigits {
  char Digits[kMaxDigits];
  int32_t Count = 0;
  int32_t Exponent = 0;
};

// The exact powers of ten a short decimal is scaled by.
constexpr double kPowersOfTen[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                   1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
// A scaled value below this is within an eighth of the nearest whole number once multiplied,
// and no two whole numbers read back as the same double: 2^50.
constexpr double kShortScaledLimit = 1125899906842624.0;

// The shortest round-trip digits of a magnitude that is a short decimal (a measured value such as
// 123.25 or 0.1): the fewest decimals k for which the whole number nearest to magnitude * 10^k,
// divided by 10^k, reads back as magnitude. Below kShortScaledLimit the multiplication is off by
// at most an eighth and the values that read back as magnitude lie within an eighth of the exact
// product, so the nearest whole number is the only candidate, and the division (both operands
// exact, the quotient rounded once) reads it back exactly as the text would be read. False for
// any other magnitude: the general conversion gives its digits.
bool ShortDecimalDigits(double magnitude, char* digits, int32_t& count, int32_t& exponent) {
  if (!(magnitude >= 1e-5 && magnitude < kShortScaledLimit)) return false;
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(kPowersOfTen)); ++k) {
    const double scaled = magnitude * kPowersOfTen[k];
    if (scaled >= kShortScaledLimit) return false;
    // The nearest whole number, halves up: below 2^52 adding a half is exact, so truncating the
    // sum rounds as std::round does, without a call. Only below a half can the sum round up
    // to 1, and there neither 0 nor 1 is a candidate (the test below refuses both).
    const auto nearest = static_cast<int64_t>(scaled + 0.5);
    if (static_cast<double>(nearest) / kPowersOfTen[k] != magnitude) continue;
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, nearest);
    const int32_t length = static_cast<int32_t>(result.ptr - text);
    count = length;
    while (count > 1 && text[count - 1] == '0') --count;
    std::copy(text, text + count, digits);
    exponent = length - k;
    return true;
  }
  return false;
}

// FloatToStr's room for the text of a short decimal: a sign, "0", the separator, three zeros and
// fifteen digits.
constexpr size_t kLongestSeparatorWrittenStraight = 8;
constexpr size_t kShortGeneralRoom = 20 + kLongestSeparatorWrittenStraight;
constexpr uint64_t kFifteenDigitLimit = 1000000000000000;

// The same powers as whole numbers, to split a scaled value into its whole part and decimals.
constexpr uint64_t kWholePowersOfTen[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000};
static_assert(std::size(kWholePowersOfTen) == std::size(kPowersOfTen));

// FloatToStr's text of a short decimal (a measured value such as 123.25 or 0.1) written straight
// into out: the digits ShortDecimalDigits finds, when there are at most fifteen of them (so the
// precision rounds none away) and the value takes the plain form (exponent -3..15). The text is
// the one RoundedDigits and GeneralPlainForm give: the whole part, then the decimals without
// their trailing zeros. 0 when the general conversion must decide: no short decimal, too many
// digits, the exponent form, or a separator longer than the room allows.
size_t ShortGeneralText(double value, const std::string& separator, char (&out)[kShortGeneralRoom]) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-5 && magnitude < 1e15) || separator.size() > kLongestSeparatorWrittenStraight)
    return 0;
  for (size_t k = 0; k < std::size(kPowersOfTen); ++k) {
    const double scaled = magnitude * kPowersOfTen[k];
    if (scaled >= kShortScaledLimit) return 0;
    // The nearest whole number and its test as in ShortDecimalDigits.
    const auto nearest = static_cast<uint64_t>(scaled + 0.5);
    if (static_cast<double>(nearest) / kPowersOfTen[k] != magnitude) continue;
    // Sixteen digits round at the precision; below 10^(k-4) the exponent is under -3.
    if (nearest >= kFifteenDigitLimit || (k >= 4 && nearest < kWholePowersOfTen[k - 4])) return 0;
    const uint64_t whole = nearest / kWholePowersOfTen[k];
    uint64_t decimals = nearest % kWholePowersOfTen[k];
    size_t decimal_count = k;
    while (decimal_count > 0 && decimals % 10 == 0) {
      decimals /= 10;
      --decimal_count;
    }
    char* at = out;
    if (std::signbit(value)) *at++ = '-';
    at = std::to_chars(at, out + kShortGeneralRoom, whole).ptr;
    if (decimal_count > 0) {
      for (const char c : separator) *at++ = c;
      char* const end = at + decimal_count;
      for (char* digit = end; digit != at;) {
        *--digit = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
      }
      at = end;
    }
    return static_cast<size_t>(at - out);
  }
  return 0;
}

// The digits as the shortest round-trip text gives them, then rounded half away from zero to
// `precision` significant digits and `decimals` digits after the point.
void RoundedDigits(double magnitude, int precision, int decimals, TDecimalDigits& out) {
  int32_t count = 0;
  int32_t exponent = 0;
  if (!ShortDecimalDigits(magnitude, out.Digits, count, exponent)) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const char* e_pos = std::find(buffer, result.ptr, 'e');
    for (const char* c = buffer; c != e_pos; ++c)
      if (*c != '.') out.Digits[count++] = *c;
    const char* exponent_text = e_pos + 1;
    if (exponent_text != result.ptr && *exponent_text == '+') ++exponent_text;
    std::from_chars(exponent_text, result.ptr, exponent);
    exponent += 1;
  }

  precision = std::clamp(precision, 1, kMaxPrecision);
  decimals = std::max(decimals, -kMaxDecimals);
  const int64_t keep = std::min<int64_t>(precision, static_cast<int64_t>(exponent) + decimals);
  if (keep < 0) {
    out.Count = 0;
    out.Exponent = 0;
    return;
  }
  if (keep < count) {
    const bool round_up = out.Digits[keep] >= '5';
    count = static_cast<int32_t>(keep);
    if (round_up) {
      int32_t i = count - 1;
      while (i >= 0 && out.Digits[i] == '9') {
        out.Digits[i] = '0';
        --i;
      }
      if (i >= 0) {
        ++out.Digits[i];
      } else {
        // Every kept digit was a 9: one digit "1" and a higher exponent (the zeros go below).
        out.Digits[0] = '1';
        count = 1;
        ++exponent;
      }
    }
  }
  while (count > 0 && out.Digits[count - 1] == '0') --count;
  out.Count = count;
  out.Exponent = count == 0 ? 0 : exponent;
}

void StripTrailingZeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

std::string ExponentText(int32_t exponent, int min_digits, bool always_sign) {
  std::string text;
  if (exponent < 0) {
    text.push_back('-');
  } else if (always_sign) {
    text.push_back('+');
  }
  std::string number = std::to_string(std::abs(exponent));
  if (static_cast<int>(number.size()) < min_digits) number.insert(0, min_digits - number.size(), '0');
  return "E" + text + number;
}

// d[.ddd]E-x: the scientific form of the general format.
std::string GeneralExponentForm(const TFloatRec& rec, int min_exponent_digits, const FormatSettings& fs) {
  std::string text(1, rec.Digits[0]);
  if (rec.Digits.size() > 1) text += fs.DecimalSeparator + rec.Digits.substr(1);
  return text + ExponentText(rec.Exponent - 1, min_exponent_digits, false);
}

// The digits with the decimal separator among them (or zeros after them), written in place into
// a string of their exact length (a number's text stays within the string's own room).
std::string GeneralPlainForm(bool negative, const TDecimalDigits& rounded, const FormatSettings& fs) {
  const char* digits = rounded.Digits;
  const auto count = static_cast<size_t>(rounded.Count);
  const int32_t exponent = rounded.Exponent;
  const std::string& separator = fs.DecimalSeparator;
  size_t length = negative ? 1 : 0;
  if (exponent <= 0) {
    length += 1 + separator.size() + static_cast<size_t>(-exponent) + count;
  } else if (rounded.Count <= exponent) {
    length += static_cast<size_t>(exponent);
  } else {
    length += count + separator.size();
  }
  std::string text(length, '\0');
  char* out = text.data();
  if (negative) *out++ = '-';
  if (exponent <= 0) {
    *out++ = '0';
    out = std::copy(separator.begin(), separator.end(), out);
    out = std::fill_n(out, -exponent, '0');
    std::copy(digits, digits + count, out);
  } else if (rounded.Count <= exponent) {
    out = std::copy(digits, digits + count, out);
    std::fill_n(out, exponent - rounded.Count, '0');
  } else {
    out = std::copy(digits, digits + exponent, out);
    out = std::copy(separator.begin(), separator.end(), out);
    std::copy(digits + exponent, digits + count, out);
  }
  return text;
}

std::string GroupThousands(const std::string& integer_part, const std::string& separator) {
  std::string grouped;
  size_t length = integer_part.size();
  for (size_t i = 0; i < length; ++i) {
    if (i > 0 && (length - i) % 3 == 0) grouped += separator;
    grouped.push_back(integer_part[i]);
  }
  return grouped;
}

// Integer part and `decimals` decimals of a rounded value, without sign.
std::string FixedDigits(const TFloatRec& rec, int decimals, bool thousands, const FormatSettings& fs) {
  std::string integer_part;
  if (rec.Exponent <= 0 || rec.Digits.empty()) {
    integer_part = "0";
  } else {
    integer_part = rec.Digits.substr(0, std::min<size_t>(rec.Digits.size(), rec.Exponent));
    integer_part.append(rec.Exponent - integer_part.size(), '0');
  }
  if (thousands) integer_part = GroupThousands(integer_part, fs.ThousandSeparator);
  if (decimals <= 0) return integer_part;

  std::string fraction;
  for (int i = 0; i < decimals; ++i) {
    // Digit at decimal position i+1 has index Exponent + i in Digits.
    int64_t index = static_cast<int64_t>(rec.Exponent) + i;
    fraction.push_back(index >= 0 && index < static_cast<int64_t>(rec.Digits.size()) ? rec.Digits[index]
                                                                                     : '0');
  }
  return integer_part + fs.DecimalSeparator + fraction;
}

std::string CurrencyForm(const std::string& amount, bool negative, const FormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1:
        return amount + c;
      case 2:
        return c + " " + amount;
      case 3:
        return amount + " " + c;
      default:
        return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1:
      return "-" + c + amount;
    case 2:
      return c + "-" + amount;
    case 3:
      return c + amount + "-";
    case 4:
      return "(" + amount + c + ")";
    case 5:
      return "-" + amount + c;
    case 6:
      return amount + "-" + c;
    case 7:
      return amount + c + "-";
    case 8:
      return "-" + amount + " " + c;
    case 9:
      return "-" + c + " " + amount;
    case 10:
      return amount + " " + c + "-";
    case 11:
      return c + " " + amount + "-";
    case 12:
      return c + " -" + amount;
    case 13:
      return amount + "- " + c;
    case 14:
      return "(" + c + " " + amount + ")";
    case 15:
      return "(" + amount + " " + c + ")";
    default:
      return "(" + c + amount + ")";
  }
}

}  // namespace

TFloatRec FloatToDecimal(double value, int precision, int decimals) {
  TFloatRec rec;
  rec.Negative = std::signbit(value);
  if (std::isnan(value)) {
    rec.IsNan = true;
    rec.Negative = false;
    return rec;
  }
  if (std::isinf(value)) {
    rec.IsInfinite = true;
    return rec;
  }
  if (value == 0) return rec;

  TDecimalDigits digits;
  RoundedDigits(std::fabs(value), precision, decimals, digits);
  rec.Digits.assign(digits.Digits, static_cast<size_t>(digits.Count));
  rec.Exponent = digits.Exponent;
  return rec;
}

std::string FloatToText(double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, kMaxPrecision);

  switch (format) {
    case ffExponent: {
      TFloatRec rec = FloatToDecimal(value, precision, 9999);
      std::string mantissa = rec.Digits;
      mantissa.resize(precision, '0');
      std::string text = rec.Negative && !rec.Digits.empty() ? "-" : "";
      text.push_back(mantissa[0]);
      if (precision > 1) text += fs.DecimalSeparator + mantissa.substr(1);
      int32_t exponent = rec.Digits.empty() ? 0 : rec.Exponent - 1;
      return text + ExponentText(exponent, std::clamp(digits, 0, 4), true);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, kMaxDecimals);
      TFloatRec rec = FloatToDecimal(value, precision, digits);
      if (rec.Exponent > precision) {
        std::string text = rec.Negative ? "-" : "";
        return text + GeneralExponentForm(rec, 0, fs);
      }
      bool negative = rec.Negative && !rec.Digits.empty();
      std::string amount = FixedDigits(rec, digits, format != ffFixed, fs);
      if (format == ffCurrency) return CurrencyForm(amount, negative, fs);
      return negative ? "-" + amount : amount;
    }
    case ffGeneral:
    default: {
      TDecimalDigits rounded;
      if (value != 0) RoundedDigits(std::fabs(value), precision, 9999, rounded);
      if (rounded.Count == 0) return "0";
      if (rounded.Exponent > precision || rounded.Exponent < -3) {
        TFloatRec rec;
        rec.Digits.assign(rounded.Digits, static_cast<size_t>(rounded.Count));
        rec.Exponent = rounded.Exponent;
        std::string text = std::signbit(value) ? "-" : "";
        return text + GeneralExponentForm(rec, std::clamp(digits, 0, 4), fs);
      }
      return GeneralPlainForm(std::signbit(value), rounded, fs);
    }
  }
}

std::string FloatToStr(double value, const FormatSettings& settings) {
  char text[kShortGeneralRoom];
  if (const size_t size = ShortGeneralText(value, settings.DecimalSeparator, text))
    return std::string(text, size);
  return FloatToText(value, ffGeneral, 15, 0, settings);
}

std::string ExtendedToStr(long double value, const FormatSettings& settings) {
  const long double magnitude = std::fabs(value);
  const bool fits_double = std::isnan(value) || std::isinf(value) || magnitude == 0 ||
                           (magnitude <= std::numeric_limits<double>::max() &&
                            magnitude >= std::numeric_limits<double>::denorm_min());
  if (fits_double) return FloatToStr(static_cast<double>(value), settings);

  // Beyond the range of a double the value always takes the exponent form.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e_pos = text.find('e');
  TFloatRec rec;
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') rec.Digits.push_back(c);
  }
  StripTrailingZeros(rec.Digits);
  rec.Exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str()) + 1;
  std::string formatted = GeneralExponentForm(rec, 0, settings);
  if (value < 0) formatted.insert(formatted.begin(), '-');
  return formatted;
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& settings) {
  return FloatToText(value, format, precision, digits, settings);
}

}  // namespace rtl
