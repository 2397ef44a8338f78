#pragma once
// TQVXNumberCompareSort: the rows held in memory sorted by a key of one whole-number column
// (32-bit: INTEGER, DATE, TIME; or 64-bit), its values read out of the keys once and compared as
// numbers, which the key comparison would compare with one step more each time. The order is the
// key comparison's: nulls first, a descending column reversed (its nulls last), ties in the order
// the rows came.

#include <cstdint>
#include <vector>

#include "engine/components/sort_memory.h"
#include "engine/executor/held_row_keys.h"
#include "engine/executor/plan_note.h"

namespace qvx {

class TQVXNumberCompareSort {
 public:
  // wide: the column's values take 64 bits in the key, else 32.
  explicit TQVXNumberCompareSort(bool wide) : wide_(wide) {}
  // order (the rows' numbers, 0 to keys.Count - 1 in turn) put in sort order.
  TQVXPlanSort Sort(const TQVXHeldRowKeys& keys, TQVXSortMemory& memory, std::vector<uint32_t>& order) const;

 private:
  bool wide_;
};

}  // namespace qvx
