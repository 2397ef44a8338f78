#include "engine/executor/ao_group_by.h"

#include <cstring>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/index_walk_groups.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXAOGroupBy::TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                             const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAO(std::move(child), nullptr, "", "") {
  no_group_by_ = group_by_fields == nullptr || group_by_fields->Count() == 0;
  MarkGroupBy();
  MarkRowsMadeFromChildren();
  MutablePlanNote().Operator = TQVXPlanOperator::kGroup;
  TQVXAO& source = *Left();
  for (int32_t i = 0; i < source.LinkCount(); ++i) {
    TQVXFieldLink& link = AddPassThroughLink(source, i);
    link.Hidden = true;
  }
  if (no_group_by_) return;
  for (int32_t i = 0; i < group_by_fields->Count(); ++i) {
    const TQVXSelectListItem& item = group_by_fields->Item(i);
    int32_t found = FindFields(item.FieldName, item.TableName, true, &group_columns_, false, false);
    if (found == 0) {
      for (const TQVXSelectListItem& selected : select_list) {
        if (selected.Alias.empty() ||
            rtl::AnsiUpperCase(selected.Alias) != rtl::AnsiUpperCase(item.FieldName))
          continue;
        const bool aggregate =
            selected.IsExpression && selected.Expression && selected.Expression->IsAggregated();
        if (!aggregate && !selected.FieldName.empty())
          found = FindFields(selected.FieldName, selected.TableName, true, &group_columns_, false, false);
        break;
      }
    }
    if (found == 0)
      throw EQVXException(
          20245, "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
          {item.TableName, item.FieldName, i, found});
    if (!group_field_names_.empty()) group_field_names_ += ';';
    group_field_names_ += Link(group_columns_[group_columns_.Count() - 1]).Name;
  }
  unsorted_ = !ChildIndexGivesGroupOrder();
  if (!unsorted_) source.SetOrder(group_field_names_, "", "");
  MutablePlanNote().Label = group_field_names_;
}

bool TQVXAOGroupBy::ChildIndexGivesGroupOrder() {
  TQVXAO& child = *Left();
  TQVXTable* table = child.ResultTable();
  if (!child.IsBaseTable() || table == nullptr || table->Cursor() == nullptr) return false;
  const std::vector<std::string> names = SplitFieldNames(group_field_names_);
  const std::vector<std::string> directions(names.size(), "ASC");
  const std::vector<std::string> case_modes(names.size(), "CASE");
  return table->Cursor()->HasIndexOnFields(names, directions, case_modes);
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
  stack.assign(1, &root);
  while (!stack.empty()) {
    TQVXExprNode* node = stack.back();
    stack.pop_back();
    if (auto* aggregate = dynamic_cast<TQVXExprNodeAggregated*>(node)) {
      aggregates_.push_back(aggregate);
      continue;
    }
    for (int32_t i = node->OperandCount() - 1; i >= 0; --i) stack.push_back(&node->Operand(i));
  }
}

void TQVXAOGroupBy::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool /*distinct*/) {
  // The plain items are checked before the base operation takes their names over.
  struct PlainItem {
    std::string table_name;
    std::string field_name;
  };
  std::vector<PlainItem> plain_items;
  for (const TQVXSelectListItem& item : select_list) {
    if (!item.IsExpression && !item.AllFields && !item.FieldName.empty())
      plain_items.push_back({item.TableName, item.FieldName});
  }
  TQVXAO::ExpandSelectList(select_list, false);
  if (select_list.empty()) return;
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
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

void TQVXAOGroupBy::AccumulateRow() {
  if (Condition() != nullptr) Condition()->Accumulate();
  for (const TQVXFieldLink& link : AllLinks())
    if (link.IsAggregate && link.Expression) link.Expression->Accumulate();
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
  return any;
}

TQVXAOGroupBy::~TQVXAOGroupBy() = default;

void TQVXAOGroupBy::ReadGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key) {
  while (key.size() < static_cast<size_t>(group_columns_.Count()))
    key.push_back(std::make_unique<TQVXVariant>());
  for (int32_t i = 0; i < group_columns_.Count(); ++i)
    ReadOwnedValue(Link(group_columns_[i]).SourceFieldNo, *key[static_cast<size_t>(i)]);
}

