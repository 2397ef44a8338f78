/*
 * Ties together a table's field, index, constraint and record managers and its database services.
 * Locking, object ids and the applying or cancelling of session pages go to the database and its
 * page manager. Cursor reads pass through FetchCursorRecord. For a restricted cursor it searches
 * with the cursor's filter bitmap. Otherwise it fetches through the index or the record manager.
 * Each successful step is counted by CountWalkStep, which throws when a walk takes more steps than
 * the table can hold. FindKey, Locate, SetRecNo and GetRecNo each choose between index order,
 * filter bitmap rank and physical order. SetIndexDefs and SetConstraintDefs use managers that must
 * already be set.
 */
#include "engine/table/table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/database_services.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_manager.h"
#include "engine/table/session.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

// Only a pointer to the services is kept, so the services must outlive the table data.
TQVXTableData::TQVXTableData(TQVXDatabaseServices& database_data) : database_data_(&database_data) {}

TQVXTableData::~TQVXTableData() = default;

// The table has no lock of its own. Locking it takes the whole database's lock.
void TQVXTableData::Lock() {
  database_data_->Lock();
}
void TQVXTableData::Unlock() {
  database_data_->Unlock();
}

int32_t TQVXTableData::GetNextObjectID() {
  return database_data_->GetNextObjectID();
}

// An empty list draws no ids.
void TQVXTableData::AssignObjectIDs(TQVXMetaObjectDefs& defs) {
  if (defs.GetCount() == 0) return;
  // One draw for the whole list: a disk file's counter is locked, read and written once.
  const int32_t first = database_data_->GetNextObjectIDs(defs.GetCount());
  // Ids are consecutive. For example, three defs and a first id of 40 get 40, 41 and 42.
  for (int32_t i = 0; i < defs.GetCount(); ++i) defs.GetItem(i)->SetObjectID(first + i);
}

void TQVXTableData::SetFieldManager(std::unique_ptr<TQVXBaseFieldManager> manager) {
  field_manager_ = std::move(manager);
}
void TQVXTableData::SetIndexManager(std::unique_ptr<TQVXBaseIndexManager> manager) {
  index_manager_ = std::move(manager);
}
void TQVXTableData::SetConstraintManager(std::unique_ptr<TQVXBaseConstraintManager> manager) {
  constraint_manager_ = std::move(manager);
}
void TQVXTableData::SetRecordManager(std::unique_ptr<TQVXBaseRecordManager> manager) {
  record_manager_ = std::move(manager);
}

void TQVXTableData::SetFieldDefs(const TQVXFieldDefs& defs) {
  // A base field manager is made on demand. The index and constraint setters below have no such
  // fallback.
  if (!field_manager_) field_manager_ = std::make_unique<TQVXBaseFieldManager>(this);
  TQVXFieldDefs& own = field_manager_->FieldDefs();
  own.Assign(defs);
  AssignObjectIDs(own);
  // The layout is computed from the defs just copied, so it must follow Assign. After the layout
  // is rebuilt, the auto-increment counters start over.
  field_manager_->CalcRecordLayout();
  field_manager_->ResetAutoincValues();
}

void TQVXTableData::SetIndexDefs(const TQVXIndexDefs& defs) {
  // Works on a copy, so the caller's defs keep their own object ids. index_manager_ must already
  // be set.
  TQVXIndexDefs copy;
  copy.Assign(defs);
  AssignObjectIDs(copy);
  index_manager_->AssignIndexDefs(copy);
}

void TQVXTableData::SetConstraintDefs(const TQVXConstraintDefs& defs) {
  // The whole list is checked before anything is built. An unsupported constraint type throws
  // 30058 and leaves the current manager in place.
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const uint8_t type = defs.GetConstraintDef(i)->ConstraintType();
    if (type != ctPrimaryKey && type != ctUnique && type != ctNotNull && type != ctCheck) {
      throw EQVXException(30058, "Not implemented yet");
    }
  }
  // The new manager is built aside and swapped in last. If binding or naming throws, the local is
  // destroyed and the old manager stays.
  auto manager = std::make_unique<TQVXBaseConstraintManager>(*this);
  TQVXConstraintDefs& own = manager->ConstraintDefs();
  own.Assign(defs);
  AssignObjectIDs(own);
  for (int32_t i = 0; i < own.GetCount(); ++i) own.GetConstraintDef(i)->SetTableName(table_name_);
  manager->BindConstraints();
  manager->NameConstraints();
  constraint_manager_ = std::move(manager);
}

void TQVXTableData::InitCursorLayout(TQVXCursor& cursor) {
  const TQVXFieldDefs& fields = field_manager_->FieldDefs();
  // GetRecordBufferSize throws 10131 for a table without fields.
  cursor.SetDataSize(GetRecordBufferSize(),
                     fields.GetCount() > 0 ? fields.GetFieldDef(0)->BufferOffset() : 0);
}

