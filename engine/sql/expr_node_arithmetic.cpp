/*
 * Evaluates the arithmetic operators and numeric functions of an expression tree, writing each
 * row's result into the node's own value_ and returning a pointer to it. Prepare works out the
 * types of a left-to-right sum, product or quotient once, but only when every operand's type is
 * known and fixed-size. GetValue then takes each step's type from that cache through StepType and
 * falls back to ResultBaseType when a row's actual types differ. Other operator codes go to
 * EvaluateFunction, and GetDataType reports the field type each operator yields.
 */
#include "engine/sql/expr_node_arithmetic.h"

#include <cmath>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/sql/decimal_round.h"
#include "engine/sql/sql_keywords.h"
#include "engine/values/value_arithmetic.h"
#include "engine/values/value_conversion.h"

namespace qvx {
namespace {

// Results of a fixed type are written into the value's own block, which stays from row to row.
void StoreDouble(TQVXVariant& value, double v) {
  // The block is cleared only when the type changes, so a node that gave a double on the last row
  // writes the new one over it in place.
  if (value.BaseType() != bdtDouble) value.Clear(bdtDouble);
  value.SetAsDouble(v);
}

void StoreInteger(TQVXVariant& value, int32_t v) {
  if (value.BaseType() != bdtInt32) value.Clear(bdtInt32);
  value.SetAsInteger(v);
}

}  // namespace

// The prepared type caches go with the operands, so the clone's GetValue uses the same step types
// without another Prepare.
TQVXExprNodePtr TQVXExprNodeArithmetic::Clone() const {
  auto node = std::make_unique<TQVXExprNodeArithmetic>(operator_);
  node->CloneOperandsFrom(*this);
  node->operand_types_ = operand_types_;
  node->step_types_ = step_types_;
  return node;
}

// Both caches are emptied first, so types from an earlier binding are never reused; only sum,
// product and quotient fill them.
void TQVXExprNodeArithmetic::Prepare() {
  TQVXExprNode::Prepare();
  operand_types_.clear();
  step_types_.clear();
  if (operator_ != opSum && operator_ != opProduct && operator_ != opQuotient) return;
  std::vector<TQVXBaseDataType> operand_types, step_types;
  try {
    for (auto& operand : operands_) operand_types.push_back(FieldTypeToBaseType(operand->GetDataType()));
  } catch (const EQVXException&) {
    return;  // a column not bound yet: the types are chosen per row
  }
  // The fold starts at the first operand's type: for a+b+c, step_types gets the type of a+b, then
  // the type of that plus c. Any operand or step that is not fixed-size returns with both caches
  // left empty.
  TQVXBaseDataType result = operand_types[0];
  if (!IsFixedSizeBaseType(result)) return;
  for (size_t i = 1; i < operand_types.size(); ++i) {
    result = ResultBaseType(result, operand_types[i], false);
    if (!IsFixedSizeBaseType(operand_types[i]) || !IsFixedSizeBaseType(result)) return;
    step_types.push_back(result);
  }
  // The caches are filled only after the whole fold succeeded, so they are either complete or
  // empty.
  operand_types_ = std::move(operand_types);
  step_types_ = std::move(step_types);
}

// The cached type is used only when this row's types are what Prepare saw: on the left the first
// operand for step 0, otherwise the previous step's result, and on the right operand step+1. A
// null or differently typed value gets its type computed here.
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
      const TQVXArithmeticOperation operation = operator_ == opSum       ? TQVXArithmeticOperation::aoAdd
                                                : operator_ == opProduct ? TQVXArithmeticOperation::aoMultiply
                                                                         : TQVXArithmeticOperation::aoDivide;
      // Fixed-size results stay inside value_: nothing is allocated per row.
      CopyValueInto(value_, *operands_[0]->GetValue());
      // value_ holds the result so far; step i-1 combines it with operand i, strictly left to
      // right.
      for (size_t i = 1; i < operands_.size(); ++i) {
        const TQVXVariant& other = *operands_[i]->GetValue();
        ApplyArithmetic(value_, other, operation, StepType(i - 1, value_.BaseType(), other.BaseType()));
      }
      return &value_;
    }
    case opNegate:
      CopyValueInto(value_, *operands_[0]->GetValue());
      // Negating a null would change nothing useful, so a null operand stays a null.
      if (!value_.IsNull()) value_.Negate();
      return &value_;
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
  // Written as a negated range test so a NaN also fails it and raises 30603. CEIL(2147483647.5)
  // gives 2147483648.0, which is out of range and raises.
  if (!(value >= -2147483648.0 && value <= 2147483647.0))
    throw EQVXException(30603, "Integer overflow in function '%s'", {function_name});
  StoreInteger(value_, static_cast<int32_t>(value));
}

