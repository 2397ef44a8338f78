#include "engine/btree/ordered_entries.h"

#include <algorithm>
#include <cstring>

namespace qvx {

TQVXOrderedEntries::TQVXOrderedEntries(int32_t key_size, int32_t value_size)
    : key_size_(key_size), value_size_(value_size), entry_size_(static_cast<size_t>(key_size + value_size)) {}

uint8_t* TQVXOrderedEntries::Append() {
  bytes_.resize(bytes_.size() + entry_size_, 0);
  return bytes_.data() + bytes_.size() - entry_size_;
}

namespace {

int64_t LoadWholeNumber(const uint8_t* data, int32_t width) {
  if (width == 4) {
    int32_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
  }
  int64_t value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

}  // namespace

std::vector<const uint8_t*> TQVXOrderedEntries::Sorted(TQVXBTreeKeyRef& key_ref, int32_t session_id) const {
  std::vector<const uint8_t*> entries;
  entries.reserve(entry_size_ == 0 ? 0 : bytes_.size() / entry_size_);
  for (size_t at = 0; entry_size_ != 0 && at < bytes_.size(); at += entry_size_)
    entries.push_back(&bytes_[at]);
  const int32_t key_size = key_size_;
  const int32_t value_size = value_size_;
  const TQVXWholeNumberKey number_key = key_ref.WholeNumberOrder();
  if (number_key.Width != 0) {
    // The order Compare gives such keys, without a call per pair: null first, then by value,
    // reversed when descending; equal keys by their references.
    const int32_t offset = number_key.Offset;
    const int32_t width = number_key.Width;
    const int32_t direction = number_key.Direction;
    const auto numbers_in_order = [&](const uint8_t* left, const uint8_t* right) {
      const bool left_null = left[offset] != 0;
      const bool right_null = right[offset] != 0;
      int32_t c;
      if (left_null || right_null) {
        c = left_null && right_null ? 0 : left_null ? -1 : 1;
      } else {
        const int64_t x = LoadWholeNumber(left + offset + 1, width);
        const int64_t y = LoadWholeNumber(right + offset + 1, width);
        c = (x > y) - (x < y);
      }
      c *= direction;
      if (c == 0) c = TQVXBTreeKeyRef::CompareReferences(left + key_size, right + key_size, value_size);
      return c < 0;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), numbers_in_order))
      std::sort(entries.begin(), entries.end(), numbers_in_order);
    return entries;
  }
  const auto in_order = [&](const uint8_t* left, const uint8_t* right) {
    int32_t c = key_ref.Compare(left, right, true, session_id, left + key_size, right + key_size);
    if (c == 0) c = TQVXBTreeKeyRef::CompareReferences(left + key_size, right + key_size, value_size);
    return c < 0;
  };
  // Rows gathered in the order they were stored often come in key order already (a key that
  // grows with every row): one pass tells, and spares the sort.
  if (!std::is_sorted(entries.begin(), entries.end(), in_order))
    std::sort(entries.begin(), entries.end(), in_order);
  return entries;
}

}  // namespace qvx