void TQVXTableData::CommitChanges(int32_t session_id, bool in_transaction) {
  // Outside a transaction, the session's pages are applied at once. Inside one, they wait for the
  // transaction to end. Without a page manager nothing happens.
  if (!in_transaction && page_manager_ != nullptr) page_manager_->ApplySessionPages(session_id);
}

void TQVXTableData::CancelChanges(int32_t session_id, bool in_transaction) {
  // Mirrors CommitChanges: pages are cancelled only outside a transaction.
  if (!in_transaction && page_manager_ != nullptr) page_manager_->CancelSessionPages(session_id);
}

int32_t TQVXTableData::GetRecordBufferSize() const {
  // Every caller that sizes a record buffer fails here for a table without fields.
  if (!field_manager_ || field_manager_->FieldDefs().GetCount() == 0) {
    throw EQVXException(10131, "Error creating table - no fields were specified");
  }
  return field_manager_->FieldDefs().GetRecordBufferSize();
}

void TQVXTableData::DeleteTable(TQVXCursor*, bool closing) {
  // Only a check; nothing is deleted here. Open cursors block the delete unless the table is being
  // closed.
  if (!closing && !cursors_.empty()) {
    throw EQVXException(20017, "Cannot delete table '%s'. Table is open by another dataset", {table_name_});
  }
}

void TQVXTableData::EmptyTable(TQVXCursor* cursor) {
  field_manager_->ResetAutoincValues();
  // With no cursor, the indexes are emptied under session id -2.
  EmptyIndexes(cursor ? cursor->SessionID() : -2);
}

void TQVXTableData::RenameTable(const std::string& new_name, TQVXCursor*) {
  // The cursor argument is ignored, so the caller's own open cursor also blocks the rename.
  if (!cursors_.empty()) {
    throw EQVXException(10150, "Cannot rename table '%s'. Table is open by another dataset", {table_name_});
  }
  table_name_ = new_name;
}

void TQVXTableData::OpenTable(TQVXCursor& cursor, const TQVXCursorOpenOptions&) {
  // Registers the cursor. CloseTable undoes this.
  cursors_.push_back(&cursor);
  cursor.table_data_ = this;
}

void TQVXTableData::CloseTable(TQVXCursor& cursor) {
  // Everything the cursor holds from this table is dropped before the cursor is unregistered.
  cursor.kept_scan_.reset();
  // What the walks held answers for this opening only: the table may change unseen while closed.
  cursor.held_walk_records_.reset();
  cursor.page_hold_.LetGo();
  std::erase(cursors_, &cursor);
  // The link is cleared only if the cursor still points to this table.
  if (cursor.table_data_ == this) cursor.table_data_ = nullptr;
}

void TQVXTableData::RenameField(const std::string& old_name, const std::string& new_name) {
  TQVXFieldDefs& fields = field_manager_->FieldDefs();
  TQVXFieldDef* field = fields.FindFieldDef(old_name);
  if (field == nullptr) throw EQVXException(30343, "Field '%s' not found", {old_name});
  // A new name that is already in use throws 30344 before anything changes.
  if (fields.FindFieldDef(new_name) != nullptr) {
    throw EQVXException(30344, "Cannot rename field '%s'. Field '%s' already exists", {old_name, new_name});
  }
  field->SetName(new_name);
  // The field is renamed first. Then the field manager is told of the change and the index columns
  // follow the new name.
  field_manager_->DefinitionsChanged();
  index_manager_->RenameIndexColumns(old_name, new_name);
}

void TQVXTableData::AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor) {
  TQVXCursorPosition saved;
  // Adding an index may move the cursor, so its position is saved here and restored at the end.
  if (cursor) saved = cursor->SavePosition();
  index_manager_->AddIndex(cursor, index_def);
  // Temporary indexes, and indexes added through a temporary cursor, get no constraint.
  if (index_def.Temporary() != TQVXIndexDef::kTemporaryMark && !(cursor && cursor->Options().Temporary)) {
    constraint_manager_->AddIndexConstraint(
        *index_manager_->IndexDefs().FindItemByObjectID(index_def.ObjectID()));
  }
  if (cursor) cursor->RestorePosition(saved);
}

void TQVXTableData::DeleteIndex(int32_t index_id, TQVXCursor* cursor) {
  // Without a cursor, no constraint is removed and the index is deleted under session id -2.
  if (cursor != nullptr && !cursor->Options().Temporary) {
    const TQVXIndexDef* def = index_manager_->IndexDefs().FindItemByObjectID(index_id);
    if (def != nullptr && def->Temporary() != TQVXIndexDef::kTemporaryMark) {
      constraint_manager_->DeleteIndexConstraint(index_id);
    }
  }
  index_manager_->DeleteIndex(cursor ? cursor->SessionID() : -2, index_id);
}

