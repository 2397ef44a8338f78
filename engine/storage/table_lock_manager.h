#pragma once
// TQVXDatabaseTableLockManager: the table and record locks of the sessions of one open
// database. Each lock is a byte lock in the table's locks file, so other processes see it, and
// is counted per session slot in memory, so repeated and covered requests cost no file access.
// Every decision about a locks file is taken under that file's whole-file lock, which makes
// testing the other slots' bytes and setting one's own atomic between processes.
//
// Requests that cannot be granted within their retries give false, not an error. The waits
// come from the database file system's clock, and the critical section is left while waiting
// so that other threads can release their locks meanwhile. On an exclusively opened database
// every request is granted at once.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/disk_page_manager.h"
#include "engine/storage/record_id.h"
#include "engine/storage/table_lock_list.h"
#include "engine/storage/table_locks_file.h"
#include "platform/rtl/critical_section.h"
#include "platform/rtl/random_generator.h"

namespace qvx {

class TQVXDatabaseTableLockManager {
 public:
  // Attempts and pause when a lock's byte is given back or a record lock released.
  static constexpr int32_t kReleaseRetries = 4500;
  static constexpr uint32_t kReleaseDelay = 20;
  // Attempts and pause when transaction locks are raised at commit or edit locks taken after.
  static constexpr int32_t kTransactionLockRetries = 900;
  static constexpr uint32_t kTransactionLockDelay = 100;

  // One lock list per session slot (the slot is the session id).
  TQVXDatabaseTableLockManager(int32_t max_connections, TQVXDiskPageManager& page_manager);
  TQVXDatabaseTableLockManager(const TQVXDatabaseTableLockManager&) = delete;
  TQVXDatabaseTableLockManager& operator=(const TQVXDatabaseTableLockManager&) = delete;

  void Lock() { section_.Enter(); }
  void Unlock() { section_.Leave(); }
  int32_t Slots() const { return static_cast<int32_t>(lists_.size()); }

  // Waits delay_ms / 2 plus up to delay_ms / 2 between attempts. A session asking again for
  // ltEdit on a table gets false. Error: the slot's byte cannot be set "Cannot set table lock"
  // (20203).
  bool LockTable(int32_t session_id, TQVXTableLockType kind, TQVXTableLocksFile& locks_file, int32_t retries,
                 uint32_t delay_ms, bool in_critical_section, bool flag);
  // Gives one count (or with all every count) back; when the last goes, the locks it covered
  // get their own bytes first. False when the byte cannot be given back. Errors: a lock not
  // held unless ignore_missing (20202); the byte cannot be cleared "Cannot unlock table" (20204).
  bool UnlockTable(int32_t session_id, TQVXTableLockType kind, bool all, bool ignore_missing,
                   TQVXTableLocksFile& locks_file);
  // One record lock per session and table; tries until the retries or delay_ms x retries
  // milliseconds are used up. Error: the byte cannot be set "Cannot lock record" (20205).
  bool LockRecord(int32_t session_id, TQVXTableLocksFile& locks_file, const TQVXRecordID& record_id,
                  int32_t retries, uint32_t delay_ms);
  // False when the session holds no record lock on the table. Error: the byte cannot be
  // cleared "Cannot unlock record" (20206).
  bool UnlockRecord(int32_t session_id, TQVXTableLocksFile& locks_file, const TQVXRecordID& record_id);
  // Before a commit: every table changed in the transaction gets ltWrite. On failure the
  // ltWrite locks raised here are given back and the result is false. Error: one of them
  // cannot be given back "Some table locks still exist" (20234).
  bool RaiseTransactionLocks(int32_t session_id);
  // After a commit and before a rollback: records still locked are kept under an ltEdit lock,
  // and every ltTransactionWrite and ltWrite lock of the session is given back. False when an
  // edit lock could not be had or a lock not given back; the others are released all the same.
  bool ReleaseTransactionLocks(int32_t session_id);

  // The locks of a session. Error: a session id without a slot (20207).
  const TQVXTableLockList& Locks(int32_t session_id);
  // Error: a session still holds locks "Some table locks still exist" (20201).
  void CheckAllReleased() const;

 private:
  TQVXTableLockList& List(int32_t session_id);
  // Sleeps, leaving the critical section meanwhile unless the caller holds it for us.
  void Pause(uint32_t milliseconds, bool leave_section);
  bool RetryLockFile(TQVXTableLocksFile& locks_file, bool leave_section);
  bool MaterialiseCoveredLocks(int32_t slot, TQVXTableLockType kind, TQVXTableLocksFile& locks_file);
  bool ReleaseFileLock(int32_t slot, TQVXTableLockType kind, TQVXTableLocksFile& locks_file);

  TQVXDiskPageManager* page_manager_;
  rtl::Clock* clock_;
  std::vector<TQVXTableLockList> lists_;
  rtl::TCriticalSection section_;
  // Seeded at the first retry that waits: most opens never wait and ask the random source
  // nothing.
  std::optional<rtl::MinStdRandom> random_;
};

}  // namespace qvx
