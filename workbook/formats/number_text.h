#pragma once
// The text a number shows in a cell of a given number format, as a spreadsheet shows it: the
// section for its sign (positive; negative; zero), digit placeholders 0 # ?, decimals, thousands
// separators, percent, scaling commas, the exponent form, fractions, quoted and literal text,
// and dates and times for date formats (1900 date system). An empty format, or "General", gives
// the number's own text in up to 15 significant digits.

#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace workbook {

// The decimal and thousand separators, month and day names come from settings; the other
// characters of the format are shown as written. A date format shows a value outside the dates
// it can show (below 0, beyond 9999-12-31) as General.
std::u16string FormatNumberText(double value, std::u16string_view format,
                                const rtl::FormatSettings& settings = rtl::DefaultFormatSettings());

}  // namespace workbook
