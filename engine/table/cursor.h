#pragma once
// TQVXCursor: one client's view of one open table. Its state falls into four groups:
// - the layout of its record and key buffers, set once when the table's fields are known;
// - what it opens (the table's name, the index and the open options: read-only, exclusive,
//   in-memory, temporary, repair mode), given whole with its session when the cursor is made and
//   handed to the table data as they are;
// - the position (current record id, BOF, EOF), which only the table data moves, apart from
//   First, Last and RestorePosition;
// - the restrictions (range, filter, extra condition, record callback, distinct stepping),
//   each set through a setter that makes the filter bitmap answer anew and lets go of the search
//   plan kept for the cursor's steps (TQVXKeptCursorScan).
//
// Record buffer of a cursor: DataSize bytes of record data (null flags and fields), the 6-byte
// record id of the record held, one bookmark-flag byte.
//
// Key buffer of a cursor (KeySize = DataSize + 6): record data in the same layout (only the
// index's fields matter), then a modified byte, an exclusive byte and an int32 key field count
// (0: all columns of the index), which the data set fills.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/btree/index_position_cache.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/storage/record_id.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_page_hold.h"

namespace qvx {

class TQVXBaseSession;
class TQVXHeldWalkRecords;
class TQVXKeptCursorScan;
class TQVXRecordBitmap;
class TQVXTableData;
class TQVXVariant;

// Sizes and offsets of a cursor's buffers; they follow from the table's record data size.
struct TQVXCursorLayout {
  int32_t DataSize = 0;          // null flags and fields
  int32_t RecordBufferSize = 0;  // DataSize + 7, plus calculated fields a data set adds
  int32_t RecordPartSize = 0;    // DataSize + 7: record data, record id, bookmark flag
  int32_t KeySize = 0;           // DataSize + 6
  int32_t FirstFieldOffset = 0;
  int32_t RecordIDOffset = 0;    // = DataSize
  int32_t CalcFieldsOffset = 0;  // DataSize + 7
};

// How the table is to be opened.
struct TQVXCursorOpenOptions {
  uint8_t ReadOnly = 0;
  uint8_t Exclusive = 0;
  uint8_t InMemory = 0;
  // A temporary table: no defaults; constraints apply only to cursors that are not temporary.
  uint8_t Temporary = 0;
  uint8_t RepairMode = 0;
  // Temporary data stays in memory.
  uint8_t DisableTempFiles = 0;
};

// What a cursor opens, given whole when it is made: nothing of it is set piecemeal before the
// open, and the table data reads it from the cursor when it opens, creates or changes the table.
struct TQVXCursorTarget {
  TQVXCursorTarget() = default;
  explicit TQVXCursorTarget(std::string table_name, std::string index_name = {},
                            TQVXCursorOpenOptions options = {})
      : TableName(std::move(table_name)), IndexName(std::move(index_name)), Options(options) {}

