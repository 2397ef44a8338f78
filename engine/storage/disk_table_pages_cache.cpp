/*
 * Tracks, for each session and table, how many read and write locks are held and the change stamp
 * recorded under them, plus a list of the tables each session has in use. Sessions sit in a vector
 * indexed by id plus 2 that grows on demand. Each session finds its tables by a linear search and
 * creates a table entry the first time it is mentioned. A stamp can be set only while a lock is
 * held, is not overwritten, and is cleared when the last lock goes. Queries report it only under
 * those same conditions.
 */
#include "engine/storage/disk_table_pages_cache.h"

#include <algorithm>

#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXDTPCTableInfo& TQVXDTPCSessionInfo::Table(int32_t table_id) {
  auto where = std::find_if(tables_.begin(), tables_.end(),
                            [table_id](const TQVXDTPCTableInfo& info) { return info.table_id == table_id; });
  if (where != tables_.end()) return *where;
  // This push_back may reallocate tables_, so a reference from an earlier Table call is valid only
  // until the next call that adds a table.
  tables_.push_back(TQVXDTPCTableInfo{table_id});
  return tables_.back();
}

TQVXDTPCSessionInfo& TQVXDiskTablePagesCacheManager::Session(int32_t session_id) {
  // Computed in 64 bits so that INT32_MAX cannot overflow. Session -2 maps to 0 and session 3 to
  // 5, which grows the vector to 6 entries; any id below -2 throws.
  const int64_t index = int64_t{session_id} + 2;
  if (index < 0) throw EQVXException(20186, "Invalid Session ID");
  // Each session is held behind a unique_ptr, so a returned reference survives later growth of
  // sessions_.
  while (static_cast<int64_t>(sessions_.size()) <= index)
    sessions_.push_back(std::make_unique<TQVXDTPCSessionInfo>());
  return *sessions_[static_cast<size_t>(index)];
}

void TQVXDiskTablePagesCacheManager::AddReadLock(int32_t session_id, int32_t table_id) {
  ++Session(session_id).Table(table_id).read_lock_count;
}

void TQVXDiskTablePagesCacheManager::AddWriteLock(int32_t session_id, int32_t table_id) {
  ++Session(session_id).Table(table_id).write_lock_count;
}

void TQVXDiskTablePagesCacheManager::ForgetStampWhenUnlocked(TQVXDTPCTableInfo& table) {
  // With two read locks, removing one leaves a count of 1 and the stamp is kept.
  if (table.read_lock_count + table.write_lock_count != 0) return;
  table.stamp_set = false;
  table.stamp = -1;
}

void TQVXDiskTablePagesCacheManager::RemoveReadLock(int32_t session_id, int32_t table_id) {
  TQVXDTPCTableInfo& table = Session(session_id).Table(table_id);
  // Removing a lock that is not held leaves the count at 0, but the stamp is still forgotten.
  if (table.read_lock_count > 0) --table.read_lock_count;
  ForgetStampWhenUnlocked(table);
}

void TQVXDiskTablePagesCacheManager::RemoveWriteLock(int32_t session_id, int32_t table_id) {
  TQVXDTPCTableInfo& table = Session(session_id).Table(table_id);
  if (table.write_lock_count > 0) --table.write_lock_count;
  ForgetStampWhenUnlocked(table);
}

bool TQVXDiskTablePagesCacheManager::IsTableStampSet(int32_t session_id, int32_t table_id) {
  return Session(session_id).Table(table_id).stamp_set;
}

void TQVXDiskTablePagesCacheManager::SetTableStamp(int32_t session_id, int32_t table_id, int32_t stamp) {
  TQVXDTPCTableInfo& table = Session(session_id).Table(table_id);
  // A stamp read while the session holds no read or write lock may be stale by the time the
  // next lock is granted (another process may commit in between), and nothing would ever forget
  // it: the counters read under the next lock must come from the file.
  if (table.stamp_set || table.read_lock_count + table.write_lock_count == 0) return;
  table.stamp = stamp;
  table.stamp_set = true;
}

void TQVXDiskTablePagesCacheManager::PushCurrentTable(int32_t session_id, int32_t table_id) {
  Session(session_id).TablesInUse().push_back(table_id);
}

void TQVXDiskTablePagesCacheManager::PopCurrentTable(int32_t session_id, int32_t table_id) {
  std::vector<int32_t>& tables = Session(session_id).TablesInUse();
  auto where = std::find(tables.begin(), tables.end(), table_id);
  // Only the first occurrence is erased; duplicates pushed earlier stay in the list.
  if (where != tables.end()) tables.erase(where);
}

bool TQVXDiskTablePagesCacheManager::GetCurrentTableStamp(int32_t session_id, int32_t& table_id,
                                                          int32_t& stamp) {
  TQVXDTPCSessionInfo& session = Session(session_id);
  if (session.TablesInUse().empty()) return false;
  // table_id is written even when the result is false.
  table_id = session.TablesInUse().back();
  return GetTableStamp(session_id, table_id, stamp);
}

bool TQVXDiskTablePagesCacheManager::GetTableStamp(int32_t session_id, int32_t table_id, int32_t& stamp) {
  const TQVXDTPCTableInfo& table = Session(session_id).Table(table_id);
  // Written even when the result is false; after a forget this is -1.
  stamp = table.stamp;
  return table.read_lock_count + table.write_lock_count > 0 && table.stamp_set;
}

}  // namespace qvx
