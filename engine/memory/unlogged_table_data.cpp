/*
 * Table data for tables that own the page manager of their index pages. The constructor wires up
 * the page, field, index and constraint managers. The definition setters make new managers before
 * the base class takes the definitions. Every change made here ends in CommitOutsideTransaction.
 * That call applies session pages for -2 when there is no cursor, and for the cursor's session
 * when it is outside a transaction. Inside a transaction nothing is applied until AfterRollback or
 * the base class's handling.
 */
#include "engine/memory/unlogged_table_data.h"

#include "engine/core/qvx_exception.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/database_data.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_manager.h"

namespace qvx {

TQVXUnloggedTableData::TQVXUnloggedTableData(TQVXDatabaseServices& database_data,
                                             std::unique_ptr<TQVXPageManager> page_manager)
    : TQVXTableData(database_data), page_manager_(std::move(page_manager)) {
  // The page manager is set first, and the index manager is given the same pointer.
  SetPageManager(page_manager_.get());
  SetFieldManager(std::make_unique<TQVXBaseFieldManager>(this));
  NewIndexManager();
  SetConstraintManager(std::make_unique<TQVXBaseConstraintManager>(*this));
}

TQVXUnloggedTableData::~TQVXUnloggedTableData() {
  // The index objects refer to the page manager: they go first.
  SetIndexManager(nullptr);
}

void TQVXUnloggedTableData::NewIndexManager() {
  // Temporary indexes go to the table's own page manager as well.
  SetIndexManager(std::make_unique<TQVXBaseIndexManager>(*this, page_manager_.get(), page_manager_.get()));
}

// The index manager stays null until SetFieldDefs or SetIndexDefs makes a new one over the new
// page manager.
void TQVXUnloggedTableData::ReplacePageManager(std::unique_ptr<TQVXPageManager> page_manager) {
  SetIndexManager(nullptr);
  page_manager_ = std::move(page_manager);
  SetPageManager(page_manager_.get());
}

void TQVXUnloggedTableData::SetFieldDefs(const TQVXFieldDefs& defs) {
  // A new field manager also needs a new index manager, so the indexes are built against the new
  // fields.
  SetFieldManager(std::make_unique<TQVXBaseFieldManager>(this));
  NewIndexManager();
  TQVXTableData::SetFieldDefs(defs);
}

void TQVXUnloggedTableData::SetIndexDefs(const TQVXIndexDefs& defs) {
  NewIndexManager();
  TQVXTableData::SetIndexDefs(defs);
}

void TQVXUnloggedTableData::BuildTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs,
                                       const TQVXIndexDefs& index_defs,
                                       const TQVXConstraintDefs& constraint_defs) {
  // Definitions come before the record manager, and the cursor layout comes before the indexes are
  // created.
  SetFieldDefs(field_defs);
  SetIndexDefs(index_defs);
  SetConstraintDefs(constraint_defs);
  CreateRecordManager();
  InitCursorLayout(cursor);
  IndexManager()->CreateIndexes(nullptr);
  page_manager_->ApplySessionPages(-2);
  // For a cursor outside a transaction, this applies its own session's pages as well.
  CommitOutsideTransaction(&cursor);
}

void TQVXUnloggedTableData::DeleteTable(TQVXCursor* cursor, bool closing) {
  TQVXTableData::DeleteTable(cursor, closing);
  // While closing with other cursors still open, the table stays attached.
  if (closing && OpenCursorCount() > 0) return;
  // Last statement: the database's list held the table, and letting go of it frees this object.
  DatabaseData().DetachTable(*this);
}

void TQVXUnloggedTableData::OpenTable(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) {
  // The table takes its name from the cursor before the base class opens it.
  SetTableName(cursor.TableName());
  TQVXTableData::OpenTable(cursor, options);
}

void TQVXUnloggedTableData::AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor) {
  // The lock is held through both the base call and the commit, and is released at the end of the
  // scope.
  TQVXTableLock lock(*this);
  TQVXTableData::AddIndex(index_def, cursor);
  CommitOutsideTransaction(cursor);
}

void TQVXUnloggedTableData::DeleteIndex(int32_t index_id, TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  TQVXTableData::DeleteIndex(index_id, cursor);
  CommitOutsideTransaction(cursor);
}

// The session argument is ignored. With no record manager the limit is 0.
int64_t TQVXUnloggedTableData::GetRecordNoLimit(int32_t) {
  return RecordManager() ? RecordManager()->RecordCount() : 0;
}

void TQVXUnloggedTableData::CommitOutsideTransaction(const TQVXCursor* cursor) {
  // Inside a transaction nothing is applied here.
  if (cursor == nullptr) {
    page_manager_->ApplySessionPages(-2);
  } else if (!cursor->InTransaction()) {
    page_manager_->ApplySessionPages(cursor->SessionID());
  }
}

bool TQVXUnloggedTableData::InsertCursorRecord(TQVXCursor& cursor, int32_t no_records_error,
                                               int32_t no_buffer_error) {
  // Both checks run before the lock is taken.
  if (RecordManager() == nullptr) throw EQVXException(no_records_error, "Nil pointer occured");
  if (cursor.RecordBuffer() == nullptr) throw EQVXException(no_buffer_error, "Nil pointer occured");
  TQVXTableLock lock(*this);
  TQVXRecordID record_id;
  // When the insert fails, there is no RecordInserted and no commit.
  if (!RecordManager()->InsertRecord(cursor.SessionID(), cursor.RecordBuffer(), record_id)) return false;
  RecordInserted(cursor, record_id);
  CommitOutsideTransaction(&cursor);
  return true;
}

int64_t TQVXUnloggedTableData::GetLastAutoincValue(int32_t field_no, TQVXBaseSession* session) {
  return FieldManager()->LastAutoincValue(session, field_no);
}

void TQVXUnloggedTableData::AfterRollback(int32_t session_id) {
  // Records were changed in place or appended and stay: the index pages that describe them stay too.
  page_manager_->ApplySessionPages(session_id);
  TQVXTableData::AfterRollback(session_id);
}

}  // namespace qvx
