#pragma once
// CASE (simple and searched) and COALESCE. The WHEN values, results, ELSE value and COALESCE
// arguments are operands of the node; the node keeps their positions in its operand list, so
// that a result wrapped in a CAST stays in its place.

#include <vector>

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXExprNodeCase : public TQVXExprNode {
 public:
  enum class Form { kSimple, kSearched, kCoalesce };

  // Simple CASE over case_operand.
  static std::unique_ptr<TQVXExprNodeCase> Create(TQVXExprNodePtr case_operand);
  static std::unique_ptr<TQVXExprNodeCase> CreateSearched();
  static std::unique_ptr<TQVXExprNodeCase> CreateCoalesce(std::vector<TQVXExprNodePtr> arguments);

  void AddWhen(TQVXExprNodePtr node);
  void AddResult(TQVXExprNodePtr node);
  void SetElse(TQVXExprNodePtr node);

  TQVXExprNodePtr Clone() const override;
  // Settles the result type once the operands are bound (see SettleResultType).
  void Prepare() override;
  // A CASE never evaluated before settles its result type first, so that its value is the same
  // whether or not its type or size was asked before.
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;

 private:
  explicit TQVXExprNodeCase(Form form) : TQVXExprNode(opNone, true, false), form_(form) {}
  // Operand positions of the results (and ELSE), or of the COALESCE arguments.
  std::vector<int32_t> ResultPositions() const;
  // Makes the results uniform: every result whose type differs from the CASE's own is wrapped
  // in a CAST to that type.
  void SettleResultType();

  Form form_;
  bool settled_ = false;
  int32_t case_operand_ = -1;
  std::vector<int32_t> whens_;
  std::vector<int32_t> results_;
  int32_t else_ = -1;
};

}  // namespace qvx
