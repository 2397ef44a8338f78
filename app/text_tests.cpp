/*
 * Both tests call the rtl converters and keep only whether they succeeded, dropping the converted
 * value.
 */
#include "app/text_tests.h"

#include "platform/data/text_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_conversion.h"

namespace app {

bool IsNumericText(std::string_view text) {
  double value = 0;
  return rtl::TryStrToFloat(data::TrimText(text), value);
}

bool IsDateText(std::string_view text) {
  // Unlike the numeric test, the date text is not trimmed first.
  rtl::TDateTime value = 0;
  return rtl::TryStrToDate(text, value);
}

}  // namespace app
