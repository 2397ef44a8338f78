#pragma once
// TMemoryStream: a growable in-memory stream over a byte vector. Writing past the end grows it
// (a gap reads as zeros). A stream may be given a largest size; a write or SetSize beyond it is
// refused with EWriteError / EStreamError before any memory is asked for.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/rtl/stream.h"

namespace rtl {

class TMemoryStream : public TStream {
 public:
  explicit TMemoryStream(int64_t largest_size = std::numeric_limits<int64_t>::max())
      : largest_size_(largest_size) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // A position before the start raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t new_size) override;

  std::span<const uint8_t> Bytes() const { return bytes_; }
  int64_t LargestSize() const { return largest_size_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int64_t largest_size_;
};

}  // namespace rtl
