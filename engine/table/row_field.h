#pragma once
// TQVXRowField: one field of a row that is either a record buffer or a key of a record index,
// read without a call per row. Where its null flag and its bytes lie is decided once, from the
// layout of record buffers (record_fields.h) or of keys (record_key_ref.h), so that a reader of
// rows never decodes either layout itself.

#include <cstdint>

#include "engine/schema/field_def.h"
#include "engine/table/record_fields.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

class TQVXRowField {
 public:
  TQVXRowField() = default;

  // Field field_no, defined by def, of a record buffer.
  static TQVXRowField InRecord(int32_t field_no, const TQVXFieldDef& def) {
    return TQVXRowField(NullFlagByte(field_no), NullFlagMask(field_no), def.BufferOffset(), def);
  }
  // Whether column holds the field defined by def whole (not cut), so that a key gives its value.
  static bool WholeInKey(const TQVXKeyColumn& column, const TQVXFieldDef& def) {
    return column.TruncatedBytes == 0 && column.KeyLength - 1 == def.BufferSize();
  }
  // The field defined by def in a key, where column holds it whole.
  static TQVXRowField InKey(const TQVXKeyColumn& column, const TQVXFieldDef& def) {
    // Any bit of the null flag byte marks a null.
    return TQVXRowField(KeyColumnNullOffset(column), 0xFF, KeyColumnDataOffset(column), def);
  }

  bool IsNull(const uint8_t* row) const { return (row[null_offset_] & null_mask_) != 0; }
  // The field's bytes in row (meaningless when it is null).
  const uint8_t* Data(const uint8_t* row) const { return row + data_offset_; }
  int32_t Size() const { return size_; }
  TQVXBaseDataType Type() const { return type_; }

 private:
  TQVXRowField(int32_t null_offset, uint8_t null_mask, int32_t data_offset, const TQVXFieldDef& def)
      : null_offset_(null_offset),
        null_mask_(null_mask),
        data_offset_(data_offset),
        size_(def.BufferSize()),
        type_(def.BaseType()) {}

  int32_t null_offset_ = 0;
  uint8_t null_mask_ = 0;
  int32_t data_offset_ = 0;
  int32_t size_ = 0;
  TQVXBaseDataType type_ = bdtNone;
};

}  // namespace qvx
