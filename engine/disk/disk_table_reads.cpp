// Reads of a disk table and its table and record locks. In a multi-user database a read runs
// under the table's read lock, after the file was found not marked as needing repair and the
// counters were read again, with the table pushed as the session's current one so that the page
// cache judges its pages against the table's stamp. A file marked by a commit cut short refuses
// every read with "needs repair" (20384), as it refuses every commit.

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_record_read_ahead.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/storage/table_locks_file.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

// The read lock for the scope of one multi-user read. Granted() is false when the lock was
// refused; everything taken is given back at the end, also after a failure.
class TQVXDiskTableData::ReadLockScope {
 public:
  ReadLockScope(TQVXDiskTableData& table, int32_t session_id, bool push_table)
      : table_(table), session_id_(session_id) {
    TQVXDiskDatabaseData& database = table_.DiskDatabase();
    granted_ = table_.LockTable(session_id_, ltRead, database.ReadLockTries(session_id_, kReadLockRetries),
                                kReadLockDelay, true);
    if (!granted_) {
      database.NoteRefusedRead(session_id_);
      return;
    }
    // A constructor that fails gets no destructor: what it took goes here.
    rtl::ScopeGuard release([&] { Release(); });
    // Where the read looks for other processes' commits it also learns of one that was cut
    // short: the pages it would read may be half written, whether or not they look damaged.
    table_.RaiseWhenMarkedForRepair(session_id_);
    table_.ReadMostUpdated(session_id_);
    if (push_table) {
      table_.DiskPageManager().TablePagesCache().PushCurrentTable(session_id_, table_.table_id_);
      pushed_ = true;
    }
    release.Dismiss();
  }
  ~ReadLockScope() { Release(); }
  ReadLockScope(const ReadLockScope&) = delete;
  ReadLockScope& operator=(const ReadLockScope&) = delete;

  bool Granted() const { return granted_; }

 private:
  void Release() noexcept {
    if (pushed_) {
      table_.DiskPageManager().TablePagesCache().PopCurrentTable(session_id_, table_.table_id_);
      pushed_ = false;
    }
    if (granted_) {
      granted_ = false;
      try {
        table_.UnlockTable(session_id_, ltRead, false);
      } catch (...) {  // a read's result stands; the lock's own failure cannot be reported from here
      }
    }
  }

  TQVXDiskTableData& table_;
  int32_t session_id_;
  bool granted_ = false;
  bool pushed_ = false;
};

namespace {

[[noreturn]] void RaiseTableLocked(int32_t error_code) {
  throw EQVXException(error_code, "Table is locked");
}

}  // namespace

TQVXGetResult TQVXDiskTableData::GetRecord(TQVXCursor& cursor, TQVXGetMode mode) {
  const TQVXGetResult result = ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return TQVXTableData::GetRecord(cursor, mode);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    // A refused lock is an error, never "no record": the caller must not take the table as empty.
    if (!read.Granted()) return grError;
    RefreshTemporaryIndexes(cursor, true);
    return TQVXTableData::GetRecord(cursor, mode);
  });
  // A record the counters promise and the pages do not hold is met as an error result, not as
  // an exception; in a file marked as needing repair it is that damage.
  if (result == grError) RaiseWhenMarkedForRepair(cursor.SessionID());
  return result;
}

bool TQVXDiskTableData::ReadEachRecord(int32_t session_id, uint8_t* row, const std::function<bool()>& visit) {
  if (MultiUserTable()) throw EQVXException(10499, "Records of a shared table are read through a cursor");
  RequireOpen(20368);
  TQVXDiskRecordManager* records = DiskRecordManager();
  const TQVXBaseFieldManager& fields = *FieldManager();
  return ReportingDamage(session_id, [&] {
    return records->ForEachStoredRecord(session_id, [&](const uint8_t* stored, const TQVXRecordID&) {
      fields.StoredRecordToBuffer(stored, row);
      CountRecordRead();
      return visit();
    });
  });
}

TQVXRowsRead TQVXDiskTableData::ReadRowsInTableOrder(TQVXCursor& cursor, int64_t most_records,
                                                     std::vector<uint8_t>& rows,
                                                     std::vector<TQVXRecordID>& ids) {
  if (MultiUserTable() || DiskRecordManager() == nullptr) return TQVXRowsRead::kRefused;
  const int32_t session_id = cursor.SessionID();
  return ReportingDamage(session_id, [&] {
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    // The records are decoded straight into the rows, which must hold all that a decode writes.
    if (cursor.DataSize() != FieldManager()->FieldDefs().GetRecordBufferSize()) return TQVXRowsRead::kRefused;
    const size_t before = ids.size();
    const bool all = DiskRecordManager()->ReadRows(session_id, most_records,
                                                   static_cast<size_t>(cursor.DataSize()), rows, ids);
    // The record past the limit was read too, as a step of the cursor would have read it.
    CountRecordsRead(static_cast<int64_t>(ids.size() - before) + (all ? 0 : 1));
    return all ? TQVXRowsRead::kRead : TQVXRowsRead::kTooMany;
  });
}

