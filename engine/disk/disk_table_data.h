#pragma once
// TQVXDiskTableData: one table of a database file. A table keeps three internal files, whose
// start pages the database's table list holds:
//   definitions  transacted, page type 8, ZLIB level 1: the field, index, constraint, record
//                and BLOB managers' stream forms, in that order;
//   counters     transacted, page type 9, plain: int32 N, N int64 auto-increment counters, then
//                the record manager's int32 change stamp and int32 record count;
//   locks        direct access, page type 7: one slot per session slot of the database.
// Records live in the disk record manager's pages and BLOB values in the disk BLOB manager's.
//
// The managers and files exist while a cursor has the table open (and while a create, delete,
// empty or rename runs). In a single-user database a table whose last cursor closes inside a
// transaction keeps them until that transaction ends, so that the statements of a transaction,
// each opening the table anew, read its definitions once: no other process can change them, and
// every change of this process goes through this object. For the same reason a table whose
// last cursor closes outside any transaction, and that no cursor of a transaction had open since
// it was read, keeps them for the next open of any session (each statement opens its tables
// anew); that open reads the counters again, and a drop, rename or change of the definitions
// goes through this object as well. A table created inside a transaction of a single-user
// database keeps the managers its creation made for that transaction, as if a cursor of it had
// opened and closed the table there. Structural changes commit through the system session (-2)
// at once; record changes through the cursor's session, at once outside a transaction.
//
// In a multi-user database every read takes the table's read lock, re-reads the counters file
// (the change stamp tells whether cached pages are still current) and marks the table as the
// session's current one for the page cache. A refused read lock is an error, never an empty
// table.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_record_page_owner.h"
#include "engine/storage/system_session.h"
#include "engine/storage/table_lock_type.h"
#include "engine/table/table_data.h"

namespace qvx {

class TQVXDiskBlobManager;
class TQVXDiskDatabaseData;
class TQVXDiskPageManager;
class TQVXDatabaseTableLockManager;
class TQVXDiskRecordManager;
class TQVXInternalDBTransactedAccessFile;
class TQVXTableDefinitionsCache;
class TQVXTableLocksFile;
struct TQVXStoredContent;
class TQVXTemporaryPageManager;

class TQVXDiskTableData : public TQVXTableData, public TQVXDiskRecordPageOwner {
 public:
  // Table open attempts and the pause between them.
  static constexpr int32_t kOpenLockRetries = 50;
  static constexpr uint32_t kOpenLockDelay = 100;
  // Read lock attempts and the pause between them around every multi-user read.
  static constexpr int32_t kReadLockRetries = 2250;
  static constexpr uint32_t kReadLockDelay = 40;

  explicit TQVXDiskTableData(TQVXDiskDatabaseData& database_data);
  ~TQVXDiskTableData() override;

  // --- TQVXDiskRecordPageOwner ---
  int32_t ObjectID() const override { return table_id_; }
  bool TrustsEveryPage() const override;
  bool IsPageUsed(int32_t page_no) override;

