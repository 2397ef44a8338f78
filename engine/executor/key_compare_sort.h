#pragma once
// TQVXKeyCompareSort: the rows held in memory sorted by their whole keys, compared as the
// temporary index over the same columns compares them, ties in the order the rows came. It takes
// any key the sorter can make (several columns, texts, floats); the number and radix sorts take
// the keys of one whole-number column only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/components/sort_memory.h"
#include "engine/executor/held_row_keys.h"
#include "engine/executor/plan_note.h"

namespace qvx {

class TQVXKeyCompareSort {
 public:
  // order (the rows' numbers, 0 to keys.Count - 1 in turn) put in sort order.
  TQVXPlanSort Sort(const TQVXHeldRowKeys& keys, TQVXSortMemory& memory, std::vector<uint32_t>& order) const;
  // Any rows' numbers put in the order of their keys, ties by number.
  static void SortByKeys(const TQVXHeldRowKeys& keys, std::vector<uint32_t>& order);
  // The first count of order (the rows' numbers in turn, count below their number) put in place
  // as a whole sort would put them, the rest left unsorted.
  static void SortFirst(const TQVXHeldRowKeys& keys, std::vector<uint32_t>& order, size_t count);
};

}  // namespace qvx
