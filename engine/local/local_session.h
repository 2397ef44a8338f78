#pragma once
// TQVXLocalSession: the engine session a database component owns. Connecting attaches it to a
// database data object of the shared list (TQVXDatabaseDataList): the "MEMORY" or "TEMP"
// database, or the data object of the session's database file under its session name, made on
// first use and freed when its last session disconnects. It checks the database password of
// later sessions against the one the file was opened with, and forwards transactions.
//
// The database component sets DatabaseName ("MEMORY", "TEMP" or an alias), DatabaseFileName,
// SessionName, ReadOnly, Exclusive, MultiUser, MaxConnections, the password, PageSize and
// PagesPerExtent before it connects; connecting takes the file's own values back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/storage/disk_page_manager.h"
#include "engine/table/change_stamp.h"
#include "engine/table/session.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

class TQVXDatabaseData;
class TQVXDatabaseDataList;
class TQVXDiskDatabaseData;
class TQVXTable;

// A table component held open in a session for INSERT texts: closed and freed by the function of
// whoever opened it, which the session calls without knowing the component (it sits below it).
using TQVXHeldTable = std::unique_ptr<TQVXTable, void (*)(TQVXTable*)>;

class TQVXLocalSession : public TQVXBaseSession {
 public:
  static constexpr int32_t kDefaultPageSize = 4096;
  static constexpr int32_t kDefaultPagesPerExtent = 8;

  // list: the shared database list (kept alive by the caller beyond the session).
  explicit TQVXLocalSession(TQVXDatabaseDataList& list);
  // Disconnects; errors of disconnecting are swallowed here (disconnect explicitly to see them).
  ~TQVXLocalSession() override;

  bool IsConnected() const { return database_data_ != nullptr; }
  // Connect: the database data of the list (found or made) connects the session (a disk
  // database opens its file on its first session and gives the session its id); ReadOnly and,
  // for a disk database, the password, PageSize, PagesPerExtent and MaxConnections are taken
  // over from it. A later session of an encrypted file must give the password it was opened
  // with, else "Database password is invalid." (20298); the session then stays attached and
  // its caller disconnects it. A file that this process has open under another session name:
  // "Error - database file %s is in use." (10472). Errors of opening the file pass through.
  // Disconnect: the last session of a disk database frees its object.
  void SetConnected(bool value);
  // Connected to a disk database: its repair-mode flag; otherwise false / nothing.
  bool GetRepairMode() const;
  void SetRepairMode(bool value);
  // Writes a new database file with the session's settings; the session stays unconnected.
  // Error: the file is open under this session name "Cannot create database. Database is
  // already open" (20092).
  void CreateDatabase();
  // The same without making the file durable (see TQVXDatabase::CreateWorkDatabase).
  void CreateWorkDatabase();
  // Not connected: "Database is not open" (20354).
  void GetTableNames(std::vector<std::string>& names);
  bool TableExists(const std::string& table_name);
  void StartTransaction() { SetInTransaction(true); }
  // Not in a transaction: "Database is not in transaction. Cannot perform operation" (20229).
  // Not connected: "Database is not open" (20354). Both let the held work go first. Either ends
  // the transaction on every way out: a commit that fails is rolled back (its error is the one
  // raised), and a rollback that fails has still dropped the session's changes.
  void Commit(bool flush);
  void Rollback();

  // The tables the INSERT texts of the current transaction write to, held open in the session
  // between the texts (opening a table component costs more than a row), the most recent first.
  // The session lets them go when the transaction ends, when it disconnects, before any cursor
  // of it opens a table for itself alone, and when the change stamp of its databases has moved
  // since they were held; the query layer lets them go before any statement other than an INSERT,
  // and a database component before it closes.
  // The held table matches finds, taken out of the session; nullptr when none does.
  TQVXHeldTable TakeHeldInsertTarget(const std::function<bool(const TQVXTable&)>& matches);
  // Holds an open table until the transaction ends; past max_tables held (the engine options'
  // HeldInsertTargets) the oldest closes. Refused (closed at once) outside a transaction.
  void HoldInsertTarget(TQVXHeldTable table, size_t max_tables);
  void ReleaseHeldInsertTargets() noexcept;
  size_t HeldInsertTargetCount() const { return held_insert_targets_.size(); }

  // The base tables that the queries of a database component read, held open for the runs of
  // its queries that follow (opening a table component costs more than a short result): each is
  // held for the owner (the database component) and taken back only for it. The session lets
  // them go where it lets the INSERT targets go (but not at the end of a transaction nor before
  // other statements: a table open for reading holds no lock between runs, and a run takes its
  // locks anew), and when the owner lets its own go. Only a database that no other process opens
  // may hold them: there a table's open state is seen by the sessions of this process on the
  // database alone, which let the held tables go before they open one for a cursor alone.
  // A table is held under the hash of its table name, and matches is asked only of those held
  // under table_name's: the session holds the tables of a database or two. mark gets the mark
  // the table was held with.
  TQVXHeldTable TakeKeptQueryTable(const void* owner, std::string_view table_name,
                                   const std::function<bool(const TQVXTable&)>& matches, int64_t& mark);
  // Holds table, named table_name, for owner, with a mark of the holder's (what its rows were
  // when it was held); past max_tables held in the session the oldest closes.
  void KeepQueryTable(const void* owner, std::string_view table_name, int64_t mark, TQVXHeldTable table,
                      size_t max_tables);
  void ReleaseKeptQueryTables(const void* owner) noexcept;
  // An operator tree of a prepared query that holds its base tables open between the query's
  // runs (to run again without a new build) is let go where the kept query tables go: let_go,
  // which throws nothing, closes the tree's tables. tree names the holding until it is forgotten.
  void HoldQueryTree(const void* owner, const void* tree, std::function<void()> let_go);
  // The tree lets its tables go itself, or is in use again: let_go is not called.
  void ForgetQueryTree(const void* tree) noexcept;
  size_t KeptQueryTreeCount() const { return kept_query_trees_.size(); }
  size_t KeptQueryTableCount() const { return kept_query_table_count_; }
  // Every table the session holds open: the INSERT targets and the kept query tables.
  void ReleaseHeldTables() noexcept;
  // Before a cursor of the session needs a table to itself: the tables the session holds, and
  // the query tables that the other sessions on the same database hold (the database components
  // of one session name share a file's database).
  void ReleaseTablesHeldOnDatabase() noexcept;
  void FlushBuffers();
  // Not connected: "Database is not open" (20354).
  void HoldBackSyncs(bool hold);
  // A disk database gives its free trailing pages back to the file system; others do nothing.
  void TruncateDatabaseFile();
  // A disk database stores the page count its file holds in the header (the repair of a file
  // whose commit was cut short); others do nothing.
  void RecoverDatabasePageCount();

