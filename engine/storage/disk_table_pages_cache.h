#pragma once
// TQVXDiskTablePagesCacheManager: per session and table, the read and write table locks held
// and the table change stamp under which the session's cached pages were validated. While a
// session holds a lock on a table the table cannot change under it, so a cached page validated
// under the current stamp needs no new look at the file (multi-user database files).

#include <cstdint>
#include <memory>
#include <vector>

namespace qvx {

struct TQVXDTPCTableInfo {
  int32_t table_id = 0;
  int32_t read_lock_count = 0;
  int32_t write_lock_count = 0;
  bool stamp_set = false;
  int32_t stamp = -1;
};

class TQVXDTPCSessionInfo {
 public:
  TQVXDTPCTableInfo& Table(int32_t table_id);
  std::vector<int32_t>& TablesInUse() { return tables_in_use_; }

 private:
  std::vector<TQVXDTPCTableInfo> tables_;
  std::vector<int32_t> tables_in_use_;  // in the order pushed; duplicates allowed
};

class TQVXDiskTablePagesCacheManager {
 public:
  void AddReadLock(int32_t session_id, int32_t table_id);
  void AddWriteLock(int32_t session_id, int32_t table_id);
  // The count - 1 when above 0; when no lock is left the stamp is forgotten.
  void RemoveReadLock(int32_t session_id, int32_t table_id);
  void RemoveWriteLock(int32_t session_id, int32_t table_id);
  bool IsTableStampSet(int32_t session_id, int32_t table_id);
  // Stores the stamp only when none is set and the session holds a read or write lock on the
  // table; without a lock a stamp can go stale unnoticed.
  void SetTableStamp(int32_t session_id, int32_t table_id, int32_t stamp);
  void PushCurrentTable(int32_t session_id, int32_t table_id);
  // Removes the first occurrence of the table from the session's tables in use.
  void PopCurrentTable(int32_t session_id, int32_t table_id);
  // The table pushed last and its stamp; true only while the session holds a lock on it and a
  // stamp is set.
  bool GetCurrentTableStamp(int32_t session_id, int32_t& table_id, int32_t& stamp);
  // The stamp of one table; true only while the session holds a lock on it and a stamp is set.
  bool GetTableStamp(int32_t session_id, int32_t table_id, int32_t& stamp);

 private:
  TQVXDTPCSessionInfo& Session(int32_t session_id);
  void ForgetStampWhenUnlocked(TQVXDTPCTableInfo& table);

  std::vector<std::unique_ptr<TQVXDTPCSessionInfo>> sessions_;  // indexed by session id + 2
};

}  // namespace qvx
