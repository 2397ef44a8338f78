#pragma once
// TQVXDiskDatabaseData: the database data of one database file. It creates a new file with its
// system structures, opens the file when the first session connects and closes it when the
// last one leaves, gives every session its id, keeps the table list, hands out object ids and
// wraps commit and rollback with the table locks of multi-user mode.
//
// Session ids: in multi-user mode a session's id is the slot it holds in the sessions file, so
// every process sees it. In single-user mode every session of this process has id 0 and so
// shares one dirty-page list: a commit or rollback by one of them covers the work of all. A
// single-user process holds every slot of the sessions file, which keeps multi-user processes
// out; when another process is already connected it cannot, and the database is then read-only
// for this process (ReadOnlyBecauseShared tells the caller why).
//
// While no session is connected the file is closed and the page manager, system files and lock
// manager do not exist; what needs them then raises "Database is not open" (20354).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/storage/disk_page_manager.h"
#include "engine/table/database_data.h"
#include "platform/rtl/file_system.h"

namespace qvx {

class TQVXActiveSessionsFile;
class TQVXDatabaseTableLockManager;
class TQVXSystemDirectory;
class TQVXTableDefinitionsCache;
class TQVXTableListFile;

class TQVXDiskDatabaseData : public TQVXDatabaseData {
 public:
  static constexpr int32_t kDefaultConnectionLimit = 500;
  static constexpr uint16_t kDefaultPageSize = 4096;
  static constexpr uint16_t kDefaultPagesPerExtent = 8;
  // The table-operations lock is tried this often, this many milliseconds apart.
  static constexpr int32_t kTableLockRetries = 4500;
  static constexpr uint32_t kTableLockDelay = 20;

  // file_name is the database's Name; the file system (and its clock, which paces every lock
  // retry) is handed to the page manager when the file is opened.
  TQVXDiskDatabaseData(std::string file_name, rtl::FileSystem& file_system);
  // Closes the file (when a session failed to disconnect) and frees the tables first.
  ~TQVXDiskDatabaseData() override;

  // Opens the file for the first session. Errors: the session asks for the other user mode
  // "Cannot open database in multi-user and signle-user mode at the same time" (20235); those
  // of opening the file and of the sessions file pass through.
  void ConnectSession(TQVXBaseSession& session) override;
  // Gives the session's slot back; the last session closes the file after rolling back a
  // transaction still open.
  void DisconnectSession(TQVXBaseSession& session) override;
  // True when no session is connected: the owner (the shared database list) then frees the
  // object.
  bool FreeIfUnused();
  // Every table of the file, re-read from the file. Error: no open table list (20129).
  void GetTableNames(std::vector<std::string>& names) override;
  // The engine's own list: the file knows tables that no cursor has opened yet.
  bool HasTableNamed(std::string_view table_name) override;
  // Writes a new file with its system structures and leaves it closed; works on a closed object.
  void CreateDatabase() override;
  // The same without making the file durable: for a work file that its owner syncs (holding its
  // syncs back while it writes) before any name points at it.
  void CreateWorkDatabase();
  TQVXTableData& CreateTableData(TQVXCursor& cursor) override;
  int32_t GetNextObjectID() override;
  int32_t GetNextObjectIDs(int32_t count) override;
  // Multi-user: raises the transaction locks first, else "Cannot commit changes. Locks of
  // modified tables failed" (20233) and nothing is written.
  void Commit(int32_t session_id, bool flush) override;
  void Rollback(int32_t session_id) override;
  void FlushBuffers() override;
  void HoldBackSyncs(bool hold) override;
  // Called before every read and change of a multi-user table, and on the way out of a
  // session's operation that failed on the file's contents: when the file's header says a
  // process died inside its commit, half-written pages are what the operation would meet, or
  // met. The session's transaction is then rolled back and the error becomes the one every
  // process hears of the file's state, "needs repair" (20384). Returns when the file is not so
  // marked.
  void RaiseWhenMarkedForRepair(int32_t session_id);

  // Opens the file (normally done by the first ConnectSession). A failure leaves the object
  // closed and passes the error on.
  void OpenDatabase(TQVXBaseSession& session, bool exclusive, bool& needs_repair);
  // Frees the system files and the lock manager, closes the file and frees the page manager.
  void CloseDatabase() noexcept;
  bool IsOpen() const { return page_manager_ != nullptr; }

  // The connecting session fills in the password and algorithm before the first connect; after
  // opening it holds the values the file was opened with.
  TQVXPassword& GetPassword() { return password_; }
  bool IsEncrypted() const;

  // Each changes the table list in memory and saves it in the system session (-2), which the
  // caller commits. In multi-user mode the list is first re-read from the file, so that tables
  // other processes made or dropped are seen. Errors: no open table list "Pointer is nil"
  // (20129 GetTableFiles and AddTable, 20130 DeleteTable, 20131 RenameTable); those of the list.
  void AddTable(int32_t table_id, const std::string& table_name, int32_t meta_data_file_page_no,
                int32_t most_updated_file_page_no, int32_t locks_file_page_no);
  // A failure leaves the table list as it was.
  void DeleteTable(const std::string& table_name);
  void RenameTable(const std::string& table_name, const std::string& new_name);
  // The file's next growth adds at least pages pages (0: the usual step again).
  void ExpectNewPages(int64_t pages);
  // Whether the session's commits write the pages they added before any other.
  void WriteAddedPagesFirst(int32_t session_id, bool first);
  // Drops table_name from the list and gives its name to successor_name, as one change.
  void ReplaceTable(const std::string& table_name, const std::string& successor_name);
  void GetTableFiles(const std::string& table_name, int32_t& table_id, int32_t& meta_data_file_page_no,
                     int32_t& most_updated_file_page_no, int32_t& locks_file_page_no);

