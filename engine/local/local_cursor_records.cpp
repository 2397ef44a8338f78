// The local cursor's record operations: field copies, empty records, navigation, filters and
// searches, and the edit, post, delete and cancel protocol with its multi-user locks.

#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_read_lock_release.h"
#include "engine/expressions/cursor_condition.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_fields.h"
#include "engine/values/qvx_variant.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The record part of a record buffer, kept aside while the record is read again.
class SavedRecord {
 public:
  // Keeps a copy of the first size bytes of the buffer, which must hold at least that many; size_
  // is remembered so PutBack writes back exactly as many bytes as were taken.
  SavedRecord(const uint8_t* buffer, int32_t size) : bytes_(buffer, buffer + size), size_(size) {}
  // Puts the kept bytes back over the buffer's record part, undoing whatever a re-read of the
  // record wrote there.
  void PutBack(uint8_t* buffer) const { std::memcpy(buffer, bytes_.data(), static_cast<size_t>(size_)); }
  // The kept bytes, compared with a freshly re-read record to tell whether another session changed
  // it.
  const uint8_t* Data() const { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
  int32_t size_;
};

}  // namespace

// ---- fields and empty records ------------------------------------------------------------------

int32_t TQVXLocalCursor::VisibleToTableField(int32_t field_no, int32_t error_code) const {
  // Valid numbers run from 0 to count - 1: with 5 visible fields, 5 or -1 raises, using the
  // caller's own error code so each operation reports its own failure.
  if (field_no < 0 || field_no >= VisibleFieldDefs().GetCount()) {
    throw EQVXException(error_code, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, VisibleFieldDefs().GetCount()});
  }
  // A visible field number is only an index into the visible definitions; every buffer access goes
  // by the table field number it maps to.
  return VisibleFieldDefs().GetFieldDef(field_no)->TableFieldNo();
}

void TQVXLocalCursor::CopyFieldValue(int32_t field_no, bool by_table_field_no, int32_t target_field_no,
                                     TQVXLocalCursor& target) {
  // Plans and copies in one go; the two-step form lets a plan be reused for many records.
  CopyFieldValue(PlanFieldCopy(field_no, by_table_field_no, target_field_no, target), target);
}

TQVXFieldCopy TQVXLocalCursor::PlanFieldCopy(int32_t field_no, bool by_table_field_no,
                                             int32_t target_field_no, const TQVXLocalCursor& target) const {
  TQVXFieldCopy copy;
  copy.SourceField = field_no;
  // With by_table_field_no the source number is already a table field and is only range-checked;
  // otherwise it is mapped like a visible number. The target is always given by visible number.
  if (by_table_field_no) {
    if (field_no < 0 || field_no >= FieldDefs().GetCount()) {
      throw EQVXException(10501, "Invalid field number - FieldNo = %d, FieldCount = %d",
                          {field_no, FieldDefs().GetCount()});
    }
  } else {
    copy.SourceField = VisibleToTableField(field_no, 10501);
  }
  copy.TargetField = target.VisibleToTableField(target_field_no, 10502);
  const TQVXFieldDef& source_def = *FieldDefs().GetFieldDef(copy.SourceField);
  const TQVXFieldDef& target_def = *target.FieldDefs().GetFieldDef(copy.TargetField);
  // A raw byte copy is planned only for non-BLOB fields whose base type and buffer size match: two
  // 8-byte fields of one base type copy 8 bytes, while differing sizes go through a value
  // conversion.
  copy.Bytes = !IsBlobFieldType(source_def.FieldType()) && source_def.BaseType() == target_def.BaseType() &&
               source_def.BufferSize() == target_def.BufferSize();
  copy.SourceOffset = source_def.BufferOffset();
  copy.TargetOffset = target_def.BufferOffset();
  // Taken from the source; it equals the target's size whenever Bytes is set, the only case that
  // copies it.
  copy.Size = source_def.BufferSize();
  return copy;
}

