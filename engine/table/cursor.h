#pragma once
// TQVXCursor: one client's view of one open table: its order (IndexID), its current record and
// where it stands, its record buffers, and what restricts the records it sees (a range over its
// index, a filter, distinct stepping). The local cursor implements the operations on it; the
// table data reads and moves this state.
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

#include <vector>

#include "engine/btree/index_position_cache.h"
#include "engine/storage/record_id.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/table/record_condition.h"

namespace qvx {

class TQVXBaseSession;
class TQVXRecordBitmap;
class TQVXVariant;

class TQVXCursor {
 public:
  TQVXCursor();
  virtual ~TQVXCursor();
  TQVXCursor(const TQVXCursor&) = delete;
  TQVXCursor& operator=(const TQVXCursor&) = delete;

  static constexpr int32_t kRecordTrailerSize = TQVXRecordID::kStoredSize + 1;

  // Session id of the cursor's session; the system session (-2) without one.
  int32_t SessionID() const;
  bool InTransaction() const;

  // A range, a filter, an extra condition, a record callback or distinct stepping: the cursor
  // sees only some of the table's records.
  bool IsRestricted() const { return HasFilter() || HasRange() || IsDistinct(); }
  bool IsDistinct() const { return DistinctFieldCount > 0; }
  bool IsIndexActive() const { return IndexID != -1; }
  bool HasFilter() const {
    return FilterExpression != nullptr || FilterRecordCallback != nullptr || ConditionExpression != nullptr;
  }
  bool HasRange() const { return RangeStartKey != nullptr || RangeEndKey != nullptr; }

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

  // The query engine's extra row condition (not owned; nullptr removes it). A condition is bound
  // to this cursor's fields, and the filter bitmap answers anew.
  void SetCondition(TQVXRecordCondition* condition);
  // Field values by visible field number, in the record buffer given. Out of range:
  // "Invalid field number - FieldNo = %d, FieldCount = %d" (10005 read, 10006 write).
  bool GetFieldData(int32_t field_no, void* dest, const uint8_t* record_buffer) const;
  void SetFieldData(int32_t field_no, const void* source, uint8_t* record_buffer) const;
  // The current record's field as a typed value (null: a null value). Out of range: 20191 by
  // table field, 10317 by visible field.
  void GetFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no) const;
  // buffer nullptr: the current record buffer. A null value sets only the null flag; otherwise
  // the value is converted to the field's type. Out of range: 20192 by table field, 20193 visible.
  void SetFieldValue(const TQVXVariant& value, int32_t field_no, bool by_table_field_no, uint8_t* buffer) const;
  // Zeroes a null text field wholly and a text past its terminator, so equal keys are equal bytes.
  void ClearStringPadding(uint8_t* buffer) const;
  void SetRange(const uint8_t* start_key, const uint8_t* end_key, int32_t start_field_count, int32_t end_field_count,
                bool start_exclusive, bool end_exclusive);
  void ClearRange();
  // The visible fields: the named table fields, renamed by their aliases; an alias already taken
  // becomes alias_1, alias_2, ... Errors: different counts (10321), no fields (10322), an unknown
  // field "Cannot find field %s" (10323).
  void SetProjection(const std::vector<std::string>& field_names, const std::vector<std::string>& alias_names);

  // A change of the filter, range, distinct mode or condition makes the bitmap answer anew.
  void ResetFilterBitmap();

  // Sets the record and buffer sizes from the table's record data size.
  void SetDataSize(int32_t data_size, int32_t first_field_offset);

  // What SavePosition keeps and RestorePosition gives back.
  struct Position {
    TQVXRecordID RecordID;
    uint8_t BOF = 0;
    uint8_t EOF_ = 0;
  };
  Position SavePosition() const { return Position{CurrentRecordID, BOF, EOF_}; }
  void RestorePosition(const Position& position) {
    CurrentRecordID = position.RecordID;
    BOF = position.BOF;
    EOF_ = position.EOF_;
  }

  uint8_t ProjectionSet = 0;
  std::string TableName;
  std::string IndexName;
  int32_t IndexID = -1;
  uint8_t ReadOnly = 0;
  uint8_t Exclusive = 0;  // open the table exclusively
  uint8_t InMemory = 0;
  uint8_t Temporary = 0;
  TQVXBaseSession* Session = nullptr;
  uint8_t IsOpen = 0;
  uint8_t* RecordBuffer = nullptr;          // owned by the caller
  uint8_t* PreviousRecordBuffer = nullptr;  // only during distinct stepping
  uint8_t* OldRecordBuffer = nullptr;       // the record as editing found it
  TQVXFieldDefs FieldDefs;         // copy of the table's fields with layout
  TQVXFieldDefs VisibleFieldDefs;  // each carries its table field number
  TQVXIndexDefs IndexDefs;         // copy of the table's indexes
  std::unique_ptr<TQVXRecordBitmap> FilterBitmap;
  TQVXIndexPositionCache PositionCache;
  uint8_t DisableTempFiles = 0;
  uint8_t RepairMode = 0;  // open the table for repair
  // The table lock this cursor holds on its open table (a TQVXTableLockType), -1 for none; the
  // disk engine takes it at open and gives it back at close.
  int8_t HeldTableLock = -1;
  int32_t RecordBufferSize = 0;
  int32_t RecordPartSize = 0;
  int32_t KeySize = 0;
  int32_t DataSize = 0;
  int32_t FirstFieldOffset = 0;
  int32_t RecordIDOffset = 0;
  std::unique_ptr<TQVXRecordCondition> FilterExpression;
  TQVXRecordCondition* ConditionExpression = nullptr;
  TQVXRecordCondition* FilterRecordCallback = nullptr;
  const uint8_t* RangeStartKey = nullptr;  // key buffers, not owned; nullptr: open end
  const uint8_t* RangeEndKey = nullptr;
  uint8_t RangeStartExclusive = 0;
  uint8_t RangeEndExclusive = 0;
  int32_t RangeStartFieldCount = 0;
  int32_t RangeEndFieldCount = 0;
  int32_t DistinctFieldCount = 0;
  TQVXRecordID CurrentRecordID;
  uint8_t BOF = 1;
  uint8_t EOF_ = 0;
};

}  // namespace qvx
