#pragma once
// CAST: the operand's value converted to a field type; texts are cut to the size given (4096
// characters without one).

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXExprNodeCast : public TQVXExprNode {
 public:
  // size_expression, when given, is also the second operand.
  TQVXExprNodeCast(TQVXExprNodePtr operand, TQVXFieldType target_type, TQVXExprNodePtr size_expression);
  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override { return target_type_; }
  int32_t GetDataSize() override;
  bool IsCast() const override { return true; }

 private:
  TQVXFieldType target_type_;
};

// Puts a CAST to type (without a size) around node's operand at index, unless the operand has
// that type already or is a CAST. Nodes whose result type is settled from their operands (CASE,
// COALESCE, concatenation) bring their operands to it this way.
void CastOperandTo(TQVXExprNode& node, int32_t index, TQVXFieldType type);

}  // namespace qvx
