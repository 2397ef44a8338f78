#pragma once
// The comparison of two non-null numbers of the commonest types (Int32, Int64, Double) straight
// from their bytes, and the truth a comparison operator gives for its outcome. A comparison node
// takes its values' bytes here, and a record's condition tested on the record's bytes takes the
// column's bytes where they lie in the record: one rule for both, so that both give one answer.

#include <cmath>
#include <cstdint>

#include "engine/expressions/expr_operators.h"
#include "engine/values/base_data_type.h"
#include "engine/values/typed_value_bytes.h"
#include "engine/values/value_comparison.h"

namespace qvx {

template <class T>
TQVXCompareResult CompareNumbers(T x, T y) {
  return x < y ? crLess : y < x ? crGreater : crEqual;
}

// Int32 and Int64 compare as int64, Int32 and Double as double: both readings are exact, so the
// results are the general comparison's exact ones. False for NaN and for every other pair of
// types (an Int64 against a Double among them), which take the general comparison.
inline bool CompareNumberBytes(TQVXBaseDataType a, const uint8_t* x, TQVXBaseDataType b, const uint8_t* y,
                               TQVXCompareResult& result) {
  const auto integer = [](TQVXBaseDataType t) { return t == bdtInt32 || t == bdtInt64; };
  const auto int32_or_double = [](TQVXBaseDataType t) { return t == bdtInt32 || t == bdtDouble; };
  if (integer(a) && integer(b)) {
    const int64_t p = a == bdtInt32 ? LoadValue<int32_t>(x) : LoadValue<int64_t>(x);
    const int64_t q = b == bdtInt32 ? LoadValue<int32_t>(y) : LoadValue<int64_t>(y);
    result = CompareNumbers(p, q);
    return true;
  }
  if (!int32_or_double(a) || !int32_or_double(b)) return false;
  const double p = a == bdtInt32 ? LoadValue<int32_t>(x) : LoadValue<double>(x);
  const double q = b == bdtInt32 ? LoadValue<int32_t>(y) : LoadValue<double>(y);
  if (std::isnan(p) || std::isnan(q)) return false;
  result = CompareNumbers(p, q);
  return true;
}

// Whether "x operator_code y" holds for the outcome c of comparing x with y; keep_null_results: a
// null compared was kept as such (c neither less, equal nor greater), so that <> does not hold
// for it. False for an operator that is no comparison (the caller raises).
inline bool ComparisonHolds(uint8_t operator_code, TQVXCompareResult c, bool keep_null_results) {
  switch (operator_code) {
    case opEqual:
      return c == crEqual;
    case opNotEqual:
      return keep_null_results ? (c == crLess || c == crGreater) : c != crEqual;
    case opGreater:
      return c == crGreater;
    case opLess:
      return c == crLess;
    case opGreaterOrEqual:
      return c == crEqual || c == crGreater;
    case opLessOrEqual:
      return c == crEqual || c == crLess;
    default:
      return false;
  }
}

// Whether operator_code is one ComparisonHolds answers.
inline bool IsComparisonOperator(uint8_t operator_code) {
  return operator_code == opEqual || operator_code == opNotEqual || operator_code == opGreater ||
         operator_code == opLess || operator_code == opGreaterOrEqual || operator_code == opLessOrEqual;
}

}  // namespace qvx
