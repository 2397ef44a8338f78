/*
 * Implements the rotate-and-XOR hash: for "ab", h becomes 0x61, then 0x0C20 ^ 0x62 = 0x0C42.
 */
#include "workbook/common/hash_bytes.h"

namespace workbook {

uint16_t HashBytes16(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint16_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = static_cast<uint16_t>((h << 5) | (h >> 11));
    h ^= bytes[i];
  }
  return h;
}

}  // namespace workbook
