#pragma once
// FormatFloat: a floating-point value in a number pattern made of digit placeholders, such as "0"
// (a whole number) or "0.00" (two decimals). Each "0" before the point is a digit that is always
// shown; each "0" after it is a decimal. The value is rounded half away from zero on its shortest
// decimal text, so 2.675 with "0.00" shows "2.68" and 0.5 with "0" shows "1".

#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace rtl {

// Raises EConvertError for a pattern other than zeros, optionally followed by the point and more
// zeros. A value that rounds to zero shows no minus sign; NaN and the infinities show "NAN",
// "INF" and "-INF".
std::string FormatFloat(std::string_view pattern, double value,
                        const FormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
