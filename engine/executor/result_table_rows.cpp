#include "engine/executor/result_table_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/components/engine_error.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_data.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

TQVXLocalCursor& OpenCursorOf(TQVXTable& table) {
  TQVXLocalCursor* cursor = table.Cursor();
  if (cursor == nullptr) throw EQVXException(10041, "Nil pointer occured");
  return *cursor;
}

// The field at spot (found, of a value in the row's bytes) of a lent record.
void ReadSpot(const uint8_t* record, const TQVXFieldSpot& spot, TQVXVariant& value, bool lend) {
  if (IsFieldNull(record, spot.TableFieldNo)) {
    value.Clear();
  } else if (lend) {
    value.BorrowData(record + spot.Offset, spot.Size, spot.BaseType);
  } else {
    value.SetData(record + spot.Offset, spot.Size, spot.BaseType, true);
  }
}

// A field of a lent row whose value is not in the row's bytes, as the data set reads it from its
// own row: a BLOB that the data set shows whole from the table's data, anything else through the
// cursor (which raises for a field it does not have).
void ReadUnbufferedLentField(TQVXTable& table, const TQVXRowLoan& row, TQVXVariant& value, int32_t field_no,
                             bool by_table_field_no) {
  TQVXLocalCursor& cursor = OpenCursorOf(table);
  const TQVXFieldDefs& visible_defs = cursor.VisibleFieldDefs();
  const bool visible = !by_table_field_no && field_no >= 0 && field_no < visible_defs.GetCount();
  const int32_t table_field_no = visible ? visible_defs.GetFieldDef(field_no)->TableFieldNo() : field_no;
  if (table_field_no >= 0 && table_field_no < cursor.FieldDefs().GetCount() &&
      cursor.TableData() != nullptr) {
    const TQVXFieldDef& def = *cursor.FieldDefs().GetFieldDef(table_field_no);
    int32_t position = field_no;
    if (by_table_field_no) {
      position = -1;
      for (int32_t i = 0; i < visible_defs.GetCount() && position < 0; ++i)
        if (visible_defs.GetFieldDef(i)->TableFieldNo() == table_field_no) position = i;
    }
    if (IsBlobBaseType(def.BaseType()) && position >= 0 && position < table.Fields().Count()) {
      value.Clear(def.BaseType());
      if (IsFieldNull(row.Record, table_field_no)) return;
      const std::string bytes = cursor.TableData()->ReadBlobValue(&cursor, table_field_no, row.Record);
      value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), def.BaseType(), true);
      return;
    }
  }
  // The cursor only reads the row it is lent.
  TQVXRecordBufferLoan loan(cursor, const_cast<uint8_t*>(row.Record));
  cursor.GetFieldValue(value, field_no, by_table_field_no);
}

}  // namespace

void ReadTableField(TQVXTable& table, TQVXVariant& value, int32_t field_no, bool by_table_field_no) {
  if (!table.Active() || table.IsEmpty()) {
    value.Clear();
    return;
  }
  table.GetFieldValue(value, field_no, by_table_field_no);
}

void LendTableField(TQVXTable& table, TQVXVariant& value, int32_t field_no, bool by_table_field_no) {
  if (!table.Active() || table.IsEmpty()) {
    value.Clear();
    return;
  }
  table.LendFieldValue(value, field_no, by_table_field_no);
}

void ReadLentField(TQVXTable& table, const TQVXRowLoan& row, TQVXVariant& value, int32_t field_no,
                   bool by_table_field_no, bool lend) {
  TQVXFieldSpot spot;
  table.FieldSpot(spot, field_no, by_table_field_no);
  value.Clear();
  if (spot.TableFieldNo >= 0) {
    ReadSpot(row.Record, spot, value, lend);
  } else {
    ReadUnbufferedLentField(table, row, value, field_no, by_table_field_no);
  }
}

void LendLentFieldAt(TQVXTable& table, const TQVXRowLoan& row, TQVXFieldSpot& spot, TQVXVariant& value,
                     int32_t field_no, bool by_table_field_no) {
  if (table.FieldSpot(spot, field_no, by_table_field_no).TableFieldNo >= 0) {
    ReadSpot(row.Record, spot, value, true);
    return;
  }
  value.Clear();
  ReadUnbufferedLentField(table, row, value, field_no, by_table_field_no);
}

