// The disk table's structure: creating, opening, closing, deleting, emptying and renaming the
// table, and the changes of its definitions (field names, indexes).

#include <algorithm>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/schema/index_def.h"
#include "engine/schema/index_defs.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/internal_transacted_file.h"
#include "engine/storage/page_type.h"
#include "engine/storage/system_session.h"
#include "engine/storage/table_locks_file.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The cursor's options with exclusive access: the table operations that must be alone with the
// table open it so, whatever the cursor itself asks.
TQVXCursorOpenOptions ExclusiveOptions(const TQVXCursor& cursor) {
  TQVXCursorOpenOptions options = cursor.Options();
  options.Exclusive = 1;
  return options;
}

class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

// The database's table-operations lock, taken for the scope unless not wanted. Release gives it
// back and reports a failure; the destructor gives it back quietly on the way out of an error.
class TQVXDiskTableData::TablesLockScope {
 public:
  TablesLockScope(TQVXDiskDatabaseData& database, bool take) : database_(take ? &database : nullptr) {
    if (database_ != nullptr) database_->LockTables();
  }
  ~TablesLockScope() {
    if (database_ == nullptr) return;
    try {
      database_->UnlockTables();
    } catch (...) {  // an error is already on its way out
    }
  }
  TablesLockScope(const TablesLockScope&) = delete;
  TablesLockScope& operator=(const TablesLockScope&) = delete;

  void Release() {
    TQVXDiskDatabaseData* database = database_;
    database_ = nullptr;
    if (database != nullptr) database->UnlockTables();
  }

 private:
  TQVXDiskDatabaseData* database_;
};

void TQVXDiskTableData::CancelSystemSession() noexcept {
  try {
    DiskPageManager().CancelSessionPages(kSystemSession);
  } catch (...) {  // called on the way out of an error: the first failure is the one to report
  }
}

template <class Change, class Undo>
void TQVXDiskTableData::CommitTableListChange(Change&& change, Undo&& undo, int32_t committing_session) {
  // On failure, in this order: the system session's pages go, then a change already made is
  // undone in the list in memory, and the pages that undoing wrote go as well (its saved form is
  // what the rollback dropped).
  bool changed = false;
  rtl::ScopeGuard drop_undo_pages([&] {
    if (changed) CancelSystemSession();
  });
  rtl::ScopeGuard undo_change([&] {
    if (changed) undo();
  });
  rtl::ScopeGuard drop_pages([&] { CancelSystemSession(); });
  change();
  changed = true;
  if (committing_session == kSystemSession) {
    DiskPageManager().ApplySessionPages(kSystemSession);
  } else {
    DiskPageManager().HandOverSessionPages(kSystemSession, committing_session);
  }
}

void TQVXDiskTableData::CommitChanges(int32_t session_id, bool in_transaction) {
  TQVXTableData::CommitChanges(session_id, in_transaction);
  if (temporary_page_manager_) temporary_page_manager_->ApplySessionPages(session_id);
}

void TQVXDiskTableData::CancelChanges(int32_t session_id, bool in_transaction) {
  TQVXTableData::CancelChanges(session_id, in_transaction);
  if (temporary_page_manager_) temporary_page_manager_->CancelSessionPages(session_id);
}

