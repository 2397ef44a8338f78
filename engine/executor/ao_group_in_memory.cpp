/*
 * Groups an unordered child's rows in a table of groups held in memory. InternalFirst plans the
 * run. It finds which aggregates take a plain child column as their operand and which kept columns
 * share that column, then reuses or rebuilds the table of groups. InternalNext fills the table
 * from every child row, on its first call of a run only, and then hands out the groups in the
 * table's order through NextHeldGroup. For each row the fill reads the key along planned routes,
 * points each aggregate at that group's state, feeds it, and overwrites the group's kept columns,
 * so a group ends up with its last row's values.
 */
#include "engine/executor/ao_group_in_memory.h"

#include <string>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXAOInMemoryGroupBy::TQVXAOInMemoryGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields& group_by_fields,
                                             const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAOGroupBy(std::move(child), &group_by_fields, select_list) {}

TQVXAOInMemoryGroupBy::~TQVXAOInMemoryGroupBy() = default;

void TQVXAOInMemoryGroupBy::InternalFirst() {
  StartRun();
  MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupInMemory;
  CollectAggregates();
  operand_child_fields_.clear();
  operand_values_.clear();
  for (TQVXExprNodeAggregated* aggregate : aggregates_) {
    // An operand qualifies only when its link passes a stored column of Left() straight through,
    // not an expression and not a column of another data set. Any other operand gets -1, and the
    // aggregate evaluates it through this operator's row.
    const int32_t operand_link = OperandLink(*aggregate);
    const bool passed_through = operand_link >= 0 && Link(operand_link).Child == Left() &&
                                !Link(operand_link).IsExpression &&
                                Link(operand_link).SourceDataSet == nullptr;
    operand_child_fields_.push_back(passed_through ? Link(operand_link).SourceFieldNo : -1);
    operand_values_.push_back(std::make_unique<TQVXVariant>());
  }
  kept_operands_.clear();
  // For each kept column, takes the first aggregate whose operand reads the same child field. For
  // example, with SUM(price) and price kept, that column copies the value SUM was given instead of
  // being read a second time.
  for (const int32_t link_no : kept_links_) {
    int32_t operand = -1;
    for (size_t a = 0; a < operand_child_fields_.size() && operand < 0; ++a)
      if (operand_child_fields_[a] >= 0 && operand_child_fields_[a] == Link(link_no).SourceFieldNo)
        operand = static_cast<int32_t>(a);
    kept_operands_.push_back(operand);
  }
  std::vector<std::string> column_names;
  for (int32_t g = 0; g < group_columns_.Count(); ++g) column_names.push_back(Link(group_columns_[g]).Name);
  const TQVXEngineOptions& options =
      ResultTable() != nullptr ? ResultTable()->EngineOptions() : TQVXDataSet::UnboundEngineOptions();
  // A tree run again finds the table of the last run, whose groups' memory serves the new ones.
  if (group_table_ == nullptr || !group_table_->Fits(column_names, kept_links_.size(), aggregates_.size()) ||
      group_table_->NumbersHashed() != options.GroupKeysHashed)
    group_table_ = std::make_unique<TQVXGroupTable>(std::move(column_names), kept_links_.size(),
                                                    aggregates_.size(), options.GroupKeysHashed);
  // InternalFirst calls InternalNext, so the table is filled and the first group is ready once
  // First returns.
  first_step_ = true;
  InternalNext();
}

void TQVXAOInMemoryGroupBy::InternalNext() {
  // The fill happens once per run, and later calls only step through the held groups.
  if (first_step_) FillGroupTable();
  first_step_ = false;
  NextHeldGroup();
}

void TQVXAOInMemoryGroupBy::ReadRoutedGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key) {
  while (key.size() < key_routes_.size()) key.push_back(std::make_unique<TQVXVariant>());
  for (size_t i = 0; i < key_routes_.size(); ++i) {
    TQVXVariant& value = *key[i];
    key_routes_[i].Read(value);
    OwnValue(value);
  }
}

void TQVXAOInMemoryGroupBy::PlanRoutes() {
  TQVXAO& child = *Left();
  key_routes_.resize(static_cast<size_t>(group_columns_.Count()));
  for (int32_t i = 0; i < group_columns_.Count(); ++i)
    key_routes_[static_cast<size_t>(i)].Plan(child, Link(group_columns_[i]).SourceFieldNo);
  operand_routes_.resize(operand_child_fields_.size());
  for (size_t a = 0; a < operand_child_fields_.size(); ++a)
    if (operand_child_fields_[a] >= 0) operand_routes_[a].Plan(child, operand_child_fields_[a]);
  kept_routes_.resize(kept_links_.size());
  for (size_t k = 0; k < kept_links_.size(); ++k)
    if (kept_operands_[k] < 0) kept_routes_[k].Plan(child, Link(kept_links_[k]).SourceFieldNo);
}

void TQVXAOInMemoryGroupBy::FillGroupTable() {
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
      // While the state is set, the aggregate adds into this group. The guard points every
      // aggregate back at its own state when the fill ends or fails.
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
        // This kept column is the same child column as that aggregate's operand, which this row
        // has already read.
        CopyValueInto(*group.kept[k], *operand_values_[static_cast<size_t>(kept_operands_[k])]);
        continue;
      }
      TQVXVariant& kept = *group.kept[k];
      kept_routes_[k].Read(kept);
      OwnValue(kept);
    }
  }
  // The groups come out in key order into ordered_groups_. next_group_ at 0 makes NextHeldGroup
  // start with the first of them.
  group_table_->Ordered(ordered_groups_);
  MutablePlanNote().GroupKeysHashed = group_table_->FoundByNumbers();
  next_group_ = 0;
}

}  // namespace qvx
