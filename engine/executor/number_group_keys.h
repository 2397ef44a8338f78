#pragma once
// TQVXNumberGroupKeys: the groups of a table of groups found by keys of fixed-width numbers, hashed
// in place. A key's column is either null or a value of the one base type the column took with its
// first value: a whole number, a date or time (kept as a 64-bit integer) or a Double (its bits,
// -0 as 0 and every NaN as one NaN). Within one type two such values compare equal exactly when
// these words are equal, so a group is found by its words alone, with no comparison of variants
// and no allocation per row. A key that does not fit (another type, a text) is refused, and the
// table of groups then finds its groups by comparison for the rest of the fill.
//
// The groups' order is the one the comparison of their keys gives: nulls first, numbers by value.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXNumberGroupKeys {
 public:
  // Forgets every group and the columns' types; keys of column_count columns follow.
  void Reset(size_t column_count);
  // Encodes the key to look up (values[i] for column i); false when a value does not fit.
  template <typename KeyValues>
  bool Encode(const KeyValues& values) {
    for (size_t i = 0; i < column_count_; ++i)
      if (!EncodeValue(i, *values[i])) return false;
    return true;
  }
  // The number of the group whose key is the one encoded last; -1 for none.
  int32_t Find() const;
  // Makes room for one more group, so that Add cannot fail.
  void Reserve();
  // Adds group group_no (the next number, counting from 0) under the key encoded last.
  void Add(int32_t group_no);
  // Whether group a's key orders before group b's.
  bool Less(int32_t a, int32_t b) const;

 private:
  bool EncodeValue(size_t column, const TQVXVariant& value);
  uint64_t HashOf(const uint64_t* words) const;
  bool SameWords(const uint64_t* a, const uint64_t* b) const;
  void Grow();

  size_t column_count_ = 0;
  // Per column the base type of its values; bdtNone until the first value that is not null.
  std::vector<TQVXBaseDataType> column_types_;
  // The key being looked up: per column a null flag word and the value's word.
  std::vector<uint64_t> probe_;
  // The keys of the groups, 2 * column_count_ words each, in group number order.
  std::vector<uint64_t> keys_;
  // Open addressing: group number + 1 per slot, 0 for an empty slot; a power of two long.
  std::vector<int32_t> slots_;
  size_t group_count_ = 0;
};

}  // namespace qvx