void TQVXLocalCursor::CopyFieldValue(const TQVXFieldCopy& copy, TQVXLocalCursor& target) {
  uint8_t* target_buffer = target.RecordBuffer();
  // A null source makes the target null without touching its value bytes.
  if (IsFieldNull(RecordBuffer(), copy.SourceField)) {
    SetFieldNull(target_buffer, copy.TargetField, true);
    return;
  }
  if (copy.Bytes) {
    std::memcpy(target_buffer + copy.TargetOffset, RecordBuffer() + copy.SourceOffset,
                static_cast<size_t>(copy.Size));
    // The target may have been null before, so its null flag is cleared after the bytes land.
    SetFieldNull(target_buffer, copy.TargetField, false);
    return;
  }
  if (IsBlobFieldType(FieldDefs().GetFieldDef(copy.SourceField)->FieldType())) {
    // Stored bytes go over as they are, without decompressing and compressing again.
    TQVXBLOBHeader header;
    TQVXValueBuffer data;
    // The source table reads the field's stored header and bytes, and the target's table writes
    // them into the target buffer for the target field.
    RequireTable(20221, "Pointer is nil").GetBlobData(this, copy.SourceField, RecordBuffer(), header, data);
    target.RequireTable(20221, "Pointer is nil")
        .SetBlobData(&target, copy.TargetField, target_buffer, header, data.Data());
    return;
  }
  TQVXVariant value;
  // The fallback for differing types or sizes: the value is read as a variant and converted on
  // setting.
  GetFieldValue(value, copy.SourceField, true);
  target.SetFieldValue(value, copy.TargetField, true, target_buffer);
}

void TQVXLocalCursor::InitRecord(uint8_t* buffer, bool apply_defaults) {
  // The base class fills the buffer without defaults; defaults come from the field manager only
  // when asked for, on a non-temporary cursor with table data.
  TQVXCursor::InitRecord(buffer, false);
  if (Options().Temporary != 0 || !apply_defaults || table_data_ == nullptr) return;
  table_data_->FieldManager()->ApplyDefaults(session_, buffer);
}

void TQVXLocalCursor::FreeRecordBuffer(uint8_t*& buffer) {
  // A null buffer is left alone; otherwise the table data frees its part before the base class
  // frees the buffer itself.
  if (buffer == nullptr) return;
  if (table_data_ != nullptr) table_data_->FreeRecordBuffer(buffer);
  TQVXCursor::FreeRecordBuffer(buffer);
}

// ---- navigation and searches -------------------------------------------------------------------

int64_t TQVXLocalCursor::GetRecordCount() {
  // Each of these calls goes through RequireTable with code 20221, then hands the cursor to the
  // table data.
  return RequireTable(20221, "Pointer is nil").GetRecordCount(*this);
}

void TQVXLocalCursor::SetRecNo(int64_t rec_no) {
  RequireTable(20221, "Pointer is nil").SetRecNo(*this, rec_no);
}

int64_t TQVXLocalCursor::GetRecNo() {
  return RequireTable(20221, "Pointer is nil").GetRecNo(*this);
}

TQVXGetResult TQVXLocalCursor::GetRecord(TQVXGetMode mode) {
  TableDataLock lock(*this);
  // Reads into the cursor's record buffer; the record id is stored only when a record was read.
  const TQVXGetResult result = table_data_->GetRecord(*this, mode);
  // The buffer names the record it holds: an update or delete takes the record from there.
  if (result == grOK) CurrentRecordID().Store(RecordBuffer() + RecordIDOffset());
  return result;
}

void TQVXLocalCursor::SetDistinct(const std::vector<std::string>& field_names,
                                  const std::vector<std::string>& desc_fields,
                                  const std::vector<std::string>& case_insensitive_fields) {
  TableDataLock lock(*this);
  bool created = false;
  std::string index_name;
  // A temporary index over the named fields is made and selected, and the distinct count is the
  // number of fields named, so distinctness spans all of them.
  CreateTemporaryIndex(field_names, desc_fields, case_insensitive_fields, created, index_name);
  SetIndexByName(index_name);
  SetDistinctFieldCount(static_cast<int32_t>(field_names.size()));
}

void TQVXLocalCursor::SetFilter(const std::string& text, bool case_insensitive, bool partial_compare) {
  // The cursor keeps the condition; passing nullptr, as ClearFilter does, drops it.
  SetFilterExpression(std::make_unique<TQVXCursorCondition>(*this, text, case_insensitive, partial_compare));
}

void TQVXLocalCursor::ClearFilter() {
  SetFilterExpression(nullptr);
}

bool TQVXLocalCursor::Locate(const std::string& field_names, const rtl::Variant& key_values,
                             bool case_insensitive, bool partial_key) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  // The condition lives only for this search and is released when Locate returns.
  std::unique_ptr<TQVXCursorCondition> condition =
      TQVXCursorCondition::LocateCondition(*this, field_names, key_values, case_insensitive, partial_key);
  return table.Locate(*this, condition.get());
}

bool TQVXLocalCursor::GotoKey(TQVXScanConditionKind kind) {
  return RequireTable(20221, "Pointer is nil").FindKey(*this, kind);
}

