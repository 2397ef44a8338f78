#include "engine/disk/disk_database_data.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/disk_table_factory.h"
#include "engine/storage/active_sessions_file.h"
#include "engine/storage/pages_read_ahead.h"
#include "engine/storage/system_directory.h"
#include "engine/storage/system_session.h"
#include "engine/storage/table_list_file.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

[[noreturn]] void RaiseNotOpen() {
  throw EQVXException(20354, "Database is not open");
}

int32_t RequireSystemFile(const TQVXSystemDirectory& directory, uint8_t kind) {
  const int32_t page_no = directory.GetSystemFilePageNo(kind);
  if (page_no < 0) throw EQVXException(20355, "Database file has no system file of kind %d", {kind});
  return page_no;
}

}  // namespace

TQVXDiskDatabaseData::TQVXDiskDatabaseData(std::string file_name, rtl::FileSystem& file_system)
    : TQVXDatabaseData(std::move(file_name)), file_system_(&file_system) {}

TQVXDiskDatabaseData::~TQVXDiskDatabaseData() {
  FreeTables();
  CloseDatabase();
}

// ---- Creating, opening and closing the file ---------------------------------------------

void TQVXDiskDatabaseData::CreateDatabase() {
  WriteNewFile(true);
}

void TQVXDiskDatabaseData::CreateWorkDatabase() {
  WriteNewFile(false);
}

void TQVXDiskDatabaseData::WriteNewFile(bool durable) {
  TQVXDatabaseLock lock(*this);
  TQVXDiskPageManager page_manager(*file_system_);
  // Nothing may use the file before it holds its system structures, so their steps owe no sync
  // of their own: the one made when they are all written leaves the whole file durable.
  page_manager.CreateDatabaseFile(Name(), password_, page_size_, pages_per_extent_, true);
  rtl::ScopeGuard close_file([&] { page_manager.CloseDatabaseFile(); });
  {
    TQVXSystemDirectory directory(page_manager);
    TQVXActiveSessionsFile sessions(page_manager);
    TQVXTableListFile table_list(page_manager);
    directory.CreateFile();
    directory.AddSystemFile(sfActiveSessions, sessions.CreateFile(connection_limit_));
    directory.AddSystemFile(sfTableList, table_list.CreateFile());
    directory.SaveToFile();
    page_manager.ApplySessionPages(kSystemSession);
  }
  if (durable) page_manager.HoldBackSyncs(false);
  close_file.RunNow();
}

void TQVXDiskDatabaseData::OpenDatabase(TQVXBaseSession& session, bool exclusive, bool& needs_repair) {
  TQVXDatabaseLock lock(*this);
  CloseDatabase();
  needs_repair = false;
  read_only_because_shared_ = false;
  rtl::ScopeGuard close_half_open([&] { CloseDatabase(); });
  page_manager_ = std::make_unique<TQVXDiskPageManager>(*file_system_);
  // The options of the session that opens the file bound what the file's pages and the
  // definitions of its tables may keep.
  const TQVXEngineOptions& options = EngineOptionsOf(session.EngineHooks());
  page_manager_->SetCacheCapacity(TQVXPageManager::CacheCapacityFor(options.PageCacheCapacity));
  page_manager_->PageBuffers().SetHeapBuffersFirst(options.PageHeapBuffersFirst);
  definitions_kept_ = options.KeptTableDefinitions;
  SetPageManager(page_manager_.get());
  bool read_only = session.ReadOnly();
  bool multi_user = session.MultiUser();
  page_manager_->OpenDatabaseFile(Name(), password_, read_only, needs_repair, exclusive, multi_user);
  SetReadOnly(read_only);
  // A read-only file or an exclusive open shares nothing: the manager says which it became.
  SetMultiUser(multi_user && page_manager_->MultiUser());
  password_ = page_manager_->GetPassword();
  page_size_ = page_manager_->GetHeader().PageSize();
  pages_per_extent_ = page_manager_->GetHeader().PagesPerExtent();

  // A file opened for this process alone keeps its system files on the pages from the
  // directory's on, which are read in one go.
  std::optional<TPagesReadAhead> system_pages;
  if (!page_manager_->MultiUser()) system_pages.emplace(*page_manager_, TQVXSystemDirectory::kStartPageNo, 3);
  directory_ = std::make_unique<TQVXSystemDirectory>(*page_manager_);
  directory_->LoadFromFile();
  sessions_file_ = std::make_unique<TQVXActiveSessionsFile>(*page_manager_);
  sessions_file_->OpenFile(RequireSystemFile(*directory_, sfActiveSessions));
  connection_limit_ = sessions_file_->Slots();
  table_list_ = std::make_unique<TQVXTableListFile>(*page_manager_);
  table_list_->OpenFile(RequireSystemFile(*directory_, sfTableList));
  table_list_->LoadFromFile();
  table_lock_manager_ = std::make_unique<TQVXDatabaseTableLockManager>(connection_limit_, *page_manager_);
  close_half_open.Dismiss();
}

