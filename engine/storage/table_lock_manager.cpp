/*
 * Grants and releases table and record locks for numbered session slots, one TQVXTableLockList per
 * slot, with the bytes in each table's locks file as the state that other processes see. section_
 * guards the lists, and file changes happen between LockFile and UnlockFile, retried with pauses
 * that can leave section_. A lock covered by another lock of the session is kept in memory only;
 * when the covering lock is released, MaterialiseCoveredLocks gives those entries bytes before the
 * covering byte is cleared. The transaction methods take and drop locks for a whole session while
 * holding section_ across their nested calls.
 */
#include "engine/storage/table_lock_manager.h"

#include <optional>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXDatabaseTableLockManager::TQVXDatabaseTableLockManager(int32_t max_connections,
                                                           TQVXDiskPageManager& page_manager)
    : page_manager_(&page_manager),
      clock_(&page_manager.DatabaseFile().FileSystem().GetClock()),
      lists_(static_cast<size_t>(std::max(max_connections, 0))) {}

TQVXTableLockList& TQVXDatabaseTableLockManager::List(int32_t session_id) {
  // Ids run from 0 to Slots()-1; kSystemSession (-2) and any id past the last slot throw here.
  if (session_id < 0 || session_id >= Slots()) {
    throw EQVXException(20207, "Invalid session id for table locks: %d", {session_id});
  }
  return lists_[static_cast<size_t>(session_id)];
}

const TQVXTableLockList& TQVXDatabaseTableLockManager::Locks(int32_t session_id) {
  rtl::TCriticalSectionGuard guard(section_);
  return List(session_id);
}

void TQVXDatabaseTableLockManager::CheckAllReleased() const {
  for (const TQVXTableLockList& list : lists_) list.CheckEmpty();
}

void TQVXDatabaseTableLockManager::Pause(uint32_t milliseconds, bool leave_section) {
  // Callers pass leave_section only while holding section_; leaving it for the sleep keeps other
  // sessions from being blocked meanwhile.
  if (leave_section) section_.Leave();
  clock_->Sleep(milliseconds);
  if (leave_section) section_.Enter();
}

bool TQVXDatabaseTableLockManager::RetryLockFile(TQVXTableLocksFile& locks_file, bool leave_section) {
  for (int32_t attempt = 0; attempt < kReleaseRetries; ++attempt) {
    if (attempt > 0) Pause(kReleaseDelay, leave_section);
    if (locks_file.LockFile()) return true;
  }
  return false;
}

bool TQVXDatabaseTableLockManager::LockTable(int32_t session_id, TQVXTableLockType kind,
                                             TQVXTableLocksFile& locks_file, int32_t retries,
                                             uint32_t delay_ms, bool in_critical_section, bool flag) {
  // When the page manager reports exclusive use, every request succeeds without touching the list
  // or the file.
  if (page_manager_->Exclusive()) return true;
  std::optional<rtl::TCriticalSectionGuard> guard;
  // A caller already inside section_ passes in_critical_section, and then the pauses below do not
  // leave it.
  if (!in_critical_section) guard.emplace(section_);
  TQVXTableLockList& list = List(session_id);
  const int32_t table = locks_file.GetStartPageNo();
  if (list.HasLock(kind, table)) {
    // One edit lock per session and table: a second edit would not be told from the first.
    if (kind == ltEdit) return false;
    list.AddLock(kind, table, false, flag);
    return true;
  }
  if (list.IsCovered(kind, table)) {
    // The covered lock holds no byte; MaterialiseCoveredLocks gives it one when the covering lock
    // goes.
    list.AddLock(kind, table, false, true);
    return true;
  }
  for (int32_t attempt = 0; attempt < retries; ++attempt) {
    if (attempt > 0) {
      // Backoff: for delay_ms 100 the pause is 50 plus a random extra from Below(50); for delay_ms
      // 0 or 1, half is 0 and no random value is drawn. The generator is seeded once, on first
      // need.
      const uint32_t half = delay_ms / 2;
      if (!random_) random_.emplace(rtl::DrawSeed(page_manager_->DatabaseFile().FileSystem()));
      const uint32_t extra = half == 0 ? 0 : random_->Below(half);
      Pause(half + extra, !in_critical_section);
    }
    if (!locks_file.LockFile()) continue;
    bool granted = false;
    // Releases the whole-file lock if CanLock or SetLockByte throws.
    rtl::ScopeGuard unlock_file([&] { locks_file.UnlockFile(); });
    if (locks_file.CanLock(session_id, kind, flag)) {
      // ltExclusive is the whole-file lock itself, kept; the other kinds are the slot's byte.
      if (kind != ltExclusive && !locks_file.SetLockByte(session_id, kind)) {
        throw EQVXException(20203, "Cannot set table lock");
      }
      granted = true;
    }
    // From here the file lock is released by hand, except for a granted ltExclusive, which keeps
    // it.
    unlock_file.Dismiss();
    if (!granted || kind != ltExclusive) locks_file.UnlockFile();
    if (granted) {
      list.AddLock(kind, table, true, flag);
      return true;
    }
  }
  return false;
}