void TQVXDiskTableData::CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs,
                                    const TQVXIndexDefs& index_defs,
                                    const TQVXConstraintDefs& constraint_defs) {
  if (field_defs.GetCount() == 0)
    throw EQVXException(20128, "Error creating table - no fields were specified");
  TQVXTableLock lock(*this);
  // An open table of that name exists; its managers must not be replaced under its cursors.
  if (OpenCursorCount() > 0) {
    throw EQVXException(30395, "Cannot create table. Table '%s' already exists", {TableName()});
  }
  SetTableName(cursor.TableName());
  SetDisableTempFiles(cursor.Options().DisableTempFiles != 0);
  table_id_ = database_->GetNextObjectID();
  TablesLockScope tables(*database_, true);
  TQVXDiskPageManager& pages = DiskPageManager();
  const bool joins_transaction = cursor.InTransaction() && !database_->MultiUser();
  int32_t definitions_page_no = -1;
  int32_t counters_page_no = -1;
  int32_t locks_page_no = -1;
  {
    // A failure leaves no manager and drops every page made so far.
    rtl::ScopeGuard discard([&] {
      FreeManagersAndFiles();
      CancelSystemSession();
    });
    locks_file_ = std::make_unique<TQVXTableLocksFile>(pages);
    locks_file_->CreateFile(database_->ConnectionLimit());
    definitions_file_ = std::make_unique<TQVXInternalDBTransactedAccessFile>(pages, ptTableMetaData);
    definitions_file_->CreateFile(kSystemSession);
    counters_file_ = std::make_unique<TQVXInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
    counters_file_->CreateFile(kSystemSession);

    SetFieldDefs(field_defs);
    SetIndexDefs(index_defs);
    SetConstraintDefs(constraint_defs);
    CreateRecordManager();
    SaveMostUpdated(kSystemSession);
    DiskRecordManager()->CreateRecordPageIndex();
    if (FieldManager()->HasBlobFields()) blob_manager_->CreateBlobPageIndex();
    IndexManager()->CreateIndexes(nullptr);
    SaveMetadata(kSystemSession);
    definitions_page_no = definitions_file_->StartPageNo();
    counters_page_no = counters_file_->StartPageNo();
    locks_page_no = locks_file_->GetStartPageNo();
    // The locks file is read straight from the file when the table opens, before the
    // transaction's commit.
    if (joins_transaction) pages.WriteSessionPagesAhead(kSystemSession, locks_file_->PageNumbers());
  }
  // A table made inside the transaction that fills it keeps the managers it made for that
  // transaction, as a table closed inside it does: its first open then reads only the counters
  // instead of unpacking the definitions just written. Otherwise they go now.
  const bool keep_for_transaction = joins_transaction && cursor.Options().RepairMode == 0;
  if (!keep_for_transaction) FreeManagersAndFiles();
  rtl::ScopeGuard free_kept([&] { FreeManagersAndFiles(); });
  CommitTableListChange(
      [&] {
        database_->AddTable(table_id_, TableName(), definitions_page_no, counters_page_no, locks_page_no);
      },
      [&] { database_->DeleteTable(TableName()); }, joins_transaction ? cursor.SessionID() : kSystemSession);
  if (keep_for_transaction) {
    kept_for_session_ = cursor.SessionID();
    kept_by_creator_ = &cursor;
  }
  tables.Release();
}

void TQVXDiskTableData::OpenFirstCursor(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) {
  SetDisableTempFiles(options.DisableTempFiles != 0);
  SetTableName(cursor.TableName());
  int32_t definitions_page_no = -1;
  int32_t counters_page_no = -1;
  int32_t locks_page_no = -1;
  database_->GetTableFiles(TableName(), table_id_, definitions_page_no, counters_page_no, locks_page_no);
  const int32_t session_id = cursor.SessionID();
  {
    // A table made in one go has its definitions, its counters and the root of its record page
    // index on neighbouring pages. Where no other process can write them they are read in one
    // go, and the first fetch finds the root among them.
    if (database_->AllSessionsLocked() && counters_page_no == definitions_page_no + 1)
      DiskPageManager().ReadPagesAhead(definitions_page_no, 3);
    rtl::ScopeGuard discard([&] { FreeManagersAndFiles(); });
    OpenFiles(definitions_page_no, counters_page_no, locks_page_no);
    MakeManagers();
    LoadMetadata(session_id);
    InitRecordLayout();
    if (options.RepairMode != 0) {
      RepairOnOpen(session_id);
    } else {
      ReadMostUpdated(session_id);
    }
  }
  opened_exclusively_ = options.Exclusive != 0;
}

void TQVXDiskTableData::RepairOnOpen(int32_t session_id) {
  if (GetRecordBufferSize() >= DiskPageManager().PageDataSize()) {
    // Records over several pages cannot be found from the pages alone: the stored index must do.
    try {
      ReadMostUpdated(session_id);
      DiskRecordManager()->CheckRecordCount(session_id);
      return;
    } catch (const rtl::Exception&) {
      throw EQVXException(10512, "Cannot repair table pages index for larg records table. Table name: \"%s\"",
                          {TableName()});
    }
  }
  // The record page index is a tree like any other: one damaged child number in it hides every
  // row below. A repair reads the rows of the record pages themselves: the stored index stays
  // only when it lists exactly those pages (then nothing is written, and a damaged free-space
  // map is never asked for a page); otherwise it is built anew from the pages.
  records_before_repair_ = -1;
  try {
    ReadMostUpdated(session_id);
    records_before_repair_ = DiskRecordManager()->RecordCount();
    if (DiskRecordManager()->RecordPageIndexMatchesPages(session_id)) return;
  } catch (const rtl::Exception&) {
    // rebuilt below
  }
  DiskRecordManager()->RebuildRecordPageIndex(session_id);
  SaveMetadata(session_id);
  SaveMostUpdated(session_id);
  CommitChanges(session_id, false);
}