TQVXResultRowWriter::TQVXResultRowWriter(TQVXTable& table) : table_(table) {
  TQVXLocalCursor& cursor = OpenCursorOf(table);
  cursor_ = &cursor;
  row_size_ = static_cast<size_t>(cursor.RecordBufferSize());
  buffer_ = cursor.AllocRecordBuffer();
  row_ = buffer_;
  // Allocated zeroed, the record id after the fields included.
  empty_row_ = cursor.AllocRecordBuffer();
  cursor.InitRecord(empty_row_, false);
}

TQVXResultRowWriter::~TQVXResultRowWriter() {
  if (table_.Cursor() == nullptr) return;
  table_.Cursor()->FreeRecordBuffer(buffer_);
  table_.Cursor()->FreeRecordBuffer(empty_row_);
}

bool TQVXResultRowWriter::StartAgain(bool same_sources) {
  if (table_.Cursor() != cursor_ || static_cast<size_t>(cursor_->RecordBufferSize()) != row_size_)
    return false;
  row_ = buffer_;
  row_count_ = 0;
  held_count_ = 0;
  held_limit_ = 0;
  row_held_ = false;
  // A copy is planned against its source's cursor: another cursor may since stand where it stood.
  if (!same_sources) copies_.clear();
  return true;
}

void TQVXResultRowWriter::Begin(uint8_t* row) {
  row_held_ = false;
  // A table that refuses the rows held takes the rest one at a time (Flush).
  if (row == nullptr && held_limit_ > 0 && held_count_ == held_limit_) Flush();
  if (row == nullptr && held_limit_ > 0) {
    // Grown by doubling up to the limit: a fill of a few rows takes little room. The rows are
    // laid out from the empty row as they begin: the room is not cleared.
    if (held_count_ == held_room_) {
      const size_t room = std::min(held_limit_, std::max<size_t>(held_room_ * 2, 8));
      auto grown = std::make_unique_for_overwrite<uint8_t[]>(room * row_size_);
      if (held_count_ > 0) std::memcpy(grown.get(), held_.get(), held_count_ * row_size_);
      held_ = std::move(grown);
      held_room_ = room;
    }
    row = held_.get() + held_count_ * row_size_;
    row_held_ = true;
  }
  row_ = row != nullptr ? row : buffer_;
  std::memcpy(row_, empty_row_, row_size_);
}

void TQVXResultRowWriter::HoldRowsUpTo(size_t held_bytes) {
  held_limit_ = row_size_ > 0 ? held_bytes / row_size_ : 0;
  // One row held saves nothing.
  if (held_limit_ < 2) held_limit_ = 0;
}

void TQVXResultRowWriter::Flush() {
  if (held_count_ == 0) return;
  held_rows_.clear();
  held_rows_.reserve(held_count_);
  for (size_t i = 0; i < held_count_; ++i) held_rows_.push_back(held_.get() + i * row_size_);
  held_count_ = 0;
  // A table that takes no rows in one go takes them one at a time: the rest are not held.
  if (StoreRows(held_rows_) == 0) held_limit_ = 0;
}

void TQVXResultRowWriter::SetField(int32_t field_no, const TQVXVariant& value) {
  TQVXLocalCursor& cursor = OpenCursorOf(table_);
  if (field_no >= 0 && !value.IsNull() && IsFixedSizeBaseType(value.BaseType())) {
    if (static_cast<size_t>(field_no) >= places_.size()) places_.resize(static_cast<size_t>(field_no) + 1);
    TFieldPlace& place = places_[static_cast<size_t>(field_no)];
    if (!place.Found && field_no < cursor.VisibleFieldDefs().GetCount()) {
      const int32_t table_field = cursor.VisibleFieldDefs().GetFieldDef(field_no)->TableFieldNo();
      if (table_field >= 0 && table_field < cursor.FieldDefs().GetCount()) {
        const TQVXFieldDef& def = *cursor.FieldDefs().GetFieldDef(table_field);
        place = {true, table_field, def.BufferOffset(), def.BufferSize(), def.BaseType()};
      }
    }
    // A number, date or time of the field's own type and size fills the field's bytes: the
    // cursor would clear them and copy the value's bytes over them.
    if (place.Found && value.BaseType() == place.Type && value.DataSize() == place.Size) {
      CopyValueBytes(row_ + place.Offset, value.Data(), place.Size);
      SetFieldNull(row_, place.TableFieldNo, false);
      return;
    }
  }
  cursor.SetFieldValue(value, field_no, false, row_);
}