bool TQVXDatabaseTableLockManager::MaterialiseCoveredLocks(int32_t slot, TQVXTableLockType kind,
                                                           TQVXTableLocksFile& locks_file) {
  TQVXTableLockList& list = List(slot);
  const int32_t table = locks_file.GetStartPageNo();
  auto needs_byte = [&](int32_t index) {
    return list.Entries()[static_cast<size_t>(index)].table == table && list.NeedsFileLock(index, kind);
  };
  bool any = false;
  // A first pass finds whether any entry of this table needs a byte, so the file is not locked for
  // nothing.
  for (int32_t i = 0; i < static_cast<int32_t>(list.Entries().size()); ++i) any = any || needs_byte(i);
  if (!any) return true;
  // Held as the exclusive lock already, the whole-file lock is not taken again.
  if (kind != ltExclusive && !RetryLockFile(locks_file, true)) return false;
  bool done = true;
  rtl::ScopeGuard unlock_file([&] {
    if (kind != ltExclusive) locks_file.UnlockFile();
  });
  for (int32_t i = 0; i < static_cast<int32_t>(list.Entries().size()); ++i) {
    if (!needs_byte(i)) continue;
    const TQVXTableLockList::Entry& entry = list.Entries()[static_cast<size_t>(i)];
    const bool set = entry.kind == ltRecord ? locks_file.SetRecordLock(slot, entry.record_id)
                                            : locks_file.SetLockByte(slot, entry.kind);
    if (set) {
      list.MarkFileHeld(i);
    } else {
      // The entry stays without a byte, and the false result makes UnlockTable keep the covering
      // lock.
      done = false;
    }
  }
  unlock_file.RunNow();
  return done;
}

bool TQVXDatabaseTableLockManager::ReleaseFileLock(int32_t slot, TQVXTableLockType kind,
                                                   TQVXTableLocksFile& locks_file) {
  for (int32_t attempt = 0; attempt < kReleaseRetries; ++attempt) {
    if (attempt > 0) Pause(kReleaseDelay, true);
    // ltExclusive is released by dropping the whole-file lock; other kinds clear the slot's byte
    // under a short file lock.
    if (kind == ltExclusive) {
      if (locks_file.UnlockFile()) return true;
      continue;
    }
    if (!locks_file.LockFile()) continue;
    rtl::ScopeGuard unlock_file([&] { locks_file.UnlockFile(); });
    const bool cleared = locks_file.ClearLockByte(slot, kind);
    unlock_file.RunNow();
    // The file lock was obtained, so a byte that cannot be cleared is an error rather than a
    // retry.
    if (!cleared) throw EQVXException(20204, "Cannot unlock table");
    return true;
  }
  return false;
}

