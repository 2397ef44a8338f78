#pragma once
// TQVXRadixRowSort: the rows held in memory sorted by a key of one 32-bit whole-number column
// (INTEGER, DATE, TIME) in radix passes over each row's rank, a number that orders the rows as
// the key comparison does: nulls first, a descending column reversed (its nulls last). The
// passes are stable, so ties keep the order the rows came in. The passes clear and scan their
// buckets whatever the row count: below the engine options' RadixSortMinRows (known only once the
// rows are in) the values are compared as numbers instead (TQVXNumberCompareSort).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/components/sort_memory.h"
#include "engine/executor/held_row_keys.h"
#include "engine/executor/plan_note.h"

namespace qvx {

class TQVXRadixRowSort {
 public:
  explicit TQVXRadixRowSort(size_t min_rows) : min_rows_(min_rows) {}
  // order (the rows' numbers, 0 to keys.Count - 1 in turn) put in sort order; kRadix, or kNumber
  // for a few rows.
  TQVXPlanSort Sort(const TQVXHeldRowKeys& keys, TQVXSortMemory& memory, std::vector<uint32_t>& order) const;

 private:
  size_t min_rows_;
};

}  // namespace qvx
