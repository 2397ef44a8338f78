#pragma once
// TMemoryStream: a growable in-memory stream over a byte vector (see byte_buffer_stream.h).

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/rtl/byte_buffer_stream.h"

namespace rtl {

class TMemoryStream : public TByteBufferStream<std::vector<uint8_t>> {
 public:
  explicit TMemoryStream(int64_t largest_size = std::numeric_limits<int64_t>::max())
      : TByteBufferStream({}, largest_size) {}

  std::span<const uint8_t> Bytes() const { return bytes_; }
};

}  // namespace rtl
