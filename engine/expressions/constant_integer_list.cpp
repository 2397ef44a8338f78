/*
 * Reads the constant integer items of an IN list once into a sorted int64 array, then answers each
 * probed value by binary search. FromItems must succeed before Find or FindBytes is used. Find
 * sets nulls aside and leaves the per-type work to FindBytes.
 */
#include "engine/expressions/constant_integer_list.h"

#include <algorithm>
#include <cmath>

#include "engine/expressions/expr_node.h"
#include "engine/values/typed_value_bytes.h"

namespace qvx {

std::unique_ptr<TQVXConstantIntegerList> TQVXConstantIntegerList::FromItems(
    std::span<const std::unique_ptr<TQVXExprNode>> items) {
  auto list = std::make_unique<TQVXConstantIntegerList>();
  list->sorted_.reserve(items.size());
  for (const auto& item : items) {
    // A non-constant, null or non-integer item gives up on the whole list, so the caller compares
    // item by item instead.
    if (!item->IsConstant()) return nullptr;
    const TQVXVariant& value = item->Value();
    if (value.IsNull()) return nullptr;
    switch (value.BaseType()) {
      case bdtInt32:
        list->sorted_.push_back(LoadValue<int32_t>(value.Data()));
        break;
      case bdtInt64:
        list->sorted_.push_back(LoadValue<int64_t>(value.Data()));
        break;
      default:
        return nullptr;
    }
  }
  // Duplicates stay: binary_search only needs the order. For example, items 7, 3, 7 become 3, 7,
  // 7.
  std::sort(list->sorted_.begin(), list->sorted_.end());
  return list;
}

bool TQVXConstantIntegerList::Contains(int64_t value) const {
  return std::binary_search(sorted_.begin(), sorted_.end(), value);
}

TQVXConstantIntegerList::TAnswer TQVXConstantIntegerList::Find(const TQVXVariant& value) const {
  if (value.IsNull()) return kNotDecided;
  return FindBytes(value.BaseType(), value.Data());
}

TQVXConstantIntegerList::TAnswer TQVXConstantIntegerList::FindBytes(TQVXBaseDataType type,
                                                                    const uint8_t* bytes) const {
  switch (type) {
    case bdtInt32:
      return Contains(LoadValue<int32_t>(bytes)) ? kFound : kAbsent;
    case bdtInt64:
      return Contains(LoadValue<int64_t>(bytes)) ? kFound : kAbsent;
    case bdtDouble: {
      // An integer and a double compare by their exact values: only a whole number inside the
      // int64 range can equal an item, and it converts to int64 without loss.
      const double x = LoadValue<double>(bytes);
      constexpr double kTwoTo63 = 9223372036854775808.0;
      // The negated range test also rejects NaN, since every comparison with NaN is false. 2^63
      // itself overflows int64, while -2^63 converts exactly. So 5.0 looks up 5, and 4.5 is
      // absent.
      if (!(x >= -kTwoTo63 && x < kTwoTo63) || std::trunc(x) != x) return kAbsent;
      return Contains(static_cast<int64_t>(x)) ? kFound : kAbsent;
    }
    default:
      return kNotDecided;
  }
}

}  // namespace qvx
