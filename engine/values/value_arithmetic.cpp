// Arithmetic of typed values for the expression evaluator: +, *, / in the common type of the two
// operands and negation. Integer results wrap in their width as the engine has always stored
// them; division checks the faults that C++ would leave undefined.
#include "engine/values/value_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/sql_data_types.h"
#include "engine/values/typed_value_bytes.h"
#include "engine/values/value_conversion.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

enum class Op { kAdd, kMultiply, kDivide };

const char* OperatorText(Op op) {
  return op == Op::kAdd ? "+" : op == Op::kMultiply ? "*" : "/";
}
int32_t NotNumericCode(Op op) {
  return op == Op::kAdd ? 30124 : op == Op::kMultiply ? 30126 : 30127;
}

template <class T>
T WrapAdd(T x, T y) {
  return static_cast<T>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
}

template <class T>
T WrapMultiply(T x, T y) {
  return static_cast<T>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
}

// Integer division toward zero. Division by zero and, for 32- and 64-bit signed types, the
// smallest value divided by -1 are faults; the narrower types wrap as their sums do.
template <class T>
T CheckedDivide(T x, T y) {
  if (y == 0) throw rtl::EDivByZero("Division by zero");
  if constexpr (std::is_signed_v<T>) {
    if (y == -1) {
      if constexpr (sizeof(T) >= 4) {
        if (x == std::numeric_limits<T>::min()) throw rtl::EIntOverflow("Integer overflow");
      }
      return static_cast<T>(-static_cast<int64_t>(x));
    }
  }
  return static_cast<T>(x / y);
}

template <class T>
T IntegerOp(Op op, T x, T y) {
  switch (op) {
    case Op::kAdd:
      return WrapAdd(x, y);
    case Op::kMultiply:
      return WrapMultiply(x, y);
    default:
      return CheckedDivide(x, y);
  }
}

template <class T>
T FloatOp(Op op, T x, T y) {
  if (op == Op::kAdd) return x + y;
  if (op == Op::kMultiply) return x * y;
  if (y == 0) {
    if (x == 0 || std::isnan(x)) throw rtl::EInvalidOp("Invalid floating point operation");
    throw rtl::EZeroDivide("Floating point division by zero");
  }
  const T result = x / y;
  if (std::isinf(result) && std::isfinite(x) && std::isfinite(y))
    throw rtl::EOverflow("Floating point overflow");
  return result;
}

template <class T>
TQVXComputedValue IntegerResult(Op op, const uint8_t* a, const uint8_t* b) {
  return Computed(IntegerOp(op, LoadValue<T>(a), LoadValue<T>(b)));
}

template <class T>
TQVXComputedValue FloatResult(Op op, const uint8_t* a, const uint8_t* b) {
  return Computed(FloatOp(op, LoadValue<T>(a), LoadValue<T>(b)));
}

TQVXComputedValue DateTimeResult(Op op, const uint8_t* a, const uint8_t* b) {
  const auto x = LoadValue<TQVXDateTimeRec>(a);
  const auto y = LoadValue<TQVXDateTimeRec>(b);
  // Both parts are int32 values and wrap in that width, as Date and Time do on their own.
  int32_t day = IntegerOp(op, x.DayNumber, y.DayNumber);
  int32_t ms = IntegerOp(op, x.Milliseconds, y.Milliseconds);
  if (ms >= kMillisecondsPerDay) {
    day = WrapAdd(day, ms / kMillisecondsPerDay);
    ms %= kMillisecondsPerDay;
  }
  return Computed(TQVXDateTimeRec{day, ms});
}

