/*
 * Plans once, for one column of an operator, the chain of pass-through links down to the table
 * that holds it. Each Read then takes the value from that table, or from the row its operator
 * lends. It falls back to the operator's own GetFieldValue when no table was found or an operator
 * on the way does not show its child's row.
 */
#include "engine/executor/column_route.h"

#include "engine/executor/result_table_rows.h"

namespace qvx {

void TQVXColumnRoute::Plan(TQVXAO& from, int32_t field_no) {
  from_ = &from;
  field_no_ = field_no;
  passed_.clear();
  table_ = nullptr;
  lent_row_ = nullptr;
  TQVXAO* current = &from;
  int32_t current_field_no = field_no;
  for (;;) {
    if (current_field_no < 0 || current_field_no >= current->LinkCount()) break;
    const TQVXFieldLink& link = current->Link(current_field_no);
    // A computed column is worked out by its operator on every read.
    if (link.IsExpression) break;
    passed_.push_back(current);
    if (link.SourceDataSet != nullptr) {
      table_ = link.SourceDataSet;
      table_field_no_ = link.SourceFieldNo;
      by_table_field_no_ = current->IsBaseTable();
      lent_row_ = &current->LentRow();
      // The last operator reads its table straight away: its own rows are never null or kept.
      passed_.pop_back();
      return;
    }
    // A missing child or a link back to its own operator ends the walk with no table.
    if (link.Child == nullptr || link.Child == current) break;
    current = link.Child;
    current_field_no = link.SourceFieldNo;
  }
  passed_.clear();
}

bool TQVXColumnRoute::PassesChildRows() const {
  for (const TQVXAO* op : passed_)
    if (!op->ShowsChildRows()) return false;
  return true;
}

void TQVXColumnRoute::Read(TQVXVariant& value) {
  if (table_ == nullptr || !PassesChildRows()) {
    from_->GetFieldValue(value, field_no_, true);
    return;
  }
  value.Clear();
  // While the operator lends a row, the value is read from that row instead of the table's current
  // record.
  if (lent_row_->Record() != nullptr) {
    ReadLentField(*table_, lent_row_->Row(), value, table_field_no_, by_table_field_no_, false);
    return;
  }
  ReadTableField(*table_, value, table_field_no_, by_table_field_no_);
}

}  // namespace qvx
