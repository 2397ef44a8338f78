#pragma once
// TQVXTableData: one table of a database, shared by every cursor that has it open. It owns the
// table's field, index and constraint managers and its record manager, and implements record
// navigation, record numbers and record counts for cursors. Each table engine (memory,
// temporary, disk) derives from it and supplies the record store and the record changes.
//
// Restricted cursors (a range, a filter, distinct stepping) step to their next visible record,
// locate records and count through the index-assisted search (Search): it gathers what a record
// must meet as scan conditions, picks an index by cost or scans the table, and answers from the
// cursor's filter bitmap while that is built and current.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/btree/key_path.h"
#include "engine/core/value_buffer.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/scan_condition_kind.h"
#include "engine/storage/record_id.h"
#include "engine/table/blob_header.h"
#include "engine/table/cursor.h"
#include "engine/table/fetch_request.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/record_append.h"
#include "engine/table/record_read_ahead.h"
#include "engine/table/stored_record_copy.h"
#include "engine/table/table_services.h"

namespace qvx {

class TQVXBaseConstraintManager;
class TQVXBaseFieldManager;
class TQVXBaseIndexManager;
class TQVXBaseRecordManager;
class TQVXBaseSession;
class TQVXCursor;
class TQVXDatabaseServices;
class TQVXIndex;
class TQVXIndexWalkVisitor;
struct TQVXKeyRun;
struct TQVXKeyRowWalk;
class TQVXPageManager;
class TQVXRecordBitmap;
class TQVXRecordCondition;
class TQVXScanSearchCondition;
class TQVXTableSearch;
struct TQVXIndexPositionCache;

// The platform data set's get results.
enum TQVXGetResult : uint8_t {
  grOK = 0,
  grBOF = 1,
  grEOF = 2,
  grError = 3,
};

// What a read of a table's rows in one go gave (TQVXTableData::ReadRowsInTableOrder).
enum class TQVXRowsRead : uint8_t { kRefused, kRead, kTooMany };

class TQVXTableData : public TQVXTableServices {
 public:
  explicit TQVXTableData(TQVXDatabaseServices& database_data);
  ~TQVXTableData() override;
  TQVXTableData(const TQVXTableData&) = delete;
  TQVXTableData& operator=(const TQVXTableData&) = delete;

