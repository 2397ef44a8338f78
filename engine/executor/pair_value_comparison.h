#pragma once
// ComparePairValues: how a set operation compares the values of one paired column, in its merge
// and in the in-memory sort of a side: exact (no partial text match, case as the collation has
// it), and a comparison the values refuse reported as the set operation's error naming the pair.

#include <exception>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

inline TQVXCompareResult ComparePairValues(const TQVXVariant& left, const TQVXVariant& right,
                                           const std::string& pair_name) {
  try {
    return left.Compare(right, false, false, false);
  } catch (const std::exception& error) {
    throw EQVXException(10335, "Cannot compare values for fields: %s, %s. Error: %s",
                        {pair_name, pair_name, std::string(error.what())});
  }
}

}  // namespace qvx
