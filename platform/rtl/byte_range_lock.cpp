#include "platform/rtl/byte_range_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace rtl {
namespace {

bool ValidRange(int64_t position, int64_t count) {
  return position >= 0 && count > 0 && position <= std::numeric_limits<int64_t>::max() - count;
}

bool MeansNoLocking(int error_code) {
  return error_code == EINVAL || error_code == ENOLCK || error_code == EOPNOTSUPP;
}

}  // namespace

bool ByteRangeLocks::HoldsOverlap(int64_t position, int64_t count) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Range& r) {
    return r.position < position + count && position < r.position + r.count;
  });
}

LockResult ByteRangeLocks::SetLock(short type, int64_t position, int64_t count) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(position);
  request.l_len = static_cast<off_t>(count);
  request.l_pid = 0;  // required for open-file-description locks
  // F_OFD_SETLK never waits, so it cannot be interrupted.
  const int rc = system_call_ ? system_call_(fd_, F_OFD_SETLK, &request) : fcntl(fd_, F_OFD_SETLK, &request);
  if (rc == 0) return {LockStatus::Granted, 0};
  const int error_code = errno;
  if (error_code == EAGAIN || error_code == EACCES) return {LockStatus::Refused, error_code};
  if (MeansNoLocking(error_code)) {
    locking_unavailable_ = true;
    return {LockStatus::Unavailable, error_code};
  }
  return {LockStatus::Failed, error_code};
}

LockResult ByteRangeLocks::Lock(int64_t position, int64_t count) {
  if (fd_ < 0) return {LockStatus::Failed, EBADF};
  if (!ValidRange(position, count)) return {LockStatus::Failed, EINVAL};
  // The kernel would merge an overlapping range of the same handle silently; the engine
  // counts on such a request being refused.
  if (HoldsOverlap(position, count)) return {LockStatus::Refused, 0};
  const LockResult result = SetLock(exclusive_ ? F_WRLCK : F_RDLCK, position, count);
  if (result.status == LockStatus::Granted) held_.push_back({position, count});
  return result;
}

LockResult ByteRangeLocks::Unlock(int64_t position, int64_t count) {
  if (fd_ < 0) return {LockStatus::Failed, EBADF};
  if (!ValidRange(position, count)) return {LockStatus::Failed, EINVAL};
  const auto it = std::find_if(held_.begin(), held_.end(),
                               [&](const Range& r) { return r.position == position && r.count == count; });
  if (it == held_.end()) {
    // Locks that were only pretended on a file system without locks unlock the same way.
    if (locking_unavailable_) return {LockStatus::Unavailable, 0};
    return {LockStatus::Refused, 0};
  }
  const LockResult result = SetLock(F_UNLCK, position, count);
  if (result.status == LockStatus::Granted) held_.erase(it);
  return result;
}

void ByteRangeLocks::Forget() {
  held_.clear();
  fd_ = -1;
}

}  // namespace rtl
