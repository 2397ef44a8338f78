/*
 * Groups the child's rows by the GROUP BY columns and shows one row per group, with aggregates
 * read from per-group states. The constructor passes every child column through hidden, resolves
 * each grouping column and joins their names for the plan label and the GROUP BY checks.
 * ExpandSelectList then rejects select items that are neither grouped nor aggregated. Per run,
 * StartRun plans which stored columns come from the group key and which from the group's last row;
 * NextHeldGroup then moves the held groups out one by one and points each collected aggregate at
 * that group's state.
 */
#include "engine/executor/ao_group_by.h"

#include <utility>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

// Finds the columns of op that group column item names into found: by its own name, else by a
// select-list alias of a plain column. Returns how many were found.
int32_t FindGroupColumn(TQVXAO& op, const TQVXSelectListItem& item,
                        const std::vector<TQVXSelectListItem>& select_list, bool unhide,
                        TQVXIntegerArray& found) {
  // A direct match by name wins; the select list is searched only when it finds nothing.
  int32_t count = op.FindFields(item.FieldName, item.TableName, unhide, &found, false, false);
  if (count != 0) return count;
  for (const TQVXSelectListItem& selected : select_list) {
    // Aliases compare case-insensitively, and only the first matching alias is tried, because of
    // the break below.
    if (selected.Alias.empty() || rtl::AnsiUpperCase(selected.Alias) != rtl::AnsiUpperCase(item.FieldName))
      continue;
    const bool aggregate =
        selected.IsExpression && selected.Expression && selected.Expression->IsAggregated();
    // An alias of an aggregate or of an expression without a field name gives no column, so the
    // count stays zero.
    if (!aggregate && !selected.FieldName.empty())
      count = op.FindFields(selected.FieldName, selected.TableName, unhide, &found, false, false);
    break;
  }
  return count;
}

}  // namespace

TQVXAOGroupBy::TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                             const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAO(std::move(child), nullptr, "", "") {
  MarkGroupBy();
  MarkRowsMadeFromChildren();
  MutablePlanNote().Operator = TQVXPlanOperator::kGroup;
  TQVXAO& source = *Left();
  for (int32_t i = 0; i < source.LinkCount(); ++i) {
    // Every child column is reachable but hidden; FindGroupColumn is called with unhide set, so
    // the grouping columns it finds are the ones that can show.
    TQVXFieldLink& link = AddPassThroughLink(source, i);
    link.Hidden = true;
  }
  // With no GROUP BY fields, group_columns_ and group_field_names_ stay empty.
  if (group_by_fields == nullptr || group_by_fields->Count() == 0) return;
  for (int32_t i = 0; i < group_by_fields->Count(); ++i) {
    const TQVXSelectListItem& item = group_by_fields->Item(i);
    const int32_t found = FindGroupColumn(*this, item, select_list, true, group_columns_);
    if (found == 0)
      throw EQVXException(
          20245, "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
          {item.TableName, item.FieldName, i, found});
    if (!group_field_names_.empty()) group_field_names_ += ';';
    // The last entry of group_columns_ is the column just found, so fields A and B give the names
    // "A;B", the list CheckGroupBy is given later.
    group_field_names_ += Link(group_columns_[group_columns_.Count() - 1]).Name;
  }
  MutablePlanNote().Label = group_field_names_;
}

TQVXAOGroupBy::~TQVXAOGroupBy() = default;

std::vector<std::string> TQVXAOGroupBy::GroupColumnNamesIn(
    TQVXAO& child, const TQVXFields& group_by_fields, const std::vector<TQVXSelectListItem>& select_list) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(group_by_fields.Count()));
  TQVXIntegerArray found(0, 10, 100);
  for (int32_t i = 0; i < group_by_fields.Count(); ++i) {
    // Nothing is unhidden here: the grouping made over child unhides what it finds.
    if (FindGroupColumn(child, group_by_fields.Item(i), select_list, false, found) == 0) return {};
    names.push_back(child.Link(found[found.Count() - 1]).Name);
  }
  return names;
}