void TQVXAOGroupBy::ReadOwnedValue(int32_t child_field_no, TQVXVariant& value) {
  // Read straight into place: a column read from a row's buffer arrives as the value's own copy.
  Left()->GetFieldValue(value, child_field_no, true);
  OwnValue(value);
}

void TQVXAOGroupBy::ReadOwnedValue(TQVXColumnRoute& route, TQVXVariant& value) {
  route.Read(value);
  OwnValue(value);
}

void TQVXAOGroupBy::ReadRoutedGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key) {
  while (key.size() < key_routes_.size()) key.push_back(std::make_unique<TQVXVariant>());
  for (size_t i = 0; i < key_routes_.size(); ++i) ReadOwnedValue(key_routes_[i], *key[i]);
}

void TQVXAOGroupBy::PlanRoutes() {
  TQVXAO& child = *Left();
  key_routes_.resize(static_cast<size_t>(group_columns_.Count()));
  for (int32_t i = 0; i < group_columns_.Count(); ++i)
    key_routes_[static_cast<size_t>(i)].Plan(child, Link(group_columns_[i]).SourceFieldNo);
  operand_routes_.resize(operand_child_fields_.size());
  for (size_t a = 0; a < operand_child_fields_.size(); ++a)
    if (operand_child_fields_[a] >= 0) operand_routes_[a].Plan(child, operand_child_fields_[a]);
}

void TQVXAOGroupBy::OwnValue(TQVXVariant& value) {
  if (value.NotOwned() == 0 || value.IsNull()) return;
  // A lent value's bytes go when the child moves on: the value keeps a copy.
  read_value_.Assign(value, false);
  value.Assign(read_value_, true);
}

bool TQVXAOGroupBy::SameGroup(const std::vector<std::unique_ptr<TQVXVariant>>& previous,
                              const std::vector<std::unique_ptr<TQVXVariant>>& current) {
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    if (!SameGroupValue(*previous[static_cast<size_t>(i)], *current[static_cast<size_t>(i)],
                        Link(group_columns_[i]).Name))
      return false;
  }
  return true;
}

void TQVXAOGroupBy::KeepRow() {
  for (const int32_t field_no : kept_links_)
    ReadOwnedValue(Link(field_no).SourceFieldNo, *last_row_[static_cast<size_t>(field_no)]);
}

void TQVXAOGroupBy::KeepLastKey(std::vector<std::unique_ptr<TQVXVariant>>& last_key) {
  // The key read from the last row holds exactly what a copy of its columns would: the values
  // change hands, and the key's place gets a variant that the next row's key overwrites.
  for (const KeyLink& key_link : key_links_)
    std::swap(last_row_[static_cast<size_t>(key_link.field_no)], last_key[key_link.key_index]);
}

void TQVXAOGroupBy::CollectGroup() {
  TQVXAO& child = *Left();
  for (;;) {
    AccumulateRow();
    KeepRow();
    child.Next();
    if (child.Eof()) {
      KeepLastKey(row_key_);
      return;
    }
    std::swap(previous_key_, row_key_);
    ReadGroupKey(row_key_);
    if (!SameGroup(previous_key_, row_key_)) {
      KeepLastKey(previous_key_);
      return;
    }
  }
}

