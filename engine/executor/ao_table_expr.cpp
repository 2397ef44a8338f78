#include "engine/executor/ao_table_expr.h"

#include <typeinfo>

#include "engine/components/table_component.h"
#include "engine/executor/projection_row_scan.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/table/table_data.h"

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
  // A table the fill may read whole from its records need not search for its first row first.
  const bool read_whole_asked = TQVXProjectionRowScan::MayServe(*this);
  if (read_whole_asked) StepToFirstByParent(*Left());
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
  // Rows handed up as they are made, to a reader that does not step to the first itself: the
  // table stands where its Open would have stood it.
  if (read_whole_asked && Streams() && !StreamsToReadOnceReader() && Left() != nullptr)
    Left()->ResultTable()->First();
}

bool TQVXAOTableExpr::CountRowsBySearch(int64_t& rows) {
  TQVXAO* child = Left();
  if (!StreamsToReadOnceReader() || OwnedRight() != nullptr || child == nullptr || !child->IsBaseTable())
    return false;
  TQVXTable* table = child->ResultTable();
  TQVXLocalCursor* cursor = table != nullptr ? table->Cursor() : nullptr;
  TQVXTableData* table_data = cursor != nullptr ? cursor->AttachedTableData() : nullptr;
  if (table_data == nullptr) return false;
  // The reader reads every shown column of every row: skipped, none may be one that could fail.
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    if (link.Hidden) continue;
    const TQVXExprNode* root = link.IsExpression && link.Expression ? link.Expression->Root() : nullptr;
    const bool constant = root != nullptr && typeid(*root) == typeid(TQVXExprNodeConst);
    if (!constant && !PassesTableField(i)) return false;
  }
  int64_t counted = 0;
  if (!table_data->VisitQualifyingRecords(*cursor, [&counted](const uint8_t*) { ++counted; })) return false;
  rows = counted;
  return true;
}

}  // namespace qvx
