// The stored bit array (record bitmaps): counts and bits read from a stream. Every input either
// loads or raises an engine error; what loads is consistent and saves back to the bytes it read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/bits_array.h"
#include "engine/core/qvx_exception.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvx::TQVXMemoryStream stream;
  korvex_fuzz::FillStream(stream, data, size);
  qvx::TQVXBitsArray bits;
  try {
    bits.LoadFromStream(stream);
  } catch (const qvx::EQVXException&) {
    return 0;
  }
  KORVEX_FUZZ_CHECK(bits.BitCount() >= 0);
  KORVEX_FUZZ_CHECK(bits.SetCount() == bits.CountSetBits());
  if (bits.SetCount() > 0) {
    const int32_t last = bits.BitNoFromOrdinal(bits.SetCount() - 1);
    KORVEX_FUZZ_CHECK(bits.GetBit(last));
    KORVEX_FUZZ_CHECK(bits.OrdinalFromBitNo(last) == bits.SetCount() - 1);
  }

  qvx::TQVXMemoryStream saved;
  bits.SaveToStream(saved);
  qvx::TQVXMemoryStream again;
  const std::vector<uint8_t> saved_bytes = korvex_fuzz::StreamBytes(saved);
  korvex_fuzz::FillStream(again, saved_bytes.data(), saved_bytes.size());
  qvx::TQVXBitsArray reloaded;
  reloaded.LoadFromStream(again);
  qvx::TQVXMemoryStream resaved;
  reloaded.SaveToStream(resaved);
  KORVEX_FUZZ_CHECK(korvex_fuzz::StreamBytes(resaved) == saved_bytes);
  return 0;
}