bool TQVXLocalCursor::LocateByComparison(const std::string& field_name, uint8_t operator_code,
                                         const TQVXVariant& value) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  // Built on the stack: the table only uses it during the call.
  TQVXCursorCondition condition(*this, field_name, operator_code, value);
  return table.Locate(*this, &condition);
}

int64_t TQVXLocalCursor::GetLastAutoincValue(int32_t field_no) {
  return RequireTable(20221, "Pointer is nil").GetLastAutoincValue(field_no, session_);
}

// ---- auto-commit brackets and constraints ------------------------------------------------------

void TQVXLocalCursor::BeginAutoCommit() {
  // Only outside a transaction is a pending auto-commit marked; inside one, the transaction's own
  // commit or rollback decides.
  if (!InTransaction()) auto_commit_pending_ = 1;
}

void TQVXLocalCursor::EndAutoCommit() {
  // Clearing the flag first makes a second End or Cancel a no-op; only disk tables have changes to
  // commit.
  if (InTransaction() || auto_commit_pending_ == 0) return;
  auto_commit_pending_ = 0;
  if (table_data_ != nullptr && table_data_->IsDiskTable()) table_data_->CommitChanges(SessionID(), false);
}

void TQVXLocalCursor::CancelAutoCommit() {
  if (InTransaction() || auto_commit_pending_ == 0) return;
  auto_commit_pending_ = 0;
  if (table_data_ != nullptr && table_data_->IsDiskTable()) table_data_->CancelChanges(SessionID(), false);
}

bool TQVXLocalCursor::CheckConstraints(bool is_insert) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  // Returns the manager's verdict; PostBody calls the same check with a last argument of true,
  // ignores the return and relies on exceptions.
  return table.ConstraintManager()->CheckConstraints(SessionID(), RecordBuffer(), OldRecordBuffer(),
                                                     is_insert, CurrentRecordID(), false);
}

// ---- record changes ------------------------------------------------------------------------------

void TQVXLocalCursor::SetCurrentRecordID(const TQVXRecordID& record_id) {
  // Only the current record id of the saved position changes; the rest is restored as it was.
  TQVXCursorPosition position = SavePosition();
  position.CurrentRecordID = record_id;
  RestorePosition(position);
}

void TQVXLocalCursor::EditRecord() {
  TableDataLock lock(*this);
  result_code_ = rcOK;
  // Temporary tables cannot be edited and get their own result code, with no locks taken.
  if (IsTemporaryTable()) {
    result_code_ = rcTemporaryEdit;
    return;
  }
  // Without a multi-user disk table no other process can interfere, so nothing is locked or
  // re-read and the result stays rcOK.
  TQVXDiskTableData* table = MultiUserDiskTable();
  if (table == nullptr) return;
  const TQVXTableLockType kind = InTransaction() ? ltTransactionWrite : ltEdit;
  // Table lock first, then the record lock; if the record lock is refused the table lock goes too,
  // so a refusal leaves nothing held.
  if (!LockTable(kind, kEditLockRetries, kEditLockDelay, false)) {
    result_code_ = rcTableLocked;
    return;
  }
  if (!LockCurrentRecord(kRecordLockRetries, kRecordLockDelay)) {
    UnlockTable(kind, false);
    result_code_ = rcRecordLocked;
    return;
  }
  // Refused or failed alike, the locks go and the client keeps its buffer.
  const SavedRecord saved(RecordBuffer(), RecordPartSize());
  // Record lock first, then the table lock: the reverse of taking them.
  auto release = [&] {
    UnlockCurrentRecord();
    UnlockTable(kind, false);
  };
  // The re-read's own read lock is taken here, so that a table another process holds for
  // writing reads as locked (-13), not as a record that is gone (-6).
  if (!table->LockTable(SessionID(), ltRead, TQVXDiskTableData::kReadLockRetries,
                        TQVXDiskTableData::kReadLockDelay, true)) {
    result_code_ = rcTableLocked;
    release();
    return;
  }
  // Held in an optional so the read lock can be dropped before any release runs on the normal
  // path.
  std::optional<TQVXTableReadLockRelease> read_lock(std::in_place, *table, SessionID());
  // After the read lock, so that it goes first: the read lock is given back last.
  rtl::ScopeGuard give_back([&] {
    saved.PutBack(RecordBuffer());
    release();
  });
  // The re-read overwrites the buffer; comparing with the kept copy finds a record deleted (-6) or
  // changed (-4) since the client read it.
  if (table->GetRecord(*this, gmCurrent) != grOK) {
    result_code_ = rcDeletedByOther;
  } else if (!table->FieldManager()->RecordsEqual(RecordBuffer(), saved.Data())) {
    result_code_ = rcModifiedByOther;
  }
  // On the normal path the guard is dismissed and the read lock dropped by hand, keeping the same
  // order as on an exception.
  give_back.Dismiss();
  read_lock.reset();
  // On success the record and edit locks stay held for the post or cancel that follows.
  if (result_code_ != rcOK) {
    saved.PutBack(RecordBuffer());
    release();
  }
}