void TQVXAOGroupBy::InternalFirst() {
  at_end_ = false;
  SetKeptRow(nullptr);
  // The whole input's one group steps the child itself, where it steps it at all.
  if (!no_group_by_) Left()->First();
  if (!no_group_by_) {
    // The stored columns that pass a child column through are read from the group's last row.
    kept_links_.clear();
    key_links_.clear();
    last_row_.clear();
    for (int32_t i = 0; i < LinkCount(); ++i) {
      const TQVXFieldLink& link = Link(i);
      last_row_.emplace_back();
      if (link.Hidden || link.IsExpression || link.SourceDataSet != nullptr || link.Child != Left()) continue;
      last_row_.back() = std::make_unique<TQVXVariant>();
      int32_t key_index = -1;
      for (int32_t g = 0; g < group_columns_.Count() && key_index < 0; ++g)
        if (Link(group_columns_[g]).SourceFieldNo == link.SourceFieldNo) key_index = g;
      if (key_index >= 0) {
        key_links_.push_back({i, static_cast<size_t>(key_index)});
      } else {
        kept_links_.push_back(i);
      }
    }
    // A second pass starts afresh: the aggregates give the old groups' states back first.
    ReturnAggregateStates();
    walked_groups_.clear();
    walked_ = !unsorted_ && WalkChildIndex();
    MutablePlanNote().Strategy = walked_     ? TQVXPlanStrategy::kGroupIndexWalk
                                 : unsorted_ ? TQVXPlanStrategy::kGroupInMemory
                                             : TQVXPlanStrategy::kGroupSorted;
    if (unsorted_) {
      CollectAggregates();
      operand_child_fields_.clear();
      operand_values_.clear();
      for (TQVXExprNodeAggregated* aggregate : aggregates_) {
        const int32_t operand_link = OperandLink(*aggregate);
        const bool passed_through = operand_link >= 0 && Link(operand_link).Child == Left() &&
                                    !Link(operand_link).IsExpression &&
                                    Link(operand_link).SourceDataSet == nullptr;
        operand_child_fields_.push_back(passed_through ? Link(operand_link).SourceFieldNo : -1);
        operand_values_.push_back(std::make_unique<TQVXVariant>());
      }
      kept_operands_.clear();
      for (const int32_t link_no : kept_links_) {
        int32_t operand = -1;
        for (size_t a = 0; a < operand_child_fields_.size() && operand < 0; ++a)
          if (operand_child_fields_[a] >= 0 && operand_child_fields_[a] == Link(link_no).SourceFieldNo)
            operand = static_cast<int32_t>(a);
        kept_operands_.push_back(operand);
      }
      std::vector<std::string> column_names;
      for (int32_t g = 0; g < group_columns_.Count(); ++g)
        column_names.push_back(Link(group_columns_[g]).Name);
      group_table_ =
          std::make_unique<TQVXGroupTable>(std::move(column_names), kept_links_.size(), aggregates_.size());
    } else if (!walked_ && !Left()->Eof()) {
      ReadGroupKey(row_key_);
    }
  }
  if (no_group_by_) MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupWhole;
  first_step_ = true;
  InternalNext();
}

int32_t TQVXAOGroupBy::OperandLink(TQVXExprNodeAggregated& aggregate) const {
  const auto* field =
      aggregate.OperandCount() == 1 ? dynamic_cast<TQVXExprNodeField*>(&aggregate.Operand(0)) : nullptr;
  if (field == nullptr || field->IsOuter() || field->Source() != this) return -1;
  return field->FieldNo() >= 0 && field->FieldNo() < LinkCount() ? field->FieldNo() : -1;
}

int32_t TQVXAOGroupBy::TableFieldOf(int32_t link_no) const {
  TQVXAO& child = *Left();
  const TQVXFieldLink& link = Link(link_no);
  if (link.Child != &child || link.IsExpression || link.SourceDataSet != nullptr) return -1;
  if (link.SourceFieldNo < 0 || link.SourceFieldNo >= child.LinkCount()) return -1;
  const TQVXFieldLink& child_link = child.Link(link.SourceFieldNo);
  if (child_link.IsExpression || child_link.SourceDataSet == nullptr ||
      child_link.SourceDataSet != child.ResultTable())
    return -1;
  return child_link.SourceFieldNo;
}

bool TQVXAOGroupBy::WalkChildIndex() {
  TQVXAO& child = *Left();
  TQVXTable* table = child.ResultTable();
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
    if (field_no < 0) field_no = TQVXIndexWalkGroups::kAccumulates;
    plan.aggregate_fields.push_back(field_no);
    reads_view = reads_view || (field_no == TQVXIndexWalkGroups::kAccumulates && !aggregate->IsCountAll());
  }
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
  if (reads_view) SetKeptRow(&walk.View());
  if (!table_data->WalkIndex(cursor, walk)) return false;
  walk.Finish();
  SetKeptRow(nullptr);
  return_states.Dismiss();
  ordered_groups_.clear();
  for (const auto& group : walked_groups_) ordered_groups_.push_back(group.get());
  next_group_ = 0;
  return true;
}

