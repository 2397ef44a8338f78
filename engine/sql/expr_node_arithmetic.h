#pragma once
// Arithmetic operators (sum, unary minus, product, quotient) and the numeric functions ABS ...
// SQRT.

#include <random>

#include "engine/sql/expr_node.h"

namespace qvx {

class TQVXExprNodeArithmetic : public TQVXExprNode {
 public:
  explicit TQVXExprNodeArithmetic(uint8_t operator_code) : TQVXExprNode(operator_code, true, false) {}
  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override;

 private:
  void EvaluateFunction();
  double OperandAsDouble(int32_t index);
  void SetInteger(double value, const char* function_name);

  std::minstd_rand random_{std::random_device{}()};
};

TQVXExprNodePtr MakeArithmeticNode(uint8_t operator_code, TQVXExprNodePtr operand1, TQVXExprNodePtr operand2 = nullptr);

}  // namespace qvx
