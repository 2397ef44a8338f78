#pragma once
// A 16-bit hash of byte runs, by which number formats find their format strings quickly.

#include <cstddef>
#include <cstdint>

namespace workbook {

// h starts at 0; for each byte h is rotated left by 5 within 16 bits and the byte is XORed into
// its low 8 bits. An empty run gives 0.
uint16_t HashBytes16(const void* data, size_t length);

}  // namespace workbook
