#pragma once
// Comparisons (= <> > < >= <=) and the logical predicates (NOT, AND, OR, IN, BETWEEN, LIKE,
// IS NULL). Both declare the LOGICAL type.

#include <memory>
#include <string>

#include "engine/expressions/constant_integer_list.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/like_pattern.h"

namespace qvx {

class TQVXExprNodeComparison : public TQVXExprNode {
 public:
  // With keep_null_results a comparison involving a null is False for every operator; without
  // it null sorts below every value and two nulls are equal.
  TQVXExprNodeComparison(uint8_t operator_code, TQVXExprNodePtr left, TQVXExprNodePtr right,
                         bool keep_null_results, bool ignore_case, bool partial_key);
  TQVXExprNodePtr Clone() const override;
  void Prepare() override;
  TQVXVariant* GetValue() override;
  int EvaluateTruth() override;
  TQVXFieldType GetDataType() override { return qftLogical; }
  // "=" between two columns that are not outer, one found in each operator; a column found more
  // than once raises "Ambiguous field reference to '%s'" (10404 first, 10405 second column).
  bool IsJoinEquality(TQVXRelationalOperator* left_ao, TQVXRelationalOperator* right_ao) override;
  // "=" between two columns that are not outer: a join equality wherever each column names one
  // table, and one on each side.
  bool IsColumnEquality() const;
  bool KeepNullResults() const { return keep_null_results_; }
  void SetKeepNullResults(bool v) { keep_null_results_ = v; }
  // 0 none, 1 ALL, 2 ANY/SOME: the right operand is a subquery, evaluated by the SELECT machinery.
  uint8_t Quantifier() const { return quantifier_; }
  void SetQuantifier(uint8_t v) { quantifier_ = v; }

 private:
  bool keep_null_results_;
  uint8_t quantifier_ = 0;
};

class TQVXExprNodeBoolean : public TQVXExprNode {
 public:
  TQVXExprNodeBoolean(uint8_t operator_code, bool ignore_case, bool partial_key,
                      std::string escape_text = {});
  TQVXExprNodePtr Clone() const override;
  void Prepare() override;
  TQVXVariant* GetValue() override;
  int EvaluateTruth() override;
  TQVXFieldType GetDataType() override { return qftLogical; }
  const std::string& EscapeText() const { return escape_text_; }

 private:
  int EvaluateLike();
  // The truth of IN over a list of items (not a subquery), without its negation.
  int EvaluateInList(const TQVXVariant& value);

  std::string escape_text_;
  // IN over integer constants: the items read once, at the first row (or Prepare).
  std::unique_ptr<TQVXConstantIntegerList> integer_items_;
  bool integer_items_checked_ = false;
  TQVXLikePattern like_;
  std::string subject_scratch_;
  std::string pattern_scratch_;
};

TQVXExprNodePtr MakeBooleanNode(uint8_t operator_code, TQVXExprNodePtr operand1,
                                TQVXExprNodePtr operand2 = nullptr, TQVXExprNodePtr operand3 = nullptr);

}  // namespace qvx