bool TQVXAOGroupBy::ChildIndexGivesOrder(TQVXAO& child, const std::vector<std::string>& column_names) {
  TQVXTable* table = child.ResultTable();
  if (column_names.empty() || !child.IsBaseTable() || table == nullptr || table->Cursor() == nullptr)
    return false;
  // The index must cover the columns in this order, each ascending and with case mode "CASE"; any
  // other child gives false.
  const std::vector<std::string> directions(column_names.size(), "ASC");
  const std::vector<std::string> case_modes(column_names.size(), "CASE");
  return table->Cursor()->HasIndexOnFields(column_names, directions, case_modes);
}

void TQVXAOGroupBy::CollectAggregates() {
  aggregates_.clear();
  // As the rows were accumulated through the expressions: HAVING first, then the columns.
  if (Condition() != nullptr && Condition()->Root() != nullptr) CollectAggregatesOf(*Condition()->Root());
  for (const TQVXFieldLink& link : AllLinks())
    if (link.IsAggregate && link.Expression && link.Expression->Root() != nullptr)
      CollectAggregatesOf(*link.Expression->Root());
}

void TQVXAOGroupBy::CollectAggregatesOf(TQVXExprNode& root) {
  // Only aggregates act on Accumulate; the others pass it to their operands, left to right.
  std::vector<TQVXExprNode*>& stack = collect_stack_;
  // collect_stack_ is a member, so each walk reuses its storage.
  stack.assign(1, &root);
  while (!stack.empty()) {
    TQVXExprNode* node = stack.back();
    stack.pop_back();
    if (auto* aggregate = dynamic_cast<TQVXExprNodeAggregated*>(node)) {
      aggregates_.push_back(aggregate);
      continue;
    }
    // Operands are pushed in reverse so they pop left to right; for SUM(x)+COUNT(y) this yields
    // SUM then COUNT. An aggregate's own operands are never walked.
    for (int32_t i = node->OperandCount() - 1; i >= 0; --i) stack.push_back(&node->Operand(i));
  }
}
void TQVXAOGroupBy::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool /*distinct*/) {
  // The plain items are checked before the base operation takes their names over.
  struct PlainItem {
    std::string table_name;
    std::string field_name;
  };
  // Names are taken before the base call, which may rewrite the items.
  std::vector<PlainItem> plain_items;
  for (const TQVXSelectListItem& item : select_list) {
    if (!item.IsExpression && !item.AllFields && !item.FieldName.empty())
      plain_items.push_back({item.TableName, item.FieldName});
  }
  TQVXAO::ExpandSelectList(select_list, false);
  if (select_list.empty()) return;
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    // Only visible expression columns are checked against the grouping names.
    if (!link.IsExpression || link.Hidden || !link.Expression) continue;
    if (!link.Expression->CheckGroupBy(group_field_names_))
      throw EQVXException(
          20269,
          "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
          "expression is not aggregate, but it uses fields not included into group fields",
          {link.Name, link.DisplayName});
  }
  for (const PlainItem& item : plain_items) {
    TQVXIntegerArray matches(0, 10, 100);
    if (FindFields(item.field_name, item.table_name, false, &matches, true, false) == 0)
      throw EQVXException(10341, "Cannot find field %s in table %s", {item.field_name, item.table_name});
    for (int32_t m = 0; m < matches.Count(); ++m) {
      // Every match of a plain item must be a grouping column, or the query fails with 10342.
      if (group_columns_.Contains(matches[m])) continue;
      throw EQVXException(
          10342,
          "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = "
          "%d, Found field name = '%s'",
          {item.table_name, item.field_name, matches[m], Link(matches[m]).Name});
    }
  }
}

void TQVXAOGroupBy::ResetAggregates() {
  if (Condition() != nullptr) Condition()->ResetAggregate();
  for (const TQVXFieldLink& link : AllLinks())
    if (link.IsAggregate && link.Expression) link.Expression->ResetAggregate();
}

bool TQVXAOGroupBy::CountsRowsOnly() const {
  // A HAVING condition reads the rows itself (its aggregates need not be COUNT(*)): no shortcut.
  if (Condition() != nullptr) return false;
  bool any = false;
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    if (!link.IsAggregate || !link.Expression) continue;
    if (!link.Expression->IsCountAll()) return false;
    any = true;
  }
  // With no aggregate column at all, any stays false.
  return any;
}

void TQVXAOGroupBy::ReturnAggregateStates() {
  // After this no collected aggregate points at a group's state.
  for (TQVXExprNodeAggregated* aggregate : aggregates_) aggregate->UseState(nullptr);
}

