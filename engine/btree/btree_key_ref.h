#pragma once
// TQVXBTreeKeyRef: what a B+-tree needs to know of its keys: the key size, the size of the value
// kept with a key in a leaf, and the key comparison. Record indexes and page-number indexes
// supply their own descendants.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/value_buffer.h"

namespace qvx {

// One key column, in key order. Offsets and lengths count bytes, the null-flag byte included.
struct TQVXKeyColumn {
  int32_t KeyOffset = 0;
  int32_t FullKeyOffset = 0;
  int32_t RecordOffset = 0;
  int32_t FieldNo = 0;
  int32_t KeyLength = 0;
  int32_t FullKeyLength = 0;
  int32_t TruncatedBytes = 0;  // 0, or 2 for a column cut to its maximum indexed length
  uint8_t DataType = 0;        // TQVXBaseDataType
  uint8_t Descending = 0;
  uint8_t CaseInsensitive = 0;
};

// Where a key that is one whole number (32 or 64 bits, never cut) holds it, and how it orders:
// the null flag at Offset, the value's Width bytes after it, Direction -1 when descending.
// Width 0: the key is of another kind.
struct TQVXWholeNumberKey {
  int32_t Offset = 0;
  int32_t Width = 0;
  int32_t Direction = 1;

  // Sign of key1 against key2 in the order Compare gives such keys: null first, then by value,
  // reversed when descending. Only for a key with Width 4 or 8.
  int32_t Compare(const uint8_t* key1, const uint8_t* key2) const {
    const bool null1 = key1[Offset] != 0;
    const bool null2 = key2[Offset] != 0;
    if (null1 || null2) return (null1 && null2 ? 0 : null1 ? -1 : 1) * Direction;
    const int64_t x = Load(key1 + Offset + 1);
    const int64_t y = Load(key2 + Offset + 1);
    return ((x > y) - (x < y)) * Direction;
  }

 private:
  int64_t Load(const uint8_t* data) const {
    if (Width == 4) {
      int32_t value;
      std::memcpy(&value, data, sizeof value);
      return value;
    }
    int64_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
  }
};

// Where the columns of a key of a few whole 32-bit number columns (none cut) lie, and how each
// orders: a column's null flag at its offset, its value's four bytes after it, its direction -1
// when descending. Count 0: the key is of another kind.
struct TQVXInt32ColumnsKey {
  static constexpr int32_t kMaxColumns = 4;
  int32_t Count = 0;
  int32_t Offsets[kMaxColumns] = {};
  int32_t Directions[kMaxColumns] = {};

  // Sign of key1 against key2 in the order Compare gives such keys: column by column, null
  // first, then by value, each column reversed when descending.
  int32_t Compare(const uint8_t* key1, const uint8_t* key2) const {
    for (int32_t i = 0; i < Count; ++i) {
      const uint8_t* a = key1 + Offsets[i];
      const uint8_t* b = key2 + Offsets[i];
      int32_t c = 0;
      if ((a[0] | b[0]) != 0) {
        c = (a[0] != 0 && b[0] != 0) ? 0 : a[0] != 0 ? -1 : 1;
      } else {
        int32_t x;
        int32_t y;
        std::memcpy(&x, a + 1, sizeof x);
        std::memcpy(&y, b + 1, sizeof y);
        c = (x > y) - (x < y);
      }
      if (c != 0) return c * Directions[i];
    }
    return 0;
  }
};

class TQVXBTreeKeyRef {
 public:
  TQVXBTreeKeyRef() = default;
  virtual ~TQVXBTreeKeyRef() = default;
  TQVXBTreeKeyRef(const TQVXBTreeKeyRef&) = delete;
  TQVXBTreeKeyRef& operator=(const TQVXBTreeKeyRef&) = delete;

  int32_t KeySize() const { return key_size_; }
  void SetKeySize(int32_t value) { key_size_ = value; }
  int32_t FullKeySize() const { return full_key_size_; }
  void SetFullKeySize(int32_t value) { full_key_size_ = value; }
  uint16_t ValueSize() const { return value_size_; }
  void SetValueSize(uint16_t value) { value_size_ = value; }
  // How many leading columns the comparisons look at; less than the column count while an
  // operation compares a prefix of the key.
  int32_t ActiveColumnCount() const { return active_column_count_; }
  void SetActiveColumnCount(int32_t value) { active_column_count_ = value; }
  std::vector<TQVXKeyColumn>& Columns() { return columns_; }
  const std::vector<TQVXKeyColumn>& Columns() const { return columns_; }

  virtual void SetColumnCount(int32_t count) { columns_.resize(static_cast<size_t>(count < 0 ? 0 : count)); }
  // Sign of key1 against key2. resolve_truncated asks that keys agreeing on a cut column be
  // decided by the records' full values (record_id1, record_id2 name the records; either may be
  // nullptr).
  virtual int32_t Compare(const uint8_t* key1, const uint8_t* key2, bool resolve_truncated,
                          int32_t session_id, const uint8_t* record_id1, const uint8_t* record_id2) = 0;
  virtual int32_t FullCompare(const uint8_t* full_key1, const uint8_t* full_key2) = 0;
  // How Compare orders the keys when they are one whole number and Compare looks at nothing
  // else; Width 0 otherwise.
  virtual TQVXWholeNumberKey WholeNumberOrder() const { return {}; }
  // How Compare orders the keys when they are a few whole 32-bit numbers and Compare looks at
  // nothing else; Count 0 otherwise.
  virtual TQVXInt32ColumnsKey Int32ColumnsOrder() const { return {}; }

  int32_t GetColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // Zero-filled blocks of the engine memory manager.
  TQVXValueBuffer AllocKeyBuffer() const { return ZeroedBuffer(key_size_); }
  TQVXValueBuffer AllocFullKeyBuffer() const { return ZeroedBuffer(full_key_size_); }

  // -1, 0 or 1. Six bytes are record ids: the int32 page number first, then the slot as an
  // unsigned 16-bit number; any other size compares unsigned bytes from the first.
  static int32_t CompareReferences(const uint8_t* ref1, const uint8_t* ref2, int32_t size);

 private:
  static TQVXValueBuffer ZeroedBuffer(int32_t size);

  int32_t key_size_ = 0;
  int32_t full_key_size_ = 0;
  uint16_t value_size_ = 0;
  int32_t active_column_count_ = 0;
  std::vector<TQVXKeyColumn> columns_;
};

}  // namespace qvx