bool TQVXDiskTableData::VisitQualifyingRecords(TQVXCursor& cursor,
                                               const std::function<void(const uint8_t*)>& visit,
                                               int64_t walk_hit_limit) {
  if (MultiUserTable()) return false;
  return ReportingDamage(cursor.SessionID(), [&] {
    return TQVXTableData::VisitQualifyingRecords(cursor, visit, walk_hit_limit);
  });
}

bool TQVXDiskTableData::ForEachStoredPage(
    int32_t session_id, const std::function<bool(const uint8_t*, const TQVXRecordID*, int32_t)>& visit) {
  if (MultiUserTable()) throw EQVXException(10499, "Records of a shared table are read through a cursor");
  RequireOpen(20368);
  TQVXDiskRecordManager* records = DiskRecordManager();
  return ReportingDamage(session_id, [&] {
    return records->ForEachStoredPage(session_id,
                                      [&](const uint8_t* stored, const TQVXRecordID* ids, int32_t count) {
                                        for (int32_t i = 0; i < count; ++i) CountRecordRead();
                                        return visit(stored, ids, count);
                                      });
  });
}

std::unique_ptr<TQVXRecordReadAhead> TQVXDiskTableData::BeginRecordReadAhead(int32_t session_id,
                                                                             int32_t window_bytes) {
  if (MultiUserTable() || DiskRecordManager() == nullptr) return nullptr;
  return std::make_unique<TQVXDiskRecordReadAhead>(*this, *DiskRecordManager(), session_id, window_bytes);
}

bool TQVXDiskTableData::WalkIndex(TQVXCursor& cursor, TQVXIndexWalkVisitor& visitor) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return TQVXTableData::WalkIndex(cursor, visitor);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    // The caller steps the cursor instead, and meets the refusal as a read does.
    if (!read.Granted()) return false;
    RefreshTemporaryIndexes(cursor, true);
    return TQVXTableData::WalkIndex(cursor, visitor);
  });
}

template <typename Read>
bool TQVXDiskTableData::ReadRunOfIndex(TQVXCursor& cursor, const Read& read_run) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return read_run();
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    // The caller reads through the cursor instead, and meets the refusal as a read does.
    if (!read.Granted()) return false;
    RefreshTemporaryIndexes(cursor, true);
    return read_run();
  });
}

bool TQVXDiskTableData::ReadKeyRun(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                                   TQVXKeyRun& run) {
  return ReadRunOfIndex(cursor,
                        [&] { return TQVXTableData::ReadKeyRun(cursor, key_buffer, key_field_count, run); });
}

bool TQVXDiskTableData::ReadRangeRun(TQVXCursor& cursor, const TQVXScanSearchCondition& start,
                                     const TQVXScanSearchCondition* stop, TQVXKeyRun& run) {
  return ReadRunOfIndex(cursor, [&] { return TQVXTableData::ReadRangeRun(cursor, start, stop, run); });
}

bool TQVXDiskTableData::ReadFirstKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer,
                                        int32_t key_field_count, TQVXKeyRowWalk& walk, uint8_t* row) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable())
      return TQVXTableData::ReadFirstKeyRow(cursor, key_buffer, key_field_count, walk, row);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20215);
    RefreshTemporaryIndexes(cursor, true);
    return TQVXTableData::ReadFirstKeyRow(cursor, key_buffer, key_field_count, walk, row);
  });
}

bool TQVXDiskTableData::ReadNextKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                                       TQVXKeyRowWalk& walk, uint8_t* row) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable())
      return TQVXTableData::ReadNextKeyRow(cursor, key_buffer, key_field_count, walk, row);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20215);
    RefreshTemporaryIndexes(cursor, true);
    return TQVXTableData::ReadNextKeyRow(cursor, key_buffer, key_field_count, walk, row);
  });
}

bool TQVXDiskTableData::Locate(TQVXCursor& cursor, TQVXRecordCondition* expression) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return TQVXTableData::Locate(cursor, expression);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20214);
    RefreshTemporaryIndexes(cursor, true);
    return TQVXTableData::Locate(cursor, expression);
  });
}

bool TQVXDiskTableData::FindKey(TQVXCursor& cursor, TQVXScanConditionKind kind) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return TQVXTableData::FindKey(cursor, kind);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20215);
    RefreshTemporaryIndexes(cursor, true);
    return TQVXTableData::FindKey(cursor, kind);
  });
}

