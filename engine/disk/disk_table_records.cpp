// Record changes of a disk table (insert, update, delete) with their BLOBs, index entries and
// counters, and record numbers in physical order.

#include <algorithm>
#include <cstddef>

#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_record_append.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_stored_record_copy.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_bitmap.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

void TQVXDiskTableData::CommitOutsideTransaction(TQVXCursor& cursor) {
  if (!cursor.InTransaction()) CommitChanges(cursor.SessionID(), false);
}

void TQVXDiskTableData::RaiseWhenMarkedForRepair(int32_t session_id) {
  database_->RaiseWhenMarkedForRepair(session_id);
}

void TQVXDiskTableData::RollBackFailedChange(TQVXCursor& cursor) noexcept {
  if (TQVXDiskRecordManager* records = DiskRecordManager()) records->ForgetAppendPage();
  if (blob_manager_ != nullptr) blob_manager_->ForgetAppendPage();
  // Inside a transaction the caller's rollback undoes the change with the rest of it.
  if (cursor.InTransaction()) return;
  try {
    CancelChanges(cursor.SessionID(), false);
  } catch (...) {  // the first failure is the one to report
  }
  // The counters are read again even when giving pages back failed: otherwise the count would
  // keep the record that was not stored, and the next commit would save it.
  try {
    ReadMostUpdated(cursor.SessionID());
  } catch (...) {  // the first failure is the one to report
  }
}

void TQVXDiskTableData::RefreshTemporaryIndexes(TQVXCursor& cursor, bool commit_when_rebuilt) {
  bool rebuilt = false;
  IndexManager()->RefreshTemporaryIndexes(&cursor, rebuilt);
  if (rebuilt && commit_when_rebuilt) temporary_page_manager_->ApplySessionPages(cursor.SessionID());
}

void TQVXDiskTableData::UpdateFilterBit(TQVXCursor& cursor, const TQVXRecordID& record_id, bool passes) {
  if (!cursor.FilterBitmap() || !cursor.FilterBitmap()->Built()) return;
  if (passes) {
    cursor.FilterBitmap()->IncludeRecord(record_id);
  } else {
    cursor.FilterBitmap()->ExcludeRecord(record_id);
  }
}

template <class Change>
bool TQVXDiskTableData::ChangeRecord(TQVXCursor& cursor, Change&& change) {
  return ReportingDamage(cursor.SessionID(), [&] {
    TQVXTableLock lock(*this);
    const int32_t session_id = cursor.SessionID();
    rtl::ScopeGuard roll_back([&] { RollBackFailedChange(cursor); });
    if (MultiUserTable()) {
      // A change reads the stored record and the indexes first: in a file that a commit cut
      // short they may be half written, so it is refused as a read is.
      RaiseWhenMarkedForRepair(session_id);
      // Another process may have changed the counters since this one read them; saving stale
      // ones would lose its records from the count.
      ReadMostUpdated(session_id);
      RefreshTemporaryIndexes(cursor, false);
    }
    if (!change(session_id)) {
      // Still guarded: a rollback that fails here is tried once more on the way out.
      RollBackFailedChange(cursor);
      roll_back.Dismiss();
      return false;
    }
    roll_back.Dismiss();
    return true;
  });
}

std::unique_ptr<TQVXRecordAppend> TQVXDiskTableData::BeginRecordAppend() {
  if (MultiUserTable() || DiskRecordManager() == nullptr) return nullptr;
  return std::make_unique<TQVXDiskRecordAppend>(*this, *DiskRecordManager(), blob_manager_.get());
}

std::unique_ptr<TQVXStoredRecordCopy> TQVXDiskTableData::BeginStoredRecordCopy(TQVXTableData& source,
                                                                               int32_t source_session_id,
                                                                               TQVXCursor& target) {
  if (!source.IsDiskTable()) return nullptr;
  return TQVXDiskStoredRecordCopy::Plan(static_cast<TQVXDiskTableData&>(source), source_session_id, *this,
                                        target);
}

void TQVXDiskTableData::AppendStoredRecord(int32_t session_id, const uint8_t* stored, const uint8_t* row) {
  if (AppendStoredRecords(session_id, stored, 1, row, 0) < 1) RaiseAppendFailure(session_id);
}

int32_t TQVXDiskTableData::AppendStoredRecords(int32_t session_id, const uint8_t* stored, int32_t count,
                                               const uint8_t* rows, int32_t row_size) {
  return ReportingDamage(session_id, [&] {
    appended_ids_.resize(static_cast<size_t>(std::max(count, 0)));
    const int32_t stored_count =
        DiskRecordManager()->InsertStoredRecords(session_id, stored, count, appended_ids_.data());
    // Inside the copy's transaction its rollback undoes the rest of a failed one; the runs choose
    // their pages anew.
    if (stored_count < count && blob_manager_ != nullptr) blob_manager_->ForgetAppendPage();
    for (int32_t i = 0; i < stored_count; ++i) {
      IndexManager()->InsertRecordKeys(session_id, rows + static_cast<ptrdiff_t>(i) * row_size,
                                       appended_ids_[static_cast<size_t>(i)]);
    }
    // The copy's transaction commits the counters once, with the keys that follow the rows.
    if (stored_count > 0) KeepCountersOwed(session_id);
    return stored_count;
  });
}

