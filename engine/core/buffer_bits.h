#pragma once
// Bits of a byte buffer: bit i is bit i mod 8 (least significant first) of byte i div 8. A record
// buffer's null flags follow the same order and are read through engine/table/record_fields.h.

#include <cstdint>

namespace qvx {

inline bool GetBufferBit(int32_t bit_no, const void* buffer) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  return (bytes[bit_no >> 3] >> (bit_no & 7)) & 1u;
}

// Sets (value true) or clears the bit and leaves the other bits of its byte alone.
inline void SetBufferBit(bool value, int32_t bit_no, void* buffer) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  const auto mask = static_cast<uint8_t>(1u << (bit_no & 7));
  if (value) {
    bytes[bit_no >> 3] |= mask;
  } else {
    bytes[bit_no >> 3] &= static_cast<uint8_t>(~mask);
  }
}

}  // namespace qvx