  // The password record: written before connecting, read back (the algorithm) afterwards.
  TQVXPassword& GetPassword() { return password_; }
  int32_t PageSize() const { return page_size_; }
  void SetPageSize(int32_t value) { page_size_ = value; }
  int32_t PagesPerExtent() const { return pages_per_extent_; }
  void SetPagesPerExtent(int32_t value) { pages_per_extent_ = value; }

  // The attached database; nullptr when not connected.
  TQVXDatabaseData* DatabaseData() const { return database_data_; }
  TQVXDatabaseDataList& DatabaseList() const { return *list_; }

 private:
  void Connect();
  void Disconnect();
  void WriteNewDatabase(bool durable);
  TQVXDatabaseData& RequireConnected() const;
  TQVXDiskDatabaseData* DiskDatabase() const;
  // A new disk database object for this session's file, set up from the session.
  TQVXDiskDatabaseData& CreateDiskDatabaseData();
  void SetUpDiskDatabaseData(TQVXDiskDatabaseData& data) const;

  TQVXDatabaseDataList* list_;
  TQVXDatabaseData* database_data_ = nullptr;
  TQVXPassword password_;
  int32_t page_size_ = kDefaultPageSize;
  int32_t pages_per_extent_ = kDefaultPagesPerExtent;
  std::vector<TQVXHeldTable> held_insert_targets_;
  // The change stamp when the targets were held.
  TQVXStampWatch held_insert_targets_stamp_;
  // The tables held for one owner under one table name's hash, the most recent last, each with
  // the count of keeps when it was held, so that past the bound the oldest of all closes. A keep
  // and a take find their table's tables by hash instead of looking through every table held
  // (up to 64 by default), and a take closes the gap behind its table among them alone.
  struct TKeptQueryTable {
    uint64_t KeptAs;
    int64_t Mark;
    TQVXHeldTable Table;
  };
  struct TKeptQueryTableKey {
    const void* Owner;
    size_t TableNameHash;
    bool operator==(const TKeptQueryTableKey&) const = default;
  };
  struct TKeptQueryTableKeyHash {
    size_t operator()(const TKeptQueryTableKey& key) const {
      return key.TableNameHash ^ std::hash<const void*>()(key.Owner);
    }
  };
  // A table's list emptied by takes stays for its next keep (its room with it), until a new one
  // would make more lists than tables may be held.
  std::unordered_map<TKeptQueryTableKey, std::vector<TKeptQueryTable>, TKeptQueryTableKeyHash>
      kept_query_tables_;
  size_t kept_query_table_count_ = 0;
  uint64_t kept_query_table_keeps_ = 0;
  struct TKeptQueryTree {
    const void* Owner;
    const void* Tree;
    std::function<void()> LetGo;
  };
  std::vector<TKeptQueryTree> kept_query_trees_;
  TQVXStampWatch kept_query_tables_stamp_;
};

// A connect of the session that is taken down again when the scope is left by an error, the
// connect's own included: set up before SetConnected(true), dismissed where the connected
// session is kept. A disconnect that fails is not reported: the error on its way out is.
class TQVXConnectUndo {
 public:
  explicit TQVXConnectUndo(TQVXLocalSession& session) : guard_(Disconnect{&session}) {}
  void Dismiss() noexcept { guard_.Dismiss(); }

 private:
  struct Disconnect {
    TQVXLocalSession* session;
    void operator()() const { session->SetConnected(false); }
  };
  rtl::ScopeGuard<Disconnect> guard_;
};

// The session's own transaction for one piece of work: started here, and rolled back on every way
// out of the scope that did not Commit() (an error, a try given up). A rollback that fails is not
// reported: the work's own error is the one to report. A commit that fails is rolled back too.
class TQVXSessionTransaction {
 public:
  explicit TQVXSessionTransaction(TQVXLocalSession& session) : session_(session) {
    session_.StartTransaction();
  }
  ~TQVXSessionTransaction() {
    // A commit that failed has ended the transaction itself.
    if (!open_ || !session_.InTransaction()) return;
    try {
      session_.Rollback();
    } catch (...) {  // a destructor lets nothing pass; see above
    }
  }
  TQVXSessionTransaction(const TQVXSessionTransaction&) = delete;
  TQVXSessionTransaction& operator=(const TQVXSessionTransaction&) = delete;

  void Commit(bool flush) {
    session_.Commit(flush);
    open_ = false;
  }

 private:
  TQVXLocalSession& session_;
  bool open_ = true;
};

}  // namespace qvx
