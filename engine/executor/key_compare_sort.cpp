#include "engine/executor/key_compare_sort.h"

#include <algorithm>
#include <cstddef>

namespace qvx {

TQVXPlanSort TQVXKeyCompareSort::Sort(const TQVXHeldRowKeys& keys, TQVXSortMemory& /*memory*/,
                                      std::vector<uint32_t>& order) const {
  SortByKeys(keys, order);
  return TQVXPlanSort::kKey;
}

void TQVXKeyCompareSort::SortByKeys(const TQVXHeldRowKeys& keys, std::vector<uint32_t>& order) {
  const auto in_order = [&keys](uint32_t left, uint32_t right) { return keys.Before(left, right); };
  // Rows that come in sort order already (a join driven through an index of the sort column)
  // need only the one pass that tells.
  if (!std::is_sorted(order.begin(), order.end(), in_order)) std::sort(order.begin(), order.end(), in_order);
}

void TQVXKeyCompareSort::SortFirst(const TQVXHeldRowKeys& keys, std::vector<uint32_t>& order, size_t count) {
  // Ties go by arrival, as in SortByKeys: the order is total, so the first rows are the very
  // ones a whole sort puts first.
  const auto in_order = [&keys](uint32_t left, uint32_t right) { return keys.Before(left, right); };
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(), in_order);
}

}  // namespace qvx
