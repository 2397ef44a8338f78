#pragma once
// TQVXAOSortedGroupBy: GROUP BY over a child that delivers its rows in the order of the group
// columns: the operator asks its child, a base table with an index that gives that order, for
// it when it is made. A group's rows are adjacent, so only one group's aggregate state is held at
// a time; a group ends at the first row whose group columns differ from the group's own, and its
// row shows the columns of its last row.

#include <memory>
#include <vector>

#include "engine/executor/ao_group_by.h"

namespace qvx {

class TQVXAOSortedGroupBy : public TQVXAOGroupBy {
 public:
  // group_by_fields names at least one column, and an index of child's base table leads with
  // those columns (ChildIndexGivesOrder).
  TQVXAOSortedGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields& group_by_fields,
                      const std::vector<TQVXSelectListItem>& select_list);
  ~TQVXAOSortedGroupBy() override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool ReadsLeftAsStream() const override { return true; }

  // Groups the child's rows as they arrive, from the first group on.
  void GroupArrivingRows();

 private:
  // Accumulates the rows of the group the child stands on and leaves the child on the first row
  // of the next group (or at its end); the group's last row is kept in last_row_.
  void CollectGroup();
  // Whether the two rows' keys are equal, nulls folded (both null equal). The rows of a group
  // are adjacent and key equality is an equivalence, so each row is compared with the row
  // before it rather than with the group's first.
  bool SameGroup(const std::vector<std::unique_ptr<TQVXVariant>>& previous,
                 const std::vector<std::unique_ptr<TQVXVariant>>& current);
  // Keeps the stored pass-through columns of the child's current row that no group column reads.
  void KeepRow();
  // The group's last row's key values become its kept group columns.
  void KeepLastKey(std::vector<std::unique_ptr<TQVXVariant>>& last_key);
  void NextArrivingGroup();

  // The keys of two adjacent rows: the row the child stands on (row_key_) and the one before it.
  // They trade places row by row, so no key is copied twice.
  std::vector<std::unique_ptr<TQVXVariant>> row_key_;
  std::vector<std::unique_ptr<TQVXVariant>> previous_key_;
};

}  // namespace qvx