void TQVXDiskTableData::RaiseAppendFailure(int32_t session_id) {
  ReportingDamage(session_id, [&] {
    if (std::exception_ptr cause = DiskRecordManager()->LastInsertError()) std::rethrow_exception(cause);
  });
  throw EQVXException(10499, "The record could not be stored");
}

bool TQVXDiskTableData::InsertRecord(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(20135, "Nil pointer occured");
  if (cursor.RecordBuffer() == nullptr) throw EQVXException(20136, "Nil pointer occured");
  return ChangeRecord(cursor, [&](int32_t session_id) {
    blob_manager_->FlushRecordBlobs(session_id, cursor.RecordBuffer());
    TQVXRecordID record_id;
    if (!RecordManager()->InsertRecord(session_id, cursor.RecordBuffer(), record_id)) {
      if (std::exception_ptr cause = DiskRecordManager()->LastInsertError()) std::rethrow_exception(cause);
      return false;
    }
    RecordInserted(cursor, record_id);
    // Rows whose keys follow them (a copy into a new table, in its own transaction) leave the
    // counters to the end of the copy: the transaction commits them once, with the keys.
    if (cursor.InTransaction() && !MultiUserTable() && IndexManager()->KeysDeferred(session_id)) {
      KeepCountersOwed(session_id);
    } else {
      SaveMostUpdated(session_id);
    }
    CommitOutsideTransaction(cursor);
    return true;
  });
}

bool TQVXDiskTableData::UpdateRecord(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(20138, "Nil pointer occured");
  if (cursor.RecordBuffer() == nullptr) throw EQVXException(20139, "Nil pointer occured");
  const TQVXRecordID record_id = cursor.CurrentRecordID();
  return ChangeRecord(cursor, [&](int32_t session_id) {
    // The keys to move are those of the stored record, whatever the cursor remembers of it.
    TQVXValueBuffer stored;
    if (!FetchStoredRecord(session_id, record_id, stored)) return false;
    IndexManager()->UpdateRecordKeys(session_id, stored.Data(), cursor.RecordBuffer(), record_id, 1);
    // The record stores the references of its values: they are written first.
    blob_manager_->FlushRecordBlobs(session_id, cursor.RecordBuffer());
    if (!RecordManager()->UpdateRecord(session_id, cursor.RecordBuffer(), record_id)) return false;
    IndexManager()->UpdateRecordKeys(session_id, stored.Data(), cursor.RecordBuffer(), record_id, 0);
    if (cursor.IsRestricted()) UpdateFilterBit(cursor, record_id, RecordPassesCursor(cursor));
    SaveMostUpdated(session_id);
    CommitOutsideTransaction(cursor);
    return true;
  });
}

bool TQVXDiskTableData::DeleteRecord(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(20137, "Nil pointer occured");
  const TQVXRecordID record_id = cursor.CurrentRecordID();
  return ChangeRecord(cursor, [&](int32_t session_id) {
    TQVXValueBuffer record;
    if (!FetchStoredRecord(session_id, record_id, record)) return false;
    TQVXRecordID neighbour;
    const bool have_neighbour = FindDeletionNeighbour(cursor, record, neighbour);

    blob_manager_->FreeRecordStoredBlobs(session_id, record.Data());
    IndexManager()->DeleteRecordKeys(session_id, record.Data(), record_id);
    TQVXRecordID deleted = record_id;
    if (!RecordManager()->DeleteRecord(session_id, deleted)) return false;
    SaveMostUpdated(session_id);
    CommitOutsideTransaction(cursor);
    if (cursor.FilterBitmap() && cursor.FilterBitmap()->Built()) {
      const bool was_current = !cursor.FilterBitmap()->IsOutdated();
      cursor.FilterBitmap()->ExcludeRecord(record_id);
      if (was_current) cursor.FilterBitmap()->SetChangeStamp(RecordManager()->ChangeStamp());
    }
    StandAfterDeletion(cursor, have_neighbour, neighbour);
    return true;
  });
}

int64_t TQVXDiskTableData::GetRecordNoLimit(int32_t session_id) {
  TQVXDiskRecordManager* records = DiskRecordManager();
  if (records == nullptr) return 1;
  int32_t last_page_no = -1;
  if (!records->RecordPageIndex().LastPage(session_id, last_page_no) || last_page_no < 0) return 1;
  return (static_cast<int64_t>(last_page_no) + 1) * records->RecordsPerPage();
}

int64_t TQVXDiskTableData::RecordIDToRecordNo(const TQVXRecordID& record_id) const {
  const TQVXDiskRecordManager* records = DiskRecordManager();
  const int64_t per_page = records != nullptr ? records->RecordsPerPage() : 0;
  return static_cast<int64_t>(record_id.PageNo) * per_page + static_cast<uint16_t>(record_id.Slot);
}

void TQVXDiskTableData::RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const {
  const TQVXDiskRecordManager* records = DiskRecordManager();
  const int64_t per_page =
      records != nullptr && records->RecordsPerPage() > 0 ? records->RecordsPerPage() : 1;
  record_id =
      TQVXRecordID{static_cast<int32_t>(record_no / per_page), static_cast<int16_t>(record_no % per_page)};
}

int64_t TQVXDiskTableData::GetLastAutoincValue(int32_t field_no, TQVXBaseSession* session) {
  TQVXTableLock lock(*this);
  RequireOpen(20367);
  return FieldManager()->LastAutoincValue(session, field_no);
}

}  // namespace qvx
