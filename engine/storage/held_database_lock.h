#pragma once
// THeldDatabaseLock: the database lock byte held for a scope. It is taken with the retries that
// every user of the lock makes and given back on every way out of the scope, so that no error
// path can leave other processes waiting for a lock nobody holds any more.

#include <cstdint>

namespace qvx {

// What owns the database lock: the disk page manager, whose lock is re-entrant.
class TQVXDatabaseLockOwner {
 public:
  virtual ~TQVXDatabaseLockOwner() = default;
  // Takes the database lock, retrying; raises "Database is locked" with error_code.
  virtual void RetryLockDatabase(int32_t error_code) = 0;
  virtual bool UnlockDatabase() = 0;
};

class THeldDatabaseLock {
 public:
  THeldDatabaseLock(TQVXDatabaseLockOwner& owner, int32_t error_code) : owner_(owner) {
    owner_.RetryLockDatabase(error_code);
  }
  ~THeldDatabaseLock() {
    try {
      owner_.UnlockDatabase();
    } catch (...) {
      // The byte goes with the file at the latest; the scope's own result stands.
    }
  }
  THeldDatabaseLock(const THeldDatabaseLock&) = delete;
  THeldDatabaseLock& operator=(const THeldDatabaseLock&) = delete;

 private:
  TQVXDatabaseLockOwner& owner_;
};

}  // namespace qvx