  // --- engine operations ---
  void CreateRecordManager() override;
  void SetFieldDefs(const TQVXFieldDefs& defs) override;
  void SetIndexDefs(const TQVXIndexDefs& defs) override;
  // Types other than 0, 2, 3, 4 raise "Not implemented yet" (30040).
  void SetConstraintDefs(const TQVXConstraintDefs& defs) override;
  void CommitChanges(int32_t session_id, bool in_transaction) override;
  void CancelChanges(int32_t session_id, bool in_transaction) override;
  // No fields: "Error creating table - no fields were specified" (20128). A failure rolls the
  // system session back and leaves the file as it was. A cursor in a transaction of a
  // single-user file makes the table part of it: the table reaches the file with the
  // transaction's commit, together with the rows put into it, and a rollback keeps it (empty)
  // for the next commit.
  void CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs, const TQVXIndexDefs& index_defs,
                   const TQVXConstraintDefs& constraint_defs) override;
  // Frees the table's pages and files and removes it from the table list; the object is freed
  // through its database (it must not be used after a call that returned). A failure while the
  // pages go leaves the table in the list and intact, and the error passes on.
  void DeleteTable(TQVXCursor* cursor, bool closing) override;
  void EmptyTable(TQVXCursor* cursor) override;
  void RenameTable(const std::string& new_name, TQVXCursor* cursor) override;
  // DeleteTable that gives this table's name to successor, another table of the database, in the
  // same commit of the table list: a crash leaves either this table or the successor under the
  // name, never neither. The object is freed as by DeleteTable; a failure leaves both tables as
  // they were.
  void DeleteTableGivingName(TQVXDiskTableData& successor, TQVXCursor* cursor);
  // Errors: another cursor of the process has the table and this one asks for exclusive access
  // (20242); the table lock refused: exclusive (20208), shared (20209).
  using TQVXTableData::OpenTable;
  void OpenTable(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) override;
  void CloseTable(TQVXCursor& cursor) override;
  void RenameField(const std::string& old_name, const std::string& new_name) override;
  void AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TQVXCursor* cursor) override;
  int64_t GetRecordNoLimit(int32_t session_id) override;
  int64_t RecordIDToRecordNo(const TQVXRecordID& record_id) const override;
  void RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const override;
  void FreeRecordBuffer(uint8_t* buffer) override;
  // Multi-user: a refused read lock gives grError.
  TQVXGetResult GetRecord(TQVXCursor& cursor, TQVXGetMode mode) override;
  // Multi-user: under the table's read lock for the whole walk; refused: false.
  bool WalkIndex(TQVXCursor& cursor, TQVXIndexWalkVisitor& visitor) override;
  // A table that another process shares is left to the cursor's steps, which take its read lock
  // at each one.
  bool VisitQualifyingRecords(TQVXCursor& cursor, const std::function<void(const uint8_t*)>& visit,
                              int64_t walk_hit_limit = 0) override;
  // Every record of a table that no other process shares, in the order of a cursor that reads
  // without index or restriction, put one at a time into row (a record buffer of the table) for
  // visit; a visit that returns false ends the reading. The result is whether every record was
  // visited. Errors are reported as a cursor's reads report them.
  bool ReadEachRecord(int32_t session_id, uint8_t* row, const std::function<bool()>& visit);
  // Every record decoded for a cursor's reader (see TQVXDiskRecordManager::ReadRows), each
  // counted read, under the table lock; a table that another process shares is left to the
  // cursor. Errors are reported as a cursor's reads report them.
  TQVXRowsRead ReadRowsInTableOrder(TQVXCursor& cursor, int64_t most_records, std::vector<uint8_t>& rows,
                                    std::vector<TQVXRecordID>& ids) override;
  // The same with the records' stored bytes as they lie on their pages, a page of them and
  // their ids at a time (see TQVXDiskRecordManager::ForEachStoredPage); each is counted read.
  bool ForEachStoredPage(int32_t session_id,
                         const std::function<bool(const uint8_t*, const TQVXRecordID*, int32_t)>& visit);
  // Multi-user: under the table's read lock; refused: false.
  bool ReadKeyRun(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                  TQVXKeyRun& run) override;
  // Multi-user: under the table's read lock; refused: false.
  bool ReadRangeRun(TQVXCursor& cursor, const TQVXScanSearchCondition& start,
                    const TQVXScanSearchCondition* stop, TQVXKeyRun& run) override;
  // Multi-user: under the table's read lock; refused: "Table is locked" (20215).
  bool ReadFirstKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                       TQVXKeyRowWalk& walk, uint8_t* row) override;
  bool ReadNextKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                      TQVXKeyRowWalk& walk, uint8_t* row) override;
  // Multi-user: under the table's read lock, like every read; refused: "Table is locked" (20214
  // Locate, 20215 FindKey).
  bool Locate(TQVXCursor& cursor, TQVXRecordCondition* expression) override;
  bool FindKey(TQVXCursor& cursor, TQVXScanConditionKind kind) override;
  bool IsDiskTable() const override { return true; }
  // Null for a table that other processes share or that has no record manager.
  std::unique_ptr<TQVXRecordAppend> BeginRecordAppend() override;
  std::unique_ptr<TQVXStoredRecordCopy> BeginStoredRecordCopy(TQVXTableData& source,
                                                              int32_t source_session_id,
                                                              TQVXCursor& target) override;
  // One record of a stored record copy (TQVXDiskStoredRecordCopy), under the table lock: stored
  // (naming this table's BLOB values) goes in as it is, row (the same record in a record
  // buffer) gives its keys, which the session defers. A record that cannot be stored raises.
  void AppendStoredRecord(int32_t session_id, const uint8_t* stored, const uint8_t* row);
  // The same for count records one after another (stored records of StoredRecordSize bytes, rows
  // of row_size bytes), the record pages taken once for as many as each holds. The result is how
  // many were stored, with their keys; fewer than count when one could not be, and then
  // RaiseAppendFailure raises why.
  int32_t AppendStoredRecords(int32_t session_id, const uint8_t* stored, int32_t count, const uint8_t* rows,
                              int32_t row_size);
  [[noreturn]] void RaiseAppendFailure(int32_t session_id);
  std::unique_ptr<TQVXRecordReadAhead> BeginRecordReadAhead(int32_t session_id,
                                                            int32_t window_bytes) override;
  bool SharedWithOtherProcesses() const override { return MultiUserTable(); }
  void StoreBlobStream(TQVXCursor& cursor, int32_t field_no, TQVXLocalBLOBStream& stream) override;
  // Drops the value cached for the buffer's field, changed or not.
  void FreeBlob(uint8_t* buffer, int32_t field_no) override;
  // Block size 0: "Stream block size = 0 is not allowed" (20149); a negative stored size
  // "Invalid blob field size" (20248).
  std::unique_ptr<TQVXLocalBLOBStream> OpenBlob(TQVXCursor& cursor, bool is_new_record, int32_t field_no,
                                                TQVXBlobOpenMode mode) override;
  void GetBlobData(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer, TQVXBLOBHeader& header,
                   TQVXValueBuffer& data) override;
  void SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer, const TQVXBLOBHeader& header,
                   const uint8_t* data) override;
  // The same with bytes read for this call alone (GetBlobData's): taken over, not copied, when
  // the header's stored size is theirs.
  void SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer, const TQVXBLOBHeader& header,
                   TQVXValueBuffer&& data);
  // No record manager (20135 / 20138 / 20137) or record buffer (20136 / 20139): "Nil pointer
  // occured". A failed insert keeps its cause (the error passes on).
  bool InsertRecord(TQVXCursor& cursor) override;
  bool DeleteRecord(TQVXCursor& cursor) override;
  bool UpdateRecord(TQVXCursor& cursor) override;
  // Multi-user: a refused read lock raises "Table is locked" (20216 / 20217 / 20219 / 20220 /
  // 20218 for the record count).
  void SetRecNo(TQVXCursor& cursor, int64_t rec_no) override;
  int64_t GetRecNo(TQVXCursor& cursor) override;
  void SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) override;
  int64_t GetRecNoPhysical(TQVXCursor& cursor) override;
  int64_t GetPhysicalRecordCount(TQVXCursor* cursor) override;
  int64_t GetLastAutoincValue(int32_t field_no, TQVXBaseSession* session) override;
  void AfterRollback(int32_t session_id) override;

  // Frees the object (through its database) when no cursor has the table open and it keeps
  // nothing for a transaction; true when it did, and the object must then not be used any more.
  bool FreeIfUnused();
  // At the end of a transaction of the session: managers and files kept since the last cursor
  // closed go, and so does the object (true; it must then not be used any more).
  bool ReleaseKeptForTransaction(int32_t session_id) noexcept;
  bool KeptForTransaction() const {
    return kept_for_session_ != kNotKept && kept_for_session_ != kKeptForAny;
  }
  // Closed, with its managers and files kept for the next open of any session.
  bool KeptForNextOpen() const { return kept_for_session_ == kKeptForAny; }
  // The records the table's counters held when it last opened for repair; -1 when they could
  // not be read (or it never did).
  int64_t RecordsBeforeRepair() const { return records_before_repair_; }

  // --- table locks (the local cursor's edit and post protocol; granted at once single-user) ---
  bool LockTable(int32_t session_id, TQVXTableLockType kind, int32_t retries, uint32_t delay_ms, bool flag);
  bool UnlockTable(int32_t session_id, TQVXTableLockType kind, bool ignore_missing);
  bool LockRecord(int32_t session_id, const TQVXRecordID& record_id, int32_t retries, uint32_t delay_ms);
  bool UnlockRecord(int32_t session_id, const TQVXRecordID& record_id);

  // --- the table's files ---
  // Every size and count of the counters file is checked before use: content beyond
  // (fields x 8 + 8) x 4 bytes (20360), too short for what the managers read (20361), or a
  // counter count other than the field count (20362). Without a counters file "Pointer is nil"
  // (20176).
  void ReadMostUpdated(int32_t session_id);
  // ReadMostUpdated unless the counters in memory are those this session last read or saved
  // and nothing since could have changed them in its view of the file (single-user only).
  void RefreshMostUpdated(int32_t session_id);
  // More than (fields x 8 + 8) x 4 bytes: "Invalid table header data" (20164).
  void SaveMostUpdated(int32_t session_id);
  // SaveMostUpdated when the session's inserts left the saving of the counters to it: rows
  // posted while their keys are deferred save the counters once, before their transaction
  // commits, instead of at every row.
  void SaveOwedCounters(int32_t session_id);
  // How many record pages the table's rows fill, packed as appended rows are.
  int64_t RecordPageCount() const;
  void LoadMetadata(int32_t session_id);
  void SaveMetadata(int32_t session_id);
  // Unchanged cached values of the buffer's BLOB fields leave the cache.
  void ReleaseRecordBlobs(uint8_t* record_buffer) override;

  TQVXDiskDatabaseData& DiskDatabase() const { return *database_; }
  TQVXDiskPageManager& DiskPageManager() const;
  TQVXDiskRecordManager* DiskRecordManager() const;
  TQVXDiskBlobManager* BlobManager() const { return blob_manager_.get(); }
  TQVXTemporaryPageManager* TemporaryPageManager() const { return temporary_page_manager_.get(); }
  int32_t TableChangeStamp() const { return change_stamp_; }
  bool OpenedExclusively() const { return opened_exclusively_; }
  // Start pages of the open table's files (-1 when closed).
  int32_t DefinitionsFileStartPage() const;
  int32_t CountersFileStartPage() const;
  int32_t LocksFileStartPage() const;

  // The bytes the counters file may hold for a table of field_count fields.
  static int32_t CountersLimit(int32_t field_count) { return (field_count * 8 + 8) * 4; }

 private:
  // read_run (a read of an index's run of rows) where the table is the engine's alone; else under
  // the table's read lock, with its temporary indexes brought up to date; refused: false.
  template <typename Read>
  bool ReadRunOfIndex(TQVXCursor& cursor, const Read& read_run);
  // Keeps what the definitions just read made of the stored bytes, for the next open of a table
  // that stores the same bytes (this one after its database was opened again, most often).
  void KeepDefinitions(TQVXTableDefinitionsCache& cache, TQVXStoredContent stored,
                       std::vector<uint8_t> content, int64_t fields_end);
  // The start pages under which the table list names a table.
  struct TTableListPages {
    int32_t definitions = 0;
    int32_t counters = 0;
    int32_t locks = 0;
  };
  // Opens the table exclusively through opener, frees all its pages and files in the system
  // session without committing, and closes it; the pages it had, for putting the table back
  // into the list should the commit fail.
  TTableListPages FreeAllPagesUncommitted(TQVXCursor& opener);
  // Writes the auto-increment values and the record manager's state into counters_buffer_; the
  // bytes written. A state that cannot fit the counters file raises 20164.
  int32_t FillCountersBuffer();

  class ReadLockScope;
  class TablesLockScope;

  // Field, temporary page, index and constraint managers, the record manager and the BLOB
  // manager, empty; the definitions file fills them.
  void MakeManagers();
  void InitRecordLayout();
  void OpenFiles(int32_t definitions_page_no, int32_t counters_page_no, int32_t locks_page_no);
  // Managers, files and every cached value go; the table is closed.
  void FreeManagersAndFiles() noexcept;
  void OpenFirstCursor(TQVXCursor& cursor, const TQVXCursorOpenOptions& options);
  // Whether the managers and files may stay after the last cursor closed (see above): for the
  // cursor's transaction, for any session, or not (kNotKept).
  int32_t KeepAfterCloseFor(const TQVXCursor& cursor) const;
  // The first cursor of a table kept after its last cursor closed; false when the kept managers
  // do not suit its session or options (they are freed then, and the table opens from the file).
  bool ReopenKept(TQVXCursor& cursor, const TQVXCursorOpenOptions& options);
  void RepairOnOpen(int32_t session_id);
  void RequireOpen(int32_t error_code) const;
  // Drops the system session's uncommitted pages; used on the way out of an error.
  void CancelSystemSession() noexcept;
  // A change of the table list (change), then the commit of the system session, or, for a
  // session other than the system session, the handover of its pages to that session's
  // transaction. On failure the session's pages are dropped and a change already made is undone
  // in memory (undo).
  template <class Change, class Undo>
  void CommitTableListChange(Change&& change, Undo&& undo, int32_t committing_session = kSystemSession);
  bool MultiUserTable() const;
  bool HoldsStampLock(int32_t session_id) const;
  // The database's table lock manager, for an open table; 20369 otherwise.
  TQVXDatabaseTableLockManager& LockManager() const;
  // Outside a transaction the cursor's changes commit; a failure rolls them back and the
  // counters are read again, so the table is as it was.
  void CommitOutsideTransaction(TQVXCursor& cursor);
  void RollBackFailedChange(TQVXCursor& cursor) noexcept;
  // Runs one read or change of the session. An engine error it meets in a file that a process
  // left needing repair becomes "needs repair" (20384), the session's transaction rolled back
  // (TQVXDiskDatabaseData::RaiseWhenMarkedForRepair); in a multi-user file the read or change
  // asks before it begins, as well.
  template <class Work>
  decltype(auto) ReportingDamage(int32_t session_id, Work&& work) {
    try {
      return work();
    } catch (const EQVXException&) {
      RaiseWhenMarkedForRepair(session_id);
      throw;
    }
  }
  void RaiseWhenMarkedForRepair(int32_t session_id);
  // One record change (change(session_id) -> false when the record manager refused it) under
  // the table lock, after the counters were read again in a multi-user database; a refused or
  // failed change is rolled back outside a transaction.
  template <class Change>
  bool ChangeRecord(TQVXCursor& cursor, Change&& change);
  void RefreshTemporaryIndexes(TQVXCursor& cursor, bool commit_when_rebuilt);
  void UpdateFilterBit(TQVXCursor& cursor, const TQVXRecordID& record_id, bool passes);
  // The table lock a cursor opens with; false when refused.
  bool TakeOpenLock(TQVXCursor& cursor, const TQVXCursorOpenOptions& options);
  void ReleaseOpenLock(TQVXCursor& cursor);

  TQVXDiskDatabaseData* database_;
  int32_t table_id_ = 0;
  std::unique_ptr<TQVXTableLocksFile> locks_file_;
  std::unique_ptr<TQVXInternalDBTransactedAccessFile> definitions_file_;
  std::unique_ptr<TQVXInternalDBTransactedAccessFile> counters_file_;
  std::unique_ptr<TQVXDiskBlobManager> blob_manager_;
  std::unique_ptr<TQVXTemporaryPageManager> temporary_page_manager_;
  bool opened_exclusively_ = false;
  // Set while a delete or rename opens the table, so that the open does not take the database's
  // table-operations lock a second time.
  bool table_operation_ = false;
  int32_t change_stamp_ = -1;
  // The session whose transaction keeps the closed table's managers and files, kKeptForAny
  // when the next open of any session takes them, or kNotKept.
  static constexpr int32_t kNotKept = INT32_MIN;
  static constexpr int32_t kKeptForAny = INT32_MIN + 1;
  int32_t kept_for_session_ = kNotKept;
  // The cursor whose CreateTable kept the managers for its transaction, until its close that
  // follows the creation (it never opened the table, so that close must not free them).
  const TQVXCursor* kept_by_creator_ = nullptr;
  // A cursor inside a transaction had the table open since its managers were read: they may
  // hold what that transaction has not committed, and go with the last cursor.
  bool opened_in_transaction_ = false;
  int64_t records_before_repair_ = -1;
  // Read and write locks each session holds on the table. The page cache may keep a stamp for
  // a session only while it holds one: a stamp taken without a lock would stay after another
  // process changed the table, and the next locked read would trust stale pages.
  std::unordered_map<int32_t, int32_t> stamp_locks_;
  // Whether the managers' counters equal what the session sees in the counters file.
  bool CountersCurrentFor(int32_t session_id);
  // Whether the managers' counters equal those at the front of counters_buffer_.
  bool CountersMatchMemory();
  // SaveMostUpdated without the write: the counters are kept in counters_buffer_ and the
  // session owes them to the file. Inside a copy's run of appends the managers keep them until
  // the run has ended.
  void KeepCountersOwed(int32_t session_id);
  // Puts the owed counters back into the managers when a change since left them different;
  // after a run of appends, takes the managers' counters as the owed ones.
  void RestoreOwedCounters();
  void RememberCounters(int32_t session_id, int32_t size);

  std::vector<uint8_t> counters_buffer_;
  // The ids AppendStoredRecords gives its records, kept so that each call allocates nothing.
  std::vector<TQVXRecordID> appended_ids_;
  // The counters last read or saved: their bytes (at the front of counters_buffer_), the
  // session that did it (-1: none, or a change may have left memory and file apart) and the
  // page manager's commit and rollback count then.
  int32_t counters_size_ = 0;
  int32_t counters_session_ = -1;
  uint64_t counters_session_ends_ = 0;
  // The session whose counters in memory are newer than the file and are its own to save
  // (SaveOwedCounters); -1 when none. Only inside that session's transaction, single-user.
  int32_t counters_owed_session_ = -1;
  // Whether the owed counters are the managers' own, newer than those in counters_buffer_: rows
  // of a copy's run of appends leave the buffer to the end of the run.
  bool owed_counters_in_managers_ = false;
  std::vector<uint8_t> counters_check_;
};

}  // namespace qvx
