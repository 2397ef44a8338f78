#pragma once
// Helpers for the bytes of typed values: fixed-size values read and written with memcpy (record
// buffers give no alignment), the 10-byte extended real, and the texts of string buffers.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/value_buffer.h"
#include "engine/values/base_data_type.h"

namespace qvx {

// Stored values are little-endian; on a little-endian host the native layout is the stored one.
static_assert(std::endian::native == std::endian::little, "stored values need a little-endian host");
// Extended values are the x87 80-bit format, which long double holds on x86-64.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended format");

template <class T>
T LoadValue(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

template <class T>
void StoreValue(void* p, const T& value) {
  std::memcpy(p, &value, sizeof(T));
}

// Exactly 10 bytes: 64-bit mantissa, then sign and 15-bit exponent.
inline long double LoadExtended(const void* p) {
  long double value = 0;
  std::memcpy(&value, p, kExtendedSize);
  return value;
}

inline void StoreExtended(void* p, long double value) {
  std::memcpy(p, &value, kExtendedSize);
}

// The 8-bit text of a buffer: up to its first zero byte, and within `size` bytes when size >= 0.
inline std::string_view AnsiTextOf(const void* p, int32_t size) {
  const char* text = static_cast<const char*>(p);
  if (size < 0) return std::string_view(text);
  const void* zero = std::memchr(text, 0, static_cast<size_t>(size));
  return std::string_view(
      text, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(size));
}

// The number of UTF-16 code units before the first zero one, within size / 2 units when
// size >= 0. Reads byte-wise: wide texts in record buffers need not be aligned.
inline size_t WideTextLength(const void* p, int32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  const size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
  size_t n = 0;
  while (n < limit && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
  return n;
}

// A copy of the wide text of a buffer (see WideTextLength).
inline std::u16string WideTextOf(const void* p, int32_t size) {
  std::u16string text(WideTextLength(p, size), u'\0');
  std::memcpy(text.data(), p, text.size() * 2);
  return text;
}

// New engine blocks holding a value: a text with its terminating zero, or fixed-size bytes.
TQVXValueBuffer MakeAnsiTextBuffer(std::string_view text);
TQVXValueBuffer MakeWideTextBuffer(std::u16string_view text);
TQVXValueBuffer MakeBytesBuffer(const void* bytes, int32_t size);

template <class T>
TQVXValueBuffer MakeFixedBuffer(const T& value) {
  return MakeBytesBuffer(&value, static_cast<int32_t>(sizeof(T)));
}

inline TQVXValueBuffer MakeExtendedBuffer(long double value) {
  return MakeBytesBuffer(&value, kExtendedSize);
}

// A value computed by a conversion or an operation: a fixed-size value lies in place, a text in
// a block of its own, so that work between fixed-size types takes nothing from the memory
// manager.
struct TQVXComputedValue {
  TQVXComputedValue() = default;
  TQVXComputedValue(TQVXValueBuffer text_block) : block(std::move(text_block)), size(block.Size()) {}
  const uint8_t* Data() const { return block ? block.Data() : bytes; }

  TQVXValueBuffer block;
  alignas(8) uint8_t bytes[kMaxFixedValueSize] = {};
  int32_t size = 0;
};

inline TQVXComputedValue ComputedBytes(const void* source, int32_t size) {
  TQVXComputedValue result;
  std::memcpy(result.bytes, source, static_cast<size_t>(size));
  result.size = size;
  return result;
}
template <class T>
TQVXComputedValue Computed(const T& value) {
  static_assert(sizeof(T) <= kMaxFixedValueSize);
  return ComputedBytes(&value, static_cast<int32_t>(sizeof(T)));
}
inline TQVXComputedValue ComputedExtended(long double value) {
  TQVXComputedValue result;
  StoreExtended(result.bytes, value);
  result.size = kExtendedSize;
  return result;
}

// Copies a value into a new block. For codes 1 and 3 the source is a zero-terminated 8-bit text
// and the size its length + 1; for 2 and 4 a zero-terminated wide text and (length + 1) x 2; for
// every other code BaseTypeSize(code, 0) bytes.
TQVXValueBuffer CopyTypedValue(TQVXBaseDataType base_type, const void* source);

}  // namespace qvx
