#include "engine/expressions/record_bytes_comparison.h"

#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/number_comparison.h"

namespace qvx {
namespace {

bool IsRecordNumberType(TQVXBaseDataType type) {
  return type == bdtInt32 || type == bdtInt64 || type == bdtDouble;
}

}  // namespace

bool TQVXRecordBytesComparison::MakeOperand(TQVXExprNode& node, TOperand& operand) {
  if (node.IsConstant()) {
    operand.Node = &node;
    return true;
  }
  if (!node.IsFieldReference()) return false;
  auto& column = static_cast<TQVXExprNodeField&>(node);
  // An outer column reads its own row, however it does: it is asked as the comparison asks it.
  if (column.IsOuter()) {
    operand.Node = &node;
    operand.Column = &column;
    return true;
  }
  if (column.FieldNo() < 0 || !IsRecordNumberType(column.BaseType())) return false;
  operand.NullByte = column.FieldNo() / 8;
  operand.NullMask = static_cast<uint8_t>(1u << (column.FieldNo() % 8));
  operand.Offset = column.ValueOffset();
  operand.Type = column.BaseType();
  return true;
}

bool TQVXRecordBytesComparison::MakeTerm(TQVXExprNode& node, TTerm& term) {
  auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node);
  if (comparison == nullptr || comparison->Quantifier() != 0 || comparison->OperandCount() != 2 ||
      !IsComparisonOperator(comparison->Operator()))
    return false;
  term.Operator = comparison->Operator();
  term.KeepNullResults = comparison->KeepNullResults();
  return MakeOperand(comparison->Operand(0), term.Left) && MakeOperand(comparison->Operand(1), term.Right);
}

std::unique_ptr<TQVXRecordBytesComparison> TQVXRecordBytesComparison::Make(TQVXExprNode& root) {
  const bool is_and = root.Operator() == opAnd && dynamic_cast<TQVXExprNodeBoolean*>(&root) != nullptr;
  const int32_t count = is_and ? root.OperandCount() : 1;
  if (count == 0) return nullptr;
  // Most conditions that fit none fail at their first term: nothing is allocated for them.
  TTerm first;
  if (!MakeTerm(is_and ? root.Operand(0) : root, first)) return nullptr;
  auto test = std::unique_ptr<TQVXRecordBytesComparison>(new TQVXRecordBytesComparison());
  test->terms_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TQVXExprNode& term = is_and ? root.Operand(i) : root;
    if (!MakeTerm(term, test->terms_[static_cast<size_t>(i)])) return nullptr;
  }
  return test;
}

namespace {

// The type and bytes of one side for the record; False for a null.
struct TSide {
  TQVXBaseDataType Type = bdtNone;
  const uint8_t* Bytes = nullptr;
};

}  // namespace

int TQVXRecordBytesComparison::Test(const uint8_t* record) const {
  const auto read = [record](const TOperand& operand, TSide& side) {
    if (operand.Node == nullptr) {
      if ((record[operand.NullByte] & operand.NullMask) != 0) return false;
      side.Type = operand.Type;
      side.Bytes = record + operand.Offset;
      return true;
    }
    const TQVXVariant* kept = operand.Column != nullptr ? operand.Column->KeptValue() : nullptr;
    const TQVXVariant& value = kept != nullptr ? *kept : *operand.Node->GetValue();
    if (value.IsNull()) return false;
    side.Type = value.BaseType();
    side.Bytes = value.Data();
    return true;
  };
  for (const TTerm& term : terms_) {
    TSide left;
    TSide right;
    if (!read(term.Left, left) || !read(term.Right, right)) return -1;
    TQVXCompareResult c;
    if (!CompareNumberBytes(left.Type, left.Bytes, right.Type, right.Bytes, c)) return -1;
    if (!ComparisonHolds(term.Operator, c, term.KeepNullResults)) return 0;
  }
  return 1;
}

}  // namespace qvx
