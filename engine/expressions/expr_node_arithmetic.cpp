#include "engine/expressions/expr_node_arithmetic.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/decimal_round.h"
#include "engine/expressions/sql_keywords.h"
#include "engine/values/typed_value_bytes.h"
#include "engine/values/value_arithmetic.h"
#include "engine/values/value_conversion.h"
#include "platform/rtl/file_system.h"

namespace qvx {
namespace {

// Results of a fixed type are written into the value's own block, which stays from row to row.
void StoreDouble(TQVXVariant& value, double v) {
  if (value.BaseType() != bdtDouble) value.Clear(bdtDouble);
  value.SetAsDouble(v);
}

void StoreInteger(TQVXVariant& value, int32_t v) {
  if (value.BaseType() != bdtInt32) value.Clear(bdtInt32);
  value.SetAsInteger(v);
}

// ---- the typed path of +, *, / ---------------------------------------------------------------
// When every operand is an integer or a float and every step's common type is Int32, Int64 or
// Double, a row is computed in plain C++ numbers of those types. Reading an operand in the
// step's type is exact (or, Int64 into Double, rounds as the conversion does), so the results
// are those of the variants' own arithmetic; a null, an unexpected type or a step that would
// fail (division by zero, overflow) hands over to that arithmetic, which also gives the errors.

bool IsTypedStep(TQVXBaseDataType t) {
  return t == bdtInt32 || t == bdtInt64 || t == bdtDouble;
}

// Whether a value of type from reads in type to without change of meaning.
bool ReadsAs(TQVXBaseDataType from, TQVXBaseDataType to) {
  switch (to) {
    case bdtInt32:
      return from == bdtInt8 || from == bdtInt16 || from == bdtInt32 || from == bdtUInt8 || from == bdtUInt16;
    case bdtInt64:
      return IsIntegerBaseType(from);
    case bdtDouble:
      return IsIntegerBaseType(from) || from == bdtSingle || from == bdtDouble;
    default:
      return false;
  }
}

int64_t LoadInteger(const uint8_t* p, TQVXBaseDataType type) {
  switch (type) {
    case bdtInt8:
      return LoadValue<int8_t>(p);
    case bdtInt16:
      return LoadValue<int16_t>(p);
    case bdtInt32:
      return LoadValue<int32_t>(p);
    case bdtUInt8:
      return LoadValue<uint8_t>(p);
    case bdtUInt16:
      return LoadValue<uint16_t>(p);
    case bdtUInt32:
      return LoadValue<uint32_t>(p);
    default:
      return LoadValue<int64_t>(p);
  }
}

// A number of a typed step: integers in `integer`, Double in `real`.
struct TypedNumber {
  int64_t integer = 0;
  double real = 0;
};

TypedNumber LoadTyped(const uint8_t* p, TQVXBaseDataType type) {
  TypedNumber n;
  if (type == bdtSingle) {
    n.real = LoadValue<float>(p);
  } else if (type == bdtDouble) {
    n.real = LoadValue<double>(p);
  } else {
    n.integer = LoadInteger(p, type);
  }
  return n;
}

// The number read in type to (ReadsAs holds).
TypedNumber Widen(TypedNumber n, TQVXBaseDataType from, TQVXBaseDataType to) {
  if (to == bdtDouble && from != bdtSingle && from != bdtDouble) n.real = static_cast<double>(n.integer);
  return n;
}

// a op b in type t; false when the step must take the general way (a fault to report).
template <class T>
bool IntegerStep(uint8_t op, int64_t a, int64_t b, int64_t& result) {
  using U = std::make_unsigned_t<T>;
  const T x = static_cast<T>(a), y = static_cast<T>(b);
  switch (op) {
    case opSum:
      result = static_cast<T>(static_cast<U>(static_cast<U>(x) + static_cast<U>(y)));
      return true;
    case opProduct:
      result = static_cast<T>(static_cast<U>(static_cast<U>(x) * static_cast<U>(y)));
      return true;
    default:
      if (y == 0 || (y == -1 && x == std::numeric_limits<T>::min())) return false;
      result = x / y;
      return true;
  }
}

bool TypedStep(uint8_t op, TQVXBaseDataType t, const TypedNumber& a, const TypedNumber& b,
               TypedNumber& result) {
  if (t == bdtInt32) return IntegerStep<int32_t>(op, a.integer, b.integer, result.integer);
  if (t == bdtInt64) return IntegerStep<int64_t>(op, a.integer, b.integer, result.integer);
  switch (op) {
    case opSum:
      result.real = a.real + b.real;
      return true;
    case opProduct:
      result.real = a.real * b.real;
      return true;
    default:
      if (b.real == 0) return false;
      result.real = a.real / b.real;
      return !(std::isinf(result.real) && std::isfinite(a.real) && std::isfinite(b.real));
  }
}

// Writes a number of a typed step (Int32, Int64, Double) into value, in place when value holds
// that type already.
void StoreTyped(TQVXVariant& value, const TypedNumber& n, TQVXBaseDataType t) {
  if (value.BaseType() != t) value.Clear(t);
  if (t == bdtInt32) {
    const auto v = static_cast<int32_t>(n.integer);
    value.SetValue(&v, t);
  } else if (t == bdtInt64) {
    value.SetValue(&n.integer, t);
  } else {
    value.SetValue(&n.real, t);
  }
}

// -x (or, with only_below_zero, |x|) into value for a non-null Int32, Int64 or Double; false
// where the general negation must answer: other types, nulls and the smallest integers, whose
// negation raises. A negative zero and NaN stay as they are under ABS, as the general way keeps
// them.
bool NegateTyped(const TQVXVariant& x, TQVXVariant& value, bool only_below_zero) {
  if (x.IsNull()) return false;
  TypedNumber n;
  switch (x.BaseType()) {
    case bdtInt32:
    case bdtInt64: {
      const bool wide = x.BaseType() == bdtInt64;
      n.integer = wide ? LoadValue<int64_t>(x.Data()) : LoadValue<int32_t>(x.Data());
      if (n.integer == (wide ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min()))
        return false;
      if (!only_below_zero || n.integer < 0) n.integer = -n.integer;
      break;
    }
    case bdtDouble:
      n.real = LoadValue<double>(x.Data());
      if (!only_below_zero || n.real < 0) n.real = -n.real;
      break;
    default:
      return false;
  }
  StoreTyped(value, n, x.BaseType());
  return true;
}

}  // namespace

TQVXExprNodePtr TQVXExprNodeArithmetic::Clone() const {
  auto node = std::make_unique<TQVXExprNodeArithmetic>(operator_);
  node->CloneOperandsFrom(*this);
  node->operand_types_ = operand_types_;
  node->step_types_ = step_types_;
  node->typed_ = typed_;
  return node;
}

void TQVXExprNodeArithmetic::Prepare() {
  TQVXExprNode::Prepare();
  operand_types_.clear();
  step_types_.clear();
  typed_ = false;
  if (operator_ != opSum && operator_ != opProduct && operator_ != opQuotient) return;
  std::vector<TQVXBaseDataType> operand_types, step_types;
  try {
    for (auto& operand : operands_) operand_types.push_back(FieldTypeToBaseType(operand->GetDataType()));
  } catch (const EQVXException&) {
    return;  // a column not bound yet: the types are chosen per row
  }
  TQVXBaseDataType result = operand_types[0];
  if (!IsFixedSizeBaseType(result)) return;
  for (size_t i = 1; i < operand_types.size(); ++i) {
    result = ResultBaseType(result, operand_types[i], false);
    if (!IsFixedSizeBaseType(operand_types[i]) || !IsFixedSizeBaseType(result)) return;
    step_types.push_back(result);
  }
  typed_ = !step_types.empty();
  for (size_t i = 0; i < step_types.size(); ++i) {
    const TQVXBaseDataType left = i == 0 ? operand_types[0] : step_types[i - 1];
    if (!IsTypedStep(step_types[i]) || !ReadsAs(left, step_types[i]) ||
        !ReadsAs(operand_types[i + 1], step_types[i]))
      typed_ = false;
  }
  operand_types_ = std::move(operand_types);
  step_types_ = std::move(step_types);
}

TQVXVariant* TQVXExprNodeArithmetic::EvaluateTyped() {
  const TQVXVariant* current = operands_[0]->GetValue();
  size_t next = 1;
  if (!current->IsNull() && current->BaseType() == operand_types_[0]) {
    TQVXBaseDataType type = operand_types_[0];
    TypedNumber number = LoadTyped(current->Data(), type);
    bool typed_to_the_end = true;
    for (; next < operands_.size(); ++next) {
      const TQVXVariant& other = *operands_[next]->GetValue();
      const TQVXBaseDataType step = step_types_[next - 1];
      TypedNumber result;
      if (other.IsNull() || other.BaseType() != operand_types_[next] ||
          !TypedStep(operator_, step, Widen(number, type, step),
                     Widen(LoadTyped(other.Data(), other.BaseType()), other.BaseType(), step), result)) {
        // The general way from here on, with the operand already at hand. Before the first step
        // the number is still the first operand, of its own type.
        if (next == 1) {
          CopyValueInto(value_, *current);
        } else {
          StoreTyped(value_, number, type);
        }
        ApplyArithmetic(value_, other, Operation(), StepType(next - 1, value_.BaseType(), other.BaseType()));
        ++next;
        typed_to_the_end = false;
        break;
      }
      number = result;
      type = step;
    }
    if (typed_to_the_end) {
      StoreTyped(value_, number, type);
      return &value_;
    }
  } else {
    CopyValueInto(value_, *current);
  }
  for (; next < operands_.size(); ++next) {
    const TQVXVariant& other = *operands_[next]->GetValue();
    ApplyArithmetic(value_, other, Operation(), StepType(next - 1, value_.BaseType(), other.BaseType()));
  }
  return &value_;
}

TQVXArithmeticOperation TQVXExprNodeArithmetic::Operation() const {
  return operator_ == opSum       ? TQVXArithmeticOperation::aoAdd
         : operator_ == opProduct ? TQVXArithmeticOperation::aoMultiply
                                  : TQVXArithmeticOperation::aoDivide;
}

TQVXBaseDataType TQVXExprNodeArithmetic::StepType(size_t step, TQVXBaseDataType left,
                                                  TQVXBaseDataType right) const {
  if (step < step_types_.size()) {
    const TQVXBaseDataType expected_left = step == 0 ? operand_types_[0] : step_types_[step - 1];
    if (left == expected_left && right == operand_types_[step + 1]) return step_types_[step];
  }
  return ResultBaseType(left, right, false);
}

TQVXVariant* TQVXExprNodeArithmetic::GetValue() {
  switch (operator_) {
    case opSum:
    case opProduct:
    case opQuotient: {
      if (typed_) return EvaluateTyped();
      // Fixed-size results stay inside value_: nothing is allocated per row.
      CopyValueInto(value_, *operands_[0]->GetValue());
      for (size_t i = 1; i < operands_.size(); ++i) {
        const TQVXVariant& other = *operands_[i]->GetValue();
        ApplyArithmetic(value_, other, Operation(), StepType(i - 1, value_.BaseType(), other.BaseType()));
      }
      return &value_;
    }
    case opNegate: {
      const TQVXVariant& x = *operands_[0]->GetValue();
      if (NegateTyped(x, value_, false)) return &value_;
      CopyValueInto(value_, x);
      if (!value_.IsNull()) value_.Negate();
      return &value_;
    }
    default:
      EvaluateFunction();
      return &value_;
  }
}

double TQVXExprNodeArithmetic::OperandAsDouble(int32_t index) {
  return operands_[static_cast<size_t>(index)]->GetValue()->GetAsDouble();
}

// CEIL, FLOOR and ROUND give 32-bit integers; a result beyond that range is an error, not its
// low bits.
void TQVXExprNodeArithmetic::SetInteger(double value, const char* function_name) {
  if (!(value >= -2147483648.0 && value <= 2147483647.0))
    throw EQVXException(30603, "Integer overflow in function '%s'", {function_name});
  StoreInteger(value_, static_cast<int32_t>(value));
}

void TQVXExprNodeArithmetic::EvaluateFunction() {
  switch (operator_) {
    case opAbs: {
      const TQVXVariant& x = *operands_[0]->GetValue();
      if (x.IsNull()) {
        value_.Clear(x.BaseType());
        return;
      }
      if (NegateTyped(x, value_, true)) return;
      if (x.IsNumeric()) {
        CopyValueInto(value_, x);
        if (x.GetAsDouble() < 0) value_.Negate();
      } else {
        StoreDouble(value_, std::fabs(x.GetAsDouble()));
      }
      return;
    }
    case opAcos:
      StoreDouble(value_, std::acos(OperandAsDouble(0)));
      return;
    case opAsin:
      StoreDouble(value_, std::asin(OperandAsDouble(0)));
      return;
    case opAtan:
      StoreDouble(value_, std::atan(OperandAsDouble(0)));
      return;
    case opCos:
      StoreDouble(value_, std::cos(OperandAsDouble(0)));
      return;
    case opSin:
      StoreDouble(value_, std::sin(OperandAsDouble(0)));
      return;
    case opExp:
      StoreDouble(value_, std::exp(OperandAsDouble(0)));
      return;
    case opLog:
      StoreDouble(value_, std::log(OperandAsDouble(0)));
      return;
    case opSqrt:
      StoreDouble(value_, std::sqrt(OperandAsDouble(0)));
      return;
    case opPower: {
      const double x = OperandAsDouble(0);
      const double y = OperandAsDouble(1);
      StoreDouble(value_, std::pow(x, y));
      return;
    }
    case opCeil:
      SetInteger(std::ceil(OperandAsDouble(0)), "CEIL");
      return;
    case opFloor:
      SetInteger(std::floor(OperandAsDouble(0)), "FLOOR");
      return;
    case opSign: {
      const double x = OperandAsDouble(0);
      StoreInteger(value_, x > 0 ? 1 : (x < 0 ? -1 : 0));
      return;
    }
    case opSqr: {
      const TQVXVariant& x = *operands_[0]->GetValue();
      CopyValueInto(value_, x);
      value_.Multiply(x);
      return;
    }
    case opRand: {
      const int32_t n = operands_[0]->GetValue()->GetAsInteger();
      if (n <= 0) throw EQVXException(30602, "Argument of RAND must be positive, but %d found", {n});
      if (!random_) random_.emplace(rtl::DrawSeed(rtl::PosixFileSystem()));
      StoreInteger(value_, static_cast<int32_t>(random_->Below(static_cast<uint32_t>(n))));
      return;
    }
    case opRound: {
      const double x = OperandAsDouble(0);
      if (operands_.size() == 1) {
        SetInteger(static_cast<double>(DecimalRoundDouble(x, 0, rmHalfEven)), "ROUND");
        return;
      }
      const int32_t digits = operands_[1]->GetValue()->GetAsInteger();
      TQVXRoundMode mode = rmHalfEven;
      if (operands_.size() > 2) {
        // The keyword index of the mode word; any other keyword rounds half-even.
        const int32_t keyword = operands_[2]->GetValue()->GetAsInteger();
        if (keyword >= kwHalfEven && keyword <= kwRndUp)
          mode = static_cast<TQVXRoundMode>(keyword - kwHalfEven + 1);
      }
      StoreDouble(value_, static_cast<double>(DecimalRoundDouble(x, digits, mode)));
      return;
    }
    default:
      throw EQVXException(30121, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

TQVXFieldType TQVXExprNodeArithmetic::GetDataType() {
  switch (operator_) {
    case opAcos:
    case opAsin:
    case opAtan:
    case opCos:
    case opSin:
    case opExp:
    case opLog:
    case opSqrt:
    case opPower:
      return qftFloat;
    case opCeil:
    case opFloor:
    case opSign:
    case opRand:
      return qftInteger;
    case opRound:
      return operands_.size() == 1 ? qftInteger : qftFloat;
    case opAbs:
    case opSqr:
      return operands_[0]->GetDataType();
    default:
      return PromotedOperandType();
  }
}

TQVXExprNodePtr MakeArithmeticNode(uint8_t operator_code, TQVXExprNodePtr operand1,
                                   TQVXExprNodePtr operand2) {
  auto node = std::make_unique<TQVXExprNodeArithmetic>(operator_code);
  node->AddOperand(std::move(operand1));
  if (operand2) node->AddOperand(std::move(operand2));
  return node;
}

}  // namespace qvx