  // --- engine operations ---
  virtual void CreateRecordManager() = 0;
  virtual void SetFieldDefs(const TQVXFieldDefs& defs);
  virtual void SetIndexDefs(const TQVXIndexDefs& defs);
  // Types other than 0, 2, 3, 4 raise "Not implemented yet" (30058).
  virtual void SetConstraintDefs(const TQVXConstraintDefs& defs);
  virtual void InitCursorLayout(TQVXCursor& cursor);
  virtual void CommitChanges(int32_t session_id, bool in_transaction);
  virtual void CancelChanges(int32_t session_id, bool in_transaction);
  virtual void CreateTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs,
                           const TQVXIndexDefs& index_defs, const TQVXConstraintDefs& constraint_defs) = 0;
  // Refused while a cursor has the table open, unless closing:
  // "Cannot delete table '%s'. Table is open by another dataset" (20017).
  virtual void DeleteTable(TQVXCursor* cursor, bool closing);
  virtual void EmptyTable(TQVXCursor* cursor);
  virtual void RenameTable(const std::string& new_name, TQVXCursor* cursor);
  // Opens the table for the cursor as the options ask (exclusive, repair, temporary data in
  // memory); the one-argument form takes the cursor's own options.
  virtual void OpenTable(TQVXCursor& cursor, const TQVXCursorOpenOptions& options);
  void OpenTable(TQVXCursor& cursor) { OpenTable(cursor, cursor.Options()); }
  virtual void CloseTable(TQVXCursor& cursor);
  virtual void RenameField(const std::string& old_name, const std::string& new_name);
  virtual void AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor);
  virtual void DeleteIndex(int32_t index_id, TQVXCursor* cursor);
  virtual int64_t GetRecordNoLimit(int32_t session_id) = 0;
  int64_t RecordIDToRecordNo(const TQVXRecordID& record_id) const override = 0;
  void RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const override = 0;
  virtual void FreeRecordBuffer(uint8_t*) {}
  virtual TQVXGetResult GetRecord(TQVXCursor& cursor, TQVXGetMode mode);
  // Every entry of the cursor's index in key order, leaf by leaf, under the locks a read of the
  // cursor takes; the cursor does not move. False (nothing visited) when the cursor sees only
  // some of the records, has no index, or a read would be refused: the caller steps the cursor.
  virtual bool WalkIndex(TQVXCursor& cursor, TQVXIndexWalkVisitor& visitor);
  // The records of the cursor's index whose first key_field_count columns equal those of
  // key_buffer (a record buffer of the cursor's layout), in index order, read into run under the
  // locks a read of the cursor takes; the cursor does not move. The cursor's row condition (the
  // query's) is not applied: the caller tests the run's rows. False (run untouched) when a range,
  // a filter or distinct stepping hides records from the cursor, it has no index read so, or a
  // read would be refused: the caller reads through the cursor.
  virtual bool ReadKeyRun(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                          TQVXKeyRun& run);
  // The records of the cursor's index from the first entry that start finds to the last one stop
  // bounds (stop nullptr: start bounds both ends, as a table search's walk takes them), in index
  // order, read into run as ReadKeyRun reads a key's; start and stop are index conditions on the
  // cursor's index whose key buffers are record buffers of its layout. Refused (false, run
  // untouched) as ReadKeyRun is; an empty range reads no row and answers true.
  virtual bool ReadRangeRun(TQVXCursor& cursor, const TQVXScanSearchCondition& start,
                            const TQVXScanSearchCondition* stop, TQVXKeyRun& run);
  // The records of the same key one at a time, for a reader that cannot take them in one go: the
  // first record of the cursor's index whose first key_field_count columns equal those of
  // key_buffer, then the next one while it has the key, each read into row (a record buffer of
  // the cursor's layout) under the locks a read of the cursor takes. The cursor does not move
  // and its restrictions are not applied: the reader tests its own. walk keeps where the last
  // record was read. False: the key has no (further) record. The cursor must have an index.
  // Errors: a read refused "Table is locked" (20215); an index entry whose record cannot be read
  // "Cannot retreive record" (10026); a walk of more records than the table's pages have room
  // for "Table '%s' is damaged and needs repair: ..." (20386).
  virtual bool ReadFirstKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                               TQVXKeyRowWalk& walk, uint8_t* row);
  virtual bool ReadNextKeyRow(TQVXCursor& cursor, const uint8_t* key_buffer, int32_t key_field_count,
                              TQVXKeyRowWalk& walk, uint8_t* row);
  // Every record of the cursor's table in the order of a cursor that reads it without index or
  // restriction, as record buffers of the cursor's layout (DataSize bytes each, one after
  // another) appended to rows and their ids appended to ids, the record pages taken a page at a
  // time and each page's records decoded while the page is held; the cursor does not move and
  // none of its restrictions apply. kTooMany (with the rows read so far) once a record past the
  // first most_records is met. kRefused (nothing read) where the engine cannot read so (another
  // process shares the table, an engine that keeps no record pages, a cursor whose records are
  // not laid out as the table's): the caller steps the cursor.
  virtual TQVXRowsRead ReadRowsInTableOrder(TQVXCursor& /*cursor*/, int64_t /*most_records*/,
                                            std::vector<uint8_t>& /*rows*/,
                                            std::vector<TQVXRecordID>& /*ids*/) {
    return TQVXRowsRead::kRefused;
  }
  // Every record that passes the cursor's restrictions, in the order the cursor steps through
  // them, read into a record buffer of the table's layout and handed to visit (valid during the
  // call), in one search of the table that fills no bitmap and leaves the cursor where it stands:
  // the records are read and their conditions tested exactly as the cursor's steps would. The
  // visit must not read or change the file. False, with nothing visited, where the steps would
  // not take the records so: a range, a filter or distinct stepping on the cursor, a search that
  // walks an index between keys taken from the conditions, or an engine that cannot read so
  // (another process shares the table): the caller steps the cursor. With walk_hit_limit above
  // zero such a walk is taken where the cursor steps in the table's own order and the walk has no
  // more hits than that: its hits are sorted into the table's order before they are read.
  virtual bool VisitQualifyingRecords(TQVXCursor& cursor, const std::function<void(const uint8_t*)>& visit,
                                      int64_t walk_hit_limit = 0);
  // Writes a BLOB stream the cursor wrote back into the cursor's record buffer and the BLOB
  // storage; an unmodified stream changes nothing.
  virtual void StoreBlobStream(TQVXCursor& cursor, int32_t field_no, TQVXLocalBLOBStream& stream) = 0;
  virtual void FreeBlob(uint8_t*, int32_t) {}
  // The value of a BLOB field of the cursor's record as a stream (new and empty for a new
  // value, mode write or a null field).
  virtual std::unique_ptr<TQVXLocalBLOBStream> OpenBlob(TQVXCursor& cursor, bool is_new_record,
                                                        int32_t field_no, TQVXBlobOpenMode mode) = 0;
  // The stored bytes of a BLOB field of buffer with their header (a null field: a zero header
  // and no data), for copying between tables without recompressing; the data block frees itself.
  virtual void GetBlobData(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer,
                           TQVXBLOBHeader& header, TQVXValueBuffer& data) = 0;
  virtual void SetBlobData(TQVXCursor* cursor, int32_t field_no, uint8_t* buffer,
                           const TQVXBLOBHeader& header, const uint8_t* data) = 0;
  virtual void FreeRecordBlobs(uint8_t* buffer);
  // After the row in the record buffer was stored: the unchanged values the engine keeps cached
  // for the buffer's BLOB fields leave the cache (an engine that keeps none has nothing to do).
  virtual void ReleaseRecordBlobs(uint8_t*) {}
  // The uncompressed bytes of a BLOB field of buffer, as conditions compare them (empty for a
  // null field). A stored size past what one value may hold: "Invalid blob field size" (30614).
  std::string ReadBlobValue(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer);
  virtual bool InsertRecord(TQVXCursor& cursor) = 0;
  // Appends rows (record buffers in the cursor's layout) in one go, as InsertRecord one by one
  // would leave the table and the cursor, where the engine can (a temporary table without
  // indexes whose cursor has no built filter). The number of rows appended: those after a
  // refused one, and all of them where the engine cannot, are left to the caller.
  virtual size_t AppendRecords(TQVXCursor&, const std::vector<const uint8_t*>&) { return 0; }
  virtual bool DeleteRecord(TQVXCursor& cursor) = 0;
  virtual bool UpdateRecord(TQVXCursor& cursor) = 0;
  virtual void SetRecNo(TQVXCursor& cursor, int64_t rec_no);
  virtual int64_t GetRecNo(TQVXCursor& cursor);
  virtual void SetRecNoPhysical(TQVXCursor& cursor, int64_t rec_no) = 0;
  virtual int64_t GetRecNoPhysical(TQVXCursor& cursor) = 0;
  virtual int64_t GetPhysicalRecordCount(TQVXCursor* cursor) = 0;
  virtual int64_t GetLastAutoincValue(int32_t, TQVXBaseSession*) { return 0; }
  virtual void AfterRollback(int32_t session_id) { RefreshCursorIndexes(session_id); }
  // A run of the session's inserts that only add records to this table, which the asker made
  // itself and alone writes to (see TQVXRecordAppend); null where the engine has no such run or
  // other processes share the table. The run lives as long as the object the asker holds.
  virtual std::unique_ptr<TQVXRecordAppend> BeginRecordAppend() { return nullptr; }
  // A read of every record in order with the record pages ahead read window_bytes at a time (see
  // TQVXRecordReadAhead); null where the engine reads no pages ahead or other processes share the
  // table.
  virtual std::unique_ptr<TQVXRecordReadAhead> BeginRecordReadAhead(int32_t /*session_id*/,
                                                                    int32_t /*window_bytes*/) {
    return nullptr;
  }
  // A copy of every record of source, read by its session source_session_id, into this empty
  // table, open on target (whose session inserts), as the records are stored (see
  // TQVXStoredRecordCopy); null where the engine has none, where the two tables differ in
  // layout, constraints or unique indexes, or where target's session does not defer its keys
  // (TQVXBaseIndexManager::DeferKeys). It defers the keys of the unique indexes too. Used
  // inside a run of appends (BeginRecordAppend) and the source's read ahead.
  virtual std::unique_ptr<TQVXStoredRecordCopy> BeginStoredRecordCopy(TQVXTableData& /*source*/,
                                                                      int32_t /*source_session_id*/,
                                                                      TQVXCursor& /*target*/) {
    return nullptr;
  }
  // Whether other processes may change the table's records meanwhile (a shared database file):
  // a record read then names its BLOB values only under a lock of the table.
  virtual bool SharedWithOtherProcesses() const { return false; }

  // --- shared operations ---
  void Lock();
  void Unlock();
  void AssignObjectIDs(TQVXMetaObjectDefs& defs);
  int32_t GetNextObjectID() override;
  // "Error creating table - no fields were specified" (10131) for a table without fields.
  int32_t GetRecordBufferSize() const override;
  void DeleteAllIndexes(TQVXCursor* cursor);
  void EmptyIndexes(int32_t session_id);
  int32_t FindOrCreateTemporaryIndex(TQVXCursor& cursor, const std::vector<std::string>& field_names,
                                     const std::vector<std::string>& desc_fields,
                                     const std::vector<std::string>& case_insensitive_fields, bool& created,
                                     std::string& index_name);
  bool HasIndexForFields(TQVXCursor& cursor, const std::vector<std::string>& field_names,
                         const std::vector<std::string>& desc_fields,
                         const std::vector<std::string>& case_insensitive_fields);
  // False for an empty table; for an insert whether the index refuses the key, for an update
  // whether it refuses the change.
  bool IsDuplicateKey(int32_t session_id, int32_t index_id, const uint8_t* new_buffer,
                      const uint8_t* old_buffer, bool is_insert, const TQVXRecordID& record_id) override;
  bool RecordInRange(TQVXCursor& cursor);
  bool RecordPassesCursor(TQVXCursor& cursor);
  int64_t GetRecordCount(TQVXCursor& cursor);
  // A step (gmNext, gmPrior) that reached a record counts in the cursor's walk (CountWalkStep).
  TQVXFetchResult FetchCursorRecord(TQVXCursor& cursor, TQVXGetMode mode, bool fill_bitmap);
  void FetchRecord(int32_t session_id, TQVXFetchRequest& request, TQVXIndexPositionCache* cache,
                   int32_t change_stamp);
  // Whether the cursor's reads keep their record page for its next read (the engine's
  // CursorRecordPageHeld): not while the data set's record filter runs between them, where code
  // from outside the engine may change the table or end the transaction.
  static bool KeepsCursorPage(const TQVXCursor& cursor);
  void RefreshCursorIndexes(int32_t session_id);
  // --- index-assisted search ---
  // The nearest record in the cursor's order and direction (from the first or last record when
  // from_start, else from the current one) that meets the expression, the key condition and the
  // cursor's restrictions; with fill_bitmap every such record's bit in bitmap (then false).
  // Errors: a key condition without index "No active index is set for Key search. Set
  // Table.IndexName to the index on search fields." (20258).
  bool Search(TQVXCursor& cursor, TQVXRecordCondition* expression,
              const TQVXScanSearchCondition* key_condition, bool from_start, bool forward,
              TQVXRecordID* record_id, TQVXRecordBitmap* bitmap, bool fill_bitmap,
              TQVXIndexPositionCache* hit_position = nullptr);
  // The first record in the cursor's order that meets the expression becomes current and is
  // read; false leaves the cursor where it was. Error: no expression "Nil pointer occured"
  // (10272).
  virtual bool Locate(TQVXCursor& cursor, TQVXRecordCondition* expression);
  // The first record in the cursor's index whose key relates to the cursor's search key as kind
  // says becomes current (it is not read); false leaves the cursor where it was.
  virtual bool FindKey(TQVXCursor& cursor, TQVXScanConditionKind kind);
  // A built bitmap is rebuilt when the table changed behind it; a restricted cursor's bitmap
  // that is not built is built.
  void RefreshFilterBitmap(TQVXCursor& cursor);
  // Every visible record's bit, by record number in physical order and by key-path position in
  // index order.
  void BuildFilterBitmap(TQVXCursor& cursor);
  // Records the searches and restricted steps of this table have read (for tests of the fast
  // paths).
  int64_t RecordsRead() const { return records_read_; }
  // The searches of this table that gathered their conditions and chose how to read (for tests
  // of the plans kept for a cursor's steps).
  int64_t SearchesPlanned() const { return searches_planned_; }
  virtual bool IsDiskTable() const { return false; }
  void ResetBitmap(TQVXRecordBitmap& bitmap, int32_t index_id);
  int64_t GetKeyPathPosition(int32_t index_id, const TQVXKeyPath& key_path) override;
  void SetKeyPathPosition(int32_t index_id, TQVXKeyPath& key_path, int64_t position) override;
  bool FindRecordKeyPath(int32_t session_id, int32_t index_id, const TQVXRecordID& record_id,
                         TQVXKeyPath& key_path);
  void GetRecordIDAtKeyPath(int32_t session_id, int32_t index_id, const TQVXKeyPath& key_path,
                            TQVXRecordID& record_id);

  const std::string& TableName() const override { return table_name_; }
  void SetTableName(std::string name) { table_name_ = std::move(name); }
  TQVXDatabaseServices& DatabaseData() const { return *database_data_; }
  TQVXPageManager* PageManager() const { return page_manager_; }
  TQVXBaseFieldManager* FieldManager() const override { return field_manager_.get(); }
  TQVXBaseIndexManager* IndexManager() const override { return index_manager_.get(); }
  TQVXBaseConstraintManager* ConstraintManager() const { return constraint_manager_.get(); }
  TQVXBaseRecordManager* RecordManager() const override { return record_manager_.get(); }
  int32_t OpenCursorCount() const { return static_cast<int32_t>(cursors_.size()); }
  // What names this very table to what is kept past its life (the sort memory of a database's
  // queries): a token that lives as long as the table. Held as a std::weak_ptr it is never
  // another table's, not even one made later at the same address.
  const std::shared_ptr<const void>& Identity() const { return identity_; }
  bool DisableTempFiles() const { return disable_temp_files_ != 0; }
  void SetDisableTempFiles(bool value) { disable_temp_files_ = value ? 1 : 0; }

 protected:
  // Where a cursor stands, for the engines that move it (after an insert, a delete, a record
  // number).
  static TQVXCursorPosition& PositionOf(TQVXCursor& cursor) { return cursor.position_; }
  void SetPageManager(TQVXPageManager* page_manager) { page_manager_ = page_manager; }
  void SetFieldManager(std::unique_ptr<TQVXBaseFieldManager> manager);
  void SetIndexManager(std::unique_ptr<TQVXBaseIndexManager> manager);
  void SetConstraintManager(std::unique_ptr<TQVXBaseConstraintManager> manager);
  void SetRecordManager(std::unique_ptr<TQVXBaseRecordManager> manager);
  const std::vector<TQVXCursor*>& Cursors() const { return cursors_; }
  // After an engine stored the cursor's record under record_id: the cursor stands on it, its
  // filter bitmap (when built) learns whether it passes, and every index gets its keys.
  void RecordInserted(TQVXCursor& cursor, const TQVXRecordID& record_id);
  // The record of the cursor's index at the cursor's current record, for distinct stepping.
  bool KeysEqualToPrevious(TQVXCursor& cursor, const uint8_t* record_buffer);
  // The stored record at record_id, read into a new zeroed record buffer; false when it is gone.
  bool FetchStoredRecord(int32_t session_id, const TQVXRecordID& record_id, TQVXValueBuffer& record);
  // Before the cursor's record (stored as record) is deleted: the record to stand on afterwards,
  // the next one in the cursor's order, else the prior one; false when there is none.
  bool FindDeletionNeighbour(TQVXCursor& cursor, const TQVXValueBuffer& record, TQVXRecordID& neighbour);
  // After the delete: the cursor stands on the neighbour, or before the first record.
  static void StandAfterDeletion(TQVXCursor& cursor, bool have_neighbour, const TQVXRecordID& neighbour);
  void CountRecordRead() { ++records_read_; }
  void CountRecordsRead(int64_t count) { records_read_ += count; }

 private:
  // The equal seek in an index, unrestricted (FindKey's for a cursor that shows every row, and
  // ReadFirstKeyRow's): the first entry of the key, its place kept in position.
  bool FindEqualKey(int32_t session_id, int32_t index_id, TQVXScanSearchCondition& key,
                    TQVXIndexPositionCache& position, TQVXRecordID& found);
  friend class TQVXTableSearch;

  // The record manager's read of request for the cursor, with the record's page kept in the
  // cursor's hold for its next read where the cursor keeps pages (KeepsCursorPage); else the
  // page is taken for this read alone and a page kept before goes back.
  void ReadCursorRecord(TQVXCursor& cursor, TQVXFetchRequest& request);
  // ReadCursorRecord of request's record, the hit of the cursor's search just made: taken from
  // the read that found it instead, where the cursor's kept search plan read it in physical order
  // and the record manager can copy what its read wrote (SearchHitReadOnce).
  void ReadSearchHit(TQVXCursor& cursor, TQVXFetchRequest& request);

  // Counts the cursor's step (mode) from where it stood (from) to the record it now stands on. A
  // walk meets each record once, and once more for each change since it began; past that it
  // may take only as many steps as the table's pages have room for records (GetRecordNoLimit).
  // A walk beyond that goes round in circles, which only damage can make it do (an index
  // entry, say, whose record no longer carries its key): "Table '%s' is damaged and needs
  // repair..." (20386).
  void CountWalkStep(TQVXCursor& cursor, TQVXGetMode mode, const TQVXCursorPosition& from);
  // The next set bit of a built bitmap from the cursor's record (or from the first or last bit).
  bool SearchInBitmap(TQVXCursor& cursor, const TQVXRecordBitmap& bitmap, bool from_start, bool forward,
                      TQVXRecordID& record_id);

  TQVXDatabaseServices* database_data_;
  TQVXPageManager* page_manager_ = nullptr;
  std::string table_name_;
  std::unique_ptr<TQVXBaseFieldManager> field_manager_;
  std::unique_ptr<TQVXBaseConstraintManager> constraint_manager_;
  std::unique_ptr<TQVXBaseIndexManager> index_manager_;
  std::unique_ptr<TQVXBaseRecordManager> record_manager_;
  std::vector<TQVXCursor*> cursors_;
  uint8_t disable_temp_files_ = 0;
  int64_t records_read_ = 0;
  int64_t searches_planned_ = 0;
  std::shared_ptr<const void> identity_ = std::make_shared<char>();
};

// Holds the table's database lock for a scope.
class TQVXTableLock {
 public:
  explicit TQVXTableLock(TQVXTableData& table) : table_(table) { table_.Lock(); }
  ~TQVXTableLock() { table_.Unlock(); }
  TQVXTableLock(const TQVXTableLock&) = delete;
  TQVXTableLock& operator=(const TQVXTableLock&) = delete;

 private:
  TQVXTableData& table_;
};

}  // namespace qvx
