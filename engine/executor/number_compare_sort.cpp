/*
 * Sorts row numbers by a key of one whole-number column. Each key's null flag and value are read
 * once into an entry, with 32-bit values widened to 64. The entries are sorted with a comparator
 * that orders null first, then by value, then by row. Their row numbers are then written back into
 * order.
 */
#include "engine/executor/number_compare_sort.h"

#include <algorithm>
#include <cstring>

namespace qvx {
namespace {

// One row's place in the order: the key's null flag and value.
struct TNumberSortEntry {
  int64_t value;
  uint32_t row;
  bool null;
};

}  // namespace

TQVXPlanSort TQVXNumberCompareSort::Sort(const TQVXHeldRowKeys& keys, TQVXSortMemory& /*memory*/,
                                         std::vector<uint32_t>& order) const {
  const TQVXKeyColumn& column = keys.Key.Columns()[0];
  std::vector<TNumberSortEntry> entries(keys.Count);
  for (size_t i = 0; i < keys.Count; ++i) {
    const uint8_t* key = keys.Of(i);
    const bool null = IsKeyColumnNull(key, column);
    const uint8_t* data = KeyColumnData(key, column);
    int64_t value = 0;
    // A null entry keeps the value 0, which the comparator never reads, because it tests the null
    // flags first.
    if (!null && wide_) {
      std::memcpy(&value, data, sizeof value);
    } else if (!null) {
      int32_t narrow;
      std::memcpy(&narrow, data, sizeof narrow);
      value = narrow;
    }
    entries[i] = {value, static_cast<uint32_t>(i), null};
  }
  const int32_t direction = column.Descending != 0 ? -1 : 1;
  const auto in_order = [direction](const TNumberSortEntry& left, const TNumberSortEntry& right) {
    int32_t c = 0;
    if (left.null || right.null) {
      c = left.null == right.null ? 0 : left.null ? -1 : 1;
    } else {
      c = left.value < right.value ? -1 : left.value > right.value ? 1 : 0;
    }
    // Direction is applied after the null test, so a descending column puts its nulls last.
    c *= direction;
    // Ties go by row number, so the order is total and std::sort keeps arrival order. For example,
    // rows 4 and 1 with equal values come out as 1, then 4.
    return c != 0 ? c < 0 : left.row < right.row;
  };
  if (!std::is_sorted(entries.begin(), entries.end(), in_order))
    std::sort(entries.begin(), entries.end(), in_order);
  for (size_t i = 0; i < keys.Count; ++i) order[i] = entries[i].row;
  return TQVXPlanSort::kNumber;
}

}  // namespace qvx
