#pragma once
// Floating-point values to text in the run-time layer's formats.
//
// The decimal digits of a value start from the shortest text that reads back as the same
// double, and are then rounded half away from zero to the digits asked for. So 0.1 + 0.2
// shows as 0.3 with 15 significant digits, and 0.125 with two decimals shows as 0.13.

#include <cstdint>
#include <string>

#include "platform/rtl/format_settings.h"

namespace rtl {

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// value = 0.Digits * 10^Exponent. Zero has no digits and exponent 0.
struct TFloatRec {
  int32_t Exponent = 0;
  bool Negative = false;
  bool IsNan = false;
  bool IsInfinite = false;
  std::string Digits;  // '0'..'9', no trailing zeros
};

// Rounds to at most `precision` significant digits and at most `decimals` digits after the
// decimal point, whichever keeps fewer.
TFloatRec FloatToDecimal(double value, int precision, int decimals);

// ffGeneral: plain digits unless the value needs more than `precision` digits before the
//   point or is below 0.0001; then d.dddE-x with at least `digits` exponent digits.
// ffExponent: d.ddd...E+xxx with `precision` significant digits and at least `digits`
//   exponent digits.
// ffFixed: `digits` decimals; ffNumber adds thousand separators; ffCurrency adds those and
//   the currency string. Values with more than `precision` digits before the point fall
//   back to the ffGeneral form.
// NaN gives "NAN", infinities "INF" and "-INF".
std::string FloatToText(double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& settings = DefaultFormatSettings());

// 15 significant digits, general format: "0.5", "1E20", "1E-5", "1.5E-7".
std::string FloatToStr(double value, const FormatSettings& settings = DefaultFormatSettings());
// FloatToStr for the 80-bit extended type: values a double can hold read exactly as FloatToStr
// gives them, larger and smaller ones keep their own exponent ("1E400", "-2.5E-4000").
std::string ExtendedToStr(long double value, const FormatSettings& settings = DefaultFormatSettings());
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
