#include "engine/components/keys_after_rows.h"

#include <exception>

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The target's index manager when its keys may follow its rows: an empty disk table, written in
// a transaction that the batch can throw away.
TQVXBaseIndexManager* DeferrableIndexes(TQVXTable& target, const TRowBatch& batch) {
  if (!batch.OwnsTransaction() || target.Cursor() == nullptr) return nullptr;
  TQVXTableData* table = target.Cursor()->TableData();
  if (table == nullptr || !table->IsDiskTable() || table->IndexManager() == nullptr ||
      table->RecordManager() == nullptr)
    return nullptr;
  if (table->RecordManager()->RecordCount() != 0) return nullptr;
  return table->IndexManager();
}

}  // namespace

namespace {

// What a new table's own files and first index pages take, beside its record pages.
constexpr int64_t kNewTablePages = 16;

}  // namespace

TRoomForRowsOf::TRoomForRowsOf(TQVXDatabase* target_database, TQVXTable& source) {
  if (target_database == nullptr || target_database->EngineSession() == nullptr || source.Cursor() == nullptr)
    return;
  const TQVXTableData* rows = source.Cursor()->TableData();
  database_ = dynamic_cast<TQVXDiskDatabaseData*>(target_database->EngineSession()->DatabaseData());
  if (database_ == nullptr || rows == nullptr || !rows->IsDiskTable()) {
    database_ = nullptr;
    return;
  }
  // The source's layout stands for the copy's (the same fields, or nearly so).
  database_->ExpectNewPages(static_cast<const TQVXDiskTableData*>(rows)->RecordPageCount() + kNewTablePages);
}

TRoomForRowsOf::~TRoomForRowsOf() {
  if (database_ == nullptr) return;
  try {
    database_->ExpectNewPages(0);
  } catch (...) {  // a destructor: the next growth is merely larger
  }
}

TNewPagesFirst::TNewPagesFirst(TQVXDatabase* database) {
  if (database == nullptr || database->EngineSession() == nullptr) return;
  database_ = dynamic_cast<TQVXDiskDatabaseData*>(database->EngineSession()->DatabaseData());
  if (database_ == nullptr) return;
  session_id_ = database->EngineSession()->SessionID();
  database_->WriteAddedPagesFirst(session_id_, true);
}

TNewPagesFirst::~TNewPagesFirst() {
  if (database_ == nullptr) return;
  try {
    database_->WriteAddedPagesFirst(session_id_, false);
  } catch (...) {  // a destructor: the next commits merely keep writing new pages first
  }
}

bool CopyWithKeysAfterRows(TQVXTable& target, TRowBatch& batch, std::string& log,
                           const std::function<bool(std::string&)>& copy) {
  TQVXBaseIndexManager* indexes = DeferrableIndexes(target, batch);
  if (indexes == nullptr) return copy(log);
  const int32_t session_id = target.Cursor()->SessionID();
  auto& table = static_cast<TQVXDiskTableData&>(*target.Cursor()->TableData());
  indexes->DeferKeys(session_id);
  auto end_deferral = rtl::ScopeExit([&] { indexes->EndKeyDeferral(); });
  // Rows without their keys never reach the file: a failure of the disk, or of the keys' fill,
  // throws them away on its way to the caller.
  rtl::ScopeGuard throw_away([&] { batch.Restart(); });
  bool copied = false;
  std::exception_ptr row_failure;
  try {
    copied = copy(log);
  } catch (const EQVXFileError&) {
    throw;  // the disk failed: the rows go with the transaction
  } catch (const std::exception&) {
    // A row refused ends the copy as it ends a copy whose keys go in row by row: the rows before
    // it stay, and get their keys below. The row it was making goes.
    row_failure = std::current_exception();
    target.Cancel();
  }
  indexes->FillIndexesFromRecords(session_id);
  table.SaveOwedCounters(session_id);
  throw_away.Dismiss();
  if (row_failure) std::rethrow_exception(row_failure);
  return copied;
}

}  // namespace qvx