bool TQVXDiskTableData::TakeOpenLock(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) {
  const TQVXTableLockType kind = options.Exclusive != 0 ? ltExclusive : ltOpen;
  if (!LockTable(cursor.SessionID(), kind, kOpenLockRetries, kOpenLockDelay, true)) return false;
  cursor.SetHeldTableLock(static_cast<int8_t>(kind));
  return true;
}

void TQVXDiskTableData::ReleaseOpenLock(TQVXCursor& cursor) {
  if (cursor.HeldTableLock() < 0 || !locks_file_) return;
  const auto kind = static_cast<TQVXTableLockType>(cursor.HeldTableLock());
  cursor.SetHeldTableLock(-1);
  UnlockTable(cursor.SessionID(), kind, false);
}

void TQVXDiskTableData::OpenTable(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) {
  TQVXTableLock lock(*this);
  // A table kept for the transaction reads nothing of the table list, so it needs no
  // table-operations lock; nor does an open while this process holds every session slot, as no
  // other process can then create, change or drop a table.
  const bool reopened = OpenCursorCount() == 0 && ReopenKept(cursor, options);
  TablesLockScope tables(*database_, !table_operation_ && !reopened && !database_->AllSessionsLocked());
  if (OpenCursorCount() > 0 && options.Exclusive != 0 && !opened_exclusively_) {
    throw EQVXException(
        20242, "Cannot access table '%s' in exclusive mode. Probably the table is open by another cursors",
        {TableName()});
  }
  if (OpenCursorCount() == 0 && !reopened) OpenFirstCursor(cursor, options);
  if (cursor.InTransaction()) opened_in_transaction_ = true;
  TQVXTableData::OpenTable(cursor, options);
  bool locked = false;
  {
    rtl::ScopeGuard close([&] { CloseTable(cursor); });
    locked = TakeOpenLock(cursor, options);
  }
  if (!locked) {
    CloseTable(cursor);
    if (options.Exclusive != 0) {
      throw EQVXException(
          20208, "Cannot access table '%s' in exclusive mode. Probably the table is open by another user",
          {TableName()});
    }
    throw EQVXException(20209, "Cannot open table '%s'. Table is locked", {TableName()});
  }
  tables.Release();
}

