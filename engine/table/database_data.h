#pragma once
// TQVXDatabaseData: one open database ("MEMORY", "TEMP" or a database file), shared by every
// session working on it. It owns the table data objects and the one lock under which all table
// and page work of the database runs (re-entrant for the thread that holds it).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/database_services.h"
#include "platform/rtl/critical_section.h"

namespace qvx {

class TQVXBaseSession;
class TQVXCursor;
class TQVXPageManager;
class TQVXTableData;

// Two table names are the same ignoring case, as the collator compares them. Names of letters,
// digits and underscores only (every name the engine draws, and nearly all others) compare
// byte by byte without case: the collator tells each of those characters from every other by
// more than case, and ignores none of them. So do the first plain characters that differ after a
// plain start, and a plain last character, of any two names.
bool SameTableName(std::string_view a, std::string_view b);

class TQVXDatabaseData : public TQVXDatabaseServices {
 public:
  explicit TQVXDatabaseData(std::string name);
  // Frees every table (tables never throw out of their destructors).
  ~TQVXDatabaseData() override;
  TQVXDatabaseData(const TQVXDatabaseData&) = delete;
  TQVXDatabaseData& operator=(const TQVXDatabaseData&) = delete;

  virtual void ConnectSession(TQVXBaseSession& session);
  virtual void DisconnectSession(TQVXBaseSession& session);
  virtual void GetTableNames(std::vector<std::string>& names);
  virtual void CreateDatabase() {}
  // Makes the engine's table data named after the cursor's table and appends it.
  virtual TQVXTableData& CreateTableData(TQVXCursor& cursor) = 0;
  // The table whose name equals the cursor's table name, ignoring case; nullptr when none.
  virtual TQVXTableData* FindTableData(const TQVXCursor& cursor);
  virtual TQVXTableData& GetTableData(TQVXCursor& cursor);
  int32_t GetNextObjectID() override = 0;
  virtual void Commit(int32_t session_id, bool flush);
  virtual void Rollback(int32_t session_id);
  virtual void FlushBuffers() {}
  // A file's syncs held back until the hold ends with one sync (see TQVXDatabaseFile); a
  // database without a file has none.
  virtual void HoldBackSyncs(bool) {}
  // Reads whose read lock a statement waits for itself (see TQVXSingleTryReads): between the
  // begin and its end each read of the session tries the table's read lock once, and the end
  // tells how many were refused. A database that other processes cannot write never refuses a
  // read.
  virtual void BeginSingleTryReads(int32_t) {}
  virtual int32_t EndSingleTryReads(int32_t) noexcept { return 0; }

  void Lock() override { lock_.Enter(); }
  void Unlock() override { lock_.Leave(); }
  rtl::TCriticalSection& LockObject() { return lock_; }
  // Whether GetTableNames has a table of that name, ignoring case (SameTableName).
  bool TableExists(const std::string& table_name);

  const std::string& Name() const { return name_; }
  TQVXPageManager* PageManager() const { return page_manager_; }
  bool ReadOnly() const { return read_only_ != 0; }
  bool MultiUser() const { return multi_user_ != 0; }
  int32_t SessionCount() const { return static_cast<int32_t>(sessions_.size()); }
  const std::vector<TQVXBaseSession*>& Sessions() const { return sessions_; }
  bool HasSession(const TQVXBaseSession& session) const {
    return std::find(sessions_.begin(), sessions_.end(), &session) != sessions_.end();
  }
  int32_t TableCount() const { return static_cast<int32_t>(tables_.size()); }
  TQVXTableData& Table(int32_t index) const { return *tables_.at(static_cast<size_t>(index)); }

  // A table data object leaves the list when it is freed; the list hands ownership back.
  std::unique_ptr<TQVXTableData> DetachTable(TQVXTableData& table) override;

 protected:
  // TableExists under the database's lock. Here the tables in memory are the list: they are
  // read in place (statements make and drop result tables by the thousand); a database whose
  // GetTableNames reads a list of its own says so here too.
  virtual bool HasTableNamed(std::string_view table_name);
  TQVXTableData& AppendTable(std::unique_ptr<TQVXTableData> table);
  // Frees every table; engines call it first in their destructors, while their parts live.
  void FreeTables() noexcept;
  void SetPageManager(TQVXPageManager* page_manager) { page_manager_ = page_manager; }
  void SetMultiUser(bool value) { multi_user_ = value ? 1 : 0; }
  void SetReadOnly(bool value) { read_only_ = value ? 1 : 0; }

 private:
  rtl::TCriticalSection lock_;
  std::vector<TQVXBaseSession*> sessions_;
  std::vector<std::unique_ptr<TQVXTableData>> tables_;
  std::string name_;
  TQVXPageManager* page_manager_ = nullptr;
  uint8_t read_only_ = 0;
  uint8_t multi_user_ = 0;
};

// Holds the database lock for a scope.
class TQVXDatabaseLock {
 public:
  explicit TQVXDatabaseLock(TQVXDatabaseData& database) : database_(database) { database_.Lock(); }
  ~TQVXDatabaseLock() { database_.Unlock(); }
  TQVXDatabaseLock(const TQVXDatabaseLock&) = delete;
  TQVXDatabaseLock& operator=(const TQVXDatabaseLock&) = delete;

 private:
  TQVXDatabaseData& database_;
};

}  // namespace qvx
