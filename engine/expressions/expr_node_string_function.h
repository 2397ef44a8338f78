#pragma once
// Concatenation and the string functions UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POSITION and
// SUBSTRING. Lengths and positions count characters (UTF-8 sequences, UTF-16 code units for
// wide text). An empty result is a null, as every empty text is.

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXExprNodeStringFunction : public TQVXExprNode {
 public:
  explicit TQVXExprNodeStringFunction(uint8_t operator_code) : TQVXExprNode(operator_code, true, false) {}
  TQVXExprNodePtr Clone() const override;
  // A concatenation settles its operands' types once they are bound (see SettleOperandTypes).
  void Prepare() override;
  TQVXVariant* GetValue() override;
  // A concatenation is always text: the promotion of its operands' text types, where a number,
  // date, time or Boolean counts as a String.
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;

 private:
  // The Value := the operand's value, converted to String unless it is text already.
  void Prepared(const TQVXVariant& operand);
  // Wraps every operand of a concatenation whose type is not the concatenation's own in a CAST
  // to it, so that each joins in its text form and the size is the sum of those forms. Done once
  // before the first evaluation, so that the value does not depend on whether the size was
  // asked first.
  void SettleOperandTypes();
  TQVXFieldType ConcatenationType();

  bool settled_ = false;
};

}  // namespace qvx
