#include "engine/executor/ao_table_expr.h"

namespace qvx {

TQVXAOTableExpr::TQVXAOTableExpr(std::unique_ptr<TQVXAO> child) : TQVXAO(std::move(child), nullptr, "", "") {
  MarkRowsMadeFromChildren();
  AddVisibleChildLinks();
  MutablePlanNote().Operator = TQVXPlanOperator::kProjection;
}

void TQVXAOTableExpr::SetRowRange(int64_t first_row, int64_t count) {
  TQVXAO::SetRowRange(first_row, count);
  if (RowLimit() >= 0) Left()->SetRowRange(first_row, count);
}

void TQVXAOTableExpr::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) {
  // The rows of a base table copied under its select list: the table has found every column.
  if (ShowSelectListOfLeft(select_list, distinct)) return;
  TQVXAO::ExpandSelectList(select_list, distinct);
}

void TQVXAOTableExpr::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  // A base table whose indexes do not serve its ORDER BY is sorted here, in the result table.
  if (Left()->IsBaseTable() && Left()->HasOrder() && !LeftOrderServedByIndex()) TakeOverOrderOfLeft();
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
}

}  // namespace qvx
