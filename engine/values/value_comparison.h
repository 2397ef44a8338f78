#pragma once
// Ordering of raw values given as buffers with their types and null flags.

#include <cstdint>

#include "engine/values/base_data_type.h"

namespace qvx {

enum TQVXCompareResult : uint8_t {
  crEqual = 0,
  crLess = 1,  // value 1 before value 2
  crGreater = 2,
  crFirstNull = 3,   // value 1 null, value 2 not
  crSecondNull = 4,  // value 2 null, value 1 not
  crBothNull = 5,
};

// Same-typed values (other than Clob and WideClob) are compared in place without conversion or
// allocation. Two numbers of different types (integers, floats, Currency, and Logical as 1 or 0)
// compare by their exact values, also in place: the order is antisymmetric and transitive across
// all of these types, whatever the promotion rule of arithmetic would make of the pair. Other
// mixed types are promoted (ResultBaseType for comparison) and the sides that differ from the
// common type converted; incompatible types (checked first, also for numbers) raise "Cannot compare
// Incompatible DataTypes: '%s' and '%s'" (30044), a missing buffer of a non-null value "Value is Null"
// (30140), Blob or VarBytes values "Unknown DataType: '%s'" (30047).
//
// Bytes values compare by their bytes as unsigned values (a prefix first), never through the
// collator; a value spans its size when given, else up to its first zero byte.
// Texts compare through the collator (case ignored on request). length >= 0 limits both texts to
// their first `length` characters of the text type: bytes for 8-bit text, code units for wide
// text; a cut never splits a UTF-8 sequence or a surrogate pair. Floats order NaN after every
// number and equal to itself, so that indexes over floats keep a strict weak order.
TQVXCompareResult CompareValues(const void* buffer1, const void* buffer2, TQVXBaseDataType type1,
                                TQVXBaseDataType type2, bool is_null1, bool is_null2, int32_t length,
                                bool ignore_case);

// The same with the values' sizes in bytes (-1: unknown, the text is terminated): a size bounds
// the read of a text that may carry no terminator, such as a Clob.
TQVXCompareResult CompareSizedValues(const void* buffer1, int32_t size1, const void* buffer2, int32_t size2,
                                     TQVXBaseDataType type1, TQVXBaseDataType type2, bool is_null1,
                                     bool is_null2, int32_t length, bool ignore_case);

// -1, 0 or +1 for a comparison result: less and first-null give -1, greater and second-null +1,
// equal and both-null 0.
constexpr int32_t SignOf(TQVXCompareResult result) {
  switch (result) {
    case crLess:
    case crFirstNull:
      return -1;
    case crGreater:
    case crSecondNull:
      return 1;
    default:
      return 0;
  }
}

// The sign of CompareValues (see SignOf).
int32_t CompareValuesSign(const void* buffer1, const void* buffer2, TQVXBaseDataType type1,
                          TQVXBaseDataType type2, bool is_null1, bool is_null2, int32_t length,
                          bool ignore_case);

}  // namespace qvx