bool TQVXAOGroupBy::SearchWalkAllowed() const {
  const TQVXTable* table = Left()->ResultTable();
  const TQVXLocalCursor* cursor = table != nullptr ? table->Cursor() : nullptr;
  const TQVXBaseSession* session = cursor != nullptr ? cursor->Session() : nullptr;
  return EngineOptionsOf(session != nullptr ? session->EngineHooks() : nullptr).AggregateSearchWalk;
}

bool TQVXAOGroupBy::ChildRowUnread() {
  if (!StreamsToReadOnceReader()) return false;
  if (holds_subquery_ < 0) holds_subquery_ = SubqueryNotes().empty() ? 0 : 1;
  return holds_subquery_ == 0;
}

bool TQVXAOGroupBy::WalkWholeInput() {
  TQVXAO& child = *Left();
  TQVXTable* table = child.ResultTable();
  if (Condition() != nullptr || !child.IsBaseTable() || table == nullptr || table->Cursor() == nullptr)
    return false;
  TQVXLocalCursor& cursor = *table->Cursor();
  TQVXTableData* table_data = cursor.AttachedTableData();
  if (table_data == nullptr || table_data->FieldManager() == nullptr || !SearchWalkAllowed()) return false;
  // The rows of a table that nothing restricts are counted without reading one.
  if (!cursor.IsRestricted() && CountsRowsOnly()) return false;
  CollectAggregates();
  // Each aggregate takes what it would read through the child's row: the table field's bytes as
  // the table's data set gives them.
  const TQVXFieldDefs& defs = table_data->FieldManager()->FieldDefs();
  const bool extremes_as_numbers =
      EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr)
          .SearchWalkExtremesAsNumbers;
  walk_operands_.clear();
  walk_extremes_.assign(aggregates_.size(), TWalkExtreme());
  for (size_t a = 0; a < aggregates_.size(); ++a) {
    TQVXExprNodeAggregated* aggregate = aggregates_[a];
    if (aggregate->IsCountAll()) {
      walk_operands_.emplace_back();
      continue;
    }
    const int32_t operand_link = OperandLink(*aggregate);
    const int32_t field_no = operand_link >= 0 ? TableFieldOf(operand_link) : -1;
    if (field_no < 0 || field_no >= defs.GetCount()) return false;
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    // A BLOB's value is no part of the record buffer.
    if (IsBlobBaseType(def.BaseType())) return false;
    walk_operands_.push_back(TQVXRowField::InRecord(field_no, def));
    // Two integers of one column compare as their numbers do.
    const uint8_t op = aggregate->Operator();
    if (extremes_as_numbers && (op == opAggMin || op == opAggMax) &&
        (def.BaseType() == bdtInt32 || def.BaseType() == bdtInt64) &&
        walk_operands_.back().Size() == FixedBaseTypeSize(def.BaseType())) {
      walk_extremes_[a].Used = true;
      walk_extremes_[a].Max = op == opAggMax;
    }
  }
  ResetAggregates();
  TQVXVariant& value = read_value_;
  const bool walked = table_data->VisitQualifyingRecords(cursor, [&](const uint8_t* row) {
    for (size_t a = 0; a < aggregates_.size(); ++a) {
      TQVXExprNodeAggregated& aggregate = *aggregates_[a];
      if (aggregate.IsCountAll()) {
        aggregate.Accumulate();
        continue;
      }
      const TQVXRowField& field = walk_operands_[a];
      TWalkExtreme& extreme = walk_extremes_[a];
      if (extreme.Used) {
        // A null is passed over, and only a value past the extreme replaces it, as the
        // aggregate accumulates them.
        if (field.IsNull(row)) continue;
        const uint8_t* bytes = field.Data(row);
        const int64_t x = field.Type() == bdtInt32 ? LoadValue<int32_t>(bytes) : LoadValue<int64_t>(bytes);
        if (extreme.Found && (extreme.Max ? x <= extreme.Best : x >= extreme.Best)) continue;
        extreme.Found = true;
        extreme.Best = x;
        std::memcpy(extreme.Bytes, bytes, static_cast<size_t>(field.Size()));
        continue;
      }
      if (field.IsNull(row)) {
        value.Clear();
      } else {
        value.SetData(field.Data(row), field.Size(), field.Type(), true);
      }
      aggregate.AccumulateValue(value);
    }
  });
  // The extreme goes to its aggregate as the one value that changed it last would have.
  for (size_t a = 0; walked && a < aggregates_.size(); ++a) {
    const TWalkExtreme& extreme = walk_extremes_[a];
    if (!extreme.Found) continue;
    const TQVXRowField& field = walk_operands_[a];
    value.SetData(extreme.Bytes, field.Size(), field.Type(), true);
    aggregates_[a]->AccumulateValue(value);
  }
  return walked;
}

