#include "workbook/formats/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/rtl/case_mapping.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/formats/excel_mask.h"

namespace workbook {
namespace {

using namespace mask;

// The last serial a date format shows: 9999-12-31.
constexpr double kLastDateSerial = 2958466.0;

bool IsPlaceholder(uint8_t kind) {
  return kind == kHash || kind == kQuestion || kind == kZero;
}
bool IsExponentMark(const TMaskToken& token) {
  return token.kind == kText && token.text.size() == 2;
}
bool IsDigitLiteral(const TMaskToken& token) {
  return token.kind == kLiteral && token.text.size() == 1 && token.text[0] >= '0' && token.text[0] <= '9';
}

// The sections the format has, empty ones included: 1 + the ";" outside quotes, at most 4.
int SectionCount(std::string_view text) {
  int count = 1;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) ++count;
  }
  return std::min(count, 4);
}

std::string Padded(int64_t value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Decimal digits of value >= 0 rounded to `decimals` places (15 significant at most): the
// integer part without leading zeros and exactly `decimals` digits after the point.
struct RoundedDigits {
  std::string integer;
  std::string fraction;
};

RoundedDigits Rounded(double value, int decimals) {
  const rtl::TFloatRec rec = rtl::FloatToDecimal(value, 15, decimals);
  const auto digit = [&](int64_t k) {
    return k >= 0 && k < static_cast<int64_t>(rec.Digits.size()) ? rec.Digits[static_cast<size_t>(k)] : '0';
  };
  RoundedDigits out;
  for (int64_t k = 0; k < rec.Exponent; ++k) out.integer += digit(k);
  for (int64_t j = 0; j < decimals; ++j) out.fraction += digit(rec.Exponent + j);
  return out;
}

// The text of each placeholder of an integer run, the digits (no leading zeros) aligned to the
// right; the first placeholder also takes the digits the run has no room for. A placeholder
// without a digit shows "0" for 0, a space for ?, nothing for #. With a thousands separator, one
// follows every digit that has a multiple of three digits after it.
std::vector<std::string> PlaceInteger(const std::vector<uint8_t>& kinds, const std::string& digits,
                                      const std::string& thousands) {
  const size_t n = kinds.size();
  const size_t length = digits.size();
  const auto digit_text = [&](size_t position, char digit) {
    std::string text(1, digit);
    if (!thousands.empty() && position > 0 && position % 3 == 0) text += thousands;
    return text;
  };
  std::vector<std::string> out(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t position = n - 1 - i;
    if (i == 0) {
      for (size_t j = 0; j + n < length; ++j) out[i] += digit_text(length - 1 - j, digits[j]);
    }
    if (position < length) {
      out[i] += digit_text(position, digits[length - 1 - position]);
    } else if (kinds[i] == kZero) {
      out[i] += digit_text(position, '0');
    } else if (kinds[i] == kQuestion) {
      out[i] += ' ';
    }
  }
  return out;
}

// Digits after the point, one per placeholder: trailing zeros show as "0" for 0, a space for ?,
// nothing for #.
std::vector<std::string> PlaceFraction(const std::vector<uint8_t>& kinds, const std::string& digits) {
  const size_t significant =
      digits.find_last_not_of('0') == std::string::npos ? 0 : digits.find_last_not_of('0') + 1;
  std::vector<std::string> out(kinds.size());
  for (size_t j = 0; j < kinds.size(); ++j) {
    if (j < significant || kinds[j] == kZero) {
      out[j] = std::string(1, j < digits.size() ? digits[j] : '0');
    } else if (kinds[j] == kQuestion) {
      out[j] = " ";
    }
  }
  return out;
}

class NumberSectionText {
 public:
  NumberSectionText(const TMaskSection& section, const rtl::FormatSettings& settings)
      : tokens_(section.tokens), section_(section), settings_(settings) {}

  // value >= 0; the sign is the caller's.
  std::string Run(double value) {
    for (const TMaskToken& token : tokens_) {
      if (token.kind == kPercent) value *= 100;
    }
    for (int32_t i = 0; i < section_.commas; ++i) value /= 1000;
    // Beyond a double after "%%%...": the number as it is.
    if (!std::isfinite(value)) return rtl::FloatToStr(value, settings_);
    const int32_t slash = FractionSlash();
    if (slash >= 0) return Fraction(value, static_cast<size_t>(slash));
    return Decimal(value);
  }

 private:
  enum Zone { kInteger, kDecimals, kExponent };

  // The "/" of a fraction: a literal slash after a digit placeholder and before a placeholder or
  // a digit, in a section without a decimal point or an exponent.
  int32_t FractionSlash() const {
    if ((section_.flags & 0x14) != 0) return -1;
    bool placeholder = false;
    for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
      if (IsPlaceholder(tokens_[i].kind)) placeholder = true;
      if (placeholder && tokens_[i].kind == kLiteral && tokens_[i].text == "/" &&
          (IsPlaceholder(tokens_[i + 1].kind) || IsDigitLiteral(tokens_[i + 1]))) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }

  std::string Decimal(double value) {
    std::vector<uint8_t> zones[3];
    bool engineering = false;
    Zone zone = kInteger;
    for (const TMaskToken& token : tokens_) {
      if (token.kind == kPoint && zone == kInteger) zone = kDecimals;
      if (IsExponentMark(token)) zone = kExponent;
      if (!IsPlaceholder(token.kind)) continue;
      zones[zone].push_back(token.kind);
      if (zone == kInteger && token.kind == kHash) engineering = true;
    }
    const int decimals = static_cast<int>(zones[kDecimals].size());
    const bool exponent_form = (section_.flags & 0x10) != 0;
    int64_t exponent = 0;
    RoundedDigits digits;
    if (exponent_form) {
      // Engineering forms (##0.0E+0) keep the exponent a multiple of their integer places; the
      // others fill exactly their integer places.
      const int64_t places = std::max<int64_t>(1, static_cast<int64_t>(zones[kInteger].size()));
      engineering = engineering && places > 1;
      const rtl::TFloatRec rec = rtl::FloatToDecimal(value, 15, 9999);
      int64_t magnitude = rec.Digits.empty() ? 0 : rec.Exponent - 1;
      for (int attempt = 0; attempt < 2; ++attempt) {
        exponent =
            rec.Digits.empty() ? 0
            : engineering
                ? (magnitude >= 0 ? magnitude / places : -((-magnitude + places - 1) / places)) * places
                : magnitude - (places - 1);
        const double mantissa =
            rec.Digits.empty() ? 0.0
                               : std::stod("0." + rec.Digits + "e" + std::to_string(rec.Exponent - exponent));
        digits = Rounded(mantissa, decimals);
        // 9.99 with one decimal rounds to 10.0: one more power of ten.
        if (static_cast<int64_t>(digits.integer.size()) <= places) break;
        magnitude = exponent + static_cast<int64_t>(digits.integer.size()) - 1;
      }
    } else {
      digits = Rounded(value, decimals);
    }
    const std::string thousands = section_.grouping ? settings_.ThousandSeparator : std::string();
    const std::vector<std::string> integer = PlaceInteger(zones[kInteger], digits.integer, thousands);
    const std::vector<std::string> fraction = PlaceFraction(zones[kDecimals], digits.fraction);
    const std::string exponent_digits = exponent == 0 ? "" : std::to_string(std::llabs(exponent));
    const std::vector<std::string> exponent_text = PlaceInteger(zones[kExponent], exponent_digits, "");

    std::string out;
    size_t index[3] = {0, 0, 0};
    zone = kInteger;
    for (const TMaskToken& token : tokens_) {
      if (IsPlaceholder(token.kind)) {
        const std::vector<std::string>& texts = zone == kInteger    ? integer
                                                : zone == kDecimals ? fraction
                                                                    : exponent_text;
        out += texts[index[zone]++];
      } else if (token.kind == kNumberStart) {
        // ".00" has no integer places: the integer digits still show.
        if (zones[kInteger].empty()) out += PlaceInteger({kHash}, digits.integer, thousands)[0];
      } else if (token.kind == kPoint) {
        out += settings_.DecimalSeparator;
        if (zone == kInteger) zone = kDecimals;
      } else if (IsExponentMark(token)) {
        out += token.text[0];
        out += exponent < 0 ? "-" : token.text[1] == '+' ? "+" : "";
        zone = kExponent;
      } else {
        out += Literal(token);
      }
    }
    return out;
  }

  std::string Fraction(double value, size_t slash) {
    // The numerator's placeholders stand right before the slash; placeholders before them show
    // the whole number.
    size_t numerator_start = slash;
    while (numerator_start > 0 && IsPlaceholder(tokens_[numerator_start - 1].kind)) --numerator_start;
    std::vector<uint8_t> whole_kinds, numerator_kinds, denominator_kinds;
    for (size_t i = 0; i < numerator_start; ++i) {
      if (IsPlaceholder(tokens_[i].kind)) whole_kinds.push_back(tokens_[i].kind);
    }
    for (size_t i = numerator_start; i < slash; ++i) numerator_kinds.push_back(tokens_[i].kind);
    size_t denominator_end = slash + 1;
    std::string fixed;  // a denominator written as digits ("# ?/8")
    while (denominator_end < tokens_.size() &&
           (IsPlaceholder(tokens_[denominator_end].kind) || IsDigitLiteral(tokens_[denominator_end]))) {
      const TMaskToken& token = tokens_[denominator_end++];
      if (IsDigitLiteral(token)) {
        fixed += token.text;
      } else {
        if (!fixed.empty() || token.kind == kZero) fixed += '0';
        denominator_kinds.push_back(token.kind);
      }
    }
    if (fixed.find_first_not_of('0') == std::string::npos) fixed.clear();

    double whole = whole_kinds.empty() ? 0 : std::floor(value);
    const double part = value - whole;
    // A numerator of 15 digits or more has no digits left for a fraction: the number as it is.
    if (part >= 1e14) return rtl::FloatToStr(value, settings_);
    int64_t numerator = 0;
    int64_t denominator = 1;
    if (!fixed.empty()) {
      denominator = std::stoll(fixed.substr(0, 9));
      if (part * static_cast<double>(denominator) >= 1e15) return rtl::FloatToStr(value, settings_);
      numerator = std::llround(part * static_cast<double>(denominator));
    } else {
      const int64_t largest =
          static_cast<int64_t>(std::pow(10.0, std::min<size_t>(denominator_kinds.size(), 4))) - 1;
      double best = 2;
      for (int64_t d = 1; d <= largest; ++d) {
        const int64_t n = std::llround(part * static_cast<double>(d));
        const double error = std::fabs(part - static_cast<double>(n) / static_cast<double>(d));
        if (error < best) {
          best = error, numerator = n, denominator = d;
        }
      }
    }
    if (!whole_kinds.empty() && numerator == denominator) {
      whole += 1;
      numerator = 0;
    }
    const bool blank_fraction = !whole_kinds.empty() && numerator == 0;
    std::string whole_digits = whole == 0 ? "" : Rounded(whole, 0).integer;
    if (blank_fraction && whole_digits.empty()) whole_digits = "0";
    const std::vector<std::string> whole_text = PlaceInteger(whole_kinds, whole_digits, "");
    const std::string numerator_digits = numerator == 0 ? "0" : std::to_string(numerator);
    const std::vector<std::string> numerator_text = PlaceInteger(numerator_kinds, numerator_digits, "");
    std::string denominator_text = std::to_string(denominator);
    for (size_t i = denominator_text.size(); i < denominator_kinds.size(); ++i) {
      if (denominator_kinds[i] == kQuestion) denominator_text += ' ';
    }

    std::string out;
    std::string fraction_text;
    size_t whole_index = 0;
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (i >= numerator_start && i < denominator_end) {
        if (i < slash) fraction_text += numerator_text[i - numerator_start];
        if (i == slash) fraction_text += "/" + denominator_text;
        if (i + 1 == denominator_end) {
          // A whole number shows spaces where its fraction would stand.
          out += blank_fraction ? std::string(fraction_text.size(), ' ') : fraction_text;
        }
      } else if (IsPlaceholder(tokens_[i].kind)) {
        // Placeholders after the fraction have no digits left to show.
        if (i < numerator_start) out += whole_text[whole_index++];
      } else if (tokens_[i].kind != kNumberStart) {
        out += Literal(tokens_[i]);
      }
    }
    return out;
  }

  std::string Literal(const TMaskToken& token) const {
    if (token.kind == kLiteral || token.kind == kQuoted) return token.text;
    if (token.kind == kPercent) return "%";
    return {};
  }

  const std::vector<TMaskToken>& tokens_;
  const TMaskSection& section_;
  const rtl::FormatSettings& settings_;
};