void TQVXDiskDatabaseData::CloseDatabase() noexcept {
  TQVXDatabaseLock lock(*this);
  // Tables work on the file's pages and locks: they go before the parts they use.
  FreeTables();
  directory_.reset();
  table_list_.reset();
  sessions_file_.reset();
  table_lock_manager_.reset();
  if (page_manager_ != nullptr) {
    try {
      page_manager_->CloseDatabaseFile();
    } catch (...) {
      // Closing a descriptor cannot be undone or retried; the manager goes all the same.
    }
  }
  SetPageManager(nullptr);
  page_manager_.reset();
  // The slots were byte locks of the closed file: the kernel dropped them with it.
  all_sessions_locked_ = false;
  table_operations_lock_count_ = 0;
}

// ---- Sessions ------------------------------------------------------------------------------

void TQVXDiskDatabaseData::ConnectSession(TQVXBaseSession& session) {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) {
    bool needs_repair = false;
    OpenDatabase(session, session.Exclusive(), needs_repair);
    session.SetNeedsRepair(needs_repair);
    // An exclusive or read-only open may have turned multi-user off.
    session.SetMultiUser(MultiUser());
  }
  // A file opened for a session that could not connect is not left open for nobody.
  rtl::ScopeGuard close_unused([&] {
    if (SessionCount() == 0) CloseDatabase();
  });
  if (session.MultiUser() != MultiUser()) {
    throw EQVXException(20235, "Cannot open database in multi-user and signle-user mode at the same time");
  }
  int32_t session_id = 0;
  if (MultiUser()) {
    session_id = sessions_file_->ConnectSession();
  } else if (!all_sessions_locked_) {
    // Every session of a single-user process shares id 0, and with it one dirty-page list.
    if (sessions_file_->LockAllSessions()) {
      all_sessions_locked_ = true;
    } else {
      SetReadOnly(true);
      read_only_because_shared_ = true;
    }
  }
  const bool asked_read_only = session.ReadOnly();
  TQVXDatabaseData::ConnectSession(session);
  session.SetSessionID(session_id);
  // A session that asked for read-only access keeps it on a writable database.
  session.SetReadOnly(asked_read_only || ReadOnly());
  close_unused.Dismiss();
}