  std::string TableName;
  // The index the cursor opens on, found by name once the table's definitions are in; empty:
  // physical order.
  std::string IndexName;
  TQVXCursorOpenOptions Options;
};

// Where the cursor stands; also what SavePosition keeps and RestorePosition gives back.
struct TQVXCursorPosition {
  TQVXRecordID CurrentRecordID;
  uint8_t BOF = 1;
  uint8_t EOF_ = 0;
};

// The steps a cursor took one after another, each from where the one before ended, the same way
// through the same order (see TQVXTableData::CountWalkStep).
struct TQVXCursorWalk {
  TQVXRecordID LastRecordID;  // where the last step ended
  int32_t IndexID = -1;
  uint8_t Mode = 0;  // the steps' TQVXGetMode; 0 (gmCurrent): no walk yet
  int64_t Steps = 0;
  int32_t StartStamp = 0;  // the table's change stamp at the first step
  int64_t Allowance = 0;   // the steps the walk may take, as far as known
};

// What limits the records the cursor sees.
struct TQVXCursorRestrictions {
  const uint8_t* RangeStartKey = nullptr;  // key buffers, not owned; nullptr: open end
  const uint8_t* RangeEndKey = nullptr;
  uint8_t RangeStartExclusive = 0;
  uint8_t RangeEndExclusive = 0;
  int32_t RangeStartFieldCount = 0;
  int32_t RangeEndFieldCount = 0;
  // > 0: records whose first N key fields equal the previous record's are skipped.
  int32_t DistinctFieldCount = 0;
  TQVXRecordCondition* FilterExpression = nullptr;      // owned by the cursor
  TQVXRecordCondition* ConditionExpression = nullptr;   // the query engine's; not owned
  TQVXRecordCondition* FilterRecordCallback = nullptr;  // the data set's record filter; not owned
};

// How the last search of a cursor's rows by its conditions went (TQVXTableSearch): the index it
// walked and the kinds of the keys it walked from and to, or no index (the whole table read). Kept
// as plain numbers while the rows are read; a plan text names them afterwards.
struct TQVXSearchNote {
  // The index's object id; -1: no index, the table's records were read in turn.
  int32_t IndexID = -1;
  // TQVXScanConditionKind of the key the walk started from and of the key it stopped at
  // (sckNone: the index's end), and how many index columns each key has.
  uint8_t StartKind = 0;
  uint8_t StopKind = 0;
  int32_t StartFieldCount = 0;
  int32_t StopFieldCount = 0;
  // The records were found by this many index walks, the union of whose hits was tested
  // (IndexID -1); 0: none.
  int32_t UnionWalks = 0;
  // The conditions contradict each other: no record was read.
  bool Empty = false;
  // A search ran since the cursor was made.
  bool Searched = false;
};

class TQVXCursor {
 public:
  // A cursor of no table and no session (the system session's), for engine work that names no
  // table.
  TQVXCursor();
  // A cursor of the session (nullptr: the system session) that opens target.
  TQVXCursor(TQVXBaseSession* session, TQVXCursorTarget target);
  virtual ~TQVXCursor();
  TQVXCursor(const TQVXCursor&) = delete;
  TQVXCursor& operator=(const TQVXCursor&) = delete;

  static constexpr int32_t kRecordTrailerSize = TQVXRecordID::kStoredSize + 1;

  // Session id of the cursor's session; the system session (-2) without one.
  int32_t SessionID() const;
  bool InTransaction() const;

  // ---- layout ----
  const TQVXCursorLayout& Layout() const { return layout_; }
  int32_t DataSize() const { return layout_.DataSize; }
  int32_t RecordBufferSize() const { return layout_.RecordBufferSize; }
  int32_t RecordPartSize() const { return layout_.RecordPartSize; }
  int32_t KeySize() const { return layout_.KeySize; }
  int32_t FirstFieldOffset() const { return layout_.FirstFieldOffset; }
  int32_t RecordIDOffset() const { return layout_.RecordIDOffset; }
  // Sets the record and buffer sizes from the table's record data size.
  void SetDataSize(int32_t data_size, int32_t first_field_offset);

  // ---- position ----
  const TQVXCursorPosition& Position() const { return position_; }
  const TQVXRecordID& CurrentRecordID() const { return position_.CurrentRecordID; }
  bool BOF() const { return position_.BOF != 0; }
  bool EOF_() const { return position_.EOF_ != 0; }
  // Before the first record / after the last one.
  virtual void First();
  virtual void Last();
  TQVXCursorPosition SavePosition() const { return position_; }
  void RestorePosition(const TQVXCursorPosition& position) { position_ = position; }