  // The table-operations lock around creating, deleting, renaming and opening tables. It is
  // counted, so that a table operation may run inside another (and inside the table-list
  // operations above, which take it themselves).
  // Errors: not had within the retries "Database tables are locked" (20210); not given back
  // "Cannot unlock database tables" (20211).
  bool LockTables();
  bool UnlockTables();
  // Gives free trailing pages back to the file system.
  void TruncateFile();
  // Stores the page count the file holds and the last used page its free-space maps mark in the
  // header (see TQVXDiskPageManager::RecoverPageCount): for the repair of a file whose commit was
  // cut short, before it reads the file's pages.
  void RecoverPageCount();
  // The repair-mode flag of the open file's free-space manager (false after opening; false
  // while closed).
  bool GetFreeSpaceFlag() const;
  void SetFreeSpaceFlag(bool value);

  // For a new database: the number of session slots; after opening: the slots of the file.
  int32_t ConnectionLimit() const { return connection_limit_; }
  void SetConnectionLimit(int32_t value) { connection_limit_ = value; }
  uint16_t PageSize() const { return page_size_; }
  void SetPageSize(uint16_t value) { page_size_ = value; }
  uint16_t PagesPerExtent() const { return pages_per_extent_; }
  void SetPagesPerExtent(uint16_t value) { pages_per_extent_ = value; }

  // This process holds every slot of the sessions file (single-user mode).
  bool AllSessionsLocked() const { return all_sessions_locked_; }
  // A single-user connect found other processes connected: the database is read-only for this
  // process for that reason alone, which the database component can show.
  bool ReadOnlyBecauseShared() const { return read_only_because_shared_; }

  // --- reads whose read lock a statement waits for itself ---
  // A SELECT opens its tables, which reads them, before it takes their read locks with pauses of
  // its own: while it does, each read of its session tries the read lock once, and a refusal is
  // noted for the statement to wait and try again (see TQVXSingleTryReads).
  void BeginSingleTryReads(int32_t session_id) override;
  // The reads refused since the matching begin.
  int32_t EndSingleTryReads(int32_t session_id) noexcept override;
  // The tries a read of the session makes: tries, or 1 within single-try reads.
  int32_t ReadLockTries(int32_t session_id, int32_t tries);
  void NoteRefusedRead(int32_t session_id);

  rtl::FileSystem& FileSystem() const { return *file_system_; }
  // The definitions the process has read of tables, shared by its databases (the database data
  // list's, which outlives this object); nullptr reads every table's definitions anew.
  TQVXTableDefinitionsCache* DefinitionsCache() const { return definitions_cache_; }
  void SetDefinitionsCache(TQVXTableDefinitionsCache* cache) { definitions_cache_ = cache; }
  // What the cache may keep at most, as the options of the session that opened the file say
  // (TQVXEngineOptions::KeptTableDefinitions).
  size_t DefinitionsKept() const { return definitions_kept_; }
  // Whether a commit ends with the sync after the header is marked consistent (see
  // TQVXDiskPageManager::FlushOnCommit); true while the file is closed, where setting it does nothing.
  bool FlushOnCommit() const { return page_manager_ == nullptr || page_manager_->FlushOnCommit(); }
  void SetFlushOnCommit(bool value) {
    if (page_manager_ != nullptr) page_manager_->SetFlushOnCommit(value);
  }
  // nullptr while the file is closed.
  TQVXDiskPageManager* DiskPageManager() const { return page_manager_.get(); }
  TQVXDatabaseTableLockManager* TableLockManager() const { return table_lock_manager_.get(); }
  TQVXActiveSessionsFile* SessionsFile() const { return sessions_file_.get(); }
  TQVXTableListFile* TableListFile() const { return table_list_.get(); }
  TQVXSystemDirectory* SystemDirectory() const { return directory_.get(); }

 private:
  void WriteNewFile(bool durable);
  // The end of a transaction of the session: the tables kept open for it go (see
  // TQVXDiskTableData).
  void ReleaseKeptTables(int32_t session_id) noexcept;
  // The table list, re-read from the file in multi-user mode; error_code when there is none.
  TQVXTableListFile& CurrentTableList(int32_t error_code);
  // Under the table-operations lock: the current list, changed and saved; a failure puts the
  // list in memory back as it was.
  void ChangeTableList(int32_t error_code, const std::function<void(TQVXTableListFile&)>& change);

  rtl::FileSystem* file_system_;
  TQVXTableDefinitionsCache* definitions_cache_ = nullptr;
  size_t definitions_kept_ = 0;
  std::unique_ptr<TQVXDiskPageManager> page_manager_;
  std::unique_ptr<TQVXSystemDirectory> directory_;
  std::unique_ptr<TQVXActiveSessionsFile> sessions_file_;
  std::unique_ptr<TQVXTableListFile> table_list_;
  std::unique_ptr<TQVXDatabaseTableLockManager> table_lock_manager_;
  TQVXPassword password_;
  int32_t connection_limit_ = kDefaultConnectionLimit;
  uint16_t page_size_ = kDefaultPageSize;
  uint16_t pages_per_extent_ = kDefaultPagesPerExtent;
  bool all_sessions_locked_ = false;
  bool read_only_because_shared_ = false;
  int32_t table_operations_lock_count_ = 0;
  // Sessions within single-try reads: how deeply nested, and the reads refused meanwhile.
  struct TSingleTryReads {
    int32_t depth = 0;
    int32_t refused = 0;
  };
  std::unordered_map<int32_t, TSingleTryReads> single_try_reads_;
};

}  // namespace qvx