void TQVXDiskDatabaseData::DisconnectSession(TQVXBaseSession& session) {
  TQVXDatabaseLock lock(*this);
  // A session that never connected holds no slot; its id may be another session's.
  if (!HasSession(session)) return;
  const bool last = SessionCount() == 1;
  std::exception_ptr failure;
  // A multi-user session's id is its slot: once given back another session may get the same id,
  // so its uncommitted pages go first. Single-user sessions share id 0: only the last one may
  // roll back.
  if (IsOpen() && session.InTransaction() && (MultiUser() || last)) {
    try {
      Rollback(session.SessionID());
    } catch (...) {
      failure = std::current_exception();
    }
    session.SetInTransaction(false);
  }
  try {
    if (IsOpen()) {
      if (MultiUser()) {
        sessions_file_->DisconnectSession(session.SessionID());
      } else if (all_sessions_locked_ && last) {
        // The last session's leave closes the file below, and the kernel drops the slots' locks
        // with the descriptor: releasing them first would only cost system calls.
        all_sessions_locked_ = false;
      }
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  TQVXDatabaseData::DisconnectSession(session);
  if (SessionCount() == 0) CloseDatabase();
  if (failure) std::rethrow_exception(failure);
}

bool TQVXDiskDatabaseData::FreeIfUnused() {
  TQVXDatabaseLock lock(*this);
  return SessionCount() == 0;
}

// ---- Tables --------------------------------------------------------------------------------

TQVXTableData& TQVXDiskDatabaseData::CreateTableData(TQVXCursor& cursor) {
  TQVXDatabaseLock lock(*this);
  return AppendTable(MakeDiskTableData(*this, cursor.TableName()));
}

int32_t TQVXDiskDatabaseData::GetNextObjectID() {
  return GetNextObjectIDs(1);
}

int32_t TQVXDiskDatabaseData::GetNextObjectIDs(int32_t count) {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  return page_manager_->GetNextObjectIDs(count, all_sessions_locked_);
}

TQVXTableListFile& TQVXDiskDatabaseData::CurrentTableList(int32_t error_code) {
  if (table_list_ == nullptr) throw EQVXException(error_code, "Pointer is nil");
  // Other processes add and drop tables: a list read earlier may be stale.
  if (MultiUser()) table_list_->LoadFromFile();
  return *table_list_;
}

namespace {

// Holds the table-operations lock for a scope, unless not wanted.
class TTableOperationsLock {
 public:
  explicit TTableOperationsLock(TQVXDiskDatabaseData& database, bool take = true)
      : database_(take ? &database : nullptr) {
    if (database_ != nullptr) database_->LockTables();
  }
  ~TTableOperationsLock() {
    if (database_ == nullptr) return;
    try {
      database_->UnlockTables();
    } catch (...) {
      // The byte goes with the file at the latest; the operation's own result stands.
    }
  }
  TTableOperationsLock(const TTableOperationsLock&) = delete;
  TTableOperationsLock& operator=(const TTableOperationsLock&) = delete;

 private:
  TQVXDiskDatabaseData* database_;
};

}  // namespace

void TQVXDiskDatabaseData::GetTableNames(std::vector<std::string>& names) {
  TQVXDatabaseLock lock(*this);
  if (table_list_ == nullptr) throw EQVXException(20129, "Pointer is nil");
  TTableOperationsLock table_lock(*this);
  for (std::string& name : table_list_->GetTableNames()) names.push_back(std::move(name));
}

bool TQVXDiskDatabaseData::HasTableNamed(std::string_view table_name) {
  std::vector<std::string> names;
  GetTableNames(names);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return SameTableName(name, table_name); });
}

void TQVXDiskDatabaseData::ChangeTableList(int32_t error_code,
                                           const std::function<void(TQVXTableListFile&)>& change) {
  TQVXDatabaseLock lock(*this);
  if (table_list_ == nullptr) throw EQVXException(error_code, "Pointer is nil");
  TTableOperationsLock table_lock(*this);
  TQVXTableListFile& list = CurrentTableList(error_code);
  std::vector<TQVXTableListFile::Entry> before = list.Entries();
  rtl::ScopeGuard restore([&] { list.SetEntries(std::move(before)); });
  change(list);
  list.SaveToFile();
  restore.Dismiss();
}

void TQVXDiskDatabaseData::AddTable(int32_t table_id, const std::string& table_name,
                                    int32_t meta_data_file_page_no, int32_t most_updated_file_page_no,
                                    int32_t locks_file_page_no) {
  ChangeTableList(20129, [&](TQVXTableListFile& list) {
    list.AddTable(table_id, table_name, meta_data_file_page_no, most_updated_file_page_no,
                  locks_file_page_no);
  });
}

void TQVXDiskDatabaseData::DeleteTable(const std::string& table_name) {
  ChangeTableList(20130, [&](TQVXTableListFile& list) { list.DeleteTable(table_name); });
}

void TQVXDiskDatabaseData::RenameTable(const std::string& table_name, const std::string& new_name) {
  ChangeTableList(20131, [&](TQVXTableListFile& list) { list.RenameTable(table_name, new_name); });
}

