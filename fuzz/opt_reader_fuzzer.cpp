// The body of an OfficeArt OPT record as a drawing in a workbook file brings it: reading gives
// the property entries or raises the workbook writer's error, never a read past the body.
//
// The input: the count of the record header (16 bits), then the body.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "workbook/drawing/opt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const uint16_t count = input.TakeUInt16();
  const std::vector<uint8_t> body = input.TakeBytes(input.Remaining());
  workbook::TOPT props;
  try {
    props.ReadFromBuffer(body, count);
  } catch (const rtl::Exception&) {
    return 0;
  }
  // What was read is the body again, entry for entry.
  KORVEX_FUZZ_CHECK(props.DataSize() == static_cast<int64_t>(body.size()));
  std::vector<uint8_t> written;
  props.WriteToBuffer(written, false);
  KORVEX_FUZZ_CHECK(written == body);
  workbook::TOPT copy;
  props.AssignTo(copy);
  KORVEX_FUZZ_CHECK(copy.Count() == props.Count());
  for (int32_t i = 0; i < props.Count(); ++i) (void)props.GetPropString(props.PropIdAt(i));
  return 0;
}