void TQVXDiskTableData::CloseTable(TQVXCursor& cursor) {
  TQVXTableLock lock(*this);
  const bool in_list = std::find(Cursors().begin(), Cursors().end(), &cursor) != Cursors().end();
  std::exception_ptr failure;
  if (in_list) {
    try {
      ReleaseOpenLock(cursor);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  TQVXTableData::CloseTable(cursor);
  // The cursor that made the table inside its transaction closes without having opened it: what
  // the creation kept for the transaction stays. Any later close of a cursor not in the list
  // frees it, as before.
  const bool creator_closes = !in_list && kept_by_creator_ == &cursor && kept_for_session_ != kNotKept;
  kept_by_creator_ = nullptr;
  if (OpenCursorCount() == 0 && !creator_closes) {
    const int32_t keep_for = in_list && !failure ? KeepAfterCloseFor(cursor) : kNotKept;
    if (keep_for != kNotKept) {
      kept_for_session_ = keep_for;
    } else {
      // Kept or not before, the table holds nothing now: a later open must read it anew (a
      // second close of a cursor that a table operation closed already freed a kept table
      // that the next open of the transaction took as still loaded).
      kept_for_session_ = kNotKept;
      FreeManagersAndFiles();
    }
    opened_exclusively_ = false;
  }
  if (failure) std::rethrow_exception(failure);
}

int32_t TQVXDiskTableData::KeepAfterCloseFor(const TQVXCursor& cursor) const {
  if (MultiUserTable() || cursor.Options().RepairMode != 0) return kNotKept;
  if (RecordManager() == nullptr || IndexManager() == nullptr || !counters_file_ || !definitions_file_ ||
      !locks_file_)
    return kNotKept;
  // A cursor's temporary indexes go with the table's last cursor, as they always did.
  const TQVXIndexDefs& indexes = IndexManager()->IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    if (indexes.GetIndexDef(i)->Temporary() == TQVXIndexDef::kTemporaryMark) return kNotKept;
  }
  if (cursor.InTransaction()) return cursor.SessionID();
  return opened_in_transaction_ ? kNotKept : kKeptForAny;
}

bool TQVXDiskTableData::ReopenKept(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) {
  if (kept_for_session_ == kNotKept) return false;
  const bool suits = (kept_for_session_ == kKeptForAny || kept_for_session_ == cursor.SessionID()) &&
                     options.RepairMode == 0 && (options.DisableTempFiles != 0) == DisableTempFiles() &&
                     !MultiUserTable();
  kept_for_session_ = kNotKept;
  kept_by_creator_ = nullptr;
  if (!suits) {
    FreeManagersAndFiles();
    return false;
  }
  SetTableName(cursor.TableName());
  {
    rtl::ScopeGuard discard([&] { FreeManagersAndFiles(); });
    // The counters as a first open reads them; the definitions are the ones this object wrote.
    ReadMostUpdated(cursor.SessionID());
  }
  opened_exclusively_ = options.Exclusive != 0;
  return true;
}

bool TQVXDiskTableData::ReleaseKeptForTransaction(int32_t session_id) noexcept {
  if (kept_for_session_ == kNotKept || kept_for_session_ != session_id || OpenCursorCount() > 0) return false;
  kept_for_session_ = kNotKept;
  FreeManagersAndFiles();
  try {
    return FreeIfUnused();
  } catch (...) {  // the object stays in the list, closed, as after any close
    return false;
  }
}

void TQVXDiskTableData::DeleteTable(TQVXCursor* cursor, bool closing) {
  // The database's lock, not the table's: the table is freed before the lock is given back.
  TQVXDatabaseLock lock(*database_);
  TQVXTableData::DeleteTable(cursor, closing);
  if (closing && OpenCursorCount() > 0) return;
  TQVXCursor system_cursor(nullptr, TQVXCursorTarget(TableName()));
  TQVXCursor& opener = cursor != nullptr ? *cursor : system_cursor;
  const std::string name = TableName();
  {
    TablesLockScope tables(*database_, true);
    FlagScope operation(table_operation_);
    const TTableListPages pages = FreeAllPagesUncommitted(opener);
    CommitTableListChange(
        [&] { database_->DeleteTable(name); },
        [&] { database_->AddTable(table_id_, name, pages.definitions, pages.counters, pages.locks); });
    tables.Release();
  }
  // Last statement: the database's list held the table, and letting go of it frees this object.
  DatabaseData().DetachTable(*this);
}

TQVXDiskTableData::TTableListPages TQVXDiskTableData::FreeAllPagesUncommitted(TQVXCursor& opener) {
  OpenTable(opener, ExclusiveOptions(opener));
  const TTableListPages pages{DefinitionsFileStartPage(), CountersFileStartPage(), LocksFileStartPage()};
  {
    // Nothing of the table is gone yet: on failure the system session's pages are dropped, so
    // the file and the table list stay as they were, and the table stays usable.
    rtl::ScopeGuard close([&] { CloseTable(opener); });
    rtl::ScopeGuard drop_pages([&] { CancelSystemSession(); });
    DeleteAllIndexes(nullptr);
    blob_manager_->DropBlobs(kSystemSession);
    DiskRecordManager()->DropTable(kSystemSession);
    ReleaseOpenLock(opener);
    locks_file_->DeleteFile();
    definitions_file_->DeleteFile(kSystemSession, -1);
    counters_file_->DeleteFile(kSystemSession, -1);
  }
  CloseTable(opener);
  return pages;
}

void TQVXDiskTableData::DeleteTableGivingName(TQVXDiskTableData& successor, TQVXCursor* cursor) {
  TQVXDatabaseLock lock(*database_);
  TQVXTableData::DeleteTable(cursor, false);
  TQVXCursor system_cursor(nullptr, TQVXCursorTarget(TableName()));
  TQVXCursor& opener = cursor != nullptr ? *cursor : system_cursor;
  const std::string name = TableName();
  const std::string successor_name = successor.TableName();
  {
    TablesLockScope tables(*database_, true);
    {
      // Opening exclusively proves that no other cursor or process has the successor.
      TQVXCursor successor_opener(opener.Session(), TQVXCursorTarget(successor_name));
      FlagScope operation(successor.table_operation_);
      successor.OpenTable(successor_opener, ExclusiveOptions(successor_opener));
      successor.CloseTable(successor_opener);
    }
    FlagScope operation(table_operation_);
    // Nothing of either table is gone until the commit below.
    const TTableListPages pages = FreeAllPagesUncommitted(opener);
    CommitTableListChange([&] { database_->ReplaceTable(name, successor_name); },
                          [&] {
                            database_->RenameTable(name, successor_name);
                            database_->AddTable(table_id_, name, pages.definitions, pages.counters,
                                                pages.locks);
                          });
    successor.TQVXTableData::RenameTable(name, nullptr);
    tables.Release();
  }
  // Last statement: the database's list held the table, and letting go of it frees this object.
  DatabaseData().DetachTable(*this);
}

void TQVXDiskTableData::EmptyTable(TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  TQVXCursor system_cursor(nullptr, TQVXCursorTarget(TableName()));
  TQVXCursor& opener = cursor != nullptr ? *cursor : system_cursor;
  OpenTable(opener, ExclusiveOptions(opener));
  const int32_t session_id = opener.SessionID();
  {
    // On failure the changes go (a transaction's caller rolls back its own), then the table
    // closes.
    rtl::ScopeGuard close([&] { CloseTable(opener); });
    rtl::ScopeGuard cancel([&] {
      if (!opener.InTransaction()) CancelChanges(session_id, false);
    });
    TQVXTableData::EmptyTable(&opener);
    blob_manager_->EmptyBlobs(session_id);
    DiskRecordManager()->EmptyTable(session_id);
    SaveMostUpdated(session_id);
    CommitChanges(session_id, opener.InTransaction());
  }
  CloseTable(opener);
}

void TQVXDiskTableData::RenameTable(const std::string& new_name, TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  TQVXCursor system_cursor(nullptr, TQVXCursorTarget(TableName()));
  TQVXCursor& opener = cursor != nullptr ? *cursor : system_cursor;
  TablesLockScope tables(*database_, true);
  {
    // Opening exclusively proves that no other cursor or process has the table.
    FlagScope operation(table_operation_);
    OpenTable(opener, ExclusiveOptions(opener));
    CloseTable(opener);
  }
  const std::string old_name = TableName();
  CommitTableListChange([&] { database_->RenameTable(old_name, new_name); },
                        [&] { database_->RenameTable(new_name, old_name); });
  TQVXTableData::RenameTable(new_name, cursor);
  tables.Release();
}

void TQVXDiskTableData::RenameField(const std::string& old_name, const std::string& new_name) {
  TQVXTableLock lock(*this);
  RequireOpen(20364);
  TQVXTableData::RenameField(old_name, new_name);
  rtl::ScopeGuard drop_pages([&] { CancelSystemSession(); });
  SaveMetadata(kSystemSession);
  DiskPageManager().ApplySessionPages(kSystemSession);
}

void TQVXDiskTableData::AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  RequireOpen(20365);
  const int32_t session_id = cursor != nullptr ? cursor->SessionID() : kSystemSession;
  const bool in_transaction = cursor != nullptr && cursor->InTransaction();
  TQVXTableData::AddIndex(index_def, cursor);
  SaveMetadata(session_id);
  CommitChanges(session_id, in_transaction);
}