  // ---- restrictions ----
  const TQVXCursorRestrictions& Restrictions() const { return restrictions_; }
  // A range, a filter, an extra condition, a record callback or distinct stepping: the cursor
  // sees only some of the table's records.
  bool IsRestricted() const { return HasFilter() || HasRange() || IsDistinct(); }
  bool IsDistinct() const { return restrictions_.DistinctFieldCount > 0; }
  bool IsIndexActive() const { return index_id_ != -1; }
  bool HasFilter() const {
    return restrictions_.FilterExpression != nullptr || restrictions_.FilterRecordCallback != nullptr ||
           restrictions_.ConditionExpression != nullptr;
  }
  bool HasRange() const {
    return restrictions_.RangeStartKey != nullptr || restrictions_.RangeEndKey != nullptr;
  }
  void SetRange(const uint8_t* start_key, const uint8_t* end_key, int32_t start_field_count,
                int32_t end_field_count, bool start_exclusive, bool end_exclusive);
  void ClearRange();
  // The cursor's own filter; nullptr clears it.
  void SetFilterExpression(std::unique_ptr<TQVXRecordCondition> filter);
  TQVXRecordCondition* FilterExpression() const { return restrictions_.FilterExpression; }
  // The query engine's extra row condition (not owned; nullptr removes it). A condition is bound
  // to this cursor's fields.
  void SetCondition(TQVXRecordCondition* condition);
  // The data set's record filter (not owned; nullptr removes it).
  void SetFilterRecordCallback(TQVXRecordCondition* callback);
  void SetDistinctFieldCount(int32_t count);
  // A change of the filter, range, distinct mode or condition makes the bitmap answer anew, and
  // the cursor's steps plan their search anew.
  void ResetFilterBitmap();

  // The index of that name in IndexDefs; an unknown name gives physical order.
  void SetIndexByName(const std::string& name);

  // An empty record: every field null, all field bytes zero. The base has no table to take
  // defaults from; a cursor over table data applies them when apply_defaults is set.
  virtual void InitRecord(uint8_t* buffer, bool apply_defaults);
  // Returns a buffer of the engine memory manager and clears the reference; nullptr is left be.
  virtual void FreeRecordBuffer(uint8_t*& buffer);
  // A zero-filled record buffer of RecordBufferSize bytes from the engine memory manager.
  uint8_t* AllocRecordBuffer() const;
  // A key buffer of KeySize bytes, not cleared; InitKeyBuffer clears it and makes its record
  // part an empty record without defaults.
  uint8_t* AllocKeyBuffer() const;
  void InitKeyBuffer(uint8_t* buffer);

  // Field values by visible field number, in the record buffer given. Out of range:
  // "Invalid field number - FieldNo = %d, FieldCount = %d" (10005 read, 10006 write).
  bool GetFieldData(int32_t field_no, void* dest, const uint8_t* record_buffer) const;
  void SetFieldData(int32_t field_no, const void* source, uint8_t* record_buffer) const;
  // The current record's field as a typed value (null: a null value). Out of range: 20191 by
  // table field, 10317 by visible field.
  void GetFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no) const;
  // buffer nullptr: the current record buffer. A null value sets only the null flag; otherwise
  // the value is converted to the field's type. Out of range: 20192 by table field, 20193 visible.
  void SetFieldValue(const TQVXVariant& value, int32_t field_no, bool by_table_field_no,
                     uint8_t* buffer) const;
  // Zeroes a null text field wholly and a text past its terminator, so equal keys are equal bytes.
  void ClearStringPadding(uint8_t* buffer) const;
  // The visible fields: the named table fields, renamed by their aliases; an alias already taken
  // becomes alias_1, alias_2, ... Errors: different counts (10321), no fields (10322), an unknown
  // field "Cannot find field %s" (10323).
  void SetProjection(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& alias_names);

