#pragma once
// TQVXExprNode: one node of an expression tree. Evaluation is pull-based: the owner asks the
// root for its value, every node asks the operands it needs and leaves its own result in its
// Value, whose address it returns; the result stays valid until the node is evaluated again.
// Null travels as a null value; nodes raise for a null operand only where they say so.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/expressions/column_source.h"
#include "engine/expressions/expr_operators.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXExprNode;
class TQVXRelationalOperator;
class TQVXSubqueryOperand;
using TQVXExprNodePtr = std::unique_ptr<TQVXExprNode>;

class TQVXExprNode {
 public:
  TQVXExprNode(uint8_t operator_code, bool ignore_case, bool partial_key)
      : operator_(operator_code), ignore_case_(ignore_case), partial_key_(partial_key) {}
  TQVXExprNode(const TQVXExprNode&) = delete;
  TQVXExprNode& operator=(const TQVXExprNode&) = delete;
  virtual ~TQVXExprNode() = default;

  uint8_t Operator() const { return operator_; }
  bool IgnoreCase() const { return ignore_case_; }
  bool PartialKey() const { return partial_key_; }
  void SetPartialKey(bool v) { partial_key_ = v; }
  TQVXVariant& Value() { return value_; }

  int32_t OperandCount() const { return static_cast<int32_t>(operands_.size()); }
  std::span<const TQVXExprNodePtr> Operands() const { return operands_; }
  TQVXExprNode& Operand(int32_t index) const { return *operands_[static_cast<size_t>(index)]; }
  // The first operand makes room for three: most nodes take two (comparisons, AND and OR,
  // arithmetic) or three (BETWEEN, LIKE with ESCAPE), and the smallest block the heap hands out
  // holds three pointers anyway, so a node's list is allocated once instead of grown.
  void AddOperand(TQVXExprNodePtr operand) {
    if (operands_.capacity() == 0) operands_.reserve(kOperandsAtFirst);
    operands_.push_back(std::move(operand));
  }
  // Takes an operand out of the tree (the slot is removed).
  TQVXExprNodePtr ReleaseOperand(int32_t index);
  // Puts node in place of the operand at index and returns the old operand.
  TQVXExprNodePtr ReplaceOperand(int32_t index, TQVXExprNodePtr node);

  // A deep copy, unevaluated and bound as this one is.
  virtual TQVXExprNodePtr Clone() const = 0;

  virtual void Prepare();
  virtual TQVXVariant* GetValue() = 0;
  // The value read as a truth value: 1 true, 0 false, -1 null. Comparisons and logical nodes
  // answer without going through their Value, so conditions pass no values between their nodes.
  virtual int EvaluateTruth();
  virtual void FetchRow() {}
  virtual TQVXVariant* GetRowValue(int32_t) { return nullptr; }
  virtual bool IsAggregated() const;
  virtual bool IsCountAll() const { return false; }
  virtual void ResetAggregate();
  virtual void Accumulate();
  virtual void SetRowCount(int32_t) {}

  // Column references look their column up in source, then in outer.
  virtual void Bind(TQVXColumnSource* source, TQVXColumnSource* outer);
  // Points the column references of the inner (or outer) row at another record buffer.
  virtual void SetRecordBuffer(const uint8_t* record_buffer, bool is_outer);
  virtual TQVXFieldType GetDataType();
  virtual int32_t GetDataSize();
  virtual int32_t GetReservedAttribute() { return 0; }
  virtual void CheckSelectList(std::span<const TQVXSelectListAlias> select_list);
  virtual bool CheckGroupBy(const std::vector<std::string>& group_by_field_names);
  // Whether the subtree can be evaluated inside ao, with outer_ao and cursor as the row of an
  // enclosing query; the base rule: every operand can.
  virtual bool CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                             TQVXColumnSource* cursor, bool visible_only);
  // An equality between a column of left_ao and a column of right_ao.
  virtual bool IsJoinEquality(TQVXRelationalOperator*, TQVXRelationalOperator*) { return false; }

  virtual bool IsFieldReference() const { return false; }
  virtual bool IsConstant() const { return false; }
  virtual bool IsCast() const { return false; }
  // The node as a subquery (the plan notes collect them), without a cast's search through the
  // class tree; nullptr for every other node.
  virtual const TQVXSubqueryOperand* AsSubquery() const { return nullptr; }
  // The same for the nodes that ask the subquery per row (IN, EXISTS, ANY/ALL).
  virtual TQVXSubqueryOperand* AsSubquery() { return nullptr; }

 protected:
  // Copies the operands of other into this node (for Clone).
  void CloneOperandsFrom(const TQVXExprNode& other);
  // The promotion of all operands' types; raises 30283 without operands or when they do not combine.
  TQVXFieldType PromotedOperandType();

  static constexpr size_t kOperandsAtFirst = 3;
  std::vector<TQVXExprNodePtr> operands_;
  uint8_t operator_;
  TQVXVariant value_;
  bool ignore_case_;
  bool partial_key_;
};

// A constant: the Value is the constant.
class TQVXExprNodeConst : public TQVXExprNode {
 public:
  TQVXExprNodeConst() : TQVXExprNode(opNone, true, false) {}
  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override { return &value_; }
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool IsConstant() const override { return true; }
};

// target := a copy of source; a block of the right size that target owns already is reused, so
// a node evaluated row after row does not allocate for its copy.
void CopyValueInto(TQVXVariant& target, const TQVXVariant& source);

// A constant node holding a copy of value.
TQVXExprNodePtr MakeConstNode(const TQVXVariant& value);

}  // namespace qvx
