#pragma once
// Text to number and number to text, as the run-time layer's callers expect them.
//
// Integers: optional blanks before, an optional sign, then decimal digits or hexadecimal digits
// after "$" or "0x"; nothing may follow. Hexadecimal text gives the bit pattern of the width
// asked for ("$FFFFFFFF" is -1 for StrToInt). Out-of-range values fail.
//
// Floats: optional blanks before and after, an optional sign, digits with an optional decimal
// point (either "." or the settings' decimal separator) and an optional exponent ("E+5", "e-3").
// No thousand separators, no "INF"/"NAN". Overflow fails; a value too small for a double reads
// as zero.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"

namespace rtl {

// EConvertError "'<text>' is not a valid integer value" on failure.
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);

// EConvertError "'<text>' is not a valid floating point value" on failure.
double StrToFloat(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToFloat(std::string_view text, double& value,
                   const FormatSettings& settings = DefaultFormatSettings());

// Decimal text rounded to four decimals (halves to even), without passing through a double.
// EConvertError "'<text>' is not a valid floating point value" on failure or overflow.
Currency StrToCurr(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToCurr(std::string_view text, Currency& value,
                  const FormatSettings& settings = DefaultFormatSettings());

std::string IntToStr(int64_t value);
std::string UIntToStr(uint64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits` digits. A negative 32-bit value gives
// its 32-bit pattern, a negative 64-bit value its 64-bit pattern.
std::string IntToHex(int32_t value, int digits);
std::string IntToHex(int64_t value, int digits);
std::string UIntToHex(uint64_t value, int digits = 0);

// The amount with its decimals and no trailing zeros: "1.5", "100", "-0.0001".
std::string CurrToStr(Currency value, const FormatSettings& settings = DefaultFormatSettings());

// Float to integer without undefined behaviour: false for NaN, infinities and results outside
// the target's range. Trunc cuts toward zero; Round takes the nearest integer, halves to even.
bool TryTruncToInt32(double value, int32_t& result);
bool TryTruncToInt64(double value, int64_t& result);
bool TryRoundToInt32(double value, int32_t& result);
bool TryRoundToInt64(double value, int64_t& result);

}  // namespace rtl