bool TQVXDatabaseTableLockManager::UnlockTable(int32_t session_id, TQVXTableLockType kind, bool all,
                                               bool ignore_missing, TQVXTableLocksFile& locks_file) {
  if (page_manager_->Exclusive()) return true;
  rtl::TCriticalSectionGuard guard(section_);
  TQVXTableLockList& list = List(session_id);
  const int32_t table = locks_file.GetStartPageNo();
  if (ignore_missing && !list.HasLock(kind, table)) return true;
  bool had_file_lock = false;
  list.RemoveLock(kind, table, all, had_file_lock);
  // There is nothing to do in the file while the entry survives (count above zero) or when it held
  // no byte.
  if (!had_file_lock || list.HasLock(kind, table)) return true;
  // The weaker locks this one covered must not be left without a byte of their own.
  if (MaterialiseCoveredLocks(session_id, kind, locks_file) &&
      ReleaseFileLock(session_id, kind, locks_file)) {
    return true;
  }
  // On failure the lock comes back as one file-held entry with count 1 and flag true, whatever its
  // count and flag were, so the session still owns the byte.
  list.AddLock(kind, table, true, true);
  return false;
}

bool TQVXDatabaseTableLockManager::LockRecord(int32_t session_id, TQVXTableLocksFile& locks_file,
                                              const TQVXRecordID& record_id, int32_t retries,
                                              uint32_t delay_ms) {
  const uint32_t start = clock_->TickCount();
  // The budget is retries times delay_ms in 64 bits, e.g. 10 retries of 200 ms give 2000 ms; start
  // is read before entering section_, so time spent waiting for it counts too.
  const int64_t budget = int64_t{delay_ms} * retries;
  rtl::TCriticalSectionGuard guard(section_);
  TQVXTableLockList& list = List(session_id);
  const int32_t table = locks_file.GetStartPageNo();
  // One record lock per session and table: a request made while one is held is refused.
  if (list.HasLock(ltRecord, table)) return false;
  if (list.HasLock(ltExclusive, table) || list.HasLockWithFlag(ltTransactionWrite, table, false)) {
    // Nobody else can reach the table's records: the lock needs no byte now.
    list.AddLock(ltRecord, table, false, true, record_id);
    return true;
  }
  for (int32_t attempt = 0; attempt < retries; ++attempt) {
    // After each pause the loop stops once the budget is used; e.g. a start of 4294967000 and a
    // later tick count of 200 give an elapsed time of 496 ms.
    if (attempt > 0) {
      Pause(delay_ms, true);
      // The tick count wraps like the system's: the elapsed time is the unsigned difference.
      if (int64_t{static_cast<uint32_t>(clock_->TickCount() - start)} >= budget) break;
    }
    if (!locks_file.LockFile()) continue;
    bool granted = false;
    rtl::ScopeGuard unlock_file([&] { locks_file.UnlockFile(); });
    if (!locks_file.IsRecordLockedByOthers(session_id, record_id)) {
      // A byte that cannot be set after the check passed is an error rather than a retry.
      if (!locks_file.SetRecordLock(session_id, record_id)) throw EQVXException(20205, "Cannot lock record");
      granted = true;
    }
    unlock_file.RunNow();
    if (granted) {
      list.AddLock(ltRecord, table, true, true, record_id);
      return true;
    }
  }
  return false;
}

bool TQVXDatabaseTableLockManager::UnlockRecord(int32_t session_id, TQVXTableLocksFile& locks_file,
                                                const TQVXRecordID& record_id) {
  rtl::TCriticalSectionGuard guard(section_);
  TQVXTableLockList& list = List(session_id);
  const int32_t table = locks_file.GetStartPageNo();
  const int32_t index = list.IndexOf(ltRecord, table);
  if (index == -1) return false;
  // The held record id is copied before RemoveLock erases the entry, so that it can be restored on
  // failure.
  const TQVXRecordID held = list.Entries()[static_cast<size_t>(index)].record_id;
  bool had_file_lock = false;
  list.RemoveLock(ltRecord, table, false, had_file_lock);
  if (!had_file_lock) return true;
  for (int32_t attempt = 0; attempt < kReleaseRetries; ++attempt) {
    if (attempt > 0) Pause(kReleaseDelay, true);
    if (!locks_file.LockFile()) continue;
    rtl::ScopeGuard unlock_file([&] { locks_file.UnlockFile(); });
    const bool cleared = locks_file.ClearRecordLock(session_id, record_id);
    unlock_file.RunNow();
    if (!cleared) throw EQVXException(20206, "Cannot unlock record");
    return true;
  }
  // After kReleaseRetries failed LockFile calls, the entry comes back file-held with count 1, so
  // the byte stays owned.
  list.AddLock(ltRecord, table, true, true, held);
  return false;
}

