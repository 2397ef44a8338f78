#pragma once
// How the operators read and write the rows of the tables they work on: the current row's
// fields of an open table through the data set, the fields of a row of it that another reader of
// its records lent (engine/table/row_loan.h) from that row's bytes, and new rows posted straight
// through a result table's cursor (the table is reopened once it is filled).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/components/field_spot.h"
#include "engine/local/local_cursor.h"
#include "engine/table/record_fields.h"
#include "engine/table/row_loan.h"
#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXTable;
class TQVXVariant;

// The current row's field field_no, a visible field or with by_table_field_no a table field
// (TQVXDataSet::GetFieldValue; a BLOB arrives whole); null when the table has no rows. The value
// may borrow the table's row bytes until the table moves.
void ReadTableField(TQVXTable& table, TQVXVariant& value, int32_t field_no, bool by_table_field_no = false);
// The same, a value in the row's buffer lent rather than copied (TQVXDataSet::LendFieldValue):
// it holds until the table moves.
void LendTableField(TQVXTable& table, TQVXVariant& value, int32_t field_no, bool by_table_field_no);
// Field field_no of row, a row of table lent by a reader of its records, as ReadTableField (with
// lend, LendTableField) gives it from the row table stands on: read from the row's bytes by the
// table's layout, a BLOB whole from the table's data. A value lent holds while the row is lent.
void ReadLentField(TQVXTable& table, const TQVXRowLoan& row, TQVXVariant& value, int32_t field_no,
                   bool by_table_field_no, bool lend);
// The same, lent, where spot keeps where the field lies (TQVXDataSet::FieldSpot), as
// TQVXDataSet::LendFieldAt reads the table's own row.
void LendLentFieldAt(TQVXTable& table, const TQVXRowLoan& row, TQVXFieldSpot& spot, TQVXVariant& value,
                     int32_t field_no, bool by_table_field_no);

// Rows added to an open table through its cursor, one at a time, or held and added in one go.
class TQVXResultRowWriter {
 public:
  explicit TQVXResultRowWriter(TQVXTable& table);
  ~TQVXResultRowWriter();
  TQVXResultRowWriter(const TQVXResultRowWriter&) = delete;
  TQVXResultRowWriter& operator=(const TQVXResultRowWriter&) = delete;

  // An empty row, every field null, built in the writer's own buffer or in row, a buffer of the
  // table's cursor's size that the caller keeps.
  void Begin(uint8_t* row = nullptr);
  void SetField(int32_t field_no, const TQVXVariant& value);
  // Copies the current row's field source_field_no of source, a visible field or with
  // by_table_field_no a table field (BLOBs as stored); with lent_row, that row's field (a row of
  // source that a reader of its records lent) instead.
  void CopyField(TQVXTable& source, int32_t source_field_no, int32_t field_no, bool by_table_field_no = false,
                 const TQVXLentRow* lent_row = nullptr);
  // Stores the row being built; with check_unique a row that a unique index refuses is dropped
  // (false). A row built in the writer's own buffer while it holds rows (HoldRowsUpTo) and
  // posted without the check is held instead.
  bool Post(bool check_unique);
  // From now on the rows built in the writer's own buffer and posted without a unique check are
  // held, as many as held_bytes take, and stored in one go (PostRows): when that many are held,
  // before any other row is stored, and at Flush. A temporary table without indexes takes them
  // without a post per row; a table that refuses them takes the rest one at a time.
  void HoldRowsUpTo(size_t held_bytes);
  // Stores the rows held; the caller's fill is done once it has flushed them. Rows still held
  // when the writer goes (a fill that failed) are not stored.
  void Flush();
  // The row being built, as the table's cursor lays out its record buffer.
  const uint8_t* Row() const { return row_; }
  // Stores a row built earlier (a copy of Row()), as Post.
  bool PostRow(const uint8_t* row, bool check_unique);
  // Stores rows built earlier, in this order, as PostRow without a unique check; a temporary
  // table takes them in one go.
  void PostRows(const std::vector<const uint8_t*>& rows);
  // The rows stored and held.
  int64_t RowCount() const { return row_count_ + static_cast<int64_t>(held_count_); }
  // Readies the writer of a fill that is done for the next fill of its table, emptied and
  // refilled with rows of the same layout: nothing stored or held, no rows held from now on, the
  // buffers and the fields' places in the row kept, and with same_sources (the fill copies from
  // the very cursors the last one read: a kept tree's run again) the copies planned from them.
  // False where the table's cursor is not the one it was made for, or lays out rows otherwise: a
  // new writer serves.
  bool StartAgain(bool same_sources);

 private:
  TQVXTable& table_;
  // The cursor of the table the buffers were laid out for.
  const TQVXLocalCursor* cursor_ = nullptr;
  uint8_t* buffer_ = nullptr;
  // An empty row as the cursor lays it out (every field null), copied in at Begin: one copy per
  // row instead of laying the row out anew.
  uint8_t* empty_row_ = nullptr;
  size_t row_size_ = 0;
  // Where the row is built: buffer_ or the caller's.
  uint8_t* row_ = nullptr;
  int64_t row_count_ = 0;
  // The copy into each field, as the last row's source gave it: the rows of one fill mostly copy
  // from the same fields.
  struct TKeptCopy {
    const TQVXLocalCursor* Source = nullptr;
    int32_t SourceFieldNo = -1;
    bool ByTableFieldNo = false;
    TQVXFieldCopy Copy;
  };
  std::vector<TKeptCopy> copies_;
  // Where each field set by value lies in the row, found at its first value.
  struct TFieldPlace {
    bool Found = false;
    int32_t TableFieldNo = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    TQVXBaseDataType Type = bdtNone;
  };
  std::vector<TFieldPlace> places_;
  // The rows held (HoldRowsUpTo): held_count_ of them side by side in held_, room for held_room_
  // rows, which grows to at most held_limit_; row_held_ while the row being built is the next.
  std::unique_ptr<uint8_t[]> held_;
  size_t held_room_ = 0;
  size_t held_count_ = 0;
  size_t held_limit_ = 0;
  bool row_held_ = false;
  std::vector<const uint8_t*> held_rows_;
  // Copies the field of copy (of stored bytes) from source_row into the row being built, as the
  // cursor would copy them, without lending the rows to the cursors; once per field and row.
  void CopyBytesOf(const TQVXFieldCopy& copy, const uint8_t* source_row) {
    if (IsFieldNull(source_row, copy.SourceField)) {
      SetFieldNull(row_, copy.TargetField, true);
      return;
    }
    CopyValueBytes(row_ + copy.TargetOffset, source_row + copy.SourceOffset, copy.Size);
    SetFieldNull(row_, copy.TargetField, false);
  }
  // Stores the row built at row_ as Post does, the rows held aside.
  bool PostBuilt(bool check_unique);
  // Stores rows as PostRows does, the rows held aside; the number the table took in one go.
  size_t StoreRows(const std::vector<const uint8_t*>& rows);
};

}  // namespace qvx
