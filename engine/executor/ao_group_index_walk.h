#pragma once
// TQVXAOIndexWalkGroupBy: GROUP BY over a base table with an index that leads with the group
// columns. The groups are read off that index in one walk over its entries (TQVXIndexWalkGroups),
// without stepping the child, and handed out in index order. Whether the walk can read every
// column the grouping needs is only known when it runs (the kept columns are named after the
// operator is made, the table's data must walk the index); where it cannot, the operator groups
// the child's rows as they arrive in that index's order, as TQVXAOSortedGroupBy does.

#include <memory>
#include <vector>

#include "engine/executor/ao_group_sorted.h"

namespace qvx {

class TQVXAOIndexWalkGroupBy : public TQVXAOSortedGroupBy {
 public:
  // As TQVXAOSortedGroupBy.
  TQVXAOIndexWalkGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields& group_by_fields,
                         const std::vector<TQVXSelectListItem>& select_list);
  ~TQVXAOIndexWalkGroupBy() override;

 protected:
  void InternalFirst() override;
  void InternalNext() override;

 private:
  // Reads the groups off the index in one walk over its entries; false, with nothing read, when
  // the child's rows cannot be read so.
  bool WalkChildIndex();

  // The groups were read off the index (walked_groups_), and are handed out in turn.
  bool walked_ = false;
  std::vector<std::unique_ptr<TQVXGroupTable::Group>> walked_groups_;
};

}  // namespace qvx