// The result of a op b, both of type t. Raises "Not numeric argument in numeric operator" for
// types without the operation.
TQVXComputedValue Combine(Op op, TQVXBaseDataType t, const uint8_t* a, int32_t a_size, const uint8_t* b,
                          int32_t b_size) {
  switch (t) {
    case bdtFixedChar:
    case bdtString:
      if (op != Op::kAdd) break;
      return MakeAnsiTextBuffer(std::string(AnsiTextOf(a, a_size)) + std::string(AnsiTextOf(b, b_size)));
    case bdtFixedWideChar:
    case bdtWideString:
      if (op != Op::kAdd) break;
      return MakeWideTextBuffer(WideTextOf(a, a_size) + WideTextOf(b, b_size));
    case bdtInt8:
      return IntegerResult<int8_t>(op, a, b);
    case bdtInt16:
      return IntegerResult<int16_t>(op, a, b);
    case bdtInt32:
    case bdtDate:
    case bdtTime:
      return IntegerResult<int32_t>(op, a, b);
    case bdtInt64:
      return IntegerResult<int64_t>(op, a, b);
    case bdtUInt8:
      return IntegerResult<uint8_t>(op, a, b);
    case bdtUInt16:
      return IntegerResult<uint16_t>(op, a, b);
    case bdtUInt32:
      return IntegerResult<uint32_t>(op, a, b);
    case bdtSingle:
      return FloatResult<float>(op, a, b);
    case bdtDouble:
    case bdtCurrency:
      return FloatResult<double>(op, a, b);
    case bdtExtended:
      return ComputedExtended(FloatOp(op, LoadExtended(a), LoadExtended(b)));
    case bdtDateTime:
      return DateTimeResult(op, a, b);
    case bdtLogical: {
      // Every operator on logical values is OR.
      const bool value = LoadValue<int16_t>(a) != 0 || LoadValue<int16_t>(b) != 0;
      return Computed(static_cast<int16_t>(value ? -1 : 0));
    }
    default:
      break;
  }
  throw EQVXException(NotNumericCode(op), "Not numeric argument in numeric operator '%s'",
                      {OperatorText(op)});
}

bool HasOperation(Op op, TQVXBaseDataType t) {
  if (IsStringBaseType(t)) return op == Op::kAdd;
  return IsNumericBaseType(t) || IsDateTimeBaseType(t) || t == bdtLogical;
}

// An operand in type t: its own bytes when it has that type, else a converted copy (in place
// for the fixed-size types).
struct Operand {
  TQVXComputedValue converted;
  const uint8_t* data;
  int32_t size;
};

void OperandAs(const TQVXVariant& v, TQVXBaseDataType t, Operand& operand) {
  if (v.BaseType() == t) {
    operand.data = v.Data();
    operand.size = v.DataSize();
    return;
  }
  if (IsFixedSizeBaseType(t)) {
    operand.converted.size =
        ConvertValueInto(v.Data(), v.DataSize(), v.BaseType(), t, operand.converted.bytes);
  } else {
    operand.converted = TQVXComputedValue(ConvertValue(v.Data(), v.DataSize(), v.BaseType(), t));
  }
  operand.data = operand.converted.Data();
  operand.size = operand.converted.size;
}

// Self op Other in type t once the nulls are settled. Both operands are converted before Self
// changes, so that a failure leaves Self as it was.
TQVXComputedValue Apply(Op op, const TQVXVariant& self, const TQVXVariant& other, TQVXBaseDataType t) {
  if (t == bdtNone) {
    throw EQVXException(30052, "Cannot cast from '%s' to '%s'",
                        {GetBaseTypeName(self.BaseType()), GetBaseTypeName(bdtNone)});
  }
  if (!HasOperation(op, t)) {
    throw EQVXException(NotNumericCode(op), "Not numeric argument in numeric operator '%s'",
                        {OperatorText(op)});
  }
  Operand left, right;
  OperandAs(self, t, left);
  OperandAs(other, t, right);
  return Combine(op, t, left.data, left.size, right.data, right.size);
}

Op OpOf(TQVXArithmeticOperation operation) {
  return operation == TQVXArithmeticOperation::aoAdd        ? Op::kAdd
         : operation == TQVXArithmeticOperation::aoMultiply ? Op::kMultiply
                                                            : Op::kDivide;
}

bool IsNegatable(TQVXBaseDataType t) {
  return IsNumericBaseType(t) || t == bdtDate || t == bdtLogical;
}

}  // namespace

void TQVXVariant::Add(const TQVXVariant& other) {
  ApplyArithmetic(*this, other, TQVXArithmeticOperation::aoAdd,
                  ResultBaseType(base_type_, other.base_type_, false));
}