rtl::Clock* TQVXLocalCursor::MultiUserWaitClock() const {
  TQVXDiskTableData* table = MultiUserDiskTable();
  // Null for any table that is not a multi-user disk table, as no wait on another process is
  // needed.
  return table != nullptr ? &table->DiskDatabase().FileSystem().GetClock() : nullptr;
}

bool TQVXLocalCursor::WaitForWriteLock(TQVXDiskTableData& table, TQVXTableLockType kind, int32_t attempts,
                                       uint32_t pause_ms) {
  rtl::Clock& clock = table.DiskDatabase().FileSystem().GetClock();
  // Each attempt is one try with no delay; 3 attempts give try, pause, try, pause, try, and 0
  // attempts fail at once.
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) {
      // Other sessions of this process may hold the lock: they need the database lock to
      // finish and give it back.
      UnlockTableData();
      clock.Sleep(pause_ms);
      LockTableData();
    }
    // The database lock is held again here, so the try runs under the same lock as the caller.
    if (table.LockTable(SessionID(), kind, 1, 0, false)) return true;
  }
  return false;
}

void TQVXLocalCursor::PostBody(bool is_insert) {
  TQVXTableData& table = *table_data_;
  try {
    if (is_insert && table.IsDiskTable())
      static_cast<TQVXDiskTableData&>(table).RefreshMostUpdated(SessionID());
    table.FieldManager()->ApplyAutoincs(session_, RecordBuffer());
    if (!IsTemporaryTable()) {
      table.ConstraintManager()->CheckConstraints(SessionID(), RecordBuffer(), OldRecordBuffer(), is_insert,
                                                  CurrentRecordID(), true);
    }
  } catch (const EQVXFileError&) {
    // File errors pass on; any other exception from autoincs or constraints becomes rcCheckFailed,
    // the result PostRecord keeps the edit locks for.
    throw;  // the disk failed, not a check of the record
  } catch (const std::exception& error) {
    result_code_ = rcCheckFailed;
    error_text_ = error.what();
    return;
  }
  // Writable BLOB streams are closed first, so their contents are stored in the record buffer
  // before it is written.
  FreeBLOBStreams(true);
  if (is_insert) {
    if (!table.InsertRecord(*this)) {
      result_code_ = rcInsertFailed;
      return;
    }
    // The new record's id goes into the buffer, so later updates and deletes find it there.
    CurrentRecordID().Store(RecordBuffer() + RecordIDOffset());
    RecordBuffer()[RecordIDOffset() + TQVXRecordID::kStoredSize] = 3;
    return;
  }
  // The current record id comes from the buffer, so the re-read reads the very record being
  // updated.
  SetCurrentRecordID(TQVXRecordID::Load(RecordBuffer() + RecordIDOffset()));
  const SavedRecord saved(RecordBuffer(), RecordPartSize());
  {
    // Whatever the re-read does, even on an exception, the client's edited buffer is restored
    // after it.
    auto put_back = rtl::ScopeExit([&] { saved.PutBack(RecordBuffer()); });
    if (table.GetRecord(*this, gmCurrent) != grOK) {
      result_code_ = rcDeletedByOther;
    } else if (OldRecordBuffer() != nullptr &&
               !table.FieldManager()->RecordsEqual(RecordBuffer(), OldRecordBuffer())) {
      result_code_ = rcModifiedByOther;
    }
  }
  if (result_code_ != rcOK) return;
  if (!table.UpdateRecord(*this)) result_code_ = rcUpdateFailed;
}

