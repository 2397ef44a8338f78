// Number formats from outside (a workbook's format strings) applied to any double: the text of
// a cell comes back without a crash, a hang or an exception, and stays within what the format's
// tokens can show.
//
// The input: 8 bytes of a double (little-endian), then the format (UTF-8).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/formats/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  korvex_fuzz::FuzzInput input(data, size);
  const uint64_t low = input.TakeUInt32();
  const uint64_t bits = static_cast<uint64_t>(input.TakeUInt32()) << 32 | low;
  const double value = std::bit_cast<double>(bits);
  const std::u16string format = rtl::Utf8ToUtf16(input.TakeRest());
  const std::u16string text = workbook::FormatNumberText(value, format);
  // At most 255 format characters, each showing no more than a month or day name, a thousands
  // separator or the 309 digits of the largest double.
  KORVEX_FUZZ_CHECK(text.size() <= 4096);
  return 0;
}
