#pragma once
// TQVXAOGroupBy: what every grouping operator shares, whichever way it finds its groups. It
// passes every column of its child through (hidden until named), resolves the GROUP BY columns
// among them (or a select-list alias that names one), checks the select list against them, and
// evaluates the select list's aggregates and HAVING, which is the operator's condition, tested on
// every finished group row. The output row's stored columns are those of the group's last row.
// The strategies derive from it, one class each, and are chosen where the statement is planned
// (MakeGroupingOperator): the index walk of the child's table (ao_group_index_walk.h), the rows
// of a child that delivers them in group order (ao_group_sorted.h), the table of groups held in
// memory (ao_group_in_memory.h) and the single group of an aggregate query without GROUP BY
// (ao_group_whole_input.h). Each reads every row of its input once.

#include <memory>
#include <string>
#include <vector>

#include "engine/executor/ao.h"
#include "engine/executor/expr_node_aggregated.h"
#include "engine/executor/unsorted_groups.h"
#include "engine/expressions/expression.h"

namespace qvx {

class TQVXAOGroupBy : public TQVXAO {
 public:
  ~TQVXAOGroupBy() override;

  void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) override;
  const std::string& GroupFieldNames() const { return group_field_names_; }

  // The names of the columns that the group columns of group_by_fields pass through from child,
  // found as a grouping over child finds them: a grouping passes every column of its child on
  // under the child's name, so a name finds the same columns in either. Empty where a column is
  // found nowhere (the grouping's construction refuses it).
  static std::vector<std::string> GroupColumnNamesIn(TQVXAO& child, const TQVXFields& group_by_fields,
                                                     const std::vector<TQVXSelectListItem>& select_list);
  // Whether an ascending, case-sensitive index of child's base table leads with the columns named.
  static bool ChildIndexGivesOrder(TQVXAO& child, const std::vector<std::string>& column_names);

 protected:
  // group_by_fields nullptr or empty: the whole input is one group.
  TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                const std::vector<TQVXSelectListItem>& select_list);

  bool InternalEof() override { return at_end_; }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }

  // The aggregate nodes of the columns and of HAVING, in the order the rows are accumulated.
  // A kept tree collects them at each run: the walk's stack stays for the next.
  void CollectAggregates();
  void ResetAggregates();
  // Defined inline below, as the per-row steps: each strategy calls them once a row.
  void AccumulateRow();
  // Points the aggregates at their own states again.
  void ReturnAggregateStates();
  // Every aggregate column is COUNT(*) and nothing else needs the rows.
  bool CountsRowsOnly() const;

  // What every run over GROUP BY columns does first: the child on its first row, the kept
  // columns planned, the aggregates on their own states.
  void StartRun();
  // Sorts the stored pass-through columns into those a group column reads (key_links_) and the
  // others (kept_links_), and gives each a place in last_row_.
  void PlanKeptColumns();
  // The child's column child_field_no of its current row into value, as a copy of its own.
  void ReadOwnedValue(int32_t child_field_no, TQVXVariant& value);
  // Keeps the variant's value as its own copy once read.
  void OwnValue(TQVXVariant& value);
  // The child's current group columns into key.
  void ReadGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key);
  // The table field that link link_no passes through from the child's base table; -1 for none.
  int32_t TableFieldOf(int32_t link_no) const;
  // The link of this operator's row that the aggregate's one operand is, when that operand is
  // nothing but a column of the row; -1 otherwise.
  int32_t OperandLink(TQVXExprNodeAggregated& aggregate) const;

  // Groups held whole (ordered_groups_) are handed out in turn: steps to the next; at_end_ after
  // the last.
  void NextHeldGroup();

  bool at_end_ = false;
  TQVXIntegerArray group_columns_{0, 10, 100};
  std::string group_field_names_;
  // Per link: the group's last row's value of each stored pass-through column.
  std::vector<std::unique_ptr<TQVXVariant>> last_row_;
  // The kept links that no group column reads, copied row by row.
  std::vector<int32_t> kept_links_;
  // The kept links that a group column reads, and that column's place in the key: they take the
  // last row's key when the group ends.
  struct KeyLink {
    int32_t field_no;
    size_t key_index;
  };
  std::vector<KeyLink> key_links_;
  std::vector<TQVXExprNodeAggregated*> aggregates_;
  std::vector<TQVXGroupTable::Group*> ordered_groups_;
  size_t next_group_ = 0;
  TQVXVariant read_value_;

 private:
  void CollectAggregatesOf(TQVXExprNode& root);

  std::vector<TQVXExprNode*> collect_stack_;
};

inline void TQVXAOGroupBy::AccumulateRow() {
  if (Condition() != nullptr) Condition()->Accumulate();
  for (const TQVXFieldLink& link : AllLinks())
    if (link.IsAggregate && link.Expression) link.Expression->Accumulate();
}

inline void TQVXAOGroupBy::ReadOwnedValue(int32_t child_field_no, TQVXVariant& value) {
  // Read straight into place: a column read from a row's buffer arrives as the value's own copy.
  Left()->GetFieldValue(value, child_field_no, true);
  OwnValue(value);
}

inline void TQVXAOGroupBy::OwnValue(TQVXVariant& value) {
  if (value.NotOwned() == 0 || value.IsNull()) return;
  // A lent value's bytes go when the child moves on: the value keeps a copy (in place for a
  // fixed-size value).
  value.SetData(value.Data(), value.DataSize(), value.BaseType(), true);
}

}  // namespace qvx
