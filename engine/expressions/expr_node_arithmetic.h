#pragma once
// Arithmetic operators (sum, unary minus, product, quotient) and the numeric functions ABS ...
// SQRT.

#include <optional>
#include <vector>

#include "engine/expressions/expr_node.h"
#include "engine/values/value_arithmetic.h"
#include "platform/rtl/random_generator.h"

namespace qvx {

class TQVXExprNodeArithmetic : public TQVXExprNode {
 public:
  explicit TQVXExprNodeArithmetic(uint8_t operator_code) : TQVXExprNode(operator_code, true, false) {}
  TQVXExprNodePtr Clone() const override;
  // Fixes the operand and result types of +, *, / once the operands' columns are known.
  void Prepare() override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override;

 private:
  // The common type of step i (operand i + 1 joining the result so far): the one fixed when
  // the expression was prepared while the values have the types expected then, else chosen
  // from the values' own types.
  TQVXBaseDataType StepType(size_t step, TQVXBaseDataType left, TQVXBaseDataType right) const;
  // +, *, / in plain numbers of the fixed types while the values have them.
  TQVXVariant* EvaluateTyped();
  TQVXArithmeticOperation Operation() const;
  void EvaluateFunction();
  double OperandAsDouble(int32_t index);
  void SetInteger(double value, const char* function_name);

  // RAND's generator, seeded from the operating system's random bytes when RAND first runs, so
  // that the other operators cost no seed.
  std::optional<rtl::MinStdRandom> random_;
  // Base type of each operand as declared, and of the result after each step; empty when the
  // types are not all fixed-size numbers, dates or logicals (texts, unknown columns).
  std::vector<TQVXBaseDataType> operand_types_;
  std::vector<TQVXBaseDataType> step_types_;
  // Every step works in Int32, Int64 or Double on operands that read as that type exactly.
  bool typed_ = false;
};

TQVXExprNodePtr MakeArithmeticNode(uint8_t operator_code, TQVXExprNodePtr operand1,
                                   TQVXExprNodePtr operand2 = nullptr);

}  // namespace qvx
