#pragma once
// TQVXRecordKeyRef: the keys of a record index, built from the fields of a record buffer.
//
// Key layout per index column: one null-flag byte (1 = null), then the field's bytes as the
// record buffer holds them: all of them, or, for a text column longer than its maximum indexed
// length, the first MaxIndexedLength bytes followed by two zero bytes (a cut column). Keys that
// agree on the whole cut part of a column are decided by the records' full values when the
// comparison is asked to resolve them. The full key holds every column uncut.
//
// One comparison rule for everything that orders keys: nulls before every value, descending
// columns reversed (so a descending column has its nulls last).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/btree/btree_key_ref.h"
#include "engine/btree/key_comparator.h"
#include "engine/schema/index_def.h"
#include "engine/storage/record_id.h"

namespace qvx {

class TQVXTableServices;

// Where a column's null flag byte and its bytes lie in a key laid out as above.
inline int32_t KeyColumnNullOffset(const TQVXKeyColumn& column) {
  return column.KeyOffset;
}
inline int32_t KeyColumnDataOffset(const TQVXKeyColumn& column) {
  return column.KeyOffset + 1;
}
inline bool IsKeyColumnNull(const uint8_t* key, const TQVXKeyColumn& column) {
  return key[KeyColumnNullOffset(column)] != 0;
}
inline const uint8_t* KeyColumnData(const uint8_t* key, const TQVXKeyColumn& column) {
  return key + KeyColumnDataOffset(column);
}
// The bytes the first count columns take at the front of every key when they lie there one after
// another from its first byte, each its null flag byte (1 or 0) and then its bytes; 0 when they
// do not, or count is 0.
size_t LeadingColumnsKeyBytes(const std::vector<TQVXKeyColumn>& columns, size_t count);

class TQVXRecordKeyRef : public TQVXBTreeKeyRef {
 public:
  TQVXRecordKeyRef() = default;

  // Errors: no table fields "Pointer is nil" (20044, 20045); a column naming no field
  // "Cannot find index field '%s'" (20043); a BLOB column (20295).
  void Init(const TQVXIndexDef& index_def, TQVXTableServices& table_data);

  void SetColumnCount(int32_t count) override;
  int32_t Compare(const uint8_t* key1, const uint8_t* key2, bool resolve_truncated, int32_t session_id,
                  const uint8_t* record_id1, const uint8_t* record_id2) override;
  int32_t FullCompare(const uint8_t* full_key1, const uint8_t* full_key2) override;
  TQVXWholeNumberKey WholeNumberOrder() const override;
  TQVXInt32ColumnsKey Int32ColumnsOrder() const override;

  void MakeKey(const uint8_t* record_buffer, uint8_t* key_buffer);
  void MakeFullKey(const uint8_t* record_buffer, uint8_t* full_key_buffer) const;
  // Reads the record (gmCurrent) and makes its full key; a failed read raises
  // "Cannot retreive record for index" (20170).
  void FetchFullKey(const TQVXRecordID& record_id, uint8_t* full_key_buffer, int32_t session_id);
  // Limits text columns that are not null in record_buffer to their length in characters
  // (partial keys of a search); without partial every column compares whole values.
  void SetPartialLengths(const uint8_t* record_buffer, bool partial);
  void ClearPartialLengths();
  const std::vector<int32_t>& PartialLengths() const { return partial_lengths_; }
  std::vector<int32_t>& MutablePartialLengths() { return partial_lengths_; }

  const uint8_t* RecordBuffer() const { return record_buffer_; }

 private:
  bool CutValueEndsInside(int32_t column, const uint8_t* key) const;
  int32_t CompareFrom(int32_t first_column, const uint8_t* key1, const uint8_t* key2, bool resolve_truncated,
                      int32_t session_id, const uint8_t* record_id1, const uint8_t* record_id2);

  TQVXTableServices* table_data_ = nullptr;
  const uint8_t* record_buffer_ = nullptr;
  std::vector<int32_t> partial_lengths_;
  bool any_partial_ = false;
  TQVXKeyComparator comparator_;
  TQVXKeyComparator full_comparator_;
};

}  // namespace qvx
