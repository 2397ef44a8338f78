#pragma once
// The short date text of a column's values: the settings' short date format is read once into
// its numbers and separators, and kept for as long as the settings keep that format and date
// separator.

#include <optional>
#include <string>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numeric_date_format.h"

namespace rtl {

class ShortDateWriter {
 public:
  // DateToStr(value, settings).
  std::string DateToStr(TDateTime value, const FormatSettings& settings);

 private:
  bool read_ = false;
  std::string format_;
  std::string separator_;
  std::optional<NumericDateFormat> numeric_;
};

}  // namespace rtl
