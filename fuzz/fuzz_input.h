#pragma once
// Helpers of the fuzz targets: the input taken apart into the fields a target needs, and a check
// that stops the run loudly when a property fails (an assert would vanish in Release builds).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/memory_stream.h"

namespace korvex_fuzz {

// Reads fields from the front of the input; past its end every field reads as zero or empty, so
// that any input is a valid sequence of fields.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return position_ >= size_; }
  size_t Remaining() const { return size_ - position_; }

  uint8_t TakeByte() { return Empty() ? 0 : data_[position_++]; }
  bool TakeBool() { return (TakeByte() & 1) != 0; }
  uint16_t TakeUInt16() {
    const uint8_t low = TakeByte();  // two statements: the order of operands is unspecified
    return static_cast<uint16_t>(low | TakeByte() << 8);
  }
  uint32_t TakeUInt32() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(TakeByte()) << shift;
    return value;
  }
  // A value in 0 .. bound - 1 (bound > 0).
  uint32_t TakeBelow(uint32_t bound) { return TakeUInt32() % bound; }

  std::vector<uint8_t> TakeBytes(size_t count) {
    count = count < Remaining() ? count : Remaining();
    std::vector<uint8_t> bytes(data_ + position_, data_ + position_ + count);
    position_ += count;
    return bytes;
  }
  // A length byte, then that many bytes.
  std::string TakeShortString() {
    const std::vector<uint8_t> bytes = TakeBytes(TakeByte());
    return std::string(bytes.begin(), bytes.end());
  }
  std::string TakeRest() {
    const std::vector<uint8_t> bytes = TakeBytes(Remaining());
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// A memory stream holding exactly the bytes, positioned at the start.
inline void FillStream(qvx::TQVXMemoryStream& stream, const void* data, size_t size) {
  stream.SetSize(0);
  if (size > 0) stream.WriteBuffer(data, static_cast<int32_t>(size));
  stream.SetPosition(0);
}

inline std::vector<uint8_t> StreamBytes(qvx::TQVXMemoryStream& stream) {
  const auto* data = stream.Memory();
  return std::vector<uint8_t>(data, data + stream.Size());
}

[[noreturn]] inline void PropertyFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace korvex_fuzz

#define KORVEX_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::korvex_fuzz::PropertyFailed(#condition, __FILE__, __LINE__))
