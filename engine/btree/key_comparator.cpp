/*
 * Compares two index keys column by column, with one routine per column chosen once from its data
 * type when the comparator is built. Each column's key bytes are a null-flag byte followed by its
 * data, and every routine receives only the data part, its size and its case rule. The constructor
 * also chooses a routine for the whole key: a general loop over the columns, a loop for keys made
 * only of uncut 32-bit number columns, or a single-number routine for a lone uncut Int32, Date,
 * Time, Int64, Double or Currency column. The header's Compare calls that routine, or compares
 * inline for the ascending single-number case. WholeNumberOrder and Int32ColumnsOrder report
 * layouts derived from the same prepared columns, and CompareColumn compares one column on its
 * own, optionally limiting texts to a partial length.
 */
#include "engine/btree/key_comparator.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/qvx_exception.h"
#include "engine/values/base_data_type.h"
#include "engine/values/value_comparison.h"
#include "platform/rtl/collation.h"

namespace qvx {
namespace {

// Copies through memcpy, so a value can be read at any byte offset of a key, aligned or not.
template <class T>
T Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <class T>
int32_t CompareNumbers(T x, T y) {
  // Only floating-point types need the NaN rule; for integer types this branch is compiled out.
  if constexpr (std::is_floating_point_v<T>) {
    // NaN sorts after every number and equals itself, as in the value comparison.
    const bool x_nan = std::isnan(x), y_nan = std::isnan(y);
    if (x_nan || y_nan) return x_nan == y_nan ? 0 : x_nan ? 1 : -1;
  }
  // Gives -1, 0 or 1 with no subtraction, so extreme values cannot overflow: INT32_MIN against
  // INT32_MAX gives 0 - 1 = -1, where x - y would overflow.
  return (x > y) - (x < y);
}

template <class T>
int32_t NumberColumn(const uint8_t* a, const uint8_t* b, int32_t, bool) {
  return CompareNumbers(Load<T>(a), Load<T>(b));
}

// Two 32-bit signed halves, at offsets 0 and 4; the second half decides only when the first halves
// are equal.
int32_t DateTimeColumn(const uint8_t* a, const uint8_t* b, int32_t, bool) {
  const int32_t day1 = Load<int32_t>(a), day2 = Load<int32_t>(b);
  if (day1 != day2) return day1 < day2 ? -1 : 1;
  return CompareNumbers(Load<int32_t>(a + 4), Load<int32_t>(b + 4));
}

// Any non-zero 16-bit value counts as true, so 1 and -1 compare equal, and false sorts before
// true.
int32_t LogicalColumn(const uint8_t* a, const uint8_t* b, int32_t, bool) {
  const int32_t x = Load<int16_t>(a) != 0, y = Load<int16_t>(b) != 0;
  return x - y;
}

// The text ends at its first zero byte, or after all size bytes when the column is full: eight 'x'
// bytes in an 8-byte column give length 8.
std::string_view AnsiText(const uint8_t* data, int32_t size) {
  const void* zero = std::memchr(data, 0, static_cast<size_t>(size));
  const size_t length =
      zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : static_cast<size_t>(size);
  return std::string_view(reinterpret_cast<const char*>(data), length);
}

int32_t AnsiColumn(const uint8_t* a, const uint8_t* b, int32_t size, bool ignore_case) {
  return rtl::AnsiCompare(AnsiText(a, size), AnsiText(b, size), ignore_case);
}

// Wide texts inside keys stand at any byte offset; they are copied into per-thread scratch
// buffers that grow to the longest key once and are then reused.
std::u16string_view WideText(const uint8_t* data, int32_t size, std::u16string& scratch) {
  // Counts 16-bit units up to the first unit whose two bytes are both zero, or up to size / 2
  // units; an odd trailing byte is never read.
  size_t units = 0;
  const size_t limit = static_cast<size_t>(size) / 2;
  while (units < limit && (data[2 * units] | data[2 * units + 1]) != 0) ++units;
  // The buffer only ever grows, and the returned view points into it, so it stays valid only until
  // the next call that uses the same buffer.
  if (scratch.size() < units) scratch.resize(units);
  std::memcpy(scratch.data(), data, units * 2);
  return std::u16string_view(scratch.data(), units);
}

int32_t WideColumn(const uint8_t* a, const uint8_t* b, int32_t size, bool ignore_case) {
  // Two separate buffers, because both views must stay alive during one WideCompare call.
  thread_local std::u16string scratch1, scratch2;
  return rtl::WideCompare(WideText(a, size, scratch1), WideText(b, size, scratch2), ignore_case);
}

// Extended and byte-array columns go through the value comparison's same-type path, which
// allocates nothing for them; the size bounds byte arrays, which carry no terminator.
template <TQVXBaseDataType kType>
int32_t SameTypeColumn(const uint8_t* a, const uint8_t* b, int32_t size, bool ignore_case) {
  // Passes both null flags as false and a length of -1, so whole values are compared, and reduces
  // the result to its sign.
  return SignOf(CompareSizedValues(a, size, b, size, kType, kType, false, false, -1, ignore_case));
}

}  // namespace

// Resolves each column's offset, data size, direction, case rule, cut flag and routine once, then
// picks the whole-key routine.
TQVXKeyComparator::TQVXKeyComparator(const std::vector<TQVXKeyColumn>& columns) {
  columns_.reserve(columns.size());
  for (const TQVXKeyColumn& column : columns) {
    PreparedColumn prepared;
    prepared.offset = column.KeyOffset;
    // Leaves out the null-flag byte and any truncated bytes: a KeyLength of 9 with nothing
    // truncated gives 8 data bytes. A negative result is clamped to 0.
    prepared.data_size = column.KeyLength - 1 - column.TruncatedBytes;
    if (prepared.data_size < 0) prepared.data_size = 0;
    prepared.direction = column.Descending ? -1 : 1;
    prepared.ignore_case = column.CaseInsensitive != 0;
    prepared.cut = column.TruncatedBytes > 0;
    prepared.data_type = column.DataType;
    // Date and Time share the Int32 routine, Currency shares the Double routine, and every type
    // not listed throws.
    switch (static_cast<TQVXBaseDataType>(column.DataType)) {
      case bdtFixedChar:
      case bdtString:
        prepared.routine = &AnsiColumn;
        break;
      case bdtFixedWideChar:
      case bdtWideString:
        prepared.routine = &WideColumn;
        break;
      case bdtInt8:
        prepared.routine = &NumberColumn<int8_t>;
        break;
      case bdtInt16:
        prepared.routine = &NumberColumn<int16_t>;
        break;
      case bdtInt32:
      case bdtDate:
      case bdtTime:
        prepared.routine = &NumberColumn<int32_t>;
        break;
      case bdtInt64:
        prepared.routine = &NumberColumn<int64_t>;
        break;
      case bdtUInt8:
        prepared.routine = &NumberColumn<uint8_t>;
        break;
      case bdtUInt16:
        prepared.routine = &NumberColumn<uint16_t>;
        break;
      case bdtUInt32:
        prepared.routine = &NumberColumn<uint32_t>;
        break;
      case bdtSingle:
        prepared.routine = &NumberColumn<float>;
        break;
      case bdtDouble:
      case bdtCurrency:
        prepared.routine = &NumberColumn<double>;
        break;
      case bdtExtended:
        prepared.routine = &SameTypeColumn<bdtExtended>;
        break;
      case bdtDateTime:
        prepared.routine = &DateTimeColumn;
        break;
      case bdtLogical:
        prepared.routine = &LogicalColumn;
        break;
      case bdtBytes:
        prepared.routine = &SameTypeColumn<bdtBytes>;
        break;
      default:
        throw EQVXException(30047, "Unknown DataType: '%s'",
                            {GetBaseTypeName(static_cast<TQVXBaseDataType>(column.DataType))});
    }
    columns_.push_back(prepared);
  }
  // The 32-bit loop is used only for keys of two or more columns; a single column is handled by
  // the branch below.
  bool int32_columns = columns_.size() > 1;
  for (const PreparedColumn& prepared : columns_) {
    const auto type = static_cast<TQVXBaseDataType>(prepared.data_type);
    // One cut column, or one column of any type other than Int32, Date or Time, rules the 32-bit
    // loop out.
    if (prepared.cut || (type != bdtInt32 && type != bdtDate && type != bdtTime)) int32_columns = false;
  }
  if (int32_columns) whole_key_ = &CompareInt32Columns;
  // A lone uncut number column gets the single-number routine in either direction. Only ascending
  // columns also compare inline, because CompareInline applies no direction. Single columns of
  // other types keep CompareColumns.
  if (columns_.size() == 1 && !columns_[0].cut) {
    const bool ascending = columns_[0].direction > 0;
    inline_offset_ = columns_[0].offset;
    switch (static_cast<TQVXBaseDataType>(columns_[0].data_type)) {
      case bdtInt32:
      case bdtDate:
      case bdtTime:
        whole_key_ = &CompareSingleNumber<int32_t>;
        if (ascending) inline_number_ = InlineNumber::Int32;
        break;
      case bdtInt64:
        whole_key_ = &CompareSingleNumber<int64_t>;
        if (ascending) inline_number_ = InlineNumber::Int64;
        break;
      case bdtDouble:
      case bdtCurrency:
        whole_key_ = &CompareSingleNumber<double>;
        if (ascending) inline_number_ = InlineNumber::Double;
        break;
      default:
        break;
    }
  }
}

int32_t TQVXKeyComparator::CompareColumns(const TQVXKeyComparator& self, const uint8_t* key1,
                                          const uint8_t* key2, int32_t column_count, int32_t* cut_column) {
  if (cut_column) *cut_column = -1;
  // Only the first column_count columns are compared, capped at the key's column count; a count of
  // zero or less compares nothing and returns 0.
  const int32_t n = column_count < self.ColumnCount() ? column_count : self.ColumnCount();
  for (int32_t i = 0; i < n; ++i) {
    const PreparedColumn& column = self.columns_[static_cast<size_t>(i)];
    const uint8_t* a = key1 + column.offset;
    const uint8_t* b = key2 + column.offset;
    int32_t c;
    // A non-zero flag byte means null. Two nulls are equal, and a null sorts before any value; the
    // direction applied below makes nulls sort last in a descending column.
    const bool has_null = (a[0] | b[0]) != 0;
    if (has_null) {
      c = (a[0] != 0 && b[0] != 0) ? 0 : a[0] != 0 ? -1 : 1;  // null first
    } else {
      c = column.routine(a + 1, b + 1, column.data_size, column.ignore_case);
    }
    if (c == 0) {
      // An equal cut column with both values present ends the comparison. When both values are
      // null the loop goes on, since nulls carry no truncated data.
      if (column.cut && !has_null) {
        if (cut_column) *cut_column = i;
        return 0;
      }
      continue;
    }
    // The direction turns the sign for descending columns: 2.0 against 1.0 in a descending column
    // gives 1 * -1 = -1.
    return c * column.direction;
  }
  return 0;
}

int32_t TQVXKeyComparator::CompareInt32Columns(const TQVXKeyComparator& self, const uint8_t* key1,
                                               const uint8_t* key2, int32_t column_count,
                                               int32_t* cut_column) {
  if (cut_column) *cut_column = -1;
  const int32_t n = column_count < self.ColumnCount() ? column_count : self.ColumnCount();
  for (int32_t i = 0; i < n; ++i) {
    const PreparedColumn& column = self.columns_[static_cast<size_t>(i)];
    const uint8_t* a = key1 + column.offset;
    const uint8_t* b = key2 + column.offset;
    // Follows the same null rule as CompareColumns, with the 32-bit comparison written in place.
    // Never reporting a cut column is correct here, because no column of such a key is cut.
    const int32_t c = (a[0] | b[0]) != 0 ? ((a[0] != 0 && b[0] != 0) ? 0
                                            : a[0] != 0              ? -1
                                                                     : 1)
                                         : CompareNumbers(Load<int32_t>(a + 1), Load<int32_t>(b + 1));
    if (c != 0) return c * column.direction;
  }
  return 0;
}

template <class T>
int32_t TQVXKeyComparator::CompareSingleNumber(const TQVXKeyComparator& self, const uint8_t* key1,
                                               const uint8_t* key2, int32_t column_count,
                                               int32_t* cut_column) {
  if (cut_column) *cut_column = -1;
  // A column count below 1 compares nothing, returns 0 and reports no cut column.
  if (column_count < 1) return 0;
  const PreparedColumn& column = self.columns_[0];
  const uint8_t* a = key1 + column.offset;
  const uint8_t* b = key2 + column.offset;
  if ((a[0] | b[0]) != 0) {
    const int32_t c = (a[0] != 0 && b[0] != 0) ? 0 : a[0] != 0 ? -1 : 1;
    return c * column.direction;
  }
  return CompareNumbers(Load<T>(a + 1), Load<T>(b + 1)) * column.direction;
}

TQVXWholeNumberKey TQVXKeyComparator::WholeNumberOrder() const {
  // Double keys are not reported, and neither are keys with several columns or a cut column; these
  // get the default layout, whose Width is 0.
  if (columns_.size() != 1 || columns_[0].cut) return {};
  const PreparedColumn& column = columns_[0];
  switch (static_cast<TQVXBaseDataType>(column.data_type)) {
    case bdtInt32:
    case bdtDate:
    case bdtTime:
      // Gives the data width, 4 bytes here and 8 for Int64, together with the offset and
      // direction; descending columns are reported too.
      return {column.offset, 4, column.direction};
    case bdtInt64:
      return {column.offset, 8, column.direction};
    default:
      return {};
  }
}

TQVXInt32ColumnsKey TQVXKeyComparator::Int32ColumnsOrder() const {
  // Requires that the constructor chose CompareInt32Columns, which implies two or more uncut
  // 32-bit columns, and that the key has no more columns than the layout can hold.
  if (whole_key_ != &CompareInt32Columns || columns_.size() > TQVXInt32ColumnsKey::kMaxColumns) return {};
  TQVXInt32ColumnsKey key;
  for (const PreparedColumn& column : columns_) {
    key.Offsets[key.Count] = column.offset;
    key.Directions[key.Count] = column.direction;
    ++key.Count;
  }
  return key;
}

int32_t TQVXKeyComparator::CompareColumn(int32_t column, const uint8_t* key1, const uint8_t* key2,
                                         int32_t length) const {
  // at() throws std::out_of_range for a column number outside the key. The column's direction is
  // never applied here, so the result is always in ascending order.
  const PreparedColumn& prepared = columns_.at(static_cast<size_t>(column));
  const uint8_t* a = key1 + prepared.offset;
  const uint8_t* b = key2 + prepared.offset;
  // Non-text columns, and texts compared as whole values, use the column's own routine, with nulls
  // first.
  if (length < 0 || !IsStringBaseType(static_cast<TQVXBaseDataType>(prepared.data_type))) {
    if ((a[0] | b[0]) != 0) return (a[0] != 0 && b[0] != 0) ? 0 : a[0] != 0 ? -1 : 1;
    return prepared.routine(a + 1, b + 1, prepared.data_size, prepared.ignore_case);
  }
  const auto type = static_cast<TQVXBaseDataType>(prepared.data_type);
  // Texts with a length go to the value comparison, which receives the null flags and the
  // character limit.
  return SignOf(CompareSizedValues(a + 1, prepared.data_size, b + 1, prepared.data_size, type, type,
                                   a[0] != 0, b[0] != 0, length, prepared.ignore_case));
}

}  // namespace qvx
