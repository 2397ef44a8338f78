// TQVXAO: ordering; the class is in ao.h. The ORDER BY and DISTINCT an operator is given, taken
// over from Left or handed down to it, the row range they allow, and the sort that meets the
// order where the rows are stored.
//
// How an order travels and where its sort is chosen:
// - The statement sets the root's ORDER BY from its columns (SetOrder); a merge join, a sorted
//   grouping and a set operation set their children's orders by their keys.
// - A base table meets its order by an index it has (TQVXTableIndexOrder) or a temporary index
//   made when it opens (TQVXTemporaryIndexSort). An operator over it takes the order over where no
//   index of the table serves it (TakeOverOrderOfLeft: the select list over a table; TOP, which
//   then sorts every row before its range), and the order is met where that operator stores its
//   rows.
// - A row limit under an order reads Left in that order through a temporary index of Left's table
//   (OrderLeftForRowLimit), or keeps every row.
// - Where the rows are stored (InMemorySortOfFill, once the stored columns and their types are
//   known and before any row): a temporary table of the operator's own is sorted in memory where
//   the sorter can key its rows, the way of the sort chosen from the key's columns and their types
//   (TQVXRowKeySort); else, and for rows past what a sort in memory may hold (known only as they
//   come), the stored table gets a temporary index; an INTO table keeps the index in its
//   definition.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_names.h"
#include "engine/executor/result_row_sorter.h"
#include "engine/executor/table_index_order.h"
#include "engine/executor/temporary_index_sort.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/table/table_data.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// ---- order, distinct, row range ----

void TQVXAO::SetOrder(std::vector<TQVXOrderColumn> order) {
  order_ = std::move(order);
  if (distinct_) SetDistinctFields(distinct_field_names_);
}

void TQVXAO::SetOrder(std::string_view field_names, std::string_view desc_field_names,
                      std::string_view no_case_field_names) {
  const std::vector<std::string> desc = SplitFieldNames(desc_field_names);
  const std::vector<std::string> no_case = SplitFieldNames(no_case_field_names);
  std::vector<TQVXOrderColumn> order;
  for (std::string& name : SplitFieldNames(field_names)) {
    const bool descending = Contains(desc, name);
    const bool case_insensitive = Contains(no_case, name);
    order.push_back({std::move(name), descending, case_insensitive});
  }
  SetOrder(std::move(order));
}

void TQVXAO::OrderLists(std::string& fields, std::string& desc_fields, std::string& no_case_fields) const {
  std::vector<std::string> all, desc, no_case;
  for (const TQVXOrderColumn& column : order_) {
    all.push_back(column.Column);
    if (column.Descending) desc.push_back(column.Column);
    if (column.CaseInsensitive) no_case.push_back(column.Column);
  }
  fields = JoinNames(all);
  desc_fields = JoinNames(desc);
  no_case_fields = JoinNames(no_case);
}

void TQVXAO::SetDistinctFields(std::string_view field_names) {
  const std::vector<std::string> names = SplitFieldNames(field_names);
  distinct_ = !names.empty();
  if (!distinct_) return;
  distinct_field_names_ = std::string(field_names);
  distinct_field_nos_.clear();
  for (const std::string& name : names) {
    int32_t field_no = -1;
    for (int32_t i = 0; i < LinkCount(); ++i) {
      if (SameName(Link(i).Name, name)) {
        field_no = i;
        break;
      }
    }
    distinct_field_nos_.push_back(field_no);
  }
}

void TQVXAO::SetRowRange(int64_t first_row, int64_t count) {
  if (distinct_ || HasOrder()) return;
  row_limit_ = count;
  first_row_ = first_row < 0 ? 1 : first_row;
}

std::unique_ptr<TQVXResultRowSorter> TQVXAO::InMemorySortOfFill(TQVXTable& table) const {
  // A table of the statement's (INTO) and one ordered by an index already keep their index; a
  // DISTINCT keys its rows by its unique index.
  if (!HasOrder() || distinct_ || !owns_temporary_table_ || !table.IndexName().empty() ||
      table.Cursor() == nullptr)
    return nullptr;
  return TQVXResultRowSorter::For(*table.Cursor(), order_, result_keeper_);
}

// ---- Left's order ----

bool TQVXAO::LeftOrderServedByIndex() const {
  TQVXAO& child = *left_;
  // A table not made yet has no cursor.
  TQVXLocalCursor* cursor = child.result_table_ != nullptr ? child.result_table_->Cursor() : nullptr;
  return cursor != nullptr && TQVXTableIndexOrder::Serves(*cursor, child.order_);
}

