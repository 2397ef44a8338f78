// Typed values in their stream form (type byte, null byte, size and bytes), as records, keys and
// default values carry them. Two values are read from the input; each either loads or raises an
// engine error. What loads saves back to the bytes it was read from, and converts, compares and
// computes with the other value without anything worse than an error of the run-time library.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/values/qvx_variant.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"

namespace {

// Loads one value from the stream's position; false (and a null value) when it is refused.
bool LoadValue(qvx::TQVXMemoryStream& stream, qvx::TQVXVariant& value) {
  const int64_t start = stream.Position();
  try {
    value.LoadFromStream(stream);
  } catch (const qvx::EQVXException&) {
    KORVEX_FUZZ_CHECK(value.IsNull());
    return false;
  }
  // The stream form is canonical: saving gives back the bytes that were read.
  const int64_t end = stream.Position();
  qvx::TQVXMemoryStream saved;
  value.SaveToStream(saved);
  KORVEX_FUZZ_CHECK(saved.Size() == end - start);
  KORVEX_FUZZ_CHECK(std::memcmp(saved.Memory(), static_cast<const uint8_t*>(stream.Memory()) + start,
                                static_cast<size_t>(saved.Size())) == 0);
  return true;
}

template <class Action>
void AllowingRuntimeErrors(Action action) {
  try {
    action();
  } catch (const rtl::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  qvx::TQVXMemoryStream stream;
  korvex_fuzz::FillStream(stream, data + 1, size - 1);
  qvx::TQVXVariant first;
  qvx::TQVXVariant second;
  if (!LoadValue(stream, first)) return 0;
  const bool two = LoadValue(stream, second);

  AllowingRuntimeErrors([&] { (void)first.GetAsString(); });
  if (!two) return 0;
  const bool ignore_case = (flags & 1) != 0;
  const bool partial_key = (flags & 2) != 0;
  AllowingRuntimeErrors([&] { (void)first.Compare(second, (flags & 4) != 0, ignore_case, partial_key); });
  AllowingRuntimeErrors([&] { (void)second.Compare(first, (flags & 4) != 0, ignore_case, partial_key); });
  AllowingRuntimeErrors([&] {
    qvx::TQVXVariant result;
    result.Assign(first, true);
    switch ((flags >> 3) & 3) {
      case 0:
        result.Add(second);
        break;
      case 1:
        result.Multiply(second);
        break;
      case 2:
        result.Divide(second);
        break;
      default:
        result.Negate();
        break;
    }
    (void)result.GetAsString();
  });
  return 0;
}
