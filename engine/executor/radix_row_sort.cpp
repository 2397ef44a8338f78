#include "engine/executor/radix_row_sort.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "engine/executor/number_compare_sort.h"

namespace qvx {
namespace {

// Stable: rows of one rank keep their order. Three passes of 11 bits cover the 33 bits of a rank.
// spare and counts are the passes' room.
void RadixSort(std::vector<TQVXRankedRow>& rows, std::vector<TQVXRankedRow>& spare,
               std::vector<uint32_t>& counts) {
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  spare.resize(rows.size());
  counts.resize(kBuckets);
  for (int shift = 0; shift < 33; shift += kDigitBits) {
    std::fill(counts.begin(), counts.end(), 0u);
    for (const TQVXRankedRow& row : rows) ++counts[(row.Rank >> shift) & (kBuckets - 1)];
    // A digit that all rows share moves none of them.
    if (std::find(counts.begin(), counts.end(), static_cast<uint32_t>(rows.size())) != counts.end()) continue;
    uint32_t offset = 0;
    for (uint32_t& count : counts) offset += std::exchange(count, offset);
    for (const TQVXRankedRow& row : rows) spare[counts[(row.Rank >> shift) & (kBuckets - 1)]++] = row;
    rows.swap(spare);
  }
}

}  // namespace

TQVXPlanSort TQVXRadixRowSort::Sort(const TQVXHeldRowKeys& keys, TQVXSortMemory& memory,
                                    std::vector<uint32_t>& order) const {
  if (keys.Count < min_rows_) return TQVXNumberCompareSort(false).Sort(keys, memory, order);
  const TQVXKeyColumn& column = keys.Key.Columns()[0];
  const bool descending = column.Descending != 0;
  // Nulls first and the values upwards from 1; descending, the values downwards from 0 and the
  // nulls last.
  constexpr uint64_t kSpan = uint64_t{1} << 32;
  std::vector<TQVXRankedRow>& rows = memory.Ranks;
  rows.resize(keys.Count);
  for (size_t i = 0; i < keys.Count; ++i) {
    const uint8_t* key = keys.Of(i);
    const bool null = IsKeyColumnNull(key, column);
    uint64_t from_lowest = 0;
    if (!null) {
      int32_t value;
      std::memcpy(&value, KeyColumnData(key, column), sizeof value);
      from_lowest = static_cast<uint64_t>(int64_t{value} - INT32_MIN);
    }
    const uint64_t rank =
        descending ? (null ? kSpan : kSpan - 1 - from_lowest) : (null ? 0 : from_lowest + 1);
    rows[i] = {rank, static_cast<uint32_t>(i)};
  }
  RadixSort(rows, memory.SpareRanks, memory.Counts);
  for (size_t i = 0; i < keys.Count; ++i) order[i] = rows[i].Row;
  return TQVXPlanSort::kRadix;
}

}  // namespace qvx
