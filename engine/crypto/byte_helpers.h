#pragma once
// Word loads and stores in a stated byte order, rotations, and the byte operations the
// coding classes share. Loads and stores go through memcpy, so any alignment is fine.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/rtl/byte_order.h"

namespace crypto {

inline uint32_t ByteSwap32(uint32_t v) {
  return __builtin_bswap32(v);
}

// Little-endian words are the run-time layer's; the big-endian forms serve only the ciphers.
using rtl::LoadLE32;
using rtl::StoreLE32;

inline uint32_t LoadBE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap32(v);
  return v;
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap32(v);
  std::memcpy(p, &v, 4);
}

inline constexpr uint32_t Rol32(uint32_t v, int n) {
  return std::rotl(v, n);
}
inline constexpr uint32_t Ror32(uint32_t v, int n) {
  return std::rotr(v, n);
}

// Dest[i] := A[i] xor B[i] for Count bytes; Dest may be A or B.
void XorBytes(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* dest);

// 0 when the bytes are equal, else the difference of the first unequal pair as unsigned bytes.
int32_t CompareMemory(const uint8_t* a, const uint8_t* b, int32_t count);

// Fills that the optimiser may not drop even when the memory is freed right after: keys,
// schedules and digests must really be gone from memory.
void SecureFill(void* buffer, uint8_t value, size_t count);
void SecureZero(void* buffer, size_t count);

}  // namespace crypto
