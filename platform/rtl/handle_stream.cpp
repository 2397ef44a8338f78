/*
 * Maps THandleStream's reads and writes onto positional calls on the owned file at the stream's
 * own position_. The position moves only after a call returns, so a raised error leaves it
 * unchanged.
 */
#include "platform/rtl/handle_stream.h"

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/rtl/file.h"

namespace rtl {

int32_t THandleStream::Read(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  const int64_t moved = file_->ReadAt(buffer, count, position_);
  // Advances by the bytes actually read, which is 0 at the end of the file.
  position_ += moved;
  return static_cast<int32_t>(moved);
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  // A write that would carry the position past INT64_MAX raises EFBIG before anything is written.
  if (position_ > std::numeric_limits<int64_t>::max() - count) RaiseOSError(EFBIG);
  file_->WriteAt(buffer, count, position_);
  position_ += count;
  return count;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  // If SeekTarget raises, position_ is never assigned and keeps its old value.
  position_ = SeekTarget(position_, offset, origin, [this] { return file_->Size(); });
  return position_;
}

}  // namespace rtl
