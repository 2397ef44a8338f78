#pragma once
// Little-endian integers at any address: the form every stored layout uses. Reads and writes go
// through memcpy (buffers give no alignment); at compile time, and on a big-endian host, the
// bytes are put together one by one instead.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rtl {
namespace byte_order_detail {

template <class U>
constexpr U LoadLE(const uint8_t* at) noexcept {
  static_assert(std::is_unsigned_v<U>);
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    U value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  U value = 0;
  for (size_t i = 0; i < sizeof(U); ++i) {
    value = static_cast<U>(value | static_cast<U>(static_cast<U>(at[i]) << (8 * i)));
  }
  return value;
}

template <class U>
constexpr void StoreLE(uint8_t* at, U value) noexcept {
  static_assert(std::is_unsigned_v<U>);
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    std::memcpy(at, &value, sizeof value);
    return;
  }
  for (size_t i = 0; i < sizeof(U); ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace byte_order_detail

constexpr uint16_t LoadLE16(const uint8_t* at) noexcept {
  return byte_order_detail::LoadLE<uint16_t>(at);
}
constexpr uint32_t LoadLE32(const uint8_t* at) noexcept {
  return byte_order_detail::LoadLE<uint32_t>(at);
}
constexpr uint64_t LoadLE64(const uint8_t* at) noexcept {
  return byte_order_detail::LoadLE<uint64_t>(at);
}

constexpr void StoreLE16(uint8_t* at, uint16_t value) noexcept {
  byte_order_detail::StoreLE(at, value);
}
constexpr void StoreLE32(uint8_t* at, uint32_t value) noexcept {
  byte_order_detail::StoreLE(at, value);
}
constexpr void StoreLE64(uint8_t* at, uint64_t value) noexcept {
  byte_order_detail::StoreLE(at, value);
}

// Signed values are stored in two's complement.
constexpr int16_t LoadLEInt16(const uint8_t* at) noexcept {
  return static_cast<int16_t>(LoadLE16(at));
}
constexpr int32_t LoadLEInt32(const uint8_t* at) noexcept {
  return static_cast<int32_t>(LoadLE32(at));
}
constexpr int64_t LoadLEInt64(const uint8_t* at) noexcept {
  return static_cast<int64_t>(LoadLE64(at));
}

constexpr void StoreLEInt16(uint8_t* at, int16_t value) noexcept {
  StoreLE16(at, static_cast<uint16_t>(value));
}
constexpr void StoreLEInt32(uint8_t* at, int32_t value) noexcept {
  StoreLE32(at, static_cast<uint32_t>(value));
}
constexpr void StoreLEInt64(uint8_t* at, int64_t value) noexcept {
  StoreLE64(at, static_cast<uint64_t>(value));
}

}  // namespace rtl
