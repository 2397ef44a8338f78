// Format with format strings from outside (message templates, user formats) and arguments of
// every kind: a format either fills in or raises EConvertError, and the result stays within
// what the format's specifiers may produce.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace {

rtl::FormatArg TakeArgument(korvex_fuzz::FuzzInput& input) {
  switch (input.TakeByte() % 6) {
    case 0: {
      const uint64_t low = input.TakeUInt32();
      return rtl::FormatArg(static_cast<long long>(low << (input.TakeByte() % 33)));
    }
    case 1:
      return rtl::FormatArg(static_cast<unsigned long long>(input.TakeUInt32()) << 31);
    case 2: {
      const uint64_t high = input.TakeUInt32();
      const uint64_t bits = high << 32 | input.TakeUInt32();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return rtl::FormatArg(value);
    }
    case 3:
      return rtl::FormatArg(input.TakeShortString());
    case 4:
      return rtl::FormatArg(static_cast<const void*>(nullptr));
    default:
      return rtl::FormatArg(static_cast<int>(static_cast<int16_t>(input.TakeUInt16())));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  std::vector<rtl::FormatArg> arguments;
  const int count = input.TakeByte() % 5;
  size_t argument_text = 0;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(TakeArgument(input));
    argument_text += arguments.back().AsString().size();
  }
  const std::string format = input.TakeRest();
  try {
    const std::string result = rtl::Format(format, arguments);
    // Widths and precisions stop at a megabyte, so each specifier adds at most that much besides
    // its argument's own text (the digits of the largest double included).
    const size_t specifiers = static_cast<size_t>(std::count(format.begin(), format.end(), '%'));
    KORVEX_FUZZ_CHECK(result.size() <= format.size() + specifiers * ((1 << 20) + argument_text + 400));
  } catch (const rtl::EConvertError&) {
  }
  return 0;
}