void TQVXAOGroupBy::StartRun() {
  at_end_ = false;
  SetKeptRow(nullptr);
  // The aggregate list is not rebuilt here, so CollectAggregates must have run first for the
  // states to line up.
  Left()->First();
  PlanKeptColumns();
  // A second pass starts afresh: the aggregates give the old groups' states back first.
  ReturnAggregateStates();
}

void TQVXAOGroupBy::PlanKeptColumns() {
  // The stored columns that pass a child column through are read from the group's last row.
  kept_links_.clear();
  key_links_.clear();
  last_row_.clear();
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    // last_row_ gets one slot per column; only plain visible pass-throughs of the child get a
    // value holder.
    last_row_.emplace_back();
    if (link.Hidden || link.IsExpression || link.SourceDataSet != nullptr || link.Child != Left()) continue;
    last_row_.back() = std::make_unique<TQVXVariant>();
    int32_t key_index = -1;
    // A column counts as a key column when its child field matches a grouping column's child
    // field; key_index is the position in the group key.
    for (int32_t g = 0; g < group_columns_.Count() && key_index < 0; ++g)
      if (Link(group_columns_[g]).SourceFieldNo == link.SourceFieldNo) key_index = g;
    if (key_index >= 0) {
      key_links_.push_back({i, static_cast<size_t>(key_index)});
    } else {
      kept_links_.push_back(i);
    }
  }
}

void TQVXAOGroupBy::ReadGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key) {
  // The key only grows to the grouping column count, never shrinks, and each slot is refilled from
  // the current child row.
  while (key.size() < static_cast<size_t>(group_columns_.Count()))
    key.push_back(std::make_unique<TQVXVariant>());
  for (int32_t i = 0; i < group_columns_.Count(); ++i)
    ReadOwnedValue(Link(group_columns_[i]).SourceFieldNo, *key[static_cast<size_t>(i)]);
}

int32_t TQVXAOGroupBy::OperandLink(TQVXExprNodeAggregated& aggregate) const {
  const auto* field =
      aggregate.OperandCount() == 1 ? dynamic_cast<TQVXExprNodeField*>(&aggregate.Operand(0)) : nullptr;
  // Only a single field operand of this operation's own columns counts; outer references and other
  // shapes give -1.
  if (field == nullptr || field->IsOuter() || field->Source() != this) return -1;
  return field->FieldNo() >= 0 && field->FieldNo() < LinkCount() ? field->FieldNo() : -1;
}

int32_t TQVXAOGroupBy::TableFieldOf(int32_t link_no) const {
  TQVXAO& child = *Left();
  const TQVXFieldLink& link = Link(link_no);
  // The column must pass a child column straight through, and that child column must be a plain
  // field of the child's result table; otherwise -1.
  if (link.Child != &child || link.IsExpression || link.SourceDataSet != nullptr) return -1;
  if (link.SourceFieldNo < 0 || link.SourceFieldNo >= child.LinkCount()) return -1;
  const TQVXFieldLink& child_link = child.Link(link.SourceFieldNo);
  if (child_link.IsExpression || child_link.SourceDataSet == nullptr ||
      child_link.SourceDataSet != child.ResultTable())
    return -1;
  return child_link.SourceFieldNo;
}

void TQVXAOGroupBy::NextHeldGroup() {
  SetKeptRow(nullptr);
  // After the last held group the run ends and the aggregates drop their group states.
  if (next_group_ >= ordered_groups_.size()) {
    at_end_ = true;
    ReturnAggregateStates();
    return;
  }
  TQVXGroupTable::Group& group = *ordered_groups_[next_group_++];
  // Position a in the group's states matches aggregates_ as CollectAggregates built it.
  for (size_t a = 0; a < aggregates_.size(); ++a) aggregates_[a]->UseState(&group.states[a]);
  // Each group is shown once: its values change hands rather than being copied.
  for (const KeyLink& key_link : key_links_)
    std::swap(last_row_[static_cast<size_t>(key_link.field_no)], group.key[key_link.key_index]);
  for (size_t k = 0; k < kept_links_.size(); ++k)
    std::swap(last_row_[static_cast<size_t>(kept_links_[k])], group.kept[k]);
  // The row is exposed only after all swaps are done, and it is cleared on entry.
  SetKeptRow(&last_row_);
}

}  // namespace qvx