void TQVXDiskTableData::DeleteIndex(int32_t index_id, TQVXCursor* cursor) {
  TQVXTableLock lock(*this);
  RequireOpen(20366);
  const TQVXIndexDef* def = IndexManager()->IndexDefs().FindItemByObjectID(index_id);
  const bool temporary = def != nullptr && def->Temporary() == TQVXIndexDef::kTemporaryMark;
  TQVXTableData::DeleteIndex(index_id, cursor);
  if (cursor == nullptr) return;
  if (!temporary) SaveMetadata(cursor->SessionID());
  CommitChanges(cursor->SessionID(), cursor->InTransaction());
}

bool TQVXDiskTableData::FreeIfUnused() {
  TQVXDatabaseLock lock(*database_);
  if (OpenCursorCount() > 0 || kept_for_session_ != kNotKept) return false;
  // Last statement: the database's list held the table, and letting go of it frees this object.
  DatabaseData().DetachTable(*this);
  return true;
}

void TQVXDiskTableData::AfterRollback(int32_t session_id) {
  if (RecordManager() == nullptr || !counters_file_) return;
  ReadMostUpdated(session_id);
  if (temporary_page_manager_) temporary_page_manager_->CancelSessionPages(session_id);
  TQVXTableData::AfterRollback(session_id);
  if (temporary_page_manager_) temporary_page_manager_->ApplySessionPages(session_id);
}

}  // namespace qvx
