#pragma once
// TQVXScanConditionKind: how an index condition or seek relates the keys it looks for to a given
// key, in index key order (a descending first column is already accounted for by the caller).

#include <cstdint>

namespace qvx {

enum TQVXScanConditionKind : uint8_t {
  sckNone = 0,
  sckEqual = 1,
  sckLess = 2,
  sckGreater = 3,
  sckLessOrEqual = 4,
  sckGreaterOrEqual = 5,
};

}  // namespace qvx