void TQVXTableData::FreeRecordBlobs(uint8_t* buffer) {
  // Tables without BLOB fields skip the loop.
  if (!field_manager_->HasBlobFields()) return;
  const TQVXFieldDefs& fields = field_manager_->FieldDefs();
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (IsBlobBaseType(fields.GetFieldDef(i)->BaseType())) FreeBlob(buffer, i);
  }
}

void TQVXTableData::DeleteAllIndexes(TQVXCursor* cursor) {
  // Always deletes the first index until none are left. This relies on DeleteIndex removing it;
  // otherwise the loop would not end.
  while (index_manager_->IndexDefs().GetCount() > 0) {
    DeleteIndex(index_manager_->IndexDefs().GetIndexDef(0)->ObjectID(), cursor);
  }
}

void TQVXTableData::EmptyIndexes(int32_t session_id) {
  index_manager_->EmptyAllIndexes(session_id);
}

int32_t TQVXTableData::FindOrCreateTemporaryIndex(TQVXCursor& cursor,
                                                  const std::vector<std::string>& field_names,
                                                  const std::vector<std::string>& desc_fields,
                                                  const std::vector<std::string>& case_insensitive_fields,
                                                  bool& created, std::string& index_name) {
  TQVXTableLock lock(*this);
  // If the index manager throws, the session's pending page changes are cancelled. Once they are
  // committed, the guard is dismissed.
  rtl::ScopeGuard cancel_changes([&] { CancelChanges(cursor.SessionID(), cursor.InTransaction()); });
  const int32_t index_id = index_manager_->FindOrCreateTemporaryIndex(cursor, field_names, desc_fields,
                                                                      case_insensitive_fields, created);
  CommitChanges(cursor.SessionID(), cursor.InTransaction());
  cancel_changes.Dismiss();
  const TQVXIndexDef* def = index_manager_->IndexDefs().FindItemByObjectID(index_id);
  // The lookup happens after the commit, so a missing id throws 10324 with the index changes
  // already applied.
  if (def == nullptr) throw EQVXException(10324, "Cannot find index by ID = %d", {index_id});
  index_name = def->Name();
  return index_id;
}

bool TQVXTableData::HasIndexForFields(TQVXCursor& cursor, const std::vector<std::string>& field_names,
                                      const std::vector<std::string>& desc_fields,
                                      const std::vector<std::string>& case_insensitive_fields) {
  TQVXTableLock lock(*this);
  return index_manager_->FindIndexForFields(field_names, desc_fields, case_insensitive_fields,
                                            cursor.SessionID());
}

bool TQVXTableData::IsDuplicateKey(int32_t session_id, int32_t index_id, const uint8_t* new_buffer,
                                   const uint8_t* old_buffer, bool is_insert, const TQVXRecordID&) {
  // An empty table can hold no duplicate.
  if (record_manager_->RecordCount() == 0) return false;
  TQVXIndex& index = index_manager_->GetIndex(index_id);
  // An index whose keys follow the records later allows equal keys.
  if (index_manager_->KeyDeferred(session_id, *index.IndexDef())) return false;
  // An insert checks the new key alone. An update checks the change from the old key to the new
  // one, so keeping the same key is not taken for a duplicate.
  if (is_insert) return !index.CanInsertKey(session_id, new_buffer);
  return !index.CanUpdateKey(session_id, old_buffer, new_buffer);
}