// A date or time section; nothing for a value outside the dates it can show.
std::optional<std::string> DateTimeText(double value, const TMaskSection& section,
                                        const rtl::FormatSettings& settings) {
  if (!(value >= 0 && value < kLastDateSerial)) return std::nullopt;
  // Digits of the second after the point ("mm:ss.00"): the time rounds to them.
  int64_t sub_digits = 0;
  bool after_point = false;
  for (const TMaskToken& token : section.tokens) {
    if (token.kind == kPoint) after_point = true;
    if (after_point && token.kind == kZero && sub_digits < 3) ++sub_digits;
  }
  int64_t sub_scale = 1;
  for (int64_t i = 0; i < sub_digits; ++i) sub_scale *= 10;
  const int64_t per_day = 86400 * sub_scale;
  const int64_t total = std::llround(value * static_cast<double>(per_day));
  const int64_t days = total / per_day;
  const int64_t seconds = total % per_day / sub_scale;
  const int64_t sub_second = total % sub_scale;
  const int64_t total_seconds = total / sub_scale;
  const int64_t hour = seconds / 3600;

  // The 1900 date system counts a 29 February 1900: serials below 61 are one day ahead of the
  // calendar, and serial 0 is the day before 1 January 1900.
  int32_t year = 1900, month = 1, day = 0;
  if (days == 60) {
    month = 2, day = 29;
  } else if (days > 0) {
    rtl::DecodeDate(static_cast<double>(days < 60 ? days + 1 : days), year, month, day);
  }
  const size_t weekday = static_cast<size_t>((days + 6) % 7);

  std::string out;
  for (const TMaskToken& token : section.tokens) {
    switch (token.kind) {
      case kYear2:
        out += Padded(year % 100, 2);
        break;
      case kYear4:
        out += Padded(year, 4);
        break;
      case kMonth:
      case kMonth2:
        out += Padded(month, token.kind == kMonth ? 1 : 2);
        break;
      case kMonth3:
        out += settings.ShortMonthNames[static_cast<size_t>(month - 1)];
        break;
      case kMonth4:
        out += settings.LongMonthNames[static_cast<size_t>(month - 1)];
        break;
      case kMonth5:
        out += settings.LongMonthNames[static_cast<size_t>(month - 1)].substr(0, 1);
        break;
      case kDay:
      case kDay2:
        out += Padded(day, token.kind == kDay ? 1 : 2);
        break;
      case kDay3:
        out += settings.ShortDayNames[weekday];
        break;
      case kDay4:
        out += settings.LongDayNames[weekday];
        break;
      case kHour:
      case kHour2:
        out += Padded(hour, token.kind == kHour ? 1 : 2);
        break;
      case kHour12:
      case kHour12x2:
        out += Padded(hour % 12 == 0 ? 12 : hour % 12, token.kind == kHour12 ? 1 : 2);
        break;
      case kElapsedHours:
        out += std::to_string(total_seconds / 3600);
        break;
      case kMinute:
      case kMinute2:
        out += Padded(seconds / 60 % 60, token.kind == kMinute ? 1 : 2);
        break;
      case kElapsedMinutes:
        out += std::to_string(total_seconds / 60);
        break;
      case kSecond:
      case kSecond2:
        out += Padded(seconds % 60, token.kind == kSecond ? 1 : 2);
        break;
      case kElapsedSeconds:
        out += std::to_string(total_seconds);
        break;
      case kAmPm:
      case kAmPmLower: {
        const std::string& mark = hour < 12 ? settings.TimeAMString : settings.TimePMString;
        out += token.kind == kAmPm ? mark : rtl::Utf16ToUtf8(rtl::WideLowerCase(rtl::Utf8ToUtf16(mark)));
        break;
      }
      case kAP:
        out += hour < 12 ? "A" : "P";
        break;
      case kPoint:
        out += settings.DecimalSeparator;
        if (sub_digits > 0) out += Padded(sub_second, static_cast<size_t>(sub_digits));
        break;
      case kLiteral:
      case kQuoted:
        out += token.text;
        break;
      default:
        break;  // the digits of the second stand at the point; other tokens show nothing here
    }
  }
  return out;
}