void TQVXVariant::Multiply(const TQVXVariant& other) {
  ApplyArithmetic(*this, other, TQVXArithmeticOperation::aoMultiply,
                  ResultBaseType(base_type_, other.base_type_, false));
}

void TQVXVariant::Divide(const TQVXVariant& other) {
  ApplyArithmetic(*this, other, TQVXArithmeticOperation::aoDivide,
                  ResultBaseType(base_type_, other.base_type_, false));
}

void ApplyArithmetic(TQVXVariant& self, const TQVXVariant& other, TQVXArithmeticOperation operation,
                     TQVXBaseDataType common_type) {
  const bool is_add = operation == TQVXArithmeticOperation::aoAdd;
  if (other.IsNull()) {
    // A null text added changes nothing; every other null operand makes the result null.
    if (!is_add || !IsStringBaseType(self.base_type_)) self.SetNull();
    return;
  }
  if (self.IsNull()) {
    if (is_add && IsStringBaseType(self.base_type_)) self.Assign(other, true);
    return;
  }
  TQVXComputedValue result;
  if (operation == TQVXArithmeticOperation::aoDivide) {
    try {
      result = Apply(Op::kDivide, self, other, common_type);
    } catch (const EQVXException&) {
      throw;
    } catch (const std::exception& error) {
      throw EQVXException(30128, "Division error: %s", {error.what()});
    }
  } else {
    result = Apply(OpOf(operation), self, other, common_type);
  }
  if (result.block) {
    self.ReplaceData(std::move(result.block), common_type);
  } else {
    self.StoreFixed(result.bytes, common_type);
  }
}

void TQVXVariant::Negate() {
  if (IsNull()) return;
  if (!IsNegatable(base_type_)) {
    throw EQVXException(30123, "Cannot invert value with not numeric type '%s'",
                        {GetBaseTypeName(base_type_)});
  }
  const int32_t size = BaseTypeSize(base_type_, 0);
  uint8_t value[16] = {};
  std::memcpy(value, data_, static_cast<size_t>(std::min(size, data_size_)));
  switch (base_type_) {
    case bdtInt8:
      StoreValue(value, static_cast<int8_t>(-static_cast<int32_t>(LoadValue<int8_t>(value))));
      break;
    case bdtInt16:
      StoreValue(value, static_cast<int16_t>(-static_cast<int32_t>(LoadValue<int16_t>(value))));
      break;
    case bdtInt32:
    case bdtDate: {
      const int32_t v = LoadValue<int32_t>(value);
      if (v == INT32_MIN) throw rtl::EIntOverflow("Integer overflow");
      StoreValue(value, -v);
      break;
    }
    case bdtInt64: {
      const int64_t v = LoadValue<int64_t>(value);
      if (v == INT64_MIN) throw rtl::EIntOverflow("Integer overflow");
      StoreValue(value, -v);
      break;
    }
    case bdtUInt8:
      StoreValue(value, static_cast<uint8_t>(0u - LoadValue<uint8_t>(value)));
      break;
    case bdtUInt16:
      StoreValue(value, static_cast<uint16_t>(0u - LoadValue<uint16_t>(value)));
      break;
    case bdtUInt32:
      StoreValue(value, static_cast<uint32_t>(0u - LoadValue<uint32_t>(value)));
      break;
    case bdtSingle:
      StoreValue(value, -LoadValue<float>(value));
      break;
    case bdtDouble:
    case bdtCurrency:
      StoreValue(value, -LoadValue<double>(value));
      break;
    case bdtExtended:
      StoreExtended(value, -LoadExtended(value));
      break;
    case bdtLogical:
      StoreValue(value, static_cast<int16_t>(LoadValue<int16_t>(value) != 0 ? 0 : -1));
      break;
    default:
      break;
  }
  if (not_owned_ || data_size_ != size) {
    // A borrowed buffer (a record buffer) is never written: the result gets a block of its own.
    StoreFixed(value, base_type_);
  } else {
    std::memcpy(data_, value, static_cast<size_t>(size));
  }
}

}  // namespace qvx