namespace {

// A missing start or end key leaves that side open. An exclusive start rejects c <= 0: with a
// start key of 5, a record keyed 5 is out. An inclusive start keeps it.
bool InRange(TQVXIndex& index, const TQVXCursor& cursor, const uint8_t* buffer) {
  const TQVXCursorRestrictions& range = cursor.Restrictions();
  if (range.RangeStartKey != nullptr) {
    const int32_t c = index.CompareRecordKeys(buffer, range.RangeStartKey, range.RangeStartFieldCount);
    if (range.RangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  if (range.RangeEndKey != nullptr) {
    const int32_t c = index.CompareRecordKeys(buffer, range.RangeEndKey, range.RangeEndFieldCount);
    if (range.RangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

bool Passes(TQVXBaseIndexManager& indexes, TQVXCursor& cursor, const uint8_t* buffer) {
  // The range is checked only when an index is active and a range is set.
  if (cursor.IndexID() != -1 && cursor.HasRange() &&
      !InRange(indexes.GetIndex(cursor.IndexID()), cursor, buffer)) {
    return false;
  }
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  // Filter, condition expression and record callback are evaluated in that order. The first that
  // rejects the record stops the loop, so the later ones are not called for it.
  for (TQVXRecordCondition* condition :
       {restrictions.FilterExpression, restrictions.ConditionExpression, restrictions.FilterRecordCallback}) {
    if (condition != nullptr && !condition->Evaluate(buffer)) return false;
  }
  return true;
}

}  // namespace

void TQVXTableData::RecordInserted(TQVXCursor& cursor, const TQVXRecordID& record_id) {
  // The new record becomes current before the filter test, which reads the cursor's record buffer.
  cursor.position_.CurrentRecordID = record_id;
  // A built bitmap is updated in place, so the insert does not make it rebuild. A bitmap not yet
  // built is left alone.
  if (cursor.FilterBitmap() && cursor.FilterBitmap()->Built()) {
    if (RecordPassesCursor(cursor)) {
      cursor.FilterBitmap()->IncludeRecord(record_id);
    } else {
      cursor.FilterBitmap()->ExcludeRecord(record_id);
    }
  }
  index_manager_->InsertRecordKeys(cursor.SessionID(), cursor.RecordBuffer(), record_id);
  cursor.position_.BOF = 0;
  cursor.position_.EOF_ = 0;
}

bool TQVXTableData::RecordInRange(TQVXCursor& cursor) {
  // Without an active index, every record counts as in range.
  if (cursor.IndexID() == -1) return true;
  return InRange(index_manager_->GetIndex(cursor.IndexID()), cursor, cursor.RecordBuffer());
}

bool TQVXTableData::RecordPassesCursor(TQVXCursor& cursor) {
  return Passes(*index_manager_, cursor, cursor.RecordBuffer());
}

bool TQVXTableData::KeysEqualToPrevious(TQVXCursor& cursor, const uint8_t* record_buffer) {
  // Only a distinct cursor with a previous record and an active index compares anything. Otherwise
  // the record is never a repeat.
  if (!cursor.IsDistinct() || cursor.PreviousRecordBuffer() == nullptr || cursor.IndexID() == -1)
    return false;
  // True when the two records agree on the first DistinctFieldCount key fields.
  return index_manager_->GetIndex(cursor.IndexID())
             .CompareRecordKeys(cursor.PreviousRecordBuffer(), record_buffer,
                                cursor.Restrictions().DistinctFieldCount) == 0;
}

bool TQVXTableData::KeepsCursorPage(const TQVXCursor& cursor) {
  // A page is held only without a record callback and where the engine options allow it. A cursor
  // without a session reads the options for no hooks.
  return cursor.Restrictions().FilterRecordCallback == nullptr &&
         EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr)
             .CursorRecordPageHeld;
}

void TQVXTableData::FetchRecord(int32_t session_id, TQVXFetchRequest& request, TQVXIndexPositionCache* cache,
                                int32_t change_stamp) {
  if (!record_manager_) throw EQVXException(10015, "Nil pointer occured");
  if (!index_manager_) throw EQVXException(10380, "Nil pointer occured");
  if (request.Buffer == nullptr) throw EQVXException(10016, "Nil pointer occured");
  // The index is used only to step. gmCurrent, or no index, reads the record by its id.
  if (request.IndexID != -1 && request.Mode != gmCurrent) {
    index_manager_->GetRecordViaIndex(session_id, request, cache, change_stamp);
  } else {
    record_manager_->FetchRecord(session_id, request);
  }
}

void TQVXTableData::CountWalkStep(TQVXCursor& cursor, TQVXGetMode mode, const TQVXCursorPosition& from) {
  TQVXCursorWalk& walk = cursor.walk_;
  // A new walk starts when stepping from BOF or EOF, when the mode or index changes, or when the
  // cursor no longer stands where the last step left it.
  if (from.BOF != 0 || from.EOF_ != 0 || walk.Mode != mode || walk.IndexID != cursor.IndexID() ||
      !(walk.LastRecordID == from.CurrentRecordID)) {
    walk = TQVXCursorWalk{};
    walk.Mode = mode;
    walk.IndexID = cursor.IndexID();
    walk.StartStamp = record_manager_->ChangeStamp();
  }
  ++walk.Steps;
  walk.LastRecordID = cursor.position_.CurrentRecordID;
  // Each change since the walk began may show it one record more: an insert ahead of it, an
  // update that moves a record it passed ahead of it again, a delete of one it passed (which the
  // count no longer holds). The stamp may also go back (a rollback): the allowance never does.
  const uint32_t changes =
      static_cast<uint32_t>(record_manager_->ChangeStamp()) - static_cast<uint32_t>(walk.StartStamp);
  walk.Allowance = std::max(walk.Allowance, record_manager_->RecordCount() + static_cast<int64_t>(changes));
  // Example: 100 records and 3 changes give an allowance of 103. Step 104 asks the page limit.
  // Only a walk past that limit throws 20386.
  if (walk.Steps <= walk.Allowance) return;
  // Asked only of a walk that went past its records: the pages may hold more than the counters
  // know of (a damaged count), and those a walk that ends still meets.
  walk.Allowance = std::max(walk.Allowance, GetRecordNoLimit(cursor.SessionID()));
  if (walk.Steps <= walk.Allowance) return;
  throw EQVXException(20386,
                      "Table '%s' is damaged and needs repair: a walk over its records took %d steps, more "
                      "than its pages have room for",
                      {TableName(), walk.Steps});
}

void TQVXTableData::ReadCursorRecord(TQVXCursor& cursor, TQVXFetchRequest& request) {
  if (!record_manager_) throw EQVXException(10015, "Nil pointer occured");
  if (!index_manager_) throw EQVXException(10380, "Nil pointer occured");
  if (request.Buffer == nullptr) throw EQVXException(10016, "Nil pointer occured");
  // A read of the record the cursor stands on takes a page into the hold only where the walk's
  // page is still held: after a change of the table (a post re-reads the record it wrote) the
  // hold could not serve, and taking the page into it would cost the read more than it spares.
  if (KeepsCursorPage(cursor) &&
      (request.Mode != gmCurrent || cursor.page_hold_.HeldAt(record_manager_->Generation()))) {
    record_manager_->FetchHolding(cursor.SessionID(), request, cursor.page_hold_);
  } else {
    // The hold is released so that a page held from an earlier walk is not kept past this read.
    cursor.page_hold_.Release();
    record_manager_->FetchRecord(cursor.SessionID(), request);
  }
}

TQVXFetchResult TQVXTableData::FetchCursorRecord(TQVXCursor& cursor, TQVXGetMode mode, bool fill_bitmap) {
  TQVXCursorPosition& position = cursor.position_;
  // The position before the step, which CountWalkStep uses to tell whether this step continues the
  // walk.
  const TQVXCursorPosition from = position;
  if (mode != gmCurrent && cursor.IsRestricted()) {
    // From BOF or EOF the search starts at the table's edge. Otherwise it goes on from the current
    // record, forwards for gmNext and backwards for any other mode.
    const bool from_start = position.BOF != 0 || position.EOF_ != 0;
    if (!cursor.FilterBitmap()) cursor.SetFilterBitmap(std::make_unique<TQVXRecordBitmap>(this));
    TQVXRecordID found;
    if (!Search(cursor, nullptr, nullptr, from_start, mode == gmNext, &found, cursor.FilterBitmap(),
                fill_bitmap)) {
      // A failed search reports frEmptyTable when stepping forwards and frNoRecord otherwise.
      return mode == gmNext ? frEmptyTable : frNoRecord;
    }
    TQVXFetchRequest request;
    request.Mode = gmCurrent;
    request.RecordID = found;
    request.Buffer = cursor.RecordBuffer();
    CountRecordRead();
    ReadSearchHit(cursor, request);
    position.CurrentRecordID = request.RecordID;
    position.BOF = 0;
    position.EOF_ = 0;
    if (request.Result == frOK) CountWalkStep(cursor, mode, from);
    return request.Result;
  }
  TQVXFetchRequest request;
  request.Mode = mode;
  request.IndexID = cursor.IndexID();
  request.RecordID = position.CurrentRecordID;
  request.Buffer = cursor.RecordBuffer();
  request.StandingRecord = cursor.standing_record_;
  request.BOF = position.BOF;
  request.EOF_ = position.EOF_;
  CountRecordRead();
  if (request.IndexID != -1 && mode != gmCurrent) {
    FetchRecord(cursor.SessionID(), request, &cursor.position_cache_, record_manager_->PositionStamp());
  } else {
    ReadCursorRecord(cursor, request);
  }
  TQVXFetchResult result = request.Result;
  // A restricted cursor whose current record no longer passes its filters or range gets
  // frRecordDeleted.
  if (result == frOK && cursor.IsRestricted() && !RecordPassesCursor(cursor)) result = frRecordDeleted;
  position.CurrentRecordID = request.RecordID;
  position.BOF = request.BOF;
  position.EOF_ = request.EOF_;
  // Only a successful step counts toward the walk. Rereading the current record does not.
  if (result == frOK && mode != gmCurrent) CountWalkStep(cursor, mode, from);
  return result;
}

TQVXGetResult TQVXTableData::GetRecord(TQVXCursor& cursor, TQVXGetMode mode) {
  // An empty table answers grEOF without touching the cursor.
  if (record_manager_->RecordCount() == 0) return grEOF;
  TQVXValueBuffer previous;
  // The record stepped from lives for this call alone: the cursor lets go of it however the
  // step ends, before the record is freed.
  auto forget_previous = rtl::ScopeExit([&] { cursor.previous_record_buffer_ = nullptr; });
  TQVXGetResult result;
  // A distinct step first loads the record it leaves, so that KeysEqualToPrevious has something to
  // compare against. Failing to read it gives grError without stepping.
  if (cursor.IsDistinct() && mode != gmCurrent && !cursor.BOF() && !cursor.EOF_()) {
    previous = TQVXValueBuffer::Zeroed(GetRecordBufferSize());
    cursor.previous_record_buffer_ = previous.Data();
    TQVXFetchRequest request;
    request.Mode = gmCurrent;
    request.RecordID = cursor.CurrentRecordID();
    request.Buffer = previous.Data();
    record_manager_->FetchRecord(cursor.SessionID(), request);
    result =
        request.Result != frOK ? grError : static_cast<TQVXGetResult>(FetchCursorRecord(cursor, mode, false));
  } else {
    result = static_cast<TQVXGetResult>(FetchCursorRecord(cursor, mode, false));
  }
  return result;
}

// Empties the bitmap and stamps it with the current change stamp. Any index id other than -1 marks
// it as being in index order.
void TQVXTableData::ResetBitmap(TQVXRecordBitmap& bitmap, int32_t index_id) {
  bitmap.Clear();
  bitmap.SetChangeStamp(record_manager_->ChangeStamp());
  bitmap.SetInIndexOrder(index_id != -1);
}

void TQVXTableData::RefreshFilterBitmap(TQVXCursor& cursor) {
  if (!cursor.FilterBitmap()) cursor.SetFilterBitmap(std::make_unique<TQVXRecordBitmap>(this));
  const TQVXRecordBitmap& bitmap = *cursor.FilterBitmap();
  // A bitmap is current only if it is built, not outdated, and in the same order as the cursor's
  // active index.
  const bool current =
      bitmap.Built() && !bitmap.IsOutdated() && bitmap.InIndexOrder() == cursor.IsIndexActive();
  // An unrestricted cursor whose bitmap was never built is not built here.
  if (!current && (bitmap.Built() || cursor.IsRestricted())) BuildFilterBitmap(cursor);
}

void TQVXTableData::BuildFilterBitmap(TQVXCursor& cursor) {
  TQVXTableLock lock(*this);
  if (!cursor.FilterBitmap()) cursor.SetFilterBitmap(std::make_unique<TQVXRecordBitmap>(this));
  TQVXRecordBitmap& bitmap = *cursor.FilterBitmap();
  bitmap.Clear();
  // The search starts the bits anew itself: an array reaching over the whole table is made only
  // for a table without records.
  if (record_manager_->RecordCount() == 0) {
    bitmap.SetSize(GetRecordNoLimit(cursor.SessionID()));
    return;
  }
  // The search fills the bits from the start without touching the cursor's record.
  uint8_t* const record_buffer = cursor.RecordBuffer();
  const TQVXCursorPosition position = cursor.position_;
  cursor.record_buffer_ = nullptr;
  cursor.position_.BOF = 1;
  cursor.position_.EOF_ = 0;
  auto restore = rtl::ScopeExit([&] {
    cursor.record_buffer_ = record_buffer;
    cursor.position_ = position;
  });
  Search(cursor, nullptr, nullptr, true, true, nullptr, &bitmap, true);
}

// A null expression throws 10272. A miss restores the saved position. A hit stands on the record
// and reads it into the cursor's buffer.
bool TQVXTableData::Locate(TQVXCursor& cursor, TQVXRecordCondition* expression) {
  TQVXTableLock lock(*this);
  if (expression == nullptr) throw EQVXException(10272, "Nil pointer occured");
  const TQVXCursorPosition saved = cursor.position_;
  TQVXRecordID found;
  if (!Search(cursor, expression, nullptr, true, true, &found, nullptr, false)) {
    cursor.position_ = saved;
    return false;
  }
  cursor.position_ = TQVXCursorPosition{found, 0, 0};
  GetRecord(cursor, gmCurrent);
  return true;
}

bool TQVXTableData::FindKey(TQVXCursor& cursor, TQVXScanConditionKind kind) {
  TQVXTableLock lock(*this);
  const TQVXCursorPosition saved = cursor.position_;
  TQVXScanSearchCondition key(true);
  key.Kind = kind;
  // The search key is taken from the cursor's search key buffer, sized by its key size and field
  // count.
  key.KeyBuffer = const_cast<uint8_t*>(cursor.SearchKeyBuffer());
  key.KeySize = cursor.KeySize();
  key.KeyFieldCount = cursor.SearchKeyFieldCount();
  key.IndexID = cursor.IndexID();
  TQVXRecordID found;
  if (kind == sckEqual && !cursor.IsRestricted() && cursor.IsIndexActive()) {
    // A key lookup on a cursor that shows every row is the index's own seek: nothing else
    // narrows the rows, so the search's planning is skipped (a join looks up one key per row).
    if (!FindEqualKey(cursor.SessionID(), cursor.IndexID(), key, cursor.position_cache_, found)) {
      cursor.position_ = saved;
      return false;
    }
    // Unlike Locate, a hit only moves the position. The record buffer is not read.
    cursor.position_ = TQVXCursorPosition{found, 0, 0};
    return true;
  }
  // The key's place in the cursor's index is kept, so the steps after it go on from there.
  if (!Search(cursor, nullptr, &key, true, true, &found, nullptr, false, &cursor.position_cache_)) {
    cursor.position_ = saved;
    return false;
  }
  cursor.position_ = TQVXCursorPosition{found, 0, 0};
  return true;
}

bool TQVXTableData::FindEqualKey(int32_t session_id, int32_t index_id, TQVXScanSearchCondition& key,
                                 TQVXIndexPositionCache& position, TQVXRecordID& found) {
  // An empty table finds nothing.
  if (record_manager_->RecordCount() == 0) return false;
  if (key.KeyFieldCount <= 0) {
    const TQVXIndexDef* def = index_manager_->IndexDefs().FindItemByObjectID(key.IndexID);
    // A field count of zero or less means the full key: every column of the index named by the
    // key, or 0 when that index is unknown.
    key.KeyFieldCount = def != nullptr ? def->GetColumnCount() : 0;
  }
  TQVXIndex& index = index_manager_->GetIndex(index_id);
  const int32_t change_stamp = record_manager_->PositionStamp();
  // Keys sought in order (a join's driving rows) mostly lie in the leaf of the last one found:
  // while the index holds the same entries, that leaf alone may answer.
  if (position.IndexID == index_id && position.ChangeStamp == change_stamp && key.PartialKey == 0) {
    if (auto* tree_index = dynamic_cast<TQVXBTreeRecordIndex*>(&index)) {
      bool settled_found = false;
      TQVXKeyPath path;
      if (tree_index->SeekEqualNear(session_id, key, position.KeyPath, found, path, settled_found)) {
        // The leaf settled the answer. settled_found tells whether the key is there.
        if (!settled_found) return false;
        position.RecordID = found;
        position.KeyPath.Assign(path);
        return true;
      }
    }
  }
  // When the index is not a B-tree, or the leaf could not settle the answer, a full search runs
  // and refills the cache from its path.
  TQVXIndexSearchState state;
  if (!index.SearchKey(session_id, true, true, &key, nullptr, nullptr, found, &state)) return false;
  position.IndexID = index_id;
  position.RecordID = found;
  position.ChangeStamp = change_stamp;
  position.KeyPath.Assign(state.CurrentPath);
  return true;
}

int64_t TQVXTableData::GetRecordCount(TQVXCursor& cursor) {
  TQVXTableLock lock(*this);
  // A restricted cursor counts the records in its filter bitmap, rebuilding it first if needed.
  if (cursor.IsRestricted()) {
    RefreshFilterBitmap(cursor);
    return cursor.FilterBitmap()->Count();
  }
  return GetPhysicalRecordCount(&cursor);
}

void TQVXTableData::SetRecNo(TQVXCursor& cursor, int64_t rec_no) {
  TQVXTableLock lock(*this);
  const int64_t count = GetRecordCount(cursor);
  if (count == 0) return;
  // Out-of-range numbers are clamped. With 10 records, 15 goes to 10 and 0 goes to 1. An empty
  // table leaves the cursor as it is.
  if (rec_no > count) rec_no = count;
  if (rec_no < 1) rec_no = 1;
  TQVXCursorPosition& position = cursor.position_;
  position.BOF = 0;
  position.EOF_ = 0;
  const int32_t session_id = cursor.SessionID();
  if (cursor.IndexID() != -1) {
    // In index order, a restricted cursor finds the key path of the rank in its bitmap. An
    // unrestricted one asks the index directly.
    if (cursor.IsRestricted()) {
      TQVXKeyPath key_path;
      cursor.FilterBitmap()->KeyPathOfRank(cursor.IndexID(), key_path, rec_no);
      GetRecordIDAtKeyPath(session_id, cursor.IndexID(), key_path, position.CurrentRecordID);
    } else {
      index_manager_->GetIndex(cursor.IndexID()).SetRecNo(session_id, position.CurrentRecordID, rec_no);
    }
  } else if (cursor.IsRestricted()) {
    cursor.FilterBitmap()->RecordIDOfRank(position.CurrentRecordID, rec_no);
  } else {
    SetRecNoPhysical(cursor, rec_no);
  }
}

int64_t TQVXTableData::GetRecNo(TQVXCursor& cursor) {
  TQVXTableLock lock(*this);
  // Returns -1 at BOF, at EOF, or when the cursor shows no records.
  if (cursor.BOF() || cursor.EOF_() || GetRecordCount(cursor) == 0) return -1;
  const int32_t session_id = cursor.SessionID();
  if (cursor.IndexID() != -1) {
    TQVXValueBuffer record = TQVXValueBuffer::Zeroed(GetRecordBufferSize());
    TQVXFetchRequest request;
    request.Mode = gmCurrent;
    request.RecordID = cursor.CurrentRecordID();
    request.Buffer = record.Data();
    record_manager_->FetchRecord(session_id, request);
    // An unreadable current record gives -1.
    if (request.Result != frOK) return -1;
    if (cursor.IsRestricted()) {
      TQVXKeyPath key_path;
      if (!FindRecordKeyPath(session_id, cursor.IndexID(), cursor.CurrentRecordID(), key_path)) return -1;
      return cursor.FilterBitmap()->RankAtKeyPath(cursor.IndexID(), key_path);
    }
    // The index works out the number from the record's own key.
    return index_manager_->GetIndex(cursor.IndexID())
        .GetRecNo(session_id, cursor.CurrentRecordID(), record.Data());
  }
  if (cursor.IsRestricted()) return cursor.FilterBitmap()->RankOfRecord(cursor.CurrentRecordID());
  return GetRecNoPhysical(cursor);
}

void TQVXTableData::RefreshCursorIndexes(int32_t session_id) {
  for (TQVXCursor* cursor : cursors_) {
    if (cursor->SessionID() != session_id) continue;
    bool rebuilt = false;
    // Every cursor of the session gets its temporary indexes refreshed. Whether one was rebuilt is
    // not used.
    index_manager_->RefreshTemporaryIndexes(cursor, rebuilt);
  }
}

int64_t TQVXTableData::GetKeyPathPosition(int32_t index_id, const TQVXKeyPath& key_path) {
  // The position is approximate, counted in the index's entries per page.
  return key_path.GetApproxPosition(index_manager_->GetIndex(index_id).EntriesPerPage());
}

void TQVXTableData::SetKeyPathPosition(int32_t index_id, TQVXKeyPath& key_path, int64_t position) {
  key_path.SetApproxPosition(position, index_manager_->GetIndex(index_id).EntriesPerPage());
}

bool TQVXTableData::FindRecordKeyPath(int32_t session_id, int32_t index_id, const TQVXRecordID& record_id,
                                      TQVXKeyPath& key_path) {
  TQVXValueBuffer record = TQVXValueBuffer::Zeroed(GetRecordBufferSize());
  TQVXFetchRequest request;
  request.Mode = gmCurrent;
  request.RecordID = record_id;
  request.Buffer = record.Data();
  record_manager_->FetchRecord(session_id, request);
  // An unreadable record gives false.
  if (request.Result != frOK) return false;
  // A readable record whose key the index cannot find throws 20253.
  if (!index_manager_->GetIndex(index_id).FindKeyPath(session_id, record_id, key_path, record.Data())) {
    throw EQVXException(20253, "Cannot retreive record for index");
  }
  return true;
}

void TQVXTableData::GetRecordIDAtKeyPath(int32_t session_id, int32_t index_id, const TQVXKeyPath& key_path,
                                         TQVXRecordID& record_id) {
  index_manager_->GetIndex(index_id).GetRecordIDAtKeyPath(session_id, key_path, record_id);
}

bool TQVXTableData::FetchStoredRecord(int32_t session_id, const TQVXRecordID& record_id,
                                      TQVXValueBuffer& record) {
  // Replaces the caller's buffer with a zeroed one of record buffer size. True only when the read
  // succeeds.
  record = TQVXValueBuffer::Zeroed(GetRecordBufferSize());
  TQVXFetchRequest current;
  current.Mode = gmCurrent;
  current.RecordID = record_id;
  current.Buffer = record.Data();
  RecordManager()->FetchRecord(session_id, current);
  return current.Result == frOK;
}

bool TQVXTableData::FindDeletionNeighbour(TQVXCursor& cursor, const TQVXValueBuffer& record,
                                          TQVXRecordID& neighbour) {
  TQVXValueBuffer neighbour_record = TQVXValueBuffer::Zeroed(GetRecordBufferSize());
  // Tries the next record first, then the prior one. The first that can be read wins.
  for (TQVXGetMode mode : {gmNext, gmPrior}) {
    // Each try starts from a fresh copy, because the fetch overwrites the buffer. record must not
    // be larger than a record buffer.
    std::memcpy(neighbour_record.Data(), record.Data(), static_cast<size_t>(record.Size()));
    TQVXFetchRequest step;
    step.Mode = mode;
    step.IndexID = cursor.IndexID();
    step.RecordID = cursor.CurrentRecordID();
    step.Buffer = neighbour_record.Data();
    FetchRecord(cursor.SessionID(), step, nullptr, RecordManager()->PositionStamp());
    if (step.Result == frOK) {
      neighbour = step.RecordID;
      return true;
    }
  }
  return false;
}

void TQVXTableData::StandAfterDeletion(TQVXCursor& cursor, bool have_neighbour,
                                       const TQVXRecordID& neighbour) {
  TQVXCursorPosition& position = cursor.position_;
  // Without a neighbour the cursor goes to BOF and keeps its old record id.
  if (have_neighbour) position.CurrentRecordID = neighbour;
  position.BOF = have_neighbour ? 0 : 1;
  position.EOF_ = 0;
}

}  // namespace qvx
