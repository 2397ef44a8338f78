// The operator half of an expression: which of its AND terms a relational operator can evaluate,
// how they sink to the lowest operator that can, and which of them pair the columns of the two
// sides of a join.

#include <memory>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/relational_operator.h"
#include "engine/expressions/select_list_item.h"

namespace qvx {
namespace {

bool IsConjunctionNode(const TQVXExprNode* node) {
  return node != nullptr && node->Operator() == opAnd &&
         dynamic_cast<const TQVXExprNodeBoolean*>(node) != nullptr;
}

// Exactly one match counts; the lookup changes nothing in the operator.
bool FoundOnceIn(TQVXRelationalOperator* ao, const TQVXExprNodeField& column, bool visible_only) {
  return ao != nullptr &&
         ao->FindFields(column.FieldName(), column.TableName(), false, nullptr, visible_only, false) == 1;
}

// The matches of a join column; they become visible, since the join reads them.
int32_t JoinMatches(TQVXRelationalOperator* ao, const TQVXExprNodeField& column) {
  return ao != nullptr ? ao->FindFields(column.FieldName(), column.TableName(), true, nullptr, false, false)
                       : 0;
}

TQVXSelectListItem ColumnItem(const TQVXExprNodeField& column) {
  TQVXSelectListItem item;
  item.TableName = column.TableName();
  item.FieldName = column.FieldName();
  return item;
}

// Moves the two columns of a join equality into the join lists.
void TakeJoinColumns(TQVXExprNode& equality, TQVXFields& first_columns, TQVXFields& second_columns) {
  first_columns.Add(ColumnItem(static_cast<TQVXExprNodeField&>(equality.Operand(0))));
  second_columns.Add(ColumnItem(static_cast<TQVXExprNodeField&>(equality.Operand(1))));
}

// A column that an operator below found only in the enclosing query may still belong to another
// operator of the same statement (a subquery's second table): the statement's own columns come
// first, so such a term waits for the operator that has the column.
bool NamesAnInnerColumnAsOuter(TQVXExprNode& term, TQVXRelationalOperator& scope, bool visible_only) {
  if (auto* column = dynamic_cast<TQVXExprNodeField*>(&term)) {
    return column->IsOuter() && scope.FindFields(column->FieldName(), column->TableName(), false, nullptr,
                                                 visible_only, false) > 0;
  }
  for (int32_t i = 0; i < term.OperandCount(); ++i) {
    if (NamesAnInnerColumnAsOuter(term.Operand(i), scope, visible_only)) return true;
  }
  return false;
}

// Whether term may be taken by a derived table's root or sink below it: each column of it that
// the root finds is passed through there under its own name. A subquery's columns are not looked
// into, so a term with one stays above.
bool MeansTheSameBelow(TQVXExprNode& term, TQVXRelationalOperator& derived) {
  if (term.AsSubquery() != nullptr) return false;
  if (auto* column = dynamic_cast<TQVXExprNodeField*>(&term))
    return derived.ShowsColumnAsBelow(column->FieldName(), column->TableName());
  for (int32_t i = 0; i < term.OperandCount(); ++i) {
    if (!MeansTheSameBelow(term.Operand(i), derived)) return false;
  }
  return true;
}

}  // namespace

bool TQVXExprNode::CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                                 TQVXColumnSource* cursor, bool visible_only) {
  for (auto& operand : operands_) {
    if (!operand->CanEvaluateIn(ao, outer_ao, cursor, visible_only)) return false;
  }
  return true;
}

bool TQVXExprNodeField::CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                                      TQVXColumnSource* cursor, bool visible_only) {
  is_outer_ = false;
  bool found = FoundOnceIn(ao, *this, visible_only);
  if (!found && outer_ao != nullptr) {
    found = FoundOnceIn(outer_ao, *this, visible_only);
    is_outer_ = found;
  }
  for (TQVXColumnSource* row = cursor; !found && row != nullptr; row = row->EnclosingSource()) {
    TQVXColumnInfo info;
    found = row->FindColumn(table_name_, field_name_, false, info);
    is_outer_ = found;
  }
  if (found) visible_only_ = visible_only;
  return found;
}

bool TQVXExprNodeComparison::IsColumnEquality() const {
  if (operator_ != opEqual || quantifier_ != 0 || operands_.size() != 2) return false;
  const auto* first = dynamic_cast<const TQVXExprNodeField*>(operands_[0].get());
  const auto* second = dynamic_cast<const TQVXExprNodeField*>(operands_[1].get());
  return first != nullptr && second != nullptr && !first->IsOuter() && !second->IsOuter();
}

