#pragma once
// TByteStringStream: a growable in-memory stream over a byte string, in which the coding
// objects process strings. Writing past the end grows the string (a gap reads as zeros).

#include <cstdint>
#include <utility>
#include <string>

#include "platform/rtl/stream.h"

namespace crypto {

class TByteStringStream : public rtl::TStream {
 public:
  explicit TByteStringStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // A position before the start raises EStreamError.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t new_size) override;

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

}  // namespace crypto
