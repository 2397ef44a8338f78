/*
 * Builds and compares index keys taken from record buffers. Init lays out one key column per index
 * column, each a null byte (1 null, 0 present) followed by the field's bytes, cut to a shorter
 * kept part where the index limits a text's length; a second, full layout keeps every column
 * whole. MakeKey and MakeFullKey fill those layouts from a record, and Compare orders keys,
 * falling back to full keys fetched by record ID when a cut part leaves two keys tied.
 * SetPartialLengths turns on a prefix mode for texts, which also turns off the comparator's fast
 * paths. The layouts and comparators come from Init, so it runs before keys are made or compared.
 */
#include "engine/table/record_key_ref.h"

#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_fields.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_services.h"

namespace qvx {

void TQVXRecordKeyRef::SetColumnCount(int32_t count) {
  TQVXBTreeKeyRef::SetColumnCount(count);
  // Every column starts with no partial length (-1, compare whole); a negative count leaves the
  // list empty.
  partial_lengths_.assign(static_cast<size_t>(count < 0 ? 0 : count), -1);
  any_partial_ = false;
}

void TQVXRecordKeyRef::Init(const TQVXIndexDef& index_def, TQVXTableServices& table_data) {
  table_data_ = &table_data;
  if (table_data.FieldManager() == nullptr) throw EQVXException(20044, "Pointer is nil");
  const TQVXFieldDefs& field_defs = table_data.FieldManager()->FieldDefs();
  SetColumnCount(index_def.GetColumnCount());
  int32_t key_offset = 0;
  int32_t full_offset = 0;
  // Offsets accumulate column by column, so keys are packed with no gaps; example: a 4-byte
  // Integer then a 20-byte text give key offsets 0 and 5 and a key size of 26.
  for (int32_t i = 0; i < index_def.GetColumnCount(); ++i) {
    const TQVXIndexColumn& index_column = *index_def.GetColumn(i);
    // One search by name per column: a table of many fields is not searched once per field.
    const int32_t field_no = field_defs.IndexOfName(index_column.FieldName());
    if (field_no < 0) throw EQVXException(20043, "Cannot find index field '%s'", {index_column.FieldName()});
    const TQVXFieldDef& field = *field_defs.GetFieldDef(field_no);
    if (IsBlobBaseType(field.BaseType())) {
      throw EQVXException(
          20295,
          "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please "
          "use CAST(blob_field, string) function to convert BLOB field to a string expression before "
          "indexing.",
          {field.Name()});
    }
    TQVXKeyColumn& column = Columns()[static_cast<size_t>(i)];
    column.RecordOffset = field.BufferOffset();
    column.FieldNo = field_no;
    column.DataType = field.BaseType();
    column.Descending = index_column.Descending() ? 1 : 0;
    column.CaseInsensitive = index_column.CaseInsensitive() ? 1 : 0;
    // A text is cut only when the index's limit is positive and shorter than the field; otherwise
    // the column keeps all its bytes.
    const bool cut = IsStringBaseType(field.BaseType()) && index_column.MaxIndexedLength() > 0 &&
                     index_column.MaxIndexedLength() < field.BufferSize();
    if (cut) {
      // Whole characters only: a wide column is cut at an even byte count.
      int32_t kept = index_column.MaxIndexedLength();
      // Example: a 40-byte wide field limited to 15 keeps 14 bytes, so KeyLength is 17: the null
      // byte, 14 kept bytes and the 2 bytes counted as TruncatedBytes.
      if (IsWideStringBaseType(field.BaseType())) kept &= ~1;
      column.KeyLength = kept + 3;
      column.TruncatedBytes = 2;
    } else {
      column.KeyLength = field.BufferSize() + 1;
      column.TruncatedBytes = 0;
    }
    // The full layout always holds the whole field plus its null byte, whatever the cut.
    column.FullKeyLength = field.BufferSize() + 1;
    column.KeyOffset = key_offset;
    column.FullKeyOffset = full_offset;
    key_offset += column.KeyLength;
    full_offset += column.FullKeyLength;
  }
  SetKeySize(key_offset);
  SetFullKeySize(full_offset);
  SetActiveColumnCount(GetColumnCount());
  comparator_ = TQVXKeyComparator(Columns());
  // The full comparator sees the same columns at their full offsets and lengths with no cut, so
  // two full keys compare whole values.
  std::vector<TQVXKeyColumn> full_columns = Columns();
  for (TQVXKeyColumn& column : full_columns) {
    column.KeyOffset = column.FullKeyOffset;
    column.KeyLength = column.FullKeyLength;
    column.TruncatedBytes = 0;
  }
  full_comparator_ = TQVXKeyComparator(full_columns);
}

void TQVXRecordKeyRef::MakeKey(const uint8_t* record_buffer, uint8_t* key_buffer) {
  // Kept for CompareFrom: a later comparison with no first record ID builds this record's full key
  // from this buffer, so the buffer must stay valid while such comparisons run.
  record_buffer_ = record_buffer;
  for (const TQVXKeyColumn& column : Columns()) {
    uint8_t* at = key_buffer + column.KeyOffset;
    // A null column gets only its flag byte; its value bytes in the key are not written.
    if (IsFieldNull(record_buffer, column.FieldNo)) {
      at[0] = 1;
      continue;
    }
    at[0] = 0;
    const uint8_t* value = record_buffer + column.RecordOffset;
    // Only the kept part is copied: KeyLength minus TruncatedBytes and the null byte, which for an
    // uncut column is the field's whole buffer size.
    const auto length = static_cast<size_t>(column.KeyLength - column.TruncatedBytes - 1);
    // Most key columns are numbers and dates of four or eight bytes: a copy of a width known
    // here is one move, where a copy of any width is a call per column of every key.
    if (length == 4) {
      std::memcpy(at + 1, value, 4);
    } else if (length == 8) {
      std::memcpy(at + 1, value, 8);
    } else {
      std::memcpy(at + 1, value, length);
    }
  }
}

void TQVXRecordKeyRef::MakeFullKey(const uint8_t* record_buffer, uint8_t* full_key_buffer) const {
  for (const TQVXKeyColumn& column : Columns()) {
    uint8_t* at = full_key_buffer + column.FullKeyOffset;
    if (IsFieldNull(record_buffer, column.FieldNo)) {
      at[0] = 1;
      continue;
    }
    at[0] = 0;
    std::memcpy(at + 1, record_buffer + column.RecordOffset, static_cast<size_t>(column.FullKeyLength - 1));
  }
}

void TQVXRecordKeyRef::FetchFullKey(const TQVXRecordID& record_id, uint8_t* full_key_buffer,
                                    int32_t session_id) {
  // The record is read by its ID in gmCurrent mode into a zeroed buffer of the table's record
  // size; any result other than frOK raises 20170 instead of building a key from an unread record.
  TQVXValueBuffer record = TQVXValueBuffer::Zeroed(table_data_->GetRecordBufferSize());
  TQVXFetchRequest request;
  request.Mode = gmCurrent;
  request.RecordID = record_id;
  request.Buffer = record.Data();
  table_data_->RecordManager()->FetchRecord(session_id, request);
  if (request.Result != frOK) throw EQVXException(20170, "Cannot retreive record for index");
  MakeFullKey(record.Data(), full_key_buffer);
}

void TQVXRecordKeyRef::ClearPartialLengths() {
  std::fill(partial_lengths_.begin(), partial_lengths_.end(), -1);
  any_partial_ = false;
}

void TQVXRecordKeyRef::SetPartialLengths(const uint8_t* record_buffer, bool partial) {
  // Lengths from an earlier call are dropped first, so calling with partial false returns every
  // column to whole comparison.
  ClearPartialLengths();
  if (!partial) return;
  for (size_t i = 0; i < Columns().size(); ++i) {
    const TQVXKeyColumn& column = Columns()[i];
    const auto type = static_cast<TQVXBaseDataType>(column.DataType);
    if (!IsStringBaseType(type) || IsFieldNull(record_buffer, column.FieldNo)) continue;
    const uint8_t* at = record_buffer + column.RecordOffset;
    const int32_t bytes = column.FullKeyLength - 1;
    int32_t length = 0;
    // Length in characters up to the terminator, bounded by the field: zero pairs end a wide text,
    // a zero byte a narrow one; example: "A" in a 20-byte narrow field gives 1, the length
    // CompareColumn then gets for that column.
    if (IsWideStringBaseType(type)) {
      while (length * 2 + 1 < bytes && (at[length * 2] != 0 || at[length * 2 + 1] != 0)) ++length;
    } else {
      while (length < bytes && at[length] != 0) ++length;
    }
    partial_lengths_[i] = length;
    any_partial_ = true;
  }
}

// Whether the kept part of this column in key holds a terminator, so the value ended before the
// cut and the cut bytes add nothing; a wide column is checked in whole pairs.
bool TQVXRecordKeyRef::CutValueEndsInside(int32_t column_no, const uint8_t* key) const {
  const TQVXKeyColumn& column = Columns()[static_cast<size_t>(column_no)];
  const uint8_t* data = key + column.KeyOffset + 1;
  const int32_t kept = column.KeyLength - column.TruncatedBytes - 1;
  if (IsWideStringBaseType(static_cast<TQVXBaseDataType>(column.DataType))) {
    for (int32_t i = 0; i + 1 < kept; i += 2) {
      if (data[i] == 0 && data[i + 1] == 0) return true;
    }
    return false;
  }
  return std::memchr(data, 0, static_cast<size_t>(kept)) != nullptr;
}

int32_t TQVXRecordKeyRef::Compare(const uint8_t* key1, const uint8_t* key2, bool resolve_truncated,
                                  int32_t session_id, const uint8_t* record_id1, const uint8_t* record_id2) {
  // Fast path: the comparator runs over all active columns and, when it ties and reports a cut
  // column, CompareFrom resumes at that column; with partial lengths every column goes through
  // CompareFrom.
  if (!any_partial_) {
    int32_t cut_column = -1;
    const int32_t c = comparator_.Compare(key1, key2, ActiveColumnCount(), &cut_column);
    if (c != 0 || cut_column < 0) return c;
    return CompareFrom(cut_column, key1, key2, resolve_truncated, session_id, record_id1, record_id2);
  }
  return CompareFrom(0, key1, key2, resolve_truncated, session_id, record_id1, record_id2);
}

TQVXWholeNumberKey TQVXRecordKeyRef::WholeNumberOrder() const {
  // A single-column order is offered only without partial lengths and with exactly one column
  // active; otherwise the empty value.
  if (any_partial_ || ActiveColumnCount() != 1 || comparator_.ColumnCount() != 1) return {};
  return comparator_.WholeNumberOrder();
}

TQVXInt32ColumnsKey TQVXRecordKeyRef::Int32ColumnsOrder() const {
  // Likewise only without partial lengths and with every column of the comparator active.
  if (any_partial_ || ActiveColumnCount() != comparator_.ColumnCount()) return {};
  return comparator_.Int32ColumnsOrder();
}

int32_t TQVXRecordKeyRef::CompareFrom(int32_t first_column, const uint8_t* key1, const uint8_t* key2,
                                      bool resolve_truncated, int32_t session_id, const uint8_t* record_id1,
                                      const uint8_t* record_id2) {
  for (int32_t i = first_column; i < ActiveColumnCount(); ++i) {
    const TQVXKeyColumn& column = Columns()[static_cast<size_t>(i)];
    const int32_t partial = partial_lengths_[static_cast<size_t>(i)];
    int32_t c = comparator_.CompareColumn(i, key1, key2, partial);
    // Only a tie on a cut column where both keys hold a value can leave the order undecided.
    if (c == 0 && column.TruncatedBytes > 0 && key1[column.KeyOffset] == 0 && key2[column.KeyOffset] == 0) {
      // A partial length within the kept part decides on its own.
      const int32_t kept = column.KeyLength - column.TruncatedBytes - 1;
      const int32_t kept_chars =
          IsWideStringBaseType(static_cast<TQVXBaseDataType>(column.DataType)) ? kept / 2 : kept;
      // Settled when the prefix length fits in the kept characters, or key1's kept part holds its
      // terminator; example: 14 kept bytes of a wide column are 7 characters, so a partial length
      // of 5 settles.
      const bool settled = (partial >= 0 && partial <= kept_chars) || CutValueEndsInside(i, key1);
      if (!settled) {
        // Without resolving, a tie in the kept part counts as equal for the whole key.
        if (!resolve_truncated) return 0;
        // With a second record ID the full values decide the rest of the comparison at once;
        // without one the column counts as tied and the loop goes on.
        if (record_id2 != nullptr) {
          TQVXValueBuffer full1 = AllocFullKeyBuffer();
          TQVXValueBuffer full2 = AllocFullKeyBuffer();
          if (record_id1 == nullptr) {
            // No first record ID: the first key belongs to the record last given to MakeKey.
            MakeFullKey(record_buffer_, full1.Data());
          } else {
            FetchFullKey(TQVXRecordID::Load(record_id1), full1.Data(), session_id);
          }
          FetchFullKey(TQVXRecordID::Load(record_id2), full2.Data(), session_id);
          return FullCompare(full1.Data(), full2.Data());
        }
      }
    }
    // The sign flip follows the cut check, so that check sees the column's ascending result.
    if (column.Descending) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

int32_t TQVXRecordKeyRef::FullCompare(const uint8_t* full_key1, const uint8_t* full_key2) {
  // Without partial lengths the full comparator takes all active columns at once; with them each
  // column is compared with its own prefix length and descending columns flip here.
  if (!any_partial_) return full_comparator_.Compare(full_key1, full_key2, ActiveColumnCount());
  for (int32_t i = 0; i < ActiveColumnCount(); ++i) {
    int32_t c =
        full_comparator_.CompareColumn(i, full_key1, full_key2, partial_lengths_[static_cast<size_t>(i)]);
    if (Columns()[static_cast<size_t>(i)].Descending) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

// Byte length of the first count columns when they sit back to back from offset 0, each null
// offset being where the previous column ends; example: lengths 5 and 9 at null offsets 0 and 5
// give 14. Zero when count is 0, exceeds the columns, or a column starts anywhere else.
size_t LeadingColumnsKeyBytes(const std::vector<TQVXKeyColumn>& columns, size_t count) {
  if (count == 0 || count > columns.size()) return 0;
  int32_t end = 0;
  for (size_t c = 0; c < count; ++c) {
    if (KeyColumnNullOffset(columns[c]) != end) return 0;
    end += columns[c].KeyLength;
  }
  return static_cast<size_t>(end);
}

}  // namespace qvx