bool TQVXExprNodeComparison::IsJoinEquality(TQVXRelationalOperator* left_ao,
                                            TQVXRelationalOperator* right_ao) {
  if (!IsColumnEquality()) return false;
  const auto& first = static_cast<const TQVXExprNodeField&>(*operands_[0]);
  const auto& second = static_cast<const TQVXExprNodeField&>(*operands_[1]);
  const int32_t first_in_left = JoinMatches(left_ao, first);
  const int32_t first_in_right = JoinMatches(right_ao, first);
  if (first_in_left + first_in_right > 1)
    throw EQVXException(10404, "Ambiguous field reference to '%s'", {first.FieldName()});
  const int32_t second_in_left = JoinMatches(left_ao, second);
  const int32_t second_in_right = JoinMatches(right_ao, second);
  if (second_in_left + second_in_right > 1)
    throw EQVXException(10405, "Ambiguous field reference to '%s'", {second.FieldName()});
  return first_in_left + first_in_right == 1 && second_in_left + second_in_right == 1 &&
         first_in_left != second_in_left;
}

void TQVXExpression::PushDownConditions(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                                        TQVXColumnSource* cursor, bool recursive, bool visible_only) {
  PushDownConditionsWithin(ao, ao, outer_ao, cursor, recursive, visible_only);
}

void TQVXExpression::PushDownConditionsWithin(TQVXRelationalOperator* scope, TQVXRelationalOperator* ao,
                                              TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor,
                                              bool recursive, bool visible_only) {
  if (ao == nullptr) return;
  // A derived table's root tests its own condition on its input rows, where a name may mean
  // another column than the one its select list shows under it (computed, renamed): the terms
  // that read such a column are held back from it and its tree, for an operator above.
  std::unique_ptr<TQVXExpression> held;
  if (ao->IsDerivedTable() && root_) {
    held = std::make_unique<TQVXExpression>();
    HoldTermsChangedBelow(*ao, *held);
  }
  // An outer join keeps its terms: below it they would drop the rows it is to pad with nulls.
  if (recursive && !ao->IsOuterJoin()) {
    if (TQVXRelationalOperator* left = ao->Left())
      PushDownConditionsWithin(scope, left, outer_ao, cursor, recursive, visible_only);
    if (TQVXRelationalOperator* right = ao->Right())
      PushDownConditionsWithin(scope, right, outer_ao, cursor, recursive, visible_only);
  }
  if (root_) GiveTermsTo(scope, ao, outer_ao, cursor, visible_only);
  if (held) AddExpression(*held);
}

void TQVXExpression::HoldTermsChangedBelow(TQVXRelationalOperator& derived, TQVXExpression& held) {
  const auto hold = [&held](TQVXExprNodePtr term) {
    TQVXExpression one(std::move(term));
    held.AddExpression(one);
  };
  if (IsConjunctionNode(root_.get())) {
    for (int32_t i = 0; i < root_->OperandCount();) {
      if (MeansTheSameBelow(root_->Operand(i), derived)) {
        ++i;
        continue;
      }
      hold(root_->ReleaseOperand(i));
      TreeChanged();
    }
    if (root_->OperandCount() == 0) SetRoot(nullptr);
  } else if (!MeansTheSameBelow(*root_, derived)) {
    hold(ReleaseRoot());
  }
}

void TQVXExpression::GiveTermsTo(TQVXRelationalOperator* scope, TQVXRelationalOperator* ao,
                                 TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor,
                                 bool visible_only) {
  const auto can_take = [&](TQVXExprNode& term) {
    return term.CanEvaluateIn(ao, outer_ao, cursor, visible_only) &&
           (ao == scope || !NamesAnInnerColumnAsOuter(term, *scope, visible_only));
  };
  TQVXExprNodePtr collected;
  if (IsConjunctionNode(root_.get())) {
    bool collected_is_and = false;
    for (int32_t i = 0; i < root_->OperandCount();) {
      if (!can_take(root_->Operand(i))) {
        ++i;
        continue;
      }
      TQVXExprNodePtr term = root_->ReleaseOperand(i);
      TreeChanged();
      if (!collected) {
        collected = std::move(term);
        continue;
      }
      if (!collected_is_and) {
        auto conjunction = std::make_unique<TQVXExprNodeBoolean>(opAnd, true, false);
        conjunction->AddOperand(std::move(collected));
        collected = std::move(conjunction);
        collected_is_and = true;
      }
      collected->AddOperand(std::move(term));
    }
    if (root_->OperandCount() == 0) SetRoot(nullptr);
  } else if (can_take(*root_)) {
    collected = ReleaseRoot();
  }
  if (collected) ao->AddCondition(std::make_unique<TQVXExpression>(std::move(collected)));
}

