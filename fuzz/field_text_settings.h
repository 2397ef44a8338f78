#pragma once
// The format settings the field text targets read and write their texts under, chosen by the
// input: the invariant ones, or those of a locale with a decimal comma, whose dot separates
// thousands and the parts of a date.

#include "platform/rtl/format_settings.h"

namespace korvex_fuzz {

inline rtl::FormatSettings FieldTextSettings(bool decimal_comma) {
  rtl::FormatSettings settings = rtl::FormatSettings::Invariant();
  if (decimal_comma) {
    settings.DecimalSeparator = ",";
    settings.ThousandSeparator = ".";
    settings.ShortDateFormat = "dd.mm.yyyy";
    settings.DateSeparator = ".";
  }
  return settings;
}

}  // namespace korvex_fuzz
