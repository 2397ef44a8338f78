#pragma once
// The items of "x IN (c1, c2, ...)" when every item is an integer constant (Int32 or Int64, not
// null): read once into a sorted array, so that a row searches the array instead of asking each
// item node for its value and comparing item by item. The answers are those of the item-by-item
// comparison: an integer x is found by its value; a Double x equals an item only where it is a
// whole number of that value (a fraction, an infinity or a NaN equals none); a null x and every
// other type of x are left to the caller, which compares item by item.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXExprNode;

class TQVXConstantIntegerList {
 public:
  enum TAnswer { kAbsent = 0, kFound = 1, kNotDecided = 2 };

  // The list of items, or nullptr where some item is not a non-null integer constant.
  static std::unique_ptr<TQVXConstantIntegerList> FromItems(
      std::span<const std::unique_ptr<TQVXExprNode>> items);

  // Whether a non-null value is among the items; kNotDecided for a null and for a value of a type
  // other than Int32, Int64 and Double.
  TAnswer Find(const TQVXVariant& value) const;
  // The same for a non-null value of type held in bytes (a record's column where it lies).
  TAnswer FindBytes(TQVXBaseDataType type, const uint8_t* bytes) const;

 private:
  bool Contains(int64_t value) const;

  std::vector<int64_t> sorted_;
};

}  // namespace qvx
