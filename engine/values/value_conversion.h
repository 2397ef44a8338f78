#pragma once
// Conversion of a value of one base data type into another, and the promotion rules that decide
// the common type of two operands.

#include <cstdint>

#include "engine/core/value_buffer.h"
#include "engine/values/base_data_type.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

// Turns the value at `source` into a new buffer laid out for dest_type; the buffer's size is
// the value's DataSize (texts count their terminating zero). source_size is only read for Clob
// and WideClob sources (-1: the text runs to its first zero) and bounds the texts of the other
// text types when given. A conversion that does not exist raises "Cannot cast from '%s' to '%s'"
// (30052); a listed conversion that fails (text that does not parse, a value out of the
// target's range, NaN or an infinity into an integer) raises the same message with 30051.
TQVXValueBuffer ConvertValue(const void* source, int32_t source_size, TQVXBaseDataType source_type,
                             TQVXBaseDataType dest_type);
// The same conversion into a fixed-size type, written to `dest` (room for kMaxFixedValueSize
// bytes) without a block of the memory manager; returns the value's size. A text, BLOB or byte
// array target raises "Cannot cast from '%s' to '%s'" (30052).
int32_t ConvertValueInto(const void* source, int32_t source_size, TQVXBaseDataType source_type,
                         TQVXBaseDataType dest_type, uint8_t* dest);

// The common base type of a left and a right operand; 0 when the two are incompatible. The rule
// is not symmetric. With for_comparison a date type wins over a text type in both directions.
TQVXBaseDataType ResultBaseType(TQVXBaseDataType type1, TQVXBaseDataType type2, bool for_comparison);

// The same rule on declared field types: the left type when the common base type is its own,
// else the right one when it is that one's, else the first field type of the common base type.
TQVXFieldType ResultFieldType(TQVXFieldType field_type1, TQVXFieldType field_type2, bool for_comparison);

}  // namespace qvx
