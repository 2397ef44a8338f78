#pragma once
// TQVXKeyComparator: the comparison of two index keys, chosen once per index from its key
// columns. Each column gets a routine picked for its data type, with its offset, its data size,
// its direction and its case rule resolved in advance; a one-column key of a plain number type
// gets a routine for the whole key. Null flags are settled before any column routine runs.
// A comparison allocates nothing and dispatches on no type.
//
// Key layout per column at its KeyOffset: one null-flag byte (non-zero: null), then the data.
// Texts end at their first zero within the data; they are never read past it.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/btree/btree_key_ref.h"

namespace qvx {

class TQVXKeyComparator {
 public:
  TQVXKeyComparator() = default;
  // Columns of the key; a column of a type that no index can hold (BLOB types, unknown codes)
  // raises "Unknown DataType: '%s'" (30047).
  explicit TQVXKeyComparator(const std::vector<TQVXKeyColumn>& columns);

  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // The layout of a key of one whole-number column that is not cut; Width 0 for other keys.
  TQVXWholeNumberKey WholeNumberOrder() const;
  // The layout of a key of several whole 32-bit number columns, none cut (as many as
  // TQVXInt32ColumnsKey holds); Count 0 for other keys.
  TQVXInt32ColumnsKey Int32ColumnsOrder() const;

  // Sign of key1 against key2 over the first column_count columns: null before every value,
  // descending columns reversed. When a cut column (TruncatedBytes > 0) compares equal the
  // comparison stops there with 0 and, when cut_column is given, reports that column in it
  // (-1 otherwise), so that the caller may decide from the full values.
  int32_t Compare(const uint8_t* key1, const uint8_t* key2, int32_t column_count,
                  int32_t* cut_column = nullptr) const {
    // A one-column key of a plain number, ascending, is compared right here: the index's most
    // common key pays for no call.
    switch (inline_number_) {
      case InlineNumber::Int32:
        return column_count > 0 ? CompareInline<int32_t>(key1, key2, cut_column) : NoColumns(cut_column);
      case InlineNumber::Int64:
        return column_count > 0 ? CompareInline<int64_t>(key1, key2, cut_column) : NoColumns(cut_column);
      case InlineNumber::Double:
        return column_count > 0 ? CompareInline<double>(key1, key2, cut_column) : NoColumns(cut_column);
      case InlineNumber::None:
        break;
    }
    return whole_key_(*this, key1, key2, column_count, cut_column);
  }

  // One column in ascending order, null first; length >= 0 limits texts to that many
  // characters of their type (the partial keys of a search), -1 compares whole values.
  int32_t CompareColumn(int32_t column, const uint8_t* key1, const uint8_t* key2, int32_t length) const;

 private:
  using ColumnRoutine = int32_t (*)(const uint8_t* data1, const uint8_t* data2, int32_t size,
                                    bool ignore_case);
  using KeyRoutine = int32_t (*)(const TQVXKeyComparator& self, const uint8_t* key1, const uint8_t* key2,
                                 int32_t column_count, int32_t* cut_column);

  struct PreparedColumn {
    ColumnRoutine routine = nullptr;
    int32_t offset = 0;     // of the null flag
    int32_t data_size = 0;  // bytes after the null flag
    int32_t direction = 1;  // -1 for a descending column
    bool ignore_case = false;
    bool cut = false;
    uint8_t data_type = 0;
  };

  static int32_t CompareColumns(const TQVXKeyComparator& self, const uint8_t* key1, const uint8_t* key2,
                                int32_t column_count, int32_t* cut_column);
  // CompareColumns for keys of several whole 32-bit number columns (no column cut): the
  // column's routine is not called.
  static int32_t CompareInt32Columns(const TQVXKeyComparator& self, const uint8_t* key1, const uint8_t* key2,
                                     int32_t column_count, int32_t* cut_column);
  template <class T>
  static int32_t CompareSingleNumber(const TQVXKeyComparator& self, const uint8_t* key1, const uint8_t* key2,
                                     int32_t column_count, int32_t* cut_column);

  enum class InlineNumber : uint8_t { None, Int32, Int64, Double };

  static int32_t NoColumns(int32_t* cut_column) {
    if (cut_column) *cut_column = -1;
    return 0;
  }
  template <class T>
  int32_t CompareInline(const uint8_t* key1, const uint8_t* key2, int32_t* cut_column) const {
    if (cut_column) *cut_column = -1;
    const uint8_t* a = key1 + inline_offset_;
    const uint8_t* b = key2 + inline_offset_;
    if ((a[0] | b[0]) != 0) return (a[0] != 0 && b[0] != 0) ? 0 : a[0] != 0 ? -1 : 1;
    T x, y;
    std::memcpy(&x, a + 1, sizeof x);
    std::memcpy(&y, b + 1, sizeof y);
    const int32_t sign = (x > y) - (x < y);
    if constexpr (std::is_floating_point_v<T>) {
      // Unordered only with a NaN, which sorts after every number and equals itself, as in
      // the value comparison.
      if (sign == 0 && x != y) [[unlikely]]
        return (x != x) == (y != y) ? 0 : (x != x) ? 1 : -1;
    }
    return sign;
  }

  std::vector<PreparedColumn> columns_;
  KeyRoutine whole_key_ = &CompareColumns;
  InlineNumber inline_number_ = InlineNumber::None;
  int32_t inline_offset_ = 0;
};

}  // namespace qvx
