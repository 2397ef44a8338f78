/*
 * Chooses the grouping operator that takes ownership of child: TQVXAOWholeInputGroup when there
 * are no GROUP BY fields, TQVXAOIndexWalkGroupBy when the child is a base table whose index gives
 * the group order, else TQVXAOInMemoryGroupBy.
 */
#include "engine/statements/grouping_choice.h"

#include <string>
#include <utility>

#include "engine/executor/ao_group_in_memory.h"
#include "engine/executor/ao_group_index_walk.h"
#include "engine/executor/ao_group_whole_input.h"

namespace qvx {

std::unique_ptr<TQVXAOGroupBy> MakeGroupingOperator(std::unique_ptr<TQVXAO> child,
                                                    const TQVXFields* group_by_fields,
                                                    const std::vector<TQVXSelectListItem>& select_list) {
  // A null field list and an empty one are treated alike, so both take the whole-input operator.
  if (group_by_fields == nullptr || group_by_fields->Count() == 0)
    return std::make_unique<TQVXAOWholeInputGroup>(std::move(child), select_list);
  // Only a base table's own index can give the group order; no other child's names are looked up.
  if (child->IsBaseTable() &&
      TQVXAOGroupBy::ChildIndexGivesOrder(
          *child, TQVXAOGroupBy::GroupColumnNamesIn(*child, *group_by_fields, select_list)))
    return std::make_unique<TQVXAOIndexWalkGroupBy>(std::move(child), *group_by_fields, select_list);
  // Reached by any child that is not a base table, or whose index does not give the group order.
  return std::make_unique<TQVXAOInMemoryGroupBy>(std::move(child), *group_by_fields, select_list);
}

}  // namespace qvx
