#include "platform/rtl/handle_stream.h"

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/rtl/file.h"

namespace rtl {

int32_t THandleStream::Read(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  const int64_t moved = file_->ReadAt(buffer, count, position_);
  position_ += moved;
  return static_cast<int32_t>(moved);
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  if (position_ > std::numeric_limits<int64_t>::max() - count) RaiseOSError(EFBIG);
  file_->WriteAt(buffer, count, position_);
  position_ += count;
  return count;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case soBeginning:
      break;
    case soCurrent:
      base = position_;
      break;
    case soEnd:
      base = file_->Size();
      break;
    default:
      RaiseOSError(EINVAL);
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) RaiseOSError(EINVAL);
  position_ = target;
  return position_;
}

}  // namespace rtl