bool TQVXAO::LeftRowsSortInMemory(int64_t record_limit, int64_t held_rows) const {
  const TQVXAO& child = *left_;
  TQVXLocalCursor* cursor = child.result_table_ != nullptr ? child.result_table_->Cursor() : nullptr;
  TQVXTableData* data = cursor != nullptr ? cursor->TableData() : nullptr;
  if (data == nullptr || child.order_.empty()) return false;
  const int64_t held = std::min(data->GetPhysicalRecordCount(cursor), held_rows);
  if (held > record_limit) return false;
  const std::unique_ptr<TQVXResultRowSorter> sorter =
      TQVXResultRowSorter::For(*cursor, child.order_, nullptr);
  return sorter != nullptr && sorter->Holds(held);
}

bool TQVXAO::LeftOrderPassedThrough() const {
  const TQVXAO& child = *left_;
  for (const TQVXOrderColumn& column : child.order_) {
    const int32_t child_field = child.OrderLink(column.Column);
    if (child_field < 0) return false;
    bool passed = false;
    for (int32_t i = 0; i < LinkCount() && !passed; ++i) {
      const TQVXFieldLink& link = Link(i);
      passed = link.Child == &child && !link.IsExpression && link.SourceFieldNo == child_field;
    }
    if (!passed) return false;
  }
  return true;
}

void TQVXAO::TakeOverOrderOfLeft() {
  TQVXAO& child = *left_;
  order_ = std::move(child.order_);
  child.ClearOrder();
  // The child's ORDER BY names its own columns: each becomes the link of this operator that
  // passes that column through, added hidden when the select list does not show it. Names alone
  // would not do: the select list may show another column under the name (k AS v ... ORDER BY v
  // sorts by k, while a column x AS k would take its name).
  for (TQVXOrderColumn& column : order_) {
    std::string& name = column.Column;
    const int32_t child_field = child.OrderLink(name);
    if (child_field < 0) continue;
    int32_t own = -1;
    for (int32_t i = 0; i < LinkCount() && own < 0; ++i) {
      const TQVXFieldLink& link = Link(i);
      if (link.Child == &child && !link.IsExpression && link.SourceFieldNo == child_field) own = i;
    }
    if (own < 0) {
      AddChildLink(child_field, false);
      own = LinkCount() - 1;
      links_.back().Name = UniqueLinkName(links_.back().Name, own);
    }
    name = rtl::AnsiUpperCase(Link(own).Name);
  }
}

bool TQVXAO::OrderAsTableFields(std::vector<TQVXOrderColumn>& order) const {
  order.clear();
  if (!is_base_table_ || result_table_ == nullptr) return false;
  for (const TQVXOrderColumn& column : order_) {
    const int32_t field_no = OrderLink(column.Column);
    if (field_no < 0) return false;
    const TQVXFieldLink& link = Link(field_no);
    if (link.IsExpression || link.SourceDataSet != result_table_.get()) return false;
    order.push_back({GetSourceFieldName(field_no, true), column.Descending, column.CaseInsensitive});
  }
  return !order.empty();
}

int32_t TQVXAO::OrderLink(std::string_view name) const {
  // ORDER BY lists name links; a display name serves when no link has the name.
  for (int32_t i = 0; i < LinkCount(); ++i)
    if (SameName(Link(i).Name, name)) return i;
  int32_t field_no = -1;
  return FindFieldByName(name, field_no) ? field_no : -1;
}

bool TQVXAO::OrderLeftForRowLimit() {
  TQVXAO& child = *left_;
  // A join or a set operation reads its children in key order: that order stays theirs.
  if (right_ || !child.rows_in_result_table_ || !child.ResultTable()->Active()) return false;
  std::vector<TQVXOrderColumn> child_order;
  for (const TQVXOrderColumn& column : order_) {
    const int32_t field_no = OrderLink(column.Column);
    if (field_no < 0) return false;
    const TQVXFieldLink& link = Link(field_no);
    if (link.IsExpression || link.SourceDataSet != nullptr || link.Child != &child) return false;
    const TQVXFieldLink& child_link = child.Link(link.SourceFieldNo);
    if (child_link.IsExpression || child_link.SourceDataSet != child.result_table_.get()) return false;
    child_order.push_back(
        {child.GetSourceFieldName(link.SourceFieldNo, true), column.Descending, column.CaseInsensitive});
  }
  ApplyOrderToTable(*child.result_table_, child_order);
  child.plan_note_.Sort = TQVXPlanSort::kIndex;
  child.result_table_->First();
  return true;
}

void TQVXAO::ApplyOrderToTable(TQVXTable& table, const std::vector<TQVXOrderColumn>& order) {
  TQVXTemporaryIndexSort::Apply(table, order);
}

}  // namespace qvx
