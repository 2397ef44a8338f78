#pragma once
// Concatenation and the string functions UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POSITION and
// SUBSTRING. Lengths and positions count characters (UTF-8 sequences, UTF-16 code units for
// wide text). An empty result is a null, as every empty text is.

#include "engine/sql/expr_node.h"

namespace qvx {

class TQVXExprNodeStringFunction : public TQVXExprNode {
 public:
  explicit TQVXExprNodeStringFunction(uint8_t operator_code) : TQVXExprNode(operator_code, true, false) {}
  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;

 private:
  // The Value := the operand's value, converted to String unless it is text already.
  void Prepared(const TQVXVariant& operand);
};

}  // namespace qvx
