#pragma once
// TQVXLocalCursor: the cursor over the table data of its session's database ("MEMORY", "TEMP" or
// a database file). It maps every cursor operation onto the table data and owns the multi-user
// protocol of record changes on disk tables: the table and record locks an edit, a post, a
// delete or a BLOB read takes, how long each waits, and how a change by another process is told.
//
// Record changes never raise for lock conflicts or changes by others: ResultCode says what
// happened (0; -1 insert failed, -2 update failed, -3 delete failed, -4 / -5 changed by another
// process, -6 / -7 deleted by another process, -8 a failed check with its message in ErrorText,
// -9 / -10 refused on a temporary table, -12 record locked, -13 table locked) and the record
// buffer holds what the client had. Errors of the table data itself raise as they are, after
// the locks the change took are given back.
//
// Waits: edit table lock 900 tries 50-99 ms apart; record lock 15 tries within 1.5 s; post write
// lock 2250 tries 40 ms apart and delete write lock 900 tries 100 ms apart, each pause with the
// database lock left so that other sessions of the process can finish; BLOB read lock 2250 tries
// 20-39 ms apart. Every pause runs on the database file system's clock.
//
// Lifecycle: made with its session and what it opens (table name, index, options); a record
// buffer lent; InitFieldDefs and OpenTable (or OpenOnTableData); record work; CloseTable (also
// done by the destructor). Open while its table data has it; a rename moves it to the new name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/constraint_defs.h"
#include "engine/schema/scan_condition_kind.h"
#include "engine/storage/table_lock_type.h"
#include "engine/table/cursor.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/table_data.h"

namespace rtl {
class Clock;
class Variant;
}  // namespace rtl

namespace qvx {

class TQVXDatabaseData;
class TQVXDiskTableData;
class TQVXLocalSession;
class TQVXVariant;

// Result codes of record changes.
enum TQVXRecordChangeResult : int32_t {
  rcOK = 0,
  rcInsertFailed = -1,
  rcUpdateFailed = -2,
  rcDeleteFailed = -3,
  rcModifiedByOther = -4,
  rcModifiedBeforeDelete = -5,
  rcDeletedByOther = -6,
  rcDeletedBeforeDelete = -7,
  rcCheckFailed = -8,
  rcTemporaryEdit = -9,
  rcTemporaryDelete = -10,
  rcRecordLocked = -12,
  rcTableLocked = -13,
};

// How a field of one cursor's record buffer goes into a field of another's, worked out once for
// many rows (TQVXLocalCursor::PlanFieldCopy).
struct TQVXFieldCopy {
  int32_t SourceField = 0;  // table field numbers
  int32_t TargetField = 0;
  // Same base type and size, and not a BLOB: the stored bytes go over as they are.
  bool Bytes = false;
  int32_t SourceOffset = 0;
  int32_t TargetOffset = 0;
  int32_t Size = 0;
};

class TQVXLocalCursor : public TQVXCursor {
 public:
  // Lock waits of the multi-user protocol (tries, milliseconds).
  static constexpr int32_t kEditLockRetries = 900;
  static constexpr uint32_t kEditLockDelay = 100;
  static constexpr int32_t kRecordLockRetries = 15;
  static constexpr uint32_t kRecordLockDelay = 100;
  static constexpr int32_t kPostLockAttempts = 2250;
  static constexpr uint32_t kPostLockPause = 40;
  static constexpr int32_t kDeleteLockAttempts = 900;
  static constexpr uint32_t kDeleteLockPause = 100;
  static constexpr int32_t kBlobReadLockRetries = 2250;
  static constexpr uint32_t kBlobReadLockDelay = 40;

  explicit TQVXLocalCursor(TQVXLocalSession& session, TQVXCursorTarget target = {});
  // Closes the table; errors of closing are swallowed here (close explicitly to see them).
  ~TQVXLocalCursor() override;

  TQVXLocalSession& LocalSession() const { return *session_; }
  // The table data the cursor is open on; nullptr when closed.
  TQVXTableData* TableData() const { return table_data_; }
  int32_t ResultCode() const { return result_code_; }
  const std::string& ErrorText() const { return error_text_; }
  // The table's constraints as they stood at open, shared with the table's other cursors
  // (TQVXBaseConstraintManager::CursorConstraintDefs); empty when closed.
  const TQVXConstraintDefs& ConstraintDefs() const {
    return constraint_defs_ != nullptr ? *constraint_defs_ : no_constraint_defs_;
  }