void TQVXDiskDatabaseData::WriteAddedPagesFirst(int32_t session_id, bool first) {
  TQVXDatabaseLock lock(*this);
  if (page_manager_ != nullptr) page_manager_->SetAddedPagesFirst(session_id, first);
}

void TQVXDiskDatabaseData::ExpectNewPages(int64_t pages) {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) return;
  page_manager_->FreeSpaceManager().ExpectPages(
      static_cast<int32_t>(std::clamp<int64_t>(pages, 0, std::numeric_limits<int32_t>::max())));
}

void TQVXDiskDatabaseData::ReplaceTable(const std::string& table_name, const std::string& successor_name) {
  ChangeTableList(20130, [&](TQVXTableListFile& list) {
    list.DeleteTable(table_name);
    list.RenameTable(successor_name, table_name);
  });
}

void TQVXDiskDatabaseData::GetTableFiles(const std::string& table_name, int32_t& table_id,
                                         int32_t& meta_data_file_page_no, int32_t& most_updated_file_page_no,
                                         int32_t& locks_file_page_no) {
  TQVXDatabaseLock lock(*this);
  if (table_list_ == nullptr) throw EQVXException(20129, "Pointer is nil");
  // Reading the list needs no lock against other processes' table changes where no other
  // process can write the file.
  TTableOperationsLock table_lock(*this, !all_sessions_locked_);
  CurrentTableList(20129).GetTableFiles(table_name, table_id, meta_data_file_page_no,
                                        most_updated_file_page_no, locks_file_page_no);
}

bool TQVXDiskDatabaseData::LockTables() {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  // Counted here: the byte lock itself is not re-entrant, and table operations nest (opening a
  // table while its creation holds the lock).
  if (table_operations_lock_count_ > 0) {
    ++table_operations_lock_count_;
    return true;
  }
  for (int32_t attempt = 0; attempt < kTableLockRetries; ++attempt) {
    if (attempt > 0) file_system_->GetClock().Sleep(kTableLockDelay);
    if (page_manager_->LockTables()) {
      table_operations_lock_count_ = 1;
      return true;
    }
  }
  throw EQVXException(20210, "Database tables are locked");
}

bool TQVXDiskDatabaseData::UnlockTables() {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  if (table_operations_lock_count_ > 1) {
    --table_operations_lock_count_;
    return true;
  }
  if (table_operations_lock_count_ == 0 || !page_manager_->UnlockTables()) {
    throw EQVXException(20211, "Cannot unlock database tables");
  }
  table_operations_lock_count_ = 0;
  return true;
}

// ---- Transactions and the file -------------------------------------------------------------

void TQVXDiskDatabaseData::Commit(int32_t session_id, bool flush) {
  TQVXDatabaseLock lock(*this);
  // The system session (-2) holds no table locks.
  const bool with_locks = MultiUser() && table_lock_manager_ != nullptr && session_id >= 0;
  if (with_locks && !table_lock_manager_->RaiseTransactionLocks(session_id)) {
    throw EQVXException(20233, "Cannot commit changes. Locks of modified tables failed");
  }
  // The transaction locks go back on every way out; a failure to give them back after a
  // successful commit is reported.
  rtl::ScopeGuard release_on_failure([&] {
    if (with_locks) table_lock_manager_->ReleaseTransactionLocks(session_id);
  });
  {
    // A flushed commit is durable through the page manager's own last sync; an unflushed one
    // still makes the syncs that let a crash be detected.
    const bool flush_before = page_manager_ != nullptr && page_manager_->FlushOnCommit();
    if (page_manager_ != nullptr) page_manager_->SetFlushOnCommit(flush);
    rtl::ScopeExit restore_flush([&] {
      if (page_manager_ != nullptr) page_manager_->SetFlushOnCommit(flush_before);
    });
    TQVXDatabaseData::Commit(session_id, flush);
  }
  release_on_failure.Dismiss();
  ReleaseKeptTables(session_id);
  if (with_locks) table_lock_manager_->ReleaseTransactionLocks(session_id);
}

