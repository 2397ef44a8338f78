#include "engine/core/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXMemoryStream::TQVXMemoryStream(void* buffer, int32_t capacity) {
  if (buffer != nullptr) {
    const auto adopted = static_cast<int32_t>(EngineMemoryManager().GetMemSize(buffer));
    buffer_ = static_cast<uint8_t*>(buffer);
    size_ = adopted;
    capacity_ = adopted;
  } else if (capacity != 0) {
    buffer_ = static_cast<uint8_t*>(EngineMemoryManager().GetMem(capacity));
    capacity_ = capacity;
  }
}

TQVXMemoryStream::~TQVXMemoryStream() {
  ReleaseBuffer();
}

void TQVXMemoryStream::ReleaseBuffer() noexcept {
  EngineMemoryManager().FreeAndNillMemOrAbort(buffer_);
  size_ = 0;
  capacity_ = 0;
  position_ = 0;
}

void TQVXMemoryStream::SetSize(int64_t new_size) {
  const int32_t old_size = size_;
  Resize(new_size);
  // Grown bytes read as zeros: neither what the block held before nor this stream's own bytes
  // from before a shrink may show through.
  if (size_ > old_size) std::memset(buffer_ + old_size, 0, static_cast<size_t>(size_ - old_size));
}

void TQVXMemoryStream::Resize(int64_t new_size) {
  if (new_size <= 0) {
    if (buffer_ != nullptr) EngineMemoryManager().FreeAndNillMem(buffer_);
    size_ = 0;
    capacity_ = 0;
  } else if (capacity_ == 0) {
    // The memory manager refuses sizes past what one block can hold.
    buffer_ = static_cast<uint8_t*>(EngineMemoryManager().GetMem(new_size));
    capacity_ = static_cast<int32_t>(new_size);
    size_ = capacity_;
  } else {
    if (new_size > capacity_) {
      // Twice the size, as far as a block reaches; a size beyond that is refused by the
      // memory manager.
      const int64_t limit = TQVXMemoryManager::kMaxBlockSize;
      const int64_t grown = new_size <= limit ? std::min(new_size * 2, limit) : new_size;
      rtl::ScopeGuard settle_failed_growth([&] {
        // An overrun found in the old block leaves no buffer behind.
        if (buffer_ == nullptr) size_ = capacity_ = 0;
        if (position_ > size_) position_ = size_;
      });
      EngineMemoryManager().ReallocMem(buffer_, grown);
      settle_failed_growth.Dismiss();
      capacity_ = static_cast<int32_t>(grown);
    }
    size_ = static_cast<int32_t>(new_size);
  }
  if (position_ > size_) position_ = size_;
}

int32_t TQVXMemoryStream::Read(void* buffer, int32_t count) {
  if (count < 1 || position_ >= size_) return 0;
  const int32_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TQVXMemoryStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  const int32_t old_size = size_;
  const int64_t end = static_cast<int64_t>(position_) + count;
  if (end > size_) {
    Resize(end);  // the write covers the grown part from the position on
    // A seek past the end left a gap; it must not expose whatever the block held before.
    if (position_ > old_size) {
      std::memset(buffer_ + old_size, 0, static_cast<size_t>(position_ - old_size));
    }
  }
  std::memcpy(buffer_ + position_, buffer, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  return count;
}

int64_t TQVXMemoryStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case rtl::soBeginning:
      base = 0;
      break;
    case rtl::soCurrent:
      base = position_;
      break;
    case rtl::soEnd:
      base = size_;
      break;
    default:
      return position_;
  }
  // base lies in 0 .. INT32_MAX, so the sum cannot overflow unless the offset is extreme.
  if (offset > INT32_MAX || offset < -static_cast<int64_t>(INT32_MAX)) return position_;
  const int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return position_;
  position_ = static_cast<int32_t>(target);
  return position_;
}

}  // namespace qvx