void TQVXLocalCursor::PostRecord(bool is_insert) {
  TableDataLock lock(*this);
  result_code_ = rcOK;
  error_text_.clear();
  TQVXDiskTableData* table = MultiUserDiskTable();
  // No other process can hold locks here, so the body runs directly.
  if (table == nullptr) {
    PostBody(is_insert);
    return;
  }
  const bool in_transaction = InTransaction();
  const TQVXTableLockType kind = in_transaction ? ltTransactionWrite : ltWrite;
  if (!WaitForWriteLock(*table, kind, kPostLockAttempts, kPostLockPause)) {
    result_code_ = rcTableLocked;
    return;
  }
  // Outside a transaction the write lock goes after every post, whatever came of it; an update's
  // record and edit locks stay only for a corrected post after -8.
  auto release = [&](bool keep_edit_locks) {
    if (!is_insert && !keep_edit_locks) {
      UnlockCurrentRecord();
      UnlockTable(ltEdit, in_transaction);
    }
    if (!in_transaction) UnlockTable(ltWrite, false);
  };
  // An exception from the body gives back every lock, edit locks included, as after a refusal.
  rtl::ScopeGuard release_on_failure([&] { release(false); });
  PostBody(is_insert);
  release_on_failure.Dismiss();
  // Only rcCheckFailed keeps the record and edit locks, so the client can correct the record and
  // post again.
  release(result_code_ == rcCheckFailed);
}

void TQVXLocalCursor::DeleteBody() {
  if (IsTemporaryTable()) {
    // Temporary tables cannot be deleted from and get their own result code.
    result_code_ = rcTemporaryDelete;
    return;
  }
  TQVXTableData& table = *table_data_;
  SetCurrentRecordID(TQVXRecordID::Load(RecordBuffer() + RecordIDOffset()));
  const SavedRecord saved(RecordBuffer(), RecordPartSize());
  bool same = false;
  {
    auto put_back = rtl::ScopeExit([&] { saved.PutBack(RecordBuffer()); });
    if (table.GetRecord(*this, gmCurrent) != grOK) {
      result_code_ = rcDeletedBeforeDelete;
    } else {
      // A delete needs the stored record byte for byte as the client last read it; any difference
      // gives rcModifiedBeforeDelete.
      same = BuffersEqual(RecordBuffer(), saved.Data(), RecordPartSize());
      if (!same) result_code_ = rcModifiedBeforeDelete;
    }
  }
  // Only an unchanged, still-present record is deleted.
  if (same && !table.DeleteRecord(*this)) result_code_ = rcDeleteFailed;
}

void TQVXLocalCursor::DeleteRecord() {
  TableDataLock lock(*this);
  result_code_ = rcOK;
  TQVXDiskTableData* table = MultiUserDiskTable();
  if (table == nullptr) {
    DeleteBody();
    return;
  }
  const bool in_transaction = InTransaction();
  const TQVXTableLockType kind = in_transaction ? ltTransactionWrite : ltWrite;
  if (!WaitForWriteLock(*table, kind, kDeleteLockAttempts, kDeleteLockPause)) {
    result_code_ = rcTableLocked;
    return;
  }
  // The record to lock is the one the buffer holds.
  SetCurrentRecordID(TQVXRecordID::Load(RecordBuffer() + RecordIDOffset()));
  // A refused record lock gives the table lock back, so nothing stays held.
  if (!LockCurrentRecord(kRecordLockRetries, kRecordLockDelay)) {
    UnlockTable(kind, false);
    result_code_ = rcRecordLocked;
    return;
  }
  // Copied so the release unlocks exactly the record that was locked, whatever the body does to
  // the current record id.
  const TQVXRecordID locked = CurrentRecordID();
  auto release = [&] {
    table->UnlockRecord(SessionID(), locked);
    if (!in_transaction) UnlockTable(ltWrite, false);
  };
  rtl::ScopeGuard release_on_failure([&] { release(); });
  DeleteBody();
  release_on_failure.Dismiss();
  release();
}

// Writable BLOB streams are dropped first, so their contents reach the buffer before its BLOBs are
// released.
void TQVXLocalCursor::CancelRecord(bool was_inserting) {
  TableDataLock lock(*this);
  result_code_ = rcOK;
  FreeBLOBStreams(true);
  if (table_data_->IsDiskTable())
    static_cast<TQVXDiskTableData*>(table_data_)->ReleaseRecordBlobs(RecordBuffer());
  // A cancelled insert leaves no record to own its BLOBs, so they are freed.
  if (was_inserting) table_data_->FreeRecordBlobs(RecordBuffer());
  // Single-user tables and cancelled inserts hold no record or edit locks to give back.
  if (MultiUserDiskTable() == nullptr || was_inserting) return;
  UnlockCurrentRecord();
  // Inside a transaction the edit lock stays until the transaction ends.
  if (!InTransaction()) UnlockTable(ltEdit, true);
}

}  // namespace qvx
