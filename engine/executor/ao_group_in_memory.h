#pragma once
// TQVXAOInMemoryGroupBy: GROUP BY over a child that hands its rows over as it makes them, in no
// order of the group columns. Each row goes to its group in a table of groups held in memory
// (TQVXGroupTable), which gives the groups in key order at the end: the order a sort of the rows
// would give, with each group's rows taken in the order they came. A group's row shows the
// columns of its last row. The child's row columns that every row reads (the group columns, the
// kept columns and the aggregates' plain column operands) are found down the child's operators
// once per run. The table of groups stays from run to run of a kept tree, so that its groups'
// memory serves the next run's groups.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/executor/ao_group_by.h"
#include "engine/executor/column_route.h"

namespace qvx {

class TQVXAOInMemoryGroupBy : public TQVXAOGroupBy {
 public:
  // group_by_fields names at least one column.
  TQVXAOInMemoryGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields& group_by_fields,
                        const std::vector<TQVXSelectListItem>& select_list);
  ~TQVXAOInMemoryGroupBy() override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool ReadsLeftAsStream() const override { return true; }

 private:
  // Reads every row of the child into the table of groups.
  void FillGroupTable();
  // Plans the routes of the group columns and operands that FillGroupTable reads on every row.
  void PlanRoutes();
  // The child's current group columns into key, along key_routes_.
  void ReadRoutedGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key);

  bool first_step_ = false;
  std::vector<std::unique_ptr<TQVXVariant>> row_key_;
  std::unique_ptr<TQVXGroupTable> group_table_;
  // Per aggregate of the table of groups: the child's column that is its operand, read and handed
  // to it directly (-1: it evaluates its operand itself).
  std::vector<int32_t> operand_child_fields_;
  // The row's value of each such operand, and per kept column the aggregate whose operand is the
  // same column of the child (-1: none), so that a column is read once per row.
  std::vector<std::unique_ptr<TQVXVariant>> operand_values_;
  std::vector<int32_t> kept_operands_;
  // While the table of groups fills: the routes of the group columns and of the operands read
  // directly (in operand_child_fields_'s places; unplanned where it holds -1).
  std::vector<TQVXColumnRoute> key_routes_;
  std::vector<TQVXColumnRoute> operand_routes_;
  // The kept columns' routes (unplanned where an operand's value serves).
  std::vector<TQVXColumnRoute> kept_routes_;
};

}  // namespace qvx
