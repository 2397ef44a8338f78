#include "platform/rtl/float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

namespace rtl {
namespace {

constexpr int kMaxPrecision = 18;
constexpr int kMaxDecimals = 18;

// The digits as the shortest round-trip text gives them: value = 0.digits * 10^exponent.
void ShortestDigits(double magnitude, std::string& digits, int32_t& exponent) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  size_t e_pos = text.find('e');
  digits.clear();
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str()) + 1;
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

std::string GeneralPlainForm(const TFloatRec& rec, const FormatSettings& fs) {
  if (rec.Exponent <= 0) {
    return "0" + fs.DecimalSeparator + std::string(-rec.Exponent, '0') + rec.Digits;
  }
  std::string digits = rec.Digits;
  if (static_cast<int32_t>(digits.size()) <= rec.Exponent) {
    return digits + std::string(rec.Exponent - digits.size(), '0');
  }
  return digits.substr(0, rec.Exponent) + fs.DecimalSeparator + digits.substr(rec.Exponent);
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

  std::string digits;
  int32_t exponent = 0;
  ShortestDigits(std::fabs(value), digits, exponent);

  precision = std::clamp(precision, 1, kMaxPrecision);
  decimals = std::max(decimals, -kMaxDecimals);
  int64_t keep = std::min<int64_t>(precision, static_cast<int64_t>(exponent) + decimals);
  if (keep < 0) {
    rec.Exponent = 0;
    return rec;
  }
  if (keep < static_cast<int64_t>(digits.size())) {
    bool round_up = digits[keep] >= '5';
    digits.resize(keep);
    if (round_up) {
      int64_t i = keep - 1;
      while (i >= 0 && digits[i] == '9') {
        digits[i] = '0';
        --i;
      }
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
  }
  StripTrailingZeros(digits);
  if (digits.empty()) {
    rec.Exponent = 0;
    return rec;
  }
  rec.Digits = std::move(digits);
  rec.Exponent = exponent;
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
      TFloatRec rec = FloatToDecimal(value, precision, 9999);
      if (rec.Digits.empty()) return "0";
      std::string text = rec.Negative ? "-" : "";
      if (rec.Exponent > precision || rec.Exponent < -3) {
        return text + GeneralExponentForm(rec, std::clamp(digits, 0, 4), fs);
      }
      return text + GeneralPlainForm(rec, fs);
    }
  }
}

std::string FloatToStr(double value, const FormatSettings& settings) {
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
