#pragma once
// TByteBufferStream: a growable in-memory stream over a byte container (std::vector<uint8_t> for
// TMemoryStream, std::string for TStringStream). Writing past the end grows it (a gap reads as
// zeros). A stream may be given a largest size; a write or SetSize beyond it is refused with
// EWriteError / EStreamError before any memory is asked for.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"

namespace rtl {

template <class Container>
class TByteBufferStream : public TStream {
 public:
  explicit TByteBufferStream(Container bytes = {}, int64_t largest_size = std::numeric_limits<int64_t>::max())
      : bytes_(std::move(bytes)), largest_size_(largest_size) {}

  int32_t Read(void* buffer, int32_t count) override {
    const auto size = static_cast<int64_t>(bytes_.size());
    if (buffer == nullptr || count <= 0 || position_ >= size) return 0;
    const auto moved = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(moved));
    position_ += moved;
    return moved;
  }

  int32_t Write(const void* buffer, int32_t count) override {
    if (buffer == nullptr || count <= 0) return 0;
    if (position_ > largest_size_ - count) throw EWriteError("Stream write error");
    const int64_t end = position_ + count;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const auto size = static_cast<int64_t>(bytes_.size());
    if (end > size) {
      // Doubling keeps a stream written in small pieces linear in time.
      if (static_cast<size_t>(end) > bytes_.capacity()) {
        bytes_.reserve(std::max(static_cast<size_t>(end), bytes_.capacity() * 2));
      }
      // The bytes past the end are appended, not zero-filled first and then overwritten: a
      // stream written front to back touches its memory once.
      if (position_ > size) bytes_.resize(static_cast<size_t>(position_), 0);
      const int64_t inside = std::max<int64_t>(size - position_, 0);
      if (inside > 0) std::memcpy(bytes_.data() + position_, bytes, static_cast<size_t>(inside));
      bytes_.insert(bytes_.end(), bytes + inside, bytes + count);
    } else {
      std::memcpy(bytes_.data() + position_, bytes, static_cast<size_t>(count));
    }
    position_ = end;
    return count;
  }

  // A position before the start raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = 0;
    if (origin == soCurrent) base = position_;
    if (origin == soEnd) base = static_cast<int64_t>(bytes_.size());
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0) {
      throw EStreamError("Invalid stream position");
    }
    position_ = base + offset;
    return position_;
  }

  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }

  void SetSize(int64_t new_size) override {
    if (new_size < 0 || new_size > largest_size_) throw EStreamError("Invalid stream size");
    bytes_.resize(static_cast<size_t>(new_size), 0);
    if (position_ > new_size) position_ = new_size;
  }

  int64_t LargestSize() const { return largest_size_; }

  // Takes memory for size bytes at once, so that a stream whose final size is known roughly
  // grows without moving its bytes again; a hint beyond the largest size is ignored.
  void Reserve(int64_t size) {
    if (size > 0 && size <= largest_size_) bytes_.reserve(static_cast<size_t>(size));
  }

 protected:
  Container bytes_;

 private:
  int64_t position_ = 0;
  int64_t largest_size_;
};

}  // namespace rtl