  // ---- tables (each under the database lock) ----
  // Drops an existing table of that name first. Errors: the session is not connected "Database
  // is not open" (20354); those of creating.
  void CreateTable(const TQVXFieldDefs& field_defs, const TQVXIndexDefs& index_defs,
                   const TQVXConstraintDefs& constraint_defs);
  // Also forgets the session's last auto-increment values of the table's fields. Errors: no
  // such table "Table '%s' not found" (20132).
  void DeleteTable();
  // Error: "Table '%s' not found" (20133).
  void EmptyTable();
  // A new name differing only in letter case is allowed. Errors: "Table '%s' not found"
  // (20134); another table has the name "Table %s already exists" (30451); exactly the same
  // name "Cannot rename table '%s' into itself" (30452).
  void RenameTable(const std::string& new_name);
  // Deletes the cursor's table and gives its name to the table successor_name: for disk tables
  // in one commit of the table list, so that a crash leaves one of the two under the name.
  // Errors: either table missing "Table '%s' not found" (20132); those of DeleteTable.
  void DeleteTableGivingName(const std::string& successor_name);
  // Field, visible field (unless a projection is set), index and constraint definitions and the
  // buffer layout from the table; the table is looked up (and a disk table's data made) as
  // OpenTable does. A disk table has its definitions only while open: on one that this cursor
  // has not opened yet, this opens it (OpenTable then does nothing).
  void InitFieldDefs();
  // InitFieldDefs followed by OpenTable, with the same errors; the definitions are copied once,
  // by the open, when the cursor has not found its table yet.
  void OpenTableWithDefinitions();
  // Nothing when open. Error: a MEMORY or TEMP table that does not exist "Table not found,
  // table name = %s" (10028).
  void OpenTable();
  // Opens the cursor on a given table data object (query results) without a lookup by name.
  void OpenOnTableData(TQVXTableData& table);
  // Gives the table back (a disk table's data goes when no cursor has it open) and frees the
  // filter, the definitions (the visible ones unless a projection is set) and every BLOB stream
  // (unstored: a change not posted is given up).
  void CloseTable();
  // The database lock. Without a table "Nil pointer occured" (10260 / 10261).
  void LockTableData();
  void UnlockTableData();
  // A table lock of a disk table for the session (granted at once elsewhere). Without a table
  // "Pointer is nil" (20221 / 20222).
  bool LockTable(TQVXTableLockType kind, int32_t retries, uint32_t delay_ms, bool flag);
  bool UnlockTable(TQVXTableLockType kind, bool ignore_missing);
  void RenameField(const std::string& old_name, const std::string& new_name);
  // The cursor's index definitions, refreshed from the table.
  const TQVXIndexDefs& GetIndexDefs();
  // Error: an index of that name exists "Cannot create index '%s'. Index already exists"
  // (20022).
  void AddIndex(TQVXIndexDef& index_def);
  // Error: no index of that name "Cannot delete index '%s'. Index not found" (20021).
  void DeleteIndex(const std::string& index_name);
  void DeleteAllIndexes();
  // Field names may be visible names of renamed fields.
  void CreateTemporaryIndex(std::vector<std::string> field_names, const std::vector<std::string>& desc_fields,
                            const std::vector<std::string>& case_insensitive_fields, bool& created,
                            std::string& index_name);
  bool HasIndexOnFields(std::vector<std::string> field_names, const std::vector<std::string>& desc_fields,
                        const std::vector<std::string>& case_insensitive_fields);
  // Whether any index of the table, of any session, has the field (a visible name too) as its
  // first column: without one, no index serves an order that starts with the field.
  bool HasIndexLeadingWith(std::string_view field_name);

