/*
 * Holds what all expression nodes share: editing the operand list, deep cloning, and the default
 * virtual methods, which forward to each operand in order. It also holds the constant node and two
 * helpers that copy values, one into an existing variant and one into a new constant node.
 */
#include "engine/expressions/expr_node.h"

#include "engine/core/qvx_exception.h"
#include "engine/values/value_conversion.h"

namespace qvx {

// erase shifts every later operand down by one index, so indexes held past this slot change.
TQVXExprNodePtr TQVXExprNode::ReleaseOperand(int32_t index) {
  TQVXExprNodePtr node = std::move(operands_[static_cast<size_t>(index)]);
  operands_.erase(operands_.begin() + index);
  return node;
}

// Only the pointers are swapped: the old operand comes back owned by the caller, and the operand
// count is unchanged.
TQVXExprNodePtr TQVXExprNode::ReplaceOperand(int32_t index, TQVXExprNodePtr node) {
  std::swap(operands_[static_cast<size_t>(index)], node);
  return node;
}

// Each operand copies itself through its own Clone, so the copy is deep. An empty source reserves
// nothing.
void TQVXExprNode::CloneOperandsFrom(const TQVXExprNode& other) {
  if (!other.operands_.empty()) operands_.reserve(other.operands_.size());
  for (const auto& operand : other.operands_) operands_.push_back(operand->Clone());
}

// Null is tested before GetAsBoolean, so a null value yields −1 rather than a truth value.
int TQVXExprNode::EvaluateTruth() {
  const TQVXVariant* value = GetValue();
  return value->IsNull() ? -1 : (value->GetAsBoolean() ? 1 : 0);
}

void TQVXExprNode::Prepare() {
  for (auto& operand : operands_) operand->Prepare();
}

bool TQVXExprNode::IsAggregated() const {
  for (const auto& operand : operands_) {
    if (operand->IsAggregated()) return true;
  }
  return false;
}

void TQVXExprNode::ResetAggregate() {
  for (auto& operand : operands_) operand->ResetAggregate();
}

void TQVXExprNode::Accumulate() {
  for (auto& operand : operands_) operand->Accumulate();
}

void TQVXExprNode::Bind(TQVXColumnSource* source, TQVXColumnSource* outer) {
  for (auto& operand : operands_) operand->Bind(source, outer);
}

void TQVXExprNode::SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) {
  for (auto& operand : operands_) operand->SetRecordBuffer(record_buffer, is_outer);
}

// The type is folded left. For operands A, B, C the result is ResultFieldType(ResultFieldType(A,
// B), C), and qftNone at the end raises 30283.
TQVXFieldType TQVXExprNode::PromotedOperandType() {
  if (operands_.empty()) throw EQVXException(30283, "Cannot determine expression type");
  TQVXFieldType type = operands_[0]->GetDataType();
  for (size_t i = 1; i < operands_.size(); ++i)
    type = ResultFieldType(type, operands_[i]->GetDataType(), false);
  if (type == qftNone) throw EQVXException(30283, "Cannot determine expression type");
  return type;
}

TQVXFieldType TQVXExprNode::GetDataType() {
  return PromotedOperandType();
}

int32_t TQVXExprNode::GetDataSize() {
  // Only string results of sum, concatenation and cast report a size: the operand sizes added in
  // int64 and capped at INT32_MAX. Two 8-character operands give 16.
  if (operator_ != opSum && operator_ != opConcat && operator_ != opCast) return 0;
  if (!IsStringFieldType(GetDataType())) return 0;
  int64_t size = 0;
  for (auto& operand : operands_) size += operand->GetDataSize();
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void TQVXExprNode::CheckSelectList(std::span<const TQVXSelectListAlias> select_list) {
  for (auto& operand : operands_) operand->CheckSelectList(select_list);
}

bool TQVXExprNode::CheckGroupBy(const std::vector<std::string>& group_by_field_names) {
  // Stops at the first operand that fails.
  for (auto& operand : operands_) {
    if (!operand->CheckGroupBy(group_by_field_names)) return false;
  }
  return true;
}

TQVXExprNodePtr TQVXExprNodeConst::Clone() const {
  auto node = std::make_unique<TQVXExprNodeConst>();
  node->value_.Assign(value_, true);
  return node;
}

TQVXFieldType TQVXExprNodeConst::GetDataType() {
  return BaseTypeToFieldType(value_.BaseType());
}

int32_t TQVXExprNodeConst::GetDataSize() {
  if (value_.IsNull() || !value_.IsString()) return 0;
  // DataSize less one byte, or two for a wide string, is the length reported.
  return value_.DataSize() - (value_.IsWideString() ? 2 : 1);
}

void CopyValueInto(TQVXVariant& target, const TQVXVariant& source) {
  // Copying a value onto itself would read from the block it is writing, so it returns at once.
  if (&target == &source) return;
  if (source.IsNull()) {
    // A null keeps the source's base type, so the target stays a null of that type.
    target.Clear(source.BaseType());
    return;
  }
  target.SetData(source.Data(), source.DataSize(), source.BaseType(), true);
}

TQVXExprNodePtr MakeConstNode(const TQVXVariant& value) {
  auto node = std::make_unique<TQVXExprNodeConst>();
  node->Value().Assign(value, true);
  return node;
}

}  // namespace qvx
