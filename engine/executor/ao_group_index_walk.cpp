/*
 * Reads a base table's groups off an index in one walk, or else groups the child's rows as they
 * arrive. WalkChildIndex translates each group column, kept column and plain-column operand into a
 * field number of the table. It gives up before walking if a group or kept column has none. When
 * some aggregate evaluates its own operand, the walk also shows a view of the row. On success,
 * walked_groups_ owns the groups and ordered_groups_ points into it for NextHeldGroup.
 */
#include "engine/executor/ao_group_index_walk.h"

#include <utility>

#include "engine/components/table_component.h"
#include "engine/executor/index_walk_groups.h"
#include "engine/local/local_cursor.h"
#include "engine/table/table_data.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXAOIndexWalkGroupBy::TQVXAOIndexWalkGroupBy(std::unique_ptr<TQVXAO> child,
                                               const TQVXFields& group_by_fields,
                                               const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAOSortedGroupBy(std::move(child), group_by_fields, select_list) {}

TQVXAOIndexWalkGroupBy::~TQVXAOIndexWalkGroupBy() = default;

void TQVXAOIndexWalkGroupBy::InternalFirst() {
  StartRun();
  walked_groups_.clear();
  walked_ = WalkChildIndex();
  // The fallback relies on a failed walk having read nothing. GroupArrivingRows then starts from
  // the child's first row, as StartRun left it.
  if (!walked_) {
    GroupArrivingRows();
    return;
  }
  MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupIndexWalk;
  NextHeldGroup();
}

void TQVXAOIndexWalkGroupBy::InternalNext() {
  if (walked_) {
    NextHeldGroup();
    return;
  }
  TQVXAOSortedGroupBy::InternalNext();
}

bool TQVXAOIndexWalkGroupBy::WalkChildIndex() {
  TQVXAO& child = *Left();
  TQVXTable* table = child.ResultTable();
  // The walk needs a base table with a cursor, and that cursor must have table data attached.
  if (!child.IsBaseTable() || table == nullptr || table->Cursor() == nullptr) return false;
  TQVXLocalCursor& cursor = *table->Cursor();
  TQVXTableData* table_data = cursor.AttachedTableData();
  if (table_data == nullptr) return false;
  CollectAggregates();
  TQVXIndexWalkGroups::Plan plan;
  for (int32_t g = 0; g < group_columns_.Count(); ++g) {
    plan.group_fields.push_back(TableFieldOf(group_columns_[g]));
    plan.group_names.push_back(Link(group_columns_[g]).Name);
  }
  for (const int32_t link_no : kept_links_) plan.kept_fields.push_back(TableFieldOf(link_no));
  bool reads_view = false;
  for (TQVXExprNodeAggregated* aggregate : aggregates_) {
    plan.aggregates.push_back(aggregate);
    // A column of this operator's row is read straight off the walk; anything else the aggregate
    // evaluates itself.
    const int32_t operand_link = OperandLink(*aggregate);
    int32_t field_no = operand_link >= 0 ? TableFieldOf(operand_link) : -1;
    // kAccumulates marks an aggregate that evaluates its operand itself, for example SUM(a+b), or
    // a column with no table field.
    if (field_no < 0) field_no = TQVXIndexWalkGroups::kAccumulates;
    plan.aggregate_fields.push_back(field_no);
    // COUNT(*) reads no column, so only other self-evaluating aggregates make the walk provide a
    // view.
    reads_view = reads_view || (field_no == TQVXIndexWalkGroups::kAccumulates && !aggregate->IsCountAll());
  }
  // These checks return before anything is walked, so walked_groups_ stays empty.
  for (const int32_t field_no : plan.group_fields)
    if (field_no < 0) return false;
  for (const int32_t field_no : plan.kept_fields)
    if (field_no < 0) return false;
  if (reads_view) {
    // The view shows every column of the child's row that the aggregates might read.
    for (int32_t i = 0; i < LinkCount(); ++i) {
      const TQVXFieldLink& link = Link(i);
      const bool passes_child_column =
          link.Child == Left() && !link.IsExpression && link.SourceDataSet == nullptr;
      // Has one entry per link of this operator: the table field for a passed child column, and -1
      // for other links.
      const int32_t field_no = passes_child_column ? TableFieldOf(i) : -1;
      if (passes_child_column && field_no < 0) return false;
      plan.view_fields.push_back(field_no);
    }
  }
  TQVXIndexWalkGroups walk(std::move(plan), *table_data, cursor.SessionID(), walked_groups_);
  // A failed walk leaves no aggregate pointing into the groups and no row in view.
  rtl::ScopeGuard return_states([this] {
    ReturnAggregateStates();
    SetKeptRow(nullptr);
    walked_groups_.clear();
  });
  // Self-evaluating aggregates read their columns through the kept row, which here is the entry
  // the walk stands on.
  if (reads_view) SetKeptRow(&walk.View());
  if (!table_data->WalkIndex(cursor, walk)) return false;
  walk.Finish();
  SetKeptRow(nullptr);
  // On success the guard is dismissed, so the walked groups stay. The kept row was already cleared
  // just above.
  return_states.Dismiss();
  // The pointers go into walked_groups_, which keeps owning the groups until the next run clears
  // it.
  ordered_groups_.clear();
  for (const auto& group : walked_groups_) ordered_groups_.push_back(group.get());
  next_group_ = 0;
  return true;
}

}  // namespace qvx
