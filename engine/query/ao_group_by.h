#pragma once
// TQVXAOGroupBy: the groups of GROUP BY and their aggregates, or the single group of an aggregate
// query without GROUP BY. The child delivers its rows sorted by the group columns, so a group's
// rows are adjacent; only one group's aggregate state is held at a time. A second cursor on the
// child's rows stays one row ahead and shows where a group ends without stepping back. HAVING is
// the operator's condition, tested on every finished group row.

#include <memory>
#include <string>
#include <vector>

#include "engine/query/ao.h"

namespace qvx {

class TQVXRecordCondition;

class TQVXAOGroupBy : public TQVXAO {
 public:
  // group_by_fields nullptr or empty: the whole input is one group.
  TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                const std::vector<TQVXSelectListItem>& select_list);

  ~TQVXAOGroupBy() override;

  void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) override;
  const std::string& GroupFieldNames() const { return group_field_names_; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return at_end_; }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }
  void FreeChildren() override;
  void ChildrenOpened() override;

 private:
  // The look-ahead cursor on the child's rows, in the child's order and with its row condition.
  void OpenLookAhead();
  void CloseLookAhead();
  // A base-table child's WHERE is evaluated by its table's cursor: the one condition is bound to
  // the cursor about to move, so that both cursors read the same rows.
  void BindChildCondition(TQVXTable& table);
  void MoveChild(bool first);
  void MoveLookAhead(bool first);
  void ResetAggregates();
  void AccumulateRow();
  // Accumulates the rows of the group the child stands on and leaves the child on its last row.
  void CollectGroup();
  // Whether the child's current row and the look-ahead row have equal group columns.
  bool SameGroup();
  // Every aggregate column is COUNT(*) and nothing else needs the rows.
  bool CountsRowsOnly() const;

  bool first_step_ = false;
  bool no_group_by_ = true;
  bool at_end_ = false;
  TQVXIntegerArray group_columns_{0, 10, 100};
  std::string group_field_names_;
  std::unique_ptr<TQVXTable> look_ahead_;
  // The look-ahead table's field number of each group column.
  std::vector<int32_t> look_ahead_field_nos_;
  // The child table's row condition (its WHERE), shared by both cursors; not owned.
  TQVXRecordCondition* child_condition_ = nullptr;
  // The table whose cursor the child's condition reads now.
  TQVXTable* bound_table_ = nullptr;
  TQVXVariant child_value_;
  TQVXVariant look_ahead_value_;
};

}  // namespace qvx