void TQVXDiskTableData::SetRecNo(TQVXCursor& cursor, int64_t rec_no) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return TQVXTableData::SetRecNo(cursor, rec_no);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20216);
    TQVXTableData::SetRecNo(cursor, rec_no);
  });
}

int64_t TQVXDiskTableData::GetRecNo(TQVXCursor& cursor) {
  return ReportingDamage(cursor.SessionID(), [&] {
    if (!MultiUserTable()) return TQVXTableData::GetRecNo(cursor);
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20217);
    return TQVXTableData::GetRecNo(cursor);
  });
}

void TQVXDiskTableData::SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) {
  return ReportingDamage(cursor.SessionID(), [&] {
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    if (!MultiUserTable()) {
      DiskRecordManager()->RecNoToRecordID(cursor.SessionID(), PositionOf(cursor).CurrentRecordID, rec_no);
      return;
    }
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20219);
    DiskRecordManager()->RecNoToRecordID(cursor.SessionID(), PositionOf(cursor).CurrentRecordID, rec_no);
  });
}

int64_t TQVXDiskTableData::GetRecNoPhysical(TQVXCursor& cursor) {
  return ReportingDamage(cursor.SessionID(), [&] {
    TQVXTableLock lock(*this);
    RequireOpen(20368);
    int64_t rec_no = -1;
    if (!MultiUserTable()) {
      DiskRecordManager()->RecordIDToRecNo(cursor.SessionID(), cursor.CurrentRecordID(), rec_no);
      return rec_no;
    }
    ReadLockScope read(*this, cursor.SessionID(), true);
    if (!read.Granted()) RaiseTableLocked(20220);
    DiskRecordManager()->RecordIDToRecNo(cursor.SessionID(), cursor.CurrentRecordID(), rec_no);
    return rec_no;
  });
}

int64_t TQVXDiskTableData::GetPhysicalRecordCount(TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  RequireOpen(20368);
  if (!MultiUserTable() || cursor == nullptr) return RecordManager()->RecordCount();
  // The count is the counters file's: no page is read, so the table is not pushed.
  ReadLockScope read(*this, cursor->SessionID(), false);
  if (!read.Granted()) RaiseTableLocked(20218);
  return RecordManager()->RecordCount();
}

// --- table and record locks ---

TQVXDatabaseTableLockManager& TQVXDiskTableData::LockManager() const {
  TQVXDatabaseTableLockManager* manager = database_->TableLockManager();
  if (manager == nullptr || !locks_file_) throw EQVXException(20369, "Table '%s' is not open", {TableName()});
  return *manager;
}

bool TQVXDiskTableData::LockTable(int32_t session_id, TQVXTableLockType kind, int32_t retries,
                                  uint32_t delay_ms, bool flag) {
  if (!MultiUserTable()) return true;
  if (!LockManager().LockTable(session_id, kind, *locks_file_, retries, delay_ms, false, flag)) {
    return false;
  }
  TQVXDiskTablePagesCacheManager& cache = DiskPageManager().TablePagesCache();
  if (kind == ltRead) cache.AddReadLock(session_id, table_id_);
  if (kind == ltWrite) cache.AddWriteLock(session_id, table_id_);
  if (kind == ltRead || kind == ltWrite) ++stamp_locks_[session_id];
  return true;
}

bool TQVXDiskTableData::UnlockTable(int32_t session_id, TQVXTableLockType kind, bool ignore_missing) {
  if (!MultiUserTable()) return true;
  if (!LockManager().UnlockTable(session_id, kind, false, ignore_missing, *locks_file_)) {
    return false;
  }
  TQVXDiskTablePagesCacheManager& cache = DiskPageManager().TablePagesCache();
  if (kind == ltRead) cache.RemoveReadLock(session_id, table_id_);
  if (kind == ltWrite) cache.RemoveWriteLock(session_id, table_id_);
  if ((kind == ltRead || kind == ltWrite) && stamp_locks_[session_id] > 0) --stamp_locks_[session_id];
  return true;
}

bool TQVXDiskTableData::LockRecord(int32_t session_id, const TQVXRecordID& record_id, int32_t retries,
                                   uint32_t delay_ms) {
  if (!MultiUserTable()) return true;
  return LockManager().LockRecord(session_id, *locks_file_, record_id, retries, delay_ms);
}

bool TQVXDiskTableData::UnlockRecord(int32_t session_id, const TQVXRecordID& record_id) {
  if (!MultiUserTable()) return true;
  return LockManager().UnlockRecord(session_id, *locks_file_, record_id);
}

}  // namespace qvx
