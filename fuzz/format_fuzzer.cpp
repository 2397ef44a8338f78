// Format with format strings from outside (message templates, user formats) and arguments of
// every kind: a format either fills in or raises EConvertError, and the result stays in
// proportion to the format and its arguments.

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
    case 0: return rtl::FormatArg(static_cast<long long>(static_cast<int64_t>(input.TakeUInt32()) << (input.TakeByte() % 33)));
    case 1: return rtl::FormatArg(static_cast<unsigned long long>(input.TakeUInt32()) << 31);
    case 2: {
      const uint64_t bits = static_cast<uint64_t>(input.TakeUInt32()) << 32 | input.TakeUInt32();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return rtl::FormatArg(value);
    }
    case 3: return rtl::FormatArg(input.TakeShortString());
    case 4: return rtl::FormatArg(static_cast<const void*>(nullptr));
    default: return rtl::FormatArg(static_cast<int>(static_cast<int16_t>(input.TakeUInt16())));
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
    // Widths and precisions are bounded, so no format grows without bound.
    KORVEX_FUZZ_CHECK(result.size() <= 64 * 1024 + (format.size() + argument_text) * 1024);
  } catch (const rtl::EConvertError&) {
  }
  return 0;
}
