#pragma once
// Byte-range locks with the semantics the engine was built on:
// - a lock belongs to one open handle (an open file description, F_OFD_SETLK), so two opens
//   of one file in one process exclude each other exactly as two processes do, and closing
//   one handle never drops the locks of another;
// - locks are not re-entrant: a range that overlaps a range this handle already holds is
//   refused;
// - an unlock must name exactly a range that is held, otherwise it fails;
// - a conflicting lock is refused at once, never waited for;
// - the kernel releases the locks when the handle is closed or the process dies.
// A file system without byte-range locks answers Unavailable; callers then treat every lock
// as granted and run without cross-process locking.

#include <cstdint>
#include <vector>

namespace rtl {

enum class LockStatus {
  Granted,      // the lock was taken / released
  Refused,      // held by another handle, overlapping a range of this handle, or not held
  Unavailable,  // the file system offers no byte-range locks
  Failed,       // any other system error (ErrorCode() tells which)
};

struct LockResult {
  LockStatus status = LockStatus::Failed;
  int error_code = 0;  // errno of the failing call, 0 when none
  // True for Granted and for Unavailable, where every lock counts as granted.
  bool CountsAsGranted() const { return status == LockStatus::Granted || status == LockStatus::Unavailable; }
};

class ByteRangeLocks {
 public:
  // The system call that sets and clears locks; replaceable so that tests can play a file
  // system without locks. It has fcntl's contract for F_OFD_SETLK with a struct flock*.
  using LockSystemCall = int (*)(int fd, int command, void* flock);

  ByteRangeLocks() = default;
  // exclusive: the handle may write. A handle opened for reading only cannot hold a write
  // lock on Linux, so its locks are shared (read) locks: they exclude writers' locks but
  // not another read-only handle's.
  ByteRangeLocks(int fd, bool exclusive) : fd_(fd), exclusive_(exclusive) {}

  // Locks count bytes at position (exclusively, or shared on a read-only handle). count must
  // be positive and the range must stay within 63-bit offsets, otherwise Failed with EINVAL.
  // Ranges past the end of the file may be locked.
  LockResult Lock(int64_t position, int64_t count);
  // Releases a range previously granted by Lock with the same position and count.
  LockResult Unlock(int64_t position, int64_t count);
  // Whether this handle holds a range overlapping [position, position + count).
  bool HoldsOverlap(int64_t position, int64_t count) const;
  // True once the file system reported that it offers no locks.
  bool LockingUnavailable() const { return locking_unavailable_; }

  // The handle was closed: the kernel dropped every lock, so forget them.
  void Forget();

  void SetLockSystemCall(LockSystemCall call) { system_call_ = call; }

 private:
  struct Range {
    int64_t position;
    int64_t count;
  };

  LockResult SetLock(short type, int64_t position, int64_t count);

  int fd_ = -1;
  bool exclusive_ = true;
  bool locking_unavailable_ = false;
  LockSystemCall system_call_ = nullptr;  // nullptr: fcntl
  std::vector<Range> held_;
};

}  // namespace rtl
