// Text to number, currency and date conversions of the run-time library, and the engine's date
// and time literals: every text converts or is refused (false, or EConvertError from the raising
// forms and for literal fields out of range). A converted integer prints and converts back to
// the same value.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/date_time_encoding.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const uint8_t which = input.TakeByte();
  const std::string text = input.TakeRest();
  switch (which % 6) {
    case 0: {
      int32_t value = 0;
      if (rtl::TryStrToInt(text, value)) KORVEX_FUZZ_CHECK(rtl::StrToInt(rtl::IntToStr(value)) == value);
      int64_t wide = 0;
      if (rtl::TryStrToInt64(text, wide)) KORVEX_FUZZ_CHECK(rtl::StrToInt64(rtl::IntToStr(wide)) == wide);
      break;
    }
    case 1: {
      double value = 0;
      rtl::TryStrToFloat(text, value);
      rtl::Currency currency{};
      rtl::TryStrToCurr(text, currency);
      break;
    }
    case 2: {
      rtl::TDateTime value = 0;
      rtl::TryStrToDate(text, value);
      rtl::TryStrToTime(text, value);
      rtl::TryStrToDateTime(text, value);
      break;
    }
    case 3: {
      // A literal of the wrong shape gives false; fields out of range raise EConvertError.
      rtl::TDateTime value = 0;
      for (auto parse : {qvx::ParseDateLiteral, qvx::ParseTimeLiteral, qvx::ParseTimestampLiteral}) {
        try {
          parse(text, value);
        } catch (const rtl::EConvertError&) {
        }
      }
      break;
    }
    default: {
      // The raising forms refuse with EConvertError and nothing else.
      try {
        (void)rtl::StrToFloat(text);
      } catch (const rtl::EConvertError&) {
      }
      try {
        (void)rtl::StrToDateTime(text);
      } catch (const rtl::EConvertError&) {
      }
      break;
    }
  }
  return 0;
}
