#pragma once
// TQVXRowKeySort: the strategy that puts the rows a sort in memory holds in order, chosen once
// per sort from the key's columns and their types and the engine options, before any row comes:
// a key of one 32-bit whole-number column (INTEGER, DATE, TIME) by radix passes
// (TQVXRadixRowSort), one of one 64-bit whole number by its values compared (TQVXNumberCompareSort),
// any other by whole keys compared (TQVXKeyCompareSort). Each gives the order of the temporary
// index over the same columns, ties in the order the rows came, and names itself in the plan
// note's sort (kRadix, kNumber, kKey). The strategies are alternatives of a variant: the sort
// takes one branch per sort, no call through a table per row.

#include <cstdint>
#include <variant>
#include <vector>

#include "engine/components/sort_memory.h"
#include "engine/executor/held_row_keys.h"
#include "engine/executor/key_compare_sort.h"
#include "engine/executor/number_compare_sort.h"
#include "engine/executor/plan_note.h"
#include "engine/executor/radix_row_sort.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

struct TQVXEngineOptions;

using TQVXRowKeySort = std::variant<TQVXKeyCompareSort, TQVXNumberCompareSort, TQVXRadixRowSort>;

// The strategy for keys made of columns, under options (RadixSortMinRows).
TQVXRowKeySort ChooseRowKeySort(const std::vector<TQVXKeyColumn>& columns, const TQVXEngineOptions& options);

// order (the rows' numbers, 0 to keys.Count - 1 in turn) put in sort order by sort; the way taken.
inline TQVXPlanSort SortRowKeys(const TQVXRowKeySort& sort, const TQVXHeldRowKeys& keys,
                                TQVXSortMemory& memory, std::vector<uint32_t>& order) {
  return std::visit([&](const auto& strategy) { return strategy.Sort(keys, memory, order); }, sort);
}

}  // namespace qvx