void TQVXResultRowWriter::CopyField(TQVXTable& source, int32_t source_field_no, int32_t field_no,
                                    bool by_table_field_no, const TQVXLentRow* lent_row) {
  const uint8_t* lent = lent_row != nullptr ? lent_row->Record() : nullptr;
  if (lent == nullptr && (!source.Active() || source.IsEmpty())) {
    TQVXLocalCursor& target = OpenCursorOf(table_);
    TQVXRecordBufferLoan target_loan(target, row_);
    TQVXVariant null_value;
    target.SetFieldValue(null_value, field_no, false, row_);
    return;
  }
  TQVXLocalCursor& from = OpenCursorOf(source);
  // A field number below 0 numbers no kept copy: the copy raises its error.
  if (field_no < 0) {
    TQVXLocalCursor& target = OpenCursorOf(table_);
    TQVXRecordBufferLoan target_loan(target, row_);
    from.PlanFieldCopy(source_field_no, by_table_field_no, field_no, target);
    return;
  }
  if (static_cast<size_t>(field_no) >= copies_.size()) copies_.resize(static_cast<size_t>(field_no) + 1);
  TKeptCopy& kept = copies_[static_cast<size_t>(field_no)];
  if (kept.Source != &from || kept.SourceFieldNo != source_field_no ||
      kept.ByTableFieldNo != by_table_field_no) {
    TQVXLocalCursor& target = OpenCursorOf(table_);
    TQVXRecordBufferLoan target_loan(target, row_);
    kept.Source = nullptr;
    kept.Copy = from.PlanFieldCopy(source_field_no, by_table_field_no, field_no, target);
    kept.Source = &from;
    kept.SourceFieldNo = source_field_no;
    kept.ByTableFieldNo = by_table_field_no;
  }
  const TQVXFieldCopy& copy = kept.Copy;
  const uint8_t* source_row = lent != nullptr ? lent : source.ActiveRowBuffer();
  // Stored bytes of one type and size go straight from row to row: neither cursor is lent a row.
  if (copy.Bytes && source_row != nullptr) {
    CopyBytesOf(copy, source_row);
    return;
  }
  TQVXLocalCursor& target = OpenCursorOf(table_);
  TQVXRecordBufferLoan target_loan(target, row_);
  // The copy only reads the source row.
  TQVXRecordBufferLoan source_loan(from, const_cast<uint8_t*>(source_row));
  from.CopyFieldValue(copy, target);
}

bool TQVXResultRowWriter::Post(bool check_unique) {
  if (row_held_) {
    row_held_ = false;
    if (!check_unique) {
      ++held_count_;
      return true;
    }
    std::memcpy(buffer_, row_, row_size_);
    row_ = buffer_;
  }
  // The rows held go first: the rows are stored in the order they were posted.
  Flush();
  return PostBuilt(check_unique);
}

bool TQVXResultRowWriter::PostBuilt(bool check_unique) {
  TQVXLocalCursor& cursor = OpenCursorOf(table_);
  TQVXRecordBufferLoan loan(cursor, row_);
  if (check_unique && !cursor.CheckConstraints(true)) return false;
  cursor.PostRecord(true);
  CheckEngineResult(cursor.ResultCode(), cursor.ErrorText());
  ++row_count_;
  return true;
}

bool TQVXResultRowWriter::PostRow(const uint8_t* row, bool check_unique) {
  Flush();
  std::memcpy(buffer_, row, static_cast<size_t>(OpenCursorOf(table_).RecordBufferSize()));
  row_ = buffer_;
  row_held_ = false;
  return PostBuilt(check_unique);
}

void TQVXResultRowWriter::PostRows(const std::vector<const uint8_t*>& rows) {
  Flush();
  StoreRows(rows);
}

size_t TQVXResultRowWriter::StoreRows(const std::vector<const uint8_t*>& rows) {
  TQVXLocalCursor& cursor = OpenCursorOf(table_);
  size_t appended = 0;
  if (TQVXTableData* table = cursor.TableData()) appended = table->AppendRecords(cursor, rows);
  row_count_ += static_cast<int64_t>(appended);
  for (size_t i = appended; i < rows.size(); ++i) {
    std::memcpy(buffer_, rows[i], row_size_);
    row_ = buffer_;
    PostBuilt(false);
  }
  return appended;
}

}  // namespace qvx
