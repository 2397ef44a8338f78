// Date formats from outside: the SQL date masks of TOSTRING and TODATE (TDateFormater) and the
// run-time library's FormatDateTime. Any mask parses; a text either reads as a date or raises an
// engine or conversion error; a formatted date stays within the mask's stated longest text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/values/date_time_formatter.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const uint8_t mode = input.TakeByte();
  // A date from the day range that stored dates hold, with a time of day.
  const double day = static_cast<double>(static_cast<int32_t>(input.TakeUInt32() % 3652059) - 693593);
  const rtl::TDateTime value = day + input.TakeUInt32() % 86400000 / 86400000.0;
  const std::string format = input.TakeShortString();
  const std::string text = input.TakeRest();

  if (mode % 2 == 0) {
    const qvx::TDateFormater formater(format);
    try {
      (void)formater.StringToDateTime(text);
    } catch (const qvx::EQVXException&) {
    } catch (const rtl::EConvertError&) {
    }
    const std::string formatted = formater.DateTimeToString(value);
    KORVEX_FUZZ_CHECK(formatted.size() <= static_cast<size_t>(formater.GetMaxLength()));
    return 0;
  }
  try {
    (void)rtl::FormatDateTime(format + text, value);
  } catch (const rtl::EConvertError&) {
  }
  return 0;
}