void TQVXAOGroupBy::ReturnAggregateStates() {
  for (TQVXExprNodeAggregated* aggregate : aggregates_) aggregate->UseState(nullptr);
}

void TQVXAOGroupBy::FillGroupTable() {
  TQVXAO& child = *Left();
  // A failed fill leaves no aggregate pointing into the table of groups.
  rtl::ScopeGuard return_states([this] { ReturnAggregateStates(); });
  group_table_->Clear();
  // Every row reads the same columns: their way down the child's operators is found once.
  PlanRoutes();
  for (; !child.Eof(); child.Next()) {
    ReadRoutedGroupKey(row_key_);
    TQVXGroupTable::Group& group = group_table_->Take(row_key_);
    for (size_t a = 0; a < aggregates_.size(); ++a) {
      aggregates_[a]->UseState(&group.states[a]);
      // What the operand would read through this operator's row: the child's column.
      if (operand_child_fields_[a] >= 0) {
        TQVXVariant& operand = *operand_values_[a];
        operand_routes_[a].Read(operand);
        aggregates_[a]->AccumulateValue(operand);
      } else {
        aggregates_[a]->Accumulate();
      }
    }
    for (size_t k = 0; k < kept_links_.size(); ++k) {
      if (kept_operands_[k] >= 0) {
        group.kept[k]->Assign(*operand_values_[static_cast<size_t>(kept_operands_[k])], true);
        continue;
      }
      ReadOwnedValue(Link(kept_links_[k]).SourceFieldNo, *group.kept[k]);
    }
  }
  ordered_groups_ = group_table_->Ordered();
  next_group_ = 0;
}

void TQVXAOGroupBy::NextTableGroup() {
  SetKeptRow(nullptr);
  if (next_group_ >= ordered_groups_.size()) {
    at_end_ = true;
    ReturnAggregateStates();
    return;
  }
  TQVXGroupTable::Group& group = *ordered_groups_[next_group_++];
  for (size_t a = 0; a < aggregates_.size(); ++a) aggregates_[a]->UseState(&group.states[a]);
  // Each group is shown once: its values change hands rather than being copied.
  for (const KeyLink& key_link : key_links_)
    std::swap(last_row_[static_cast<size_t>(key_link.field_no)], group.key[key_link.key_index]);
  for (size_t k = 0; k < kept_links_.size(); ++k)
    std::swap(last_row_[static_cast<size_t>(kept_links_[k])], group.kept[k]);
  SetKeptRow(&last_row_);
}

void TQVXAOGroupBy::InternalNext() {
  TQVXAO& child = *Left();
  if (no_group_by_) {
    if (!first_step_) {
      at_end_ = true;
      return;
    }
    first_step_ = false;
    // Where a reader of the row may read the child's columns, the child stands on its first row
    // after the group is made, as it always did.
    const bool child_row_unread = SearchWalkAllowed() && ChildRowUnread();
    if (WalkWholeInput()) {
      MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupSearchWalk;
      if (!child_row_unread) child.First();
      return;
    }
    if (CountsRowsOnly()) {
      if (!child_row_unread) child.First();
      for (const TQVXFieldLink& link : AllLinks())
        if (link.IsAggregate && link.Expression) link.Expression->SetRowCount(child.RecordCount());
      return;
    }
    ResetAggregates();
    for (child.First(); !child.Eof(); child.Next()) AccumulateRow();
    if (!child_row_unread) child.First();
    return;
  }
  if (unsorted_ || walked_) {
    if (unsorted_ && first_step_) FillGroupTable();
    first_step_ = false;
    NextTableGroup();
    return;
  }
  // The child stands on the first row of the next group (row_key_ holds its group columns).
  first_step_ = false;
  SetKeptRow(nullptr);
  ResetAggregates();
  if (child.Eof()) {
    at_end_ = true;
    return;
  }
  CollectGroup();
  SetKeptRow(&last_row_);
}

}  // namespace qvx
