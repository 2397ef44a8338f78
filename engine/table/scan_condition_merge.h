#pragma once
// Intersecting the index conditions of one table search. Two conditions on one index either
// leave one condition that means both, show that no record can meet both, or stay side by side
// (a range with two ends).

#include <cstdint>
#include <functional>

#include "engine/schema/scan_condition_kind.h"

namespace qvx {

class TQVXScanSearchCondition;
class TQVXScanSearchConditionArray;

enum class TQVXIntersectOutcome : uint8_t {
  KeepA,      // A alone means both
  TakeB,      // B alone means both; A takes B's values
  MakeEqual,  // A becomes an equality on its key
  Empty,      // no record meets both
  Both,       // both stay
};

// The outcome for A and B whose keys compare as order (< 0: A's key before B's, 0 equal, > 0
// after) over the smaller of their key field counts.
TQVXIntersectOutcome IntersectOutcome(uint8_t kind_a, uint8_t kind_b, int32_t order, int32_t key_fields_a,
                                      int32_t key_fields_b);

// An equality is intersected with a strict bound only when its key is at least as long; a
// condition in the index's own order only with another such condition.
bool CanIntersectConditions(const TQVXScanSearchCondition& a, const TQVXScanSearchCondition& b);

// Compares two condition keys of one index over a number of key fields.
using TQVXConditionKeyCompare = std::function<int32_t(int32_t index_id, const uint8_t* key1,
                                                      const uint8_t* key2, int32_t key_field_count)>;

// Intersects the index conditions index by index (the conditions of one index end up next to
// each other, in order of the indexes' first appearance), drops duplicates and appends the
// expression conditions. Returns true (and leaves the array as it was) when the conditions
// contradict each other.
bool MergeIndexConditions(TQVXScanSearchConditionArray& conditions, const TQVXConditionKeyCompare& compare);

}  // namespace qvx