std::string GeneralText(double value, const rtl::FormatSettings& settings) {
  return rtl::FloatToStr(value, settings);
}

bool IsGeneral(std::string_view text) {
  if (text.size() != 7) return text.empty();
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "general";
}

}  // namespace

std::u16string FormatNumberText(double value, std::u16string_view format,
                                const rtl::FormatSettings& settings) {
  // Read as UTF-8: quoted and literal characters keep their bytes, and nothing else in a format
  // is outside ASCII.
  const std::string narrow = rtl::Utf16ToUtf8(format);
  if (!std::isfinite(value) || IsGeneral(narrow) || narrow.size() > 255) {
    return rtl::Utf8ToUtf16(GeneralText(value, settings));
  }
  TExcelMask mask;
  mask.Parse(narrow);
  const int sections = SectionCount(narrow);
  int slot = 0;
  bool minus = false;
  if (value < 0 && sections >= 2) {
    slot = 1;
    value = -value;
  } else if (value == 0 && sections >= 3) {
    slot = 2;
  } else if (value < 0) {
    minus = true;
    value = -value;
  }
  const TMaskSection* section = mask.Section(slot);
  // A section that is there but empty hides the value.
  if (section == nullptr) return {};
  std::string text;
  if ((section->flags & 0x01) != 0) {
    // A text section shows a number as General.
    text = GeneralText(value, settings);
  } else if ((section->flags & 0x20) != 0) {
    const std::optional<std::string> date = minus ? std::nullopt : DateTimeText(value, *section, settings);
    if (!date) return rtl::Utf8ToUtf16(GeneralText(minus ? -value : value, settings));
    text = *date;
  } else {
    text = NumberSectionText(*section, settings).Run(value);
  }
  return rtl::Utf8ToUtf16((minus ? "-" : "") + text);
}

}  // namespace workbook
