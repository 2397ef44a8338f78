#include "engine/crypto/byte_helpers.h"

#include <string.h>

namespace crypto {

void XorBytes(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* dest) {
  if (count <= 0) return;
  size_t n = static_cast<size_t>(count);
  // Four bytes at a time where the whole word is there; each word is read before it is
  // written, so Dest may coincide with A or B.
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    x ^= y;
    std::memcpy(dest + i, &x, 4);
  }
  for (; i < n; ++i) dest[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

int32_t CompareMemory(const uint8_t* a, const uint8_t* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
  }
  return 0;
}

void SecureFill(void* buffer, uint8_t value, size_t count) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) p[i] = value;
}

void SecureZero(void* buffer, size_t count) {
  if (count > 0) explicit_bzero(buffer, count);
}

}  // namespace crypto
