#include "engine/memory/temporary_table_data.h"

#include "engine/core/qvx_exception.h"
#include "engine/memory/temporary_record_manager.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/database_data.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"

namespace qvx {

TQVXTemporaryTableData::TQVXTemporaryTableData(TQVXDatabaseData& database_data)
    : TQVXTableData(database_data), page_manager_(std::make_unique<TQVXTemporaryPageManager>(false)) {
  SetPageManager(page_manager_.get());
  SetFieldManager(std::make_unique<TQVXBaseFieldManager>(this));
  NewIndexManager();
  SetConstraintManager(std::make_unique<TQVXBaseConstraintManager>(*this));
}

TQVXTemporaryTableData::~TQVXTemporaryTableData() {
  // The index objects refer to the page manager: they go first.
  SetIndexManager(nullptr);
}

TQVXTemporaryRecordManager* TQVXTemporaryTableData::TemporaryRecordManager() const {
  return static_cast<TQVXTemporaryRecordManager*>(RecordManager());
}

void TQVXTemporaryTableData::NewIndexManager() {
  SetIndexManager(std::make_unique<TQVXBaseIndexManager>(*this, page_manager_.get(), page_manager_.get()));
}

void TQVXTemporaryTableData::CreateRecordManager() {
  SetRecordManager(nullptr);
  SetRecordManager(std::make_unique<TQVXTemporaryRecordManager>(GetRecordBufferSize(), DisableTempFiles(), kGrowthStep,
                                                                kRecordsPerBlock, record_limit_));
}

void TQVXTemporaryTableData::SetFieldDefs(const TQVXFieldDefs& defs) {
  SetFieldManager(std::make_unique<TQVXBaseFieldManager>(this));
  NewIndexManager();
  TQVXTableData::SetFieldDefs(defs);
}

void TQVXTemporaryTableData::SetIndexDefs(const TQVXIndexDefs& defs) {
  NewIndexManager();
  TQVXTableData::SetIndexDefs(defs);
}

void TQVXTemporaryTableData::CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs,
                                         const TQVXIndexDefs& index_defs, const TQVXConstraintDefs& constraint_defs) {
  if (field_defs.GetCount() == 0) throw EQVXException(10132, "Error creating table - no fields were specified");
  SetTableName(cursor.TableName);
  SetDisableTempFiles(cursor.DisableTempFiles != 0);
  // A new page manager for the new table: the index manager over the old one goes first.
  SetIndexManager(nullptr);
  page_manager_ = std::make_unique<TQVXTemporaryPageManager>(DisableTempFiles(), page_limit_);
  SetPageManager(page_manager_.get());
  SetFieldDefs(field_defs);
  SetIndexDefs(index_defs);
  SetConstraintDefs(constraint_defs);
  CreateRecordManager();
  InitCursorLayout(cursor);
  IndexManager()->CreateIndexes(nullptr);
  page_manager_->ApplySessionPages(-2);
  CommitOutsideTransaction(&cursor);
}

void TQVXTemporaryTableData::DeleteTable(TQVXCursor* cursor, bool closing) {
  TQVXTableData::DeleteTable(cursor, closing);
  if (closing && OpenCursorCount() > 0) return;
  // Last statement: the database's list held the table, and letting go of it frees this object.
  DatabaseData().DetachTable(*this);
}

void TQVXTemporaryTableData::EmptyTable(TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  TQVXTableData::EmptyTable(cursor);
  if (RecordManager() != nullptr) RecordManager()->EmptyTable(cursor ? cursor->SessionID() : -2);
  page_manager_->ApplySessionPages(-2);
  CommitOutsideTransaction(cursor);
}

void TQVXTemporaryTableData::OpenTable(TQVXCursor& cursor) {
  SetTableName(cursor.TableName);
  TQVXTableData::OpenTable(cursor);
}

void TQVXTemporaryTableData::AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  TQVXTableData::AddIndex(index_def, cursor);
  CommitOutsideTransaction(cursor);
}

void TQVXTemporaryTableData::DeleteIndex(int32_t index_id, TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  TQVXTableData::DeleteIndex(index_id, cursor);
  CommitOutsideTransaction(cursor);
}

int64_t TQVXTemporaryTableData::GetRecordNoLimit(int32_t) {
  return RecordManager() ? RecordManager()->RecordCount() : 0;
}

int64_t TQVXTemporaryTableData::RecordIDToRecordNo(const TQVXRecordID& record_id) const {
  return TQVXTemporaryRecordManager::RecordNoOf(record_id);
}

void TQVXTemporaryTableData::RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const {
  record_id = TQVXTemporaryRecordManager::RecordIDOf(record_no);
}

void TQVXTemporaryTableData::CommitOutsideTransaction(const TQVXCursor* cursor) {
  if (cursor == nullptr) {
    page_manager_->ApplySessionPages(-2);
  } else if (!cursor->InTransaction()) {
    page_manager_->ApplySessionPages(cursor->SessionID());
  }
}

bool TQVXTemporaryTableData::InsertRecord(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(10134, "Nil pointer occured");
  if (cursor.RecordBuffer == nullptr) throw EQVXException(10135, "Nil pointer occured");
  TQVXTableLock lock(*this);
  TQVXRecordID record_id;
  if (!RecordManager()->InsertRecord(cursor.SessionID(), cursor.RecordBuffer, record_id)) return false;
  RecordInserted(cursor, record_id);
  CommitOutsideTransaction(&cursor);
  return true;
}

void TQVXTemporaryTableData::SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) {
  if (RecordManager() == nullptr) throw EQVXException(10136, "Nil pointer occured");
  cursor.CurrentRecordID = TQVXTemporaryRecordManager::RecordIDOf(rec_no <= 1 ? 0 : rec_no - 1);
}

int64_t TQVXTemporaryTableData::GetRecNoPhysical(TQVXCursor& cursor) {
  if (RecordManager() == nullptr) throw EQVXException(10137, "Nil pointer occured");
  return TQVXTemporaryRecordManager::RecordNoOf(cursor.CurrentRecordID) + 1;
}

int64_t TQVXTemporaryTableData::GetPhysicalRecordCount(TQVXCursor*) {
  if (RecordManager() == nullptr) throw EQVXException(10133, "Nil pointer occured");
  return RecordManager()->RecordCount();
}

int64_t TQVXTemporaryTableData::GetLastAutoincValue(int32_t field_no, TQVXBaseSession* session) {
  return FieldManager()->LastAutoincValue(session, field_no);
}

void TQVXTemporaryTableData::AfterRollback(int32_t session_id) {
  // Records stay (there are no before-images): the index pages that describe them stay too.
  page_manager_->ApplySessionPages(session_id);
  TQVXTableData::AfterRollback(session_id);
}

}  // namespace qvx