  // ---- records ----
  // Copies a field of this cursor's record buffer into a visible field of target's record
  // buffer; BLOB values go over raw, without recompressing. Errors: source field out of range
  // (10501), target field out of range (10502): "Invalid field number - FieldNo = %d,
  // FieldCount = %d".
  void CopyFieldValue(int32_t field_no, bool by_table_field_no, int32_t target_field_no,
                      TQVXLocalCursor& target);
  // The same in two steps, for copies of the same fields row after row: the copy worked out
  // (with the errors above), then done for the rows now in both buffers. A plan holds while both
  // cursors keep their fields.
  TQVXFieldCopy PlanFieldCopy(int32_t field_no, bool by_table_field_no, int32_t target_field_no,
                              const TQVXLocalCursor& target) const;
  void CopyFieldValue(const TQVXFieldCopy& copy, TQVXLocalCursor& target);
  // Every field null over zeroed bytes; then, unless the cursor is temporary or apply_defaults
  // is false, the table's default values.
  void InitRecord(uint8_t* buffer, bool apply_defaults) override;
  void FreeRecordBuffer(uint8_t*& buffer) override;
  int64_t GetRecordCount();
  void SetRecNo(int64_t rec_no);
  int64_t GetRecNo();
  // A record read is named in the buffer's record id, where a post or delete takes it from.
  TQVXGetResult GetRecord(TQVXGetMode mode);
  void InsertRecord() {}
  // Multi-user disk table: takes the edit table lock and the record lock and re-reads the
  // record; both stay held until the post or cancel when ResultCode is 0.
  void EditRecord();
  void CancelRecord(bool was_inserting);
  // Multi-user disk table: the write lock (the transaction-write lock inside a transaction) for
  // the change; outside a transaction it is given back after every post. An update's record and
  // edit locks go with it unless the post gave -8, so that a corrected post can follow.
  void PostRecord(bool is_insert);
  void DeleteRecord();
  // Orders by a temporary index over the fields and skips records whose fields equal the
  // previous record's.
  void SetDistinct(const std::vector<std::string>& field_names, const std::vector<std::string>& desc_fields,
                   const std::vector<std::string>& case_insensitive_fields);
  void SetFilter(const std::string& text, bool case_insensitive, bool partial_compare);
  void ClearFilter();
  // field_names separated by ';', key_values a value or an array of values.
  bool Locate(const std::string& field_names, const rtl::Variant& key_values, bool case_insensitive,
              bool partial_key);
  // The cursor's index with SearchKeyBuffer and SearchKeyFieldCount.
  bool GotoKey(TQVXScanConditionKind kind);
  bool LocateByComparison(const std::string& field_name, uint8_t operator_code, const TQVXVariant& value);
  // A stream over a BLOB field (visible number) of the current record, kept in the cursor's list
  // until closed (owned by the cursor: an owner set on it hears when the cursor closes it, and
  // must not throw from BLOBStreamClosed); nullptr when a multi-user disk table refused the read lock
  // (ResultCode -13) or the record is gone (ResultCode -6). Errors: field out of range (10110); a second
  // writable stream of one field "BLOB field already opened. FieldNo = %d, FieldName = %s"
  // (10115).
  TQVXLocalBLOBStream* OpenBLOB(bool is_inserting, bool is_editing, int32_t field_no, TQVXBlobOpenMode mode,
                                bool is_browsing);
  // Closes every stream of the field (visible number): written ones are stored into the record
  // buffer, owners told. Error: field out of range (10118).
  void CloseBLOB(int32_t field_no);
  // Closes every stream, or every writable one.
  void FreeBLOBStreams(bool only_writable);
  int32_t BLOBStreamCount() const { return static_cast<int32_t>(blob_streams_.size()); }
  int64_t GetLastAutoincValue(int32_t field_no);
  // Around a change outside a transaction: the end commits a disk table's changes of the
  // session, the cancel drops them.
  void BeginAutoCommit();
  void EndAutoCommit();
  void CancelAutoCommit();
  // The table's constraints on RecordBuffer, without raising.
  bool CheckConstraints(bool is_insert);
  // The clock the lock waits of the multi-user protocol pause on (the disk database's file
  // system's), for callers that wait for the same locks; nullptr when the table is not a
  // multi-user disk table, where nothing waits.
  rtl::Clock* MultiUserWaitClock() const;

 private:
  // Holds the database lock through the cursor's table for a scope.
  class TableDataLock {
   public:
    explicit TableDataLock(TQVXLocalCursor& cursor) : cursor_(cursor) { cursor_.LockTableData(); }
    ~TableDataLock() { cursor_.UnlockTableData(); }
    TableDataLock(const TableDataLock&) = delete;
    TableDataLock& operator=(const TableDataLock&) = delete;

   private:
    TQVXLocalCursor& cursor_;
  };

  // The session's database; "Database is not open" (20354) when it is not connected.
  TQVXDatabaseData& Database();
  TQVXTableData& RequireTable(int32_t error_code, const char* message) const;
  // The disk table in a multi-user session, else nullptr: the lock protocol applies to it alone.
  TQVXDiskTableData* MultiUserDiskTable() const;
  bool IsTemporaryTable() const;
  void AttachTable(TQVXTableData& table);
  // Before an open for this cursor alone: the tables its session holds open for INSERT texts go.
  void LetHeldTablesGoForExclusiveOpen() noexcept;
  // Attaches a table found under the database's lock (held by the caller); a failed open gives
  // a disk table's data back.
  void OpenFoundTable(TQVXTableData& table);
  // The table by name, its data made if need be; nullptr when finding a disk table's
  // definitions meant opening it (the cursor is then open). Errors as InitFieldDefs.
  TQVXTableData* FindTableOrOpen();
  void TakeTableDefinitions(TQVXTableData& table);
  void RefreshDefinitions();
  int32_t VisibleToTableField(int32_t field_no, int32_t error_code) const;
  void MapVisibleFieldNames(std::vector<std::string>& field_names) const;
  bool LockCurrentRecord(int32_t retries, uint32_t delay_ms);
  void UnlockCurrentRecord();
  // Tries the table lock up to attempts times, pausing between with the database lock left.
  bool WaitForWriteLock(TQVXDiskTableData& table, TQVXTableLockType kind, int32_t attempts,
                        uint32_t pause_ms);
  void PostBody(bool is_insert);
  void DeleteBody();
  void SetCurrentRecordID(const TQVXRecordID& record_id);
  void CloseStream(size_t index);
  // Every stream goes without being stored; owners are told.
  void DropBLOBStreams() noexcept;

  TQVXLocalSession* session_;
  TQVXTableData* table_data_ = nullptr;
  std::shared_ptr<const TQVXConstraintDefs> constraint_defs_;
  // What a closed cursor reads as its constraints.
  TQVXConstraintDefs no_constraint_defs_;
  std::vector<std::unique_ptr<TQVXLocalBLOBStream>> blob_streams_;
  int32_t result_code_ = 0;
  std::string error_text_;
  uint8_t auto_commit_pending_ = 0;
};

}  // namespace qvx
