#pragma once
// TStringStream: a growable in-memory stream over a byte string. Writing past the end grows the
// string (a gap reads as zeros); sizes are limited to INT32_MAX bytes.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/rtl/stream.h"

namespace rtl {

class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // A position before the start raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t new_size) override;

  const std::string& DataString() const { return bytes_; }

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

}  // namespace rtl