int32_t TQVXExpression::ExtractJoinFields(TQVXRelationalOperator* left_ao, TQVXRelationalOperator* right_ao,
                                          TQVXFields& first_columns, TQVXFields& second_columns) {
  if (!root_) return 0;
  int32_t count = 0;
  if (IsConjunctionNode(root_.get())) {
    for (int32_t i = 0; i < root_->OperandCount();) {
      TQVXExprNode& term = root_->Operand(i);
      if (!term.IsJoinEquality(left_ao, right_ao)) {
        ++i;
        continue;
      }
      TakeJoinColumns(term, first_columns, second_columns);
      root_->ReleaseOperand(i);
      TreeChanged();
      ++count;
    }
    if (root_->OperandCount() == 0) SetRoot(nullptr);
  } else if (root_->IsJoinEquality(left_ao, right_ao)) {
    TakeJoinColumns(*root_, first_columns, second_columns);
    SetRoot(nullptr);
    count = 1;
  }
  return count;
}

std::vector<TQVXExprNodeComparison*> TQVXExpression::ColumnEqualities() {
  std::vector<TQVXExprNodeComparison*> terms;
  if (!root_) return terms;
  if (IsConjunctionNode(root_.get())) terms.reserve(static_cast<size_t>(root_->OperandCount()));
  const auto read_term = [&terms](TQVXExprNode& term) {
    auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&term);
    if (comparison != nullptr && comparison->IsColumnEquality()) terms.push_back(comparison);
  };
  if (IsConjunctionNode(root_.get())) {
    for (int32_t i = 0; i < root_->OperandCount(); ++i) read_term(root_->Operand(i));
  } else {
    read_term(*root_);
  }
  return terms;
}

void TQVXExpression::RemoveTerms(const std::vector<TQVXExprNodeComparison*>& terms) {
  if (!root_ || terms.empty()) return;
  const auto chosen = [&terms](const TQVXExprNode& term) {
    for (const TQVXExprNodeComparison* taken : terms)
      if (taken == &term) return true;
    return false;
  };
  if (IsConjunctionNode(root_.get())) {
    for (int32_t i = 0; i < root_->OperandCount();) {
      TQVXExprNode& term = root_->Operand(i);
      if (!chosen(term)) {
        ++i;
        continue;
      }
      root_->ReleaseOperand(i);
      TreeChanged();
    }
    if (root_->OperandCount() == 0) SetRoot(nullptr);
  } else if (chosen(*root_)) {
    SetRoot(nullptr);
  }
}

std::vector<TQVXEqualityTerm> TQVXExpression::EqualityTerms() const {
  std::vector<TQVXEqualityTerm> terms;
  if (!root_) return terms;
  // Room for a term per AND operand at once: each growth would move the terms with their names.
  if (IsConjunctionNode(root_.get())) terms.reserve(static_cast<size_t>(root_->OperandCount()));
  const auto read_term = [&terms](const TQVXExprNode& term) {
    const auto* comparison = dynamic_cast<const TQVXExprNodeComparison*>(&term);
    if (comparison == nullptr || comparison->Operator() != opEqual || comparison->Quantifier() != 0 ||
        comparison->OperandCount() != 2)
      return;
    const auto* first = dynamic_cast<const TQVXExprNodeField*>(&comparison->Operand(0));
    const auto* second = dynamic_cast<const TQVXExprNodeField*>(&comparison->Operand(1));
    if (first == nullptr) {
      first = second;
      second = nullptr;
      if (!comparison->Operand(0).IsConstant()) return;
    } else if (second == nullptr && !comparison->Operand(1).IsConstant()) {
      return;
    }
    if (first == nullptr || first->IsOuter() || (second != nullptr && second->IsOuter())) return;
    TQVXEqualityTerm found{first->TableName(), first->FieldName(), {}, {}};
    if (second != nullptr) {
      found.SecondTable = second->TableName();
      found.SecondField = second->FieldName();
    }
    terms.push_back(std::move(found));
  };
  if (IsConjunctionNode(root_.get())) {
    for (int32_t i = 0; i < root_->OperandCount(); ++i) read_term(root_->Operand(i));
  } else {
    read_term(*root_);
  }
  return terms;
}

}  // namespace qvx