void TQVXDiskDatabaseData::Rollback(int32_t session_id) {
  TQVXDatabaseLock lock(*this);
  // After the tables have read their counters again, whatever the rollback's outcome.
  rtl::ScopeExit release_kept([&] { ReleaseKeptTables(session_id); });
  if (MultiUser() && table_lock_manager_ != nullptr && session_id >= 0) {
    table_lock_manager_->ReleaseTransactionLocks(session_id);
  }
  TQVXDatabaseData::Rollback(session_id);
}

void TQVXDiskDatabaseData::RaiseWhenMarkedForRepair(int32_t session_id) {
  TQVXDatabaseLock lock(*this);
  if (page_manager_ == nullptr || !page_manager_->StoredStateNeedsRepair()) return;
  try {
    Rollback(session_id);
  } catch (...) {
    // Giving back pages of a damaged file may fail in turn; what the caller must hear is the
    // file's state.
  }
  throw EQVXException(20384, "The database was not closed correctly and needs repair");
}

void TQVXDiskDatabaseData::ReleaseKeptTables(int32_t session_id) noexcept {
  // A release may take its table out of the list: walked from the end, the tables not yet seen
  // keep their places.
  for (int32_t i = TableCount() - 1; i >= 0; --i) {
    TQVXTableData& table = Table(i);
    if (table.IsDiskTable()) static_cast<TQVXDiskTableData&>(table).ReleaseKeptForTransaction(session_id);
  }
}

void TQVXDiskDatabaseData::FlushBuffers() {
  if (page_manager_ != nullptr && page_manager_->IsOpen()) page_manager_->DatabaseFile().FlushFileBuffers();
}

void TQVXDiskDatabaseData::HoldBackSyncs(bool hold) {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  // The hold ends once the file is complete (a copy renamed onto its target next): nothing grows
  // it any more, so the spare pages its growth left at the end go before the one sync. A file
  // that other processes write keeps them: their allocations may be taking them.
  if (!hold && page_manager_->DatabaseFile().SyncsHeldBack() && !MultiUser() && !ReadOnly())
    page_manager_->TruncateFile();
  page_manager_->HoldBackSyncs(hold);
}

void TQVXDiskDatabaseData::TruncateFile() {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  page_manager_->TruncateFile();
}

void TQVXDiskDatabaseData::RecoverPageCount() {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  page_manager_->RecoverPageCount();
}

bool TQVXDiskDatabaseData::IsEncrypted() const {
  return page_manager_ != nullptr && page_manager_->IsEncrypted();
}

bool TQVXDiskDatabaseData::GetFreeSpaceFlag() const {
  return page_manager_ != nullptr && page_manager_->IsOpen() &&
         page_manager_->FreeSpaceManager().RepairMode();
}

void TQVXDiskDatabaseData::SetFreeSpaceFlag(bool value) {
  TQVXDatabaseLock lock(*this);
  if (!IsOpen()) RaiseNotOpen();
  page_manager_->FreeSpaceManager().SetRepairMode(value);
}

// ---- Reads a statement waits for --------------------------------------------------------------

void TQVXDiskDatabaseData::BeginSingleTryReads(int32_t session_id) {
  TQVXDatabaseLock lock(*this);
  ++single_try_reads_[session_id].depth;
}

int32_t TQVXDiskDatabaseData::EndSingleTryReads(int32_t session_id) noexcept {
  TQVXDatabaseLock lock(*this);
  const auto where = single_try_reads_.find(session_id);
  if (where == single_try_reads_.end()) return 0;
  const int32_t refused = where->second.refused;
  if (--where->second.depth <= 0) single_try_reads_.erase(where);
  return refused;
}

int32_t TQVXDiskDatabaseData::ReadLockTries(int32_t session_id, int32_t tries) {
  TQVXDatabaseLock lock(*this);
  return single_try_reads_.contains(session_id) ? 1 : tries;
}

void TQVXDiskDatabaseData::NoteRefusedRead(int32_t session_id) {
  TQVXDatabaseLock lock(*this);
  const auto where = single_try_reads_.find(session_id);
  if (where != single_try_reads_.end()) ++where->second.refused;
}

}  // namespace qvx