void TQVXExprNodeArithmetic::EvaluateFunction() {
  switch (operator_) {
    case opAbs: {
      const TQVXVariant& x = *operands_[0]->GetValue();
      // A null operand gives a null of the operand's own base type, not a double.
      if (x.IsNull()) {
        value_.Clear(x.BaseType());
        return;
      }
      // A numeric value keeps its type by copying and negating; any other value is read as a
      // double and gives a double.
      if (x.IsNumeric()) {
        CopyValueInto(value_, x);
        if (x.GetAsDouble() < 0) value_.Negate();
      } else {
        StoreDouble(value_, std::fabs(x.GetAsDouble()));
      }
      return;
    }
    // Each of these reads its operand as a double and stores the <cmath> result as it comes.
    case opAcos: StoreDouble(value_, std::acos(OperandAsDouble(0))); return;
    case opAsin: StoreDouble(value_, std::asin(OperandAsDouble(0))); return;
    case opAtan: StoreDouble(value_, std::atan(OperandAsDouble(0))); return;
    case opCos: StoreDouble(value_, std::cos(OperandAsDouble(0))); return;
    case opSin: StoreDouble(value_, std::sin(OperandAsDouble(0))); return;
    case opExp: StoreDouble(value_, std::exp(OperandAsDouble(0))); return;
    case opLog: StoreDouble(value_, std::log(OperandAsDouble(0))); return;
    case opSqrt: StoreDouble(value_, std::sqrt(OperandAsDouble(0))); return;
    case opPower: {
      const double x = OperandAsDouble(0);
      const double y = OperandAsDouble(1);
      StoreDouble(value_, std::pow(x, y));
      return;
    }
    case opCeil: SetInteger(std::ceil(OperandAsDouble(0)), "CEIL"); return;
    case opFloor: SetInteger(std::floor(OperandAsDouble(0)), "FLOOR"); return;
    case opSign: {
      const double x = OperandAsDouble(0);
      // Zero gives 0; so does a NaN, since both comparisons are then false.
      StoreInteger(value_, x > 0 ? 1 : (x < 0 ? -1 : 0));
      return;
    }
    case opSqr: {
      const TQVXVariant& x = *operands_[0]->GetValue();
      // The copy keeps the operand's type, and multiplying it by itself keeps that type where
      // ApplyArithmetic allows.
      CopyValueInto(value_, x);
      value_.Multiply(x);
      return;
    }
    case opRand: {
      // RAND(6) gives one of 0 to 5; each node draws from its own generator, seeded from
      // std::random_device.
      const int32_t n = operands_[0]->GetValue()->GetAsInteger();
      if (n <= 0) throw EQVXException(30602, "Argument of RAND must be positive, but %d found", {n});
      StoreInteger(value_, std::uniform_int_distribution<int32_t>(0, n - 1)(random_));
      return;
    }
    case opRound: {
      const double x = OperandAsDouble(0);
      // With one argument the result is an integer, so it goes through SetInteger and its range
      // check.
      if (operands_.size() == 1) {
        SetInteger(static_cast<double>(DecimalRoundDouble(x, 0, rmHalfEven)), "ROUND");
        return;
      }
      const int32_t digits = operands_[1]->GetValue()->GetAsInteger();
      // With two arguments the mode stays half-even.
      TQVXRoundMode mode = rmHalfEven;
      if (operands_.size() > 2) {
        // The keyword index of the mode word; any other keyword rounds half-even.
        const int32_t keyword = operands_[2]->GetValue()->GetAsInteger();
        // The mode is the keyword's distance from kwHalfEven plus one, so kwHalfEven itself gives
        // mode value 1.
        if (keyword >= kwHalfEven && keyword <= kwRndUp) mode = static_cast<TQVXRoundMode>(keyword - kwHalfEven + 1);
      }
      StoreDouble(value_, static_cast<double>(DecimalRoundDouble(x, digits, mode)));
      return;
    }
    default:
      throw EQVXException(30121, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

// These types match what EvaluateFunction stores: ROUND with one argument is an integer, with more
// a float.
TQVXFieldType TQVXExprNodeArithmetic::GetDataType() {
  switch (operator_) {
    case opAcos: case opAsin: case opAtan: case opCos: case opSin: case opExp: case opLog: case opSqrt:
    case opPower:
      return qftFloat;
    case opCeil: case opFloor: case opSign: case opRand:
      return qftInteger;
    case opRound:
      return operands_.size() == 1 ? qftInteger : qftFloat;
    case opAbs:
    case opSqr:
      return operands_[0]->GetDataType();
    default:
      // Sum, product, quotient and negate report the promoted type of their operands.
      return PromotedOperandType();
  }
}

// Without a second operand the node has one, as negate and one-argument functions use.
TQVXExprNodePtr MakeArithmeticNode(uint8_t operator_code, TQVXExprNodePtr operand1, TQVXExprNodePtr operand2) {
  auto node = std::make_unique<TQVXExprNodeArithmetic>(operator_code);
  node->AddOperand(std::move(operand1));
  if (operand2) node->AddOperand(std::move(operand2));
  return node;
}

}  // namespace qvx
