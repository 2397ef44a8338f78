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
    const auto numbers_in_order = [&](const uint8_t* left, const uint8_t* right) {
      int32_t c = number_key.Compare(left, right);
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