  // ---- what the cursor opens (given when it is made) ----
  const std::string& TableName() const { return target_.TableName; }
  // The index the cursor opens on; SetIndexByName switches an open cursor.
  const std::string& IndexName() const { return target_.IndexName; }
  const TQVXCursorOpenOptions& Options() const { return target_.Options; }
  TQVXBaseSession* Session() const { return session_; }
  // The index the cursor walks, by object id (-1: physical order). SetIndexByName sets it from
  // a name; the table engines' own tests and benchmarks, which keep no index names on their
  // cursors, switch an open cursor's index by id.
  int32_t IndexID() const { return index_id_; }
  void SetIndexID(int32_t index_id) { index_id_ = index_id; }
  // Open while a table data has the cursor (from its OpenTable to its CloseTable).
  bool IsOpen() const { return table_data_ != nullptr; }

  // ---- definitions ----
  const TQVXFieldDefs& FieldDefs() const { return *field_defs_; }
  // The cursor's own list; definitions it shares are copied into it first (copy on write).
  TQVXFieldDefs& MutableFieldDefs();
  // Takes the table's definitions as its cursors share them (TQVXBaseFieldManager::
  // CursorFieldDefs); they are never changed through the cursor. nullptr: no definitions.
  void ShareFieldDefs(std::shared_ptr<const TQVXFieldDefs> defs);
  // Without a projection the visible fields are the table's fields themselves, each of which
  // carries its own number as its table field number: no copy of them is made at each open.
  const TQVXFieldDefs& VisibleFieldDefs() const { return *visible_defs_; }
  // Takes the projection of other, a cursor of the same table, as it stands: its visible fields
  // are the very list other reads, shared read-only, not made again name by name. The reader of
  // a query's result shows the columns the statement's cursor chose.
  void ShareProjectionOf(const TQVXCursor& other);
  const TQVXIndexDefs& IndexDefs() const { return index_defs_; }
  TQVXIndexDefs& MutableIndexDefs() { return index_defs_; }
  // Set once SetProjection has chosen the visible fields; a data set reads them instead of all.
  bool ProjectionSet() const { return projection_set_ != 0; }
  void SetProjectionSet(bool set) {
    projection_set_ = set ? 1 : 0;
    PointAtFieldsInUse();
  }

  // ---- filter bitmap ----
  TQVXRecordBitmap* FilterBitmap() const { return filter_bitmap_.get(); }
  // The cursor's own bitmap, made when the table opens; nullptr drops it.
  void SetFilterBitmap(std::unique_ptr<TQVXRecordBitmap> bitmap);

  // ---- table lock ----
  // The table lock this cursor holds on its open table (a TQVXTableLockType), -1 for none; the
  // disk engine takes it at open and gives it back at close.
  int8_t HeldTableLock() const { return held_table_lock_; }
  void SetHeldTableLock(int8_t lock) { held_table_lock_ = lock; }

  // ---- search key ----
  // The key a data set searches with (GotoKey) and its key field count (0: every column).
  const uint8_t* SearchKeyBuffer() const { return search_key_buffer_; }
  int32_t SearchKeyFieldCount() const { return search_key_field_count_; }
  void SetSearchKey(const uint8_t* buffer, int32_t field_count) {
    search_key_buffer_ = buffer;
    search_key_field_count_ = field_count;
  }

  // ---- the last search by the cursor's conditions ----
  const TQVXSearchNote& LastSearch() const { return last_search_; }
  void NoteSearch(const TQVXSearchNote& note) { last_search_ = note; }

  // ---- record buffers (owned by the caller) ----
  // The record the cursor reads into and writes from; a caller lends it through a
  // TQVXRecordBufferLoan.
  uint8_t* RecordBuffer() const { return record_buffer_; }
  // The record the cursor stands on as its caller last read it: a caller that reads the next
  // record into another buffer lends the one that holds it (TQVXStandingRecordLoan), so that a
  // step from a record that is gone finds its key; else the record buffer.
  const uint8_t* StandingRecord() const {
    return standing_record_ != nullptr ? standing_record_ : record_buffer_;
  }
  // The record stepped from, only during distinct stepping.
  uint8_t* PreviousRecordBuffer() const { return previous_record_buffer_; }
  // The record as editing found it; the data set lends its edit copy through a
  // TQVXOldRecordBufferLoan while it posts.
  uint8_t* OldRecordBuffer() const { return old_record_buffer_; }

