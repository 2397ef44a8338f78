#pragma once
// TStringStream: a growable in-memory stream over a byte string (see byte_buffer_stream.h);
// sizes are limited to INT32_MAX bytes.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/rtl/byte_buffer_stream.h"

namespace rtl {

class TStringStream : public TByteBufferStream<std::string> {
 public:
  explicit TStringStream(std::string bytes = {})
      : TByteBufferStream(std::move(bytes), std::numeric_limits<int32_t>::max()) {}

  const std::string& DataString() const { return bytes_; }
};

}  // namespace rtl
