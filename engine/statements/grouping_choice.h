#pragma once
// MakeGroupingOperator: the grouping operator a SELECT block puts over its FROM tree (child),
// with its strategy chosen from what planning knows. No GROUP BY columns: the single group of the
// whole input. GROUP BY columns that lead an ascending, case-sensitive index of a base-table
// child: the groups read off that index (falling back, where the walk cannot read a column, to
// the child's rows in that index's order). Any other child: the table of groups held in memory.
// The operator keeps the select list's columns and aggregates as every grouping does
// (TQVXAOGroupBy), and raises 20245 for a GROUP BY column it cannot find.

#include <memory>
#include <vector>

#include "engine/executor/ao_group_by.h"

namespace qvx {

std::unique_ptr<TQVXAOGroupBy> MakeGroupingOperator(std::unique_ptr<TQVXAO> child,
                                                    const TQVXFields* group_by_fields,
                                                    const std::vector<TQVXSelectListItem>& select_list);

}  // namespace qvx