bool TQVXDatabaseTableLockManager::RaiseTransactionLocks(int32_t session_id) {
  rtl::TCriticalSectionGuard guard(section_);
  TQVXTableLockList& list = List(session_id);
  if (list.Empty()) return true;
  // Tables are gathered first because LockTable adds entries, which would break iteration over
  // Entries().
  std::vector<int32_t> tables;
  for (const TQVXTableLockList::Entry& entry : list.Entries()) {
    if (entry.kind != ltTransactionWrite) continue;
    if (list.HasLock(ltWrite, entry.table) || list.IsCovered(ltWrite, entry.table)) continue;
    tables.push_back(entry.table);
  }
  std::vector<int32_t> raised;
  bool succeeded = true;
  for (int32_t table : tables) {
    TQVXTableLocksFile locks_file(*page_manager_);
    locks_file.OpenFile(table);
    // in_critical_section is true because section_ is held here, so the retry pauses keep it.
    if (!LockTable(session_id, ltWrite, locks_file, kTransactionLockRetries, kTransactionLockDelay, true,
                   true)) {
      succeeded = false;
      break;
    }
    raised.push_back(table);
  }
  if (succeeded) return true;
  // Only what this call raised goes back: ltWrite locks the session held before stay.
  for (int32_t table : raised) {
    TQVXTableLocksFile locks_file(*page_manager_);
    locks_file.OpenFile(table);
    UnlockTable(session_id, ltWrite, false, false, locks_file);
    // A lock still present means its byte could not be released, so the rollback throws.
    if (list.HasLock(ltWrite, table)) throw EQVXException(20234, "Some table locks still exist");
  }
  return false;
}

bool TQVXDatabaseTableLockManager::ReleaseTransactionLocks(int32_t session_id) {
  rtl::TCriticalSectionGuard guard(section_);
  TQVXTableLockList& list = List(session_id);
  bool succeeded = true;
  std::vector<int32_t> record_tables;
  // Record tables are collected first because the ltEdit requests below add entries.
  for (const TQVXTableLockList::Entry& entry : list.Entries()) {
    if (entry.kind == ltRecord) record_tables.push_back(entry.table);
  }
  for (int32_t table : record_tables) {
    // A session that holds ltEdit already keeps its records protected; asking again would
    // be refused and used to leave every transaction lock behind.
    if (list.HasLock(ltEdit, table)) continue;
    TQVXTableLocksFile locks_file(*page_manager_);
    locks_file.OpenFile(table);
    // A refused ltEdit marks the result as failed, but the loop goes on and the transaction locks
    // are released anyway.
    if (!LockTable(session_id, ltEdit, locks_file, kTransactionLockRetries, kTransactionLockDelay, true,
                   true)) {
      succeeded = false;
    }
  }
  std::vector<std::pair<TQVXTableLockType, int32_t>> transaction_locks;
  // Both kinds are collected before release because UnlockTable erases entries and can add one
  // back.
  for (const TQVXTableLockList::Entry& entry : list.Entries()) {
    if (entry.kind == ltTransactionWrite || entry.kind == ltWrite)
      transaction_locks.emplace_back(entry.kind, entry.table);
  }
  for (const auto& [kind, table] : transaction_locks) {
    TQVXTableLocksFile locks_file(*page_manager_);
    locks_file.OpenFile(table);
    // all=true drops each entry whatever its count; e.g. an ltWrite taken three times goes in one
    // call.
    if (!UnlockTable(session_id, kind, true, false, locks_file)) succeeded = false;
  }
  return succeeded;
}

}  // namespace qvx