  // The table data that has this cursor open (set by its OpenTable, cleared by its CloseTable);
  // nullptr while the cursor is closed. Conditions read BLOB values through it.
  TQVXTableData* AttachedTableData() const { return table_data_; }

 protected:
  // A cursor follows its table to a new name (the local cursor after a rename, while closed).
  void RetargetTable(const std::string& table_name) { target_.TableName = table_name; }

 private:
  // The table data is the one place that moves a cursor through its table.
  friend class TQVXTableData;
  // The one way a caller points the cursor at a record buffer of its own, and at its copy of
  // the record as editing found it.
  friend class TQVXRecordBufferLoan;
  friend class TQVXStandingRecordLoan;
  friend class TQVXOldRecordBufferLoan;

  // Points field_defs_ and visible_defs_ at the lists in use.
  void PointAtFieldsInUse() {
    field_defs_ = shared_field_defs_ != nullptr ? shared_field_defs_.get() : &own_field_defs_;
    visible_defs_ =
        projection_set_ != 0 && projection_defs_ != nullptr ? projection_defs_.get() : field_defs_;
  }

  TQVXCursorLayout layout_;
  TQVXCursorPosition position_;
  TQVXCursorRestrictions restrictions_;
  std::unique_ptr<TQVXRecordCondition> owned_filter_;
  TQVXTableData* table_data_ = nullptr;
  uint8_t projection_set_ = 0;
  TQVXCursorTarget target_;
  int32_t index_id_ = -1;
  TQVXBaseSession* session_ = nullptr;
  // The table's fields with layout: the copy its cursors share, or else a list of the cursor's own.
  // field_defs_ and visible_defs_ point at the lists in use: every field read and write of every
  // row goes through them.
  std::shared_ptr<const TQVXFieldDefs> shared_field_defs_;
  TQVXFieldDefs own_field_defs_;
  // A projection's visible fields, each carrying its table field number. SetProjection makes a
  // new list each time and never changes one made, so the reader of a query's result shares it.
  std::shared_ptr<const TQVXFieldDefs> projection_defs_;
  const TQVXFieldDefs* field_defs_ = &own_field_defs_;
  const TQVXFieldDefs* visible_defs_ = &own_field_defs_;
  TQVXIndexDefs index_defs_;  // copy of the table's indexes
  std::unique_ptr<TQVXRecordBitmap> filter_bitmap_;
  TQVXIndexPositionCache position_cache_;
  // The search plan of the cursor's steps, kept from one step to the next (the table data's). It
  // comes with its deleter, so that the cursor needs not know its type.
  std::unique_ptr<TQVXKeptCursorScan, void (*)(TQVXKeptCursorScan*)> kept_scan_{nullptr, nullptr};
  // The records the cursor's walks over its table read, held for its next walks (the table
  // data's); with its deleter as the plan above.
  std::unique_ptr<TQVXHeldWalkRecords, void (*)(TQVXHeldWalkRecords*)> held_walk_records_{nullptr, nullptr};
  TQVXCursorWalk walk_;
  int8_t held_table_lock_ = -1;
  const uint8_t* search_key_buffer_ = nullptr;
  int32_t search_key_field_count_ = 0;
  TQVXSearchNote last_search_;
  uint8_t* record_buffer_ = nullptr;
  const uint8_t* standing_record_ = nullptr;
  uint8_t* previous_record_buffer_ = nullptr;
  uint8_t* old_record_buffer_ = nullptr;
  // The record page of a disk table the cursor's last read stood on, kept for its next read
  // (the table data's; see TQVXRecordPageHold for when a kept page serves). Let go when the
  // table data closes the cursor, and declared last so that it goes first with the cursor.
  TQVXRecordPageHold page_hold_;
};

}  // namespace qvx
